#pragma once

#include "app/Host.h"

#include <QElapsedTimer>
#include <QStringList>

#include <array>
#include <cstdio>

// The Host of the command-line tool. Questions are asked on the terminal when
// there is one, and otherwise answered by a fixed policy; notices go to
// stderr; progress is drawn on one stderr line when stderr is a terminal and
// not at all otherwise. There are no windows: the error list is reported by the
// tool itself at the end.
class TerminalHost : public Host
{
public:
    enum class NoTerminalAnswer { Yes, No };

    TerminalHost();

    // How questions are answered when stdin is not a terminal.
    void setNoTerminalAnswer(NoTerminalAnswer answer) { m_noTerminalAnswer = answer; }
    void setShowProgress(bool show) { m_showProgress = show; }

    // The questions answered No, in order (the entries skipped).
    const QStringList& refusedQuestions() const { return m_refused; }
    const QStringList& notices() const { return m_notices; }
    // Clears the progress line so that other output starts on a clean line.
    void endProgress();

    Answer askYesNo(const Question& question) override;
    void showNotice(const Notice& notice) override;
    std::optional<QString> chooseFile(const FileDialogRequest&) override { return std::nullopt; }
    QString browseForFolder(const QString&, const QString&) override { return {}; }
    void beep() override {}
    bool openWithAssociatedProgram(const QByteArray&) override { return false; }

    void showPanel(int panel, const QString& text) override;
    void showProgress(const Progress& progress) override;
    void setBusyPointer(bool) override {}
    void yieldToEvents() override {}
    void setCaption(const QString&) override {}
    void setStatusBarVisible(bool) override {}
    void showMainWindow() override {}
    void showErrorList() override {}
    void runEntryDialog(EntryEditor&) override {}
    bool showWelcome(const QString&) override { return false; }

private:
    void drawProgress(bool force);

    NoTerminalAnswer m_noTerminalAnswer = NoTerminalAnswer::No;
    bool m_interactive;
    bool m_showProgress;
    std::array<QString, 5> m_panels;
    Progress m_progress;
    QElapsedTimer m_sinceDraw;
    bool m_progressDrawn = false;
    QStringList m_refused;
    QStringList m_notices;
};
