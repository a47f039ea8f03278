#pragma once

#include <QByteArray>
#include <QLocale>
#include <QString>

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

// Values kept in blocks that never move: a growing array copies nothing and
// holds at most one block it does not use yet, where a vector would hold twice
// its values for a moment each time it grows.
template <typename T> class BlockArray
{
public:
    void push_back(T value)
    {
        if ((m_size & BlockMask) == 0)
            m_blocks.push_back(std::make_unique_for_overwrite<T[]>(BlockSize));
        m_blocks.back()[m_size & BlockMask] = value;
        ++m_size;
    }
    T& operator[](size_t i) { return m_blocks[i >> BlockBits][i & BlockMask]; }
    const T& operator[](size_t i) const { return m_blocks[i >> BlockBits][i & BlockMask]; }
    size_t size() const { return m_size; }

private:
    static constexpr size_t BlockBits = 12;
    static constexpr size_t BlockSize = size_t(1) << BlockBits;
    static constexpr size_t BlockMask = BlockSize - 1;

    std::vector<std::unique_ptr<T[]>> m_blocks;
    size_t m_size = 0;
};

// The files found under one root: per row the path below the root (RelPath),
// the last-write time (Modified), the size (SizeKB), the copy flag of the
// enumeration (CopyOrNot) and the comparison's Done mark. A row is its name,
// stored once in a store of names, a folder number, the time in nanoseconds
// and the size in bytes, each kept in an array of its own; the copy flag is
// kept once for each run of rows that share it. The texts are made on demand.
//
// The index finds the rows of a folder whose names fold alike (the scan's
// matching rule, platform/NameFolding.h): a table of row numbers with five
// slots for every three rows, without an object of its own per file. Each
// folder has a region of the table to itself, so that looking up the names of
// one folder after another touches one small part of it, not the whole.
class FileTable
{
public:
    static constexpr uint32_t NoFolder = UINT32_MAX;
    static constexpr uint32_t NoRow = UINT32_MAX;

    // A row on its way into the table (see makeRow and appendRow).
    struct Row
    {
        uint64_t name = 0; // place and length of the name in the name store
        int64_t modifiedNs = 0;
        int64_t sizeBytes = 0;
        uint32_t folderAndFlags = 0;
        int16_t copyOrNot = 0;
        uint64_t inode = 0;
    };

    // How the walk that fills the table takes symbolic links (each one as it
    // is, or as what it leads to) and whether it notes the folders that hold
    // nothing.
    struct WalkStyle
    {
        bool keepLinks = false;
        bool emptyFolders = false;
        bool operator==(const WalkStyle&) const = default;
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
                int16_t copyOrNot, bool isLink = false, uint64_t inode = 0);
    void appendRow(const Row& row);
    void appendRows(const std::vector<Row>& rows);
    // A row given by its RelPath ("sub/deeper/a.txt"), for tables made by hand.
    void addRow(const QByteArray& relPath, int64_t modifiedNs, int64_t sizeBytes, int16_t copyOrNot,
                uint64_t inode = 0);

    size_t count() const { return m_folderAndFlags.size(); }

    // The row's path below the root, folder names joined by "/", the file name last.
    QByteArray RelPath(size_t row) const;
    std::string_view name(size_t row) const { return nameAt(m_names[row]); }
    int64_t Modified(size_t row) const { return m_modified[row]; }
    int64_t sizeBytes(size_t row) const { return m_sizes[row]; }
    int64_t SizeKB(size_t row) const;
    int16_t CopyOrNot(size_t row) const;
    bool Done(size_t row) const { return (m_folderAndFlags[row] & DoneBit) != 0; }
    void setDone(size_t row) { m_folderAndFlags[row] |= DoneBit; }
    uint32_t folderOf(size_t row) const { return m_folderAndFlags[row] & FolderMask; }
    bool isLink(size_t row) const { return (m_folderAndFlags[row] & LinkBit) != 0; }
    // The file's number on its file system (inode), for the sync memory to
    // know a file renamed or moved; 0 where the walk kept none.
    uint64_t inode(size_t row) const { return row < m_inodes.size() ? m_inodes[row] : 0; }

    // The texts of the cells: the locale's general date-time (the date alone at
    // midnight, local time by the given offset) and the KB grouped by the locale.
    QString ModifiedText(size_t row, const QLocale& locale, int utcOffsetSeconds) const;
    QString SizeKBText(size_t row, const QLocale& locale) const;

    void setWalkStyle(WalkStyle style) { m_style = style; }
    WalkStyle walkStyle() const { return m_style; }
    // The folders whose listing held nothing, as the walk met them.
    void markEmptyFolder(uint32_t folder) { m_emptyFolders.push_back(folder); }
    const std::vector<uint32_t>& emptyFolders() const { return m_emptyFolders; }

    // Folders.
    size_t folderCount() const { return m_folders.size(); }
    uint32_t parentOf(uint32_t folder) const { return m_folders[folder].parent; }
    std::string_view folderName(uint32_t folder) const { return nameAt(m_folders[folder].name); }
    // The folder's path below the root ("" for a root).
    QByteArray folderPath(uint32_t folder) const;

    // Makes the index of the rows by folder and folded name; the lookups below
    // make it themselves when rows came after it. Made by the walk's own
    // thread, so that the two sides of an entry index at the same time.
    void buildIndex() const;
    // Whether another row of the same folder has a name that folds alike.
    bool hasTwin(size_t row) const;
    // The rows of folder whose names fold like name, in row order, and their names.
    void rowsNamedLike(uint32_t folder, std::string_view name, std::vector<uint32_t>* rows,
                       std::vector<std::string_view>* names) const;
    // The row of folder named exactly name, or NoRow.
    uint32_t rowNamed(uint32_t folder, std::string_view name) const;

private:
    static constexpr uint32_t DoneBit = 0x80000000u;
    static constexpr uint32_t LinkBit = 0x40000000u;
    static constexpr uint32_t FolderMask = 0x3fffffffu;

    struct Folder
    {
        uint64_t name = 0;
        uint32_t parent = NoFolder;
    };

    uint64_t storeName(const char* name, size_t length);
    std::string_view nameAt(uint64_t place) const;
    // The first slot of the folder's region, and its number of slots (0 for a
    // folder without rows).
    std::pair<size_t, size_t> regionOf(uint32_t folder) const;
    void indexIfStale() const;

    BlockArray<uint64_t> m_names;
    BlockArray<int64_t> m_modified;
    BlockArray<int64_t> m_sizes;
    BlockArray<uint32_t> m_folderAndFlags;
    BlockArray<uint64_t> m_inodes;
    // The copy flag from each first row on, until the next.
    std::vector<std::pair<size_t, int16_t>> m_copyOrNot;
    std::vector<Folder> m_folders;
    WalkStyle m_style;
    std::vector<uint32_t> m_emptyFolders;
    // Names live in chunks that never move, so that a growing table copies no name.
    std::vector<std::unique_ptr<char[]>> m_chunks;
    size_t m_chunkUsed = 0;
    // The index: open addressing over row numbers, NoRow for a free slot, in
    // one region per folder; m_regions[f] is where folder f's region begins.
    mutable std::vector<uint32_t> m_slots;
    // Per slot, eight bits of its name's folded hash: a probe that meets
    // another name mostly learns so without comparing the names.
    mutable std::vector<uint8_t> m_tags;
    mutable std::vector<size_t> m_regions;
    mutable std::vector<bool> m_twins; // per row: hasTwin
    mutable size_t m_indexedRows = 0;
};

// bytes / 1024, a half rounded up.
int64_t SizeKBOf(int64_t bytes);
