/*
 * Resolves a path through its links, falling back to its resolved folder, then to plain cleaning.
 */
#include "platform/ProfilePath.h"

#include <QDir>
#include <QFileInfo>

QString CanonicalProfilePath(const QString& path)
{
    const QFileInfo file(path);
    const QString canonical = file.canonicalFilePath();
    // canonicalFilePath gives an empty string for a path that does not exist.
    if (!canonical.isEmpty())
        return canonical;
    // A profile not saved yet: its folder may exist.
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    if (!folder.isEmpty())
        return QDir(folder).filePath(file.fileName());
    return QDir::cleanPath(file.absoluteFilePath());
}
