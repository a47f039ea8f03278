#pragma once

#include "scan/Enumeration.h"
#include "scan/FileTable.h"
#include "session/SyncPlan.h"

#include <QByteArray>
#include <QString>

#include <vector>

class Session;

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
    std::vector<RecordedFile> record;
    bool recordKnown = false; // a run recorded this entry before
    // Folders each side's walk could not read: their files are not gone.
    std::vector<QByteArray> unreadableSource;
    std::vector<QByteArray> unreadableTarget;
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
