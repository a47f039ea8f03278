#include "memory/SqlStatement.h"
#include "memory/SyncMemory.h"

#include <QCoreApplication>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace {

// An entry's record as one blob: a mark, the number of files, then per file
// the length of its path (its top bit set where the sides spell the name
// otherwise, RecordedFile::namesDiffer), the path, and its size, time and
// number (inode) on each side (-1 for a side without it), little-endian.
// The first form, still read, kept no numbers.
constexpr char RecordMark[4] = {'V', 'R', 'C', '2'};
constexpr char FirstRecordMark[4] = {'V', 'R', 'C', '1'};
constexpr size_t RecordHeaderBytes = sizeof(RecordMark) + 8;
constexpr size_t FileFixedBytes = 4 + 6 * 8;
constexpr size_t FirstFileFixedBytes = 4 + 4 * 8;
constexpr quint32 NamesDifferBit = 0x80000000u;
// Pieces a blob is written and read in.
constexpr size_t PieceBytes = 1 << 16;

void putState(char* at, const FileState& state)
{
    qToLittleEndian<qint64>(state.present() ? state.sizeBytes : -1, at);
    qToLittleEndian<qint64>(state.present() ? state.modifiedNs : 0, at + 8);
    qToLittleEndian<quint64>(state.present() ? state.inode : 0, at + 16);
}

FileState stateAt(const char* at, bool withInode)
{
    const qint64 size = qFromLittleEndian<qint64>(at);
    if (size < 0)
        return {};
    return {size, qFromLittleEndian<qint64>(at + 8), withInode ? qFromLittleEndian<quint64>(at + 16) : 0};
}

bool isRecordMark(const char* header)
{
    return std::equal(RecordMark, RecordMark + sizeof(RecordMark), header) ||
           std::equal(FirstRecordMark, FirstRecordMark + sizeof(FirstRecordMark), header);
}

} // namespace

bool SyncMemory::readRecordCount(qint64 entryRow, quint64* count)
{
    sqlite3_blob* blob = nullptr;
    char header[RecordHeaderBytes];
    const bool read = sqlite3_blob_open(m_db, "main", "entries", "record", entryRow, 0, &blob) == SQLITE_OK &&
                      sqlite3_blob_bytes(blob) >= int(RecordHeaderBytes) &&
                      sqlite3_blob_read(blob, header, int(RecordHeaderBytes), 0) == SQLITE_OK;
    sqlite3_blob_close(blob);
    if (!read || !isRecordMark(header))
        return false;
    *count = qFromLittleEndian<quint64>(header + sizeof(RecordMark));
    return true;
}

MaybeFailure SyncMemory::writeRecordBlob(qint64 entryRow, const std::vector<RecordedFile>& files)
{
    qint64 pathBytes = 0;
    for (const RecordedFile& file : files)
        pathBytes += file.relPath.size();
    const qint64 total = qint64(RecordHeaderBytes) + qint64(FileFixedBytes * files.size()) + pathBytes;
    if (total > sqlite3_limit(m_db, SQLITE_LIMIT_LENGTH, -1))
        return failure(QT_TRANSLATE_NOOP("SyncMemory", "written"),
                       QCoreApplication::translate("SyncMemory", "the record of this entry is too large"));
    // The counts go with the blob: they tell it from one an older version
    // left behind, and size the table a scan reads it into.
    SqlStatement room(
        m_db, "UPDATE entries SET record = zeroblob(?2), file_count = ?3, path_bytes = ?4 WHERE id = ?1");
    room.bind(1, entryRow);
    room.bind(2, total);
    room.bind(3, qint64(files.size()));
    room.bind(4, pathBytes);
    if (!room.ok() || !room.run())
        return failure(QT_TRANSLATE_NOOP("SyncMemory", "written"));
    sqlite3_blob* blob = nullptr;
    if (sqlite3_blob_open(m_db, "main", "entries", "record", entryRow, 1, &blob) != SQLITE_OK) {
        sqlite3_blob_close(blob);
        return failure(QT_TRANSLATE_NOOP("SyncMemory", "written"));
    }
    std::string piece;
    piece.reserve(PieceBytes + FileFixedBytes);
    int offset = 0;
    bool ok = true;
    auto flush = [&] {
        if (ok && !piece.empty())
            ok = sqlite3_blob_write(blob, piece.data(), int(piece.size()), offset) == SQLITE_OK;
        offset += int(piece.size());
        piece.clear();
    };
    char fixed[FileFixedBytes];
    piece.append(RecordMark, sizeof(RecordMark));
    qToLittleEndian<quint64>(files.size(), fixed);
    piece.append(fixed, 8);
    for (const RecordedFile& file : files) {
        qToLittleEndian<quint32>(quint32(file.relPath.size()) | (file.namesDiffer ? NamesDifferBit : 0),
                                 fixed);
        putState(fixed + 4, file.source);
        putState(fixed + 28, file.target);
        piece.append(fixed, 4);
        piece.append(file.relPath.constData(), size_t(file.relPath.size()));
        piece.append(fixed + 4, FileFixedBytes - 4);
        if (piece.size() >= PieceBytes)
            flush();
    }
    flush();
    ok = sqlite3_blob_close(blob) == SQLITE_OK && ok;
    return ok ? std::nullopt : failure(QT_TRANSLATE_NOOP("SyncMemory", "written"));
}

MaybeFailure SyncMemory::readRecordBlob(qint64 entryRow, RecordTable* files)
{
    // An entry no run has recorded yet (one that only Undo steps name) has
    // the record of no file.
    SqlStatement none(m_db, "SELECT record IS NULL FROM entries WHERE id = ?1");
    none.bind(1, entryRow);
    if (!none.ok() || none.step() != SQLITE_ROW)
        return failure(QT_TRANSLATE_NOOP("SyncMemory", "read"));
    if (none.integer(0) != 0)
        return std::nullopt;
    sqlite3_blob* blob = nullptr;
    if (sqlite3_blob_open(m_db, "main", "entries", "record", entryRow, 0, &blob) != SQLITE_OK) {
        sqlite3_blob_close(blob);
        return failure(QT_TRANSLATE_NOOP("SyncMemory", "read"));
    }
    const qint64 total = sqlite3_blob_bytes(blob);
    // Reads the next n bytes of the blob, a piece at a time, into a buffer
    // that is not cleared first: each piece is read over at once.
    std::unique_ptr<char[]> piece;
    size_t capacity = 0;
    size_t filled = 0;
    size_t used = 0;
    qint64 offset = 0;
    auto take = [&](size_t n) -> const char* {
        if (filled - used < n) {
            const size_t kept = filled - used;
            const qint64 more = std::min<qint64>(total - offset, qint64(std::max(n, PieceBytes)));
            if (more < qint64(n - kept))
                return nullptr;
            const size_t needed = kept + size_t(more);
            if (needed > capacity) {
                std::unique_ptr<char[]> larger = std::make_unique_for_overwrite<char[]>(needed);
                if (kept > 0)
                    std::memcpy(larger.get(), piece.get() + used, kept);
                piece = std::move(larger);
                capacity = needed;
            } else if (kept > 0) {
                std::memmove(piece.get(), piece.get() + used, kept);
            }
            filled = kept;
            used = 0;
            if (sqlite3_blob_read(blob, piece.get() + filled, int(more), int(offset)) != SQLITE_OK)
                return nullptr;
            filled += size_t(more);
            offset += more;
        }
        const char* at = piece.get() + used;
        used += n;
        return at;
    };
    bool ok = false;
    if (const char* header = take(RecordHeaderBytes); header && isRecordMark(header)) {
        const bool withInodes = std::equal(RecordMark, RecordMark + sizeof(RecordMark), header);
        const size_t fixedBytes = withInodes ? FileFixedBytes : FirstFileFixedBytes;
        const size_t stateBytes = withInodes ? 24 : 16;
        const quint64 count = qFromLittleEndian<quint64>(header + sizeof(RecordMark));
        // Each file takes at least its fixed part: a count past that is damage.
        ok = count <= quint64(total) / fixedBytes;
        for (quint64 i = 0; ok && i < count; ++i) {
            const char* lengthAt = take(4);
            const quint32 lengthField = lengthAt ? qFromLittleEndian<quint32>(lengthAt) : 0;
            const size_t length = lengthField & ~NamesDifferBit;
            // The path and the states in one take: a later take may move the piece.
            const char* file = lengthAt ? take(length + fixedBytes - 4) : nullptr;
            if (!file) {
                ok = false;
                break;
            }
            files->add(std::string_view(file, length), stateAt(file + length, withInodes),
                       stateAt(file + length + stateBytes, withInodes), (lengthField & NamesDifferBit) != 0);
        }
        ok = ok && offset == total && used == filled;
    }
    sqlite3_blob_close(blob);
    if (!ok) {
        *files = RecordTable();
        return failure(QT_TRANSLATE_NOOP("SyncMemory", "read"),
                       QCoreApplication::translate("SyncMemory", "the record of this entry is damaged"));
    }
    return std::nullopt;
}
