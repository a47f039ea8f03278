#pragma once

#include "session/Host.h"

class MainForm;

// The Host of the window: the screen parts go to MainForm's widgets, the
// questions and dialogs to a Prompter (message boxes, or a scripted one in tests).
class WindowHost : public Host
{
public:
    WindowHost(MainForm& window, Prompter& prompter) : m_window(window), m_prompter(prompter) {}

    Answer askYesNo(const Question& question) override { return m_prompter.askYesNo(question); }
    void showNotice(const Notice& notice) override { m_prompter.showNotice(notice); }
    std::optional<QString> chooseFile(const FileDialogRequest& request) override
    {
        return m_prompter.chooseFile(request);
    }
    std::optional<QString> browseForFolder(const QString& title, const QString& preselected) override
    {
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
    bool editProfileOptions(ProfileOptions& options) override;

private:
    MainForm& m_window;
    Prompter& m_prompter;
    bool m_busy = false;
};
