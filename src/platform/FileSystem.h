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

// How the file system holding a folder keeps modification times: the finest
// step it keeps (a time written there is cut down to it), and whether it
// holds only the times FAT and exFAT hold.
struct TimeKeeping
{
    qint64 stepNs = 1;
    bool dosRange = false;
    // FAT itself: times to 2 s, and no file of 4 GiB or more.
    bool fat = false;
};
// Told by the file system's kind where it has steps of its own: 2 s on FAT
// (the kernel's driver or a FUSE one), 10 ms on exFAT, whole seconds on
// exFAT through its FUSE driver. Elsewhere by the folder's own times, which
// the file system keeps to its step: 1 ns on ext4, btrfs, xfs or tmpfs, but
// never finer than those times show (a file system that keeps seconds has
// none but whole ones).
TimeKeeping TimeKeepingOf(const QByteArray& folder);

// Whether the file system holding folder keeps a file's number (inode) for
// as long as the file lives, from one mount to the next: the disks of the
// computer do. FAT and exFAT make numbers up from where an entry lies, FUSE
// drivers and shares number files as they meet them: a number there tells
// no file, and a file renamed there is taken as one gone and one new.
bool KeepsFileNumbers(const QByteArray& folder);

// FAT and exFAT hold times from 1980 to 2107 only (in local time). A time
// outside that span is kept as the nearest one inside it, a day in from
// either end for any time zone: a driver left to itself may wrap it round
// (fusefat puts 1975 in 2103), and the copy would then look newer than its
// source for ever.
qint64 TimeFatCanHold(qint64 ns);

// Names of the program's own temporary files, made beside a destination while a
// copy is under way: ".velmora-<pid>-<random>.tmp". The copy holds a lock on
// its file while it writes; a scan passes them over and clears those that no
// one holds a lock on any more; nothing else ever has such a name.
QByteArray NewTemporaryName();
bool IsOwnTemporaryName(const char* name, size_t length);
// The process that made a temporary file of that name, 0 when the name is not one.
long TemporaryNameOwner(const char* name, size_t length);
