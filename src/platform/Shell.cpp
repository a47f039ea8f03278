#include "platform/Shell.h"

#include "platform/DesktopEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>

namespace {

const QString UserMimePackage = QStringLiteral("/mime/packages/velmora-profile.xml");
const QString UserDesktopEntry = QStringLiteral("/applications/velmora-profile.desktop");

void refreshDatabase(const QString& tool, const QString& folder)
{
    const QString program = QStandardPaths::findExecutable(tool);
    if (!program.isEmpty())
        QProcess::startDetached(program, {folder});
}

// The keys of a desktop entry's [Desktop Entry] group, values as written.
QHash<QString, QString> desktopEntryKeys(const QString& path)
{
    QHash<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return keys;
    bool inGroup = false;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (inGroup && equals > 0 && !line.startsWith(QLatin1Char('#')))
            keys.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return keys;
}

// Whether the installed desktop entry that a desktop finds first under its
// name opens profiles with the program of this Exec value, and the installed
// MIME package lies beside it.
bool installedEntryStarts(const QString& execValue)
{
    const QString entry = QStandardPaths::locate(
        QStandardPaths::GenericDataLocation, QStringLiteral("applications/%1.desktop").arg(ApplicationId));
    if (entry.isEmpty())
        return false;
    const QHash<QString, QString> keys = desktopEntryKeys(entry);
    if (keys.value(QStringLiteral("Hidden")) == QLatin1String("true") ||
        keys.value(QStringLiteral("Exec")) != execValue ||
        !keys.value(QStringLiteral("MimeType")).split(QLatin1Char(';')).contains(ProfileMimeType))
        return false;
    const QString dataFolder = QFileInfo(entry).absoluteDir().absoluteFilePath(QStringLiteral(".."));
    return QFileInfo::exists(
        QDir::cleanPath(dataFolder + QStringLiteral("/mime/packages/%1.xml").arg(ApplicationId)));
}

} // namespace

void RegisterProfileFileType(const QString& programFolder)
{
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty())
        return;

    const QString exec =
        DesktopExecLine({programFolder + QStringLiteral("/velmora")}) + QStringLiteral(" %f");
    bool mimeChanged = false;
    bool entryChanged = false;
    if (installedEntryStarts(DesktopStringValue(exec))) {
        // A second entry for the same program would show it twice under "Open
        // With" and, as the user's own files come first, would outlive an
        // uninstall as a handler that starts nothing.
        mimeChanged = QFile::remove(dataHome + UserMimePackage);
        entryChanged = QFile::remove(dataHome + UserDesktopEntry);
    } else {
        const QByteArray mimePackage =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
            "  <mime-type type=\"" +
            ProfileMimeType.toUtf8() +
            "\">\n"
            "    <comment>Velmora Backup profile</comment>\n"
            "    <generic-icon name=\"application-x-generic\"/>\n"
            "    <glob pattern=\"*.pfl\"/>\n"
            "  </mime-type>\n"
            "</mime-info>\n";
        WriteFileIfChanged(dataHome + UserMimePackage, mimePackage, &mimeChanged);

        // NoDisplay: the menu shows the installed entry, if any; this one only
        // makes profiles open with the program that was started last.
        const QString entry = QStringLiteral("[Desktop Entry]\n"
                                             "Type=Application\n"
                                             "Name=Velmora Backup\n"
                                             "Comment=Scan and synchronise a Velmora Backup profile\n"
                                             "Icon=%1\n"
                                             "Exec=%2\n"
                                             "MimeType=%3;\n"
                                             "NoDisplay=true\n"
                                             "Terminal=false\n")
                                  .arg(ApplicationId, DesktopStringValue(exec), ProfileMimeType);
        WriteFileIfChanged(dataHome + UserDesktopEntry, entry.toUtf8(), &entryChanged);
    }

    if (mimeChanged)
        refreshDatabase(QStringLiteral("update-mime-database"), dataHome + QStringLiteral("/mime"));
    if (entryChanged)
        refreshDatabase(QStringLiteral("update-desktop-database"),
                        dataHome + QStringLiteral("/applications"));
}
