#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A file's state on one side as the sync memory keeps it: its size and its
// last-write time to the nanosecond; a size of -1 says the file is not there.
// Where the side's file system keeps a file's number (inode) from one mount
// to the next, that too, so that a file renamed or moved is known again
// under its new name (0: not known). The number is no part of the state's
// equality: a file copied anew is the same file to the comparison.
struct FileState
{
    qint64 sizeBytes = -1;
    qint64 modifiedNs = 0;
    quint64 inode = 0;

    bool present() const { return sizeBytes >= 0; }
    friend bool operator==(const FileState& a, const FileState& b)
    {
        return a.sizeBytes == b.sizeBytes && (!a.present() || a.modifiedNs == b.modifiedNs);
    }
};

// One file of an entry's record: its path below the entry's folders and its
// state on each side after the last synchronisation. The path is one side's
// spelling; where the two sides spell the file's name in other letter cases
// (met that way, never renamed by a run), namesDiffer says so, and a later
// difference in case is then no rename.
struct RecordedFile
{
    QByteArray relPath;
    FileState source;
    FileState target;
    bool namesDiffer = false;
};

// An entry's record as a scan reads it: the paths back to back in one block,
// and per file where its path starts and its state on each side, so that the
// record of a large tree is read without an allocation per file.
class RecordTable
{
public:
    void reserve(size_t files, size_t pathBytes);
    void add(std::string_view relPath, const FileState& source, const FileState& target,
             bool namesDiffer = false);

    size_t size() const { return m_files.size(); }
    std::string_view relPath(size_t file) const;
    QByteArray relPathBytes(size_t file) const;
    const FileState& source(size_t file) const { return m_files[file].source; }
    const FileState& target(size_t file) const { return m_files[file].target; }
    bool namesDiffer(size_t file) const { return (m_files[file].pathStart & NamesDifferBit) != 0; }
    // The file with a path of its own.
    RecordedFile file(size_t file) const;

private:
    // Kept in the top bit of a path's start: a record holds one flag per file
    // and is read whole into memory at every scan.
    static constexpr size_t NamesDifferBit = size_t(1) << (sizeof(size_t) * 8 - 1);
    size_t startOf(size_t file) const { return m_files[file].pathStart & ~NamesDifferBit; }
    struct File
    {
        size_t pathStart = 0; // the path ends where the next one starts
        FileState source;
        FileState target;
    };
    std::string m_paths;
    std::vector<File> m_files;
};

// An entry as the sync memory knows it: by its two folders as the profile
// holds them.
struct EntryKey
{
    QString source;
    QString target;
};

// The file systems an entry's two folders lay on when it was recorded, by
// their UUIDs (platform/MountTable.h); empty where that could not be told.
struct EntryDisks
{
    QByteArray source;
    QByteArray target;
    // The sub-folders of each side a file system was mounted on, by their
    // paths below the folder (MountPointList).
    QByteArray sourceMounts;
    QByteArray targetMounts;
    // The marks at the top of each folder (platform/RootMarker.h); empty
    // where there is none.
    QByteArray sourceMark;
    QByteArray targetMark;

    bool operator==(const EntryDisks&) const = default;
};

// Paths below a folder, kept in one blob: a name holds no NUL byte.
QByteArray MountPointList(const std::vector<QByteArray>& paths);
std::vector<QByteArray> MountPoints(const QByteArray& list);
