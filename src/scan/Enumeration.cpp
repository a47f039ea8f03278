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

// A walk runs on the calling thread, which then lets window events in as it
// goes, or on a thread of its own beside the walk of the pair's other folder.
// Only the calling thread may let window events run: a walk on a thread of
// its own polls the stop flags alone.
class TableFiller final : public FolderWalkVisitor
{
public:
    TableFiller(Session& session, const SearchPatterns& patterns, FileTable& table, int16_t copyOrNot,
                const ExcludeList& excludes, std::optional<FolderIdentity> avoid,
                std::atomic<bool>* pairStop = nullptr)
        : m_session(session), m_patterns(patterns), m_table(table), m_copyOrNot(copyOrNot),
          m_excludes(excludes), m_groups(static_cast<size_t>(std::max(0, patterns.count() - 1))),
          m_avoid(avoid), m_pairStop(pairStop)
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
        QByteArray relPath = m_table.folderPath(parent);
        if (length > 0) {
            if (!relPath.isEmpty())
                relPath += '/';
            relPath.append(name, qsizetype(length));
        }
        m_report.unreadable.push_back({relPath, error});
    }

    EnumerationReport takeReport() { return std::move(m_report); }

    bool stopRequested() override
    {
        if (m_pairStop)
            return m_session.cancelRequested() || m_pairStop->load(std::memory_order_relaxed);
        m_session.yieldSometimes();
        return m_session.cancelRequested();
    }

    bool wantsFile(uint32_t folder, const char* name, size_t length) override
    {
        m_group = m_patterns.firstMatch(name, length);
        return m_group >= 0 && !m_excludes.excludes(m_table, folder, name, length);
    }

    void file(uint32_t folder, const char* name, size_t length, int64_t modifiedNs, int64_t sizeBytes,
              bool isLink) override
    {
        const FileTable::Row row =
            m_table.makeRow(folder, name, length, modifiedNs, sizeBytes, m_copyOrNot, isLink);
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
    Session& m_session;
    const SearchPatterns& m_patterns;
    FileTable& m_table;
    int16_t m_copyOrNot;
    const ExcludeList& m_excludes;
    std::vector<std::vector<FileTable::Row>> m_groups;
    int m_group = -1;
    std::optional<FolderIdentity> m_avoid;
    std::atomic<bool>* m_pairStop;
    EnumerationReport m_report;
};

// How many walks are still under way, for the thread that waits for them.
class WalksUnderWay
{
public:
    explicit WalksUnderWay(int count) : m_count(count) {}

    void oneEnded()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        --m_count;
        m_ended.notify_all();
    }

    // Waits up to the given time; true once every walk has ended.
    bool waitFor(std::chrono::milliseconds time)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_ended.wait_for(lock, time, [this] { return m_count == 0; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ended;
    int m_count;
};

// A walk's own thread takes no signals: a stop signal of the command-line
// tool reaches the thread that waits, and no folder read is interrupted by it.
void blockSignalsOfThisThread()
{
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
}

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

ExcludeList::ExcludeList(const QStringList& items)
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

EntryReports FillFileTables(Session& session, const SideToFill& source, const SideToFill& target,
                            const QStringList& patterns, bool includeSubDirs, const ExcludeList& excludes)
{
    const SearchPatterns compiled(patterns);
    if (session.cancelRequested() || compiled.count() == 0)
        return {};
    std::atomic<bool> pairStop{false};
    TableFiller sourceFiller(session, compiled, *source.table, source.copyOrNot, excludes, source.avoid,
                             &pairStop);
    TableFiller targetFiller(session, compiled, *target.table, target.copyOrNot, excludes, target.avoid,
                             &pairStop);
    WalksUnderWay underWay(2);
    auto walk = [&underWay, includeSubDirs](const QByteArray& root, TableFiller& filler) {
        WalkFolderTree(root, includeSubDirs, filler);
        underWay.oneEnded();
    };
    // Where no thread can be had, the walk runs here, without yielding.
    auto start = [&walk](const QByteArray& root, TableFiller& filler) {
        try {
            return std::thread([&walk, &root, &filler] {
                blockSignalsOfThisThread();
                walk(root, filler);
            });
        } catch (const std::system_error&) {
            walk(root, filler);
            return std::thread();
        }
    };
    std::thread sourceWalk = start(source.root, sourceFiller);
    std::thread targetWalk = start(target.root, targetFiller);
    while (!underWay.waitFor(WaitSlice))
        session.yieldSometimes();
    for (std::thread* thread : {&sourceWalk, &targetWalk}) {
        if (thread->joinable())
            thread->join();
    }
    sourceFiller.finish();
    targetFiller.finish();
    return {sourceFiller.takeReport(), targetFiller.takeReport()};
}

EnumerationReport FindFilesAPI(Session& session, const QByteArray& path, const SearchPatterns& patterns,
                               FileTable& table, bool includeSubDirs, int16_t copyOrNot,
                               const ExcludeList& excludes, std::optional<FolderIdentity> avoid)
{
    if (session.cancelRequested() || patterns.count() == 0)
        return {};
    TableFiller filler(session, patterns, table, copyOrNot, excludes, avoid);
    WalkFolderTree(path, includeSubDirs, filler);
    filler.finish();
    return filler.takeReport();
}
