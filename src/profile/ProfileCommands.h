#pragma once

class Session;

// The File menu: New, Open, Save and Save As on the profile as a whole.
void NewProfile(Session& session);
void OpenProfile(Session& session);
void SaveProfile(Session& session);
void SaveProfileAs(Session& session);

// The Open dialog and the reading of the chosen file; true when a profile was opened.
bool OpenProfileFile(Session& session);
// The Save As dialog and the writing of the chosen file; true when it was written.
bool SaveUnderChosenName(Session& session);
// Save as the Save command does: to CurrentProfilePath, or through Save As when
// the profile has none. True when the profile was written.
bool SaveToCurrentPath(Session& session);
