#include "listcmds/OpenAndSort.h"

#include "app/Session.h"

void ResultListDblClick(Session&, ResultListModel&) {}
void OpenFile(Session&) {}
void ResultListColumnClick(Session&, ResultListModel&, int) {}
bool ResultListMouseDown(Session&, ResultListModel&, int) { return false; }
