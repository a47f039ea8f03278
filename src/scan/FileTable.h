#pragma once

#include <QByteArray>
#include <QLocale>
#include <QString>

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

// The files found under one root: per row the path below the root (RelPath),
// the last-write time (Modified), the size (SizeKB), the copy flag of the
// enumeration (CopyOrNot) and the comparison's Done mark. Rows are kept
// compact: a folder number and the name's place in a shared store of names,
// the time in nanoseconds, the size in bytes. The texts are made on demand.
class FileTable
{
public:
    static constexpr uint32_t NoFolder = UINT32_MAX;

    struct Row
    {
        uint64_t name = 0; // place of the name in the name store
        int64_t modifiedNs = 0;
        int64_t sizeBytes = 0;
        // The folder's number; the top bit is the Done mark, the next one says
        // the file was found as a symbolic link to a file.
        uint32_t folderAndDone = 0;
        uint16_t nameLength = 0;
        int16_t copyOrNot = 0;
    };

    FileTable();
    ~FileTable();
    FileTable(FileTable&&) noexcept;
    FileTable& operator=(FileTable&&) noexcept;

    // A folder of the table: a root (parent NoFolder, its path is "") or a
    // sub-folder of a folder added before it.
    uint32_t addFolder(uint32_t parent, const char* name, size_t length);
    // A row for a file of folder, not yet in the table (see appendRow).
    Row makeRow(uint32_t folder, const char* name, size_t length, int64_t modifiedNs, int64_t sizeBytes,
                int16_t copyOrNot, bool isLink = false);
    void appendRow(const Row& row) { m_rows.push_back(row); }
    void appendRows(const std::vector<Row>& rows);
    // A row given by its RelPath ("sub/deeper/a.txt"), for tables made by hand.
    void addRow(const QByteArray& relPath, int64_t modifiedNs, int64_t sizeBytes, int16_t copyOrNot);

    size_t count() const { return m_rows.size(); }

    // The row's path below the root, folder names joined by "/", the file name last.
    QByteArray RelPath(size_t row) const;
    std::string_view name(size_t row) const;
    int64_t Modified(size_t row) const { return m_rows[row].modifiedNs; }
    int64_t sizeBytes(size_t row) const { return m_rows[row].sizeBytes; }
    int64_t SizeKB(size_t row) const;
    int16_t CopyOrNot(size_t row) const { return m_rows[row].copyOrNot; }
    bool Done(size_t row) const { return (m_rows[row].folderAndDone & DoneBit) != 0; }
    void setDone(size_t row) { m_rows[row].folderAndDone |= DoneBit; }
    uint32_t folderOf(size_t row) const { return m_rows[row].folderAndDone & ~(DoneBit | LinkBit); }
    bool isLink(size_t row) const { return (m_rows[row].folderAndDone & LinkBit) != 0; }

    // The texts of the cells: the locale's general date-time (the date alone at
    // midnight, local time by the given offset) and the KB grouped by the locale.
    QString ModifiedText(size_t row, const QLocale& locale, int utcOffsetSeconds) const;
    QString SizeKBText(size_t row, const QLocale& locale) const;

    // Folders.
    size_t folderCount() const { return m_folders.size(); }
    uint32_t parentOf(uint32_t folder) const { return m_folders[folder].parent; }
    uint32_t depthOf(uint32_t folder) const { return m_folders[folder].depth; }
    std::string_view folderName(uint32_t folder) const;
    // The folder's path below the root ("" for a root).
    QByteArray folderPath(uint32_t folder) const;

private:
    static constexpr uint32_t DoneBit = 0x80000000u;
    static constexpr uint32_t LinkBit = 0x40000000u;

    struct Folder
    {
        uint64_t name = 0;
        uint32_t parent = NoFolder;
        uint32_t depth = 0;
        uint16_t nameLength = 0;
    };

    uint64_t storeName(const char* name, size_t length);
    const char* nameAt(uint64_t place) const;

    std::vector<Row> m_rows;
    std::vector<Folder> m_folders;
    // Names live in chunks that never move, so that a growing table copies no name.
    std::vector<std::unique_ptr<char[]>> m_chunks;
    size_t m_chunkUsed = 0;
    size_t m_chunkSize = 0;
};

// bytes / 1024, a half rounded up.
int64_t SizeKBOf(int64_t bytes);
