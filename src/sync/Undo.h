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
    QString failure; // the sync memory could not be read or written
    int reverted = 0;
    std::vector<Refusal> refused;
};

// Reverts the last run of the profile (a synchronisation or Copy All, with the
// list deletions made since the scan before it): files it made are removed,
// files it replaced or deleted are put back from the versions, newest change
// first, and the record of each file put back is what it was before the run.
// A file changed since that run is left as it is and named in the report.
UndoReport UndoLastRun(const QString& profile);

// The Undo Last Synchronization command: reverts the run, then tells what it
// did, listing the files it left in the error window.
void UndoLastSynchronization(Session& session);
