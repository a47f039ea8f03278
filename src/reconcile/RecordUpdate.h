#pragma once

#include "memory/Record.h"
#include "platform/FileCopy.h"
#include "reconcile/Decision.h"
#include "reconcile/Plan.h"

#include <optional>
#include <vector>

// What the record of the last run keeps after a run, a function of the plan
// and of what the run did with each listed file.

// What the next record keeps of a file that is not listed: its record as it
// was, the file as the scan found it on both sides, or nothing.
enum class RecordKept : quint8 { AsRecorded, AsFound, Nothing };
RecordKept RecordOfUnlisted(const Decision& decision, bool recorded, bool recordStays);

// A listed file was done by the run's last step (a copy or a deletion).
void MarkDone(PlannedFile& file, const CopyStep& step);

// What the next record keeps of a listed file, done or not.
std::optional<RecordedFile> RecordOfListed(const EntryPlan& entry, const PlannedFile& file);

// What the record knew of a listed file before the run, for Undo to put back
// with the file: the record's file (*hadRecord), or the path with no state.
RecordedFile RecordBefore(const EntryPlan& entry, const PlannedFile& file, bool* hadRecord);

// Ends the plan of an entry compared to its end: whether the record on disk
// already says what a synchronisation would write (recordAsStored).
void FinishEntryPlan(EntryPlan& entry, bool recordKnown, bool disksAsRecorded);

// The entry's record as it stands once the run is over.
std::vector<RecordedFile> RecordAfterRun(const ScanPlan& plan, const EntryPlan& entry);
