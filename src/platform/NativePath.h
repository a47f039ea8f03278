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
