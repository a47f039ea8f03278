#pragma once

class ResultListModel;
class Session;

// A double-click in a result list: opens the file of its selected row.
void ResultListDblClick(Session& session, ResultListModel& list);
// "&Open File" of FileMenu, on ActiveResultList.
void OpenFile(Session& session);
// A click on the header at position (counted from 1) of a result list.
void ResultListColumnClick(Session& session, ResultListModel& list, int position);
// A mouse button pressed over a result list (1 left, 2 right, 4 middle). True
// when FileMenu is to pop up.
bool ResultListMouseDown(Session& session, ResultListModel& list, int button);
