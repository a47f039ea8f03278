/*
 * Carries out file requests that arrive over a channel, below one root folder, and reports each
 * result back over the same channel. A frame goes from answer to the method for its type, which
 * decodes it, does the work and replies through send. put and get carry file data in frames of
 * their own, while remove, move and makeFolder check the path and hand it to the copier. A
 * returned failure means the conversation is over; a failure of the file work travels in the
 * answer instead. put records the file systems it wrote to, and finish syncs and forgets them.
 */
#include "remote/FarFileService.h"

#include "platform/CopySupport.h"
#include "remote/FarRequests.h"
#include "remote/ReceivedFile.h"

#include <QCoreApplication>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using FarProtocol::FrameType;

DestinationSeen seenOf(const FarSeen& seen)
{
    DestinationSeen destination;
    destination.existed = seen.existed;
    destination.sizeBytes = seen.sizeBytes;
    destination.modifiedNs = seen.modifiedNs;
    return destination;
}

Failure nearSideGaveUp()
{
    return Failure::withText(
        QCoreApplication::translate("FarServer", "the near side gave up on the file before its end"));
}

FarAnswer failed(uint32_t sequence, Failure failure)
{
    FarAnswer answer;
    answer.sequence = sequence;
    answer.failure = std::move(failure);
    return answer;
}

} // namespace

// Trailing slashes go, but a root of "/" keeps its one: "/srv/data//" becomes "/srv/data". The
// length matters as well as the text, since m_root.size() is handed to the copier along with the
// paths.
FarFileService::FarFileService(const QByteArray& root, ByteChannel& channel)
    : m_root(root), m_channel(channel)
{
    // The safe copy's paths name the root and what is below it with one
    // slash between.
    while (m_root.size() > 1 && m_root.endsWith('/'))
        m_root.chop(1);
}

// The types listed here must stay the same as the cases in answer, where a type without a case
// ends the conversation as a damaged frame.
bool FarFileService::Handles(FrameType type)
{
    switch (type) {
    case FrameType::Put:
    case FrameType::Get:
    case FrameType::Remove:
    case FrameType::Move:
    case FrameType::MakeFolder:
    case FrameType::Finish: return true;
    default: return false;
    }
}

MaybeFailure FarFileService::answer(const Frame& request)
{
    switch (request.type) {
    case FrameType::Put: return put(request);
    case FrameType::Get: return get(request);
    case FrameType::Remove: return remove(request);
    case FrameType::Move: return move(request);
    case FrameType::MakeFolder: return makeFolder(request);
    case FrameType::Finish: return finish(request);
    default: return DamagedFrame();
    }
}

// The frame type follows from whether the answer holds a failure, so a method reports one simply
// by filling that field. What comes back is only whether the frame could be sent.
MaybeFailure FarFileService::send(const FarAnswer& answer)
{
    return SendFrame(m_channel, answer.failure ? FrameType::Failed : FrameType::Done, Encoded(answer));
}

QByteArray FarFileService::pathOf(const QByteArray& relative) const
{
    if (relative.isEmpty())
        return m_root;
    // A root of "/" already ends in the slash that is added here, so it counts as empty: "a/b"
    // gives "/a/b" below "/" and "/srv/data/a/b" below "/srv/data".
    return (m_root == "/" ? QByteArray() : m_root) + '/' + relative;
}

FileDescriptor FarFileService::openFolder(const QByteArray& relative, MaybeFailure* failure)
{
    if (!IsFolderBelowRoot(relative)) {
        *failure = OutsideTheFolder(relative, m_root);
        return FileDescriptor();
    }
    const FileDescriptor root(::open(m_root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.valid()) {
        *failure = Failure::fromErrno(errno);
        return FileDescriptor();
    }
    // A refusal gets its own flag because it replaces whatever reason the opener gave: the near
    // side is then told that the path leaves the root, not a bare system error.
    bool refused = false;
    FileDescriptor folder = OpenFolderBelow(root.get(), relative, false, &refused, failure);
    if (refused)
        *failure = OutsideTheFolder(relative, m_root);
    return folder;
}

MaybeFailure FarFileService::leavesTheRoot(const QByteArray& folder, const QByteArray& name) const
{
    const QByteArray path = folder.isEmpty() ? name : folder + '/' + name;
    // A null name means that the folder alone is checked, as makeFolder asks; a name that is not
    // null must be a plain one, so that it cannot add levels of its own.
    if (!IsFolderBelowRoot(folder) || (!name.isNull() && !IsPlainName(name)))
        return OutsideTheFolder(path, m_root);
    const FileDescriptor root(::open(m_root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.valid())
        return std::nullopt; // the safe copy tells why
    // The levels that are there already lead through no link; those missing
    // are made by the safe copy, which follows no link either.
    bool refused = false;
    MaybeFailure failure;
    // The descriptor is dropped at once and the failure ignored, since only the refusal counts
    // here. A level that is missing, for one, is no reason to refuse, because move and makeFolder
    // may still create it.
    OpenFolderBelow(root.get(), folder, false, &refused, &failure);
    if (refused)
        return OutsideTheFolder(path, m_root);
    return std::nullopt;
}

void FarFileService::touched(int folderFd)
{
    struct stat status = {};
    if (::fstat(folderFd, &status) != 0 || m_touched.count(status.st_dev))
        return;
    // The caller's descriptor closes when its request ends, so a duplicate is kept until finish.
    // One folder is enough for a device, as syncfs covers the whole file system it lies on.
    m_touched.emplace(status.st_dev, FileDescriptor(::fcntl(folderFd, F_DUPFD_CLOEXEC, 0)));
}

// The data that follows the request is read to its end whatever becomes of
// the file, so that the next request is read where it begins. A connection
// that ends before leaves no temporary behind.
MaybeFailure FarFileService::put(const Frame& request)
{
    PutRequest put;
    if (!Decode(request.payload, put))
        return DamagedFrame();
    // The first failure is kept through the whole exchange: it stops the later writes and the
    // commit, but not the reading of frames.
    MaybeFailure failure;
    FileDescriptor folder;
    if (!IsPlainName(put.name))
        failure = OutsideTheFolder(put.folder.isEmpty() ? put.name : put.folder + '/' + put.name, m_root);
    else
        folder = openFolder(put.folder, &failure);
    ReceivedFile file;
    if (!failure)
        failure = file.begin(folder.get(), put.name, put.destination, put.facts);
    for (;;) {
        Frame next;
        // A broken channel returns without an answer, since there is nobody left to tell.
        if (MaybeFailure broken = ReceiveFrame(m_channel, next))
            return broken;
        if (next.type == FrameType::Data) {
            if (!failure)
                failure = file.write(next.payload.constData(), size_t(next.payload.size()));
            if (failure)
                file.drop();
            continue;
        }
        // The end frame carries exactly one byte: 0 says the near side gave up, another value that
        // the data is whole. Anything else here means the two sides no longer agree on where they
        // are, so the conversation ends.
        if (next.type != FrameType::DataEnd || next.payload.size() != 1)
            return DamagedFrame();
        if (!failure && next.payload.at(0) == 0)
            failure = nearSideGaveUp();
        // The commit waits for the near side's word that the data is whole, so a file that changed
        // while it was being sent does not replace the destination.
        if (!failure)
            failure = file.commit();
        break;
    }
    if (failure) {
        file.drop();
        return send(failed(put.sequence, *failure));
    }
    touched(folder.get());
    FarAnswer done;
    done.sequence = put.sequence;
    done.sizeBytes = put.facts.sizeBytes;
    done.name = put.name;
    return send(done);
}

// The file is checked against what the near side saw before its data goes,
// and after: a file that changed while it was read is told as Failed after
// its data, which the near side then drops.
MaybeFailure FarFileService::get(const Frame& request)
{
    GetRequest get;
    if (!Decode(request.payload, get))
        return DamagedFrame();
    MaybeFailure failure;
    FileDescriptor folder;
    if (!IsPlainName(get.name))
        failure = OutsideTheFolder(get.folder.isEmpty() ? get.name : get.folder + '/' + get.name, m_root);
    else
        folder = openFolder(get.folder, &failure);
    FileDescriptor in;
    struct stat before = {};
    if (!failure) {
        // O_NOFOLLOW makes a link fail with ELOOP, which is told in words of its own. O_NONBLOCK
        // keeps the open from hanging on a pipe that has no writer; the type check below then
        // turns such a file away.
        in.reset(::openat(folder.get(), get.name.constData(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!in.valid())
            failure = errno == ELOOP ? SourceIsALinkNow() : Failure::fromErrno(errno);
        else if (::fstat(in.get(), &before) != 0)
            failure = Failure::fromErrno(errno);
        else if (!S_ISREG(before.st_mode))
            failure = S_ISDIR(before.st_mode) ? Failure::fromErrno(EISDIR) : NotARegularFile();
        else if (get.sizeBytes >= 0 &&
                 (before.st_size != get.sizeBytes || Nanoseconds(before.st_mtim) != get.modifiedNs))
            failure = SourceChangedSinceScan();
    }
    // Up to here nothing has been sent, so Failed is the whole reply. Once GetBegin is out, a
    // failure is told in the closing answer, after the data.
    if (failure)
        return send(failed(get.sequence, *failure));
    FarFileFacts facts;
    facts.sizeBytes = before.st_size;
    facts.modifiedNs = Nanoseconds(before.st_mtim);
    facts.accessedNs = Nanoseconds(before.st_atim);
    // Only the permission bits and the three special bits travel, not the file type: 0100644 is
    // sent as 0644.
    facts.mode = uint32_t(before.st_mode & 07777);
    if (MaybeFailure broken = SendFrame(m_channel, FrameType::GetBegin, EncodedFacts(get.sequence, facts)))
        return broken;
    qint64 left = facts.sizeBytes;
    m_buffer.resize(qsizetype(FarProtocol::DataChunkBytes));
    while (left > 0 && !failure) {
        // With a buffer of 4 bytes and a file of 10, the frames carry 4, 4 and 2 bytes. The size
        // announced in GetBegin is the limit, so bytes added to the file later are not sent.
        const size_t want = size_t(std::min<qint64>(left, m_buffer.size()));
        size_t got = 0;
        while (got < want) {
            const ssize_t read = ::read(in.get(), m_buffer.data() + got, want - got);
            if (read < 0 && errno == EINTR)
                continue;
            // A read of 0 bytes with some still due means that the file has become shorter than
            // announced.
            if (read <= 0) {
                failure = read < 0 ? Failure::fromErrno(errno) : SourceChangedDuringCopy();
                break;
            }
            got += size_t(read);
        }
        if (failure)
            break;
        // fromRawData copies nothing: the frame points into m_buffer, which must stay unchanged
        // until the send returns.
        if (MaybeFailure broken = SendFrame(m_channel, FrameType::Data,
                                            QByteArray::fromRawData(m_buffer.constData(), qsizetype(got))))
            return broken;
        left -= qint64(got);
    }
    struct stat after = {};
    if (!failure && ::fstat(in.get(), &after) != 0)
        failure = Failure::fromErrno(errno);
    // The change time also tells a rewrite whose writer put the old time back.
    if (!failure &&
        (after.st_size != before.st_size || Nanoseconds(after.st_mtim) != Nanoseconds(before.st_mtim) ||
         Nanoseconds(after.st_ctim) != Nanoseconds(before.st_ctim)))
        failure = SourceChangedDuringCopy();
    if (failure)
        return send(failed(get.sequence, *failure));
    FarAnswer done;
    done.sequence = get.sequence;
    done.sizeBytes = facts.sizeBytes;
    done.name = get.name;
    return send(done);
}

MaybeFailure FarFileService::remove(const Frame& request)
{
    RemoveRequest remove;
    if (!Decode(request.payload, remove))
        return DamagedFrame();
    if (MaybeFailure outside = leavesTheRoot(remove.folder, remove.name))
        return send(failed(remove.sequence, *outside));
    const DestinationSeen seen = seenOf(remove.seen);
    // Without a sighting by the near side the copier gets a null pointer instead of a record with
    // empty fields, which would read as a file seen to be absent or of some size.
    const FileCopier::Outcome outcome = m_copier.removeFile(
        pathOf(remove.folder), remove.name, remove.seen.seen ? &seen : nullptr, m_root.size());
    if (outcome.failure)
        return send(failed(remove.sequence, *outcome.failure));
    FarAnswer done;
    done.sequence = remove.sequence;
    done.name = remove.name;
    return send(done);
}

MaybeFailure FarFileService::move(const Frame& request)
{
    MoveRequest move;
    if (!Decode(request.payload, move))
        return DamagedFrame();
    // Both ends are checked before the copier is called, so a bad target is refused while the
    // source is still untouched.
    if (MaybeFailure outside = leavesTheRoot(move.fromFolder, move.fromName))
        return send(failed(move.sequence, *outside));
    if (MaybeFailure outside = leavesTheRoot(move.toFolder, move.toName))
        return send(failed(move.sequence, *outside));
    const DestinationSeen seen = seenOf(move.seen);
    const FileCopier::Outcome outcome =
        m_copier.moveFile(pathOf(move.fromFolder), move.fromName, pathOf(move.toFolder), move.toName,
                          move.seen.seen ? &seen : nullptr, m_root.size());
    if (outcome.failure)
        return send(failed(move.sequence, *outcome.failure));
    FarAnswer done;
    done.sequence = move.sequence;
    done.name = move.toName;
    return send(done);
}

MaybeFailure FarFileService::makeFolder(const Frame& request)
{
    PayloadReader reader(request.payload);
    const uint32_t sequence = reader.u32();
    const QByteArray folder = reader.bytes();
    if (reader.damaged() || !reader.atEnd())
        return DamagedFrame();
    // An empty path names the root itself, which is not for a request to make.
    if (folder.isEmpty())
        return send(failed(sequence, OutsideTheFolder(folder, m_root)));
    if (MaybeFailure outside = leavesTheRoot(folder, QByteArray()))
        return send(failed(sequence, *outside));
    if (MaybeFailure failure = m_copier.makeFolderTree(pathOf(folder), m_root.size(), {}, -1))
        return send(failed(sequence, *failure));
    FarAnswer done;
    done.sequence = sequence;
    return send(done);
}

MaybeFailure FarFileService::finish(const Frame& request)
{
    PayloadReader reader(request.payload);
    const uint32_t sequence = reader.u32();
    if (reader.damaged() || !reader.atEnd())
        return DamagedFrame();
    m_copier.finish();
    MaybeFailure failure;
    for (auto& [device, folder] : m_touched) {
        // The first failure is the one told, but the remaining file systems are still synced.
        if (::syncfs(folder.get()) != 0 && !failure)
            failure = Failure::fromErrno(errno);
    }
    // The list is emptied even after a failure, so a later Finish syncs only what was written to
    // after this one.
    m_touched.clear();
    if (failure)
        return send(failed(sequence, *failure));
    FarAnswer done;
    done.sequence = sequence;
    return send(done);
}
