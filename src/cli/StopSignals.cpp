#include "cli/StopSignals.h"

#include "cli/Command.h"
#include "session/Session.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace {

std::atomic<Session*> g_session{nullptr};
std::atomic<bool> g_seen{false};
std::atomic<bool> g_requested{false};
// The signal that asked the running job to stop; the exit code tells which it was.
std::atomic<int> g_stopSignal{SIGINT};
bool g_stderrIsTerminal = false;

// Only async-signal-safe calls from here on: the handlers may interrupt anything.
void say(const char* text)
{
    size_t length = std::strlen(text);
    while (length > 0) {
        const ssize_t n = ::write(STDERR_FILENO, text, length);
        if (n <= 0)
            return;
        text += n;
        length -= size_t(n);
    }
}

// Ends the tool at once with the exit code of signal, saying why first when
// there is more to say than that it was cancelled.
[[noreturn]] void endNow(int signal, const char* why = "")
{
    // Off the progress line first, when there is one.
    if (g_stderrIsTerminal)
        say("\r\033[K");
    say(why);
    say("velmora-cli: cancelled\n");
    ::_exit(StopSignals::exitCodeOf(signal));
}

extern "C" void onStopSignal(int signal)
{
    Session* session = g_session.load();
    // The signal that ends the tool names the exit code, a second one too:
    // SIGTERM after Ctrl-C says that the system, not the person, ended it.
    if (!session || !g_seen.load() || g_requested.load())
        endNow(signal);
    // The signal first: whoever sees the request reads its exit code. (The
    // handlers block each other, so nothing comes between these two.)
    g_stopSignal.store(signal);
    g_requested.store(true);
    session->setCancelRequested(true);
    ::alarm(StopSignals::GraceSeconds);
}

extern "C" void onGraceOver(int)
{
    endNow(g_stopSignal.load(),
           "velmora-cli: the run did not stop in time after the signal, so it was ended at once\n");
}

void handle(int signal, void (*handler)(int))
{
    struct sigaction action
    {
    };
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // One handler at a time: a second signal waits until the first is handled.
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaddset(&action.sa_mask, SIGALRM);
    sigaction(signal, &action, nullptr);
}

} // namespace

namespace StopSignals {

void install(Session* session)
{
    g_stderrIsTerminal = ::isatty(STDERR_FILENO);
    g_session.store(session);
    handle(SIGALRM, onGraceOver);
    handle(SIGINT, onStopSignal);
    handle(SIGTERM, onStopSignal);
}

bool requested()
{
    return g_requested.load();
}

int exitCode()
{
    return exitCodeOf(g_stopSignal.load());
}

Seen::Seen(bool seen) : m_before(g_seen.exchange(seen)) {}

Seen::~Seen()
{
    g_seen.store(m_before);
    // The job has ended, so it saw any request; what is left (the report) is short.
    if (!m_before)
        ::alarm(0);
}

} // namespace StopSignals
