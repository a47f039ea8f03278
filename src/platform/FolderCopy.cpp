// Copy All's recursive copy of a folder's whole content (FileCopier::copyFolder).
#include "platform/CaseIndex.h"
#include "platform/CopySupport.h"
#include "platform/FileCopy.h"
#include "platform/FileSystem.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Copy All holds two folders open for every level of the tree it copies: the
// usual soft limit of 1,024 open files would end a tree 500 folders deep, so
// it is raised to the hard limit, once.
void allowManyOpenFiles()
{
    static const bool raised = [] {
        struct rlimit files
        {
        };
        if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur >= files.rlim_max)
            return false;
        files.rlim_cur = files.rlim_max;
        return ::setrlimit(RLIMIT_NOFILE, &files) == 0;
    }();
    Q_UNUSED(raised);
}

// Copies the symbolic link sourceDir/sourceName as a link, over targetDir/targetName.
MaybeFailure copyLink(CaseIndex& caseIndex, int sourceDir, const QByteArray& sourceName, int targetDir,
                      const QByteArray& targetName)
{
    struct stat link
    {
    };
    if (::fstatat(sourceDir, sourceName.constData(), &link, AT_SYMLINK_NOFOLLOW) != 0)
        return Failure::fromErrno(errno);
    QByteArray text;
    if (MaybeFailure failure = ReadLinkAt(sourceDir, sourceName, link.st_size, &text))
        return failure;
    const QByteArray& name = targetName;
    struct stat dest
    {
    };
    const bool exists = ::fstatat(targetDir, name.constData(), &dest, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && !caseIndex.lists(targetDir, name))
        return CaseTwinAtDestination();
    if (exists) {
        if (S_ISDIR(dest.st_mode))
            return Failure::fromErrno(EISDIR);
        if (S_ISREG(dest.st_mode) && !(dest.st_mode & S_IWUSR))
            return Failure::fromErrno(EACCES);
    }
    const QByteArray temporary = NewTemporaryName();
    if (::symlinkat(text.constData(), targetDir, temporary.constData()) != 0)
        return Failure::fromErrno(errno);
    const struct timespec times[2] = {link.st_atim, link.st_mtim};
    ::utimensat(targetDir, temporary.constData(), times, AT_SYMLINK_NOFOLLOW);
    if (::renameat(targetDir, temporary.constData(), targetDir, name.constData()) != 0) {
        const Failure failure = Failure::fromErrno(errno);
        ::unlinkat(targetDir, temporary.constData(), 0);
        return failure;
    }
    if (!exists)
        caseIndex.remember(targetDir, name);
    return std::nullopt;
}

} // namespace

bool FileCopier::copyFolder(const QByteArray& from, const QByteArray& to, const CopiedCallback& copied,
                            const FailedCallback& failed, const std::function<void()>& perFile)
{
    if (from.isEmpty() || to.isEmpty())
        return false;
    allowManyOpenFiles();
    MaybeFailure failure;
    FileDescriptor source = m_folders.openPath(from, false, &failure);
    if (!source.valid())
        return false;
    FileDescriptor target = m_folders.openPath(to, true, &failure);
    struct stat sourceStat
    {
    };
    struct stat targetStat
    {
    };
    ::fstat(source.get(), &sourceStat);
    dev_t skipDev = 0;
    ino_t skipIno = 0;
    if (target.valid() && ::fstat(target.get(), &targetStat) == 0) {
        if (targetStat.st_dev == sourceStat.st_dev && targetStat.st_ino == sourceStat.st_ino)
            return true;
        // A destination inside the source is not copied into itself.
        skipDev = targetStat.st_dev;
        skipIno = targetStat.st_ino;
    }
    copyFolderAt(source.get(), from, target.get(), failure, to, copied, failed, perFile, skipDev, skipIno);
    return true;
}

void FileCopier::copyFolderAt(int fromFd, const QByteArray& fromPath, int toFd, const MaybeFailure& toFailure,
                              const QByteArray& toPath, const CopiedCallback& copied,
                              const FailedCallback& failed, const std::function<void()>& perFile,
                              dev_t skipDev, ino_t skipIno)
{
    // The names are read first, so that the folder is closed again before the
    // sub-folders are visited: deep trees do not pile up open folders.
    std::vector<QByteArray> names;
    if (MaybeFailure failure = ReadFolderNames(fromFd, &names)) {
        failed(fromPath, toPath, *failure);
        return;
    }

    const NameGroupsOfFolder groups(names);
    for (const QByteArray& name : names) {
        if (IsOwnTemporaryName(name.constData(), size_t(name.size())))
            continue;
        // The destination's spelling where the name pairs with one there, else its own.
        QByteArray targetName;
        if (toFd >= 0)
            targetName = m_caseIndex.pairedSpelling(toFd, name, groups.groupOf(name));
        if (targetName.isEmpty())
            targetName = name;
        const QByteArray from = JoinedPath(fromPath, name);
        const QByteArray to = JoinedPath(toPath, targetName);
        struct stat st
        {
        };
        if (::fstatat(fromFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            failed(from, to, Failure::fromErrno(errno));
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            if (st.st_dev == skipDev && st.st_ino == skipIno)
                continue;
            FileDescriptor sub(
                ::openat(fromFd, name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!sub.valid()) {
                failed(from, to, Failure::fromErrno(errno));
                continue;
            }
            // Below a destination folder that could not be opened, every file fails for the same reason.
            MaybeFailure subFailure = toFailure;
            FileDescriptor targetSub;
            if (toFd >= 0)
                targetSub = m_folders.openComponent(toFd, targetName, true, &subFailure, false);
            copyFolderAt(sub.get(), from, targetSub.get(), subFailure, to, copied, failed, perFile, skipDev,
                         skipIno);
            continue;
        }
        MaybeFailure failure;
        qint64 size = 0;
        if (toFd < 0) {
            failure = toFailure;
        } else if (S_ISLNK(st.st_mode)) {
            failure = copyLink(m_caseIndex, fromFd, name, toFd, targetName);
            if (!failure)
                touched(toFd);
        } else if (S_ISREG(st.st_mode)) {
            QByteArray written;
            failure = copyAt(fromFd, name, toFd, targetName, nullptr, &size, &written);
        } else {
            failure = NotARegularFile();
        }
        if (failure)
            failed(from, to, *failure);
        else
            copied(from, to, size);
        if (perFile)
            perFile();
    }
}
