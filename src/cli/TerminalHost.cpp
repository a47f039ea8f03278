#include "cli/TerminalHost.h"

#include "cli/StopSignals.h"

#include <QTextStream>

#include <algorithm>
#include <sys/ioctl.h>
#include <unistd.h>

TerminalHost::TerminalHost()
    : m_interactive(::isatty(STDIN_FILENO) && ::isatty(STDERR_FILENO)),
      m_showProgress(::isatty(STDERR_FILENO)),
      // A terminal that cannot go back on its line gets a line at a time.
      m_plainLines(qgetenv("TERM") == "dumb")
{
    m_sinceDraw.start();
}

Prompter::Answer TerminalHost::askYesNo(const Question& question)
{
    Answer answer;
    // A standing yes is to making missing folders only: any other question
    // is asked, or refused where nobody can answer.
    if (m_fixedAnswer && (*m_fixedAnswer == Answer::No || question.offersToCreateFolder)) {
        answer = *m_fixedAnswer;
    } else if (m_interactive) {
        endProgress();
        // A job waiting for an answer polls nothing: a signal ends the tool.
        const StopSignals::Seen unseen(false);
        for (;;) {
            std::fprintf(stderr, "%s ", questionLine(question).toLocal8Bit().constData());
            std::fflush(stderr);
            char line[64];
            if (!std::fgets(line, sizeof line, stdin)) {
                answer = Answer::No;
                std::fputc('\n', stderr);
                break;
            }
            // Enter alone takes the default, as in the window.
            if (line[0] == '\n' || line[0] == '\r') {
                answer = question.defaultButton;
                break;
            }
            if (line[0] == 'y' || line[0] == 'Y') {
                answer = Answer::Yes;
                break;
            }
            if (line[0] == 'n' || line[0] == 'N') {
                answer = Answer::No;
                break;
            }
        }
    } else {
        answer = Answer::No;
    }
    if (answer == Answer::No)
        m_refused.append(question.text);
    return answer;
}

QString TerminalHost::questionLine(const Question& question)
{
    // The capital letter is the answer Enter gives.
    return question.text +
           (question.defaultButton == Answer::Yes ? QStringLiteral(" [Y/n]") : QStringLiteral(" [y/N]"));
}

void TerminalHost::showNotice(const Notice& notice)
{
    endProgress();
    m_notices.append(notice.text);
    m_warned = m_warned || notice.icon != Icon::Information;
    std::fprintf(stderr, "velmora-cli: %s\n", notice.text.toLocal8Bit().constData());
}

void TerminalHost::showPanel(int panel, const QString& text)
{
    if (panel < 1 || panel > 5)
        return;
    m_panels[static_cast<size_t>(panel - 1)] = text;
    drawProgress(false);
}

void TerminalHost::showProgress(const Progress& progress)
{
    m_progress = progress;
    drawProgress(false);
}

void TerminalHost::drawProgress(bool force)
{
    // A tenth of a second between redraws keeps the terminal cheap to drive;
    // plain lines come once a second.
    if (!m_showProgress || (!force && !m_sinceDraw.hasExpired(m_plainLines ? 1000 : 100)))
        return;
    m_sinceDraw.restart();
    // While files are copied: the step, the bytes, speed and time left, then
    // the counts of the panels.
    QString line = m_panels[0];
    if (!m_progress.detail.isEmpty())
        line += QStringLiteral("  ") + m_progress.detail;
    for (size_t i = 1; i < m_panels.size(); ++i) {
        if (!m_panels[i].isEmpty())
            line += QStringLiteral("  ") + m_panels[i];
    }
    const double span = m_progress.maximum - m_progress.minimum;
    if (m_progress.detail.isEmpty() && span > 0)
        line += QStringLiteral("  %1%").arg(qRound(100 * (m_progress.value - m_progress.minimum) / span));
    if (m_plainLines) {
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
        std::fflush(stderr);
        return;
    }
    // One line, cut to the terminal's width, redrawn in place.
    struct winsize size
    {
    };
    const int width = ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 100;
    line = line.left(std::max(width - 1, 20));
    std::fprintf(stderr, "\r\033[K%s", line.toLocal8Bit().constData());
    std::fflush(stderr);
    m_progressDrawn = true;
}

void TerminalHost::endProgress()
{
    if (!m_progressDrawn)
        return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    m_progressDrawn = false;
}
