#pragma once

#include "memory/Record.h"
#include "platform/Failure.h"
#include "platform/FileCopy.h"
#include "session/ProfileOptions.h"

#include <QString>

#include <memory>
#include <vector>

struct sqlite3;

// One change of the last run as Undo needs it: the change itself, and when a
// synchronisation made it for an entry with memory on, that entry's record
// of the file before the run, to be put back with the file.
struct RunStep
{
    CopyStep step;
    bool hasEntry = false;
    EntryKey entry;
    bool hadRecord = false;
    RecordedFile before;
};

// The sync memory's database: per profile (by its absolute path) its options,
// per entry the record of the last run, and the changes of the last run for
// Undo. An SQLite file under $XDG_STATE_HOME/velmora/; every write is one
// transaction, so a run killed at any moment leaves the last record whole.
class SyncMemory
{
public:
    // $XDG_STATE_HOME/velmora/memory.sqlite (~/.local/state when unset).
    static QString defaultFile();

    explicit SyncMemory(QString file = defaultFile());
    ~SyncMemory();
    SyncMemory(const SyncMemory&) = delete;
    SyncMemory& operator=(const SyncMemory&) = delete;

    // Opens the database, making its folder and tables where missing.
    MaybeFailure open();
    const QString& file() const { return m_file; }

    // A profile never set keeps the defaults (memory off, no versions).
    MaybeFailure options(const QString& profile, ProfileOptions* options);
    MaybeFailure setOptions(const QString& profile, const ProfileOptions& options);

    // The record of an entry; *known is false when no run recorded it yet.
    MaybeFailure loadRecord(const QString& profile, const EntryKey& entry, std::vector<RecordedFile>* files,
                            bool* known);
    MaybeFailure loadRecord(const QString& profile, const EntryKey& entry, RecordTable* files, bool* known,
                            EntryDisks* disks = nullptr);

    struct EntryRecord
    {
        EntryKey entry;
        std::vector<RecordedFile> files;
        EntryDisks disks;
    };
    // In one transaction: each record given replaces its entry's, and the steps
    // become the profile's last run, or are added to it (appendToLast).
    MaybeFailure saveRun(const QString& profile, const std::vector<EntryRecord>& records,
                         const std::vector<RunStep>& steps, bool appendToLast);

    // The steps of the profile's last run, in the order they were made.
    MaybeFailure lastRun(const QString& profile, std::vector<RunStep>* steps);
    // After an Undo: the records of the steps undone are put back, and the
    // last run is forgotten.
    MaybeFailure finishUndo(const QString& profile, const std::vector<RunStep>& undone);

private:
    MaybeFailure exec(const char* sql);
    // "could not be <what>", with SQLite's reason or one of the program's own.
    MaybeFailure failure(const char* what) const;
    MaybeFailure failure(const char* what, const QString& reason) const;
    bool hasColumn(const char* table, const char* column);
    // The version of the tables the database holds (-1: unknown), and the
    // steps that bring an older one to this version's.
    int schemaVersion();
    MaybeFailure upgradeSchema();
    MaybeFailure upgradeToWholeRecords();
    MaybeFailure profileId(const QString& profile, bool create, qint64* id);
    MaybeFailure entryId(qint64 profile, const EntryKey& entry, bool create, qint64* id);
    // An entry's record kept whole in entries.record: written and read in
    // pieces, so that neither side holds a second copy of a large record.
    MaybeFailure writeRecordBlob(qint64 entryRow, const std::vector<RecordedFile>& files);
    MaybeFailure readRecordBlob(qint64 entryRow, RecordTable* files);
    // The number of files the record's own header gives; false when it has none.
    bool readRecordCount(qint64 entryRow, quint64* count);

    QString m_file;
    sqlite3* m_db = nullptr;
};
