#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// A Linux file name is a string of bytes, not always valid UTF-8. The core keeps
// paths as these bytes from the walk to the copy and the deletion, and turns
// them into text only to show them (and back, for paths a person typed).
inline QString displayPath(const QByteArray& native)
{
    return QFile::decodeName(native);
}

inline QByteArray nativePath(const QString& text)
{
    return QFile::encodeName(text);
}

// The text before the last "/" of path ("" when it has none).
QByteArray ParentFolder(const QByteArray& path);
// The text after the last "/" of path (the whole path when it has none).
QByteArray NameFromPath(const QByteArray& path);
// root + "/" + relPath, without doubling a "/" that ends root.
QByteArray JoinRoot(const QByteArray& root, const QByteArray& relPath);
