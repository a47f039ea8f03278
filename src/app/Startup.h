#pragma once

#include "app/UnattendedRun.h"

#include <QString>

#include <memory>

class Session;

// The program's life: the start-up sequence of the main window (StartUp), the
// close path (ShutDown, also run by Exit) and the Esc key.

// Design widths in twips of the four lists, from which their first column
// widths are taken.
inline constexpr double ListView1DesignWidth = 7440;
inline constexpr double ListView2DesignWidth = 7440;
inline constexpr double ProfileListDesignWidth = 1452;
inline constexpr double ErrorsListDesignWidth = 7485;

// The columns of ListView1, ListView2, ProfileList and ErrorsList, in that order.
void CreateListColumns(Session& session);

// Start-up after the window exists: chooses and reads the profile, restores the
// View marks, sets the caption, shows the window, greets a user without a
// profile or offers the changes kept when the program was last ended,
// registers the profile file type and, when the program was started with
// arguments, scans and synchronises at once. Given the run begun for the
// command line, the profile is the one it read and the window follows it
// instead of scanning and synchronising itself.
void StartUp(Session& session, std::unique_ptr<UnattendedRun> run = nullptr);

// Whether the window may scan and synchronise the profile it was started
// with: one the person trusts (profile/ProfileTrust.h) runs unasked; any
// other is asked about once, naming the folders it would write into, No the
// default. Yes trusts it.
bool MayRunUnasked(Session& session);

// Shutdown: offers to save a changed profile, then writes the settings.
void ShutDown(Session& session);

// Tells the desktop that the unattended run ended: the counts, and the first
// errors when there were some.
void NotifyRunEnded(Session& session);
// What that notification says.
struct RunEndedMessage
{
    QString summary;
    QString body;
};
RunEndedMessage RunEndedText(Session& session);
// The settings the window keeps: the last profile and the two View marks.
void WriteSettings(Session& session);

// Esc, whichever control has the focus: asks the running job to stop.
void EscapePressed(Session& session);

// "Show File Names" and "Show Status Bar": "2" for a mark that is on, "1" for
// off. A stored text turns the mark off only when its leading number is 1.
bool MarkFromSetting(const QString& stored);
QString SettingFromMark(bool mark);

// The profile named by the command line, as a full path from the current
// folder; symbolic links are kept, not resolved. "" and the Open dialog's "*.pfl"
// stay as they are.
QString ProfilePathFromCommandLine(const QString& commandLine);

// Whether path is what the Open dialog gives back when nothing was chosen
// ("*.pfl"), which is never read as a profile.
bool IsOpenDialogPlaceholder(const QString& path);

// Whether path names an existing ordinary file that is not hidden (a name
// starting with "."); folders, empty paths and paths that cannot be examined
// do not.
bool IsOrdinaryFile(const QString& path);
