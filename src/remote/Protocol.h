#pragma once

#include "platform/Failure.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

// The conversation between this computer (the near side) and `velmora-cli
// serve` on another one (the far side), over ssh's standard input and output.
//
// Each side first sends its greeting, "velmora-serve <version>\n", and reads
// the other's; a side of another version is refused. Then the near side sends
// requests and the far side answers each, in the order asked, so that several
// requests can be on their way at once. Everything after the greetings is a
// frame: a u32 payload length, a u8 frame type, then the payload. Numbers are
// little-endian; a path or a name is a u32 length and its bytes as the file
// system has them, never converted to text.
//
// The requests that change files each begin with a u32 sequence number the
// near side gives them, and their answer carries it back: the near side sends
// a window of them before it reads the first answer, so that many small files
// do not cost a round trip each, and checks that the answers come in order.
namespace FarProtocol {

// Both sides come from the same build: the version only tells two builds
// apart. 2: the requests that change files.
constexpr uint32_t Version = 2;
// No frame's payload is larger: a length beyond it is refused as damage
// rather than read into memory.
constexpr uint32_t MaxPayloadBytes = 16u << 20;
// A side's batches of walk records are sent once this full.
constexpr uint32_t BatchBytes = 64u << 10;
// A file's data travels in frames of this much (the last one less).
constexpr uint32_t DataChunkBytes = 4u << 20;

enum class FrameType : uint8_t {
    // Requests.
    // The far folder's identity and file system (no payload).
    StatRoot = 1,
    // A walk: bytes folder below the far root ("" for the root), u8 WalkFlags.
    Walk = 2,
    // A file to write: u32 sequence, bytes folder, bytes name, i64 size,
    // i64 mtime ns, i64 atime ns, u32 mode, then what the scan saw at the
    // destination (u8 seen, u8 existed, i64 size, i64 mtime ns). Its data
    // follows in Data frames, then DataEnd.
    Put = 3,
    // A piece of a file's data, in either direction (raw bytes).
    Data = 4,
    // The end of a file's data from the near side: u8 whole (0: the near side
    // gave up on the file, which is then not written).
    DataEnd = 5,
    // A file to read: u32 sequence, bytes folder, bytes name, i64 size and
    // i64 mtime ns the near side saw (size -1: not checked).
    Get = 6,
    // u32 sequence, bytes folder, bytes name, then what was seen (u8 seen,
    // i64 size, i64 mtime ns): only that file is removed.
    Remove = 7,
    // u32 sequence, bytes from folder, bytes from name, bytes to folder,
    // bytes to name, then what was seen of the file (as Remove).
    Move = 8,
    // u32 sequence, bytes folder: made one level at a time below the root.
    MakeFolder = 9,
    // u32 sequence: everything written so far made durable.
    Finish = 10,

    // Answers.
    // u8 exists, u8 isFolder, u64 device, u64 inode, i64 time step in ns,
    // u8 TimeFlags, u8 keepsFileNumbers, i32 errno of the status query.
    RootState = 16,
    // Records of a walk in the order the walk met them (WalkRecord).
    WalkRecords = 17,
    // The end of a walk: u8 whether its folder could be opened, i32 errno.
    WalkEnd = 18,
    // A request the far side would not carry out: i32 errno, bytes text.
    Refused = 19,
    // A request carried out: u32 sequence, i64 size of the file written or
    // read, bytes the name written (its own spelling; empty for none).
    Done = 20,
    // A request that failed: u32 sequence, i32 errno, bytes text.
    Failed = 21,
    // The file a Get asked for, before its data (Data frames, then Done or
    // Failed): u32 sequence, i64 size, i64 mtime ns, i64 atime ns, u32 mode.
    GetBegin = 22,
};

enum WalkFlags : uint8_t { SubFolders = 1, KeepLinks = 2 };
enum TimeFlags : uint8_t { DosRange = 1, Fat = 2 };

// The records of a WalkRecords frame, each a u8 kind and its fields. Folders
// are numbered by the far side from 0 (the walk's root) in the order they
// are sent; a parent is always sent before what it holds.
enum class WalkRecord : uint8_t {
    Folder = 1,          // u32 parent, bytes name
    File = 2,            // u32 folder, bytes name, i64 size, i64 mtime ns, u64 inode, u8 isLink
    Unreadable = 3,      // u32 parent, bytes name ("" for parent itself), i32 errno
    Empty = 4,           // u32 folder
    MountPoint = 5,      // u32 parent, bytes name
    LinkNotFollowed = 6, // u32 parent, bytes name
    PassedOver = 7,      // u32 parent, bytes name, u8 FolderWalkVisitor::PassedOver
    Unexaminable = 8,    // u32 parent, bytes name, i32 errno
};

} // namespace FarProtocol

// One end of the byte stream under a conversation.
class ByteChannel
{
public:
    virtual ~ByteChannel() = default;
    virtual MaybeFailure writeAll(const char* data, size_t size) = 0;
    // Exactly size bytes: a failure when the stream ends before them.
    virtual MaybeFailure readExactly(char* data, size_t size) = 0;
};

// A byte stream over file descriptors (a pipe pair, a socket, standard input
// and output), read and written as they block. The descriptors stay the
// caller's.
class DescriptorChannel final : public ByteChannel
{
public:
    DescriptorChannel(int readFrom, int writeTo) : m_in(readFrom), m_out(writeTo) {}
    MaybeFailure writeAll(const char* data, size_t size) override;
    MaybeFailure readExactly(char* data, size_t size) override;

private:
    int m_in;
    int m_out;
};

// The payload of a frame, field by field.
class PayloadWriter
{
public:
    void u8(uint8_t value) { m_bytes.append(char(value)); }
    void u32(uint32_t value);
    void i32(int32_t value) { u32(uint32_t(value)); }
    void u64(uint64_t value);
    void i64(int64_t value) { u64(uint64_t(value)); }
    void bytes(const char* data, size_t size);
    void bytes(const QByteArray& data) { bytes(data.constData(), size_t(data.size())); }

    const QByteArray& payload() const { return m_bytes; }
    size_t size() const { return size_t(m_bytes.size()); }
    void clear() { m_bytes.clear(); }

private:
    QByteArray m_bytes;
};

// Reads a payload field by field. A field that runs past the payload's end
// reads as zero or empty and marks the reader damaged.
class PayloadReader
{
public:
    explicit PayloadReader(const QByteArray& payload) : m_bytes(payload) {}
    uint8_t u8();
    uint32_t u32();
    int32_t i32() { return int32_t(u32()); }
    uint64_t u64();
    int64_t i64() { return int64_t(u64()); }
    QByteArray bytes();

    bool damaged() const { return m_damaged; }
    bool atEnd() const { return m_at >= m_bytes.size(); }

private:
    const char* take(size_t size);

    const QByteArray& m_bytes;
    qsizetype m_at = 0;
    bool m_damaged = false;
};

struct Frame
{
    FarProtocol::FrameType type = FarProtocol::FrameType::Refused;
    QByteArray payload;
};

// "velmora-serve <version>\n" with this program's version (or another, for tests).
MaybeFailure SendGreeting(ByteChannel& channel, uint32_t version = FarProtocol::Version);
// Reads the other side's greeting: a failure that names both versions when
// they differ, and what came instead when it is no greeting.
MaybeFailure ReceiveGreeting(ByteChannel& channel);
MaybeFailure SendFrame(ByteChannel& channel, FarProtocol::FrameType type, const QByteArray& payload);
// The next frame; a failure when the stream ends or breaks before its end,
// or when its length is beyond MaxPayloadBytes. endedBetweenFrames, when
// given, tells a stream that ended where a frame would have begun.
MaybeFailure ReceiveFrame(ByteChannel& channel, Frame& frame, bool* endedBetweenFrames = nullptr);
// A frame's payload that does not read as its type says.
Failure DamagedFrame();
