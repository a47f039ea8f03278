/*
 * Reads and writes the ignore file of one folder as a list of lines. Both directions find the file
 * through IgnoreFilePath, and a missing file reads as an empty list just as an empty list is
 * stored by removing the file. Writing runs the lines through IgnoreRules first, so a text that
 * its parser refuses does not touch the disk.
 */
#include "profile/IgnoreFile.h"

#include "platform/WholeWrite.h"
#include "profile/IgnoreRules.h"
#include "profile/ProfileEntry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>

QString IgnoreFilePath(const QString& folder)
{
    return QDir(EntryFolder(folder)).filePath(QLatin1String(IgnoreFileName));
}

MaybeFailure ReadIgnoreFile(const QString& folder, QStringList* lines)
{
    // Cleared first, so a missing or unreadable file leaves no lines from an earlier call.
    lines->clear();
    QFile file(IgnoreFilePath(folder));
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        return Failure::withText(QCoreApplication::translate("IgnoreFile", "%1 cannot be read (%2)")
                                     .arg(file.fileName(), file.errorString()));
    QString text = QString::fromUtf8(file.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // The last line break ends a line and does not start another: "a\n\nb\n" gives "a", "" and
    // "b".
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    // Splitting an empty text would give one empty line instead of none.
    if (!text.isEmpty())
        *lines = text.split(QLatin1Char('\n'));
    return std::nullopt;
}

MaybeFailure WriteIgnoreFile(const QString& folder, const QStringList& lines)
{
    const QString path = IgnoreFilePath(folder);
    QByteArray text;
    for (const QString& line : lines)
        text += line.toUtf8() + '\n';
    // Each list item was given its own line break above, so for items without one inside, the
    // parser's line number is the place in the list counted from 1.
    IgnoreRules check;
    if (const std::optional<IgnoreRules::Problem> problem = check.add(text))
        return Failure::withText(
            QCoreApplication::translate("IgnoreFile", "line %1: %2").arg(problem->line).arg(problem->text),
            EINVAL);
    if (lines.isEmpty()) {
        // A file that is already gone counts as removed.
        if (QFile::exists(path) && !QFile::remove(path))
            return Failure::withText(
                QCoreApplication::translate("IgnoreFile", "%1 cannot be removed").arg(path));
        return std::nullopt;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Failure::withText(file.errorString());
    if (MaybeFailure failure = WriteWhole(file, text))
        return failure;
    if (!file.commit())
        return Failure::withText(file.errorString());
    return std::nullopt;
}
