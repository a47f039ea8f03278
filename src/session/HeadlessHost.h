#pragma once

#include "session/Host.h"

// A host without a screen: it shows nothing, answers every question No, and
// has no dialogs or windows to open. Faces without a desktop (the command-line
// tool, the benchmarks) start from it and override what they do show.
class HeadlessHost : public Host
{
public:
    Answer askYesNo(const Question&) override { return Answer::No; }
    void showNotice(const Notice&) override {}
    std::optional<QString> chooseFile(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<QString> browseForFolder(const QString&, const QString&) override { return std::nullopt; }
    void beep() override {}
    bool openWithAssociatedProgram(const QByteArray&) override { return false; }

    void showPanel(int, const QString&) override {}
    void showProgress(const Progress&) override {}
    void setBusyPointer(bool) override {}
    void yieldToEvents() override {}
    void setCaption(const QString&) override {}
    void setStatusBarVisible(bool) override {}
    void showMainWindow() override {}
    void showErrorList() override {}
    void runEntryDialog(EntryEditor&) override {}
    bool showWelcome(const QString&) override { return false; }
    void closeMainWindow() override {}
    void showHelp() override {}
    void showAbout() override {}
};
