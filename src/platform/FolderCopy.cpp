// Copy All's recursive copy of a folder's whole content (FileCopier::copyFolder).
#include "platform/CaseIndex.h"
#include "platform/CopySupport.h"
#include "platform/FileCopy.h"
#include "platform/FileSystem.h"
#include "platform/RootMarker.h"
#include "platform/Versions.h"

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
    m_stepRootLength = to.size();
    copyFolderAt(source.get(), from, target.get(), failure, to, copied, failed, perFile, skipDev, skipIno,
                 true);
    return true;
}

void FileCopier::copyFolderAt(int fromFd, const QByteArray& fromPath, int toFd, const MaybeFailure& toFailure,
                              const QByteArray& toPath, const CopiedCallback& copied,
                              const FailedCallback& failed, const std::function<void()>& perFile,
                              dev_t skipDev, ino_t skipIno, bool keepsVersions)
{
    // The names are read first, so that the folder is closed again before the
    // sub-folders are visited: deep trees do not pile up open folders.
    std::vector<QByteArray> names;
    if (MaybeFailure failure = ReadFolderNames(fromFd, &names)) {
        failed(fromPath, toPath, *failure);
        return;
    }

    const NameGroupsOfFolder groups(names);
    struct stat own
    {
    };
    const dev_t device = ::fstat(fromFd, &own) == 0 ? own.st_dev : 0;
    for (const QByteArray& name : names) {
        // The versions kept on one side never travel to the other (a folder
        // of that name that a person made does).
        if (IsOwnTemporaryName(name.constData(), size_t(name.size())) ||
            (keepsVersions &&
             (name == RootMarkerName || IsOwnVersionsFolder(fromFd, name.constData(), size_t(name.size())))))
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
            if (toFd >= 0) {
                bool made = false;
                targetSub =
                    m_folders.openComponent(toFd, targetName, true, &subFailure, false, FolderIsALink, &made);
                if (made)
                    TakeFolderLook(targetSub.get(), st, m_root);
            }
            // A file system mounted inside keeps versions at its top, too.
            copyFolderAt(sub.get(), from, targetSub.get(), subFailure, to, copied, failed, perFile, skipDev,
                         skipIno, st.st_dev != device);
            continue;
        }
        MaybeFailure failure;
        qint64 size = 0;
        if (toFd < 0) {
            failure = toFailure;
        } else if (S_ISLNK(st.st_mode)) {
            // A link to a file is copied as the file it points to, as a
            // synchronisation copies it: a link copied as a link could dangle,
            // or point at another file, in the backup.
            struct stat linked
            {
            };
            if (::fstatat(fromFd, name.constData(), &linked, 0) != 0)
                failure = LinkLeadsNowhere();
            else if (S_ISDIR(linked.st_mode))
                failure = LinkToAFolder();
            else if (!S_ISREG(linked.st_mode))
                failure = NotARegularFile();
            else {
                QByteArray written;
                failure = copyAt(fromFd, name, toFd, toPath, targetName, nullptr, true, &size, &written);
            }
        } else if (S_ISREG(st.st_mode)) {
            QByteArray written;
            failure = copyAt(fromFd, name, toFd, toPath, targetName, nullptr, false, &size, &written);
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
