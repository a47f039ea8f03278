/*
 * Builds the window for GUI tests and supplies two ways to wait: waitFor blocks its caller while
 * it polls, whereas onNextModal only schedules timers and returns, so it has to be called before
 * the step that opens the dialog.
 */
#include "GuiHarness.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <memory>

// Members are built in declaration order, so prompter and session exist before window is given
// them.
GuiHarness::GuiHarness() : window(session, prompter)
{
    // Tests run at full speed: every yield point lets events in.
    session.setYieldInterval(0);
}

GuiHarness::~GuiHarness() = default;

void onNextModal(std::function<void(QWidget*)> action, int timeoutMs)
{
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [action, timer, timeoutMs, poll]() {
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible()) {
            action(modal);
            *poll = nullptr;
            return;
        }
        if (timer->elapsed() > timeoutMs) {
            QTest::qFail("no modal window appeared", __FILE__, __LINE__);
            *poll = nullptr;
            return;
        }
        QTimer::singleShot(10, [poll] {
            if (*poll)
                (*poll)();
        });
    };
    QTimer::singleShot(0, [poll] {
        if (*poll)
            (*poll)();
    });
}

bool waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the time, so one that already holds returns without
    // processing events.
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QTest::qWait(5);
    }
    return true;
}
