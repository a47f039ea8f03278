#include "platform/CopySupport.h"
#include "platform/FileCopy.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A move as Undo and the record know it: the file now at path, once at keptAs.
CopyStep renamedStep(const QByteArray& path, const QByteArray& keptAs, const struct stat& st,
                     qsizetype rootLength)
{
    CopyStep step;
    step.kind = CopyStep::Kind::Renamed;
    step.path = path;
    step.keptAs = keptAs;
    step.sizeBytes = st.st_size;
    step.modifiedNs = Nanoseconds(st.st_mtim);
    step.inode = st.st_ino;
    step.rootLength = rootLength;
    return step;
}

} // namespace

// The file moves within its side, in one step: its data is never copied,
// and it is never out of place, so a run stopped at any point leaves it at
// one of its two names.
FileCopier::Outcome FileCopier::moveFile(const QByteArray& fromFolder, const QByteArray& fromName,
                                         const QByteArray& toFolder, const QByteArray& toName,
                                         const DestinationSeen* seen, qsizetype rootLength)
{
    Outcome outcome;
    outcome.destination = JoinedPath(toFolder, toName);
    MaybeFailure failure;
    const FileDescriptor from = m_folders.openPath(fromFolder, false, &failure, rootLength);
    if (!from.valid()) {
        outcome.failure = failure ? *failure : Failure::fromErrno(EIO);
        return outcome;
    }
    struct stat old
    {
    };
    if (::fstatat(from.get(), fromName.constData(), &old, AT_SYMLINK_NOFOLLOW) != 0) {
        outcome.failure = errno == ENOENT ? ChangedSinceScan() : Failure::fromErrno(errno);
        return outcome;
    }
    if (!(S_ISREG(old.st_mode) || (m_keepLinks && S_ISLNK(old.st_mode))) ||
        (seen && (old.st_size != seen->sizeBytes || Nanoseconds(old.st_mtim) != seen->modifiedNs))) {
        outcome.failure = ChangedSinceScan();
        return outcome;
    }
    const FileDescriptor to = m_folders.openPath(toFolder, true, &failure, rootLength, FolderIsALink);
    if (!to.valid()) {
        outcome.failure = failure ? *failure : Failure::fromErrno(EIO);
        return outcome;
    }
    // Never over another file: one put at the new name since the scan stays.
    if (::renameat2(from.get(), fromName.constData(), to.get(), toName.constData(), RENAME_NOREPLACE) != 0) {
        const int error = errno;
        struct stat taken
        {
        };
        const bool free =
            ::fstatat(to.get(), toName.constData(), &taken, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
        // A file system without that kind of rename (some FUSE drivers) is looked at first.
        if (error != EINVAL || !free ||
            ::renameat(from.get(), fromName.constData(), to.get(), toName.constData()) != 0) {
            outcome.failure =
                error == EEXIST
                    ? ChangedSinceScan()
                    : ExplainedNameFailure(Failure::fromErrno(error == EINVAL && free ? errno : error),
                                           to.get(), toName);
            return outcome;
        }
    }
    touched(from.get());
    touched(to.get());
    // A move is no edit: where a driver dated the file anew, its time is put back.
    struct stat moved
    {
    };
    if (::fstatat(to.get(), toName.constData(), &moved, AT_SYMLINK_NOFOLLOW) == 0 &&
        Nanoseconds(moved.st_mtim) != Nanoseconds(old.st_mtim)) {
        const struct timespec times[2] = {old.st_atim, old.st_mtim};
        if (::utimensat(to.get(), toName.constData(), times, AT_SYMLINK_NOFOLLOW) != 0 ||
            ::fstatat(to.get(), toName.constData(), &moved, AT_SYMLINK_NOFOLLOW) != 0)
            moved = old;
    } else {
        moved = old;
    }
    m_steps.push_back(renamedStep(outcome.destination, JoinedPath(fromFolder, fromName), moved, rootLength));
    outcome.sizeBytes = old.st_size;
    return outcome;
}

bool FileCopier::MoveNeedsACopy(const Failure& failure)
{
    // Another file system below the root, or a name the far folder cannot
    // hold as it is: the file is copied there and then removed here.
    switch (failure.error) {
    case EXDEV:
    case EINVAL:
    case ENAMETOOLONG:
    case EPERM:
    case EOPNOTSUPP: return true;
    default: return false;
    }
}

namespace {

// The files below the folder (open as folderFd), by their paths below it
// ("a/b.txt"), with their sizes and times; false when it cannot be read
// whole or holds anything but files, links and folders.
bool filesBelow(int folderFd, const QByteArray& prefix, std::vector<FileCopier::MovedFile>* files)
{
    std::vector<QByteArray> names;
    if (ReadFolderNames(folderFd, &names))
        return false;
    for (const QByteArray& name : names) {
        struct stat st
        {
        };
        if (::fstatat(folderFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        const QByteArray path = prefix.isEmpty() ? name : prefix + '/' + name;
        if (S_ISDIR(st.st_mode)) {
            const FileDescriptor inside(
                ::openat(folderFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!inside.valid() || !filesBelow(inside.get(), path, files))
                return false;
        } else if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) {
            files->push_back({path, st.st_size, Nanoseconds(st.st_mtim), quint64(st.st_ino)});
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

MaybeFailure FileCopier::moveFolder(const QByteArray& from, const QByteArray& to,
                                    std::vector<MovedFile> expected, qsizetype rootLength)
{
    const qsizetype fromSlash = from.lastIndexOf('/');
    const qsizetype toSlash = to.lastIndexOf('/');
    if (rootLength < 0 || fromSlash < rootLength || toSlash < rootLength)
        return Failure::fromErrno(EINVAL);
    MaybeFailure failure;
    const FileDescriptor fromParent = m_folders.openPath(from.left(fromSlash), false, &failure, rootLength);
    if (!fromParent.valid())
        return failure ? failure : Failure::fromErrno(EIO);
    const QByteArray fromName = from.mid(fromSlash + 1);
    const FileDescriptor folder(
        ::openat(fromParent.get(), fromName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    std::vector<MovedFile> found;
    if (!folder.valid() || !filesBelow(folder.get(), {}, &found))
        return ChangedSinceScan();
    // Exactly the files that move, as the scan saw them: anything else in
    // the folder keeps it where it is.
    auto byPath = [](const MovedFile& a, const MovedFile& b) { return a.relPath < b.relPath; };
    std::sort(found.begin(), found.end(), byPath);
    std::sort(expected.begin(), expected.end(), byPath);
    if (found.size() != expected.size())
        return ChangedSinceScan();
    for (size_t i = 0; i < found.size(); ++i) {
        if (found[i].relPath != expected[i].relPath || found[i].sizeBytes != expected[i].sizeBytes ||
            found[i].modifiedNs != expected[i].modifiedNs)
            return ChangedSinceScan();
    }
    const FileDescriptor toParent =
        m_folders.openPath(to.left(toSlash), true, &failure, rootLength, FolderIsALink);
    if (!toParent.valid())
        return failure ? failure : Failure::fromErrno(EIO);
    const QByteArray toName = to.mid(toSlash + 1);
    if (::renameat2(fromParent.get(), fromName.constData(), toParent.get(), toName.constData(),
                    RENAME_NOREPLACE) != 0)
        return Failure::fromErrno(errno);
    touched(fromParent.get());
    touched(toParent.get());
    for (MovedFile& file : found)
        m_movedAlong.emplace(from + '/' + file.relPath, std::move(file));
    return std::nullopt;
}

FileCopier::Outcome FileCopier::confirmMoved(const QByteArray& from, const QByteArray& to,
                                             const DestinationSeen* seen, qsizetype rootLength)
{
    Outcome outcome;
    outcome.destination = to;
    // Seen as the folder moved: a rename changes neither size, time nor number.
    if (const auto along = m_movedAlong.find(from); along != m_movedAlong.end()) {
        const MovedFile& file = along->second;
        if (!seen || (file.sizeBytes == seen->sizeBytes && file.modifiedNs == seen->modifiedNs)) {
            struct stat st
            {
            };
            st.st_size = file.sizeBytes;
            st.st_mtim = {time_t(file.modifiedNs / 1000000000), long(file.modifiedNs % 1000000000)};
            st.st_ino = ino_t(file.inode);
            m_steps.push_back(renamedStep(to, from, st, rootLength));
            outcome.sizeBytes = file.sizeBytes;
            m_movedAlong.erase(along);
            return outcome;
        }
    }
    const qsizetype slash = to.lastIndexOf('/');
    // The files of one folder follow one another: it is opened once for them.
    const OpenFolder& folder = targetFolder(to.left(slash), rootLength);
    struct stat st
    {
    };
    if (!folder.valid() ||
        ::fstatat(folder.get(), to.mid(slash + 1).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        (seen && (st.st_size != seen->sizeBytes || Nanoseconds(st.st_mtim) != seen->modifiedNs))) {
        outcome.failure = ChangedSinceScan();
        return outcome;
    }
    m_steps.push_back(renamedStep(to, from, st, rootLength));
    outcome.sizeBytes = st.st_size;
    return outcome;
}
