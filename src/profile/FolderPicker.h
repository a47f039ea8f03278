#pragma once

#include <QString>

#include <optional>

class Prompter;

// The folder picker of the entry dialog's Browse buttons.

// The path without one trailing "/"; "" stays "", and a path ending in "//"
// keeps the first of them.
QString UnqualifyPath(const QString& path);

// Opens the folder browser, titled "Select Folder", with path selected when it
// names a folder. Returns the chosen folder's full path, or nothing when the
// person cancelled.
std::optional<QString> BrowseForFolderByPath(Prompter& prompter, const QString& path);
