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
    SynchronizeUpdatedFiles(session);
}

void ScanAndSynchronize(Session& session)
{
    if (!session.jobMayStart())
        return;
    session.setSelectedEntriesOnly(false);
    ScanFiles(session);
    SynchronizeUpdatedFiles(session);
    session.beep();
}
