/*
 * Carries a session's requests to the main window, holding panel texts and progress back while the
 * busy pointer shows. showPanel and showProgress keep the latest value with a pending flag, and
 * showPending draws what is flagged. A job has to call yieldToEvents now and then, or a busy
 * window stands still on old numbers.
 */
#include "ui/WindowHost.h"

#include "desktop/DesktopNotification.h"
#include "ui/MainForm.h"
#include "ui/ProfileOptionsDialog.h"

#include <QApplication>
#include <QCursor>

void WindowHost::showPanel(int panel, const QString& text)
{
    // Panels count from 1 and the arrays from 0, so panel 1 uses slot 0. A number out of range is
    // ignored.
    if (panel < 1 || panel > int(m_pendingPanels.size()))
        return;
    const size_t i = size_t(panel - 1);
    m_pendingPanels[i] = text;
    m_panelPending[i] = true;
    if (!m_busy)
        showPending();
}

void WindowHost::showProgress(const Progress& progress)
{
    m_pendingProgress = progress;
    m_progressPending = true;
    if (!m_busy)
        showPending();
}

void WindowHost::showPending()
{
    for (size_t i = 0; i < m_pendingPanels.size(); ++i) {
        if (m_panelPending[i]) {
            // Cleared before the draw: a change that arrives during it is flagged anew and not
            // lost.
            m_panelPending[i] = false;
            m_window.showPanel(int(i) + 1, m_pendingPanels[i]);
        }
    }
    if (m_progressPending) {
        m_progressPending = false;
        m_window.showProgress(m_pendingProgress);
    }
}

void WindowHost::setBusyPointer(bool busy)
{
    // Qt stacks override cursors, so each set needs exactly one restore; a repeated call must not
    // push a second.
    if (busy == m_busy)
        return;
    m_busy = busy;
    if (busy) {
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    } else {
        showPending();
        QApplication::restoreOverrideCursor();
    }
}

void WindowHost::yieldToEvents()
{
    showPending();
    QCoreApplication::processEvents();
}

void WindowHost::setCaption(const QString& caption)
{
    m_window.setWindowTitle(caption);
}

void WindowHost::setStatusBarVisible(bool visible)
{
    m_window.setStatusBarVisible(visible);
}

void WindowHost::showMainWindow()
{
    m_window.showAtStart();
}

void WindowHost::showErrorList()
{
    showPending();
    m_window.showErrorList();
}

void WindowHost::runEntryDialog(EntryEditor& editor)
{
    showPending();
    m_window.runEntryDialog(editor);
}

bool WindowHost::showWelcome(const QString& message)
{
    showPending();
    return m_window.showWelcome(message);
}

void WindowHost::closeMainWindow()
{
    showPending();
    m_window.close();
}

void WindowHost::showHelp()
{
    m_window.helpContents();
}

void WindowHost::showAbout()
{
    m_window.about();
}

void WindowHost::notifyRunEnded(const QString& summary, const QString& body)
{
    SendDesktopNotification(summary, body);
}

bool WindowHost::editProfileOptions(ProfileOptions& options, RunSchedule& schedule)
{
    showPending();
    ProfileOptionsDialog dialog(options, schedule, &m_window);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // A cancelled dialog leaves both arguments as they were.
    options = dialog.options();
    schedule = dialog.schedule();
    return true;
}
