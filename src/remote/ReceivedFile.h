#pragma once

#include "platform/Failure.h"
#include "platform/FileDescriptor.h"
#include "remote/FarRequests.h"

#include <QByteArray>

#include <sys/stat.h>

// A file whose data comes over the conversation, written the way the safe
// copy writes one (FileCopier): into a locked temporary file beside the
// destination, named as the program's temporaries are (NewTemporaryName),
// with the sender's modification time to the nanosecond and its permission
// bits, then renamed over the destination in one step. A link at the
// destination is never written through, a read-only file or a folder there is
// not replaced, and a destination that changed since the scan (seen) is not
// replaced unless it already is an exact copy. A file that is not committed
// (the data ended early, the connection dropped, a check failed) leaves no
// temporary behind. Nothing is synced here: the caller syncs the file system
// once at the end of its run.
class ReceivedFile
{
public:
    ReceivedFile() = default;
    // Drops a temporary not yet committed.
    ~ReceivedFile();
    ReceivedFile(const ReceivedFile&) = delete;
    ReceivedFile& operator=(const ReceivedFile&) = delete;

    // Checks the destination folderFd/name against seen and makes the
    // temporary for a file of facts.
    MaybeFailure begin(int folderFd, const QByteArray& name, const FarSeen& seen, const FarFileFacts& facts);
    // The next piece of the data: more than facts told is a failure.
    MaybeFailure write(const char* data, size_t size);
    // All the data is there: the temporary gets its mode and times, and is
    // put in place if the destination is still as checked.
    MaybeFailure commit();
    // Removes the temporary, if any.
    void drop();

    bool active() const { return m_out.valid(); }
    qint64 written() const { return m_written; }

private:
    MaybeFailure refusal(const struct stat& destination) const;
    MaybeFailure createTemporary();

    int m_dir = -1;
    QByteArray m_name;
    FarSeen m_seen;
    FarFileFacts m_facts;
    bool m_exists = false;
    struct stat m_destination = {};
    QByteArray m_temporary;
    FileDescriptor m_out; // holds the temporary's lock too
    qint64 m_written = 0;
};

// Opens the folder below root that relative names (already checked with
// IsFolderBelowRoot), one name at a time, never through a link. With create,
// the missing levels are made. *refused tells a link on the way from a folder
// that is merely missing; *failure says why nothing was opened.
FileDescriptor OpenFolderBelow(int rootFd, const QByteArray& relative, bool create, bool* refused,
                               MaybeFailure* failure);
