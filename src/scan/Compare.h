#pragma once

#include "memory/Record.h"
#include "reconcile/Guards.h"
#include "reconcile/Plan.h"
#include "scan/FileTable.h"
#include "scan/MovedFiles.h"

#include <QByteArray>

#include <cstdint>

class Session;

// Where each file the record knows is in a table: its row, found by folder
// and exact name through the table's own index, so that the scan makes no
// path text for a file the record knows.
RecordPlaces PlacesInTable(const FileTable& table, const RecordTable& record);

// What a comparison tells as it goes, and asks.
class ComparisonProgress
{
public:
    virtual ~ComparisonProgress() = default;
    // Whether the comparison is to stop (a cancel): polled before each open row.
    virtual bool stopRequested() const = 0;
    // An open row is taken up: now and then the window's turn.
    virtual void step() = 0;
    // A file was planned, at index in the plan's files.
    virtual void planned(const PlannedFile& file, qint32 index) = 0;
};

// One entry as the comparison needs it: its two folders, the coarsest step of
// times their file systems keep, the entry's copy flags and, with sync memory,
// the folders as the profile holds them and the guards, which hold the record.
struct EntryToCompare
{
    QByteArray sourceRoot;
    QByteArray targetRoot;
    TimeRule times;
    int16_t sourceToTarget = 1;
    int16_t targetToSource = 1;
    EntryKey key;
    // What the walks could not see and, with sync memory, the record.
    const EntryGuards* guards = nullptr;
    // What the entry's .velmoraignore files leave out: its record stays as it is.
    const IgnoreRules* ignore = nullptr;
    // With sync memory: whether each side's file system keeps files' numbers
    // (which the record then keeps), and the recorded files found moved.
    bool sourceKeepsNumbers = false;
    bool targetKeepsNumbers = false;
    const MovedFiles* moved = nullptr;
    // A side that is a folder on another computer: its root is the entry's
    // text, and nothing is looked up or written there through this computer's
    // file system.
    bool sourceFar = false;
    bool targetFar = false;
};

// Compares an entry's two tables into the plan: it matches their rows by
// RelPath, name by name from the root (exact names first, then names that
// differ only in letter case where neither side holds another such
// spelling: PairedName), decides every file of either side by the two-way
// rule (reconcile/Decision.h) and adds a planned file for each that travels,
// is deleted or is in conflict: the source's rows in table order, each with
// its partner, then the target's rows left without one. Every row it takes
// up is marked Done; rows already Done are passed over. With memory, the
// entry's plan also says what its next record keeps of the files not
// listed. A stop leaves the entry's plan as far as it got, not complete.
void CompareEntry(ScanPlan& plan, FileTable& source, FileTable& target, const EntryToCompare& entry,
                  ComparisonProgress& progress);

// The scan's comparison of an entry: CompareEntry into the session's plan
// (made when there is none), its files listed in ListView1 (those that go
// from the source) and ListView2 as they are planned, each row showing its
// file's icon when Show File Icons is checked at that moment, and the
// entry's listed files added to the scan's totals. Yields to the window
// system now and then, with the rows planned so far listed, and stops at a
// cancel.
void CompareTables(Session& session, FileTable& source, FileTable& target, const EntryToCompare& entry);
// The same, for an entry without sync memory whose walks saw everything.
void CompareTables(Session& session, FileTable& source, FileTable& target, const QByteArray& sourceRoot,
                   const QByteArray& targetRoot, const TimeRule& times = {});

// The session's plan, made empty for the session's profile when there is none
// yet; both result lists show its rows.
ScanPlan& ScanPlanOf(Session& session);
