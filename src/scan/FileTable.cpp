#include "scan/FileTable.h"

#include "session/DateTimeText.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t NameChunkSize = 256 * 1024;

} // namespace

int64_t SizeKBOf(int64_t bytes)
{
    return bytes / 1024 + (bytes % 1024 >= 512 ? 1 : 0);
}

FileTable::FileTable() = default;
FileTable::~FileTable() = default;
FileTable::FileTable(FileTable&&) noexcept = default;
FileTable& FileTable::operator=(FileTable&&) noexcept = default;

uint64_t FileTable::storeName(const char* name, size_t length)
{
    if (length > NameChunkSize || m_chunks.empty() || m_chunkUsed + length > m_chunkSize) {
        m_chunkSize = std::max(length, NameChunkSize);
        m_chunks.push_back(std::make_unique_for_overwrite<char[]>(m_chunkSize));
        m_chunkUsed = 0;
    }
    const uint64_t place = (uint64_t(m_chunks.size() - 1) << 32) | m_chunkUsed;
    if (length > 0)
        std::memcpy(m_chunks.back().get() + m_chunkUsed, name, length);
    m_chunkUsed += length;
    return place;
}

const char* FileTable::nameAt(uint64_t place) const
{
    if (m_chunks.empty())
        return "";
    return m_chunks[place >> 32].get() + (place & 0xffffffffu);
}

uint32_t FileTable::addFolder(uint32_t parent, const char* name, size_t length)
{
    Folder folder;
    folder.parent = parent;
    folder.depth = parent == NoFolder ? 0 : m_folders[parent].depth + 1;
    folder.nameLength = static_cast<uint16_t>(std::min<size_t>(length, UINT16_MAX));
    folder.name = storeName(name, folder.nameLength);
    m_folders.push_back(folder);
    return static_cast<uint32_t>(m_folders.size() - 1);
}

FileTable::Row FileTable::makeRow(uint32_t folder, const char* name, size_t length, int64_t modifiedNs,
                                  int64_t sizeBytes, int16_t copyOrNot, bool isLink)
{
    Row row;
    row.nameLength = static_cast<uint16_t>(std::min<size_t>(length, UINT16_MAX));
    row.name = storeName(name, row.nameLength);
    row.modifiedNs = modifiedNs;
    row.sizeBytes = sizeBytes;
    row.folderAndDone = folder | (isLink ? LinkBit : 0);
    row.copyOrNot = copyOrNot;
    return row;
}

void FileTable::appendRows(const std::vector<Row>& rows)
{
    m_rows.insert(m_rows.end(), rows.begin(), rows.end());
}

void FileTable::addRow(const QByteArray& relPath, int64_t modifiedNs, int64_t sizeBytes, int16_t copyOrNot)
{
    // Folders are shared between rows by their path, as a walk would share them.
    uint32_t folder = NoFolder;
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
        for (uint32_t i = folder + 1; i < m_folders.size(); ++i) {
            if (m_folders[i].parent == folder &&
                folderName(i) == std::string_view(part.constData(), part.size())) {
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
                      copyOrNot));
}

std::string_view FileTable::name(size_t row) const
{
    const Row& r = m_rows[row];
    return {nameAt(r.name), r.nameLength};
}

std::string_view FileTable::folderName(uint32_t folder) const
{
    const Folder& f = m_folders[folder];
    return {nameAt(f.name), f.nameLength};
}

QByteArray FileTable::folderPath(uint32_t folder) const
{
    std::vector<uint32_t> chain;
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
    return SizeKBOf(m_rows[row].sizeBytes);
}

QString FileTable::ModifiedText(size_t row, const QLocale& locale, int utcOffsetSeconds) const
{
    return ModifiedTimeText(m_rows[row].modifiedNs, locale, utcOffsetSeconds);
}

QString FileTable::SizeKBText(size_t row, const QLocale& locale) const
{
    return GroupedNumberText(SizeKB(row), locale);
}
