/*
 * Stores the files and folders of a walk in parallel arrays, with the name bytes packed into
 * chunks, and finds rows by folder and folded name through a hash index. Folders come first, since
 * a row refers to its folder by number; a row is then made, which stores its name, and appended,
 * which gives it its row number. Paths are put together on demand by climbing the parents. The
 * index is built over the finished rows, and a lookup rebuilds it if rows were appended since.
 */
#include "scan/FileTable.h"

#include "platform/NameFolding.h"
#include "session/DateTimeText.h"

#include <algorithm>
#include <cstring>

namespace {

// Names are stored in chunks of this size; a name (at most 65535 bytes) never
// spans two. A name's place is its chunk, its offset in it and its length.
constexpr int ChunkBits = 18;
constexpr size_t NameChunkSize = size_t(1) << ChunkBits;
constexpr size_t MaxNameLength = UINT16_MAX;

// From the low end: 16 bits of length, 18 bits of offset, then the chunk number. Chunk 1, offset
// 5, length 3 becomes ((1 << 18 | 5) << 16) | 3, which nameAt takes apart again.
uint64_t placeOf(size_t chunk, size_t offset, size_t length)
{
    return (((uint64_t(chunk) << ChunkBits) | offset) << 16) | length;
}

// The slot a hash starts at among count slots.
size_t slotOf(uint64_t hash, size_t count)
{
    // Scales the upper half of the hash to 0..count-1 without a division: an upper half of
    // 0x80000000 with 6 slots gives slot 3.
    return size_t((uint64_t(uint32_t(hash >> 32)) * count) >> 32);
}

// Bits of the hash the slot does not come from: names that fold alike have
// the same tag, and most others not.
uint8_t tagOf(uint64_t hash)
{
    return uint8_t(hash);
}

} // namespace

int64_t SizeKBOf(int64_t bytes)
{
    // 1535 bytes leave a remainder of 511 and give 1; 1536 leave 512 and give 2.
    return bytes / 1024 + (bytes % 1024 >= 512 ? 1 : 0);
}

FileTable::FileTable() = default;
FileTable::~FileTable() = default;
FileTable::FileTable(FileTable&&) noexcept = default;
FileTable& FileTable::operator=(FileTable&&) noexcept = default;

uint64_t FileTable::storeName(const char* name, size_t length)
{
    // A longer name is cut, as its length has to fit the 16 bits of the place.
    length = std::min(length, MaxNameLength);
    // A name that does not fit in the rest of the chunk starts a new one, and the rest stays
    // unused.
    if (m_chunks.empty() || m_chunkUsed + length > NameChunkSize) {
        m_chunks.push_back(std::make_unique_for_overwrite<char[]>(NameChunkSize));
        m_chunkUsed = 0;
    }
    const uint64_t place = placeOf(m_chunks.size() - 1, m_chunkUsed, length);
    if (length > 0)
        std::memcpy(m_chunks.back().get() + m_chunkUsed, name, length);
    m_chunkUsed += length;
    return place;
}

// The view points into the chunk itself, so it holds while rows are added but not beyond the life
// of the store.
std::string_view FileTable::nameAt(uint64_t place) const
{
    const size_t length = place & 0xffff;
    if (length == 0)
        return {};
    const uint64_t at = place >> 16;
    return {m_chunks[at >> ChunkBits].get() + (at & (NameChunkSize - 1)), length};
}

uint32_t FileTable::addFolder(uint32_t parent, const char* name, size_t length)
{
    Folder folder;
    folder.parent = parent;
    folder.name = storeName(name, length);
    m_folders.push_back(folder);
    return static_cast<uint32_t>(m_folders.size() - 1);
}

// The name goes into the store at once, so the row fits only this table, and a row never appended
// still leaves its name bytes behind. Rows may be appended in another order than they were made.
FileTable::Row FileTable::makeRow(uint32_t folder, const char* name, size_t length, int64_t modifiedNs,
                                  int64_t sizeBytes, int16_t copyOrNot, bool isLink, uint64_t inode)
{
    Row row;
    row.inode = inode;
    row.name = storeName(name, length);
    row.modifiedNs = modifiedNs;
    row.sizeBytes = sizeBytes;
    // The mask keeps the folder number out of the two top bits, which hold the link and Done
    // marks.
    row.folderAndFlags = (folder & FolderMask) | (isLink ? LinkBit : 0);
    row.copyOrNot = copyOrNot;
    return row;
}

void FileTable::appendRow(const Row& row)
{
    // This has to come before the arrays grow, while count() is still the number of the new row.
    // Flags 1, 1, 0 give the runs (0, 1) and (2, 0).
    if (m_copyOrNot.empty() || m_copyOrNot.back().second != row.copyOrNot)
        m_copyOrNot.emplace_back(count(), row.copyOrNot);
    m_names.push_back(row.name);
    m_modified.push_back(row.modifiedNs);
    m_sizes.push_back(row.sizeBytes);
    m_folderAndFlags.push_back(row.folderAndFlags);
    m_inodes.push_back(row.inode);
}

void FileTable::appendRows(const std::vector<Row>& rows)
{
    for (const Row& row : rows)
        appendRow(row);
}

void FileTable::addRow(const QByteArray& relPath, int64_t modifiedNs, int64_t sizeBytes, int16_t copyOrNot,
                       uint64_t inode)
{
    // Folders are shared between rows by their path, as a walk would share them.
    uint32_t folder = NoFolder;
    // The first root found takes the row; one is made if the table has none.
    for (uint32_t i = 0; i < m_folders.size(); ++i) {
        if (m_folders[i].parent == NoFolder) {
            folder = i;
            break;
        }
    }
    if (folder == NoFolder)
        folder = addFolder(NoFolder, "", 0);
    qsizetype start = 0;
    for (;;) {
        const qsizetype slash = relPath.indexOf('/', start);
        if (slash < 0)
            break;
        const QByteArray part = relPath.mid(start, slash - start);
        uint32_t child = NoFolder;
        // A child is added after its parent, so its number is higher and the search can start
        // behind the folder.
        for (uint32_t i = folder + 1; i < m_folders.size(); ++i) {
            if (m_folders[i].parent == folder &&
                folderName(i) == std::string_view(part.constData(), size_t(part.size()))) {
                child = i;
                break;
            }
        }
        folder =
            child != NoFolder ? child : addFolder(folder, part.constData(), static_cast<size_t>(part.size()));
        start = slash + 1;
    }
    const QByteArray name = relPath.mid(start);
    appendRow(makeRow(folder, name.constData(), static_cast<size_t>(name.size()), modifiedNs, sizeBytes,
                      copyOrNot, false, inode));
}

int16_t FileTable::CopyOrNot(size_t row) const
{
    // Finds the first run that begins after the row; the one before it holds the flag. With runs
    // (0, 1) and (2, 0), row 1 stops at the second run and gets flag 1.
    const auto after =
        std::upper_bound(m_copyOrNot.begin(), m_copyOrNot.end(), row,
                         [](size_t r, const std::pair<size_t, int16_t>& run) { return r < run.first; });
    return after == m_copyOrNot.begin() ? 0 : std::prev(after)->second;
}

QByteArray FileTable::folderPath(uint32_t folder) const
{
    std::vector<uint32_t> chain;
    // Climbs until the root, which is not put in the chain, so its own name never shows in a path.
    // The chain runs from the deepest folder up and is read backwards below.
    for (uint32_t f = folder; f != NoFolder && m_folders[f].parent != NoFolder; f = m_folders[f].parent)
        chain.push_back(f);
    QByteArray path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!path.isEmpty())
            path += '/';
        const std::string_view part = folderName(*it);
        path.append(part.data(), static_cast<qsizetype>(part.size()));
    }
    return path;
}

QByteArray FileTable::RelPath(size_t row) const
{
    QByteArray path = folderPath(folderOf(row));
    if (!path.isEmpty())
        path += '/';
    const std::string_view n = name(row);
    path.append(n.data(), static_cast<qsizetype>(n.size()));
    return path;
}

int64_t FileTable::SizeKB(size_t row) const
{
    return SizeKBOf(m_sizes[row]);
}

QString FileTable::ModifiedText(size_t row, const QLocale& locale, int utcOffsetSeconds) const
{
    return ModifiedTimeText(m_modified[row], locale, utcOffsetSeconds);
}

QString FileTable::SizeKBText(size_t row, const QLocale& locale) const
{
    return GroupedNumberText(SizeKB(row), locale);
}

std::pair<size_t, size_t> FileTable::regionOf(uint32_t folder) const
{
    // Folders added since the index was made have no rows in it.
    if (size_t(folder) + 1 >= m_regions.size())
        return {0, 0};
    // The array has one entry more than there are folders, so the last folder's region has an end
    // too.
    return {m_regions[folder], m_regions[folder + 1] - m_regions[folder]};
}

void FileTable::buildIndex() const
{
    const size_t rows = count();
    const size_t folders = m_folders.size();
    // Five slots for three rows in each folder's region, and one more, so that
    // a run of taken slots always ends: short runs, at a few bytes a row.
    std::vector<uint32_t> rowsOf(folders, 0);
    for (size_t row = 0; row < rows; ++row)
        ++rowsOf[folderOf(row)];
    m_regions.assign(folders + 1, 0);
    for (size_t f = 0; f < folders; ++f) {
        const size_t n = rowsOf[f];
        // Three rows get 3 + 2 + 1 = 6 slots, one row gets 2, and a folder without rows gets none.
        m_regions[f + 1] = m_regions[f] + (n == 0 ? 0 : n + n * 2 / 3 + 1);
    }
    rowsOf = {};
    m_slots.assign(m_regions[folders], NoRow);
    m_tags.assign(m_regions[folders], 0);
    m_twins.assign(rows, false);
    for (size_t row = 0; row < rows; ++row) {
        const std::string_view own = name(row);
        const auto [first, size] = regionOf(folderOf(row));
        const uint64_t hash = FoldedNameHash(own.data(), own.size());
        const uint8_t tag = tagOf(hash);
        // Names that fold alike start at the same slot, and no slot is ever freed, so the later
        // row passes the earlier one on its way to a free slot and both are marked.
        size_t slot = slotOf(hash, size);
        // Rows that fold alike in one folder meet in one run of taken slots.
        while (m_slots[first + slot] != NoRow) {
            const uint32_t other = m_slots[first + slot];
            if (m_tags[first + slot] == tag) {
                const std::string_view otherName = name(other);
                if (FoldedNamesEqual(own.data(), own.size(), otherName.data(), otherName.size())) {
                    m_twins[row] = true;
                    m_twins[other] = true;
                }
            }
            // The probe wraps within the folder's region and so never meets rows of another
            // folder.
            slot = slot + 1 == size ? 0 : slot + 1;
        }
        m_slots[first + slot] = uint32_t(row);
        m_tags[first + slot] = tag;
    }
    m_indexedRows = rows;
}

void FileTable::indexIfStale() const
{
    // Comparing counts is enough because rows are only ever appended. The empty check tells an
    // index never built from one built over no rows. Lookups are const yet may rebuild here, so
    // threads that share a table need it indexed beforehand.
    if (m_regions.empty() || m_indexedRows != count())
        buildIndex();
}

bool FileTable::hasTwin(size_t row) const
{
    indexIfStale();
    return m_twins[row];
}

void FileTable::rowsNamedLike(uint32_t folder, std::string_view name, std::vector<uint32_t>* rows,
                              std::vector<std::string_view>* names) const
{
    // Both lists are emptied first, so a folder without rows leaves no results of an earlier call.
    rows->clear();
    names->clear();
    indexIfStale();
    const auto [first, size] = regionOf(folder);
    if (size == 0)
        return;
    const uint64_t hash = FoldedNameHash(name.data(), name.size());
    const uint8_t tag = tagOf(hash);
    // The first free slot ends the search: a matching row would have been put there or earlier.
    for (size_t slot = slotOf(hash, size); m_slots[first + slot] != NoRow;
         slot = slot + 1 == size ? 0 : slot + 1) {
        if (m_tags[first + slot] != tag)
            continue;
        const uint32_t row = m_slots[first + slot];
        const std::string_view other = this->name(row);
        if (FoldedNamesEqual(name.data(), name.size(), other.data(), other.size()))
            rows->push_back(row);
    }
    // In row order, as the names were found.
    std::sort(rows->begin(), rows->end());
    // Gathered after the sort, so that each name stands at the same position as its row.
    for (const uint32_t row : *rows)
        names->push_back(this->name(row));
}

uint32_t FileTable::rowNamed(uint32_t folder, std::string_view name) const
{
    indexIfStale();
    const auto [first, size] = regionOf(folder);
    if (size == 0)
        return NoRow;
    // A name that is exactly another folds like it, so it is in the same run
    // of slots, with the same tag.
    const uint64_t hash = FoldedNameHash(name.data(), name.size());
    const uint8_t tag = tagOf(hash);
    for (size_t slot = slotOf(hash, size); m_slots[first + slot] != NoRow;
         slot = slot + 1 == size ? 0 : slot + 1) {
        if (m_tags[first + slot] != tag)
            continue;
        const uint32_t row = m_slots[first + slot];
        // Compares the exact bytes, so a name that differs only in case is passed by. Rows were
        // put in by rising number, so of several with the same name the lowest is found.
        if (this->name(row) == name)
            return row;
    }
    return NoRow;
}
