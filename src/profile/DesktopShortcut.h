#pragma once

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
    bool written = false;
    QString path;  // the launcher file
    QString error; // the reason when it was not written
};

// Writes, in one step, the launcher folder/<name>.desktop that starts program
// with profilePath as its one argument, and marks it executable and trusted.
ShortcutResult WriteShortcut(const QString& folder, const QString& name, const QString& program,
                             const QString& profilePath);
