#pragma once

#include "scan/Enumeration.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

class Session;
class TextListModel;

// How an entry of a profile is walked: its roots, which files are looked for,
// the copy flags of its rows and, with sub-folders, each folder's identity,
// which the other folder's walk must not meet.
struct EntryWalkPlan
{
    QByteArray sourceRoot;
    QByteArray targetRoot;
    bool includeSubDirs = true;
    QStringList patterns;
    QStringList excludes;
    qint16 sourceToTarget = 0;
    qint16 targetToSource = 0;
    std::optional<FolderIdentity> sourceId;
    std::optional<FolderIdentity> targetId;
    // The patterns of the .velmoraignore file at the top of each folder, as
    // they stood when the plan was made ("" where there is none), and why
    // one could not be read.
    QByteArray sourceIgnore;
    QByteArray targetIgnore;
    QString ignoreUnreadable;
    // How links and empty folders are walked (the profile's options).
    FileTable::WalkStyle style;
    // A folder on another computer (scan/FarWalkSource.h): its root is the
    // entry's text as it stands, it has no identity here and no
    // .velmoraignore of its own is read.
    bool sourceFar = false;
    bool targetFar = false;

    bool operator==(const EntryWalkPlan&) const = default;
};

// The patterns of both folders' .velmoraignore files together (the source's,
// then the target's), or null with the reason when one cannot be read or
// holds a line that is no pattern: such an entry is not synchronised, as an
// unread filter could let a tree that is to stay out travel.
std::shared_ptr<const IgnoreRules> IgnoreRulesOf(const EntryWalkPlan& plan, QString* problem);

// The plan of the entry at row (counted from 1), the folders' identities as
// they are now.
EntryWalkPlan PlanEntryWalk(const TextListModel& profiles, int row);

// Whether the entry's two folders are the same folder or one lies inside the
// other (with sub-folders), as far as their paths tell.
bool EntryFoldersOverlap(const EntryWalkPlan& plan);

// The walks of a profile's first entry that a scan can walk without asking
// anything, begun before the window is up. The window's unattended run starts
// them at once, and its scan takes their tables over when it comes to the
// same entry with the same plan, instead of waiting for the window system to
// start before it walks. Any other entry or plan is walked as usual, and a
// head start that is not taken is stopped when it is destroyed.
class ScanHeadStart
{
public:
    // Begins the walks of the first entry of profiles (ProfileList's rows) that
    // can be walked without a question, or gives nothing when there is none.
    static std::unique_ptr<ScanHeadStart> Begin(const TextListModel& profiles);
    ~ScanHeadStart();
    ScanHeadStart(const ScanHeadStart&) = delete;
    ScanHeadStart& operator=(const ScanHeadStart&) = delete;

    const EntryWalkPlan& plan() const { return m_plan; }
    // Waits up to the given time; true once both walks have ended.
    bool waitFor(std::chrono::milliseconds time);
    // Waits up to the given time; true once either walk has ended. A walk held
    // up by its file system (a stalled share or stick) does not hold this up
    // beyond the time given.
    bool waitForFirstWalk(std::chrono::milliseconds time);

    // When the walks are of this plan and not taken yet: waits for them,
    // letting window events in and passing a cancel on, moves their tables
    // into source and target and gives their reports.
    std::optional<EntryReports> take(Session& session, const EntryWalkPlan& plan, FileTable& source,
                                     FileTable& target);

private:
    explicit ScanHeadStart(EntryWalkPlan plan);

    EntryWalkPlan m_plan;
    QString m_ignoreProblem;
    FileTable m_source;
    FileTable m_target;
    std::unique_ptr<EntryWalks> m_walks;
};
