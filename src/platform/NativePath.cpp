/*
 * Splits and joins paths purely as bytes at the last slash, without asking the file system: "/a"
 * has the parent "" and the name "a".
 */
#include "platform/NativePath.h"

QByteArray ParentFolder(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray() : path.left(slash);
}

QByteArray NameFromPath(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? path : path.mid(slash + 1);
}

QByteArray JoinRoot(const QByteArray& root, const QByteArray& relPath)
{
    return root.endsWith('/') ? root + relPath : root + '/' + relPath;
}
