#pragma once

#include <sys/types.h>

struct stat;

// What a copy keeps besides data, times and permission bits, as `cp -a` does:
// user extended attributes and the POSIX access ACL. A file system that has
// neither (FAT, many shares) simply goes without: nothing here fails a copy.

// Copies the user.* attributes and the access ACL of the file open as from to
// the file open as to. When from has no ACL, the one of the file the copy
// replaces (replacedName in the folder replacedDir; none when replacedName is
// null) is carried over, so that rights a person gave on the destination do
// not vanish when it is replaced. Permission bits set afterwards still follow
// the source.
void CopyFileAttributes(int from, int to, int replacedDir, const char* replacedName);

// Whether the file `file` (its status) may be read by the user `user` by its
// permission bits, with the user's groups from the system's user database:
// what the kernel would let that user do, ACLs aside.
bool UserMayRead(uid_t user, const struct stat& file);
