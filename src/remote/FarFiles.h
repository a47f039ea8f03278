#pragma once

#include "platform/CaseIndex.h"
#include "platform/Failure.h"
#include "platform/FileDescriptor.h"
#include "platform/FolderPath.h"
#include "remote/FarRequests.h"
#include "remote/ReceivedFile.h"

#include <QByteArray>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <sys/types.h>

class ByteChannel;
struct DestinationSeen;

// The near side's file work on a far folder: files put there and fetched from
// there, removed, moved, folders made, and the far side's writes made durable.
// Far paths are a folder below the far root ("" for the root) and a name.
//
// Requests are pipelined: each queue… call sends its request at once and
// hands its outcome to done when its answer is read, with up to window
// requests on their way before the oldest answer is awaited, so that many
// small files cost no round trip each. Answers come in the order asked. The
// plain calls (put, get, …) are the same request and a wait for everything
// asked so far. A conversation that breaks fails every request still on its
// way, and every one after, with its reason.
class FarFiles
{
public:
    struct Outcome
    {
        MaybeFailure failure; // empty when the request was carried out
        qint64 sizeBytes = 0; // of the file written or read
        QByteArray name;      // the name written, in its own spelling
        bool ok() const { return !failure; }
    };
    using Done = std::function<void(const Outcome&)>;

    explicit FarFiles(ByteChannel& channel, size_t window = 64);
    ~FarFiles();
    FarFiles(const FarFiles&) = delete;
    FarFiles& operator=(const FarFiles&) = delete;

    // The local file localPath to farFolder/farName. With seen, the local
    // file is sent only while it is as the scan saw it (sourceSizeBytes,
    // sourceModifiedNs) and the far destination is replaced only while it is
    // as seen there (existed, sizeBytes, modifiedNs), as the local copy does.
    // A link at localPath is followed only when seen says the scan saw one.
    void queuePut(const QByteArray& localPath, const QByteArray& farFolder, const QByteArray& farName,
                  const DestinationSeen* seen, Done done = {});
    // farFolder/farName into localFolder/localName, written as the safe copy
    // writes (ReceivedFile). With seen, the far file is sent only while it is
    // as seen (sourceSizeBytes, sourceModifiedNs), and the local destination
    // replaced only while it is as seen. Below the first localRootLength
    // bytes of localFolder, no link is followed.
    void queueGet(const QByteArray& farFolder, const QByteArray& farName, const QByteArray& localFolder,
                  const QByteArray& localName, const DestinationSeen* seen, qsizetype localRootLength = -1,
                  Done done = {});
    // With seen, only the file seen (sizeBytes, modifiedNs) is removed; a
    // file already gone is no failure.
    void queueRemove(const QByteArray& farFolder, const QByteArray& farName, const DestinationSeen* seen,
                     Done done = {});
    // Within the far folder, in one rename, never over another file; the
    // folders of toFolder that are missing are made.
    void queueMove(const QByteArray& fromFolder, const QByteArray& fromName, const QByteArray& toFolder,
                   const QByteArray& toName, const DestinationSeen* seen, Done done = {});
    // Every level of farFolder, made one at a time below the far root.
    void queueMakeFolder(const QByteArray& farFolder, Done done = {});
    // The far side's writes made durable (one syncfs per file system), and
    // the local files fetched so far too; done when both are.
    void queueFinish(Done done = {});

    // Reads the answers of everything asked so far; a failure when the
    // conversation broke.
    MaybeFailure wait();

    Outcome put(const QByteArray& localPath, const QByteArray& farFolder, const QByteArray& farName,
                const DestinationSeen* seen = nullptr);
    Outcome get(const QByteArray& farFolder, const QByteArray& farName, const QByteArray& localFolder,
                const QByteArray& localName, const DestinationSeen* seen = nullptr,
                qsizetype localRootLength = -1);
    Outcome remove(const QByteArray& farFolder, const QByteArray& farName,
                   const DestinationSeen* seen = nullptr);
    Outcome move(const QByteArray& fromFolder, const QByteArray& fromName, const QByteArray& toFolder,
                 const QByteArray& toName, const DestinationSeen* seen = nullptr);
    Outcome makeFolder(const QByteArray& farFolder);
    Outcome finish();

    // How many requests are on their way.
    size_t inFlight() const { return m_pending.size(); }

private:
    struct Pending;
    uint32_t nextSequence() { return m_sequence++; }
    // Room for one more request in the window; false when the conversation broke.
    bool makeRoom();
    void sent(std::unique_ptr<Pending> pending, MaybeFailure sendFailure);
    // Reads the oldest request's answer.
    MaybeFailure readAnswer();
    void broke(const Failure& failure);
    MaybeFailure sendFileData(int fd, qint64 size, MaybeFailure* local);
    Outcome waitFor(const std::function<void(Done)>& ask);

    ByteChannel& m_channel;
    size_t m_window;
    uint32_t m_sequence = 1;
    std::deque<std::unique_ptr<Pending>> m_pending;
    MaybeFailure m_broken;
    QByteArray m_buffer;
    CaseIndex m_caseIndex;
    FolderOpener m_folders{m_caseIndex};
    // One folder per local file system written to, for the syncfs at finish.
    std::map<dev_t, FileDescriptor> m_touched;
};
