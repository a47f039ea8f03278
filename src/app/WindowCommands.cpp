#include "app/WindowCommands.h"

#include "session/Session.h"
#include "sync/Synchronize.h"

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
    if (panel == 1)
        session.setCancelRequested(true);
    else if (panel == 3)
        ShowErrors(session);
}

void ToggleShowFileIcons(Session& session)
{
    Session::ViewMarks marks = session.marks();
    marks.showFileIcons = !marks.showFileIcons;
    session.setMarks(marks);
}

void ToggleShowStatusBar(Session& session)
{
    Session::ViewMarks marks = session.marks();
    session.host().setStatusBarVisible(!marks.showStatusBar);
    marks.showStatusBar = !marks.showStatusBar;
    session.setMarks(marks);
}

void ToggleCopySourceFiles(Session& session)
{
    Session::ViewMarks marks = session.marks();
    marks.copySourceFiles = !marks.copySourceFiles;
    session.setMarks(marks);
}

void ToggleCopyTargetFiles(Session& session)
{
    Session::ViewMarks marks = session.marks();
    marks.copyTargetFiles = !marks.copyTargetFiles;
    session.setMarks(marks);
}
