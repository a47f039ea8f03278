#pragma once

class Session;

// Commands of the main window itself: the toolbar's Cancel button, the status
// bar's double-clicks and the View toggles.

// Stop Current Job: asks the running job to stop, then beeps.
void CancelJob(Session& session);
// Exit: closes the main window, which runs the shutdown.
void ExitProgram(Session& session);
// Help Contents: the program's help in its help window.
void ShowHelpContents(Session& session);
// About: the program's name and version, modally.
void ShowAbout(Session& session);
// A double-click on status panel 1 to 5.
void StatusPanelDoubleClick(Session& session, int panel);
// Show File Icons: inverts the mark and nothing else; rows already listed keep
// their icons, the next scan follows the new mark.
void ToggleShowFileIcons(Session& session);
// Show Status Bar: inverts the bar's visibility, then the mark.
void ToggleShowStatusBar(Session& session);
// The hidden direction switches of the synchronisation.
void ToggleCopySourceFiles(Session& session);
void ToggleCopyTargetFiles(Session& session);
