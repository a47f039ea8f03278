#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM turned into a Qt signal of the GUI thread. A signal handler may do
// almost nothing safely, and nothing of Qt: it writes one byte to a socket
// pair, and a QSocketNotifier on the other end wakes the event loop, which
// then runs the program's normal shutdown.
//
// One watcher a program. The first SIGTERM is delivered here; the handler is
// reset by it, so a second SIGTERM ends the program at once, as it would
// without the watcher. (Every file the shutdown writes replaces its target in
// one step, so a second signal leaves nothing half-written.)
class TerminationSignal : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignal(QObject* parent = nullptr);
    ~TerminationSignal() override;
    TerminationSignal(const TerminationSignal&) = delete;
    TerminationSignal& operator=(const TerminationSignal&) = delete;

Q_SIGNALS:
    void terminationRequested();

private:
    void readSignal();

    QSocketNotifier* m_notifier = nullptr;
};
