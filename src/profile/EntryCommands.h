#pragma once

class Session;

// The commands of the entry list (ProfileList) and its pop-up menu ProfileMnu.
void NewEntry(Session& session);
// Properties: the pop-up item and a double-click on the list.
void EditEntry(Session& session);
// Delete Entry: the pop-up item and the Delete key released on the list.
void DeleteEntry(Session& session);
// A key released while ProfileList has the focus (key code, shift state 1 Shift, 2 Ctrl, 4 Alt).
void ProfileListKeyUp(Session& session, int keyCode, int shift);
