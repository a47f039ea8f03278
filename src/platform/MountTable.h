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

// The file system a folder lies on, told by its UUID ("1234-ABCD" for a FAT
// stick): the same stick gives the same answer wherever and whenever it is
// mounted, and another stick with the same name another. Read from the
// links of /dev/disk/by-uuid, else from the device itself (which takes the
// right to read it); empty when it cannot be told (a FUSE driver, a share,
// tmpfs).
QByteArray FileSystemIdentity(const QByteArray& folder);

// Where the file system that holds folder is mounted (symbolic links in
// folder followed): "/media/ann/STICK", "/" for the root file system; empty
// when folder does not exist. The same for a path free of links, with the
// /proc/self/mountinfo text given.
QByteArray MountPointOf(const QByteArray& folder);
QByteArray MountPointIn(const QByteArray& path, const QByteArray& mountInfo);

// The kind of file system that holds folder: the mount table's ("ext4",
// "vfat", "fuse.fusefat"), and for one that a FUSE driver mounts from a
// block device ("fuseblk") the kind its superblock is of ("exfat", "ntfs"),
// as the device or udev tells it; empty when it cannot be told.
QByteArray FileSystemKind(const QByteArray& folder);

// The file system that holds folder as the mount table shows it: its kind
// ("ext4", "vfat", "fuse.fusefat") and its source ("/dev/sdb1", "tmpfs");
// both empty when it cannot be told.
struct MountedFileSystem
{
    QByteArray type;
    QByteArray source;
};
MountedFileSystem FileSystemHolding(const QByteArray& folder);
// The same for a folder open as folderFd.
MountedFileSystem FileSystemOfFolder(int folderFd);

// The parts of it, with the tables given: the last file system mounted with
// the given major:minor number in a /proc/self/mountinfo text; the device it
// was mounted from (empty when its source is no path, as for tmpfs or a FUSE
// driver); and the name of the link in folder that leads to device, links
// followed.
MountedFileSystem MountedWithNumber(const QByteArray& majorMinor, const QByteArray& mountInfo);
QByteArray MountedDevice(const QByteArray& majorMinor, const QByteArray& mountInfo);
QByteArray LinkNameLeadingTo(const QByteArray& device, const QByteArray& folder);
