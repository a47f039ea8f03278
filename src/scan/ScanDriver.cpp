#include "scan/ScanDriver.h"

#include "memory/SyncMemory.h"
#include "platform/CopySupport.h"
#include "platform/Failure.h"
#include "platform/FileSystem.h"
#include "platform/FolderWalk.h"
#include "platform/MountTable.h"
#include "platform/NativePath.h"
#include "platform/PairRoot.h"
#include "platform/ProfilePath.h"
#include "platform/RootMarker.h"
#include "profile/ProfileEntry.h"
#include "reconcile/Guards.h"
#include "reconcile/Plan.h"
#include "scan/Compare.h"
#include "scan/Enumeration.h"
#include "scan/FarWalkSource.h"
#include "scan/ScanHeadStart.h"
#include "session/Captions.h"
#include "session/DateTimeText.h"
#include "session/Session.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <system_error>

namespace {

// An entry's record, read from the sync memory on a thread of its own while
// the two walks run, so that reading it adds little to a scan's time. Each
// walk's thread then finds the record's files in its own table.
class RecordLoad
{
public:
    RecordLoad(QString profile, EntryKey entry) : m_profile(std::move(profile)), m_entry(std::move(entry))
    {
        try {
            m_loaded = std::async(std::launch::async, [this] {
                           BlockSignalsOfThisThread();
                           load();
                       }).share();
        } catch (const std::system_error&) {
            m_loaded = std::async(std::launch::deferred, [this] { load(); }).share();
        }
    }
    RecordLoad(const RecordLoad&) = delete;
    RecordLoad& operator=(const RecordLoad&) = delete;

    // Waits for the record, from any thread; a failure to read it, or none.
    const MaybeFailure& wait() const
    {
        m_loaded.wait();
        return m_failure;
    }
    std::shared_ptr<const RecordTable> files() const { return m_files; }
    bool known() const { return m_known; }
    const EntryDisks& disks() const { return m_disks; }

    // For a walk's thread: where the record's files are in its table.
    std::function<void(const FileTable&)> placesInto(std::shared_ptr<const RecordPlaces>* places) const
    {
        return [this, places](const FileTable& table) {
            if (!wait())
                *places = std::make_shared<RecordPlaces>(PlacesInTable(table, *m_files));
        };
    }

private:
    void load()
    {
        SyncMemory memory;
        m_failure = memory.loadRecord(m_profile, m_entry, m_files.get(), &m_known, &m_disks);
    }

    QString m_profile;
    EntryKey m_entry;
    std::shared_ptr<RecordTable> m_files = std::make_shared<RecordTable>();
    bool m_known = false;
    EntryDisks m_disks;
    MaybeFailure m_failure;
    // The last future of an asynchronous call waits for it as it goes.
    std::shared_future<void> m_loaded;
};

QString unreadableText(int error)
{
    return QCoreApplication::translate("ScanDriver",
                                       "The folder cannot be read (%1): its files were passed over")
        .arg(SystemErrorText(error));
}

void addProblem(Session& session, const QString& name, const QString& source, const QString& target,
                const QString& text)
{
    session.scanProblems().push_back({name, source, target, text});
}

// What a side's walk left out is not in step, whatever the lists show: each
// folder it could not read, entry it could not examine and entry that is no
// file it could take is a row of the errors.
void tellWhatWasPassedOver(Session& session, const EnumerationReport& report, const QString& folder,
                           const QString& other)
{
    for (const EnumerationReport::Unreadable& unreadable : report.unreadable)
        addProblem(session, displayPath(unreadable.relPath), folder, other, unreadableText(unreadable.error));
    for (const EnumerationReport::Unreadable& entry : report.unexamined)
        addProblem(session, displayPath(entry.relPath), folder, other,
                   QCoreApplication::translate("ScanDriver",
                                               "This could not be examined (%1): nothing in its folder is "
                                               "taken for deleted, and nothing is copied into it")
                       .arg(SystemErrorText(entry.error)));
    for (const EnumerationReport::PassedOver& entry : report.passedOver) {
        using What = FolderWalkVisitor::PassedOver;
        const Failure why = entry.what == What::LinkToFolder    ? LinkToAFolder()
                            : entry.what == What::LinkToNothing ? LinkLeadsNowhere()
                                                                : NotARegularFile();
        addProblem(session, displayPath(entry.relPath), folder, other, why.text);
    }
}

// A folder at or below a mount point that /etc/fstab lists, with nothing
// mounted there now, is on the wrong disk: a stick or share not plugged in.
// Copies into it, or a folder made there, would be hidden once the stick is
// back, and a record of them would have the files deleted on the other side.
// An unattended run passes the entry over; a person is asked, No the default.
bool mountPointReady(Session& session, const QString& folder, const QString& source, const QString& target)
{
    const QByteArray mountPoint = UnmountedMountPoint(nativePath(folder));
    if (mountPoint.isEmpty())
        return true;
    if (session.unattended()) {
        addProblem(session, QString(), source, target,
                   QCoreApplication::translate(
                       "ScanDriver", "The folder %1 is in %2, where /etc/fstab mounts a file system, "
                                     "but nothing is mounted there (a stick or share not plugged "
                                     "in?): this entry was passed over")
                       .arg(folder, displayPath(mountPoint)));
        return false;
    }
    return session.host().askYesNo(
               {QCoreApplication::translate("ScanDriver",
                                            "The folder %1 is in %2, where /etc/fstab mounts a file system, "
                                            "but nothing is mounted there. Is a stick or share not plugged "
                                            "in? Scan the folder as it is, and copy into it?")
                    .arg(folder, displayPath(mountPoint)),
                AppTitle, Prompter::Icon::Warning, Prompter::Answer::No}) == Prompter::Answer::Yes;
}

// Tests one folder of an entry and offers to make a missing one; false when
// the person chose not to, and the entry is then passed over. A folder that is
// there but cannot be read is no missing one: the entry is passed over and
// the reason kept. An unattended run asks nothing and makes nothing: a
// missing folder may be a stick not plugged in, and making it would put the
// backup on the empty mount point.
bool folderReady(Session& session, const QString& folder, const QString& source, const QString& target)
{
    const QByteArray path = nativePath(folder);
    if (FolderCanBeEntered(path))
        return true;
    struct stat st
    {
    };
    const bool exists = ::stat(path.constData(), &st) == 0;
    if (exists || errno != ENOENT) {
        // There, but not a folder, or not one this user may enter.
        const int error = exists ? (S_ISDIR(st.st_mode) ? EACCES : ENOTDIR) : errno;
        addProblem(session, QString(), source, target,
                   QCoreApplication::translate(
                       "ScanDriver", "The folder %1 cannot be read (%2): this entry was passed over")
                       .arg(folder, SystemErrorText(error)));
        return false;
    }
    if (session.unattended()) {
        addProblem(session, QString(), source, target,
                   QCoreApplication::translate("ScanDriver",
                                               "The folder %1 does not exist, and an unattended run does not "
                                               "create it: this entry was passed over")
                       .arg(folder));
        return false;
    }
    const Prompter::Answer answer = session.host().askYesNo(
        {QCoreApplication::translate("ScanDriver", "The Folder   %1   does not Exist , Create it ?")
             .arg(folder),
         AppTitle, Prompter::Icon::Question, Prompter::Answer::Yes, true});
    if (answer == Prompter::Answer::No)
        return false;
    MakeOneFolder(nativePath(folder));
    return true;
}

// A folder that held files at the last run and holds none now is more
// likely a stick not plugged in, or a share not mounted, than a clean-up:
// its mount point is an empty folder. Copies into it would land on the wrong
// disk, and their record would then have the files deleted on the other side
// once the stick is back. An unattended run passes the entry over; a person
// is asked. False when the entry is passed over.
bool emptySideReady(Session& session, const RecordTable& record, bool isSource, const WalkedSide& side,
                    const QString& source, const QString& target)
{
    const qint64 held = FilesHeldBeforeOnEmptySide(record, isSource, side);
    if (held == 0)
        return true;
    if (session.unattended()) {
        addProblem(session, QString(), source, target,
                   QCoreApplication::translate("ScanDriver",
                                               "The folder %1 is empty, but it held %2 files at the last run "
                                               "(a stick or share not mounted?): this entry was passed over")
                       .arg(side.folder)
                       .arg(held));
        return false;
    }
    return session.host().askYesNo(
               {QCoreApplication::translate("ScanDriver",
                                            "The folder %1 is empty, but it held %2 files at the last run. "
                                            "Is a stick or share not mounted? Scan it as it is, and copy "
                                            "into it?")
                    .arg(side.folder)
                    .arg(held),
                AppTitle, Prompter::Icon::Warning, Prompter::Answer::No}) == Prompter::Answer::Yes;
}

// What a side's walk tells the guards of the two-way rule.
WalkedSide walkedSide(const QByteArray& root, const QString& folder, const FileTable& table,
                      const EnumerationReport& report)
{
    WalkedSide side{root, folder, table.count(), {}, report.mountPoints};
    for (const EnumerationReport::Unreadable& unreadable : report.unreadable)
        side.unseen.push_back(unreadable.relPath);
    side.unseen.insert(side.unseen.end(), report.linksNotFollowed.begin(), report.linksNotFollowed.end());
    // An entry the walk could not examine may be a file: its folder is not fully seen.
    for (const EnumerationReport::Unreadable& entry : report.unexamined)
        side.unseen.push_back(ParentFolder(entry.relPath));
    return side;
}

// The record cannot be read (damaged, locked for longer than the wait, on
// a file system that fails): until it can, no decision that needs it is made,
// which a row of the errors says; the scan ends with a notice.
void distrustRecord(Session& session, ScanPlan& plan, const QString& source, const QString& target,
                    const QString& failure)
{
    const QString text =
        failure + QCoreApplication::translate(
                      "ScanDriver", ". Until it can be read, no deletion travels, files that differ on "
                                    "both sides are listed as conflicts and left as they are, and "
                                    "replaced files are kept as versions.");
    addProblem(session, QString(), source, target, text);
    if (plan.recordTrouble.isEmpty())
        plan.recordTrouble = text;
    if (!plan.options.keepsVersions())
        plan.options.keepVersionsDays = ProfileOptions::DefaultKeepDays;
}

// A new plan for the scan, which both lists show, with the profile's sync
// memory options; a profile never saved has none.
void startPlan(Session& session)
{
    auto plan = std::make_shared<ScanPlan>();
    plan->profile = session.currentProfilePath();
    session.setPlan(plan);
    session.setUndoRunOpen(false);
    session.listView1().showRowsOf(plan);
    session.listView2().showRowsOf(plan);
    if (plan->profile.isEmpty())
        return;
    SyncMemory memory;
    if (MaybeFailure failure = memory.options(plan->profile, &plan->options)) {
        // Options that cannot be read may be any: scanned as with a record
        // that cannot be read, and with versions kept.
        plan->options = {true, ProfileOptions::DefaultKeepDays};
        plan->optionsUnreadable = true;
        distrustRecord(session, *plan, plan->profile, QString(), failure->text);
    } else if (!memory.otherSpellingFound().isEmpty()) {
        session.host().showNotice({QCoreApplication::translate(
                                       "ScanDriver", "The sync memory of this profile was kept under another "
                                                     "path to it, %1: it is kept under %2 from now on.")
                                       .arg(memory.otherSpellingFound(), CanonicalProfilePath(plan->profile)),
                                   AppTitle, Prompter::Icon::Information});
    }
}

// Times are compared to the coarser step of the two file systems: a copy
// on FAT keeps its time only to 2 s, and compared finer it would look older
// at every scan and be copied again for ever.
// A far folder's step is the one its far side told.
TimeRule timeRuleOf(const QByteArray& sourceRoot, const QByteArray& targetRoot,
                    const std::optional<TimeKeeping>& farSource, const std::optional<TimeKeeping>& farTarget)
{
    const TimeKeeping source = farSource ? *farSource : TimeKeepingOf(sourceRoot);
    const TimeKeeping target = farTarget ? *farTarget : TimeKeepingOf(targetRoot);
    return {std::max(source.stepNs, target.stepNs), source.dosRange || target.dosRange};
}

void showOverlapNotice(Session& session, const QString& source, const QString& target)
{
    session.host().showNotice(
        {QCoreApplication::translate("ScanDriver", "The Folders   %1   and   %2   are the same folder, or "
                                                   "one is inside the other. This entry is not scanned.")
             .arg(source, target),
         AppTitle, Prompter::Icon::Warning});
}

// Whether the entry at row can be scanned: not damaged, both folders there
// (or made after a question) and not on a mount point with nothing mounted.
bool entryReady(Session& session, int row, QString* source, QString* target)
{
    TextListModel& profiles = session.profileList();
    // A NUL would end the path early, and the walk would read another folder
    // than the one the copies then go to.
    if (IsDamagedEntry(profiles.text(row), profiles.subItem(row, 1))) {
        session.host().showNotice(
            {DamagedEntryNotice(profiles.text(row), profiles.subItem(row, 1),
                                QCoreApplication::translate("ScanDriver", "This entry is not scanned.")),
             AppTitle, Prompter::Icon::Warning});
        return false;
    }
    // A folder on another computer is the entry's text as it stands: the
    // far side takes it from its user's home. None of the local checks
    // apply to it; its walk tells whether it is there.
    const bool sourceFar = IsFarFolderText(profiles.text(row));
    const bool targetFar = IsFarFolderText(profiles.subItem(row, 1));
    *source = sourceFar ? profiles.text(row) : EntryFolder(profiles.text(row));
    *target = targetFar ? profiles.subItem(row, 1) : EntryFolder(profiles.subItem(row, 1));
    if (sourceFar && targetFar) {
        addProblem(session, QString(), *source, *target,
                   QCoreApplication::translate(
                       "ScanDriver", "Both folders are on other computers, which cannot be "
                                     "synchronised with each other yet: this entry was passed over"));
        return false;
    }
    QStringList local;
    if (!sourceFar)
        local << *source;
    if (!targetFar)
        local << *target;
    for (const QString& folder : local) {
        if (MaybeFailure redirected = CheckPairRoot(nativePath(folder))) {
            addProblem(session, QString(), *source, *target,
                       redirected->text +
                           QCoreApplication::translate("ScanDriver", ": this entry was passed over"));
            return false;
        }
    }
    for (const QString& folder : local) {
        if (!mountPointReady(session, folder, *source, *target))
            return false;
    }
    for (const QString& folder : local) {
        if (!folderReady(session, folder, *source, *target))
            return false;
    }
    return true;
}

// An entry's two folders as walked, with where the record's files are in
// each table when its walk found them.
struct WalkedEntry
{
    FileTable source;
    FileTable target;
    EntryReports reports;
    std::shared_ptr<const RecordPlaces> sourcePlaces;
    std::shared_ptr<const RecordPlaces> targetPlaces;
    MovedFiles moved;
    // What the far side told of a far folder.
    std::optional<FarRootFound> farSource;
    std::optional<FarRootFound> farTarget;
};

// An entry with a folder on another computer: the far folder is walked
// first, over its own connection, then the local one. A far walk that fails
// (the host not reached, the folder not there) gives its reason, and the
// entry is not compared at all: nothing is then taken for deleted.
MaybeFailure walkEntryWithFarSide(Session& session, const EntryWalkPlan& plan, const ExcludeList& excludes,
                                  const AfterWalks& afterWalks, WalkedEntry& walked)
{
    FarWalkSource* far = InstalledFarWalkSource();
    const bool sourceFar = plan.sourceFar;
    const QByteArray& farRoot = sourceFar ? plan.sourceRoot : plan.targetRoot;
    FileTable& farTable = sourceFar ? walked.source : walked.target;
    FileTable& localTable = sourceFar ? walked.target : walked.source;
    EnumerationReport& farReport = sourceFar ? walked.reports.source : walked.reports.target;
    EnumerationReport& localReport = sourceFar ? walked.reports.target : walked.reports.source;
    FileTable whole;
    whole.setWalkStyle(plan.style);
    FarRootFound found;
    if (MaybeFailure failure =
            far->walk(session, QString::fromUtf8(farRoot), plan.includeSubDirs, whole, farReport,
                      sourceFar ? plan.sourceToTarget : plan.targetToSource, &found))
        return failure;
    // The far side walks every file: what the entry's patterns leave out goes here.
    farTable = WantedRowsOf(whole, SearchPatterns(plan.patterns), excludes);
    (sourceFar ? walked.farSource : walked.farTarget) = found;
    localReport =
        FillFileTable(session, sourceFar ? plan.targetRoot : plan.sourceRoot, localTable, plan.patterns,
                      plan.includeSubDirs, sourceFar ? plan.targetToSource : plan.sourceToTarget, excludes);
    if (!session.cancelRequested()) {
        if (afterWalks.source)
            afterWalks.source(walked.source);
        if (afterWalks.target)
            afterWalks.target(walked.target);
    }
    return std::nullopt;
}

// The two folders are walked at the same time, each into its own table,
// unless walks of this very entry were begun before the scan.
MaybeFailure walkEntry(Session& session, const EntryWalkPlan& plan,
                       const std::shared_ptr<const IgnoreRules>& ignore, ScanHeadStart* headStart,
                       const RecordLoad* record, WalkedEntry& walked)
{
    AfterWalks afterWalks;
    if (record)
        afterWalks = {record->placesInto(&walked.sourcePlaces), record->placesInto(&walked.targetPlaces)};
    if (plan.sourceFar || plan.targetFar) {
        walked.source.setWalkStyle(plan.style);
        walked.target.setWalkStyle(plan.style);
        return walkEntryWithFarSide(session, plan, ExcludeList(plan.excludes, ignore), afterWalks, walked);
    }
    std::optional<EntryReports> headStartReports;
    if (headStart)
        headStartReports = headStart->take(session, plan, walked.source, walked.target);
    if (headStartReports) {
        if (!session.cancelRequested() && !headStartReports->source.overlaps &&
            !headStartReports->target.overlaps) {
            if (afterWalks.source)
                afterWalks.source(walked.source);
            if (afterWalks.target)
                afterWalks.target(walked.target);
        }
        walked.reports = std::move(*headStartReports);
        return std::nullopt;
    }
    walked.source.setWalkStyle(plan.style);
    walked.target.setWalkStyle(plan.style);
    walked.reports =
        FillFileTables(session, {plan.sourceRoot, &walked.source, plan.sourceToTarget, plan.targetId},
                       {plan.targetRoot, &walked.target, plan.targetToSource, plan.sourceId}, plan.patterns,
                       plan.includeSubDirs, ExcludeList(plan.excludes, ignore), afterWalks);
    return std::nullopt;
}

// The guards of an entry with sync memory, once both walks have ended; none
// when its record could not be read (it is then compared as without memory,
// which proposes no deletion). *passOver when an empty side that held files
// is not to be scanned.
std::optional<EntryGuards> guardsOf(Session& session, const RecordLoad& record, WalkedEntry& walked,
                                    const EntryWalkPlan& plan, const IgnoreRules& ignore,
                                    const QString& source, const QString& target, bool* passOver)
{
    *passOver = false;
    const WalkedSide sourceSide = walkedSide(plan.sourceRoot, source, walked.source, walked.reports.source);
    const WalkedSide targetSide = walkedSide(plan.targetRoot, target, walked.target, walked.reports.target);
    if (const MaybeFailure& failure = record.wait()) {
        distrustRecord(session, *session.plan(), source, target, failure->text);
        return EntryGuards::withoutItsRecord(sourceSide, targetSide);
    }
    const RecordTable& files = *record.files();
    if (!emptySideReady(session, files, true, sourceSide, source, target) ||
        !emptySideReady(session, files, false, targetSide, source, target)) {
        *passOver = true;
        return std::nullopt;
    }
    // Found by the walks' threads as they ended, else here.
    if (!walked.sourcePlaces)
        walked.sourcePlaces = std::make_shared<RecordPlaces>(PlacesInTable(walked.source, files));
    if (!walked.targetPlaces)
        walked.targetPlaces = std::make_shared<RecordPlaces>(PlacesInTable(walked.target, files));
    // A file found again under another name on its side is no file lost there.
    walked.moved.onSource = FindMovedFiles(files, true, walked.source, *walked.sourcePlaces);
    walked.moved.onTarget = FindMovedFiles(files, false, walked.target, *walked.targetPlaces);
    EntryGuards guards = EntryGuards::of({record.files(), record.known(), record.disks()},
                                         PlacesWithMovedFiles(walked.sourcePlaces, walked.moved.onSource),
                                         PlacesWithMovedFiles(walked.targetPlaces, walked.moved.onTarget),
                                         sourceSide, targetSide,
                                         // A far folder's disk and mark are not
                                         // told yet: the record keeps the ones it has.
                                         {plan.sourceFar ? QByteArray() : FileSystemIdentity(plan.sourceRoot),
                                          plan.targetFar ? QByteArray() : FileSystemIdentity(plan.targetRoot),
                                          {},
                                          {},
                                          plan.sourceFar ? QByteArray() : ReadRootMarker(plan.sourceRoot),
                                          plan.targetFar ? QByteArray() : ReadRootMarker(plan.targetRoot)},
                                         &ignore);
    for (const Session::ScanProblem& problem : guards.problems())
        session.scanProblems().push_back(problem);
    return guards;
}

void scanEntry(Session& session, int row, ScanHeadStart* headStart)
{
    QString source;
    QString target;
    if (!entryReady(session, row, &source, &target))
        return;
    EntryWalkPlan plan = PlanEntryWalk(session.profileList(), row);
    plan.style = {session.plan()->options.keepLinks, session.plan()->options.emptyFolders};
    if (EntryFoldersOverlap(plan)) {
        showOverlapNotice(session, source, target);
        return;
    }
    QString ignoreProblem;
    const std::shared_ptr<const IgnoreRules> ignore = IgnoreRulesOf(plan, &ignoreProblem);
    if (!ignore) {
        addProblem(session, QString(), source, target,
                   QCoreApplication::translate(
                       "ScanDriver", "The patterns of what this entry leaves out cannot be used: %1. "
                                     "This entry was passed over")
                       .arg(ignoreProblem));
        return;
    }

    const double maximum = session.progress().maximum;
    session.setProgressValue(maximum / 4);
    std::optional<RecordLoad> record;
    const ScanPlan& scanPlan = *session.plan();
    if (scanPlan.options.memory && !scanPlan.optionsUnreadable)
        record.emplace(scanPlan.profile, EntryKey{source, target});
    WalkedEntry walked;
    if (MaybeFailure failure =
            walkEntry(session, plan, ignore, headStart, record ? &*record : nullptr, walked)) {
        if (!session.cancelRequested())
            addProblem(session, QString(), source, target,
                       failure->text +
                           QCoreApplication::translate("ScanDriver", ": this entry was passed over"));
        return;
    }
    const EntryReports& reports = walked.reports;
    if (reports.source.overlaps || reports.target.overlaps) {
        showOverlapNotice(session, source, target);
        return;
    }
    tellWhatWasPassedOver(session, reports.source, source, target);
    tellWhatWasPassedOver(session, reports.target, target, source);
    session.setProgressValue(maximum * 2 / 4);

    session.setPanel(1, QCoreApplication::translate("ScanDriver", "Comparing"));
    EntryToCompare entry;
    entry.sourceRoot = plan.sourceRoot;
    entry.targetRoot = plan.targetRoot;
    const auto farKeeping = [](const std::optional<FarRootFound>& far) {
        return far ? std::optional<TimeKeeping>(far->timeKeeping) : std::nullopt;
    };
    entry.times = timeRuleOf(plan.sourceRoot, plan.targetRoot, farKeeping(walked.farSource),
                             farKeeping(walked.farTarget));
    entry.sourceFar = plan.sourceFar;
    entry.targetFar = plan.targetFar;
    entry.sourceToTarget = plan.sourceToTarget;
    entry.targetToSource = plan.targetToSource;
    entry.key = {source, target};
    entry.ignore = ignore.get();
    std::optional<EntryGuards> guards;
    if (record) {
        bool passOver = false;
        guards = guardsOf(session, *record, walked, plan, *ignore, source, target, &passOver);
        if (passOver)
            return;
    }
    if (!guards) {
        const WalkedSide sourceSide = walkedSide(plan.sourceRoot, source, walked.source, reports.source);
        const WalkedSide targetSide = walkedSide(plan.targetRoot, target, walked.target, reports.target);
        guards = scanPlan.optionsUnreadable ? EntryGuards::withoutItsRecord(sourceSide, targetSide)
                                            : EntryGuards::ofWalks(sourceSide, targetSide);
    }
    entry.guards = &*guards;
    if (guards->memory()) {
        entry.sourceKeepsNumbers =
            walked.farSource ? walked.farSource->keepsFileNumbers : KeepsFileNumbers(plan.sourceRoot);
        entry.targetKeepsNumbers =
            walked.farTarget ? walked.farTarget->keepsFileNumbers : KeepsFileNumbers(plan.targetRoot);
        entry.moved = &walked.moved;
    }
    CompareTables(session, walked.source, walked.target, entry);
    session.setProgressValue(maximum * 3 / 4);
}

void scanFiles(Session& session, ScanHeadStart* headStart)
{
    if (session.jobRunning())
        return;
    const Session::JobScope job(session);

    session.setCancelRequested(false);
    session.setPanel(1, QStringLiteral("Ready"));
    for (int panel = 2; panel <= Session::PanelCount; ++panel)
        session.setPanel(panel, QString());
    session.setProgressRange(0, 1);
    session.setProgressValue(0);
    session.setProgressValue(session.progress().maximum / 10);
    session.setBusyPointer(true);
    session.setPanel(1, QCoreApplication::translate("ScanDriver", "Scanning"));

    ResultListModel& listView1 = session.listView1();
    ResultListModel& listView2 = session.listView2();
    listView1.clear();
    listView2.clear();
    // One offset for the whole scan: every time of both sides is shown with it.
    const int utcOffset = CurrentUtcOffsetSeconds();
    listView1.setTextFormat(session.locale(), utcOffset);
    listView2.setTextFormat(session.locale(), utcOffset);
    session.yieldNow();
    // Once more before the totals start again, where the rows' icons were
    // once dropped: the window keeps its turns as it had them.
    session.yieldNow();
    session.totals() = {};
    session.scanProblems().clear();
    startPlan(session);

    const int rows = session.profileList().count();
    for (int row = 1; row <= rows; ++row) {
        if (session.cancelRequested())
            break;
        session.yieldNow();
        session.setPanel(1, QCoreApplication::translate("ScanDriver", "Scanning"));
        // Entries deleted while the scan yielded are no longer there to scan.
        if (row > session.profileList().count())
            break;
        if (session.selectedEntriesOnly() && !session.profileList().selected(row))
            continue;
        scanEntry(session, row, headStart);
    }

    for (ResultListModel* list : {&listView1, &listView2}) {
        if (list->isSorted())
            list->resort();
    }

    session.setBusyPointer(false);
    const Session::ScanTotals& totals = session.totals();
    const QLocale& locale = session.locale();
    session.setPanel(1, session.cancelRequested() ? QCoreApplication::translate("ScanDriver", "Canceled")
                                                  : QCoreApplication::translate("ScanDriver", "Ready  "));
    session.setPanel(2, QCoreApplication::translate("ScanDriver", "Source Files: ") +
                            QString::number(totals.sourceFileCount));
    session.setPanel(3, QCoreApplication::translate("ScanDriver", "Source Size: ") +
                            GroupedNumberText(totals.sourceSizeKB, locale) +
                            QCoreApplication::translate("ScanDriver", "KB"));
    session.setPanel(4, QCoreApplication::translate("ScanDriver", "Target Files: ") +
                            QString::number(totals.targetFileCount));
    session.setPanel(5, QCoreApplication::translate("ScanDriver", "Target Size: ") +
                            GroupedNumberText(totals.targetSizeKB, locale) +
                            QCoreApplication::translate("ScanDriver", "KB"));
    session.setProgressMinimum(0);
    session.setProgressValue(session.progress().maximum);
    session.setProgressMaximum(double(totals.sourceSizeKB) + double(totals.targetSizeKB) + 1);
    session.setProgressValue(session.progress().maximum);
    if (const QString& trouble = session.plan()->recordTrouble; !trouble.isEmpty())
        session.host().showNotice(
            {trouble + QCoreApplication::translate("ScanDriver",
                                                   "\nIf the file is damaged, move it aside: the next "
                                                   "synchronization starts a new record, newer wins."),
             AppTitle, Prompter::Icon::Warning});
}

} // namespace

void ScanFiles(Session& session)
{
    scanFiles(session, nullptr);
}

void ScanUpdatedFiles(Session& session)
{
    ScanUpdatedFilesWithHeadStart(session, nullptr);
}

void ScanUpdatedFilesWithHeadStart(Session& session, std::unique_ptr<ScanHeadStart> headStart)
{
    if (!session.jobMayStart())
        return;
    session.setSelectedEntriesOnly(false);
    scanFiles(session, headStart.get());
}

void ScanSelectedEntries(Session& session)
{
    if (!session.jobMayStart())
        return;
    session.setSelectedEntriesOnly(true);
    ScanFiles(session);
    session.beep();
}
