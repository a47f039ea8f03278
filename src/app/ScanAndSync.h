#pragma once

#include "scan/ScanHeadStart.h"

#include <memory>

class Session;

// The commands that chain a scan and a synchronisation: over every entry, or
// over the selected entries only.
void ScanAndSynchronize(Session& session);
void ScanAndSynchronizeSelectedEntries(Session& session);

// The unattended run's job: scans every entry, then synchronises unless the
// scan was stopped; true when it synchronised. With a head start, the scan
// takes its walks over where they fit.
bool RunScanAndSync(Session& session, std::unique_ptr<ScanHeadStart> headStart = nullptr);
