#pragma once

class ResultListModel;
class Session;

// A double-click in a result list: opens the file of its selected row, where it
// is now, with the program the desktop associates with it.
void ResultListDblClick(Session& session, ResultListModel& list);
// "&Open File" of FileMenu: the double-click action of ListView1 when it is
// ActiveResultList, else of ListView2.
void OpenFile(Session& session);
// A click on the header at position (counted from 1) of a result list: the
// list's SortKey becomes that column.
void ResultListColumnClick(Session& session, ResultListModel& list, int position);
// A mouse button pressed over a result list (1 left, 2 right, 4 middle). A right
// press makes the list ActiveResultList and answers true: FileMenu is to pop up.
bool ResultListMouseDown(Session& session, ResultListModel& list, int button);
