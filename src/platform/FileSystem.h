#pragma once

#include "platform/Failure.h"

#include <QByteArray>
#include <QString>

// Small file-system operations on native paths (bytes). A failure carries the
// system's own message ("Permission denied", "No such file or directory").

// Creates one folder level (mkdir). Fails when it exists or cannot be made.
MaybeFailure MakeOneFolder(const QByteArray& path);

// Removes exactly the file the path names: a symbolic link is removed as a
// link, never its target; never into a trash.
MaybeFailure DeleteOneFile(const QByteArray& path);

// The finest step of modification times that the file system holding folder
// keeps, in nanoseconds, where it is coarser than a second: 2 s on FAT (the
// kernel's driver or a FUSE one), told by the file system's kind; 1 otherwise.
qint64 TimeGranularityNs(const QByteArray& folder);

// FAT holds times from 1980 to 2107 only (in local time). A time outside that
// span is kept as the nearest one inside it, a day in from either end for any
// time zone: a driver left to itself may wrap it round (fusefat puts 1975 in
// 2103), and the copy would then look newer than its source for ever.
qint64 TimeFatCanHold(qint64 ns);

// Names of the program's own temporary files, made beside a destination while a
// copy is under way: ".velmora-<pid>-<random>.tmp". The copy holds a lock on
// its file while it writes; a scan passes them over and clears those that no
// one holds a lock on any more; nothing else ever has such a name.
QByteArray NewTemporaryName();
bool IsOwnTemporaryName(const char* name, size_t length);
// The process that made a temporary file of that name, 0 when the name is not one.
long TemporaryNameOwner(const char* name, size_t length);
