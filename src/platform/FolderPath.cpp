#include "platform/FolderPath.h"

#include "platform/CaseIndex.h"
#include "platform/CopySupport.h"
#include "platform/PairRoot.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void takeOwnerOf(int parent, int madeFolder)
{
    struct stat st
    {
    };
    if (::fstat(parent, &st) == 0)
        ::fchownat(madeFolder, "", st.st_uid, st.st_gid, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW);
}

} // namespace

FileDescriptor FolderOpener::openComponent(int parent, const QByteArray& name, bool create,
                                           MaybeFailure* failure, bool follow, LinkFailure linkFailure,
                                           bool* made)
{
    if (made)
        *made = false;
    const int flags = O_PATH | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW);
    // Why a name could not be opened: a link that is not to be followed says so.
    auto why = [&](const QByteArray& tried, int e) {
        struct stat st
        {
        };
        if (!follow && ::fstatat(parent, tried.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(st.st_mode))
            return linkFailure();
        return Failure::fromErrno(e);
    };
    // Where the file system ignores letter case, a folder found under
    // another spelling than the one asked for is another folder: copies into
    // it would merge two.
    auto anotherSpelling = [&] {
        return create && MayIgnoreCase(parent) && !m_caseIndex.lists(parent, name);
    };
    FileDescriptor fd(::openat(parent, name.constData(), flags));
    if (fd.valid()) {
        if (anotherSpelling()) {
            *failure = CaseTwinFolderAtDestination();
            return FileDescriptor();
        }
        return fd;
    }
    Failure found = why(name, errno);
    if (found.error == ENOENT && create) {
        const bool madeHere = ::mkdirat(parent, name.constData(), 0777) == 0;
        if (!madeHere && errno == EEXIST && anotherSpelling()) {
            *failure = CaseTwinFolderAtDestination();
            return FileDescriptor();
        }
        if (madeHere || errno == EEXIST) {
            m_caseIndex.remember(parent, name);
            fd.reset(::openat(parent, name.constData(), flags));
            if (fd.valid()) {
                // Root makes a folder in someone's tree (the versions kept,
                // one put back by Undo) as that person's: a root-owned one
                // would stop their own later runs from writing there. A copy's
                // folders then take the look of the folders they copy.
                if (madeHere && ::geteuid() == 0)
                    takeOwnerOf(parent, fd.get());
                if (made)
                    *made = madeHere;
                return fd;
            }
        }
        found = ExplainedNameFailure(why(name, errno), parent, name);
    }
    *failure = std::move(found);
    return fd;
}

FileDescriptor FolderOpener::openPath(const QByteArray& path, bool create, MaybeFailure* failure,
                                      qsizetype followUpTo, LinkFailure linkFailure, const MadeFolder& made)
{
    if (path.isEmpty()) {
        *failure = Failure::fromErrno(ENOENT);
        return {};
    }
    if (followUpTo > 0) {
        QByteArray root = path.left(followUpTo);
        while (root.size() > 1 && root.endsWith('/'))
            root.chop(1);
        auto checked = m_rootChecks.find(root);
        if (checked == m_rootChecks.end())
            checked = m_rootChecks.emplace(root, CheckPairRoot(root)).first;
        if (checked->second) {
            *failure = checked->second;
            return {};
        }
    }
    FileDescriptor current;
    int at = AT_FDCWD;
    if (path.startsWith('/')) {
        current.reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!current.valid()) {
            *failure = Failure::fromErrno(errno);
            return {};
        }
        at = current.get();
    }
    // One level at a time: no path length limit, and each level can be made.
    qsizetype start = 0;
    while (start < path.size()) {
        qsizetype end = path.indexOf('/', start);
        if (end < 0)
            end = path.size();
        if (end > start) {
            const bool follow = followUpTo < 0 || end <= followUpTo;
            bool madeHere = false;
            FileDescriptor next = openComponent(at, path.mid(start, end - start), create, failure, follow,
                                                linkFailure, &madeHere);
            if (!next.valid())
                return {};
            if (madeHere && made)
                made(next.get(), end);
            current = std::move(next);
            at = current.get();
        }
        start = end + 1;
    }
    if (!current.valid()) {
        current.reset(::openat(at, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!current.valid())
            *failure = Failure::fromErrno(errno);
    }
    return current;
}

void TakeFolderLook(int madeFolder, const struct stat& model, bool asRoot)
{
    if (asRoot)
        ::fchownat(madeFolder, "", model.st_uid, model.st_gid, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW);
    // The folder is open as a path only, which fchmod does not take.
    const FileDescriptor readable(::openat(madeFolder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (readable.valid())
        ::fchmod(readable.get(), (model.st_mode & 07777) | S_IRWXU);
}
