#pragma once

class ResultListModel;
class Session;

// The check-mark and delete commands of the result lists' pop-up menu FileMenu.
// Each acts on ActiveResultList.
void CheckUnCheckFile(Session& session);
void CheckAll(Session& session);
void UnCheckAll(Session& session);
void InvertChecking(Session& session);
void DeleteFile(Session& session);
void DeleteChecked(Session& session);
void DeleteUnchecked(Session& session);

// A result list took the keyboard focus.
void ResultListGotFocus(Session& session, ResultListModel& list);
// A key released in a result list (key code, shift state 1 Shift, 2 Ctrl, 4 Alt).
void ResultListKeyUp(Session& session, int keyCode, int shift);
