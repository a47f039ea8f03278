#pragma once

#include "session/HeadlessHost.h"

#include <QElapsedTimer>
#include <QStringList>

#include <array>
#include <cstdio>
#include <optional>

// The Host of the command-line tool. Questions are asked on the terminal when
// there is one, and otherwise answered by a fixed policy; notices go to
// stderr; progress is drawn on one stderr line when stderr is a terminal and
// not at all otherwise. There are no windows: the error list is reported by the
// tool itself at the end.
class TerminalHost : public HeadlessHost
{
public:
    TerminalHost();

    // Every question gets this answer, on a terminal too, without being asked.
    // Otherwise a question is asked on a terminal and answered No without one.
    void answerWithoutAsking(Answer answer) { m_fixedAnswer = answer; }
    void setShowProgress(bool show) { m_showProgress = show; }

    // The questions answered No, in order (the entries skipped).
    const QStringList& refusedQuestions() const { return m_refused; }
    const QStringList& notices() const { return m_notices; }
    // Whether a notice told of work not done or of a fault: any but one
    // that only informs.
    bool warned() const { return m_warned; }
    // Clears the progress line so that other output starts on a clean line.
    void endProgress();

    // A question as the terminal shows it: its text, then the two answers
    // with the default in capitals ("[Y/n]"), which Enter alone gives.
    static QString questionLine(const Question& question);

    Answer askYesNo(const Question& question) override;
    void showNotice(const Notice& notice) override;
    void showPanel(int panel, const QString& text) override;
    void showProgress(const Progress& progress) override;

private:
    void drawProgress(bool force);

    std::optional<Answer> m_fixedAnswer;
    bool m_interactive;
    bool m_showProgress;
    bool m_plainLines;
    std::array<QString, 5> m_panels;
    Progress m_progress;
    QElapsedTimer m_sinceDraw;
    bool m_progressDrawn = false;
    QStringList m_refused;
    QStringList m_notices;
    bool m_warned = false;
};
