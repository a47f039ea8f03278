#include "sync/CopyAll.h"

#include "app/Session.h"

void CopyAllFolders(Session&, const QString&) {}
void STMnu(Session&) {}
void TSMnu(Session&) {}
void STOnlyMnu(Session&) {}
void TSOnlyMnu(Session&) {}
