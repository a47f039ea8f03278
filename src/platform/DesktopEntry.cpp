/*
 * Produces the text of Desktop Entry files and writes it only when it differs from what is on
 * disk. DesktopExecLine joins arguments that DesktopExecArgument has quoted one by one;
 * DesktopStringValue is a separate escaping for plain values, and neither calls the other.
 * WriteFileIfChanged leaves the old file in place until the new one is complete.
 */
#include "platform/DesktopEntry.h"

#include "platform/WholeWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

bool needsQuoting(const QString& argument)
{
    // Unquoted, an empty argument would vanish from the line; quoted, it stays as "".
    if (argument.isEmpty())
        return true;
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    for (const QChar c : argument) {
        if (reserved.contains(c))
            return true;
    }
    return false;
}

} // namespace

// Inside quotes four characters get a backslash, and "%" is doubled everywhere: a "b" 5% becomes
// "a \"b\" 5%%", while 5% alone needs no quotes and becomes 5%%.
QString DesktopExecArgument(const QString& argument)
{
    QString quoted;
    const bool quote = needsQuoting(argument);
    if (quote)
        quoted += QLatin1Char('"');
    for (const QChar c : argument) {
        if (quote && (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
                      c == QLatin1Char('\\')))
            quoted += QLatin1Char('\\');
        quoted += c;
        // A literal "%" is "%%", inside quotes as well; a lone "%" is a field code.
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
    }
    if (quote)
        quoted += QLatin1Char('"');
    return quoted;
}

QString DesktopExecLine(const QStringList& programAndArguments)
{
    QStringList parts;
    for (const QString& argument : programAndArguments)
        parts.append(DesktopExecArgument(argument));
    return parts.join(QLatin1Char(' '));
}

QString DesktopStringValue(const QString& value)
{
    QString out;
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default: out += c;
        }
    }
    return out;
}

MaybeFailure WriteFileIfChanged(const QString& path, const QByteArray& content, bool* changed)
{
    if (changed)
        *changed = false;
    QFile existing(path);
    // A file that is missing or cannot be read counts as different and is written.
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == content)
        return {};
    existing.close();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return Failure::withText(
            QStringLiteral("cannot create the folder %1").arg(QFileInfo(path).absolutePath()));
    QSaveFile file(path);
    // Returning before commit() discards the temporary file and leaves the one at path untouched.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return Failure::withText(file.errorString());
    // commit() would rename a short file into place: check every byte went first.
    if (MaybeFailure failure = WriteWhole(file, content))
        return failure;
    if (!file.commit())
        return Failure::withText(file.errorString());
    if (changed)
        *changed = true;
    return {};
}
