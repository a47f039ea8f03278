/*
 * Turns the requests that put, get, remove and move files, a file's facts and the answers into
 * frame payloads, and reads them back. Fields are written bare, one after another, so an encoder
 * and its decoder must list the same fields in the same order and change together. The decoders
 * fill the caller's object as they read and judge the payload only at the end, so after false the
 * object may be half filled. They do not look at the paths they read: that is left to the two name
 * checks near the end.
 */
#include "remote/FarRequests.h"

#include "remote/Protocol.h"

#include <QCoreApplication>

#include <cerrno>

namespace {

// withExisted has to be the same here and in readSeen for a given request, or the fields after it
// shift by one byte. Put passes true; remove and move pass false.
void writeSeen(PayloadWriter& writer, const FarSeen& seen, bool withExisted)
{
    writer.u8(seen.seen ? 1 : 0);
    if (withExisted)
        writer.u8(seen.existed ? 1 : 0);
    writer.i64(seen.sizeBytes);
    writer.i64(seen.modifiedNs);
}

// Without the extra byte, existed follows seen: a remove sent with seen 1 arrives with both true,
// one sent with 0 with both false.
void readSeen(PayloadReader& reader, FarSeen& seen, bool withExisted)
{
    seen.seen = reader.u8() != 0;
    // A file that is to be removed or moved was there when seen.
    seen.existed = withExisted ? reader.u8() != 0 : seen.seen;
    seen.sizeBytes = reader.i64();
    seen.modifiedNs = reader.i64();
}

void writeFacts(PayloadWriter& writer, const FarFileFacts& facts)
{
    writer.i64(facts.sizeBytes);
    writer.i64(facts.modifiedNs);
    writer.i64(facts.accessedNs);
    writer.u32(facts.mode);
}

void readFacts(PayloadReader& reader, FarFileFacts& facts)
{
    facts.sizeBytes = reader.i64();
    facts.modifiedNs = reader.i64();
    facts.accessedNs = reader.i64();
    facts.mode = reader.u32();
}

// Bytes left over count against a payload as much as damage does, so a field added to an encoder
// alone makes its decoder fail instead of being passed over.
bool whole(const PayloadReader& reader)
{
    return !reader.damaged() && reader.atEnd();
}

} // namespace

// The destination is written with existed, because a put may go where the scan saw no file; that
// case must stay apart from a destination not seen.
QByteArray Encoded(const PutRequest& request)
{
    PayloadWriter writer;
    writer.u32(request.sequence);
    writer.bytes(request.folder);
    writer.bytes(request.name);
    writeFacts(writer, request.facts);
    writeSeen(writer, request.destination, true);
    return writer.payload();
}

QByteArray Encoded(const GetRequest& request)
{
    PayloadWriter writer;
    writer.u32(request.sequence);
    writer.bytes(request.folder);
    writer.bytes(request.name);
    writer.i64(request.sizeBytes);
    writer.i64(request.modifiedNs);
    return writer.payload();
}

QByteArray Encoded(const RemoveRequest& request)
{
    PayloadWriter writer;
    writer.u32(request.sequence);
    writer.bytes(request.folder);
    writer.bytes(request.name);
    writeSeen(writer, request.seen, false);
    return writer.payload();
}

QByteArray Encoded(const MoveRequest& request)
{
    PayloadWriter writer;
    writer.u32(request.sequence);
    writer.bytes(request.fromFolder);
    writer.bytes(request.fromName);
    writer.bytes(request.toFolder);
    writer.bytes(request.toName);
    writeSeen(writer, request.seen, false);
    return writer.payload();
}

// FarFileFacts holds no sequence number, so it is passed separately and written first, where the
// requests and answers have theirs.
QByteArray EncodedFacts(uint32_t sequence, const FarFileFacts& facts)
{
    PayloadWriter writer;
    writer.u32(sequence);
    writeFacts(writer, facts);
    return writer.payload();
}

// The payload has one of two layouts and no mark of which. The frame's type must be chosen from
// the same answer.failure, since DecodeAnswer relies on its done flag.
QByteArray Encoded(const FarAnswer& answer)
{
    PayloadWriter writer;
    writer.u32(answer.sequence);
    if (answer.failure) {
        writer.i32(answer.failure->error);
        writer.bytes(answer.failure->text.toUtf8());
    } else {
        writer.i64(answer.sizeBytes);
        writer.bytes(answer.name);
    }
    return writer.payload();
}

bool Decode(const QByteArray& payload, PutRequest& request)
{
    PayloadReader reader(payload);
    request.sequence = reader.u32();
    request.folder = reader.bytes();
    request.name = reader.bytes();
    readFacts(reader, request.facts);
    readSeen(reader, request.destination, true);
    return whole(reader);
}

bool Decode(const QByteArray& payload, GetRequest& request)
{
    PayloadReader reader(payload);
    request.sequence = reader.u32();
    request.folder = reader.bytes();
    request.name = reader.bytes();
    request.sizeBytes = reader.i64();
    request.modifiedNs = reader.i64();
    return whole(reader);
}

bool Decode(const QByteArray& payload, RemoveRequest& request)
{
    PayloadReader reader(payload);
    request.sequence = reader.u32();
    request.folder = reader.bytes();
    request.name = reader.bytes();
    readSeen(reader, request.seen, false);
    return whole(reader);
}

bool Decode(const QByteArray& payload, MoveRequest& request)
{
    PayloadReader reader(payload);
    request.sequence = reader.u32();
    request.fromFolder = reader.bytes();
    request.fromName = reader.bytes();
    request.toFolder = reader.bytes();
    request.toName = reader.bytes();
    readSeen(reader, request.seen, false);
    return whole(reader);
}

bool DecodeFacts(const QByteArray& payload, uint32_t& sequence, FarFileFacts& facts)
{
    PayloadReader reader(payload);
    sequence = reader.u32();
    readFacts(reader, facts);
    return whole(reader);
}

bool DecodeAnswer(const QByteArray& payload, bool done, FarAnswer& answer)
{
    PayloadReader reader(payload);
    answer.sequence = reader.u32();
    if (done) {
        // An answer object used again could still hold an earlier failure, which would turn this
        // success into one.
        answer.failure.reset();
        answer.sizeBytes = reader.i64();
        answer.name = reader.bytes();
    } else {
        // This branch leaves sizeBytes and name as they were; they mean something only when there
        // is no failure.
        const int error = reader.i32();
        answer.failure = Failure::withText(QString::fromUtf8(reader.bytes()), error);
    }
    return whole(reader);
}

bool IsFolderBelowRoot(const QByteArray& folder)
{
    // Must come before the split: splitting "" gives one empty name, which IsPlainName refuses,
    // and the root itself would be turned down.
    if (folder.isEmpty())
        return true;
    if (folder.startsWith('/') || folder.contains('\0'))
        return false;
    // "a/b" gives "a" and "b" and passes; "a/" gives "a" and "", and "a/../b" holds "..", so both
    // fail.
    for (const QByteArray& name : folder.split('/')) {
        // "a/./b" and "a//b" name nothing wrong, but no walk gives them:
        // a request with them is damaged.
        if (!IsPlainName(name))
            return false;
    }
    return true;
}

bool IsPlainName(const QByteArray& name)
{
    // A QByteArray can hold a NUL, but a system call ends the name there: "a\0b" would be opened
    // as "a".
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') && !name.contains('\0');
}

Failure OutsideTheFolder(const QByteArray& path, const QByteArray& root)
{
    return Failure::withText(QCoreApplication::translate("FarServer",
                                                         "\"%1\" is not inside %2: the far side takes no "
                                                         "absolute path, no \"..\" and no symbolic link")
                                 .arg(QString::fromUtf8(path), QString::fromUtf8(root)),
                             EPERM);
}
