#pragma once

#include <QString>

// The MIME type of profile files.
inline const QString ProfileMimeType = QStringLiteral("application/x-velmora-profile");

// The name under which the program is installed: its desktop entry
// (ApplicationId + ".desktop"), icon, MIME package and AppStream metadata.
inline const QString ApplicationId = QStringLiteral("com.korvane.Velmora");

// Makes the desktop open "*.pfl" files with this program: a shared-MIME-info
// package and a desktop entry under the user's data folder ($XDG_DATA_HOME),
// whose Exec line starts programFolder/velmora with the file's path. Rewritten
// at every start so it follows the program when it moves. When the installed
// desktop entry and MIME package already start this very program, the user's
// own two files are removed instead, so the desktop shows the program once.
// The desktop's databases are refreshed when something changed and their tools
// exist. Every failure is ignored.
void RegisterProfileFileType(const QString& programFolder);
