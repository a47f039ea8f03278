/*
 * Puts greetings and frames on a byte stream and takes them off again, and packs the fields of a
 * payload. The frame functions work on any ByteChannel; DescriptorChannel is one over file
 * descriptors, whose loops deal with partial transfers and interrupted calls. A PayloadReader must
 * take fields in the order a PayloadWriter put them, as nothing in the bytes names them. Its
 * bounds are checked in take() alone, and damage once found stays, so a caller can read several
 * fields and ask damaged() once.
 */
#include "remote/Protocol.h"

#include <QCoreApplication>
#include <QtEndian>

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The blank at the end belongs to the word, so that what follows it is the version alone.
const QByteArray GreetingWord("velmora-serve ");
// A greeting is a short line: whatever runs longer is not one.
constexpr size_t MaxGreetingBytes = 64;

} // namespace

MaybeFailure DescriptorChannel::writeAll(const char* data, size_t size)
{
    while (size > 0) {
        // A socket whose reader has gone fails with EPIPE instead of ending
        // the program with SIGPIPE; a pipe needs a plain write.
        ssize_t written = ::send(m_out, data, size, MSG_NOSIGNAL);
        // On a pipe send() fails this way at every pass; written and errno then come from write(),
        // and the checks below apply to whichever call was last.
        if (written < 0 && errno == ENOTSOCK)
            written = ::write(m_out, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return Failure::fromErrno(errno);
        }
        // A call may take only a part: when 4 of 10 bytes are written, the next pass starts 4
        // further on with 6 left.
        data += written;
        size -= size_t(written);
    }
    return std::nullopt;
}

MaybeFailure DescriptorChannel::readExactly(char* data, size_t size)
{
    while (size > 0) {
        const ssize_t got = ::read(m_in, data, size);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return Failure::fromErrno(errno);
        }
        // A read of 0 bytes is the end of the stream, not an error, so the failure is made without
        // an errno; ReceiveFrame goes by that.
        if (got == 0)
            return Failure::withText(QCoreApplication::translate("FarProtocol", "the connection ended"));
        data += got;
        size -= size_t(got);
    }
    return std::nullopt;
}

void PayloadWriter::u32(uint32_t value)
{
    // The value 258 is stored as the bytes 2, 1, 0, 0 on any machine.
    const uint32_t le = qToLittleEndian(value);
    m_bytes.append(reinterpret_cast<const char*>(&le), sizeof le);
}

void PayloadWriter::u64(uint64_t value)
{
    const uint64_t le = qToLittleEndian(value);
    m_bytes.append(reinterpret_cast<const char*>(&le), sizeof le);
}

void PayloadWriter::bytes(const char* data, size_t size)
{
    u32(uint32_t(size));
    m_bytes.append(data, qsizetype(size));
}

const char* PayloadReader::take(size_t size)
{
    // Compared with what is left rather than added to m_at, so a huge length from the stream
    // cannot overflow. With 10 bytes and m_at at 8, a size of 2 passes and 3 does not. After the
    // first miss even a field that would fit is refused.
    if (m_damaged || size > size_t(m_bytes.size() - m_at)) {
        m_damaged = true;
        return nullptr;
    }
    const char* at = m_bytes.constData() + m_at;
    m_at += qsizetype(size);
    return at;
}

uint8_t PayloadReader::u8()
{
    const char* at = take(1);
    return at ? uint8_t(*at) : 0;
}

uint32_t PayloadReader::u32()
{
    const char* at = take(4);
    return at ? qFromLittleEndian<uint32_t>(at) : 0;
}

uint64_t PayloadReader::u64()
{
    const char* at = take(8);
    return at ? qFromLittleEndian<uint64_t>(at) : 0;
}

QByteArray PayloadReader::bytes()
{
    // When the length itself is cut off it reads as 0, but take() still returns null because the
    // damage is set. A true length of 0 gives an empty array too, so only damaged() tells the two
    // apart.
    const uint32_t size = u32();
    const char* at = take(size);
    return at ? QByteArray(at, qsizetype(size)) : QByteArray();
}

MaybeFailure SendGreeting(ByteChannel& channel, uint32_t version)
{
    const QByteArray line = GreetingWord + QByteArray::number(version) + '\n';
    return channel.writeAll(line.constData(), size_t(line.size()));
}

MaybeFailure ReceiveGreeting(ByteChannel& channel)
{
    QByteArray line;
    char byte = 0;
    // Read one byte at a time, because anything taken beyond the newline would be missing from the
    // first frame.
    while (line.size() < qsizetype(MaxGreetingBytes)) {
        if (MaybeFailure failure = channel.readExactly(&byte, 1)) {
            if (line.isEmpty())
                return Failure::withText(
                    QCoreApplication::translate("FarProtocol", "the far side ended without a greeting (%1)")
                        .arg(failure->text),
                    failure->error);
            // What did arrive is kept, so that the message below can quote it, for instance an
            // error text from the far shell.
            break;
        }
        if (byte == '\n')
            break;
        line.append(byte);
    }
    bool number = false;
    const uint32_t version =
        line.startsWith(GreetingWord) ? line.mid(GreetingWord.size()).toUInt(&number) : 0;
    // The newline is required even when the number reads well: a stream that ends after
    // "velmora-serve 2" may have lost further digits. A line that reached the size limit fails
    // here in the same way.
    if (!number || byte != '\n')
        return Failure::withText(QCoreApplication::translate("FarProtocol",
                                                             "the far side is no velmora-cli serve: it "
                                                             "answered \"%1\"")
                                     .arg(QString::fromUtf8(line)));
    if (version != FarProtocol::Version)
        return Failure::withText(QCoreApplication::translate("FarProtocol",
                                                             "the far side speaks protocol version %1 and "
                                                             "this side version %2: both computers need the "
                                                             "same version of Velmora Backup")
                                     .arg(version)
                                     .arg(FarProtocol::Version));
    return std::nullopt;
}

MaybeFailure SendFrame(ByteChannel& channel, FarProtocol::FrameType type, const QByteArray& payload)
{
    // Refused before anything is written, so the stream stays usable; ReceiveFrame would turn such
    // a length down anyway.
    if (size_t(payload.size()) > FarProtocol::MaxPayloadBytes)
        return Failure::withText(
            QCoreApplication::translate("FarProtocol", "a frame of %1 bytes, more than the %2 allowed")
                .arg(payload.size())
                .arg(FarProtocol::MaxPayloadBytes),
            EMSGSIZE);
    QByteArray frame;
    // Four bytes of length and one of type come before the payload: 3 bytes of payload make a
    // frame of 8.
    frame.reserve(5 + payload.size());
    const uint32_t length = qToLittleEndian(uint32_t(payload.size()));
    frame.append(reinterpret_cast<const char*>(&length), sizeof length);
    frame.append(char(type));
    frame.append(payload);
    return channel.writeAll(frame.constData(), size_t(frame.size()));
}

MaybeFailure ReceiveFrame(ByteChannel& channel, Frame& frame, bool* endedBetweenFrames)
{
    char header[5];
    // The first byte is read alone, so that a stream ending between two frames can be told from
    // one that breaks off inside a header.
    if (MaybeFailure failure = channel.readExactly(header, 1)) {
        // Written only when this first read fails, so the caller has to set it to false
        // beforehand.
        if (endedBetweenFrames)
            *endedBetweenFrames = failure->error == 0;
        return failure;
    }
    if (MaybeFailure failure = channel.readExactly(header + 1, sizeof header - 1))
        return failure;
    const uint32_t length = qFromLittleEndian<uint32_t>(header);
    // Checked before the resize below, so that a damaged length does not lead to a huge
    // allocation.
    if (length > FarProtocol::MaxPayloadBytes)
        return Failure::withText(
            QCoreApplication::translate("FarProtocol", "a frame of %1 bytes, more than the %2 allowed")
                .arg(length)
                .arg(FarProtocol::MaxPayloadBytes),
            EMSGSIZE);
    // A number that is no known type passes here; the caller compares the type with those it
    // expects.
    frame.type = FarProtocol::FrameType(uint8_t(header[4]));
    frame.payload.resize(qsizetype(length));
    if (MaybeFailure failure = channel.readExactly(frame.payload.data(), length))
        return Failure::withText(
            QCoreApplication::translate("FarProtocol", "the connection ended in the middle of a frame (%1)")
                .arg(failure->text),
            failure->error);
    return std::nullopt;
}

Failure DamagedFrame()
{
    return Failure::withText(QCoreApplication::translate("FarProtocol", "the far side sent a damaged frame"));
}
