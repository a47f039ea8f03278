#include "listcmds/CheckAndDelete.h"

#include "app/Session.h"

void CheckUnCheckFile(Session&) {}
void CheckAll(Session&) {}
void UnCheckAll(Session&) {}
void InvertChecking(Session&) {}
void DeleteFile(Session&) {}
void DeleteChecked(Session&) {}
void DeleteUnchecked(Session&) {}
void ResultListGotFocus(Session& session, ResultListModel& list)
{
    session.setActiveResultList(&list);
}
void ResultListKeyUp(Session&, int, int) {}
