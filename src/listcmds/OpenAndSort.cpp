#include "listcmds/OpenAndSort.h"

#include "listcmds/CheckAndDelete.h"
#include "session/Session.h"

namespace {

constexpr int RightButton = 2;

} // namespace

void ResultListDblClick(Session& session, ResultListModel& list)
{
    if (list.count() == 0)
        return;
    const int row = list.selectedItem();
    if (row < 1 || row > list.count())
        return;
    // The desktop's answer is not looked at: a file it cannot open ends the action silently.
    session.host().openWithAssociatedProgram(ResultRowFile(list, row));
}

void OpenFile(Session& session)
{
    const ResultListModel* active = session.activeResultList();
    if (active && active->name() == QLatin1String("ListView1"))
        ResultListDblClick(session, session.listView1());
    else
        ResultListDblClick(session, session.listView2());
}

void ResultListColumnClick(Session& session, ResultListModel& list, int position)
{
    // The first click also makes the list keep itself sorted, so that it takes
    // visible effect; until then the rows stand in the order the scan found them.
    // Sorting moves rows a running synchronisation reads by their place.
    if (!session.jobMayStart())
        return;
    list.setSortKey(position - 1);
    list.setSorted(true);
}

bool ResultListMouseDown(Session& session, ResultListModel& list, int button)
{
    if (button != RightButton)
        return false;
    session.setActiveResultList(&list);
    return true;
}
