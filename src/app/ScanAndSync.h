#pragma once

class Session;

// The commands that chain a scan and a synchronisation: over every entry, or
// over the selected entries only.
void ScanAndSynchronize(Session& session);
void ScanAndSynchronizeSelectedEntries(Session& session);
