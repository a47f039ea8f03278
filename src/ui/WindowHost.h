#pragma once

#include "session/Host.h"
#include "session/Session.h"

#include <QString>

#include <array>

class MainForm;

// The Host of the window: the screen parts go to MainForm's widgets, the
// questions and dialogs to a Prompter (message boxes, or a scripted one in tests).
//
// While a job shows the busy pointer, the status panels and the progress bar
// are drawn at the window's turns (the job yields every few milliseconds)
// rather than at every change: a synchronisation changes four panels and the
// bar per file, and drawing each costs more than copying a small file. They
// are drawn before the window takes events, before any question or dialog,
// and when the busy pointer goes; otherwise at once.
class WindowHost : public Host
{
public:
    WindowHost(MainForm& window, Prompter& prompter) : m_window(window), m_prompter(prompter) {}

    Answer askYesNo(const Question& question) override
    {
        showPending();
        return m_prompter.askYesNo(question);
    }
    void showNotice(const Notice& notice) override
    {
        showPending();
        m_prompter.showNotice(notice);
    }
    std::optional<QString> chooseFile(const FileDialogRequest& request) override
    {
        showPending();
        return m_prompter.chooseFile(request);
    }
    std::optional<QString> browseForFolder(const QString& title, const QString& preselected) override
    {
        showPending();
        return m_prompter.browseForFolder(title, preselected);
    }
    void beep() override { m_prompter.beep(); }
    bool openWithAssociatedProgram(const QByteArray& nativePath) override
    {
        return m_prompter.openWithAssociatedProgram(nativePath);
    }

    void showPanel(int panel, const QString& text) override;
    void showProgress(const Progress& progress) override;
    void setBusyPointer(bool busy) override;
    void yieldToEvents() override;
    void setCaption(const QString& caption) override;
    void setStatusBarVisible(bool visible) override;
    void showMainWindow() override;
    void showErrorList() override;
    void runEntryDialog(EntryEditor& editor) override;
    bool showWelcome(const QString& message) override;
    void closeMainWindow() override;
    void showHelp() override;
    void showAbout() override;
    void notifyRunEnded(const QString& summary, const QString& body) override;
    bool editProfileOptions(ProfileOptions& options, RunSchedule& schedule) override;

private:
    // Draws the panels and the progress that changed since they were last drawn.
    void showPending();

    MainForm& m_window;
    Prompter& m_prompter;
    bool m_busy = false;
    std::array<QString, Session::PanelCount> m_pendingPanels;
    std::array<bool, Session::PanelCount> m_panelPending{};
    Progress m_pendingProgress;
    bool m_progressPending = false;
};
