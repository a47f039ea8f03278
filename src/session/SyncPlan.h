#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A file's state on one side as the sync memory keeps it: its size and its
// last-write time to the nanosecond; a size of -1 says the file is not there.
struct FileState
{
    qint64 sizeBytes = -1;
    qint64 modifiedNs = 0;

    bool present() const { return sizeBytes >= 0; }
    friend bool operator==(const FileState& a, const FileState& b)
    {
        return a.sizeBytes == b.sizeBytes && (!a.present() || a.modifiedNs == b.modifiedNs);
    }
};

// One file of an entry's record: its path below the entry's folders and its
// state on each side after the last synchronisation.
struct RecordedFile
{
    QByteArray relPath;
    FileState source;
    FileState target;
};

// An entry's record as a scan reads it: the paths back to back in one block,
// and per file where its path starts and its state on each side, so that the
// record of a large tree is read without an allocation per file.
class RecordTable
{
public:
    void reserve(size_t files, size_t pathBytes);
    void add(std::string_view relPath, const FileState& source, const FileState& target);

    size_t size() const { return m_files.size(); }
    std::string_view relPath(size_t file) const;
    QByteArray relPathBytes(size_t file) const;
    const FileState& source(size_t file) const { return m_files[file].source; }
    const FileState& target(size_t file) const { return m_files[file].target; }
    // The file with a path of its own.
    RecordedFile file(size_t file) const;

private:
    struct File
    {
        size_t pathStart = 0; // the path ends where the next one starts
        FileState source;
        FileState target;
    };
    std::string m_paths;
    std::vector<File> m_files;
};

// The options a profile keeps beside it (never in the .pfl file): whether
// scans remember the last run, and for how many days replaced and deleted
// files are kept as versions (0: none are kept).
struct ProfileOptions
{
    static constexpr int DefaultKeepDays = 30;
    bool memory = false;
    int keepVersionsDays = 0;

    bool keepsVersions() const { return keepVersionsDays > 0; }
    friend bool operator==(const ProfileOptions& a, const ProfileOptions& b)
    {
        return a.memory == b.memory && a.keepVersionsDays == b.keepVersionsDays;
    }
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

    bool operator==(const EntryDisks&) const = default;
};

// Paths below a folder, kept in one blob: a name holds no NUL byte.
QByteArray MountPointList(const std::vector<QByteArray>& paths);
std::vector<QByteArray> MountPoints(const QByteArray& list);

// What a synchronisation writes into the record of one entry the scan
// compared with memory: the files that are in step (or to be left as they
// are), and for each listed row the record before it and after it is done.
struct EntryPlan
{
    struct Slot
    {
        RecordedFile before;
        bool hadBefore = false;
        RecordedFile after;
        bool keepAfter = true; // false: done, the file leaves the record (a deletion)
        bool toTarget = true;  // the side a copy writes, whose state in after is the copy's own
        bool done = false;
        bool recordStays = false; // done or not, the record keeps before (or nothing)
        // A file the record did not know, listed by newer wins, as the scan
        // found it on both sides: recorded so when the row is not done (its
        // copy failed, or it was left unchecked), so that the next scan finds
        // it left out of step and proposes it again, instead of taking it for
        // a file new on both sides since the last run (a conflict).
        std::optional<RecordedFile> leftAs;
    };

    EntryKey entry;
    EntryDisks disks; // as the scan found them, to be recorded with the files
    // The files in step, or left as they are: those that stay exactly as the
    // record read for the scan holds them, by their place in it, and others.
    std::shared_ptr<const RecordTable> recorded;
    std::vector<uint32_t> unchanged;
    std::vector<RecordedFile> settled;
    std::vector<Slot> slots;
    // Nothing listed, every recorded file unchanged and the disks as recorded:
    // the record on disk already says what a synchronisation would write.
    bool recordAsStored = false;

    // The record as it stands once the rows done are done.
    std::vector<RecordedFile> record() const;
};

// The sync memory's part of the last scan: the profile it was made for, its
// options, and one plan per entry compared with memory.
struct SyncPlan
{
    QString profile;
    ProfileOptions options;
    std::vector<EntryPlan> entries;
    // List deletions since the scan, kept as the start of the next run's undo.
    bool runOpen = false;

    void clear() { *this = SyncPlan(); }
};
