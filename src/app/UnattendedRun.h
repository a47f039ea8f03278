#pragma once

#include "scan/ScanHeadStart.h"
#include "session/ListViewModel.h"

#include <QString>

#include <memory>
#include <vector>

class Session;

// The unattended run of a window started with a profile, on a thread of its
// own with a session of its own, as velmora-cli runs it: the window's own
// start then runs beside the run instead of before it. The walks of the
// first entry it can walk without a question begin as soon as the run is
// made; the rest of it
// starts once the program's translations are in place, since its texts are
// made as it goes. The window follows the run: it shows the run's panels and
// progress as they change, passes a stop on, shows its notices, and at its
// end takes its lists, errors and counts over, as if it had run the scan and
// the synchronisation itself. Rows reach the window's lists at the end.
class UnattendedRun
{
public:
    // Reads the profile the command line names and begins the walks of its
    // first entry; nothing when the command line names no profile file.
    static std::unique_ptr<UnattendedRun> Begin(const QString& commandLine);
    // A run that was not followed to its end is stopped, and waited for.
    ~UnattendedRun();
    UnattendedRun(const UnattendedRun&) = delete;
    UnattendedRun& operator=(const UnattendedRun&) = delete;

    // The profile's full path and its entries as the run read them.
    const QString& profilePath() const { return m_profilePath; }
    const std::vector<TextRow>& profileRows() const { return m_profileRows; }

    // Before the window system is reached: on a machine with no core beyond
    // the two that the walks take, waits for the first of them to end, at
    // most a quarter of a second, so that the window's start runs beside the
    // other walk instead of slowing both down.
    void letWalksGoFirst();
    // Goes on with the run on its own thread.
    void start();
    // Follows the run to its end for the window's session, letting its events
    // in meanwhile, then moves the run's outcome into it. True when the run
    // synchronised (its scan was not stopped).
    bool followInto(Session& session);

private:
    UnattendedRun(QString profilePath, std::vector<TextRow> profileRows);

    struct Shared;
    class RunHost;
    void runOnItsThread();

    QString m_profilePath;
    std::vector<TextRow> m_profileRows;
    std::unique_ptr<ScanHeadStart> m_headStart;
    std::unique_ptr<Shared> m_shared;
};
