#pragma once

#include <QString>

// The MIME type of profile files.
inline const QString ProfileMimeType = QStringLiteral("application/x-velmora-profile");

// Makes the desktop open "*.pfl" files with this program: a shared-MIME-info
// package and a desktop entry under the user's data folder ($XDG_DATA_HOME),
// whose Exec line starts programFolder/velmora with the file's path. Rewritten
// at every start so it follows the program when it moves; the desktop's
// databases are refreshed when something changed and their tools exist. Every
// failure is ignored.
void RegisterProfileFileType(const QString& programFolder);
