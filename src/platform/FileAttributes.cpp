/*
 * Carries extended attributes from one open file to another and judges from permission bits
 * whether a user may read a file. CopyFileAttributes lists the names first, then copies value by
 * value; a failure on the way is passed over in silence. UserMayRead looks up the user's groups
 * itself, and opens nothing of the file it judges.
 */
#include "platform/FileAttributes.h"

#include <QByteArray>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr char AccessAcl[] = "system.posix_acl_access";

// The names of the file's extended attributes, NUL-separated; empty when it
// has none or its file system keeps none.
QByteArray attributeNames(int fd)
{
    // The first call asks for the size, the second fetches the list. When the list grew in
    // between, both are done again, three times at most.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size <= 0)
            return {};
        QByteArray names(size, '\0');
        const ssize_t got = ::flistxattr(fd, names.data(), size_t(names.size()));
        if (got >= 0) {
            names.truncate(got);
            return names;
        }
        if (errno != ERANGE) // ERANGE: the list grew meanwhile
            return {};
    }
    return {};
}

// An attribute with an empty value counts as found; only a negative size means that there is none
// to copy.
bool attributeValue(int fd, const char* name, QByteArray* value)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        const ssize_t size = ::fgetxattr(fd, name, nullptr, 0);
        if (size < 0)
            return false;
        value->resize(size);
        const ssize_t got = ::fgetxattr(fd, name, value->data(), size_t(value->size()));
        if (got >= 0) {
            value->truncate(got);
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
    return false;
}

bool copiedAttribute(int from, int to, const char* name)
{
    QByteArray value;
    return attributeValue(from, name, &value) &&
           ::fsetxattr(to, name, value.constData(), size_t(value.size()), 0) == 0;
}

} // namespace

void CopyFileAttributes(int from, int to, int replacedDir, const char* replacedName)
{
    const QByteArray names = attributeNames(from);
    bool aclCopied = false;
    // Each name ends in a NUL: in "user.a\0user.bc\0" the walk starts at 0, then at 7, and stops
    // at 15, the size.
    for (qsizetype at = 0; at < names.size();) {
        const char* name = names.constData() + at;
        const size_t length = std::strlen(name);
        at += qsizetype(length) + 1;
        // Names outside "user." are left behind, except for the access ACL.
        if (std::strncmp(name, "user.", 5) == 0)
            copiedAttribute(from, to, name);
        else if (std::strcmp(name, AccessAcl) == 0)
            aclCopied = copiedAttribute(from, to, name);
    }
    // aclCopied is also false when the source has an ACL that could not be set, so the replaced
    // file's ACL is tried then too.
    if (aclCopied || !replacedName)
        return;
    // O_NOFOLLOW refuses a link in the file's place, and O_NONBLOCK keeps a pipe there from
    // holding up the copy.
    const int replaced =
        ::openat(replacedDir, replacedName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (replaced < 0)
        return;
    copiedAttribute(replaced, to, AccessAcl);
    ::close(replaced);
}

bool UserMayRead(uid_t user, const struct stat& file)
{
    if (user == 0)
        return true;
    // The first class that fits decides alone, as in the kernel: an owner without the read bit is
    // refused even if others may read, and so is a group member below.
    if (file.st_uid == user)
        return (file.st_mode & S_IRUSR) != 0;
    // The user's groups, as the system's user database lists them.
    std::vector<gid_t> groups;
    std::vector<char> buffer(16384);
    struct passwd entry
    {
    };
    struct passwd* found = nullptr;
    if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
        int count = 32;
        groups.resize(size_t(count));
        // When 32 places are too few, the call fails and puts the number needed into count, so the
        // second call has room.
        if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
            groups.resize(size_t(count));
            ::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count);
        }
        groups.resize(size_t(count));
    }
    for (const gid_t group : groups) {
        if (group == file.st_gid)
            return (file.st_mode & S_IRGRP) != 0;
    }
    // A user the database does not know has no groups here and ends up with the bits for others.
    return (file.st_mode & S_IROTH) != 0;
}
