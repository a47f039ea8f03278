/*
 * Holds back one chosen open in a folder by answering fanotify permission events. watch() sets up
 * the descriptors and then starts a thread in State::run(), which answers the opens the kernel
 * reports and waits on a condition variable before answering the chosen one. release() ends that
 * wait through a flag kept under the mutex, while the destructor also writes to a pipe to end the
 * loop, then joins the thread.
 */
#include "OpenGate.h"

#include "platform/Failure.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/fanotify.h>
#include <thread>
#include <unistd.h>

struct OpenGate::State
{
    int watcher = -1;
    // Polled beside watcher, because a thread blocked in poll() without a timeout would not notice
    // a flag.
    int wake[2] = {-1, -1};
    int passed = 0;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    std::atomic<bool> holding{false};

    // Answers the kernel's questions until told to stop through wake.
    void run()
    {
        int opens = 0;
        alignas(fanotify_event_metadata) char buffer[4096];
        for (;;) {
            pollfd ready[2] = {{watcher, POLLIN, 0}, {wake[0], POLLIN, 0}};
            if (::poll(ready, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            // Looked at before the events, so a stop wins over opens still queued; the kernel lets
            // those through once watcher is closed.
            if (ready[1].revents != 0)
                return;
            const ssize_t length = ::read(watcher, buffer, sizeof buffer);
            if (length < 0 && errno == EINTR)
                continue;
            if (length <= 0)
                return;
            size_t offset = 0;
            while (offset + sizeof(fanotify_event_metadata) <= size_t(length)) {
                fanotify_event_metadata event{};
                std::memcpy(&event, buffer + offset, sizeof event);
                if (event.event_len < sizeof event || offset + event.event_len > size_t(length))
                    break;
                offset += event.event_len;
                if (event.fd < 0)
                    continue;
                // With passed = 2, the opens counted 0 and 1 go through, number 2 waits, and later
                // ones no longer match. Only permission events raise the count.
                if ((event.mask & FAN_OPEN_PERM) != 0 && opens++ == passed) {
                    holding = true;
                    std::unique_lock<std::mutex> lock(mutex);
                    changed.wait_for(lock, std::chrono::minutes(1), [this] { return released; });
                    holding = false;
                }
                // The opener stays blocked until this answer is written. The descriptor identifies
                // the open being answered, so it is closed only afterwards.
                const fanotify_response response{event.fd, FAN_ALLOW};
                [[maybe_unused]] const ssize_t written = ::write(watcher, &response, sizeof response);
                ::close(event.fd);
            }
        }
    }
};

OpenGate::OpenGate() : m_state(std::make_unique<State>()) {}

OpenGate::~OpenGate()
{
    // The thread may be waiting on changed, where a byte in the pipe cannot reach it; without
    // this, join() could last until the minute runs out.
    release();
    State& state = *m_state;
    if (state.thread.joinable()) {
        [[maybe_unused]] const ssize_t written = ::write(state.wake[1], "x", 1);
        state.thread.join();
    }
    for (const int fd : {state.watcher, state.wake[0], state.wake[1]}) {
        if (fd >= 0)
            ::close(fd);
    }
}

bool OpenGate::watch(const QString& folder, int passed, QString* reason)
{
    State& state = *m_state;
    if (state.watcher >= 0) {
        *reason = QStringLiteral("the gate watches a folder already");
        return false;
    }
    state.passed = passed;
    state.watcher = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC | O_LARGEFILE);
    if (state.watcher < 0) {
        *reason = QStringLiteral("no fanotify here to hold a file's opening (it needs root): %1")
                      .arg(SystemErrorText(errno));
        return false;
    }
    if (::fanotify_mark(state.watcher, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_EVENT_ON_CHILD, AT_FDCWD,
                        QFile::encodeName(folder).constData()) != 0) {
        *reason = QStringLiteral("cannot watch %1 with fanotify: %2").arg(folder, SystemErrorText(errno));
        return false;
    }
    if (::pipe2(state.wake, O_CLOEXEC) != 0) {
        *reason = QStringLiteral("no pipe: %1").arg(SystemErrorText(errno));
        return false;
    }
    // Started last, so that an early return leaves no thread and the destructor skips the join.
    state.thread = std::thread([&state] { state.run(); });
    return true;
}

bool OpenGate::holding() const
{
    return m_state->holding;
}

void OpenGate::release()
{
    {
        const std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->released = true;
    }
    m_state->changed.notify_all();
}
