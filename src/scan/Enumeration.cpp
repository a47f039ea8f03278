#include "scan/Enumeration.h"

#include "platform/FolderWalk.h"
#include "session/Session.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <pthread.h>
#include <system_error>
#include <thread>

namespace {

// The folded form of a path: each name folded on its own.
std::string foldedPath(const char* path, size_t length)
{
    std::string folded;
    size_t start = 0;
    for (size_t i = 0; i <= length; ++i) {
        if (i == length || path[i] == '/') {
            AppendFoldedName(folded, path + start, i - start);
            if (i < length)
                folded += '/';
            start = i + 1;
        }
    }
    return folded;
}

// The two walks of an entry as the thread that waits for them sees them: how
// many are still under way and, when the session gives the window a turn at
// every step (a yield interval of 0), the turns. Then each walk takes one
// folder entry per turn, as a walk on the calling thread would, so that
// whatever the window does in its turn (a cancel, say) comes between two
// entries of each walk.
class PairOfWalks
{
public:
    PairOfWalks(int count, bool turnByTurn) : m_count(count), m_running(count), m_turnByTurn(turnByTurn) {}

    bool turnByTurn() const { return m_turnByTurn.load(std::memory_order_relaxed); }

    // The walks go on without waiting for turns.
    void endTurns()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_turnByTurn.store(false, std::memory_order_relaxed);
        m_changed.notify_all();
    }

    void oneEnded()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        --m_running;
        m_changed.notify_all();
    }

    // A walk's step: waits for a turn given after the walk's last one.
    void awaitTurn(uint64_t* lastTurn)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_turn > *lastTurn || !turnByTurn(); });
        *lastTurn = m_turn;
        ++m_takenThisTurn;
        m_changed.notify_all();
    }

    // Gives a turn and waits up to the given time for each walk under way to
    // take it; true once every walk has ended. A walk held up elsewhere (a
    // slow file system) does not hold up the window's next turn.
    bool giveTurn(std::chrono::milliseconds time)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_turn;
        m_takenThisTurn = 0;
        m_changed.notify_all();
        return m_changed.wait_for(lock, time, [this] {
            return m_running == 0 || m_takenThisTurn >= m_running;
        }) && m_running == 0;
    }

    // Waits up to the given time; true once every walk has ended.
    bool waitFor(std::chrono::milliseconds time)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, time, [this] { return m_running == 0; });
    }

    // Waits up to the given time; true once any walk has ended.
    bool waitForFirst(std::chrono::milliseconds time)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, time, [this] { return m_running < m_count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    const int m_count;
    int m_running;
    std::atomic<bool> m_turnByTurn;
    uint64_t m_turn = 0;
    int m_takenThisTurn = 0;
};

// A walk runs on the calling thread, which then lets window events in as it
// goes, or on a thread of its own beside the walk of the pair's other folder.
// Only the calling thread may let window events run: a walk on a thread of
// its own polls the stop flags alone.
class TableFiller final : public FolderWalkVisitor
{
public:
    // Without a pair the walk runs on the session's thread; a pair's walks may
    // run before any session is there to cancel them.
    TableFiller(Session* session, const SearchPatterns& patterns, FileTable& table, int16_t copyOrNot,
                const ExcludeList& excludes, std::optional<FolderIdentity> avoid,
                std::atomic<bool>* pairStop = nullptr, PairOfWalks* pair = nullptr)
        : m_session(session), m_patterns(patterns), m_table(table), m_copyOrNot(copyOrNot),
          m_excludes(excludes), m_groups(static_cast<size_t>(std::max(0, patterns.count() - 1))),
          m_avoid(avoid), m_pairStop(pairStop), m_pair(pair)
    {}

    bool mayEnter(dev_t device, ino_t inode) override
    {
        if (m_avoid && *m_avoid == FolderIdentity{device, inode}) {
            m_report.overlaps = true;
            // The entry is not scanned: the other walk need not go on.
            if (m_pairStop)
                m_pairStop->store(true, std::memory_order_relaxed);
        }
        return !m_report.overlaps;
    }

    void unreadableFolder(uint32_t parent, const char* name, size_t length, int error) override
    {
        m_report.unreadable.push_back({relPathOf(parent, name, length), error});
    }

    bool keepsLinks() const override { return m_table.walkStyle().keepLinks; }

    void emptyFolder(uint32_t folder) override
    {
        if (m_table.walkStyle().emptyFolders)
            m_table.markEmptyFolder(folder);
    }

    void linkNotFollowed(uint32_t parent, const char* name, size_t length) override
    {
        m_report.linksNotFollowed.push_back(relPathOf(parent, name, length));
    }

    void mountPoint(uint32_t parent, const char* name, size_t length) override
    {
        m_report.mountPoints.push_back(relPathOf(parent, name, length));
    }

    void passedOver(uint32_t parent, const char* name, size_t length, PassedOver what) override
    {
        m_report.passedOver.push_back({relPathOf(parent, name, length), what});
    }

    void unexaminable(uint32_t parent, const char* name, size_t length, int error) override
    {
        m_report.unexamined.push_back({relPathOf(parent, name, length), error});
    }

    EnumerationReport takeReport() { return std::move(m_report); }
    const FileTable& table() const { return m_table; }

    bool stopRequested() override
    {
        if (m_pairStop) {
            if (m_pair && m_pair->turnByTurn())
                m_pair->awaitTurn(&m_lastTurn);
            return (m_session && m_session->cancelRequested()) || m_pairStop->load(std::memory_order_relaxed);
        }
        m_session->yieldSometimes();
        return m_session->cancelRequested();
    }

    bool leavesOut(uint32_t folder, const char* name, size_t length, bool isFolder) override
    {
        if (!m_excludes.hasPatterns())
            return false;
        // The entries of one folder come one after the other: its path is
        // made once.
        if (folder != m_pathFolder) {
            m_pathFolder = folder;
            const QByteArray path = m_table.folderPath(folder);
            m_folderPath.assign(path.constData(), size_t(path.size()));
        }
        return m_excludes.leavesOut(m_folderPath, name, length, isFolder);
    }

    bool wantsFile(uint32_t folder, const char* name, size_t length) override
    {
        m_group = m_patterns.firstMatch(name, length);
        return m_group >= 0 && !m_excludes.excludes(m_table, folder, name, length);
    }

    void file(uint32_t folder, const char* name, size_t length, int64_t modifiedNs, int64_t sizeBytes,
              bool isLink, uint64_t inode) override
    {
        const FileTable::Row row =
            m_table.makeRow(folder, name, length, modifiedNs, sizeBytes, m_copyOrNot, isLink, inode);
        // The first pattern's rows go straight into the table; the others wait
        // for the walk to end, to follow in pattern order.
        if (m_group == 0)
            m_table.appendRow(row);
        else
            m_groups[static_cast<size_t>(m_group - 1)].push_back(row);
    }

    uint32_t folder(uint32_t parent, const char* name, size_t length) override
    {
        return m_table.addFolder(parent, name, length);
    }

    void finish()
    {
        for (std::vector<FileTable::Row>& group : m_groups) {
            m_table.appendRows(group);
            std::vector<FileTable::Row>().swap(group);
        }
    }

private:
    // The path below the root of name in the folder parent; parent's own for an empty name.
    QByteArray relPathOf(uint32_t parent, const char* name, size_t length) const
    {
        QByteArray relPath = m_table.folderPath(parent);
        if (length > 0) {
            if (!relPath.isEmpty())
                relPath += '/';
            relPath.append(name, qsizetype(length));
        }
        return relPath;
    }

    Session* m_session;
    const SearchPatterns& m_patterns;
    FileTable& m_table;
    int16_t m_copyOrNot;
    const ExcludeList& m_excludes;
    uint32_t m_pathFolder = FileTable::NoFolder;
    std::string m_folderPath;
    std::vector<std::vector<FileTable::Row>> m_groups;
    int m_group = -1;
    std::optional<FolderIdentity> m_avoid;
    std::atomic<bool>* m_pairStop;
    PairOfWalks* m_pair;
    uint64_t m_lastTurn = 0;
    EnumerationReport m_report;
};

// The waiting thread lets window events in this often at most; the session
// decides whether each turn really yields.
constexpr std::chrono::milliseconds WaitSlice{5};

} // namespace

SearchPatterns::SearchPatterns(const QStringList& patterns)
{
    for (const QString& text : patterns) {
        WildcardPattern pattern(text);
        bool repeated = false;
        for (const WildcardPattern& earlier : m_patterns)
            repeated = repeated || earlier.folded() == pattern.folded();
        if (!repeated)
            m_patterns.push_back(std::move(pattern));
    }
}

int SearchPatterns::firstMatch(const char* name, size_t length) const
{
    for (size_t i = 0; i < m_patterns.size(); ++i) {
        if (m_patterns[i].matches(name, length))
            return static_cast<int>(i);
    }
    return -1;
}

ExcludeList::ExcludeList(const QStringList& items, std::shared_ptr<const IgnoreRules> ignore)
    : m_ignore(ignore && !ignore->empty() ? std::move(ignore) : nullptr)
{
    for (const QString& item : items) {
        const QByteArray suffix = QByteArray(".") + item.toUtf8();
        m_suffixes.push_back(
            {foldedPath(suffix.constData(), static_cast<size_t>(suffix.size())), suffix.contains('/')});
    }
}

bool ExcludeList::excludes(const FileTable& table, uint32_t folder, const char* name, size_t length) const
{
    for (const Suffix& suffix : m_suffixes) {
        if (!suffix.spansFolders) {
            if (FoldedEndsWith(name, length, suffix.folded))
                return true;
            continue;
        }
        QByteArray relPath = table.folderPath(folder);
        if (!relPath.isEmpty())
            relPath += '/';
        relPath.append(name, static_cast<qsizetype>(length));
        const std::string folded = foldedPath(relPath.constData(), static_cast<size_t>(relPath.size()));
        if (folded.size() >= suffix.folded.size() &&
            folded.compare(folded.size() - suffix.folded.size(), suffix.folded.size(), suffix.folded) == 0)
            return true;
    }
    return false;
}

EnumerationReport FillFileTable(Session& session, const QByteArray& root, FileTable& table,
                                const QStringList& patterns, bool includeSubDirs, int16_t copyOrNot,
                                const ExcludeList& excludes, std::optional<FolderIdentity> avoid)
{
    const SearchPatterns compiled(patterns);
    return FindFilesAPI(session, root, compiled, table, includeSubDirs, copyOrNot, excludes, avoid);
}

// A walk's own thread takes no signals: a stop signal of the command-line
// tool reaches the thread that waits, and no folder read is interrupted by it.
void BlockSignalsOfThisThread()
{
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
}

// What the two walks of an entry share with the thread that waits for them.
struct EntryWalks::State
{
    State(Session* session, const SideToFill& source, const SideToFill& target, const QStringList& patterns,
          bool turnByTurn, ExcludeList excludeList)
        : compiled(patterns), excludes(std::move(excludeList)), pair(2, turnByTurn),
          sourceFiller(session, compiled, *source.table, source.copyOrNot, excludes, source.avoid, &stop,
                       &pair),
          targetFiller(session, compiled, *target.table, target.copyOrNot, excludes, target.avoid, &stop,
                       &pair)
    {}

    const SearchPatterns compiled;
    const ExcludeList excludes;
    std::atomic<bool> stop{false};
    PairOfWalks pair;
    TableFiller sourceFiller;
    TableFiller targetFiller;
    std::thread sourceWalk;
    std::thread targetWalk;
};

EntryWalks::EntryWalks(Session* session, const SideToFill& source, const SideToFill& target,
                       const QStringList& patterns, bool includeSubDirs, ExcludeList excludes,
                       AfterWalks afterWalks)
    : m_afterWalks(std::move(afterWalks))
{
    const bool turnByTurn = session && session->yieldInterval() == 0;
    m_state = std::make_unique<State>(session, source, target, patterns, turnByTurn, std::move(excludes));
    State& state = *m_state;
    if (state.compiled.count() == 0 || (session && session->cancelRequested())) {
        state.pair.oneEnded();
        state.pair.oneEnded();
        return;
    }
    // Each walk also puts its table in order and indexes it, at the same time as the other.
    auto walk = [&state, session, includeSubDirs](const QByteArray& root, TableFiller& filler,
                                                  const std::function<void(const FileTable&)>& after) {
        WalkFolderTree(root, includeSubDirs, filler);
        filler.finish();
        if (!(session && session->cancelRequested()) && !state.stop.load(std::memory_order_relaxed)) {
            filler.table().buildIndex();
            if (after)
                after(filler.table());
        }
        state.pair.oneEnded();
    };
    // Where no thread can be had, the walks run here one after the other,
    // without yielding.
    bool threadless = false;
    auto start = [&walk, &threadless, &state](const QByteArray& root, TableFiller& filler,
                                              const std::function<void(const FileTable&)>& after) {
        if (!threadless) {
            try {
                return std::thread([walk, &root, &filler, &after] {
                    BlockSignalsOfThisThread();
                    walk(root, filler, after);
                });
            } catch (const std::system_error&) {
                threadless = true;
                state.pair.endTurns();
            }
        }
        walk(root, filler, after);
        return std::thread();
    };
    m_sourceRoot = source.root;
    m_targetRoot = target.root;
    state.sourceWalk = start(m_sourceRoot, state.sourceFiller, m_afterWalks.source);
    state.targetWalk = start(m_targetRoot, state.targetFiller, m_afterWalks.target);
}

EntryWalks::~EntryWalks()
{
    stop();
    join();
}

void EntryWalks::stop()
{
    m_state->stop.store(true, std::memory_order_relaxed);
    m_state->pair.endTurns();
}

void EntryWalks::join()
{
    for (std::thread* thread : {&m_state->sourceWalk, &m_state->targetWalk}) {
        if (thread->joinable())
            thread->join();
    }
}

bool EntryWalks::waitFor(std::chrono::milliseconds time)
{
    return m_state->pair.waitFor(time);
}

bool EntryWalks::waitForFirst(std::chrono::milliseconds time)
{
    return m_state->pair.waitForFirst(time);
}

EntryReports EntryWalks::waitWhileYielding(Session& session)
{
    if (m_state->pair.turnByTurn()) {
        do
            session.yieldNow();
        while (!m_state->pair.giveTurn(WaitSlice));
    } else {
        while (!m_state->pair.waitFor(WaitSlice)) {
            session.yieldSometimes();
            // Walks begun before the session had a say hear of a cancel from here.
            if (session.cancelRequested())
                stop();
        }
    }
    join();
    return {m_state->sourceFiller.takeReport(), m_state->targetFiller.takeReport()};
}

EntryReports FillFileTables(Session& session, const SideToFill& source, const SideToFill& target,
                            const QStringList& patterns, bool includeSubDirs, const ExcludeList& excludes,
                            const AfterWalks& afterWalks)
{
    if (session.cancelRequested())
        return {};
    EntryWalks walks(&session, source, target, patterns, includeSubDirs, excludes, afterWalks);
    return walks.waitWhileYielding(session);
}

EnumerationReport FindFilesAPI(Session& session, const QByteArray& path, const SearchPatterns& patterns,
                               FileTable& table, bool includeSubDirs, int16_t copyOrNot,
                               const ExcludeList& excludes, std::optional<FolderIdentity> avoid)
{
    if (session.cancelRequested() || patterns.count() == 0)
        return {};
    TableFiller filler(&session, patterns, table, copyOrNot, excludes, avoid);
    WalkFolderTree(path, includeSubDirs, filler);
    filler.finish();
    return filler.takeReport();
}
