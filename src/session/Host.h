#pragma once

#include "platform/UserSchedule.h"
#include "session/ProfileOptions.h"
#include "session/Prompter.h"

#include <QString>

class EntryEditor;

// The face the core works through: a Prompter for the person, plus the screen
// that shows the running state (status panels, progress, pointer, caption) and
// the program's own windows. The main window, the scripted test host and the
// terminal host each implement it.
class Host : public Prompter
{
public:
    struct Progress
    {
        double minimum = 0;
        double maximum = 100;
        double value = 0;
        // While files are copied: the bytes done of the bytes to do, the
        // share, the speed and the time left ("" otherwise).
        QString detail;
    };

    // Panels are numbered 1 to 5 from the left.
    virtual void showPanel(int panel, const QString& text) = 0;
    virtual void showProgress(const Progress& progress) = 0;
    virtual void setBusyPointer(bool busy) = 0;
    // Lets pending window events run (input, paint); a job's cancel arrives here.
    virtual void yieldToEvents() = 0;
    virtual void setCaption(const QString& caption) = 0;
    virtual void setStatusBarVisible(bool visible) = 0;
    // Makes the main window visible (start-up).
    virtual void showMainWindow() = 0;

    // The program's own modal windows. Each returns once the window is closed.
    virtual void showErrorList() = 0;
    virtual void runEntryDialog(EntryEditor& editor) = 0;
    // The welcome dialog with its message; true when the person chose OK.
    virtual bool showWelcome(const QString& message) = 0;
    // Exit, Help Contents and About of the window's menus.
    virtual void closeMainWindow() = 0;
    virtual void showHelp() = 0;
    virtual void showAbout() = 0;

    // The Profile Options dialog on options and on when the profile runs by
    // itself (the kind and the time of day: the disk of a run when plugged is
    // the caller's to find); true when the person chose OK. Faces without a
    // window have none.
    virtual bool editProfileOptions(ProfileOptions& options, RunSchedule& schedule)
    {
        Q_UNUSED(options);
        Q_UNUSED(schedule);
        return false;
    }

    // A run nobody watched has ended: told the way the desktop tells such
    // things (a notification), where it can; nothing otherwise.
    virtual void notifyRunEnded(const QString& summary, const QString& body)
    {
        Q_UNUSED(summary);
        Q_UNUSED(body);
    }
};
