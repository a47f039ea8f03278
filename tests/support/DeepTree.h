#pragma once

#include <QByteArray>

#include <vector>

// A tree of any depth and any names, reached by its names' bytes one folder at
// a time through open descriptors, so that neither PATH_MAX nor names that are
// not UTF-8 stand in the way (QDir is stopped by both).

// Opens the folder at path, one part at a time; -1 when it cannot.
int openFolderPath(const QByteArray& path);
// The names in an open folder, sorted by their bytes, without "." and "..".
std::vector<QByteArray> namesIn(int folder);
// The whole content of a file in an open folder, without following a link.
QByteArray fileContent(int folder, const QByteArray& name, bool* ok);

// Writes a file below root, making its folders one level at a time, and sets
// its last-write time when seconds is not negative.
bool writeDeep(const QByteArray& root, const QByteArray& relative, const QByteArray& content, qint64 seconds);
QByteArray readDeep(const QByteArray& root, const QByteArray& relative, bool* ok = nullptr);
// Removes a tree whatever its depth and names, read-only folders included.
void removeTree(const QByteArray& path);
