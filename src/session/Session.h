#pragma once

#include "session/Host.h"
#include "session/ListViewModel.h"
#include "session/ResultListModel.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QObject>
#include <QString>

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class Registry;
class RunLock;
struct ScanPlan;

// The running program's state: the open profile's entries, the two result lists
// and the error list, the shared flags, the status panels and the progress bar.
// Every command of the program works on one Session; the window, the
// command-line tool and the tests each drive one through their own Host.
class Session : public QObject
{
    Q_OBJECT
public:
    static constexpr int PanelCount = 5;

    struct ScanTotals
    {
        qint32 sourceFileCount = 0;
        qint32 sourceSizeKB = 0;
        qint32 targetFileCount = 0;
        qint32 targetSizeKB = 0;
    };

    struct SyncCounters
    {
        qint32 filesCopied = 0;
        // Files removed because their deletion travelled (sync memory).
        qint32 filesDeleted = 0;
        qint32 kbCopied = 0;
        qint32 syncErrorCount = 0;
    };

    // The check marks of the View menu. The last two are the hidden direction
    // switches of the synchronisation.
    struct ViewMarks
    {
        bool showFileIcons = true;
        bool showStatusBar = true;
        bool copySourceFiles = true;
        bool copyTargetFiles = true;
    };

    explicit Session(QObject* parent = nullptr);
    ~Session() override;

    void setHost(Host* host) { m_host = host; }
    Host& host() const { return *m_host; }

    TextListModel& profileList() { return m_profileList; }
    ResultListModel& listView1() { return m_listView1; }
    ResultListModel& listView2() { return m_listView2; }
    TextListModel& errorsList() { return m_errorsList; }

    // The settings store (the "registry"), kept in the user's configuration folder.
    Registry& registry() { return *m_registry; }

    const QString& currentProfilePath() const { return m_currentProfilePath; }
    void setCurrentProfilePath(const QString& path)
    {
        m_currentProfilePath = path;
        if (!path.isEmpty())
            m_keptLastProfile.reset();
    }
    // The "Last Profile" setting as it was, kept when the profile asked for
    // at start-up could not be opened: while no other profile is open, the
    // settings keep it rather than forget the person's last profile. Opening
    // or saving a profile lets it go.
    const std::optional<QString>& keptLastProfile() const { return m_keptLastProfile; }
    void setKeptLastProfile(std::optional<QString> path) { m_keptLastProfile = std::move(path); }
    bool profileChanged() const { return m_profileChanged; }
    void setProfileChanged(bool changed) { m_profileChanged = changed; }
    // The program is ending with nobody there to answer (SIGTERM, the end of
    // a logout): the No a question gets from now on is not the person's.
    bool ending() const { return m_ending; }
    void setEnding() { m_ending = true; }

    // The stop request of the long jobs. Atomic because the command-line tool
    // sets it from a signal handler.
    bool cancelRequested() const
    {
        return m_cancelRequested.load(std::memory_order_relaxed) ||
               (m_stopSource && m_stopSource->load(std::memory_order_relaxed));
    }
    void setCancelRequested(bool on) { m_cancelRequested.store(on, std::memory_order_relaxed); }
    // A stop from outside the session (another thread's), which no job of the
    // session clears when it starts: once set, every job stops at its next poll.
    void setStopSource(const std::atomic<bool>* stop) { m_stopSource = stop; }

    bool selectedEntriesOnly() const { return m_selectedEntriesOnly; }
    void setSelectedEntriesOnly(bool on) { m_selectedEntriesOnly = on; }

    // A run started with a profile, with nobody to answer: the scan asks no
    // question and makes no missing folder; it passes the entry over and
    // says so.
    bool unattended() const { return m_unattended; }
    void setUnattended(bool on) { m_unattended = on; }

    // What the last scan could not do: an entry passed over, a folder it could
    // not read. The synchronisation that follows lists each as an error row,
    // so that nothing is passed over in silence.
    struct ScanProblem
    {
        QString name;   // the folder's name ("" for an entry's own folder)
        QString source; // the folder, or the entry's source
        QString target; // the entry's target
        QString text;
    };
    std::vector<ScanProblem>& scanProblems() { return m_scanProblems; }

    // What the last scan found (reconcile/Plan.h): the lists show its rows,
    // the synchronisation carries it out and writes the record from it. Null
    // before the first scan.
    ScanPlan* plan() const { return m_plan.get(); }
    const std::shared_ptr<ScanPlan>& planHandle() const { return m_plan; }
    void setPlan(std::shared_ptr<ScanPlan> plan) { m_plan = std::move(plan); }
    // Whether the last run for Undo is still open: list deletions made since
    // the scan are its start, and the synchronisation that follows adds to it.
    bool undoRunOpen() const { return m_undoRunOpen; }
    void setUndoRunOpen(bool open) { m_undoRunOpen = open; }
    // The lock of the profile's run (memory/RunLock.h) where a command holds
    // it over a scan and its synchronisation; null otherwise.
    const std::shared_ptr<RunLock>& runLock() const { return m_runLock; }
    void setRunLock(std::shared_ptr<RunLock> lock) { m_runLock = std::move(lock); }

    bool newEntryMode() const { return m_newEntryMode; }
    void setNewEntryMode(bool on) { m_newEntryMode = on; }
    // Whether the New Entry command has run since the program started.
    bool newEntryStarted() const { return m_newEntryStarted; }
    void setNewEntryStarted() { m_newEntryStarted = true; }

    // The result list that last had the focus or a right-button press; null at first.
    ResultListModel* activeResultList() const { return m_activeResultList; }
    void setActiveResultList(ResultListModel* list) { m_activeResultList = list; }

    ScanTotals& totals() { return m_totals; }
    SyncCounters& counters() { return m_counters; }

    const ViewMarks& marks() const { return m_marks; }
    void setMarks(const ViewMarks& marks);

    // Status panels 1 to 5: the text is kept here and shown through the host.
    void setPanel(int panel, const QString& text);
    QString panel(int panel) const;

    // ProgressBar1. A value outside the range, or a range whose minimum exceeds
    // its maximum, is refused and the bar keeps what it had; a new range pulls
    // the value inside it.
    const Host::Progress& progress() const { return m_progress; }
    void setProgressRange(double minimum, double maximum);
    void setProgressMinimum(double minimum) { setProgressRange(minimum, m_progress.maximum); }
    void setProgressMaximum(double maximum) { setProgressRange(m_progress.minimum, maximum); }
    void setProgressValue(double value);
    void setProgressDetail(const QString& detail);

    const QString& caption() const { return m_caption; }
    void setCaption(const QString& caption);

    // The file name the profile file dialog showed last; it starts there next time.
    const QString& dialogFileName() const { return m_dialogFileName; }
    void setDialogFileName(const QString& name) { m_dialogFileName = name; }

    // The program's arguments joined with single blanks; "" when started without any.
    const QString& commandLine() const { return m_commandLine; }
    void setCommandLine(const QString& line) { m_commandLine = line; }

    // The folder that holds the program's executables.
    const QString& programFolder() const { return m_programFolder; }
    void setProgramFolder(const QString& folder) { m_programFolder = folder; }

    // The locale the numbers and times of the lists are written in.
    const QLocale& locale() const { return m_locale; }
    void setLocale(const QLocale& locale) { m_locale = locale; }

    // One long job (a scan, a synchronisation, a Copy All) runs at a time. While
    // it lets window events in, a second job, or a command that would change
    // the lists under it, is refused with a beep.
    bool jobRunning() const { return m_jobRunning; }
    // True when no job runs; otherwise beeps and gives false.
    bool jobMayStart();

    // Marks a job as running for its lifetime.
    class JobScope
    {
    public:
        explicit JobScope(Session& session) : m_session(session) { m_session.m_jobRunning = true; }
        ~JobScope() { m_session.m_jobRunning = false; }
        JobScope(const JobScope&) = delete;
        JobScope& operator=(const JobScope&) = delete;

    private:
        Session& m_session;
    };

    void beep() { m_host->beep(); }
    void setBusyPointer(bool busy) { m_host->setBusyPointer(busy); }
    // Lets window events run now.
    void yieldNow();
    // Lets window events run when the last yield is longer ago than the yield
    // interval: hot loops call this per file and stay cheap, while the window
    // still repaints and takes input several times a second.
    void yieldSometimes()
    {
        if (yieldDue())
            yieldNow();
    }
    // Whether yieldSometimes would yield now: a job flushes what the window
    // should show before it yields.
    bool yieldDue() const { return m_yieldInterval == 0 || m_sinceYield.hasExpired(m_yieldInterval); }
    qint64 yieldInterval() const { return m_yieldInterval; }
    void setYieldInterval(qint64 milliseconds) { m_yieldInterval = milliseconds; }

    // yieldDue() for a loop of steps cheaper than reading the clock (the rows
    // of a comparison): asked every so many steps, or at every one when the
    // window's turn comes at every step.
    class StepYield
    {
    public:
        explicit StepYield(const Session& session)
            : m_session(session), m_every(session.yieldInterval() == 0 ? 1 : 64)
        {}
        bool due() { return ++m_steps % m_every == 0 && m_session.yieldDue(); }

    private:
        const Session& m_session;
        const size_t m_every;
        size_t m_steps = 0;
    };

Q_SIGNALS:
    void marksChanged();
    // A file copy of a synchronisation or a Copy All: done, or failed with the
    // system's reason. Faces that report copies one by one listen here.
    void fileCopied(const QByteArray& from, const QByteArray& to, qint64 sizeBytes);
    void copyFailed(const QByteArray& from, const QByteArray& to, const QString& reason);
    // A deletion that travelled with the sync memory: the file removed.
    void fileDeleted(const QByteArray& path);
    // A file renamed or moved within its side, after its counterpart on the
    // other side (it is also told as a file copied, of no bytes).
    void fileMoved(const QByteArray& from, const QByteArray& to);

private:
    Host* m_host = nullptr;
    TextListModel m_profileList;
    ResultListModel m_listView1;
    ResultListModel m_listView2;
    TextListModel m_errorsList;
    std::unique_ptr<Registry> m_registry;

    QString m_currentProfilePath;
    std::optional<QString> m_keptLastProfile;
    bool m_ending = false;
    bool m_profileChanged = false;
    std::atomic<bool> m_cancelRequested{false};
    const std::atomic<bool>* m_stopSource = nullptr;
    bool m_selectedEntriesOnly = false;
    bool m_unattended = false;
    std::vector<ScanProblem> m_scanProblems;
    std::shared_ptr<ScanPlan> m_plan;
    bool m_undoRunOpen = false;
    std::shared_ptr<RunLock> m_runLock;
    bool m_newEntryMode = false;
    bool m_newEntryStarted = false;
    bool m_jobRunning = false;
    ResultListModel* m_activeResultList = nullptr;
    ScanTotals m_totals;
    SyncCounters m_counters;
    ViewMarks m_marks;
    std::array<QString, PanelCount> m_panels;
    Host::Progress m_progress;
    QString m_caption;
    QString m_dialogFileName;
    QString m_commandLine;
    QString m_programFolder;
    QLocale m_locale;
    QElapsedTimer m_sinceYield;
    // 25 times a second keeps the bar and panels moving; every yield repaints
    // them and the lists, which at 15 ms took a tenth of a run's copying time.
    qint64 m_yieldInterval = 40;
};
