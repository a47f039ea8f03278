#include "platform/FileCopy.h"

#include "platform/FileSystem.h"

#include <QString>

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t BufferSize = 1 << 20;
constexpr size_t RangeChunk = size_t(1) << 30;
constexpr int MaxLinkHops = 40;

// An error of this file's own: a folder on the way to a destination is a link.
constexpr int FolderIsALink = -2;

QString errorText(int error)
{
    if (error == FolderIsALink)
        return QStringLiteral(
            "A folder at the destination is a symbolic link, which is not followed out of the "
            "pair: not copied");
    return SystemErrorText(error);
}

QString notRegularText()
{
    return QStringLiteral("Not a regular file (a device, pipe or socket): not copied");
}

QString changedSinceScanText()
{
    return QStringLiteral("The file at the destination changed after the scan: not replaced");
}

QString sourceChangedText()
{
    return QStringLiteral("The source file changed while it was being copied: not replaced");
}

qint64 nanoseconds(const struct timespec& t)
{
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

QByteArray joined(const QByteArray& folder, const QByteArray& name)
{
    if (folder.endsWith('/'))
        return folder + name;
    return folder + '/' + name;
}

bool isOnlyAscii(const QByteArray& bytes)
{
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// A put in place that found the destination changed since it was last checked.
constexpr int DestinationChanged = -1;

bool renameFlagsUnsupported(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// Renames the finished copy over name. Guarded, it does so only while the
// destination is still the file last checked (expected), or still missing
// (no expected): a file made or saved there in the meantime by another
// program is kept and the copy dropped. Returns 0, an errno value or
// DestinationChanged.
int putInPlace(int dir, const QByteArray& temporary, const QByteArray& name, bool guarded,
               const struct stat* expected)
{
    if (guarded && !expected) {
        if (::renameat2(dir, temporary.constData(), dir, name.constData(), RENAME_NOREPLACE) == 0)
            return 0;
        if (errno == EEXIST)
            return DestinationChanged;
        if (!renameFlagsUnsupported(errno))
            return errno;
    } else if (guarded) {
        // Swapped in one step, then the file swapped out is looked at: when it
        // is not the one checked, it goes back where it was.
        if (::renameat2(dir, temporary.constData(), dir, name.constData(), RENAME_EXCHANGE) == 0) {
            struct stat out
            {
            };
            if (::fstatat(dir, temporary.constData(), &out, AT_SYMLINK_NOFOLLOW) == 0 &&
                out.st_dev == expected->st_dev && out.st_ino == expected->st_ino &&
                out.st_size == expected->st_size &&
                nanoseconds(out.st_mtim) == nanoseconds(expected->st_mtim)) {
                ::unlinkat(dir, temporary.constData(), 0);
                return 0;
            }
            // Swapped back, the copy is at the temporary name again, to be dropped.
            if (::renameat2(dir, temporary.constData(), dir, name.constData(), RENAME_EXCHANGE) != 0)
                ::renameat(dir, temporary.constData(), dir, name.constData());
            return DestinationChanged;
        }
        if (!renameFlagsUnsupported(errno))
            return errno;
    }
    return ::renameat(dir, temporary.constData(), dir, name.constData()) == 0 ? 0 : errno;
}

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

// The text of a symbolic link, or an errno value.
int readLink(int dir, const QByteArray& name, qint64 sizeHint, QByteArray* text)
{
    QByteArray buffer(qMax<qint64>(sizeHint, 255) + 1, Qt::Uninitialized);
    for (;;) {
        const ssize_t n =
            ::readlinkat(dir, name.constData(), buffer.data(), static_cast<size_t>(buffer.size()));
        if (n < 0)
            return errno;
        if (n < buffer.size()) {
            *text = buffer.left(n);
            return 0;
        }
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace

QByteArray CaseKey(const QByteArray& name)
{
    if (isOnlyAscii(name))
        return name.toUpper();
    const QString text = QString::fromUtf8(name);
    if (text.toUtf8() != name)
        return name.toUpper();
    return text.toUpper().toUtf8();
}

FileCopier::FileCopier() = default;
FileCopier::~FileCopier() = default;

int FileCopier::openComponent(int parent, const QByteArray& name, bool create, bool anyCase, int* error,
                              bool follow)
{
    const int flags = O_PATH | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW);
    // Why a name could not be opened: a link that is not to be followed says so.
    auto failure = [&](const QByteArray& tried, int e) {
        struct stat st
        {
        };
        if (!follow && ::fstatat(parent, tried.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(st.st_mode))
            return FolderIsALink;
        return e;
    };
    int fd = ::openat(parent, name.constData(), flags);
    if (fd >= 0)
        return fd;
    int e = failure(name, errno);
    if (e == ENOENT && anyCase) {
        // Another spelling of the same folder is used as it is, never doubled.
        const QByteArray other = existingSpelling(parent, name);
        if (!other.isEmpty() && other != name) {
            fd = ::openat(parent, other.constData(), flags);
            if (fd >= 0)
                return fd;
            *error = failure(other, errno);
            return -1;
        }
    }
    if (e == ENOENT && create) {
        if (::mkdirat(parent, name.constData(), 0777) == 0 || errno == EEXIST) {
            rememberName(parent, name);
            fd = ::openat(parent, name.constData(), flags);
            if (fd >= 0)
                return fd;
        }
        e = failure(name, errno);
    }
    *error = e;
    return -1;
}

FileDescriptor FileCopier::openPath(const QByteArray& path, bool create, bool anyCase, int* error,
                                    qsizetype followUpTo)
{
    if (path.isEmpty()) {
        *error = ENOENT;
        return {};
    }
    FileDescriptor current;
    int at = AT_FDCWD;
    if (path.startsWith('/')) {
        current.reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!current.valid()) {
            *error = errno;
            return {};
        }
        at = current.get();
    }
    // One level at a time: no path length limit, and each level can be made
    // or found under another spelling.
    qsizetype start = 0;
    while (start < path.size()) {
        qsizetype end = path.indexOf('/', start);
        if (end < 0)
            end = path.size();
        if (end > start) {
            const bool follow = followUpTo < 0 || end <= followUpTo;
            const int fd = openComponent(at, path.mid(start, end - start), create, anyCase, error, follow);
            if (fd < 0)
                return {};
            current.reset(fd);
            at = fd;
        }
        start = end + 1;
    }
    if (!current.valid()) {
        current.reset(::openat(at, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!current.valid())
            *error = errno;
    }
    return current;
}

const QHash<QByteArray, QByteArray>& FileCopier::caseIndex(int folderFd)
{
    static const QHash<QByteArray, QByteArray> none;
    struct stat st
    {
    };
    if (::fstat(folderFd, &st) != 0)
        return none;
    const auto key = std::make_pair(st.st_dev, st.st_ino);
    auto found = m_caseIndexes.find(key);
    if (found != m_caseIndexes.end())
        return found->second;
    QHash<QByteArray, QByteArray>& index = m_caseIndexes[key];
    const int readable = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (readable < 0)
        return index;
    DIR* dir = ::fdopendir(readable);
    if (!dir) {
        ::close(readable);
        return index;
    }
    while (const struct dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        const QByteArray caseKey = CaseKey(name);
        if (!index.contains(caseKey))
            index.insert(caseKey, name);
    }
    ::closedir(dir);
    return index;
}

void FileCopier::rememberName(int folderFd, const QByteArray& name)
{
    struct stat st
    {
    };
    if (::fstat(folderFd, &st) != 0)
        return;
    auto found = m_caseIndexes.find(std::make_pair(st.st_dev, st.st_ino));
    if (found == m_caseIndexes.end())
        return;
    const QByteArray caseKey = CaseKey(name);
    if (!found->second.contains(caseKey))
        found->second.insert(caseKey, name);
}

QByteArray FileCopier::existingSpelling(int folderFd, const QByteArray& name)
{
    return caseIndex(folderFd).value(CaseKey(name));
}

FileCopier::FolderRef FileCopier::sourceFolder(const QByteArray& path)
{
    if (path != m_sourcePath || (!m_sourceFd.valid() && m_sourceError == 0)) {
        m_sourcePath = path;
        m_sourceError = 0;
        m_sourceFd = openPath(path, false, false, &m_sourceError);
    }
    return {m_sourceFd.get(), m_sourceError};
}

FileCopier::FolderRef FileCopier::targetFolder(const QByteArray& path, qsizetype rootLength)
{
    if (path != m_targetPath || rootLength != m_targetRootLength ||
        (!m_targetFd.valid() && m_targetError == 0)) {
        m_targetPath = path;
        m_targetRootLength = rootLength;
        m_targetError = 0;
        m_targetFd = openPath(path, false, true, &m_targetError, rootLength);
    }
    return {m_targetFd.get(), m_targetError};
}

void FileCopier::makeFolderPath(const QByteArray& path, qsizetype rootLength)
{
    int error = 0;
    openPath(path, true, true, &error, rootLength);
    // A folder made here may be the one a cached lookup failed on.
    if (path == m_targetPath && !m_targetFd.valid()) {
        m_targetPath.clear();
        m_targetError = 0;
    }
}

FileCopier::Outcome FileCopier::copyFile(const QByteArray& sourceFolderPath, const QByteArray& name,
                                         const QByteArray& targetFolderPath, const DestinationSeen* seen,
                                         qsizetype targetRootLength)
{
    Outcome outcome;
    const FolderRef from = sourceFolder(sourceFolderPath);
    if (from.fd < 0) {
        outcome.error = errorText(from.error);
        return outcome;
    }
    const FolderRef to = targetFolder(targetFolderPath, targetRootLength);
    if (to.fd < 0) {
        outcome.error = errorText(to.error);
        return outcome;
    }
    QByteArray written;
    outcome.error = copyAt(from.fd, name, to.fd, name, seen, &outcome.sizeBytes, &written);
    outcome.destination = joined(targetFolderPath, written.isEmpty() ? name : written);
    return outcome;
}

int FileCopier::copyData(int in, int out)
{
    qint64 total = 0;
    bool fallback = !m_rangeWorks;
    while (!fallback) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, RangeChunk, 0);
        if (n > 0) {
            total += n;
            continue;
        }
        if (n == 0) {
            // End of file; a file the kernel cannot copy this way (some
            // pseudo file systems) also reports 0 at once: read it instead.
            if (total > 0)
                return 0;
            fallback = true;
            break;
        }
        if (errno == EINTR)
            continue;
        if (total == 0 && (errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP || errno == ENOSYS)) {
            if (errno == ENOSYS)
                m_rangeWorks = false;
            fallback = true;
            break;
        }
        return errno;
    }
    if (!m_buffer)
        m_buffer = std::make_unique<char[]>(BufferSize);
    char* buffer = m_buffer.get();
    for (;;) {
        const ssize_t n = ::read(in, buffer, BufferSize);
        if (n == 0)
            return 0;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        ssize_t done = 0;
        while (done < n) {
            const ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            done += w;
        }
    }
}

void FileCopier::touched(int folderFd)
{
    struct stat st
    {
    };
    if (::fstat(folderFd, &st) != 0 || m_touched.count(st.st_dev))
        return;
    FileDescriptor readable(::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (readable.valid())
        m_touched.emplace(st.st_dev, std::move(readable));
}

void FileCopier::finish()
{
    for (auto& [device, folder] : m_touched)
        ::syncfs(folder.get());
    m_touched.clear();
}

QString FileCopier::copyAt(int sourceDir, const QByteArray& sourceName, int targetDir,
                           const QByteArray& targetName, const DestinationSeen* seen, qint64* sizeBytes,
                           QByteArray* writtenName)
{
    // Never open a device or a pipe: opening alone can block or have effects.
    struct stat before
    {
    };
    if (::fstatat(sourceDir, sourceName.constData(), &before, 0) != 0)
        return errorText(errno);
    if (S_ISDIR(before.st_mode))
        return errorText(EISDIR);
    if (!S_ISREG(before.st_mode))
        return notRegularText();
    FileDescriptor in(
        ::openat(sourceDir, sourceName.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!in.valid())
        return errorText(errno);
    if (::fstat(in.get(), &before) != 0)
        return errorText(errno);
    if (!S_ISREG(before.st_mode))
        return notRegularText();

    // The destination: its own spelling when it exists under another case, and
    // the file a symbolic link there points to.
    int dir = targetDir;
    FileDescriptor linkedDir;
    QByteArray name = targetName;
    struct stat dest
    {
    };
    bool exists = ::fstatat(dir, name.constData(), &dest, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists) {
        if (errno != ENOENT)
            return errorText(errno);
        const QByteArray other = existingSpelling(dir, name);
        if (!other.isEmpty() && other != name &&
            ::fstatat(dir, other.constData(), &dest, AT_SYMLINK_NOFOLLOW) == 0) {
            name = other;
            exists = true;
        }
    }
    for (int hops = 0; exists && S_ISLNK(dest.st_mode); ++hops) {
        if (hops == MaxLinkHops)
            return errorText(ELOOP);
        QByteArray link;
        if (const int e = readLink(dir, name, dest.st_size, &link))
            return errorText(e);
        const qsizetype slash = link.lastIndexOf('/');
        if (slash >= 0) {
            const QByteArray folder = slash == 0 ? QByteArray("/") : link.left(slash);
            int e = 0;
            FileDescriptor next;
            if (folder.startsWith('/')) {
                next = openPath(folder, false, false, &e);
            } else {
                // Relative to the folder that holds the link.
                const int fd = ::openat(dir, folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
                e = errno;
                next.reset(fd);
            }
            if (!next.valid())
                return errorText(e);
            linkedDir = std::move(next);
            dir = linkedDir.get();
            name = link.mid(slash + 1);
        } else {
            name = link;
        }
        if (name.isEmpty() || name == "." || name == "..")
            return errorText(EISDIR);
        if (::fstatat(dir, name.constData(), &dest, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                return errorText(errno);
            exists = false;
        }
    }

    auto refusal = [&](const struct stat& st) -> QString {
        if (S_ISDIR(st.st_mode))
            return errorText(EISDIR);
        if (!S_ISREG(st.st_mode))
            return notRegularText();
        // Read-only for its owner: kept, even for root.
        if (!(st.st_mode & S_IWUSR))
            return errorText(EACCES);
        if (seen) {
            const bool changed = !seen->existed || nanoseconds(st.st_mtim) != seen->modifiedNs ||
                                 st.st_size != seen->sizeBytes;
            const bool exactCopy =
                st.st_size == before.st_size && nanoseconds(st.st_mtim) == nanoseconds(before.st_mtim);
            if (changed && !exactCopy)
                return changedSinceScanText();
        }
        return {};
    };
    if (exists) {
        const QString refused = refusal(dest);
        if (!refused.isEmpty())
            return refused;
    }

    const QByteArray temporary = NewTemporaryName();
    FileDescriptor out(::openat(dir, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!out.valid())
        return errorText(errno);
    auto fail = [&](const QString& text) {
        out.reset();
        ::unlinkat(dir, temporary.constData(), 0);
        return text;
    };
    if (const int e = copyData(in.get(), out.get()))
        return fail(errorText(e));
    // A replaced file keeps its owner where the system allows it (a run as
    // root must not leave a person's files owned by root).
    if (exists && (dest.st_uid != ::geteuid() || dest.st_gid != ::getegid()) &&
        ::fchown(out.get(), dest.st_uid, dest.st_gid) != 0) {
        // Not allowed: the copy belongs to whoever runs the program, as a new file does.
    }
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    if (::fchmod(out.get(), before.st_mode & 07777) != 0 || ::futimens(out.get(), times) != 0)
        return fail(errorText(errno));
    if (::close(out.release()) != 0)
        return fail(errorText(errno));
    if (m_beforeCommit)
        m_beforeCommit(name);

    struct stat after
    {
    };
    if (::fstat(in.get(), &after) != 0)
        return fail(errorText(errno));
    // The change time also tells a rewrite whose writer put the old time back.
    if (after.st_size != before.st_size || nanoseconds(after.st_mtim) != nanoseconds(before.st_mtim) ||
        nanoseconds(after.st_ctim) != nanoseconds(before.st_ctim))
        return fail(sourceChangedText());
    // The destination may have changed while the data was copied.
    struct stat now
    {
    };
    const bool existsNow = ::fstatat(dir, name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0;
    if (existsNow) {
        const QString refused = refusal(now);
        if (!refused.isEmpty())
            return fail(refused);
    }
    if (const int e = putInPlace(dir, temporary, name, seen != nullptr, existsNow ? &now : nullptr))
        return fail(e == DestinationChanged ? changedSinceScanText() : errorText(e));
    if (!exists)
        rememberName(dir, name);
    touched(dir);
    *sizeBytes = before.st_size;
    *writtenName = name;
    return {};
}

QString FileCopier::copyLinkAt(int sourceDir, const QByteArray& sourceName, int targetDir,
                               const QByteArray& targetName)
{
    struct stat link
    {
    };
    if (::fstatat(sourceDir, sourceName.constData(), &link, AT_SYMLINK_NOFOLLOW) != 0)
        return errorText(errno);
    QByteArray text;
    if (const int e = readLink(sourceDir, sourceName, link.st_size, &text))
        return errorText(e);
    QByteArray name = targetName;
    struct stat dest
    {
    };
    bool exists = ::fstatat(targetDir, name.constData(), &dest, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists) {
        const QByteArray other = existingSpelling(targetDir, name);
        if (!other.isEmpty() && other != name &&
            ::fstatat(targetDir, other.constData(), &dest, AT_SYMLINK_NOFOLLOW) == 0) {
            name = other;
            exists = true;
        }
    }
    if (exists) {
        if (S_ISDIR(dest.st_mode))
            return errorText(EISDIR);
        if (S_ISREG(dest.st_mode) && !(dest.st_mode & S_IWUSR))
            return errorText(EACCES);
    }
    const QByteArray temporary = NewTemporaryName();
    if (::symlinkat(text.constData(), targetDir, temporary.constData()) != 0)
        return errorText(errno);
    const struct timespec times[2] = {link.st_atim, link.st_mtim};
    ::utimensat(targetDir, temporary.constData(), times, AT_SYMLINK_NOFOLLOW);
    if (::renameat(targetDir, temporary.constData(), targetDir, name.constData()) != 0) {
        const int e = errno;
        ::unlinkat(targetDir, temporary.constData(), 0);
        return errorText(e);
    }
    if (!exists)
        rememberName(targetDir, name);
    touched(targetDir);
    return {};
}

bool FileCopier::copyFolder(const QByteArray& from, const QByteArray& to, const CopiedCallback& copied,
                            const FailedCallback& failed, const std::function<void()>& perFile)
{
    if (from.isEmpty() || to.isEmpty())
        return false;
    allowManyOpenFiles();
    int error = 0;
    FileDescriptor source = openPath(from, false, false, &error);
    if (!source.valid())
        return false;
    FileDescriptor target = openPath(to, true, true, &error);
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
    {
        const int readable = ::openat(fromFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* dir = readable >= 0 ? ::fdopendir(readable) : nullptr;
        if (!dir) {
            const int e = errno;
            if (readable >= 0)
                ::close(readable);
            failed(fromPath, toPath, errorText(e));
            return;
        }
        while (const struct dirent* entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != ".." && !IsOwnTemporaryName(name.constData(), size_t(name.size())))
                names.push_back(name);
        }
        ::closedir(dir);
    }

    for (const QByteArray& name : names) {
        const QByteArray from = joined(fromPath, name);
        const QByteArray to = joined(toPath, name);
        struct stat st
        {
        };
        if (::fstatat(fromFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            failed(from, to, errorText(errno));
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            if (st.st_dev == skipDev && st.st_ino == skipIno)
                continue;
            FileDescriptor sub(
                ::openat(fromFd, name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!sub.valid()) {
                failed(from, to, errorText(errno));
                continue;
            }
            int subError = toError;
            FileDescriptor targetSub;
            if (toFd >= 0)
                targetSub.reset(openComponent(toFd, name, true, true, &subError, false));
            copyFolderAt(sub.get(), from, targetSub.get(), targetSub.valid() ? 0 : subError, to, copied,
                         failed, perFile, skipDev, skipIno);
            continue;
        }
        QString error;
        qint64 size = 0;
        if (toFd < 0) {
            error = errorText(toError);
        } else if (S_ISLNK(st.st_mode)) {
            error = copyLinkAt(fromFd, name, toFd, name);
        } else if (S_ISREG(st.st_mode)) {
            QByteArray written;
            error = copyAt(fromFd, name, toFd, name, nullptr, &size, &written);
        } else {
            error = notRegularText();
        }
        if (error.isEmpty())
            copied(from, to, size);
        else
            failed(from, to, error);
        if (perFile)
            perFile();
    }
}
