#pragma once

#include "platform/Failure.h"

#include <QString>
#include <QStringList>

// Desktop Entry files (the launchers and handlers of Linux desktops).

// One argument of an Exec line, quoted so that the desktop hands it over whole
// and literally: blanks, quotes, "$", "`", "\" and "%" included.
QString DesktopExecArgument(const QString& argument);

// A whole Exec value from the program and its arguments.
QString DesktopExecLine(const QStringList& programAndArguments);

// A value as written in the file: "\" doubled, line breaks and tabs escaped.
QString DesktopStringValue(const QString& value);

// Writes text to path in one step (a temporary file renamed over it), unless the
// file already holds exactly that text. changed tells whether the file was written.
MaybeFailure WriteFileIfChanged(const QString& path, const QByteArray& content, bool* changed = nullptr);
