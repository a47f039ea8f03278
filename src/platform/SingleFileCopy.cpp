#include "platform/SingleFileCopy.h"

#include "platform/CaseIndex.h"
#include "platform/CopySupport.h"
#include "platform/DataCopy.h"
#include "platform/FileAttributes.h"
#include "platform/FileCopy.h"
#include "platform/FileSystem.h"
#include "platform/FolderPath.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

bool keepsNoPermissions(int error)
{
    return error == EPERM || error == ENOSYS || error == EOPNOTSUPP;
}

bool renameFlagsUnsupported(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// Renames the finished copy over name. Guarded, it does so only while the
// destination is still the file last checked (expected), or still missing
// (no expected): a file made or saved there in the meantime by another
// program is kept and the copy dropped.
MaybeFailure renameIntoPlace(int dir, const QByteArray& temporary, const QByteArray& name, bool guarded,
                             const struct stat* expected)
{
    if (guarded && !expected) {
        if (::renameat2(dir, temporary.constData(), dir, name.constData(), RENAME_NOREPLACE) == 0)
            return std::nullopt;
        if (errno == EEXIST)
            return ChangedSinceScan();
        if (!renameFlagsUnsupported(errno))
            return Failure::fromErrno(errno);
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
                Nanoseconds(out.st_mtim) == Nanoseconds(expected->st_mtim)) {
                ::unlinkat(dir, temporary.constData(), 0);
                return std::nullopt;
            }
            // Swapped back, the copy is at the temporary name again, to be dropped.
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

} // namespace

SingleFileCopy::SingleFileCopy(CaseIndex& caseIndex, FolderOpener& folders, const Hook& beforeCommit,
                               CopyTraits traits)
    : m_caseIndex(caseIndex), m_folders(folders), m_beforeCommit(beforeCommit), m_traits(traits)
{}

MaybeFailure SingleFileCopy::run(DataCopier& data, int sourceDir, const QByteArray& sourceName, int targetDir,
                                 const QByteArray& targetName, const DestinationSeen* seen, bool followLink,
                                 const VersionPlace* version)
{
    m_seen = seen;
    m_version = version;
    if (m_traits.keepLinks && seen && seen->sourceIsLink)
        return runLink(sourceDir, sourceName, targetDir, targetName);
    if (MaybeFailure failure = openSource(sourceDir, sourceName, followLink))
        return failure;
    if (MaybeFailure failure = resolveDestination(targetDir, targetName))
        return failure;
    if (m_exists) {
        if (MaybeFailure failure = refusal(m_destination))
            return failure;
    }
    if (MaybeFailure failure = TooLargeForFileSystem(m_source.st_size, m_traits.fat))
        return failure;
    if (MaybeFailure failure = writeTemporary(data))
        return failure;
    return finishCopy(nullptr);
}

bool SingleFileCopy::prepareAhead(DataCopier& data, int sourceDir, const QByteArray& sourceName,
                                  int targetDir, const QByteArray& targetName, const DestinationSeen* seen)
{
    m_seen = seen;
    // A link is followed only in its turn: whether root may read through it
    // asks the user database, which is no business of another thread.
    bool needsTurn = false;
    // Where the scan saw no file, none is looked for: the copy then takes the
    // name only while it is free, and one found there in the copy's turn has
    // the copy made anew.
    const auto destination = [&] {
        if (seen && !seen->existed) {
            m_dir = targetDir;
            m_name = targetName;
            m_exists = false;
            return true;
        }
        return !resolveDestination(targetDir, targetName, &needsTurn) && !needsTurn;
    };
    const bool ready =
        !openSource(sourceDir, sourceName, false) && destination() && !(m_exists && refusal(m_destination)) &&
        !TooLargeForFileSystem(m_source.st_size, m_traits.fat) && !writeTemporary(data) && !temporaryWhole();
    // A failure is found again in the copy's turn, and told from there: as it
    // is then, and in the rows' order.
    if (!ready)
        abandon();
    // Whole once written, and nobody writes it since.
    m_wholeAhead = ready;
    return ready;
}

SingleFileCopy::AtTurn SingleFileCopy::lookAtTurn(int sourceDir, const QByteArray& sourceName, int targetDir,
                                                  const QByteArray& targetName, bool writtenAlready,
                                                  bool lookAtDestination)
{
    AtTurn turn;
    turn.written = writtenAlready;
    turn.sourceThere = ::fstatat(sourceDir, sourceName.constData(), &turn.source, AT_SYMLINK_NOFOLLOW) == 0;
    if (lookAtDestination) {
        turn.destinationLooked = true;
        turn.destinationThere =
            ::fstatat(targetDir, targetName.constData(), &turn.destination, AT_SYMLINK_NOFOLLOW) == 0;
    }
    return turn;
}

void SingleFileCopy::lookAtDestination(AtTurn* turn) const
{
    turn->destinationLooked = true;
    turn->destinationThere =
        ::fstatat(m_dir, m_name.constData(), &turn->destination, AT_SYMLINK_NOFOLLOW) == 0;
}

bool SingleFileCopy::changedBeforeTurn(const AtTurn& turn) const
{
    const auto same = [](const struct stat& a, const struct stat& b) {
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_mode == b.st_mode &&
               a.st_size == b.st_size && Nanoseconds(a.st_mtim) == Nanoseconds(b.st_mtim) &&
               Nanoseconds(a.st_ctim) == Nanoseconds(b.st_ctim);
    };
    if (!turn.sourceThere || !same(turn.source, m_source))
        return true;
    if (!turn.destinationLooked)
        return needsDestinationLook();
    return turn.destinationThere != m_exists || (m_exists && !same(turn.destination, m_destination));
}

MaybeFailure SingleFileCopy::commitInTurn(const AtTurn& turn, const VersionPlace* version, bool* again)
{
    m_version = version;
    return finishCopy(&turn, again);
}

void SingleFileCopy::abandon()
{
    if (m_temporaryLock.valid())
        dropTemporary();
    m_in.reset();
}

MaybeFailure SingleFileCopy::finishCopy(const AtTurn* turn, bool* again)
{
    if (m_beforeCommit)
        m_beforeCommit(m_name);
    // A copy written whole before its turn, and its source still the same by
    // name when the turn came, was checked then; a hook may change anything.
    const bool checkedAtTurn = turn && turn->written && !m_beforeCommit;
    MaybeFailure failure = checkedAtTurn ? std::nullopt : sourceUnchanged();
    // Whole once written, and no one else writes it since (a copy written
    // ahead was looked at on its thread).
    if (!failure && !m_wholeAhead)
        failure = temporaryWhole();
    bool taken = false;
    if (!failure) {
        // The destination may have changed while the data was copied.
        struct stat now
        {
        };
        bool existsNow = false;
        if (checkedAtTurn) {
            existsNow = turn->destinationLooked && turn->destinationThere;
            now = turn->destination;
        } else {
            existsNow = ::fstatat(m_dir, m_name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0;
        }
        failure = putInPlace(existsNow, now, checkedAtTurn && !turn->destinationLooked ? &taken : nullptr);
    }
    if (failure || taken) {
        dropTemporary();
        if (again)
            *again = taken;
        return failure;
    }
    settleTime();
    m_temporaryLock.reset();
    if (!m_exists)
        m_caseIndex.remember(m_dir, m_name);
    return std::nullopt;
}

MaybeFailure SingleFileCopy::runLink(int sourceDir, const QByteArray& sourceName, int targetDir,
                                     const QByteArray& targetName)
{
    // The link itself, as the scan saw it: its target text is read, never followed.
    if (::fstatat(sourceDir, sourceName.constData(), &m_source, AT_SYMLINK_NOFOLLOW) != 0)
        return Failure::fromErrno(errno);
    if (!S_ISLNK(m_source.st_mode) ||
        (m_seen->sourceSizeBytes >= 0 && (m_source.st_size != m_seen->sourceSizeBytes ||
                                          Nanoseconds(m_source.st_mtim) != m_seen->sourceModifiedNs)))
        return SourceChangedSinceScan();
    QByteArray text(qsizetype(m_source.st_size) + 1, '\0');
    const ssize_t length = ::readlinkat(sourceDir, sourceName.constData(), text.data(), size_t(text.size()));
    if (length < 0)
        return Failure::fromErrno(errno);
    if (length != m_source.st_size)
        return SourceChangedSinceScan();
    text.truncate(qsizetype(length));
    if (MaybeFailure failure = resolveDestination(targetDir, targetName))
        return failure;
    if (m_exists) {
        if (MaybeFailure failure = refusal(m_destination))
            return failure;
    }
    if (MaybeFailure failure = createTemporaryLink(text))
        return failure;
    struct stat now
    {
    };
    const bool existsNow = ::fstatat(m_dir, m_name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0;
    MaybeFailure failure = putInPlace(existsNow, now);
    if (failure) {
        dropTemporary();
        return failure;
    }
    m_heldModifiedNs = Nanoseconds(m_source.st_mtim);
    struct stat placed
    {
    };
    if (::fstatat(m_dir, m_name.constData(), &placed, AT_SYMLINK_NOFOLLOW) == 0)
        m_inode = placed.st_ino;
    if (!m_exists)
        m_caseIndex.remember(m_dir, m_name);
    return std::nullopt;
}

MaybeFailure SingleFileCopy::createTemporaryLink(const QByteArray& text)
{
    for (int attempt = 0;; ++attempt) {
        m_temporary = NewTemporaryName();
        if (::symlinkat(text.constData(), m_dir, m_temporary.constData()) == 0)
            break;
        if (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS)
            return LinksNotHeldAtDestination();
        if (errno != EEXIST || attempt == 2)
            return Failure::fromErrno(errno);
    }
    // The owner a copy of a file would get; a link's permission bits mean nothing.
    if (m_traits.root) {
        const uid_t owner = m_exists ? m_destination.st_uid : m_source.st_uid;
        const gid_t group = m_exists ? m_destination.st_gid : m_source.st_gid;
        ::fchownat(m_dir, m_temporary.constData(), owner, group, AT_SYMLINK_NOFOLLOW);
    }
    const std::array<struct timespec, 2> times{m_source.st_atim, m_source.st_mtim};
    if (::utimensat(m_dir, m_temporary.constData(), times.data(), AT_SYMLINK_NOFOLLOW) != 0) {
        const int error = errno;
        dropTemporary();
        return Failure::fromErrno(error);
    }
    return std::nullopt;
}

MaybeFailure SingleFileCopy::openSource(int dir, const QByteArray& name, bool followLink)
{
    // Never open a device or a pipe: opening alone can block or have effects.
    if (::fstatat(dir, name.constData(), &m_source, AT_SYMLINK_NOFOLLOW) != 0)
        return Failure::fromErrno(errno);
    const bool isLink = S_ISLNK(m_source.st_mode);
    if (isLink) {
        // A file put in place of a link after the scan could lead anywhere.
        if (!followLink)
            return SourceIsALinkNow();
        const struct stat link = m_source;
        if (::fstatat(dir, name.constData(), &m_source, 0) != 0)
            return errno == ENOENT ? LinkLeadsNowhere() : Failure::fromErrno(errno);
        // Root follows a link only to a file the link's owner could read
        // itself, as the kernel does in shared folders: otherwise anyone who
        // can make a link in the source could have root copy out any file.
        if (::geteuid() == 0 && S_ISREG(m_source.st_mode) && !UserMayRead(link.st_uid, m_source))
            return LinkOwnerCannotRead();
    }
    if (S_ISDIR(m_source.st_mode))
        return isLink ? LinkToAFolder() : Failure::fromErrno(EISDIR);
    if (!S_ISREG(m_source.st_mode))
        return NotARegularFile();
    const struct stat checked = m_source;
    m_in.reset(::openat(dir, name.constData(),
                        O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (isLink ? 0 : O_NOFOLLOW)));
    if (!m_in.valid())
        return errno == ELOOP ? SourceIsALinkNow() : Failure::fromErrno(errno);
    if (::fstat(m_in.get(), &m_source) != 0)
        return Failure::fromErrno(errno);
    if (!S_ISREG(m_source.st_mode))
        return NotARegularFile();
    // The file opened is the one looked at, not one swapped in meanwhile.
    if (m_source.st_dev != checked.st_dev || m_source.st_ino != checked.st_ino)
        return SourceChangedSinceScan();
    if (m_seen && m_seen->sourceSizeBytes >= 0 &&
        (m_source.st_size != m_seen->sourceSizeBytes ||
         Nanoseconds(m_source.st_mtim) != m_seen->sourceModifiedNs))
        return SourceChangedSinceScan();
    return std::nullopt;
}

// The destination under exactly the name given.
MaybeFailure SingleFileCopy::resolveDestination(int dir, const QByteArray& name, bool* needsTurn)
{
    m_dir = dir;
    m_name = name;
    m_exists = ::fstatat(m_dir, m_name.constData(), &m_destination, AT_SYMLINK_NOFOLLOW) == 0;
    if (!m_exists && errno != ENOENT)
        return Failure::fromErrno(errno);
    // A file system that ignores letter case (a FAT or exFAT stick, some
    // shares) finds "README" where "readme" is: that file is another one,
    // which the copy must not replace. Only a name the scan did not see there
    // needs the look.
    if (m_exists && (!m_seen || !m_seen->existed)) {
        if (needsTurn) {
            *needsTurn = true;
            return std::nullopt;
        }
        if (!m_caseIndex.lists(m_dir, m_name))
            return CaseTwinAtDestination();
    }
    // A link is never written through: where it points may lie outside the
    // pair, or be another file of it. Where links travel as links, one is
    // replaced as a file is.
    if (m_exists && S_ISLNK(m_destination.st_mode) && !m_traits.keepLinks)
        return DestinationIsALink();
    return std::nullopt;
}

// Why an existing destination is kept rather than replaced.
MaybeFailure SingleFileCopy::refusal(const struct stat& destination) const
{
    if (S_ISDIR(destination.st_mode))
        return Failure::fromErrno(EISDIR);
    const bool link = m_traits.keepLinks && S_ISLNK(destination.st_mode);
    if (!S_ISREG(destination.st_mode) && !link)
        return NotARegularFile();
    // Read-only for its owner: kept, even for root. (A link's bits mean nothing.)
    if (!link && !(destination.st_mode & S_IWUSR))
        return Failure::fromErrno(EACCES);
    if (m_seen) {
        const bool changed = !m_seen->existed || Nanoseconds(destination.st_mtim) != m_seen->modifiedNs ||
                             destination.st_size != m_seen->sizeBytes;
        const bool exactCopy = destination.st_size == m_source.st_size &&
                               Nanoseconds(destination.st_mtim) == Nanoseconds(m_source.st_mtim);
        if (changed && !exactCopy)
            return ChangedSinceScan();
    }
    return std::nullopt;
}

namespace {

// An unnamed file is given its name through /proc: linking it by its
// descriptor alone (AT_EMPTY_PATH) takes a privilege only root has.
bool CanNameUnnamedFiles()
{
    static const bool can = ::access("/proc/self/fd", X_OK) == 0;
    return can;
}

int LinkUnnamed(int fd, int dir, const QByteArray& name)
{
    char path[32];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    return ::linkat(AT_FDCWD, path, dir, name.constData(), AT_SYMLINK_FOLLOW);
}

} // namespace

// A new temporary file beside the destination. Where no file is to be replaced,
// it is made without a name (O_TMPFILE) in the destination's folder, and the
// name is only given when it is whole: a copy that fails, is stopped, or
// dies with the program leaves nothing behind, and making it costs the folder
// one change less. Else, or where the file system cannot make such a file, it
// gets a name of its own, locked for as long as this copy holds it: a scan
// clears such a file only when no one holds its lock, which a process id that
// was reused cannot fake.
MaybeFailure SingleFileCopy::createTemporary(FileDescriptor* out)
{
    m_temporary.clear();
    if (!m_exists && CanNameUnnamedFiles()) {
        out->reset(::openat(m_dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
        if (out->valid()) {
            m_temporaryMadeKnown = ::fstat(out->get(), &m_temporaryMade) == 0;
            return std::nullopt;
        }
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_temporary = NewTemporaryName();
        out->reset(::openat(m_dir, m_temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!out->valid())
            return Failure::fromErrno(errno);
        if (::flock(out->get(), LOCK_EX) != 0) {
            // A file system without locks: the name's process id still tells.
            return std::nullopt;
        }
        // A scan may have taken it for a stale one in the moment before the
        // lock: then it is gone, and another one is made.
        struct stat st
        {
        };
        if (::fstat(out->get(), &st) == 0 && st.st_nlink > 0) {
            m_temporaryMade = st;
            m_temporaryMadeKnown = true;
            return std::nullopt;
        }
        out->reset();
    }
    return Failure::fromErrno(EAGAIN);
}

// The data, the attributes, the owner, the permission bits and the times, into
// a new temporary file beside the destination.
MaybeFailure SingleFileCopy::writeTemporary(DataCopier& data)
{
    FileDescriptor out;
    if (MaybeFailure failure = createTemporary(&out))
        return failure;
    auto fail = [&](Failure failure) {
        out.reset();
        dropTemporary();
        return failure;
    };
    if (MaybeFailure failure =
            data.copy(m_in.get(), out.get(), m_source.st_size, qint64(m_source.st_blocks) * 512))
        return fail(ExplainedWriteFailure(*failure, out.get(), m_source.st_size));
    CopyFileAttributes(m_in.get(), out.get(), m_dir, m_exists ? m_name.constData() : nullptr);
    if (MaybeFailure failure = keepOwnerAndRights(out.get()))
        return fail(*failure);
    if (::futimens(out.get(), timesToSet().data()) != 0)
        return fail(Failure::fromErrno(errno));
    // A close there tells nothing new.
    if (m_traits.exact) {
        m_temporaryLock = std::move(out);
        return std::nullopt;
    }
    // The lock lives on in a second descriptor of the same open file, so that
    // closing this one still reports a write error (on a share) before the
    // copy is put in place.
    m_temporaryLock.reset(::fcntl(out.get(), F_DUPFD_CLOEXEC, 0));
    if (::close(out.release()) != 0)
        return fail(
            ExplainedWriteFailure(Failure::fromErrno(errno), m_temporaryLock.get(), m_source.st_size));
    return std::nullopt;
}

// Owner and permission bits, as `cp -a` run by the file's owner would leave
// them.
MaybeFailure SingleFileCopy::keepOwnerAndRights(int out)
{
    // The owner and group the file was made with: writing its data changed neither.
    struct stat now = m_temporaryMade;
    if (!m_temporaryMadeKnown && ::fstat(out, &now) != 0)
        return Failure::fromErrno(errno);
    // A replaced file keeps its owner where the system allows it (a run as
    // root must not leave a person's files owned by root); a new file made by
    // root gets the source's owner, as its owner's own copy would. A new file
    // of anyone else is theirs, in the group the folder gives it.
    const bool root = m_traits.root;
    uid_t owner = m_exists ? m_destination.st_uid : (root ? m_source.st_uid : now.st_uid);
    gid_t group = m_exists ? m_destination.st_gid : (root ? m_source.st_gid : now.st_gid);
    if ((now.st_uid != owner || now.st_gid != group) && ::fchown(out, owner, group) != 0) {
        // Not allowed: the copy belongs to whoever runs the program, as a new file does.
        owner = now.st_uid;
        group = now.st_gid;
    }
    mode_t mode = m_source.st_mode & 07777;
    // Set-user-id and set-group-id stay only with the source's own owner and
    // group: a program of one person must not run as another.
    if (owner != m_source.st_uid)
        mode &= ~mode_t(S_ISUID | S_ISGID);
    if (group != m_source.st_gid)
        mode &= ~mode_t(S_ISGID);
    // A file system that keeps no permission bits (FAT, many shares) refuses
    // to set them: the data and the time are what a copy there can keep.
    if (::fchmod(out, mode) != 0 && !keepsNoPermissions(errno))
        return Failure::fromErrno(errno);
    return std::nullopt;
}

// A driver that cannot hold a size may drop it without an error (FAT through
// FUSE wraps one past 4 GB to nothing): such a copy never goes in. A source
// that showed no size is read to its end (a file that tells its size only as
// it is read), and has none to compare.
MaybeFailure SingleFileCopy::temporaryWhole()
{
    if (m_source.st_size == 0 || !m_temporaryLock.valid() || m_traits.exact)
        return std::nullopt;
    if (::fstat(m_temporaryLock.get(), &m_temporaryWritten) != 0)
        return Failure::fromErrno(errno);
    m_temporaryWrittenKnown = true;
    if (m_temporaryWritten.st_size != m_source.st_size)
        return CopyNotWhole();
    return std::nullopt;
}

MaybeFailure SingleFileCopy::sourceUnchanged() const
{
    struct stat after
    {
    };
    if (::fstat(m_in.get(), &after) != 0)
        return Failure::fromErrno(errno);
    // The change time also tells a rewrite whose writer put the old time back.
    if (after.st_size != m_source.st_size || Nanoseconds(after.st_mtim) != Nanoseconds(m_source.st_mtim) ||
        Nanoseconds(after.st_ctim) != Nanoseconds(m_source.st_ctim))
        return SourceChangedDuringCopy();
    return std::nullopt;
}

// Gives the unnamed temporary file a temporary name beside the destination,
// locked as a named one is from the start.
MaybeFailure SingleFileCopy::nameTemporary()
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        const QByteArray name = NewTemporaryName();
        if (LinkUnnamed(m_temporaryLock.get(), m_dir, name) == 0) {
            m_temporary = name;
            ::flock(m_temporaryLock.get(), LOCK_EX);
            return std::nullopt;
        }
        if (errno != EEXIST)
            return Failure::fromErrno(errno);
    }
    return Failure::fromErrno(EEXIST);
}

MaybeFailure SingleFileCopy::putInPlace(bool existsNow, const struct stat& now, bool* taken)
{
    if (m_temporary.isEmpty()) {
        // A name that is still free is taken in one step, and only while it
        // is free, as a rename that may not replace would.
        if (!existsNow) {
            if (LinkUnnamed(m_temporaryLock.get(), m_dir, m_name) == 0) {
                m_replaced = false;
                return std::nullopt;
            }
            if (errno == EEXIST && taken) {
                *taken = true;
                return std::nullopt;
            }
            if (errno == EEXIST && m_seen)
                return ChangedSinceScan();
        }
        // A file to replace, or a link refused: the copy goes the way of a named one.
        if (MaybeFailure failure = nameTemporary())
            return failure;
    }
    if (existsNow) {
        if (MaybeFailure refused = refusal(now))
            return refused;
        if (m_version)
            return putInPlaceKeeping(now);
    }
    MaybeFailure failure =
        renameIntoPlace(m_dir, m_temporary, m_name, m_seen != nullptr, existsNow ? &now : nullptr);
    m_replaced = !failure && existsNow;
    return failure;
}

// The file replaced goes into the versions first. A second name for it (a
// hard link) keeps it while the copy takes its place in one step; where the
// file system has no hard links (FAT), it is moved aside first, so that for a
// moment the destination is missing but its data is never gone.
MaybeFailure SingleFileCopy::putInPlaceKeeping(const struct stat& now)
{
    auto cannotKeep = [](int error) {
        return Failure::withText(QCoreApplication::translate(
                                     "Copy", "The file at the destination could not be kept as a version (") +
                                     SystemErrorText(error) +
                                     QCoreApplication::translate("Copy", "): not replaced"),
                                 error);
    };
    MaybeFailure failure;
    FileDescriptor versions = m_folders.openPath(m_version->folder, true, &failure, m_version->rootLength);
    if (!versions.valid())
        return cannotKeep(failure ? failure->error : EIO);
    QByteArray kept;
    if (MaybeFailure linked = LinkAsFreeName(m_dir, m_name, versions.get(), m_name, &kept)) {
        if (linked->error != EPERM && linked->error != EOPNOTSUPP && linked->error != ENOSYS &&
            linked->error != EMLINK)
            return cannotKeep(linked->error);
        // Moved aside, then the copy takes the free name.
        if (MaybeFailure moved = RenameAsFreeName(m_dir, m_name, versions.get(), m_name, &kept))
            return cannotKeep(moved->error);
        struct stat aside
        {
        };
        const bool same = ::fstatat(versions.get(), kept.constData(), &aside, AT_SYMLINK_NOFOLLOW) == 0 &&
                          aside.st_ino == now.st_ino && aside.st_dev == now.st_dev;
        if (!same ||
            ::renameat2(m_dir, m_temporary.constData(), m_dir, m_name.constData(), RENAME_NOREPLACE) != 0) {
            const int error = same ? errno : 0;
            if (same && renameFlagsUnsupported(error) &&
                ::renameat(m_dir, m_temporary.constData(), m_dir, m_name.constData()) == 0) {
                m_replaced = true;
                m_keptAs = m_version->folder + '/' + kept;
                return std::nullopt;
            }
            // Whatever was moved aside goes back, unless a new file took the name meanwhile.
            ::renameat2(versions.get(), kept.constData(), m_dir, m_name.constData(), RENAME_NOREPLACE);
            return same && error != EEXIST ? Failure::fromErrno(error) : ChangedSinceScan();
        }
        m_replaced = true;
        m_keptAs = m_version->folder + '/' + kept;
        return std::nullopt;
    }
    // The second name must be the file checked, not one put there meanwhile.
    struct stat linked
    {
    };
    if (::fstatat(versions.get(), kept.constData(), &linked, AT_SYMLINK_NOFOLLOW) != 0 ||
        linked.st_ino != now.st_ino || linked.st_dev != now.st_dev) {
        ::unlinkat(versions.get(), kept.constData(), 0);
        return ChangedSinceScan();
    }
    if (MaybeFailure failed = renameIntoPlace(m_dir, m_temporary, m_name, true, &now)) {
        ::unlinkat(versions.get(), kept.constData(), 0);
        return failed;
    }
    m_replaced = true;
    m_keptAs = m_version->folder + '/' + kept;
    return std::nullopt;
}

// The time the copy holds is read back from the file still open: a stick
// keeps coarser times than the source (whole seconds on exFAT, even ones on
// FAT), and the record of a run and its undo must know the copy's own time.
// Some drivers (FAT through FUSE) also stamp a renamed file with the time of
// the rename: the copy would then look newer than its source at every scan,
// so it gets the source's time again.
std::array<struct timespec, 2> SingleFileCopy::timesToSet() const
{
    std::array<struct timespec, 2> times{m_source.st_atim, m_source.st_mtim};
    if (m_traits.dosRange) {
        for (struct timespec& time : times) {
            const qint64 held = TimeFatCanHold(Nanoseconds(time));
            time.tv_sec = static_cast<time_t>(held / 1000000000);
            time.tv_nsec = static_cast<long>(held % 1000000000);
        }
    }
    return times;
}

void SingleFileCopy::settleTime()
{
    const std::array<struct timespec, 2> times = timesToSet();
    m_heldModifiedNs = Nanoseconds(times[1]);
    struct stat now
    {
    };
    // The copy's number, for the sync memory: the temporary's, which the
    // rename keeps.
    if (m_temporaryMadeKnown)
        m_inode = m_temporaryMade.st_ino;
    // Only a driver that stamps renames changes the time after it was set:
    // elsewhere the file as it was looked at once written tells.
    if (m_traits.exact && !m_traits.renameMayStamp)
        return;
    if (!m_traits.renameMayStamp && m_temporaryWrittenKnown)
        now = m_temporaryWritten;
    else if (!m_temporaryLock.valid() || ::fstat(m_temporaryLock.get(), &now) != 0)
        return;
    m_inode = now.st_ino;
    const qint64 drift = Nanoseconds(now.st_mtim) - m_heldModifiedNs;
    if (m_traits.renameMayStamp && (drift < -2000000000 || drift > 2000000000)) {
        if (::futimens(m_temporaryLock.get(), times.data()) != 0 || ::fstat(m_temporaryLock.get(), &now) != 0)
            return;
    }
    m_heldModifiedNs = Nanoseconds(now.st_mtim);
}

void SingleFileCopy::dropTemporary()
{
    // An unnamed one goes with its last descriptor.
    if (!m_temporary.isEmpty())
        ::unlinkat(m_dir, m_temporary.constData(), 0);
    m_temporaryLock.reset();
}
