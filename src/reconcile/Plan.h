#pragma once

#include "memory/Record.h"
#include "reconcile/Decision.h"
#include "session/ProfileOptions.h"
#include "session/ResultListModel.h"
#include "session/Session.h"

#include <QString>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

inline constexpr uint32_t NoRecord = UINT32_MAX;

// One file of the plan: a file the scan found to travel, to be deleted, or in
// conflict. Its row is what the result lists show and what the
// synchronisation copies or deletes; the lists show the plan's rows
// themselves, in their own order and with the person's check marks.
struct PlannedFile
{
    Decision decision;
    ResultRow row;
    // Both sides as the scan found them.
    SideState source;
    SideState target;
    uint32_t entry = 0; // its entry in ScanPlan::entries
    // With sync memory: the record's file (NoRecord where the record does not
    // know it), the path it is to be recorded by, and whether the record
    // below its folder stays as it was whatever the run does.
    uint32_t recorded = NoRecord;
    QByteArray relPath;
    bool recordStays = false;
    // The two sides spell its name in other letter cases (RecordedFile::namesDiffer).
    bool namesDiffer = false;
    // What the synchronisation did: done, and where a copy was made, the
    // copy's own state (a stick keeps coarser times than its source).
    bool done = false;
    std::optional<FileState> written;
};

// A folder of one side that holds nothing and that the other side lacks,
// with where a synchronisation makes it (after the folder it copies: its
// look and times), and how much of each path is its root.
struct FolderToMake
{
    QByteArray from;
    QByteArray to;
    qsizetype fromRootLength = -1;
    qsizetype toRootLength = -1;
    bool toTarget = true;
};

// One entry of the plan.
struct EntryPlan
{
    EntryKey key; // the entry's folders as the profile holds them
    // Compared with its record, which a synchronisation then writes anew.
    bool memory = false;
    // Compared to its end: a scan stopped part-way leaves the record as it is.
    bool complete = false;
    EntryDisks disks; // as the scan found them, to be recorded with the files
    // The folders, and whether each is to get a mark at its top when the
    // record is written (platform/RootMarker.h).
    QByteArray sourceRoot;
    QByteArray targetRoot;
    bool markSource = false;
    bool markTarget = false;
    // The record the scan compared with (empty on a first run).
    std::shared_ptr<const RecordTable> recorded = std::make_shared<const RecordTable>();
    // The files not listed that the next record keeps: those exactly as the
    // record holds them, by their place in it, and the others.
    std::vector<uint32_t> unchanged;
    std::vector<RecordedFile> settled;
    // The entry's listed files: plan.files[firstFile] up to plan.files[endFile].
    size_t firstFile = 0;
    size_t endFile = 0;
    // With empty folders travelling: those to make on either side.
    std::vector<FolderToMake> foldersToMake;
    // Nothing listed, every recorded file unchanged and the disks as recorded:
    // the record on disk already says what a synchronisation would write.
    bool recordAsStored = false;
};

// What the last scan found, for the profile it scanned: the options it was
// scanned with, its entries and their listed files, in the order listed. The
// files never move once planned, so the lists can show them where they are.
struct ScanPlan
{
    QString profile;
    ProfileOptions options;
    // Why the record of some entry with memory on could not be read, if it
    // could not: those entries are compared without it, with doubt. When the
    // profile's options cannot be read, none is.
    QString recordTrouble;
    bool optionsUnreadable = false;
    std::vector<EntryPlan> entries;
    std::deque<PlannedFile> files;

    // The entry whose records a run writes for a file it did, or null.
    EntryPlan* recordingEntryOf(qint32 file);
};

// The status a listed file shows ("New File", "OverWrite", "Conflict", "Delete").
ResultStatus StatusOf(const Decision& decision, const SideState& destination);

// Adds the entry's listed files to the scan's totals: files travelling from
// the source count into the source totals, the others into the target's.
void AddPlannedTotals(const ScanPlan& plan, const EntryPlan& entry, Session::ScanTotals& totals);

// Adds to a 32-bit total; a sum that would leave the range leaves it as it was.
void AddToTotal(qint32& total, int64_t amount);
