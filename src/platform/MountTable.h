#pragma once

#include <QByteArray>

// A stick or share listed in /etc/fstab but not plugged in leaves its mount
// point a bare folder on the disk below it. A folder there is no backup:
// copies into it are hidden once the stick is mounted again.

// The mount point path lies at or below that /etc/fstab lists and where
// nothing is mounted now; empty when there is none, or when a file system
// mounted deeper holds path. Symbolic links in path are followed first (of
// the part that exists).
QByteArray UnmountedMountPoint(const QByteArray& path);

// The same for a path free of symbolic links, with the two tables given as
// their text: an fstab, and a /proc/self/mountinfo.
QByteArray UnmountedMountPointIn(const QByteArray& path, const QByteArray& fstab,
                                 const QByteArray& mountInfo);
