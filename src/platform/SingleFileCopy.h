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
class SingleFileCopy
{
public:
    using Hook = std::function<void(const QByteArray& destination)>;

    // beforeCommit, when set, runs after the data is copied, before the copy
    // is put in place.
    SingleFileCopy(CaseIndex& caseIndex, FolderOpener& folders, DataCopier& data, const Hook& beforeCommit,
                   CopyTraits traits = {});
    SingleFileCopy(const SingleFileCopy&) = delete;
    SingleFileCopy& operator=(const SingleFileCopy&) = delete;

    // Copies sourceDir/sourceName over targetDir/targetName. With seen, a
    // destination that changed since the scan is only replaced when it already
    // is an exact copy of the source. Without followLink, a source that is a
    // symbolic link is not copied. With version, a file replaced is first
    // kept there; when it cannot be, nothing is replaced.
    MaybeFailure run(int sourceDir, const QByteArray& sourceName, int targetDir, const QByteArray& targetName,
                     const DestinationSeen* seen, bool followLink, const VersionPlace* version = nullptr);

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
    MaybeFailure resolveDestination(int dir, const QByteArray& name);
    MaybeFailure refusal(const struct stat& destination) const;
    MaybeFailure createTemporary(FileDescriptor* out);
    MaybeFailure writeTemporary();
    MaybeFailure sourceUnchanged() const;
    MaybeFailure temporaryWhole() const;
    MaybeFailure putInPlace();
    MaybeFailure putInPlaceKeeping(const struct stat& now);
    void settleTime();
    // The source's access and modification times, as the destination can hold them.
    std::array<struct timespec, 2> timesToSet() const;
    void dropTemporary();

    CaseIndex& m_caseIndex;
    FolderOpener& m_folders;
    DataCopier& m_data;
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
    QByteArray m_temporary;
    struct stat m_temporaryMade = {}; // the temporary file as it was made (no links: not known)
    // Holds the lock on the temporary file until it is put in place or dropped.
    FileDescriptor m_temporaryLock;
};
