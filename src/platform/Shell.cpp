#include "platform/Shell.h"

#include "platform/DesktopEntry.h"

#include <QProcess>
#include <QStandardPaths>

namespace {

void refreshDatabase(const QString& tool, const QString& folder)
{
    const QString program = QStandardPaths::findExecutable(tool);
    if (!program.isEmpty())
        QProcess::startDetached(program, {folder});
}

}  // namespace

void RegisterProfileFileType(const QString& programFolder)
{
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty())
        return;

    const QByteArray mimePackage =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"" + ProfileMimeType.toUtf8() + "\">\n"
        "    <comment>Velmora Backup profile</comment>\n"
        "    <glob pattern=\"*.pfl\"/>\n"
        "  </mime-type>\n"
        "</mime-info>\n";
    bool mimeChanged = false;
    WriteFileIfChanged(dataHome + QStringLiteral("/mime/packages/velmora-profile.xml"), mimePackage,
                       &mimeChanged);

    const QString exec = DesktopExecLine({programFolder + QStringLiteral("/velmora")})
                         + QStringLiteral(" %f");
    const QString entry = QStringLiteral(
                              "[Desktop Entry]\n"
                              "Type=Application\n"
                              "Name=Velmora Backup\n"
                              "Comment=Scan and synchronise a Velmora Backup profile\n"
                              "Icon=velmora\n"
                              "Exec=%1\n"
                              "MimeType=%2;\n"
                              "NoDisplay=true\n"
                              "Terminal=false\n")
                              .arg(DesktopStringValue(exec), ProfileMimeType);
    bool entryChanged = false;
    WriteFileIfChanged(dataHome + QStringLiteral("/applications/velmora-profile.desktop"),
                       entry.toUtf8(), &entryChanged);

    if (mimeChanged)
        refreshDatabase(QStringLiteral("update-mime-database"), dataHome + QStringLiteral("/mime"));
    if (entryChanged)
        refreshDatabase(QStringLiteral("update-desktop-database"),
                        dataHome + QStringLiteral("/applications"));
}
