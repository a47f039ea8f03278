/*
 * Carries out the main window's commands by passing each on to the session or its host, keeping no
 * state here.
 */
#include "app/WindowCommands.h"

#include "session/Session.h"
#include "sync/Synchronize.h"

namespace {

// Works on a copy and hands the whole set back, so the change goes through setMarks and the other
// marks keep their values.
void toggleMark(Session& session, bool Session::ViewMarks::*mark)
{
    Session::ViewMarks marks = session.marks();
    marks.*mark = !(marks.*mark);
    session.setMarks(marks);
}

} // namespace

void CancelJob(Session& session)
{
    session.setCancelRequested(true);
    session.beep();
}

void ExitProgram(Session& session)
{
    session.host().closeMainWindow();
}

void ShowHelpContents(Session& session)
{
    session.host().showHelp();
}

void ShowAbout(Session& session)
{
    session.host().showAbout();
}

void StatusPanelDoubleClick(Session& session, int panel)
{
    // Panel 1 asks for a stop without the beep of CancelJob; panels other than 1 and 3 do nothing.
    if (panel == 1)
        session.setCancelRequested(true);
    else if (panel == 3)
        ShowErrors(session);
}

void ToggleShowFileIcons(Session& session)
{
    toggleMark(session, &Session::ViewMarks::showFileIcons);
}

void ToggleShowStatusBar(Session& session)
{
    // Must come before the toggle, because it negates the old mark.
    session.host().setStatusBarVisible(!session.marks().showStatusBar);
    toggleMark(session, &Session::ViewMarks::showStatusBar);
}

void ToggleCopySourceFiles(Session& session)
{
    toggleMark(session, &Session::ViewMarks::copySourceFiles);
}

void ToggleCopyTargetFiles(Session& session)
{
    toggleMark(session, &Session::ViewMarks::copyTargetFiles);
}
