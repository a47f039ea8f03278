#pragma once

#include <QByteArray>
#include <QString>

// The single-byte code page of profile files: Windows-1252. A character it
// cannot hold is written as "?".
QByteArray toWindows1252(const QString& text);
QString fromWindows1252(const QByteArray& bytes);
// Whether every character of text has a byte of its own in Windows-1252, so
// that it reads back exactly.
bool fitsWindows1252(const QString& text);
