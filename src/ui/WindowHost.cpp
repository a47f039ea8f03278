#include "ui/WindowHost.h"

#include "ui/DesktopNotification.h"
#include "ui/MainForm.h"
#include "ui/ProfileOptionsDialog.h"

#include <QApplication>
#include <QCursor>

void WindowHost::showPanel(int panel, const QString& text)
{
    m_window.showPanel(panel, text);
}

void WindowHost::showProgress(const Progress& progress)
{
    m_window.showProgress(progress);
}

void WindowHost::setBusyPointer(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    if (busy)
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    else
        QApplication::restoreOverrideCursor();
}

void WindowHost::yieldToEvents()
{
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
    m_window.showErrorList();
}

void WindowHost::runEntryDialog(EntryEditor& editor)
{
    m_window.runEntryDialog(editor);
}

bool WindowHost::showWelcome(const QString& message)
{
    return m_window.showWelcome(message);
}

void WindowHost::closeMainWindow()
{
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

bool WindowHost::editProfileOptions(ProfileOptions& options)
{
    ProfileOptionsDialog dialog(options, &m_window);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    options = dialog.options();
    return true;
}
