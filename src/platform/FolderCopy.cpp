// Copy All's recursive copy of a folder's whole content (FileCopier::copyFolder).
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

// Copies the symbolic link sourceDir/sourceName as a link, over
// targetDir/targetName or the spelling of it there. Returns why it failed;
// empty on success.
QString copyLink(CaseIndex& caseIndex, int sourceDir, const QByteArray& sourceName, int targetDir,
                 const QByteArray& targetName)
{
    struct stat link
    {
    };
    if (::fstatat(sourceDir, sourceName.constData(), &link, AT_SYMLINK_NOFOLLOW) != 0)
        return CopyErrorText(errno);
    QByteArray text;
    if (const int e = ReadLinkAt(sourceDir, sourceName, link.st_size, &text))
        return CopyErrorText(e);
    QByteArray name = targetName;
    struct stat dest
    {
    };
    bool exists = ::fstatat(targetDir, name.constData(), &dest, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists) {
        const QByteArray other = caseIndex.existingSpelling(targetDir, name);
        if (!other.isEmpty() && other != name &&
            ::fstatat(targetDir, other.constData(), &dest, AT_SYMLINK_NOFOLLOW) == 0) {
            name = other;
            exists = true;
        }
    }
    if (exists) {
        if (S_ISDIR(dest.st_mode))
            return CopyErrorText(EISDIR);
        if (S_ISREG(dest.st_mode) && !(dest.st_mode & S_IWUSR))
            return CopyErrorText(EACCES);
    }
    const QByteArray temporary = NewTemporaryName();
    if (::symlinkat(text.constData(), targetDir, temporary.constData()) != 0)
        return CopyErrorText(errno);
    const struct timespec times[2] = {link.st_atim, link.st_mtim};
    ::utimensat(targetDir, temporary.constData(), times, AT_SYMLINK_NOFOLLOW);
    if (::renameat(targetDir, temporary.constData(), targetDir, name.constData()) != 0) {
        const int e = errno;
        ::unlinkat(targetDir, temporary.constData(), 0);
        return CopyErrorText(e);
    }
    if (!exists)
        caseIndex.remember(targetDir, name);
    return {};
}

} // namespace

bool FileCopier::copyFolder(const QByteArray& from, const QByteArray& to, const CopiedCallback& copied,
                            const FailedCallback& failed, const std::function<void()>& perFile)
{
    if (from.isEmpty() || to.isEmpty())
        return false;
    allowManyOpenFiles();
    int error = 0;
    FileDescriptor source = m_folders.openPath(from, false, false, &error);
    if (!source.valid())
        return false;
    FileDescriptor target = m_folders.openPath(to, true, true, &error);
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
    copyFolderAt(source.get(), from, target.get(), target.valid() ? 0 : error, to, copied, failed, perFile,
                 skipDev, skipIno);
    return true;
}

void FileCopier::copyFolderAt(int fromFd, const QByteArray& fromPath, int toFd, int toError,
                              const QByteArray& toPath, const CopiedCallback& copied,
                              const FailedCallback& failed, const std::function<void()>& perFile,
                              dev_t skipDev, ino_t skipIno)
{
    // The names are read first, so that the folder is closed again before the
    // sub-folders are visited: deep trees do not pile up open folders.
    std::vector<QByteArray> names;
    if (const int e = ReadFolderNames(fromFd, &names)) {
        failed(fromPath, toPath, CopyErrorText(e));
        return;
    }

    for (const QByteArray& name : names) {
        if (IsOwnTemporaryName(name.constData(), size_t(name.size())))
            continue;
        const QByteArray from = JoinedPath(fromPath, name);
        const QByteArray to = JoinedPath(toPath, name);
        struct stat st
        {
        };
        if (::fstatat(fromFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            failed(from, to, CopyErrorText(errno));
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            if (st.st_dev == skipDev && st.st_ino == skipIno)
                continue;
            FileDescriptor sub(
                ::openat(fromFd, name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!sub.valid()) {
                failed(from, to, CopyErrorText(errno));
                continue;
            }
            int subError = toError;
            FileDescriptor targetSub;
            if (toFd >= 0)
                targetSub = m_folders.openComponent(toFd, name, true, true, &subError, false);
            copyFolderAt(sub.get(), from, targetSub.get(), targetSub.valid() ? 0 : subError, to, copied,
                         failed, perFile, skipDev, skipIno);
            continue;
        }
        QString error;
        qint64 size = 0;
        if (toFd < 0) {
            error = CopyErrorText(toError);
        } else if (S_ISLNK(st.st_mode)) {
            error = copyLink(m_caseIndex, fromFd, name, toFd, name);
            if (error.isEmpty())
                touched(toFd);
        } else if (S_ISREG(st.st_mode)) {
            QByteArray written;
            error = copyAt(fromFd, name, toFd, name, nullptr, &size, &written);
        } else {
            error = NotRegularText();
        }
        if (error.isEmpty())
            copied(from, to, size);
        else
            failed(from, to, error);
        if (perFile)
            perFile();
    }
}
