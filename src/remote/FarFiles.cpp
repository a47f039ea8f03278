/*
 * Sends file requests to the far side and matches the answers to them in the order asked. A queue
 * call makes room in the window, sends its request and appends a Pending record; readAnswer takes
 * the frames for the oldest record, finishes the local part and calls its done. Two kinds of
 * failure are kept apart: one in a single request goes to its done, while one in the conversation
 * goes through broke, which fails everything pending and whatever is asked later. Fetched files
 * are committed as their answers are read, and a Finish then syncs the local file systems they
 * went to.
 */
#include "remote/FarFiles.h"

#include "platform/CopySupport.h"
#include "platform/FileCopy.h"
#include "remote/Protocol.h"

#include <QCoreApplication>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using FarProtocol::FrameType;

// A null pointer becomes a record whose seen flag stays unset; the far side turns that back into a
// null pointer for its copier.
FarSeen destinationOf(const DestinationSeen* seen)
{
    FarSeen far;
    if (seen) {
        far.seen = true;
        far.existed = seen->existed;
        far.sizeBytes = seen->sizeBytes;
        far.modifiedNs = seen->modifiedNs;
    }
    return far;
}

// The first arg fills %1 and the second %2, so the number received goes in before the one
// expected: with 6 next and 7 received, the text reads "answered request 7 where request 6 was
// next".
Failure answeredOutOfOrder(uint32_t expected, uint32_t got)
{
    return Failure::withText(QCoreApplication::translate("FarFiles",
                                                         "the far side answered request %1 where request "
                                                         "%2 was next")
                                 .arg(got)
                                 .arg(expected));
}

Failure unexpectedFrame(const Frame& frame)
{
    // A far side of another build refuses a request it does not know, and
    // ends the conversation.
    if (frame.type == FrameType::Refused) {
        PayloadReader reader(frame.payload);
        const int error = reader.i32();
        const QByteArray text = reader.bytes();
        // A refusal that cannot be read falls through to the general text below, which names the
        // frame type.
        if (!reader.damaged())
            return Failure::withText(QString::fromUtf8(text), error);
    }
    return Failure::withText(
        QCoreApplication::translate("FarFiles", "the far side answered with a frame of type %1")
            .arg(int(frame.type)));
}

} // namespace

// What must be remembered of a request between its sending and its answer. Kind decides which
// frames may come back: Get takes GetBegin and Data before the answer, the others just the answer.
// Remove, move and makeFolder need nothing more and stay Other.
struct FarFiles::Pending
{
    enum class Kind { Put, Get, Other, Finish };
    Kind kind = Kind::Other;
    uint32_t sequence = 0;
    Done done;
    // Why this side could not carry its part (reading the local file, writing
    // the local copy): told instead of the far side's answer.
    MaybeFailure local;
    // A Get's local destination.
    FileDescriptor folder;
    QByteArray name;
    FarSeen seen;
    ReceivedFile file;
    // Set by GetBegin. Data before it, or a second GetBegin, is treated as an unexpected frame,
    // and a Done without it as damaged.
    bool begun = false;
};

// A window of 0 becomes 1, for with 0 makeRoom would wait for room that even an empty queue does
// not give, and never return.
FarFiles::FarFiles(ByteChannel& channel, size_t window) : m_channel(channel), m_window(window ? window : 1) {}

// Defined here, where Pending is complete, because the queue's unique_ptrs need its full type to
// delete it. Requests still pending are dropped without a call to their done.
FarFiles::~FarFiles() = default;

bool FarFiles::makeRoom()
{
    // A loop and not a single read, since a done called by readAnswer may queue another request
    // and take up the room just made.
    while (!m_broken && m_pending.size() >= m_window)
        readAnswer();
    return !m_broken;
}

void FarFiles::sent(std::unique_ptr<Pending> pending, MaybeFailure sendFailure)
{
    // The record is queued before a send failure is handled, so that broke finds it there and
    // tells its done along with the others.
    m_pending.push_back(std::move(pending));
    if (sendFailure)
        broke(*sendFailure);
}

void FarFiles::broke(const Failure& failure)
{
    // The first reason stands, and later requests are failed with it too.
    if (!m_broken)
        m_broken = failure;
    std::deque<std::unique_ptr<Pending>> failed;
    // The queue is emptied before a done is called: a callback that asks for more then finds
    // m_broken set and no pending requests, and cannot disturb this loop.
    failed.swap(m_pending);
    for (std::unique_ptr<Pending>& pending : failed) {
        pending->file.drop();
        if (pending->done)
            pending->done(Outcome{*m_broken, 0, {}});
    }
}

// Reads frames until the oldest request is answered. The result tells only whether the
// conversation still holds: a request that failed on its own gives an empty result here, and its
// reason goes to done.
MaybeFailure FarFiles::readAnswer()
{
    if (m_broken)
        return m_broken;
    if (m_pending.empty())
        return std::nullopt;
    // This reference dies as soon as broke is called, since broke destroys the pending records.
    // That is why each call to it below is followed at once by a return.
    Pending& pending = *m_pending.front();
    FarAnswer answer;
    for (;;) {
        Frame frame;
        if (MaybeFailure failure = ReceiveFrame(m_channel, frame)) {
            broke(*failure);
            return m_broken;
        }
        const bool get = pending.kind == Pending::Kind::Get;
        if (get && frame.type == FrameType::GetBegin && !pending.begun) {
            uint32_t sequence = 0;
            FarFileFacts facts;
            if (!DecodeFacts(frame.payload, sequence, facts)) {
                broke(DamagedFrame());
                return m_broken;
            }
            if (sequence != pending.sequence) {
                broke(answeredOutOfOrder(pending.sequence, sequence));
                return m_broken;
            }
            pending.begun = true;
            if (!pending.local)
                pending.local = pending.file.begin(pending.folder.get(), pending.name, pending.seen, facts);
            continue;
        }
        if (get && frame.type == FrameType::Data && pending.begun) {
            // Read to its end even when it cannot be written, so that the
            // next answer is read where it begins.
            if (!pending.local)
                pending.local = pending.file.write(frame.payload.constData(), size_t(frame.payload.size()));
            if (pending.local)
                pending.file.drop();
            continue;
        }
        if (frame.type != FrameType::Done && frame.type != FrameType::Failed) {
            broke(unexpectedFrame(frame));
            return m_broken;
        }
        if (!DecodeAnswer(frame.payload, frame.type == FrameType::Done, answer)) {
            broke(DamagedFrame());
            return m_broken;
        }
        // Answers carry no order of their own, so the number is the check that both sides still
        // mean the same request; a mismatch would give one file's outcome to another.
        if (answer.sequence != pending.sequence) {
            broke(answeredOutOfOrder(pending.sequence, answer.sequence));
            return m_broken;
        }
        break;
    }
    // The record leaves the queue before its done runs, so a callback may queue requests or wait
    // without meeting this one again.
    std::unique_ptr<Pending> finished = std::move(m_pending.front());
    m_pending.pop_front();
    Outcome outcome;
    outcome.sizeBytes = answer.sizeBytes;
    outcome.name = answer.name;
    // This side's own reason comes first: the far side only heard that the
    // file was given up.
    outcome.failure = finished->local ? finished->local : answer.failure;
    if (finished->kind == Pending::Kind::Get) {
        if (!outcome.failure && !finished->begun)
            outcome.failure = DamagedFrame();
        // The commit comes only after the far side's closing answer, because that answer says
        // whether the file changed while it was being read. Until then the destination is not
        // replaced.
        if (!outcome.failure)
            outcome.failure = finished->file.commit();
        if (outcome.failure) {
            finished->file.drop();
        } else {
            // The far answer names the far file, but the caller asked for a local one, whose name
            // may differ.
            outcome.name = finished->name;
            struct stat status = {};
            if (::fstat(finished->folder.get(), &status) == 0 && !m_touched.count(status.st_dev)) {
                // syncfs needs a descriptor that is more than a place.
                FileDescriptor readable(
                    ::openat(finished->folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
                if (readable.valid())
                    m_touched.emplace(status.st_dev, std::move(readable));
            }
        }
    }
    // Answers are read in order, so files fetched before this request are already committed and
    // their folders recorded. When the far side failed, the local sync is left out and the folders
    // stay recorded for the next Finish.
    if (finished->kind == Pending::Kind::Finish && !outcome.failure) {
        for (auto& [device, folder] : m_touched) {
            if (::syncfs(folder.get()) != 0 && !outcome.failure)
                outcome.failure = Failure::fromErrno(errno);
        }
        m_touched.clear();
    }
    if (finished->done)
        finished->done(outcome);
    return std::nullopt;
}

MaybeFailure FarFiles::wait()
{
    while (!m_pending.empty() && !m_broken)
        readAnswer();
    return m_broken;
}

// Sends size bytes of fd as Data frames, then a DataEnd. The returned failure means that the
// channel broke; trouble with the local file goes to *local, and the frames are still ended
// properly so that the far side can answer.
MaybeFailure FarFiles::sendFileData(int fd, qint64 size, MaybeFailure* local)
{
    struct stat before = {};
    if (::fstat(fd, &before) != 0)
        *local = Failure::fromErrno(errno);
    m_buffer.resize(qsizetype(FarProtocol::DataChunkBytes));
    qint64 left = size;
    while (left > 0 && !*local) {
        const size_t want = size_t(std::min<qint64>(left, m_buffer.size()));
        size_t got = 0;
        while (got < want) {
            const ssize_t read = ::read(fd, m_buffer.data() + got, want - got);
            if (read < 0 && errno == EINTR)
                continue;
            if (read <= 0) {
                *local = read < 0 ? Failure::fromErrno(errno) : SourceChangedDuringCopy();
                break;
            }
            got += size_t(read);
        }
        // Bytes read before a failure still go out. If 1000 of 4096 bytes come before the file
        // ends, those 1000 are sent and the loop stops; the 0 in DataEnd then makes the far side
        // drop the file.
        if (got > 0) {
            if (MaybeFailure broken =
                    SendFrame(m_channel, FrameType::Data,
                              QByteArray::fromRawData(m_buffer.constData(), qsizetype(got))))
                return broken;
        }
        left -= qint64(got);
    }
    struct stat after = {};
    if (!*local && ::fstat(fd, &after) != 0)
        *local = Failure::fromErrno(errno);
    // The change time also tells a rewrite whose writer put the old time back.
    if (!*local &&
        (after.st_size != before.st_size || Nanoseconds(after.st_mtim) != Nanoseconds(before.st_mtim) ||
         Nanoseconds(after.st_ctim) != Nanoseconds(before.st_ctim)))
        *local = SourceChangedDuringCopy();
    const char whole = *local ? 0 : 1;
    return SendFrame(m_channel, FrameType::DataEnd, QByteArray(&whole, 1));
}

void FarFiles::queuePut(const QByteArray& localPath, const QByteArray& farFolder, const QByteArray& farName,
                        const DestinationSeen* seen, Done done)
{
    // A Get's data may be on its way back: this file's data waits until it
    // is read, so that neither side waits on the other to read.
    for (const std::unique_ptr<Pending>& pending : m_pending) {
        if (pending->kind == Pending::Kind::Get) {
            // This waits for the answers to all pending requests, not just to the Get.
            wait();
            // The wait has emptied the queue that this loop walks over, so its iterators are no
            // longer valid and the loop must end here.
            break;
        }
    }
    // For failures before the request is sent: done is called at once, within this call, and
    // neither a sequence number nor a place in the window is used. It must not be called after
    // done has moved into the record.
    auto tell = [&](Failure failure) {
        if (done)
            done(Outcome{std::move(failure), 0, {}});
    };
    if (!makeRoom())
        return tell(*m_broken);
    const bool followLink = seen && seen->sourceIsLink;
    // O_NONBLOCK keeps the open from hanging on a pipe without a writer. Where a link is not to be
    // followed, O_NOFOLLOW makes it fail with ELOOP.
    FileDescriptor in(::open(localPath.constData(),
                             O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW)));
    if (!in.valid())
        return tell(errno == ELOOP ? SourceIsALinkNow() : Failure::fromErrno(errno));
    struct stat status = {};
    if (::fstat(in.get(), &status) != 0)
        return tell(Failure::fromErrno(errno));
    if (!S_ISREG(status.st_mode))
        return tell(S_ISDIR(status.st_mode) ? Failure::fromErrno(EISDIR) : NotARegularFile());
    // A negative source size means that the scan left nothing to compare with, so the check is
    // skipped.
    if (seen && seen->sourceSizeBytes >= 0 &&
        (status.st_size != seen->sourceSizeBytes || Nanoseconds(status.st_mtim) != seen->sourceModifiedNs))
        return tell(SourceChangedSinceScan());
    auto pending = std::make_unique<Pending>();
    pending->kind = Pending::Kind::Put;
    pending->sequence = nextSequence();
    pending->done = std::move(done);
    PutRequest request;
    request.sequence = pending->sequence;
    request.folder = farFolder;
    request.name = farName;
    request.facts.sizeBytes = status.st_size;
    request.facts.modifiedNs = Nanoseconds(status.st_mtim);
    request.facts.accessedNs = Nanoseconds(status.st_atim);
    request.facts.mode = uint32_t(status.st_mode & 07777);
    request.destination = destinationOf(seen);
    MaybeFailure failure = SendFrame(m_channel, FrameType::Put, Encoded(request));
    // The data follows its request directly, with no answer awaited between, so a file refused by
    // the far side is still sent to its end. A local failure is stored in the record and told when
    // the answer is read.
    if (!failure)
        failure = sendFileData(in.get(), status.st_size, &pending->local);
    sent(std::move(pending), failure);
}

void FarFiles::queueGet(const QByteArray& farFolder, const QByteArray& farName, const QByteArray& localFolder,
                        const QByteArray& localName, const DestinationSeen* seen, qsizetype localRootLength,
                        Done done)
{
    auto tell = [&](Failure failure) {
        if (done)
            done(Outcome{std::move(failure), 0, {}});
    };
    if (!makeRoom())
        return tell(*m_broken);
    auto pending = std::make_unique<Pending>();
    pending->kind = Pending::Kind::Get;
    MaybeFailure opened;
    // The local folder is opened before anything is sent, so a destination that cannot be reached
    // costs the far side no work. The descriptor stays in the record until the answer has been
    // handled.
    pending->folder = m_folders.openPath(localFolder, false, &opened, localRootLength);
    // EIO stands in when the opener gave no reason of its own.
    if (!pending->folder.valid())
        return tell(opened ? *opened : Failure::fromErrno(EIO));
    pending->name = localName;
    pending->seen = destinationOf(seen);
    pending->sequence = nextSequence();
    pending->done = std::move(done);
    GetRequest request;
    request.sequence = pending->sequence;
    request.folder = farFolder;
    request.name = farName;
    // Size and time are filled in together, and only when known, since the far side compares both
    // as soon as the size is not negative.
    if (seen && seen->sourceSizeBytes >= 0) {
        request.sizeBytes = seen->sourceSizeBytes;
        request.modifiedNs = seen->sourceModifiedNs;
    }
    const MaybeFailure failure = SendFrame(m_channel, FrameType::Get, Encoded(request));
    sent(std::move(pending), failure);
}

void FarFiles::queueRemove(const QByteArray& farFolder, const QByteArray& farName,
                           const DestinationSeen* seen, Done done)
{
    if (!makeRoom()) {
        if (done)
            done(Outcome{*m_broken, 0, {}});
        return;
    }
    auto pending = std::make_unique<Pending>();
    pending->sequence = nextSequence();
    pending->done = std::move(done);
    RemoveRequest request;
    request.sequence = pending->sequence;
    request.folder = farFolder;
    request.name = farName;
    request.seen = destinationOf(seen);
    const MaybeFailure failure = SendFrame(m_channel, FrameType::Remove, Encoded(request));
    sent(std::move(pending), failure);
}

void FarFiles::queueMove(const QByteArray& fromFolder, const QByteArray& fromName, const QByteArray& toFolder,
                         const QByteArray& toName, const DestinationSeen* seen, Done done)
{
    if (!makeRoom()) {
        if (done)
            done(Outcome{*m_broken, 0, {}});
        return;
    }
    auto pending = std::make_unique<Pending>();
    pending->sequence = nextSequence();
    pending->done = std::move(done);
    MoveRequest request;
    request.sequence = pending->sequence;
    request.fromFolder = fromFolder;
    request.fromName = fromName;
    request.toFolder = toFolder;
    request.toName = toName;
    request.seen = destinationOf(seen);
    const MaybeFailure failure = SendFrame(m_channel, FrameType::Move, Encoded(request));
    sent(std::move(pending), failure);
}

void FarFiles::queueMakeFolder(const QByteArray& farFolder, Done done)
{
    if (!makeRoom()) {
        if (done)
            done(Outcome{*m_broken, 0, {}});
        return;
    }
    auto pending = std::make_unique<Pending>();
    pending->sequence = nextSequence();
    pending->done = std::move(done);
    PayloadWriter request;
    // MakeFolder is written field by field, and the far side reads it back in the same order:
    // first the number, then the folder, with nothing after it.
    request.u32(pending->sequence);
    request.bytes(farFolder);
    const MaybeFailure failure = SendFrame(m_channel, FrameType::MakeFolder, request.payload());
    sent(std::move(pending), failure);
}

void FarFiles::queueFinish(Done done)
{
    if (!makeRoom()) {
        if (done)
            done(Outcome{*m_broken, 0, {}});
        return;
    }
    auto pending = std::make_unique<Pending>();
    pending->kind = Pending::Kind::Finish;
    pending->sequence = nextSequence();
    pending->done = std::move(done);
    PayloadWriter request;
    request.u32(pending->sequence);
    const MaybeFailure failure = SendFrame(m_channel, FrameType::Finish, request.payload());
    sent(std::move(pending), failure);
}

// Runs a queue call and waits for its outcome. The callback refers to locals of this function,
// which holds because wait returns only when no request is pending any more, whether answered or
// failed by broke.
FarFiles::Outcome FarFiles::waitFor(const std::function<void(Done)>& ask)
{
    Outcome outcome;
    bool told = false;
    ask([&](const Outcome& answer) {
        outcome = answer;
        told = true;
    });
    wait();
    // A request that was never told about still must not look like a success, so the outcome gets
    // the reason of the break or, without one, a damaged frame.
    if (!told)
        outcome.failure = m_broken ? *m_broken : DamagedFrame();
    return outcome;
}

// Since this waits for everything pending, the callbacks of requests queued earlier run inside
// this call, before it returns.
FarFiles::Outcome FarFiles::put(const QByteArray& localPath, const QByteArray& farFolder,
                                const QByteArray& farName, const DestinationSeen* seen)
{
    return waitFor([&](Done done) { queuePut(localPath, farFolder, farName, seen, std::move(done)); });
}

FarFiles::Outcome FarFiles::get(const QByteArray& farFolder, const QByteArray& farName,
                                const QByteArray& localFolder, const QByteArray& localName,
                                const DestinationSeen* seen, qsizetype localRootLength)
{
    return waitFor([&](Done done) {
        queueGet(farFolder, farName, localFolder, localName, seen, localRootLength, std::move(done));
    });
}

FarFiles::Outcome FarFiles::remove(const QByteArray& farFolder, const QByteArray& farName,
                                   const DestinationSeen* seen)
{
    return waitFor([&](Done done) { queueRemove(farFolder, farName, seen, std::move(done)); });
}

FarFiles::Outcome FarFiles::move(const QByteArray& fromFolder, const QByteArray& fromName,
                                 const QByteArray& toFolder, const QByteArray& toName,
                                 const DestinationSeen* seen)
{
    return waitFor(
        [&](Done done) { queueMove(fromFolder, fromName, toFolder, toName, seen, std::move(done)); });
}

FarFiles::Outcome FarFiles::makeFolder(const QByteArray& farFolder)
{
    return waitFor([&](Done done) { queueMakeFolder(farFolder, std::move(done)); });
}

// The outcome covers both sides: the far side's answer comes first, then the local sync done in
// readAnswer.
FarFiles::Outcome FarFiles::finish()
{
    return waitFor([&](Done done) { queueFinish(std::move(done)); });
}
