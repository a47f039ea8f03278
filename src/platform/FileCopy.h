#pragma once

#include "platform/FileDescriptor.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <sys/types.h>

// What a scan saw at a copy's destination, so that a destination changed since
// then is not replaced blindly.
struct DestinationSeen
{
    bool existed = false;
    qint64 modifiedNs = 0;
    qint64 sizeBytes = 0;
};

// Whether two names are the same when letter case is ignored, the way the scan
// matches them: names that are valid UTF-8 compared by their upper-case
// letters, other names byte by byte with ASCII letters folded.
QByteArray CaseKey(const QByteArray& name);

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
        QString error; // empty when the copy succeeded
        qint64 sizeBytes = 0;
        QByteArray destination; // the path written, with the destination's own spelling
        bool ok() const { return error.isEmpty(); }
    };

    // Copies sourceFolder/name to targetFolder/name, replacing a file there.
    // With seen, a destination that changed since the scan is only replaced when
    // it already is an exact copy of the source (same size and time).
    // targetRootLength is how much of targetFolder is the pair's own folder:
    // below it a symbolic link to a folder is not followed, as the scan does
    // not follow it, so that no copy lands outside the pair (-1: links are
    // followed all the way).
    Outcome copyFile(const QByteArray& sourceFolder, const QByteArray& name, const QByteArray& targetFolder,
                     const DestinationSeen* seen = nullptr, qsizetype targetRootLength = -1);

    // Copies every file and sub-folder below from into to, creating to where it
    // is missing and replacing files there; nothing at the destination is
    // deleted. A symbolic link is copied as a link; a link to a folder is never
    // followed, on either side. A file that fails is reported and passed over.
    // Returns false when from names no folder (nothing is copied or reported then).
    using CopiedCallback =
        std::function<void(const QByteArray& from, const QByteArray& to, qint64 sizeBytes)>;
    using FailedCallback =
        std::function<void(const QByteArray& from, const QByteArray& to, const QString& reason)>;
    bool copyFolder(const QByteArray& from, const QByteArray& to, const CopiedCallback& copied,
                    const FailedCallback& failed, const std::function<void()>& perFile = {});

    // Creates every folder along path, one level at a time; a level that exists
    // under another letter case is used as it is. Failures are ignored. Below
    // the first rootLength bytes, symbolic links are not followed (as copyFile).
    void makeFolderPath(const QByteArray& path, qsizetype rootLength = -1);

    // Makes the copies durable: one syncfs for each destination file system written to.
    void finish();

    // For tests: runs after a file's data is copied, before the copy is put in place.
    void setBeforeCommit(std::function<void(const QByteArray& destination)> hook)
    {
        m_beforeCommit = std::move(hook);
    }

private:
    struct Folder;
    struct FolderRef
    {
        int fd = -1;
        int error = 0;
    };

    FolderRef sourceFolder(const QByteArray& path);
    FolderRef targetFolder(const QByteArray& path, qsizetype rootLength);
    // Links are followed in the components that end within the first followUpTo
    // bytes of path (all of them when it is negative).
    FileDescriptor openPath(const QByteArray& path, bool create, bool anyCase, int* error,
                            qsizetype followUpTo = -1);
    int openComponent(int parent, const QByteArray& name, bool create, bool anyCase, int* error,
                      bool follow = true);
    const QHash<QByteArray, QByteArray>& caseIndex(int folderFd);
    void rememberName(int folderFd, const QByteArray& name);
    QByteArray existingSpelling(int folderFd, const QByteArray& name);
    QString copyAt(int sourceDir, const QByteArray& sourceName, int targetDir, const QByteArray& targetName,
                   const DestinationSeen* seen, qint64* sizeBytes, QByteArray* writtenName);
    QString copyLinkAt(int sourceDir, const QByteArray& sourceName, int targetDir,
                       const QByteArray& targetName);
    int copyData(int in, int out);
    void touched(int folderFd);
    void copyFolderAt(int fromFd, const QByteArray& fromPath, int toFd, int toError, const QByteArray& toPath,
                      const CopiedCallback& copied, const FailedCallback& failed,
                      const std::function<void()>& perFile, dev_t skipDev, ino_t skipIno);

    QByteArray m_sourcePath;
    FileDescriptor m_sourceFd;
    int m_sourceError = 0;
    QByteArray m_targetPath;
    qsizetype m_targetRootLength = -1;
    FileDescriptor m_targetFd;
    int m_targetError = 0;
    // Names of destination folders by letter case, per folder (device, inode).
    std::map<std::pair<dev_t, ino_t>, QHash<QByteArray, QByteArray>> m_caseIndexes;
    // One readable folder per destination file system, for the final syncfs.
    std::map<dev_t, FileDescriptor> m_touched;
    std::unique_ptr<char[]> m_buffer;
    bool m_rangeWorks = true;
    std::function<void(const QByteArray&)> m_beforeCommit;
};
