#pragma once

#include "scan/ScanHeadStart.h"

#include <memory>
#include <utility>

class Session;

// The Scan command: walks every entry of ProfileList (or the selected ones when
// SelectedEntriesOnly is set), compares its two folders and fills ListView1 and
// ListView2, driving the status panels and the progress bar as it goes.
void ScanFiles(Session& session);

// The scan commands of the menus and the toolbar.
void ScanUpdatedFiles(Session& session);
// Scan Updated Files, with walks begun ahead of it (headStart) standing in for
// the walks of the entry they were planned for; they are stopped when the
// scan ends.
void ScanUpdatedFilesWithHeadStart(Session& session, std::unique_ptr<ScanHeadStart> headStart);
void ScanSelectedEntries(Session& session);
