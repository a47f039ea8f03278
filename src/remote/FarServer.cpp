/*
 * Answers one near side about one root folder, one request at a time, each answered before the
 * next frame is read. Root state and walks are handled here; file requests go on to
 * FarFileService. For a walk the folder is opened below root step by step, WalkFolderTree goes
 * through it, and RecordSender packs what it reports into batches that a WalkEnd frame closes. A
 * folder that is missing or refused is only told to the near side, while a frame that cannot be
 * sent or read ends the conversation.
 */
#include "remote/FarServer.h"

#include "platform/FileDescriptor.h"
#include "platform/FileSystem.h"
#include "platform/FolderWalk.h"
#include "remote/FarFileService.h"
#include "remote/Protocol.h"

#include <QCoreApplication>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using FarProtocol::FrameType;
using FarProtocol::WalkRecord;

// Sends the walk's records in batches as it goes; a batch that cannot be
// sent ends the walk.
class RecordSender final : public FolderWalkVisitor
{
public:
    RecordSender(ByteChannel& channel, bool keepLinks) : m_channel(channel), m_keepLinks(keepLinks) {}

    // A visitor method cannot return a failed send, so it is kept in m_failure and the walk learns
    // of it here.
    bool stopRequested() override { return m_failure.has_value(); }
    bool wantsFile(uint32_t, const char*, size_t) override { return true; }
    bool keepsLinks() const override { return m_keepLinks; }

    void file(uint32_t folder, const char* name, size_t length, int64_t modifiedNs, int64_t sizeBytes,
              bool isLink, uint64_t inode) override
    {
        // The record is complete within this method, so the batch may be sent right after it,
        // unlike with the records begun by named().
        m_batch.u8(uint8_t(WalkRecord::File));
        m_batch.u32(folder);
        m_batch.bytes(name, length);
        m_batch.i64(sizeBytes);
        m_batch.i64(modifiedNs);
        m_batch.u64(inode);
        m_batch.u8(isLink ? 1 : 0);
        sendWhenFull();
    }

    uint32_t folder(uint32_t parent, const char* name, size_t length) override
    {
        named(WalkRecord::Folder, parent, name, length);
        // The number is not in the record. It is the count of Folder records before this one: the
        // first folder gets 0, the next 1. A receiver can find it by counting, which works only
        // while the records keep their order.
        return m_folders++;
    }

    void unreadableFolder(uint32_t parent, const char* name, size_t length, int error) override
    {
        // The error must follow directly, as it belongs to the record just begun; the same holds
        // for the extra field in passedOver and unexaminable.
        named(WalkRecord::Unreadable, parent, name, length);
        m_batch.i32(error);
    }

    void emptyFolder(uint32_t folder) override
    {
        m_batch.u8(uint8_t(WalkRecord::Empty));
        m_batch.u32(folder);
        sendWhenFull();
    }

    void mountPoint(uint32_t parent, const char* name, size_t length) override
    {
        named(WalkRecord::MountPoint, parent, name, length);
    }

    void linkNotFollowed(uint32_t parent, const char* name, size_t length) override
    {
        named(WalkRecord::LinkNotFollowed, parent, name, length);
    }

    void passedOver(uint32_t parent, const char* name, size_t length, PassedOver what) override
    {
        named(WalkRecord::PassedOver, parent, name, length);
        m_batch.u8(uint8_t(what));
    }

    void unexaminable(uint32_t parent, const char* name, size_t length, int error) override
    {
        named(WalkRecord::Unexaminable, parent, name, length);
        m_batch.i32(error);
    }

    // Sends what is left of the batch.
    MaybeFailure finish()
    {
        // A batch that never reached BatchBytes goes out only here. After an earlier failure this
        // sends nothing, and that failure is the one returned.
        send();
        return m_failure;
    }

private:
    void named(WalkRecord kind, uint32_t parent, const char* name, size_t length)
    {
        // The fields that follow some of these records are written before the
        // next record, so the batch is only sent before the next one begins.
        sendWhenFull();
        m_batch.u8(uint8_t(kind));
        m_batch.u32(parent);
        m_batch.bytes(name, length);
    }

    void sendWhenFull()
    {
        // BatchBytes is a threshold, not a cap: the record that crosses it still travels whole in
        // the same frame.
        if (m_batch.size() >= FarProtocol::BatchBytes)
            send();
    }

    void send()
    {
        // Only the first failure is kept, and nothing is sent after it. An empty batch makes no
        // frame.
        if (!m_failure && m_batch.size() > 0)
            m_failure = SendFrame(m_channel, FrameType::WalkRecords, m_batch.payload());
        // Cleared after a failure too, so that records still coming in before the walk stops do
        // not pile up.
        m_batch.clear();
    }

    ByteChannel& m_channel;
    bool m_keepLinks;
    PayloadWriter m_batch;
    uint32_t m_folders = 0;
    MaybeFailure m_failure;
};

// The result tells only whether the refusal could be sent. Once it is delivered, answerWalk
// reports success and the conversation goes on.
MaybeFailure refuse(ByteChannel& channel, int error, const QString& text)
{
    PayloadWriter answer;
    answer.i32(error);
    answer.bytes(text.toUtf8());
    return SendFrame(channel, FrameType::Refused, answer.payload());
}

MaybeFailure answerRootState(ByteChannel& channel, const QByteArray& root)
{
    struct stat status = {};
    // stat follows links, so root itself may be a link to a folder; only the names below it may
    // not.
    const bool exists = ::stat(root.constData(), &status) == 0;
    // Taken at once, since the calls below may change errno.
    const int error = exists ? 0 : errno;
    const bool isFolder = exists && S_ISDIR(status.st_mode);
    const TimeKeeping keeping = isFolder ? TimeKeepingOf(root) : TimeKeeping{};
    PayloadWriter answer;
    // A missing root is an answer, not a failure: exists is 0, the numbers below are 0 and the
    // error at the end says why.
    answer.u8(exists ? 1 : 0);
    answer.u8(isFolder ? 1 : 0);
    answer.u64(exists ? uint64_t(status.st_dev) : 0);
    answer.u64(exists ? uint64_t(status.st_ino) : 0);
    answer.i64(keeping.stepNs);
    answer.u8(uint8_t((keeping.dosRange ? FarProtocol::DosRange : 0) | (keeping.fat ? FarProtocol::Fat : 0)));
    // KeepsFileNumbers is asked only when root is a folder; otherwise the byte is 0.
    answer.u8(isFolder && KeepsFileNumbers(root) ? 1 : 0);
    answer.i32(error);
    return SendFrame(channel, FrameType::RootState, answer.payload());
}

// opened is 0 both when the folder could not be opened and when WalkFolderTree itself failed;
// error holds the errno of either.
MaybeFailure endWalk(ByteChannel& channel, bool opened, int error)
{
    PayloadWriter end;
    end.u8(opened ? 1 : 0);
    end.i32(error);
    return SendFrame(channel, FrameType::WalkEnd, end.payload());
}

// Opens the folder below root that relative names, one name at a time, never
// through a link. refused tells a path that leaves root (or would, through a
// link) from a folder that is merely not there.
FileDescriptor openBelowRoot(const QByteArray& root, const QByteArray& relative, bool* refused, int* error)
{
    *refused = false;
    // A NUL would cut the name short in openat, so the name checked would not be the name opened.
    if (relative.startsWith('/') || relative.contains('\0')) {
        *refused = true;
        return FileDescriptor();
    }
    // All names are checked before anything is opened. "a/../b" is refused although it would end
    // up inside root.
    for (const QByteArray& name : relative.split('/')) {
        if (name == "..") {
            *refused = true;
            return FileDescriptor();
        }
    }
    FileDescriptor folder(::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid()) {
        *error = errno;
        return folder;
    }
    for (const QByteArray& name : relative.split('/')) {
        // "" and "." therefore give root itself, and "a//b" is read as "a/b", which
        // IsFolderBelowRoot would not accept.
        if (name.isEmpty() || name == ".")
            continue;
        // Each name is looked up in the folder already held open, not by a path from the top. For
        // "a/b", renaming "a" after it was opened does not change where "b" is looked for.
        FileDescriptor below(
            ::openat(folder.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!below.valid()) {
            *error = errno;
            // ELOOP alone does not settle it: with O_DIRECTORY, Linux can report ENOTDIR for a
            // link. So the entry itself is examined, after errno was saved, because fstatat may
            // overwrite it.
            struct stat status = {};
            // A link there, to a folder or not, is a way out of root.
            *refused = *error == ELOOP ||
                       (::fstatat(folder.get(), name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                        S_ISLNK(status.st_mode));
            return below;
        }
        folder = std::move(below);
    }
    return folder;
}

MaybeFailure answerWalk(ByteChannel& channel, const QByteArray& root, const Frame& request)
{
    PayloadReader reader(request.payload);
    const QByteArray relative = reader.bytes();
    const uint8_t flags = reader.u8();
    // An unreadable request ends the conversation, while a readable one with a bad path gets a
    // Refused frame.
    if (reader.damaged())
        return DamagedFrame();
    bool refused = false;
    int error = 0;
    // This descriptor must stay open until the walk is over: the path given to the walk, such as
    // "/proc/self/fd/7", names the folder only as long as it does.
    const FileDescriptor folder = openBelowRoot(root, relative, &refused, &error);
    if (refused)
        return refuse(channel, EPERM,
                      QCoreApplication::translate("FarServer",
                                                  "\"%1\" is not a folder inside %2: the far side takes no "
                                                  "absolute path, no \"..\" and no symbolic link")
                          .arg(QString::fromUtf8(relative), QString::fromUtf8(root)));
    if (!folder.valid())
        return endWalk(channel, false, error);
    // The walk starts from the very folder opened, whatever happens to the
    // names that led to it meanwhile.
    const QByteArray opened = "/proc/self/fd/" + QByteArray::number(folder.get());
    RecordSender sender(channel, (flags & FarProtocol::KeepLinks) != 0);
    const bool walked = WalkFolderTree(opened, (flags & FarProtocol::SubFolders) != 0, sender);
    // errno is read before finish(), whose sending could change it.
    const int walkError = walked ? 0 : errno;
    // The last batch has to go out before WalkEnd. If a send failed, the channel is of no more use
    // and no WalkEnd is tried.
    if (MaybeFailure failure = sender.finish())
        return failure;
    return endWalk(channel, walked, walkError);
}

} // namespace

MaybeFailure ServeFarFolder(const QByteArray& root, ByteChannel& channel)
{
    // Both sides send their greeting before they wait for the other's, so neither waits for a side
    // that is itself waiting.
    if (MaybeFailure failure = SendGreeting(channel))
        return failure;
    if (MaybeFailure failure = ReceiveGreeting(channel))
        return failure;
    FarFileService files(root, channel);
    for (;;) {
        Frame request;
        bool endedBetweenFrames = false;
        // Input that ends between two frames is how the near side takes its leave and counts as
        // success; an end inside a frame is a failure.
        if (MaybeFailure failure = ReceiveFrame(channel, request, &endedBetweenFrames))
            return endedBetweenFrames ? std::nullopt : failure;
        MaybeFailure failure;
        switch (request.type) {
        case FrameType::StatRoot: failure = answerRootState(channel, root); break;
        case FrameType::Walk: failure = answerWalk(channel, root, request); break;
        default:
            if (FarFileService::Handles(request.type)) {
                failure = files.answer(request);
                break;
            }
            // A request of a later version, or damage: nothing more can be
            // understood after it.
            refuse(channel, ENOSYS,
                   QCoreApplication::translate("FarServer", "the far side knows no request of type %1")
                       .arg(int(request.type)));
            return Failure::withText(QCoreApplication::translate("FarServer", "a request of unknown type %1")
                                         .arg(int(request.type)));
        }
        if (failure)
            return failure;
    }
}
