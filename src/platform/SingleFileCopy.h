#pragma once

#include "platform/Failure.h"
#include "platform/FileDescriptor.h"

#include <QByteArray>

#include <array>
#include <functional>
#include <sys/stat.h>

class CaseIndex;
class DataCopier;
class FolderOpener;
struct DestinationSeen;

// Where a file that a copy replaces is kept as a version: a folder on the same
// file system (made where missing), and how much of its path is the root,
// below which no link is followed.
struct VersionPlace
{
    QByteArray folder;
    qsizetype rootLength = -1;
    // Why no version can be kept there (the file is then not replaced).
    MaybeFailure failure;
};

// What a copy needs to know of the run and of the destination's folder,
// found once per run or per folder rather than per file.
struct CopyTraits
{
    bool root = false; // the program runs as root
    // The destination's file system may stamp a renamed file with the time of
    // the rename (FAT through FUSE): the copy's time is then checked after.
    bool renameMayStamp = true;
    // The destination is a local file system of the kernel's that holds
    // sizes and times to the nanosecond exactly as they are written, and
    // whose close reports nothing a write did not (ext4, XFS, Btrfs, tmpfs):
    // a copy there need not be read back.
    bool exact = false;
    // The destination is FAT: it holds no file of 4 GiB or more.
    bool fat = false;
    // The destination holds times from 1980 to 2107 only (FAT, exFAT).
    bool dosRange = false;
    // Links travel as links: a source seen as a link is copied as one, and a
    // link at the destination is replaced (never written through).
    bool keepLinks = false;
};

// One file copied the safe way, step by step: the source is opened (never a
// device or a pipe, and through a link only where one was expected), the
// destination is resolved (its own spelling; a link there is refused), a
// destination that is to be kept is refused, the data goes into a temporary
// file beside the destination, locked while it is written, and that file is
// put in place over it. A failure at any step leaves the old destination whole
// and no temporary file behind. An object serves one copy.
//
// A copy can also be written ahead, on another thread, and put in place later
// in its turn (prepareAhead, then commitInTurn): the writing touches nothing
// but the two files and its own descriptors, and everything shared (the case
// index, the versions) waits for the turn, on the calling thread.
class SingleFileCopy
{
public:
    using Hook = std::function<void(const QByteArray& destination)>;

    // beforeCommit, when set, runs after the data is copied, before the copy
    // is put in place.
    SingleFileCopy(CaseIndex& caseIndex, FolderOpener& folders, const Hook& beforeCommit,
                   CopyTraits traits = {});
    SingleFileCopy(const SingleFileCopy&) = delete;
    SingleFileCopy& operator=(const SingleFileCopy&) = delete;

    // Copies sourceDir/sourceName over targetDir/targetName. With seen, a
    // destination that changed since the scan is only replaced when it already
    // is an exact copy of the source. Without followLink, a source that is a
    // symbolic link is not copied. With version, a file replaced is first
    // kept there; when it cannot be, nothing is replaced.
    MaybeFailure run(DataCopier& data, int sourceDir, const QByteArray& sourceName, int targetDir,
                     const QByteArray& targetName, const DestinationSeen* seen, bool followLink,
                     const VersionPlace* version = nullptr);

    // The first half of run, safe on a thread of its own: the source opened
    // and its data, attributes, rights and times written into a temporary
    // file beside the destination, which stays open and locked. False when
    // the copy failed or needs what only its turn may look at (a link for a
    // source, a file at the destination the scan did not see there): nothing
    // is left behind then, and the copy is made whole in its turn. seen must
    // live until the copy ends.
    bool prepareAhead(DataCopier& data, int sourceDir, const QByteArray& sourceName, int targetDir,
                      const QByteArray& targetName, const DestinationSeen* seen);

    // What the source and the destination are by name when the copy's turn
    // comes, to be weighed against what the copy written ahead found.
    struct AtTurn
    {
        bool sourceThere = false;
        struct stat source = {};
        bool destinationLooked = false;
        bool destinationThere = false;
        struct stat destination = {};
        bool written = false; // the copy was written whole before its turn came
    };
    // Safe while the copy is still being written ahead: it reads nothing of
    // it. Without lookAtDestination, the destination is only looked at if
    // the copy needs it once written (needsDestinationLook): a new file is
    // linked into place only while its name is free, which tells as much.
    static AtTurn lookAtTurn(int sourceDir, const QByteArray& sourceName, int targetDir,
                             const QByteArray& targetName, bool writtenAlready, bool lookAtDestination);
    bool needsDestinationLook() const { return m_exists || !m_temporary.isEmpty(); }
    void lookAtDestination(AtTurn* turn) const;
    // Whether either side changed between the copy written ahead and its turn:
    // a copy made in its turn would then have read or found something else,
    // and is made in its turn instead (the copy written ahead is dropped).
    bool changedBeforeTurn(const AtTurn& turn) const;
    // The second half, in the copy's turn and on the calling thread: the
    // source checked once more, the copy put in place (keeping the file it
    // replaces at version). *again when a file took the free name before the
    // turn: the copy is dropped, to be made in its turn.
    MaybeFailure commitInTurn(const AtTurn& turn, const VersionPlace* version, bool* again);
    // Drops a copy written ahead that is not to be put in place.
    void abandon();

    // After a copy that succeeded: its size, the folder written to (open while
    // this object lives) and the name written there, in its own spelling.
    qint64 sizeBytes() const { return m_source.st_size; }
    int folder() const { return m_dir; }
    const QByteArray& name() const { return m_name; }
    // Whether a file was replaced, and where it was kept (empty: not kept).
    bool replaced() const { return m_replaced; }
    const QByteArray& keptAs() const { return m_keptAs; }
    // The time the copy holds: the source's, as far as the destination keeps times.
    qint64 modifiedNs() const { return m_heldModifiedNs; }
    // The copy's number on its file system (0: not known).
    quint64 inode() const { return m_inode; }

private:
    // The symbolic link sourceDir/sourceName put in place as a link of the
    // same target text and time, the way a file is.
    MaybeFailure runLink(int sourceDir, const QByteArray& sourceName, int targetDir,
                         const QByteArray& targetName);
    MaybeFailure createTemporaryLink(const QByteArray& text);
    MaybeFailure openSource(int dir, const QByteArray& name, bool followLink);
    MaybeFailure keepOwnerAndRights(int out);
    // With needsTurn, a look that only the copy's turn may take (the case
    // index) is not taken: *needsTurn says it is needed.
    MaybeFailure resolveDestination(int dir, const QByteArray& name, bool* needsTurn = nullptr);
    MaybeFailure refusal(const struct stat& destination) const;
    MaybeFailure createTemporary(FileDescriptor* out);
    MaybeFailure writeTemporary(DataCopier& data);
    MaybeFailure sourceUnchanged() const;
    MaybeFailure temporaryWhole();
    MaybeFailure nameTemporary();
    // With taken, a name found taken by the link of an unnamed copy is told
    // there, and nothing else is done.
    MaybeFailure putInPlace(bool existsNow, const struct stat& now, bool* taken = nullptr);
    // The copy, its data written, checked and put in place; with turn, what
    // was looked at when the turn came (of a copy written whole before it).
    MaybeFailure finishCopy(const AtTurn* turn, bool* again = nullptr);
    MaybeFailure putInPlaceKeeping(const struct stat& now);
    void settleTime();
    // The source's access and modification times, as the destination can hold them.
    std::array<struct timespec, 2> timesToSet() const;
    void dropTemporary();

    CaseIndex& m_caseIndex;
    FolderOpener& m_folders;
    const Hook& m_beforeCommit;
    CopyTraits m_traits;
    const DestinationSeen* m_seen = nullptr;

    FileDescriptor m_in;
    struct stat m_source = {}; // the source as it was opened
    qint64 m_heldModifiedNs = 0;
    quint64 m_inode = 0;
    int m_dir = -1;    // the destination's folder
    QByteArray m_name; // the destination's name in it
    struct stat m_destination = {};
    bool m_exists = false;
    const VersionPlace* m_version = nullptr;
    bool m_replaced = false;
    QByteArray m_keptAs;
    QByteArray m_temporary;           // empty: the temporary file has no name
    struct stat m_temporaryMade = {}; // the temporary file as it was made
    bool m_temporaryMadeKnown = false;
    struct stat m_temporaryWritten = {}; // as it was once written
    bool m_temporaryWrittenKnown = false;
    bool m_wholeAhead = false; // found whole by the thread that wrote it ahead
    // Holds the lock on the temporary file until it is put in place or dropped.
    FileDescriptor m_temporaryLock;
};
