#include "app/ScanAndSync.h"

#include "scan/ScanDriver.h"
#include "session/Session.h"
#include "sync/Synchronize.h"

void ScanAndSynchronizeSelectedEntries(Session& session)
{
    if (!session.jobMayStart())
        return;
    session.setSelectedEntriesOnly(true);
    ScanFiles(session);
    // A stop during the scan ends the whole command: nothing is copied.
    if (!session.cancelRequested())
        SynchronizeUpdatedFiles(session);
}

void ScanAndSynchronize(Session& session)
{
    if (!session.jobMayStart())
        return;
    // Nothing here resets the flag after a selected-entries run, so it may still be true.
    session.setSelectedEntriesOnly(false);
    ScanFiles(session);
    if (!session.cancelRequested())
        SynchronizeUpdatedFiles(session);
    // Also reached after a stopped scan, but not when no job may start.
    session.beep();
}

bool RunScanAndSync(Session& session, std::unique_ptr<ScanHeadStart> headStart)
{
    ScanUpdatedFilesWithHeadStart(session, std::move(headStart));
    // A stop stops the run: a scan cut short is not followed by copies.
    if (session.cancelRequested())
        return false;
    SynchronizeUpdatedFiles(session);
    return true;
}
