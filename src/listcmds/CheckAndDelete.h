#pragma once

#include <QByteArray>

class ResultListModel;
class Session;

// The check-mark and delete commands of the result lists' pop-up menu FileMenu.
// Each acts on ActiveResultList and does nothing while no result list has been
// active yet.
void CheckUnCheckFile(Session& session);
void CheckAll(Session& session);
void UnCheckAll(Session& session);
void InvertChecking(Session& session);
// The three deletions ask first, then delete from disk (never into a trash) the
// file of every row they take, and remove the row even when the file stays.
void DeleteFile(Session& session);
void DeleteChecked(Session& session);
void DeleteUnchecked(Session& session);

// A result list took the keyboard focus.
void ResultListGotFocus(Session& session, ResultListModel& list);
// A key released in a result list (key code, shift state 1 Shift, 2 Ctrl, 4 Alt):
// Delete, Shift+Delete, Ctrl+A, Ctrl+U and Ctrl+I.
void ResultListKeyUp(Session& session, int keyCode, int shift);

// The file a result row stands for: its Source folder + "/" + its Name, as the
// file system's own bytes.
QByteArray ResultRowFile(const ResultListModel& list, int row);
