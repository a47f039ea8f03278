#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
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
        bool done = false;
    };

    EntryKey entry;
    std::vector<RecordedFile> settled;
    std::vector<Slot> slots;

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
