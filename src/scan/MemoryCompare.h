#pragma once

#include "scan/Enumeration.h"
#include "scan/FileTable.h"
#include "session/SyncPlan.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

class Session;

constexpr uint32_t NoRecord = UINT32_MAX;

// Where each recorded file is in a table: its row, found by folder and exact
// name through the table's own index, so that the scan makes no path text
// for a file the record knows.
struct RecordPlaces
{
    std::vector<uint32_t> recordOfRow; // per row of the table: its record, or NoRecord
    std::vector<bool> found;           // per record: whether the table has it

    RecordPlaces(const FileTable& table, const RecordTable& record);
};

// What CompareWithMemory needs of an entry beyond its two tables.
struct MemoryComparison
{
    QByteArray sourceRoot;
    QByteArray targetRoot;
    QString sourceText; // the entry's folders as the profile shows them
    QString targetText;
    int16_t sourceToTarget = 1; // the entry's direction flags
    int16_t targetToSource = 1;
    int64_t timeStepNs = 1;
    std::shared_ptr<const RecordTable> record; // never null
    // Where the record's files are in each table, when already known.
    std::shared_ptr<const RecordPlaces> sourcePlaces;
    std::shared_ptr<const RecordPlaces> targetPlaces;
    bool recordKnown = false;     // a run recorded this entry before
    bool disksAsRecorded = false; // disks says what the record says already
    EntryDisks disks;             // what the record is to say of the folders' disks
    // What each side's walk could not see into: folders it could not read,
    // links it did not follow, and folders a share or disk is not mounted on
    // now. The files below them are not gone.
    std::vector<QByteArray> unreadableSource;
    std::vector<QByteArray> unreadableTarget;
    // Folders a disk is mounted on now that hides the files recorded below
    // them (on either side). The record below them stays as it was: what is
    // found there now is of the disk, and would be taken for deleted once it
    // is unmounted and the hidden files are back.
    std::vector<QByteArray> recordKeptBelow;
    // Folders a disk was mounted on at the last run that have nothing mounted
    // on them now: nothing new goes into them, where it would land on the
    // wrong disk and make the folder look like the disk's at the next run.
    std::vector<QByteArray> notMountedNow;
};

// The comparison of one entry against the record of the last run, in place of
// the two CompareTables passes. Per file: changed on one side only, it
// travels (even when older); changed on both, it is a "Conflict", listed
// unchecked in the list of the newer side; deleted on one side and unchanged
// on the other, the deletion travels as a checked "Delete" row; deleted on one
// side and changed on the other, the changed file travels back. A file the
// record does not know is compared newer-wins, as without memory, except that
// where the entry has a record, a file new on both sides that differs is a
// conflict. When a side lost more than half of its recorded files, or all,
// no deletion is proposed for the entry and a scan problem says why.
// Rows and totals go where CompareTables puts them; the entry's plan is added
// to the session's SyncPlan.
void CompareWithMemory(Session& session, FileTable& source, FileTable& target, const MemoryComparison& entry);
