#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// A reading of desktop entries written independently of the program's writer,
// after the Desktop Entry rules, to check what a desktop would run.

// A value's escapes undone: "\s", "\n", "\t", "\r", "\\".
QString UnescapeDesktopString(const QString& value);
// An Exec value split into the program and its arguments: blanks separate,
// double quotes group, and inside them "\" escapes '"', '`', '$' and '\'; "%%"
// is "%". A field code such as "%f" is kept as it stands.
QStringList ParseDesktopExec(const QString& exec);
// The keys of the [Desktop Entry] group, values unescaped.
QMap<QString, QString> ReadDesktopEntry(const QString& path);
