#pragma once

class Session;

// How SIGINT and SIGTERM end velmora-cli, whatever it is doing.
//
// While a job that polls CancelRequested runs (a scan, a synchronisation, a
// Copy All), the first signal asks it to stop at the next file, so that the run
// still reports what it did. A second signal ends the tool at once, and so does
// a job that has not stopped GraceSeconds after the first (a call that blocks,
// a file that takes long to copy).
//
// Anywhere else nothing would see a stop request (reading or writing the
// profile, a question waiting on the terminal, printing the results), so a
// signal ends the tool at once, whatever call it waits in.
//
// The exit code is 128 and the signal's number, as a shell reports a program
// the signal ended: 130 for SIGINT (Ctrl-C), 143 for SIGTERM. Of two signals
// the one that ended the tool counts.
//
// Ending at once is as safe as a kill: a copy is written to a temporary file
// that is renamed into place only when whole, and the next run removes what a
// stopped one left.
namespace StopSignals {

constexpr unsigned GraceSeconds = 5;

constexpr int exitCodeOf(int signal)
{
    return 128 + signal;
}

// Sends SIGINT and SIGTERM here for the rest of the process; a stop request
// goes to session's CancelRequested. Without a session (nullptr), every signal
// ends the tool at once.
void install(Session* session);

// Whether a job was asked to stop.
bool requested();
// The exit code of a job that was asked to stop: that of the signal that asked.
int exitCode();

// Within its life, a signal is (seen = true) or is not (false) a request the
// running code will see; the state before comes back after.
class Seen
{
public:
    explicit Seen(bool seen);
    ~Seen();
    Seen(const Seen&) = delete;
    Seen& operator=(const Seen&) = delete;

private:
    bool m_before;
};

} // namespace StopSignals
