#pragma once

#include <QString>

#include <optional>

inline const QString AppTitle = QStringLiteral("Velmora Backup");
inline const QString NewProfileCaption = QStringLiteral("Velmora Backup   [New Profile]");

// The text after the last "/" of the path, or the whole path when it has none.
QString FileNameFromPath(const QString& path);

// The caption naming the profile at path: "Velmora Backup [" + its file name
// less the last four characters (the ".pfl") + "]". Nothing when the file name
// has fewer than four characters: the caption then stays as it was.
std::optional<QString> ProfileCaption(const QString& path);
