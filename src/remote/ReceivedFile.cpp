#include "remote/ReceivedFile.h"

#include "platform/CopySupport.h"
#include "platform/FileSystem.h"

#include <QCoreApplication>

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace {

bool renameFlagsUnsupported(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           Nanoseconds(a.st_mtim) == Nanoseconds(b.st_mtim);
}

struct timespec timeOf(qint64 ns)
{
    struct timespec time = {};
    time.tv_sec = static_cast<time_t>(ns / 1000000000);
    time.tv_nsec = static_cast<long>(ns % 1000000000);
    if (time.tv_nsec < 0) {
        time.tv_nsec += 1000000000;
        --time.tv_sec;
    }
    return time;
}

// Renames the finished temporary over name while the destination is still
// the file checked (expected), or still missing (no expected): a file made or
// saved there meanwhile by another program is kept and the temporary dropped.
MaybeFailure renameIntoPlace(int dir, const QByteArray& temporary, const QByteArray& name,
                             const struct stat* expected)
{
    if (!expected) {
        if (::renameat2(dir, temporary.constData(), dir, name.constData(), RENAME_NOREPLACE) == 0)
            return std::nullopt;
        if (errno == EEXIST)
            return ChangedSinceScan();
        if (!renameFlagsUnsupported(errno))
            return Failure::fromErrno(errno);
    } else {
        // Swapped in one step, then the file swapped out is looked at: when
        // it is not the one checked, it goes back where it was.
        if (::renameat2(dir, temporary.constData(), dir, name.constData(), RENAME_EXCHANGE) == 0) {
            struct stat out = {};
            if (::fstatat(dir, temporary.constData(), &out, AT_SYMLINK_NOFOLLOW) == 0 &&
                sameFile(out, *expected)) {
                ::unlinkat(dir, temporary.constData(), 0);
                return std::nullopt;
            }
            if (::renameat2(dir, temporary.constData(), dir, name.constData(), RENAME_EXCHANGE) != 0)
                ::renameat(dir, temporary.constData(), dir, name.constData());
            return ChangedSinceScan();
        }
        if (!renameFlagsUnsupported(errno))
            return Failure::fromErrno(errno);
    }
    if (::renameat(dir, temporary.constData(), dir, name.constData()) != 0)
        return Failure::fromErrno(errno);
    return std::nullopt;
}

// Whether folderFd lists exactly name: on a file system that ignores letter
// case, a look-up of "readme" finds "README", which is another file.
bool listsExactly(int folderFd, const QByteArray& name)
{
    std::vector<QByteArray> names;
    if (ReadFolderNames(folderFd, &names))
        return true; // cannot tell: the other checks still hold
    for (const QByteArray& listed : names) {
        if (listed == name)
            return true;
    }
    return false;
}

Failure tooMuchData()
{
    return Failure::withText(
        QCoreApplication::translate("ReceivedFile", "more data came than the file's size told"), EPROTO);
}

} // namespace

ReceivedFile::~ReceivedFile()
{
    drop();
}

MaybeFailure ReceivedFile::begin(int folderFd, const QByteArray& name, const FarSeen& seen,
                                 const FarFileFacts& facts)
{
    drop();
    m_dir = folderFd;
    m_name = name;
    m_seen = seen;
    m_facts = facts;
    m_written = 0;
    m_exists = ::fstatat(m_dir, m_name.constData(), &m_destination, AT_SYMLINK_NOFOLLOW) == 0;
    if (!m_exists && errno != ENOENT)
        return Failure::fromErrno(errno);
    if (m_exists && S_ISLNK(m_destination.st_mode))
        return DestinationIsALink();
    if (m_exists && (!m_seen.seen || !m_seen.existed) && MayIgnoreCase(m_dir) && !listsExactly(m_dir, m_name))
        return CaseTwinAtDestination();
    if (m_exists) {
        if (MaybeFailure failure = refusal(m_destination))
            return failure;
    }
    return createTemporary();
}

// Why an existing destination is kept rather than replaced.
MaybeFailure ReceivedFile::refusal(const struct stat& destination) const
{
    if (S_ISLNK(destination.st_mode))
        return DestinationIsALink();
    if (S_ISDIR(destination.st_mode))
        return Failure::fromErrno(EISDIR);
    if (!S_ISREG(destination.st_mode))
        return NotARegularFile();
    // Read-only for its owner: kept, even for root.
    if (!(destination.st_mode & S_IWUSR))
        return Failure::fromErrno(EACCES);
    if (m_seen.seen) {
        const bool changed = !m_seen.existed || Nanoseconds(destination.st_mtim) != m_seen.modifiedNs ||
                             destination.st_size != m_seen.sizeBytes;
        const bool exactCopy = destination.st_size == m_facts.sizeBytes &&
                               Nanoseconds(destination.st_mtim) == m_facts.modifiedNs;
        if (changed && !exactCopy)
            return ChangedSinceScan();
    }
    return std::nullopt;
}

// Locked for as long as this object holds it: a scan clears such a file only
// when no one holds its lock.
MaybeFailure ReceivedFile::createTemporary()
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_temporary = NewTemporaryName();
        m_out.reset(::openat(m_dir, m_temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!m_out.valid()) {
            const int error = errno;
            m_temporary.clear();
            return ExplainedNameFailure(Failure::fromErrno(error), m_dir, m_name);
        }
        if (::flock(m_out.get(), LOCK_EX) != 0)
            return std::nullopt; // no locks there: the name's process id still tells
        // A scan may have taken it for a stale one in the moment before the
        // lock: then it is gone, and another one is made.
        struct stat made = {};
        if (::fstat(m_out.get(), &made) == 0 && made.st_nlink > 0)
            return std::nullopt;
        m_out.reset();
    }
    m_temporary.clear();
    return Failure::fromErrno(EAGAIN);
}

MaybeFailure ReceivedFile::write(const char* data, size_t size)
{
    if (!m_out.valid())
        return Failure::fromErrno(EBADF);
    if (qint64(size) > m_facts.sizeBytes - m_written)
        return tooMuchData();
    while (size > 0) {
        const ssize_t done = ::write(m_out.get(), data, size);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return ExplainedWriteFailure(Failure::fromErrno(errno), m_out.get(), m_facts.sizeBytes);
        }
        data += done;
        size -= size_t(done);
        m_written += done;
    }
    return std::nullopt;
}

MaybeFailure ReceivedFile::commit()
{
    auto fail = [this](Failure failure) {
        drop();
        return failure;
    };
    if (!m_out.valid())
        return Failure::fromErrno(EBADF);
    if (m_written != m_facts.sizeBytes)
        return fail(Failure::withText(
            QCoreApplication::translate("ReceivedFile", "only %1 of the file's %2 bytes came: not written")
                .arg(m_written)
                .arg(m_facts.sizeBytes),
            EPROTO));
    struct stat now = {};
    if (::fstat(m_out.get(), &now) != 0)
        return fail(Failure::fromErrno(errno));
    if (now.st_size != m_facts.sizeBytes)
        return fail(CopyNotWhole());
    // A replaced file keeps its owner where the system allows it.
    if (m_exists && (now.st_uid != m_destination.st_uid || now.st_gid != m_destination.st_gid))
        ::fchown(m_out.get(), m_destination.st_uid, m_destination.st_gid);
    // The sender's users are not this computer's: a program must not run as
    // someone here because of who owned it there.
    const mode_t mode = mode_t(m_facts.mode) & 01777;
    if (::fchmod(m_out.get(), mode) != 0 && errno != EPERM && errno != ENOSYS && errno != EOPNOTSUPP)
        return fail(Failure::fromErrno(errno));
    const std::array<struct timespec, 2> times{timeOf(m_facts.accessedNs), timeOf(m_facts.modifiedNs)};
    if (::futimens(m_out.get(), times.data()) != 0)
        return fail(Failure::fromErrno(errno));
    // Closing a second descriptor reports a write error (on a share) while
    // the lock lives on in this one.
    const int other = ::fcntl(m_out.get(), F_DUPFD_CLOEXEC, 0);
    if (other >= 0 && ::close(other) != 0)
        return fail(ExplainedWriteFailure(Failure::fromErrno(errno), m_out.get(), m_facts.sizeBytes));
    // The destination may have changed while the data came.
    struct stat there = {};
    const bool existsNow = ::fstatat(m_dir, m_name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0;
    if (existsNow) {
        if (MaybeFailure refused = refusal(there))
            return fail(*refused);
        // Without what the scan saw, the file checked at the start is the one
        // that may be replaced, and a file made meanwhile is kept.
        if (!m_seen.seen && (!m_exists || !sameFile(there, m_destination)))
            return fail(ChangedSinceScan());
    }
    if (MaybeFailure failure = renameIntoPlace(m_dir, m_temporary, m_name, existsNow ? &there : nullptr))
        return fail(*failure);
    m_temporary.clear();
    m_out.reset();
    return std::nullopt;
}

void ReceivedFile::drop()
{
    if (!m_temporary.isEmpty())
        ::unlinkat(m_dir, m_temporary.constData(), 0);
    m_temporary.clear();
    m_out.reset();
}

FileDescriptor OpenFolderBelow(int rootFd, const QByteArray& relative, bool create, bool* refused,
                               MaybeFailure* failure)
{
    *refused = false;
    FileDescriptor folder(::fcntl(rootFd, F_DUPFD_CLOEXEC, 0));
    if (!folder.valid()) {
        *failure = Failure::fromErrno(errno);
        return folder;
    }
    if (relative.isEmpty())
        return folder;
    for (const QByteArray& name : relative.split('/')) {
        FileDescriptor below(
            ::openat(folder.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!below.valid() && errno == ENOENT && create) {
            if (::mkdirat(folder.get(), name.constData(), 0777) != 0 && errno != EEXIST) {
                *failure = ExplainedNameFailure(Failure::fromErrno(errno), folder.get(), name);
                return FileDescriptor();
            }
            below.reset(
                ::openat(folder.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        }
        if (!below.valid()) {
            const int error = errno;
            struct stat status = {};
            // A link there, to a folder or not, is a way out of the folder.
            *refused = error == ELOOP ||
                       (::fstatat(folder.get(), name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                        S_ISLNK(status.st_mode));
            *failure = *refused ? FolderIsALink() : Failure::fromErrno(error);
            return below;
        }
        folder = std::move(below);
    }
    return folder;
}
