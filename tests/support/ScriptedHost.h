#pragma once

#include "ScriptedPrompter.h"
#include "session/Host.h"

#include <QStringList>

#include <array>
#include <functional>
#include <vector>

// A Host for core tests: the person is a ScriptedPrompter, the screen a record
// of every panel text, progress state, caption and pointer change.
class ScriptedHost : public Host
{
public:
    Answer askYesNo(const Question& question) override { return prompter.askYesNo(question); }
    void showNotice(const Notice& notice) override { prompter.showNotice(notice); }
    std::optional<QString> chooseFile(const FileDialogRequest& request) override
    {
        return prompter.chooseFile(request);
    }
    std::optional<QString> browseForFolder(const QString& title, const QString& preselected) override
    {
        return prompter.browseForFolder(title, preselected);
    }
    void beep() override { prompter.beep(); }
    bool openWithAssociatedProgram(const QByteArray& nativePath) override
    {
        return prompter.openWithAssociatedProgram(nativePath);
    }

    void showPanel(int panel, const QString& text) override;
    void showProgress(const Progress& progress) override { progressHistory.push_back(progress); }
    void setBusyPointer(bool busy) override { busyHistory.push_back(busy); }
    void yieldToEvents() override;
    void setCaption(const QString& caption) override { captions.append(caption); }
    void setStatusBarVisible(bool visible) override { statusBarVisible = visible; }
    void showMainWindow() override { ++windowShown; }
    void showErrorList() override;
    void runEntryDialog(EntryEditor& editor) override;
    bool showWelcome(const QString& message) override;
    void closeMainWindow() override { ++closeRequests; }
    void showHelp() override { ++helpShown; }
    void showAbout() override { ++aboutShown; }
    void notifyRunEnded(const QString& summary, const QString& body) override
    {
        notifications.append(summary + QLatin1Char('\n') + body);
    }

    ScriptedPrompter prompter;

    // Every text each panel was given, in order (index 0 is panel 1).
    std::array<QStringList, 5> panelHistory;
    std::vector<Progress> progressHistory;
    std::vector<bool> busyHistory;
    QStringList captions;
    bool statusBarVisible = true;
    int windowShown = 0;
    int yields = 0;
    int errorListShown = 0;
    int closeRequests = 0;
    int helpShown = 0;
    int aboutShown = 0;
    QStringList notifications; // summary and body, a line feed between
    QStringList welcomeMessages;
    bool welcomeAnswer = false;

    // Run at every yield with the number of yields so far: a test stops a job
    // part-way by setting CancelRequested here.
    std::function<void(int)> onYield;
    // Run while the error window is "open".
    std::function<void()> onErrorList;
    // Plays the person's part in the entry dialog.
    std::function<void(EntryEditor&)> onEntryDialog;
    int entryDialogs = 0;
};
