#pragma once

class Session;

// How SIGINT and SIGTERM end velmora-cli, whatever it is doing.
//
// While a job that polls CancelRequested runs (a scan, a synchronisation, a
// Copy All), the first signal asks it to stop at the next file, so that the run
// still reports what it did; the tool then exits 130. A second signal ends the
// tool at once, and so does a job that has not stopped GraceSeconds after the
// first (a call that blocks, a file that takes long to copy).
//
// Anywhere else nothing would see a stop request (reading or writing the
// profile, a question waiting on the terminal, printing the results), so a
// signal ends the tool at once with 130.
//
// Ending at once is as safe as a kill: a copy is written to a temporary file
// that is renamed into place only when whole, and the next run removes what a
// stopped one left.
namespace StopSignals {

constexpr unsigned GraceSeconds = 5;

// Sends SIGINT and SIGTERM here for the rest of the process; a stop request
// goes to session's CancelRequested. Without a session (nullptr), every signal
// ends the tool at once.
void install(Session* session);

// Whether a job was asked to stop.
bool requested();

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
