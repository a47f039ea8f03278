#pragma once

#include "session/ListViewModel.h"

#include <QByteArray>
#include <QString>

#include <vector>

class Session;

// What an Undo did: how many changes it reverted, and which files it left
// as they are, with the reason.
struct UndoReport
{
    struct Refusal
    {
        QByteArray path;
        QString reason;
    };
    bool nothingToUndo = false;
    // The last run has no complete record (it was stopped, or its record
    // could not be written): nothing is undone, and failure says why.
    bool incomplete = false;
    // Another run of the profile is in progress: nothing is undone now.
    bool busy = false;
    QString failure;         // the sync memory could not be read or written
    qint64 runStartedMs = 0; // when the run undone began (0: not known)
    int reverted = 0;
    std::vector<Refusal> refused;
};

// Reverts the last run of the profile (a synchronisation or Copy All, with the
// list deletions made since the scan before it): files it made are removed,
// files it replaced or deleted are put back from the versions, newest change
// first, and the record of each file put back is what it was before the run.
// What the run left is moved into the versions first, never deleted, and the
// Undo becomes the last run: undone in its turn, it puts the run back. A file
// changed since that run is left as it is and named in the report; a run
// without a complete record is not undone.
UndoReport UndoLastRun(const QString& profile);

// What an Undo of the profile's last run would do, for its question: the
// same refusals as UndoLastRun, and otherwise how many files it would put
// back (replaced or deleted by the run), remove (made by it) and rename back.
struct UndoPreview
{
    bool nothingToUndo = false;
    bool incomplete = false;
    QString failure;
    qint64 runStartedMs = 0;
    int putBack = 0;
    int removed = 0;
    int renamed = 0;
};
UndoPreview PreviewLastRun(const QString& profile);

// What Undo cannot take back: the changes a run made in a folder on another
// computer, which keeps no steps of them yet. The text that says so where
// the profile (its entry list) has such a folder, "" otherwise.
QString FarChangesNotUndoneText(const TextListModel& profiles);

// The time a run began, as its notice and its JSON name it.
QString RunTimeText(qint64 startedMs);

// The Undo Last Synchronization command: asks first (the run's time, what it
// would put back and remove; No the default), reverts the run, then tells
// what it did, listing the files it left in the error window, and empties
// the result lists, which no longer describe the folders.
void UndoLastSynchronization(Session& session);
