#pragma once

#include "platform/Failure.h"

#include <QString>

class Session;

// Create Shortcut: a launcher on the user's desktop that starts an unattended
// run of the open profile.
void CreateShortcut(Session& session);

// The user's desktop folder.
QString DesktopFolder();

// The launcher's name for a profile: its file name less the last four
// characters (the ".pfl"). "" when that leaves no usable name ("", "." or "..").
QString ShortcutName(const QString& profilePath);

struct ShortcutResult
{
    QString path;         // the launcher file
    MaybeFailure failure; // why it was not written
};

// Writes, in one step, the launcher folder/<name>.desktop that starts program
// with profilePath as its one argument, and marks it executable and trusted.
ShortcutResult WriteShortcut(const QString& folder, const QString& name, const QString& program,
                             const QString& profilePath);
