#include "app/UnattendedRun.h"

#include "app/ScanAndSync.h"
#include "app/Startup.h"
#include "profile/ProfileFile.h"
#include "profile/ProfileTrust.h"
#include "scan/Enumeration.h"
#include "scan/ScanHeadStart.h"
#include "session/HeadlessHost.h"
#include "session/Session.h"

#include <QThread>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace {

// What the run's session holds at its end, for the window's session.
struct RunOutcome
{
    bool synchronised = false;
    ResultListModel::Shown listView1;
    ResultListModel::Shown listView2;
    QLocale locale;
    int utcOffsetSeconds = 0;
    std::vector<TextRow> errors;
    Session::ScanTotals totals;
    Session::SyncCounters counters;
    std::vector<Session::ScanProblem> scanProblems;
    std::shared_ptr<ScanPlan> plan;
    bool undoRunOpen = false;
    std::array<QString, Session::PanelCount> panels;
    Host::Progress progress;
};

RunOutcome outcomeOf(Session& session, bool synchronised)
{
    RunOutcome outcome;
    outcome.synchronised = synchronised;
    outcome.listView1 = session.listView1().takeShown();
    outcome.listView2 = session.listView2().takeShown();
    // The scan gives both lists one format.
    outcome.locale = session.listView1().locale();
    outcome.utcOffsetSeconds = session.listView1().utcOffsetSeconds();
    outcome.errors = session.errorsList().takeRows();
    outcome.totals = session.totals();
    outcome.counters = session.counters();
    outcome.scanProblems = std::move(session.scanProblems());
    outcome.plan = session.planHandle();
    session.setPlan(nullptr);
    outcome.undoRunOpen = session.undoRunOpen();
    for (int panel = 1; panel <= Session::PanelCount; ++panel)
        outcome.panels[size_t(panel - 1)] = session.panel(panel);
    outcome.progress = session.progress();
    return outcome;
}

// The session ends as the scan and the synchronisation would have left it.
void takeOver(Session& session, RunOutcome& outcome)
{
    const bool icons = session.marks().showFileIcons;
    for (auto [list, rows] : {std::pair{&session.listView1(), &outcome.listView1},
                              std::pair{&session.listView2(), &outcome.listView2}}) {
        list->clear();
        list->setTextFormat(outcome.locale, outcome.utcOffsetSeconds);
        // The window's own View mark, not the run's.
        for (ListedRow& row : rows->rows)
            row.hasIcon = icons;
        list->show(std::move(*rows));
        if (list->isSorted())
            list->resort();
    }
    session.errorsList().clear();
    session.errorsList().append(outcome.errors);
    session.setSelectedEntriesOnly(false);
    session.totals() = outcome.totals;
    session.counters() = outcome.counters;
    session.scanProblems() = std::move(outcome.scanProblems);
    session.setPlan(std::move(outcome.plan));
    session.setUndoRunOpen(outcome.undoRunOpen);
    for (int panel = 1; panel <= Session::PanelCount; ++panel)
        session.setPanel(panel, outcome.panels[size_t(panel - 1)]);
    session.setProgressRange(outcome.progress.minimum, outcome.progress.maximum);
    session.setProgressValue(outcome.progress.value);
}

} // namespace

// What the run's thread and the window's share. The run's screen is kept
// here as it changes and shown by the window at its turns; a question or a
// notice waits here for the window to answer it.
struct UnattendedRun::Shared
{
    std::thread thread;
    // Set by the window; no job of the run's session clears it.
    std::atomic<bool> stop{false};

    std::mutex mutex;
    // The window waits on changed for the run's end or a prompt, the run on
    // answered for the window's answer. The rest is guarded by mutex.
    std::condition_variable changed;
    std::condition_variable answered;
    std::array<QString, Session::PanelCount> panels;
    std::array<bool, Session::PanelCount> panelChanged{};
    Host::Progress progress;
    bool progressChanged = false;
    bool busy = false;
    bool busyChanged = false;
    int beeps = 0;
    std::optional<Prompter::Question> question;
    std::optional<Prompter::Notice> notice;
    std::optional<Prompter::Answer> answer;
    bool promptAnswered = false;
    // Nobody follows the run any more: a prompt goes unanswered.
    bool abandoned = false;
    bool finished = false;
    RunOutcome outcome;

    bool promptWaiting() const { return (question || notice) && !promptAnswered; }
};

// The run's host: its screen goes to the shared state, its questions and
// notices to the window, which answers them on its own thread.
class UnattendedRun::RunHost : public HeadlessHost
{
public:
    explicit RunHost(Shared& shared) : m_shared(shared) {}

    void showPanel(int panel, const QString& text) override
    {
        if (panel < 1 || panel > Session::PanelCount)
            return;
        const std::lock_guard lock(m_shared.mutex);
        m_shared.panels[size_t(panel - 1)] = text;
        m_shared.panelChanged[size_t(panel - 1)] = true;
    }
    void showProgress(const Progress& progress) override
    {
        const std::lock_guard lock(m_shared.mutex);
        m_shared.progress = progress;
        m_shared.progressChanged = true;
    }
    void setBusyPointer(bool busy) override
    {
        const std::lock_guard lock(m_shared.mutex);
        m_shared.busy = busy;
        m_shared.busyChanged = true;
    }
    void beep() override
    {
        const std::lock_guard lock(m_shared.mutex);
        ++m_shared.beeps;
    }
    Answer askYesNo(const Question& question) override
    {
        std::unique_lock lock(m_shared.mutex);
        m_shared.question = question;
        // Unanswered, as a host without a person answers.
        return waitForAnswer(lock).value_or(Answer::No);
    }
    void showNotice(const Notice& notice) override
    {
        std::unique_lock lock(m_shared.mutex);
        m_shared.notice = notice;
        waitForAnswer(lock);
    }

private:
    std::optional<Answer> waitForAnswer(std::unique_lock<std::mutex>& lock)
    {
        m_shared.answer.reset();
        m_shared.promptAnswered = false;
        m_shared.changed.notify_all();
        m_shared.answered.wait(lock, [this] { return m_shared.promptAnswered || m_shared.abandoned; });
        m_shared.question.reset();
        m_shared.notice.reset();
        return m_shared.answer;
    }

    Shared& m_shared;
};

std::unique_ptr<UnattendedRun> UnattendedRun::Begin(const QString& commandLine)
{
    const QString path = ProfilePathFromCommandLine(commandLine);
    // A profile from outside is asked about first, in the window: nothing of
    // it is walked before.
    if (IsOpenDialogPlaceholder(path) || !IsOrdinaryFile(path) || !IsProfileTrusted(path))
        return nullptr;
    // One that cannot be read is left to the window's own start-up, which
    // tells why.
    TextListModel profiles(QStringLiteral("ProfileList"), false);
    if (!ReadProfileFile(path, profiles).isProfile())
        return nullptr;
    std::unique_ptr<ScanHeadStart> headStart = ScanHeadStart::Begin(profiles);
    std::unique_ptr<UnattendedRun> run(new UnattendedRun(path, profiles.takeRows()));
    run->m_headStart = std::move(headStart);
    return run;
}

UnattendedRun::UnattendedRun(QString profilePath, std::vector<TextRow> profileRows)
    : m_profilePath(std::move(profilePath)), m_profileRows(std::move(profileRows)),
      m_shared(std::make_unique<Shared>())
{}

UnattendedRun::~UnattendedRun()
{
    if (!m_shared->thread.joinable())
        return;
    m_shared->stop = true;
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->abandoned = true;
    }
    m_shared->answered.notify_all();
    m_shared->thread.join();
}

void UnattendedRun::letWalksGoFirst()
{
    // Long enough for the walks of a hundred thousand files a side on a
    // small machine; short enough that the window still comes up at once.
    constexpr std::chrono::milliseconds MostWaited{250};
    if (m_headStart && QThread::idealThreadCount() <= 2)
        m_headStart->waitForFirstWalk(MostWaited);
}

void UnattendedRun::start()
{
    if (m_shared->thread.joinable())
        return;
    try {
        m_shared->thread = std::thread([this] { runOnItsThread(); });
    } catch (const std::system_error&) {
        // No thread to be had: the window runs the job itself when it follows.
    }
}

void UnattendedRun::runOnItsThread()
{
    // Signals go to the window's thread, which ends the program on them.
    BlockSignalsOfThisThread();
    RunHost host(*m_shared);
    RunOutcome outcome;
    {
        // Made on this thread, so that its models and their selections live here.
        Session session;
        session.setHost(&host);
        session.setStopSource(&m_shared->stop);
        CreateListColumns(session);
        session.setCurrentProfilePath(m_profilePath);
        std::vector<TextRow> rows = m_profileRows;
        session.profileList().append(rows);
        session.setUnattended(true);
        const bool synchronised = RunScanAndSync(session, std::move(m_headStart));
        outcome = outcomeOf(session, synchronised);
    }
    const std::lock_guard lock(m_shared->mutex);
    m_shared->outcome = std::move(outcome);
    m_shared->finished = true;
    m_shared->changed.notify_all();
}

bool UnattendedRun::followInto(Session& session)
{
    Shared& shared = *m_shared;
    // Without a thread of its own, the window runs the job itself.
    if (!shared.thread.joinable())
        return RunScanAndSync(session, std::move(m_headStart));
    {
        // The window's commands that would start a job or change its lists
        // beep meanwhile, as while a job of its own runs.
        const Session::JobScope job(session);
        session.setCancelRequested(false);
        const std::chrono::milliseconds turn{std::max<qint64>(session.yieldInterval(), 10)};
        for (;;) {
            std::array<std::optional<QString>, Session::PanelCount> panels;
            std::optional<Host::Progress> progress;
            std::optional<bool> busy;
            int beeps = 0;
            std::optional<Prompter::Question> question;
            std::optional<Prompter::Notice> notice;
            bool finished = false;
            {
                std::unique_lock lock(shared.mutex);
                shared.changed.wait_for(lock, turn,
                                        [&shared] { return shared.finished || shared.promptWaiting(); });
                for (size_t i = 0; i < panels.size(); ++i) {
                    if (shared.panelChanged[i])
                        panels[i] = shared.panels[i];
                    shared.panelChanged[i] = false;
                }
                if (std::exchange(shared.progressChanged, false))
                    progress = shared.progress;
                if (std::exchange(shared.busyChanged, false))
                    busy = shared.busy;
                beeps = std::exchange(shared.beeps, 0);
                if (shared.promptWaiting()) {
                    question = shared.question;
                    notice = shared.notice;
                }
                finished = shared.finished;
            }
            if (busy && *busy)
                session.setBusyPointer(true);
            for (size_t i = 0; i < panels.size(); ++i) {
                if (panels[i])
                    session.setPanel(int(i) + 1, *panels[i]);
            }
            if (progress) {
                session.setProgressRange(progress->minimum, progress->maximum);
                session.setProgressValue(progress->value);
            }
            if (busy && !*busy)
                session.setBusyPointer(false);
            for (int i = 0; i < beeps; ++i)
                session.beep();
            if (finished)
                break;
            std::optional<Prompter::Answer> answer;
            if (question)
                answer = session.host().askYesNo(*question);
            else if (notice)
                session.host().showNotice(*notice);
            else
                session.yieldNow();
            // A stop made meanwhile (Esc, the window closing) reaches the run
            // before it goes on from its question.
            if (session.cancelRequested())
                shared.stop = true;
            if (question || notice) {
                {
                    const std::lock_guard lock(shared.mutex);
                    shared.answer = answer;
                    shared.promptAnswered = true;
                }
                shared.answered.notify_all();
            }
        }
    }
    shared.thread.join();
    takeOver(session, shared.outcome);
    return shared.outcome.synchronised;
}
