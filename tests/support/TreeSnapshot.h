#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>

// Every entry below a folder, by its path's bytes relative to the folder: a
// file's mode, size, time to the nanosecond and a checksum of its content; a
// folder's mode; a link's text; a special file's kind. Two snapshots are equal
// when nothing in the tree changed. Paths of any length and names of any bytes
// are read.
using Snapshot = QMap<QByteArray, QByteArray>;
Snapshot snapshot(const QByteArray& root);
// The content checksum Snapshot uses for a file.
QByteArray checksum(const QByteArray& content);
// The program's own temporary files below root (".velmora-<pid>-<random>.tmp").
QList<QByteArray> temporaryFiles(const QByteArray& root);
