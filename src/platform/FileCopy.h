#pragma once

#include "platform/CaseIndex.h"
#include "platform/DataCopy.h"
#include "platform/Failure.h"
#include "platform/FileDescriptor.h"
#include "platform/FolderPath.h"

#include <QByteArray>
#include <QString>

#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sys/types.h>
#include <vector>

class CopyAhead;
class VersionKeeper;

// What a scan saw at a copy's destination, so that a destination changed since
// then is not replaced blindly, and of its source, so that a source changed
// since then (put back to an older version, say) does not replace newer work.
struct DestinationSeen
{
    bool existed = false;
    qint64 modifiedNs = 0;
    qint64 sizeBytes = 0;
    qint64 sourceModifiedNs = 0;
    qint64 sourceSizeBytes = -1; // -1: the source was not seen
    bool sourceIsLink = false;   // the source was seen as a symbolic link to a file
    friend bool operator==(const DestinationSeen&, const DestinationSeen&) = default;
};

// How much of a copy's source and destination folders is the pair's own
// folder: below it, a symbolic link to a folder is not followed, as the scan
// does not follow it, so that nothing is read from or written to outside the
// pair (-1: links are followed all the way).
struct CopyRoots
{
    qsizetype source = -1;
    qsizetype target = -1;
    friend bool operator==(const CopyRoots&, const CopyRoots&) = default;
};

// One change a run made at a destination, as Undo needs it: a file made, a
// file replaced or a file removed, where it is, where the file replaced or
// removed was kept (empty: it was not kept), and the size and time of the
// file the run left there.
struct CopyStep
{
    // Renamed: path is the new name, keptAs the old one.
    enum class Kind : quint8 { Created, Replaced, Removed, Renamed };
    Kind kind = Kind::Created;
    QByteArray path;
    QByteArray keptAs;
    qint64 sizeBytes = 0;
    qint64 modifiedNs = 0;
    quint64 inode = 0;         // the number of the file the run left there (0: not known)
    qsizetype rootLength = -1; // how much of path is the root: below it no link is followed
};

// The safe file copy of the synchronisation and of Copy All.
//
// A file is copied into a temporary file beside its destination, gets the
// source's modification time (to the nanosecond) and permission bits, and is
// then renamed over the destination: a failure at any point leaves the old
// destination whole and no temporary file behind. The data goes through the
// kernel's copy offload where the file system allows it. Nothing is synced per
// file; finish() makes the whole run durable once.
//
// Paths are native bytes and are walked one folder at a time relative to open
// folders, so very long paths and names that are not UTF-8 work. A destination
// folder or file that exists under another letter case is used under its own
// spelling, never doubled.
class FileCopier
{
public:
    FileCopier();
    ~FileCopier();
    FileCopier(const FileCopier&) = delete;
    FileCopier& operator=(const FileCopier&) = delete;

    struct Outcome
    {
        MaybeFailure failure; // empty when the copy succeeded
        qint64 sizeBytes = 0;
        QByteArray destination; // the path written, with the destination's own spelling
        bool ok() const { return !failure; }
    };

    // Files replaced or removed under the keeper's roots are kept as versions
    // first (null: they are not). The keeper must outlive the copier's use.
    void setVersions(const VersionKeeper* keeper) { m_versions = keeper; }
    // Every change made so far, in order.
    const std::vector<CopyStep>& steps() const { return m_steps; }
    // The folders whose versions folder took a version in this run: the
    // roots, and the tops of file systems mounted inside them.
    const std::set<QByteArray>& versionTops() const { return m_usedVersionTops; }

    // Removes folder/name, into the versions when they are kept. With seen,
    // only the file the scan saw (the same size and time): a file changed
    // since is kept. A file already gone is no failure.
    Outcome removeFile(const QByteArray& folder, const QByteArray& name, const DestinationSeen* seen,
                       qsizetype rootLength = -1);

    // Told of the bytes of data as the copies write them.
    void onWritten(std::function<void(qint64 bytes)> written) { m_data.onWritten(std::move(written)); }

    // Renames folder/from to folder/to (a change of letter case), only the
    // file seen (the same size and time), and never over another file.
    Outcome renameFile(const QByteArray& folder, const QByteArray& from, const QByteArray& to,
                       const DestinationSeen* seen, qsizetype rootLength = -1);

    // Moves fromFolder/fromName to toFolder/toName within one side (below
    // the first rootLength bytes no link is followed), making the folders of
    // toFolder that are missing: only the file seen (the same size and
    // time), never over another file, in one rename, so that its data is
    // neither copied nor ever out of place. Recorded as a rename, for Undo.
    Outcome moveFile(const QByteArray& fromFolder, const QByteArray& fromName, const QByteArray& toFolder,
                     const QByteArray& toName, const DestinationSeen* seen, qsizetype rootLength = -1);
    // A file below a folder that moves as a whole, as the scan saw it.
    struct MovedFile
    {
        QByteArray relPath; // below the folder
        qint64 sizeBytes = 0;
        qint64 modifiedNs = 0;
        quint64 inode = 0;
    };
    // Moves the folder from to to (both below the first rootLength bytes,
    // the folders above to made where missing), in one rename, when it holds
    // exactly the files expected, as seen, and to is free. Its files are
    // then each told with confirmMoved, which records the move of each one
    // for Undo and for the record.
    MaybeFailure moveFolder(const QByteArray& from, const QByteArray& to, std::vector<MovedFile> expected,
                            qsizetype rootLength);
    Outcome confirmMoved(const QByteArray& from, const QByteArray& to, const DestinationSeen* seen,
                         qsizetype rootLength);
    // Whether a move failed only as the file system cannot make it in one
    // rename (another disk, a name it cannot hold): a copy and a removal can.
    static bool MoveNeedsACopy(const Failure& failure);

    // After files were removed from folder because they are gone from the
    // other side: removes folder, and each folder above it below the root,
    // while it is empty and the same place on the other side (origin, its
    // root the first originRootLength bytes) holds no folder: the folder was
    // deleted there, or a file put in its place, which can then follow. A
    // folder that cannot be looked at there stays.
    void removeEmptiedFolders(QByteArray folder, qsizetype rootLength, QByteArray origin,
                              qsizetype originRootLength);

    // Undo of one step: the file made is removed, the file kept is put back;
    // what the step left is kept as a version first (when versions are kept),
    // so that the steps this makes undo the undo. Refused when the file there
    // is no longer the one the step left.
    MaybeFailure undo(const CopyStep& step);

    // Copies sourceFolder/name to targetFolder/destinationName (name when it is
    // empty), replacing a file there; names and folders are taken exactly.
    // With seen, a destination that changed since the scan is only replaced when
    // it already is an exact copy of the source (same size and time).
    // With a source seen as a regular file, a link put in its place is not
    // followed.
    Outcome copyFile(const QByteArray& sourceFolder, const QByteArray& name, const QByteArray& targetFolder,
                     const DestinationSeen* seen = nullptr, CopyRoots roots = {},
                     const QByteArray& destinationName = {});

    // Starts writing the copy that a later copyFile with the same arguments
    // makes, on one of a few threads, so that small files are copied more
    // than one at a time. Only the writing goes ahead: the source's last
    // check, putting the copy in place, its versions and its step all wait
    // for copyFile, in the order of the calls, and a copy whose source or
    // destination changed before its turn is made anew then. A copy that
    // fails ahead is made again in its turn, so its failure is the one found
    // then. False when it cannot go ahead (its folders cannot be opened, or
    // no version can be kept there): copyFile makes it as ever.
    bool copyAhead(const QByteArray& sourceFolder, const QByteArray& name, const QByteArray& targetFolder,
                   const DestinationSeen& seen, CopyRoots roots = {}, const QByteArray& destinationName = {});
    // Drops the copies written ahead and not yet made by copyFile (a stop, or
    // rows passed over): no temporary file of theirs is left. finish() and
    // the destructor drop them too.
    void dropAhead();

    // Copies every file and sub-folder below from into to, creating to where it
    // is missing and replacing files there; nothing at the destination is
    // deleted. Names pair with those at the destination by the scan's rule
    // (PairedName): a twin spelling travels under its own name. A symbolic
    // link to a file is copied as that file's content, as a synchronisation
    // copies it; a link to a folder or to nothing is reported, never followed.
    // A file that fails is reported and passed over. Returns false when from
    // names no folder (nothing is copied or reported then).
    using CopiedCallback =
        std::function<void(const QByteArray& from, const QByteArray& to, qint64 sizeBytes)>;
    using FailedCallback =
        std::function<void(const QByteArray& from, const QByteArray& to, const Failure& failure)>;
    bool copyFolder(const QByteArray& from, const QByteArray& to, const CopiedCallback& copied,
                    const FailedCallback& failed, const std::function<void()>& perFile = {});

    // Creates every folder along path, one level at a time, under exactly the
    // names given. A failure is kept: a copy into the folder then says why
    // the folder is missing. Below
    // the first rootLength bytes, symbolic links are not followed (as copyFile).
    // With a model, the folder path copies (its root the first modelRootLength
    // bytes), each level made below the root takes the look of the model's
    // level at the same depth (TakeFolderLook).
    void makeFolderPath(const QByteArray& path, qsizetype rootLength = -1, const QByteArray& model = {},
                        qsizetype modelRootLength = -1);

    // Makes path as makeFolderPath does (a folder that is to be there even
    // when empty), and says why it could not be made.
    MaybeFailure makeFolderTree(const QByteArray& path, qsizetype rootLength, const QByteArray& model,
                                qsizetype modelRootLength);

    // Links seen as links by the scan travel as links (never followed, never
    // written through), rather than as the files they lead to.
    void keepLinks(bool keep) { m_keepLinks = keep; }
    // Folders made after a model get the model's times at finish(), once the
    // copies into them are done (which change a folder's time).
    void keepFolderTimes(bool keep) { m_keepFolderTimes = keep; }

    // Makes the copies durable: one syncfs for each destination file system
    // written to (the folders made take their models' times first).
    void finish();

    // For tests: runs after a file's data is copied, before the copy is put in place.
    void setBeforeCommit(std::function<void(const QByteArray& destination)> hook)
    {
        m_beforeCommit = std::move(hook);
    }

private:
    // A folder of the last copy, kept open for the next one from or to it.
    struct OpenFolder
    {
        QByteArray path;
        // Shared with the copies written ahead from or to it.
        std::shared_ptr<const FileDescriptor> fd;
        MaybeFailure failure; // why it could not be opened
        bool valid() const { return fd && fd->valid(); }
        int get() const { return fd ? fd->get() : -1; }
    };

    const OpenFolder& sourceFolder(const QByteArray& path, qsizetype rootLength);
    const OpenFolder& targetFolder(const QByteArray& path, qsizetype rootLength);
    // The folder name in dir, holding no file, gives way to a file of its
    // name: into the versions at place, or removed.
    MaybeFailure giveWay(int dir, const QByteArray& name, const struct VersionPlace* place);
    MaybeFailure copyAt(int sourceDir, const QByteArray& sourceName, int targetDir,
                        const QByteArray& targetFolderPath, const QByteArray& targetName,
                        const DestinationSeen* seen, bool followLink, qint64* sizeBytes,
                        QByteArray* writtenName);
    // Where a file of folder (open as folderFd) is kept as a version; false
    // when it is not kept.
    bool versionPlace(const QByteArray& folder, int folderFd, struct VersionPlace* place);
    // toFailure says why toFd is not open, when it is not.
    void copyFolderAt(int fromFd, const QByteArray& fromPath, int toFd, const MaybeFailure& toFailure,
                      const QByteArray& toPath, const CopiedCallback& copied, const FailedCallback& failed,
                      const std::function<void()>& perFile, dev_t skipDev, ino_t skipIno, bool keepsVersions);
    void touched(int folderFd);
    // What copies into the folder at path (open as folderFd) need to know; found
    // once per folder, when the copies move on to another one.
    const struct CopyTraits& traitsFor(const QByteArray& path, int folderFd);
    // copyFile's copy when it was written ahead; none when it is to be made
    // in its turn.
    std::optional<Outcome> copyWrittenAhead(const QByteArray& sourceFolder, const QByteArray& name,
                                            const QByteArray& targetFolder, const DestinationSeen* seen,
                                            CopyRoots roots, const QByteArray& targetName);
    void recordCopy(const class SingleFileCopy& copy, const QByteArray& targetFolderPath, bool kept,
                    const struct VersionPlace& place);

    CaseIndex m_caseIndex;
    FolderOpener m_folders{m_caseIndex};
    DataCopier m_data;
    OpenFolder m_source;
    OpenFolder m_target;
    qsizetype m_sourceRootLength = -1;
    qsizetype m_targetRootLength = -1;
    // One readable folder per destination file system, for the final syncfs.
    std::map<dev_t, FileDescriptor> m_touched;
    // Folders makeFolderPath could not make, and why.
    std::map<QByteArray, Failure> m_unmadeFolders;
    bool m_keepLinks = false;
    bool m_keepFolderTimes = false;
    // The files moveFolder took along, by their old paths, as it found them
    // just before the move: confirmMoved need not look at them again.
    std::map<QByteArray, MovedFile> m_movedAlong;
    // The folders made after a model, with the model's times, in the order made.
    struct MadeFolder
    {
        QByteArray path;
        qsizetype rootLength = -1;
        struct timespec accessed = {};
        struct timespec modified = {};
    };
    std::vector<MadeFolder> m_madeFolders;
    std::function<void(const QByteArray&)> m_beforeCommit;
    const VersionKeeper* m_versions = nullptr;
    // Per root and file system written to: the top of it inside the root, where its versions go.
    std::map<std::pair<QByteArray, dev_t>, QByteArray> m_versionTops;
    // Per such top: whether a versions folder there is the program's own (or none).
    std::map<QByteArray, bool> m_ownVersionFolders;
    std::set<QByteArray> m_usedVersionTops;
    std::vector<CopyStep> m_steps;
    qsizetype m_stepRootLength = -1;
    bool m_root = false;
    QByteArray m_traitsPath;
    std::unique_ptr<struct CopyTraits> m_traits;
    // Last, so that its threads stop before anything they use goes.
    std::unique_ptr<CopyAhead> m_ahead;
};
