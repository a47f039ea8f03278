/*
 * Strips a trailing slash from paths and has the prompter show the folder browser, handing its
 * answer back unchanged.
 */
#include "profile/FolderPicker.h"

#include "session/Prompter.h"

#include <QCoreApplication>

QString UnqualifyPath(const QString& path)
{
    if (path.endsWith(QLatin1Char('/')))
        return path.chopped(1);
    return path;
}

std::optional<QString> BrowseForFolderByPath(Prompter& prompter, const QString& path)
{
    return prompter.browseForFolder(QCoreApplication::translate("FolderPicker", "Select Folder"), path);
}
