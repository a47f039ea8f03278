#pragma once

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

// The time a run began, as its notice and its JSON name it.
QString RunTimeText(qint64 startedMs);

// The Undo Last Synchronization command: reverts the run, then tells what it
// did, listing the files it left in the error window.
void UndoLastSynchronization(Session& session);
