#include "platform/FolderWalk.h"

#include "platform/FileDescriptor.h"
#include "platform/FileSystem.h"
#include "platform/RootMarker.h"
#include "platform/Versions.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>
#include <vector>

#if __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#define VELMORA_HAVE_OPENAT2 1
#endif

namespace {

// getdents64 reads this much of a folder at a time; one buffer serves the whole walk.
constexpr size_t ReadBufferSize = 64 * 1024;
// Folders kept open along the path being walked. Deeper trees reopen a folder
// from an open ancestor when the walk comes back to it, so a tree of any depth
// needs no more descriptors than this.
constexpr size_t OpenFolderLimit = 16;
// Reopening goes through at most this many bytes of path per call, well inside PATH_MAX.
constexpr size_t PathChunk = 3000;

int64_t nanoseconds(const struct timespec& time)
{
    int64_t result = 0;
    if (__builtin_mul_overflow(static_cast<int64_t>(time.tv_sec), int64_t(1000000000), &result) ||
        __builtin_add_overflow(result, static_cast<int64_t>(time.tv_nsec), &result))
        return time.tv_sec < 0 ? INT64_MIN : INT64_MAX;
    return result;
}

int64_t nanoseconds(const struct statx_timestamp& time)
{
    return nanoseconds(timespec{static_cast<time_t>(time.tv_sec), static_cast<long>(time.tv_nsec)});
}

// What the walk reads of an entry's status.
struct EntryStatus
{
    mode_t mode = 0;
    int64_t sizeBytes = 0;
    int64_t modifiedNs = 0;
    uint64_t inode = 0;
};

// The status of name in the folder, of the link itself or of what it points
// to. statx is asked for the type, the size and the time alone; where the
// kernel (or a sandbox) has no statx, fstatat does it.
bool statusOf(int folderFd, const char* name, bool followLink, EntryStatus* status)
{
    static std::atomic<bool> haveStatx{true};
    const int flags = followLink ? 0 : AT_SYMLINK_NOFOLLOW;
    if (haveStatx.load(std::memory_order_relaxed)) {
        struct statx sx
        {
        };
        if (::statx(folderFd, name, flags, STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_INO, &sx) == 0) {
            status->mode = sx.stx_mode;
            status->inode = sx.stx_ino;
            status->sizeBytes = static_cast<int64_t>(sx.stx_size);
            status->modifiedNs = nanoseconds(sx.stx_mtime);
            return true;
        }
        if (errno != ENOSYS && errno != EPERM)
            return false;
        haveStatx.store(false, std::memory_order_relaxed);
    }
    struct stat st
    {
    };
    if (::fstatat(folderFd, name, &st, flags) != 0)
        return false;
    status->mode = st.st_mode;
    status->inode = st.st_ino;
    status->sizeBytes = static_cast<int64_t>(st.st_size);
    status->modifiedNs = nanoseconds(st.st_mtim);
    return true;
}

struct FolderStatus
{
    bool known = false;
    dev_t device = 0;
    ino_t inode = 0;
    bool mountRoot = false; // a file system is mounted on it
};

// The identity of an open folder, and whether a file system is mounted on it:
// as the kernel tells it where it can, else by a device other than its
// parent's (which a btrfs sub-volume also has).
FolderStatus folderStatus(int folderFd, dev_t parentDevice)
{
    FolderStatus status;
    struct statx sx
    {
    };
    if (::statx(folderFd, "", AT_EMPTY_PATH, STATX_INO, &sx) == 0) {
        status.known = true;
        status.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
        status.inode = sx.stx_ino;
        status.mountRoot = (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT)
                               ? (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0
                               : status.device != parentDevice;
        return status;
    }
    struct stat st
    {
    };
    if (::fstat(folderFd, &st) == 0) {
        status.known = true;
        status.device = st.st_dev;
        status.inode = st.st_ino;
        status.mountRoot = st.st_dev != parentDevice;
    }
    return status;
}

// Opens a folder below parentFd by a relative path of one or more names, never
// through a symbolic link.
int openFolderBelow(int parentFd, const char* relative, bool oneName)
{
    if (oneName)
        return ::openat(parentFd, relative, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
#ifdef VELMORA_HAVE_OPENAT2
    static std::atomic<bool> available{true};
    if (available.load(std::memory_order_relaxed)) {
        struct open_how how = {};
        how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
        how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        const long fd = ::syscall(SYS_openat2, parentFd, relative, &how, sizeof how);
        if (fd >= 0 || (errno != ENOSYS && errno != EINVAL && errno != E2BIG && errno != EPERM))
            return static_cast<int>(fd);
        available.store(false, std::memory_order_relaxed);
    }
#endif
    return ::openat(parentFd, relative, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// A temporary file a copy of this program left behind: removed when no copy
// holds its lock any more. Where the lock cannot be tried (a file system
// without locks, a file this user may not open), the process that made it
// must be gone.
void clearStaleTemporary(int folderFd, const char* name, size_t length, bool isLink)
{
    if (!isLink) {
        FileDescriptor file(
            ::openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (file.valid()) {
            if (::flock(file.get(), LOCK_EX | LOCK_NB) == 0) {
                ::unlinkat(folderFd, name, 0);
                return;
            }
            if (errno == EWOULDBLOCK)
                return;
        }
    }
    const long owner = TemporaryNameOwner(name, length);
    if (owner > 0 && ::kill(static_cast<pid_t>(owner), 0) != 0 && errno == ESRCH)
        ::unlinkat(folderFd, name, 0);
}

class Walker
{
public:
    Walker(bool subFolders, FolderWalkVisitor& visitor)
        : m_subFolders(subFolders), m_keepLinks(visitor.keepsLinks()), m_visitor(visitor),
          m_buffer(ReadBufferSize)
    {}

    bool run(const QByteArray& root)
    {
        FileDescriptor rootFd(::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!rootFd.valid())
            return false;
        struct stat st
        {
        };
        const dev_t device = ::fstat(rootFd.get(), &st) == 0 ? st.st_dev : 0;
        m_levels.push_back(
            {std::move(rootFd), m_visitor.folder(FolderWalkVisitor::NoFolder, "", 0), 0, device, true});
        readFolder(0);
        while (!m_stopped && !m_pending.empty()) {
            const Pending next = m_pending.back();
            m_pending.pop_back();
            enter(next);
        }
        return true;
    }

private:
    struct Level
    {
        FileDescriptor fd; // not valid while closed
        uint32_t folder;   // the visitor's number for it
        size_t pathEnd;    // where its name ends in m_path
        dev_t device;      // the file system it is on
        // The root, or a file system mounted inside it: where versions are kept.
        bool keepsVersions;
    };

    struct Pending
    {
        size_t depth;
        size_t nameOffset; // in m_pendingNames
        size_t nameLength;
    };

    // Enters a sub-folder waiting to be walked. Its parent is the level above it
    // on the current path: everything pushed after it has been walked already.
    void enter(const Pending& next)
    {
        truncateLevels(next.depth);
        const int parentFd = levelFd(next.depth - 1);
        const std::string name(m_pendingNames, next.nameOffset, next.nameLength);
        m_pendingNames.resize(next.nameOffset);
        FileDescriptor fd(parentFd < 0 ? -1 : openFolderBelow(parentFd, name.c_str(), true));
        if (!fd.valid()) {
            m_visitor.unreadableFolder(m_levels.back().folder, name.data(), name.size(), errno);
            return;
        }
        const FolderStatus status = folderStatus(fd.get(), m_levels.back().device);
        if (status.known && !m_visitor.mayEnter(status.device, status.inode)) {
            m_stopped = true;
            return;
        }
        if (status.mountRoot)
            m_visitor.mountPoint(m_levels.back().folder, name.data(), name.size());
        const uint32_t folder = m_visitor.folder(m_levels.back().folder, name.data(), name.size());
        if (next.depth > 1)
            m_path += '/';
        m_path += name;
        m_levels.push_back({std::move(fd), folder, m_path.size(), status.device, status.mountRoot});
        ++m_open;
        limitOpenFolders(next.depth);
        readFolder(next.depth);
    }

    void truncateLevels(size_t depth)
    {
        while (m_levels.size() > depth) {
            // The level's folder is closed as it goes.
            if (m_levels.back().fd.valid())
                --m_open;
            m_levels.pop_back();
        }
        m_path.resize(m_levels.back().pathEnd);
    }

    // Closes the shallowest open folders (never the root, never keep) while too many are open.
    void limitOpenFolders(size_t keep)
    {
        for (size_t i = 1; m_open > OpenFolderLimit && i < m_levels.size(); ++i) {
            if (i != keep && m_levels[i].fd.valid()) {
                m_levels[i].fd.reset();
                --m_open;
            }
        }
    }

    // The descriptor of the folder at depth, reopened from its nearest open ancestor when closed.
    int levelFd(size_t depth)
    {
        if (m_levels[depth].fd.valid())
            return m_levels[depth].fd.get();
        size_t base = depth;
        while (!m_levels[base].fd.valid())
            --base;
        size_t from = m_levels[base].pathEnd + (base > 0 ? 1 : 0);
        const size_t to = m_levels[depth].pathEnd;
        // Each step opens the next part from the one before; the intermediate
        // folders opened on the way are closed as the next one is held.
        int fd = m_levels[base].fd.get();
        FileDescriptor opened;
        while (from < to && fd >= 0) {
            size_t end = to;
            if (end - from > PathChunk) {
                end = m_path.rfind('/', from + PathChunk);
                if (end == std::string::npos || end <= from)
                    end = m_path.find('/', from + 1);
                if (end == std::string::npos || end > to)
                    end = to;
            }
            const std::string part(m_path, from, end - from);
            opened = FileDescriptor(openFolderBelow(fd, part.c_str(), part.find('/') == std::string::npos));
            fd = opened.get();
            from = end + 1;
        }
        if (!opened.valid())
            return -1;
        m_levels[depth].fd = std::move(opened);
        ++m_open;
        limitOpenFolders(depth);
        return fd;
    }

    void readFolder(size_t depth)
    {
        const int fd = m_levels[depth].fd.get();
        const uint32_t folder = m_levels[depth].folder;
        m_foundNames.clear();
        m_found.clear();
        bool holdsAnything = false;
        for (;;) {
            const ssize_t got = ::getdents64(fd, m_buffer.data(), m_buffer.size());
            if (got < 0) {
                m_visitor.unreadableFolder(folder, "", 0, errno);
                holdsAnything = true; // not known
            }
            if (got <= 0)
                break;
            for (ssize_t at = 0; at < got;) {
                const auto* entry = reinterpret_cast<const struct dirent64*>(m_buffer.data() + at);
                at += entry->d_reclen;
                if (m_visitor.stopRequested()) {
                    m_stopped = true;
                    return;
                }
                const size_t capacity = entry->d_reclen - offsetof(struct dirent64, d_name);
                const char* name = entry->d_name;
                const size_t length = TrimAtNul(name, capacity);
                if (name[0] == '.' && (length == 1 || (length == 2 && name[1] == '.')))
                    continue;
                holdsAnything = true;
                handleEntry(fd, folder, entry->d_type, name, length, m_levels[depth].keepsVersions);
            }
        }
        if (!holdsAnything)
            m_visitor.emptyFolder(folder);
        // Sub-folders wait in reverse order, so that the first one found is walked first.
        for (size_t i = m_found.size(); i-- > 0;) {
            const auto [offset, length] = m_found[i];
            m_pending.push_back({depth + 1, m_pendingNames.size(), length});
            m_pendingNames.append(m_foundNames, offset, length);
        }
    }

    void handleEntry(int fd, uint32_t folder, unsigned char type, const char* name, size_t length,
                     bool keepsVersions)
    {
        using PassedOver = FolderWalkVisitor::PassedOver;
        EntryStatus st;
        // Without a type from the folder listing the status is read first, and
        // serves the file as well.
        const bool statusRead = type == DT_UNKNOWN;
        if (statusRead) {
            if (!statusOf(fd, name, false, &st)) {
                m_visitor.unexaminable(folder, name, length, errno);
                return;
            }
            if (S_ISDIR(st.mode))
                type = DT_DIR;
            else if (S_ISLNK(st.mode))
                type = DT_LNK;
            else if (S_ISREG(st.mode))
                type = DT_REG;
            else
                type = DT_FIFO; // any other kind
        }
        switch (type) {
        case DT_DIR:
            // The versions kept of replaced and removed files are no files of
            // the pair; a folder of that name that a person made is.
            if (m_subFolders && !(keepsVersions && IsOwnVersionsFolder(fd, name, length)) &&
                !m_visitor.leavesOut(folder, name, length, true)) {
                m_found.emplace_back(m_foundNames.size(), length);
                m_foundNames.append(name, length);
            }
            return;
        case DT_REG:
            if (IsOwnTemporaryName(name, length)) {
                clearStaleTemporary(fd, name, length, false);
                return;
            }
            // The mark that tells the folder apart is no file of the pair.
            if (keepsVersions && std::string_view(name, length) == RootMarkerName)
                return;
            if (m_visitor.leavesOut(folder, name, length, false) ||
                !m_visitor.wantsFile(folder, name, length))
                return;
            if (!statusRead && !statusOf(fd, name, false, &st)) {
                m_visitor.unexaminable(folder, name, length, errno);
                return;
            }
            // Changed into something else since it was listed: as it is now.
            if (!S_ISREG(st.mode)) {
                if (!S_ISDIR(st.mode) && !S_ISLNK(st.mode))
                    m_visitor.passedOver(folder, name, length, PassedOver::NotAFile);
                return;
            }
            break;
        case DT_LNK: {
            // Copy All puts links in place through temporary links.
            if (IsOwnTemporaryName(name, length)) {
                clearStaleTemporary(fd, name, length, true);
                return;
            }
            if (m_visitor.leavesOut(folder, name, length, false))
                return;
            // Taken as it is: what it leads to is no part of the tree.
            if (m_keepLinks) {
                if (!m_visitor.wantsFile(folder, name, length))
                    return;
                if (!statusRead && !statusOf(fd, name, false, &st)) {
                    m_visitor.unexaminable(folder, name, length, errno);
                    return;
                }
                if (!S_ISLNK(st.mode))
                    return; // changed since it was listed: the next scan sees it
                break;
            }
            // A link to a folder (or to nothing) is looked at whatever its name:
            // what lies beyond it is not walked, and so not known to be gone.
            const bool followed = statusOf(fd, name, true, &st);
            const int error = followed ? 0 : errno;
            if (m_subFolders && !(followed && S_ISREG(st.mode)))
                m_visitor.linkNotFollowed(folder, name, length);
            if (followed && S_ISDIR(st.mode)) {
                if (m_subFolders)
                    m_visitor.passedOver(folder, name, length, PassedOver::LinkToFolder);
                return;
            }
            if (!m_visitor.wantsFile(folder, name, length))
                return;
            if (!followed) {
                if (error == ENOENT || error == ELOOP || error == ENOTDIR)
                    m_visitor.passedOver(folder, name, length, PassedOver::LinkToNothing);
                else
                    m_visitor.unexaminable(folder, name, length, error);
                return;
            }
            if (!S_ISREG(st.mode)) {
                m_visitor.passedOver(folder, name, length, PassedOver::NotAFile);
                return;
            }
            break;
        }
        default:
            if (!m_visitor.leavesOut(folder, name, length, false) &&
                m_visitor.wantsFile(folder, name, length))
                m_visitor.passedOver(folder, name, length, PassedOver::NotAFile);
            return;
        }
        m_visitor.file(folder, name, length, st.modifiedNs, st.sizeBytes, type == DT_LNK, st.inode);
    }

    bool m_subFolders;
    bool m_keepLinks;
    FolderWalkVisitor& m_visitor;
    std::vector<char> m_buffer;
    std::vector<Level> m_levels;
    size_t m_open = 0;  // open descriptors below the root
    std::string m_path; // the current folder's path below the root
    std::vector<Pending> m_pending;
    std::string m_pendingNames;
    std::vector<std::pair<size_t, size_t>> m_found; // the sub-folders of the folder being read
    std::string m_foundNames;
    bool m_stopped = false;
};

using FolderId = std::pair<dev_t, ino_t>;

// The folder and each folder above it, up to the root of the file system.
std::vector<FolderId> folderChain(const QByteArray& path)
{
    std::vector<FolderId> chain;
    FileDescriptor fd(::open(path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid())
        return chain;
    struct stat st = {};
    if (::fstat(fd.get(), &st) != 0)
        return chain;
    chain.emplace_back(st.st_dev, st.st_ino);
    for (;;) {
        fd = FileDescriptor(::openat(fd.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!fd.valid() || ::fstat(fd.get(), &st) != 0)
            break;
        const FolderId id(st.st_dev, st.st_ino);
        if (id == chain.back())
            break;
        chain.push_back(id);
    }
    return chain;
}

bool contains(const std::vector<FolderId>& chain, const FolderId& id)
{
    for (const FolderId& each : chain) {
        if (each == id)
            return true;
    }
    return false;
}

} // namespace

size_t TrimAtNul(const char* buffer, size_t capacity)
{
    return ::strnlen(buffer, capacity);
}

bool WalkFolderTree(const QByteArray& root, bool subFolders, FolderWalkVisitor& visitor)
{
    Walker walker(subFolders, visitor);
    return walker.run(root);
}

bool FolderCanBeEntered(const QByteArray& path)
{
    FileDescriptor fd(::open(path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid())
        return false;
    fd.reset();
    return ::faccessat(AT_FDCWD, path.constData(), X_OK, AT_EACCESS) == 0;
}

bool FolderIsEmpty(const QByteArray& path)
{
    FileDescriptor fd(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid())
        return false;
    alignas(struct dirent64) char buffer[4096];
    for (;;) {
        const ssize_t got = ::getdents64(fd.get(), buffer, sizeof buffer);
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
            at += entry->d_reclen;
            const char* name = entry->d_name;
            if (!(name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))))
                return false;
        }
    }
}

std::optional<FolderIdentity> IdentityOf(const QByteArray& path)
{
    struct stat st
    {
    };
    if (::stat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    return FolderIdentity{st.st_dev, st.st_ino};
}

bool FoldersOverlap(const QByteArray& a, const QByteArray& b)
{
    const std::vector<FolderId> chainA = folderChain(a);
    const std::vector<FolderId> chainB = folderChain(b);
    if (chainA.empty() || chainB.empty())
        return false;
    return contains(chainB, chainA.front()) || contains(chainA, chainB.front());
}

bool SameFolder(const QByteArray& a, const QByteArray& b)
{
    const std::vector<FolderId> chainA = folderChain(a);
    const std::vector<FolderId> chainB = folderChain(b);
    return !chainA.empty() && !chainB.empty() && chainA.front() == chainB.front();
}
