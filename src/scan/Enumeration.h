#pragma once

#include "platform/FolderWalk.h"
#include "profile/IgnoreRules.h"
#include "scan/FileTable.h"
#include "scan/NameMatch.h"

#include <QByteArray>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Session;

// The include patterns of one enumeration, compiled. A pattern whose folded
// text repeats an earlier one is dropped; a name belongs to the first pattern
// that matches it.
class SearchPatterns
{
public:
    explicit SearchPatterns(const QStringList& patterns);
    // The number of the first pattern that matches, -1 for none.
    int firstMatch(const char* name, size_t length) const;
    int count() const { return static_cast<int>(m_patterns.size()); }

private:
    std::vector<WildcardPattern> m_patterns;
};

// The exclude list of an entry: a file whose RelPath ends in "." and one of its
// items, case ignored, is not recorded. With the patterns of the entry's
// .velmoraignore files (profile/IgnoreRules.h), what they leave out is not
// even walked.
class ExcludeList
{
public:
    explicit ExcludeList(const QStringList& items = {}, std::shared_ptr<const IgnoreRules> ignore = nullptr);
    bool isEmpty() const { return m_suffixes.empty(); }
    bool excludes(const FileTable& table, uint32_t folder, const char* name, size_t length) const;
    // Whether the patterns leave anything out, and the entry name in the
    // folder at folderPath (below the root).
    bool hasPatterns() const { return m_ignore != nullptr; }
    bool leavesOut(std::string_view folderPath, const char* name, size_t length, bool isFolder) const
    {
        return m_ignore && m_ignore->ignores(folderPath, std::string_view(name, length), isFolder);
    }

private:
    std::shared_ptr<const IgnoreRules> m_ignore;
    struct Suffix
    {
        std::string folded;
        bool spansFolders; // holds a "/": compared with the whole RelPath
    };
    std::vector<Suffix> m_suffixes;
};

// Walks root (and, with includeSubDirs, every folder below it) once and appends
// a row for every file whose name matches one of the patterns and that the
// exclude list lets through. The rows are gathered per pattern, in pattern
// order, each file at most once; within a pattern depth first, files before
// folders. RelPath is the path below root, whether root ends in "/" or not.
// Polls CancelRequested per folder entry, and yields now and then; a cancel
// keeps the rows recorded so far. With avoid, a walk that meets that folder
// below root (the pair's other folder, through a bind mount, say) ends there:
// the two folders overlap.
struct EnumerationReport
{
    bool overlaps = false;
    struct Unreadable
    {
        QByteArray relPath; // below the root
        int error = 0;
    };
    std::vector<Unreadable> unreadable; // folders passed over
    // Symbolic links to folders (or to nothing), below the root: not followed,
    // so what lies beyond them is not known.
    std::vector<QByteArray> linksNotFollowed;
    // Sub-folders on which a file system is mounted.
    std::vector<QByteArray> mountPoints;
    // Entries whose status could not be read: what they are is not known, so
    // their folder is not fully seen.
    std::vector<Unreadable> unexamined;
    // Entries passed over as no file the walk could take (links to folders,
    // links that lead nowhere, pipes, sockets, devices).
    struct PassedOver
    {
        QByteArray relPath;
        FolderWalkVisitor::PassedOver what;
    };
    std::vector<PassedOver> passedOver;
};
EnumerationReport FillFileTable(Session& session, const QByteArray& root, FileTable& table,
                                const QStringList& patterns, bool includeSubDirs, int16_t copyOrNot,
                                const ExcludeList& excludes = ExcludeList(),
                                std::optional<FolderIdentity> avoid = std::nullopt);

// One folder of an entry for FillFileTables: the table its walk fills, the
// copy flag of its rows and the other folder of the pair, which its walk must
// not meet.
struct SideToFill
{
    QByteArray root;
    FileTable* table = nullptr;
    int16_t copyOrNot = 0;
    std::optional<FolderIdentity> avoid;
};

// Work for each walk's thread once its table is whole and indexed (not after
// a cancel), while the other walk may still run.
struct AfterWalks
{
    std::function<void(const FileTable&)> source;
    std::function<void(const FileTable&)> target;
};

// Blocks every signal in the calling thread, a helper thread of a scan:
// signals go to the thread that waits for it.
void BlockSignalsOfThisThread();

struct EntryReports
{
    EnumerationReport source;
    EnumerationReport target;
};

// The two folders of an entry, each filled as FillFileTable fills it, walked at
// the same time on threads of their own, begun at construction. Without a
// session the walks poll only stop(), and can be begun before the session is
// there: the session that takes them over passes its cancel on as it waits.
// The tables, the roots' texts and the callbacks are the caller's, and must
// outlive the walks; destruction stops the walks and waits for them.
class EntryWalks
{
public:
    EntryWalks(Session* session, const SideToFill& source, const SideToFill& target,
               const QStringList& patterns, bool includeSubDirs, ExcludeList excludes = ExcludeList(),
               AfterWalks afterWalks = {});
    ~EntryWalks();
    EntryWalks(const EntryWalks&) = delete;
    EntryWalks& operator=(const EntryWalks&) = delete;

    // Asks both walks to end at their next folder entry; their tables are
    // then not indexed.
    void stop();
    // Waits up to the given time; true once both walks have ended.
    bool waitFor(std::chrono::milliseconds time);
    // Waits up to the given time; true once either walk has ended.
    bool waitForFirst(std::chrono::milliseconds time);
    // Waits for both walks, letting window events in as FillFileTables does,
    // and gives their reports.
    EntryReports waitWhileYielding(Session& session);

private:
    void join();

    struct State;
    QByteArray m_sourceRoot;
    QByteArray m_targetRoot;
    AfterWalks m_afterWalks;
    std::unique_ptr<State> m_state;
};

// The two folders of an entry, each filled as FillFileTable fills it, walked at
// the same time on threads of their own: the tables and reports are those of
// two FillFileTable calls. The calling thread lets window events in while it
// waits; the walks poll CancelRequested per folder entry, and a walk that
// meets the other folder stops the other walk as well.
EntryReports FillFileTables(Session& session, const SideToFill& source, const SideToFill& target,
                            const QStringList& patterns, bool includeSubDirs,
                            const ExcludeList& excludes = ExcludeList(), const AfterWalks& afterWalks = {});

// The walk itself, relative to the enumeration root path.
EnumerationReport FindFilesAPI(Session& session, const QByteArray& path, const SearchPatterns& patterns,
                               FileTable& table, bool includeSubDirs, int16_t copyOrNot,
                               const ExcludeList& excludes,
                               std::optional<FolderIdentity> avoid = std::nullopt);
