#include "app/WindowCommands.h"

#include "app/Session.h"
#include "sync/Synchronize.h"

void CancelJob(Session& session)
{
    session.setCancelRequested(true);
    session.beep();
}

void StatusPanelDoubleClick(Session& session, int panel)
{
    if (panel == 1)
        session.setCancelRequested(true);
    else if (panel == 3)
        ShowErrorsMnu(session);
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
