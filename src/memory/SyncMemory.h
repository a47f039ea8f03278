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

// The sync memory's database: per profile (by its canonical path) its options,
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
    // Profiles are kept by the one spelling of their path
    // (platform/ProfilePath.h).
    MaybeFailure options(const QString& profile, ProfileOptions* options);
    // The spelling of a profile's path it was found kept under by an older
    // version, and is kept no more ("" if none), since this was opened.
    const QString& otherSpellingFound() const { return m_otherSpelling; }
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
    // A run of the profile begins: a new one, or the last one again
    // (appendToLast: the list deletions made since the scan are its start).
    // Until saveRun ends it, it is the profile's last run and has no complete
    // record: killed, or its end not written, it cannot be undone.
    MaybeFailure beginRun(const QString& profile, bool appendToLast, qint64* run);
    // In one transaction, the end of a run begun: each record given replaces
    // its entry's, and the steps are added to the run, which becomes the
    // profile's last one; a run of no step at all is forgotten, and the one
    // before stays the last.
    MaybeFailure saveRun(const QString& profile, qint64 run, const std::vector<EntryRecord>& records,
                         const std::vector<RunStep>& steps);
    // A run begun and ended at once.
    MaybeFailure saveRun(const QString& profile, const std::vector<EntryRecord>& records,
                         const std::vector<RunStep>& steps, bool appendToLast);

    // The profile's last run: when it began (milliseconds since 1970, 0 when
    // the version that made it did not say) and whether its end was recorded.
    struct RunInfo
    {
        qint64 id = -1; // -1: no run
        qint64 startedMs = 0;
        bool complete = true;
    };
    // The steps of the profile's last run, in the order they were made.
    MaybeFailure lastRun(const QString& profile, std::vector<RunStep>* steps, RunInfo* info = nullptr);
    // After an Undo: the records of the steps undone are put back, the last
    // run is forgotten, and the Undo's own steps become the last run.
    MaybeFailure finishUndo(const QString& profile, const std::vector<RunStep>& undone,
                            const std::vector<RunStep>& undoSteps = {});

private:
    MaybeFailure exec(const char* sql);
    // The database or its folder is not the user's own (platform/PrivateFolder.h).
    MaybeFailure notOwn(const Failure& why) const;
    // "could not be <what>", with SQLite's reason or one of the program's own.
    MaybeFailure failure(const char* what) const;
    MaybeFailure failure(const char* what, const QString& reason) const;
    bool hasColumn(const char* table, const char* column);
    // The version of the tables the database holds (-1: unknown), and the
    // steps that bring an older one to this version's.
    int schemaVersion();
    // PRAGMA quick_check, once a process for each state of the files.
    MaybeFailure checkIntegrity();
    MaybeFailure upgradeSchema();
    MaybeFailure upgradeToWholeRecords();
    MaybeFailure upgradeToRunsThatEnd();
    MaybeFailure profileId(const QString& profile, bool create, qint64* id);
    // The row of a profile kept under another spelling of the path key
    // spells, if any, which is then kept under key.
    MaybeFailure adoptOtherSpelling(const QString& key, qint64* id);
    // Adds the steps to the run, numbered from seq, in a transaction begun.
    MaybeFailure addSteps(qint64 profileRow, qint64 run, qint64 seq, const std::vector<RunStep>& steps);
    MaybeFailure entryId(qint64 profile, const EntryKey& entry, bool create, qint64* id);
    // An entry's record kept whole in entries.record: written and read in
    // pieces, so that neither side holds a second copy of a large record.
    MaybeFailure writeRecordBlob(qint64 entryRow, const std::vector<RecordedFile>& files);
    MaybeFailure readRecordBlob(qint64 entryRow, RecordTable* files);
    // The number of files the record's own header gives; false when it has none.
    bool readRecordCount(qint64 entryRow, quint64* count);

    QString m_file;
    sqlite3* m_db = nullptr;
    QString m_otherSpelling;
};
