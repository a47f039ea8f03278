#include "scan/ScanDriver.h"

#include "app/Session.h"

void ScanFiles(Session&) {}
void ScanCmd(Session&) {}
void ScanOnly(Session&) {}
void ScanSyncOnly(Session&) {}
void ScanSyncMnu(Session&) {}
