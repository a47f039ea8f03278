#include "scan/ScanDriver.h"

#include "memory/SyncMemory.h"
#include "platform/Failure.h"
#include "platform/FileSystem.h"
#include "platform/FolderWalk.h"
#include "platform/MountTable.h"
#include "platform/NativePath.h"
#include "profile/ProfileEntry.h"
#include "scan/Compare.h"
#include "scan/Enumeration.h"
#include "scan/MemoryCompare.h"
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
                *places = std::make_shared<RecordPlaces>(table, *m_files);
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
bool emptySideReady(Session& session, const RecordTable& record, bool isSource, const FileTable& table,
                    const EnumerationReport& report, const QString& source, const QString& target)
{
    if (table.count() > 0 || !report.unreadable.empty() || !report.linksNotFollowed.empty())
        return true;
    qint64 held = 0;
    for (size_t i = 0; i < record.size(); ++i) {
        if ((isSource ? record.source(i) : record.target(i)).present())
            ++held;
    }
    if (held == 0)
        return true;
    const QString& folder = isSource ? source : target;
    if (session.unattended()) {
        addProblem(session, QString(), source, target,
                   QCoreApplication::translate("ScanDriver",
                                               "The folder %1 is empty, but it held %2 files at the last run "
                                               "(a stick or share not mounted?): this entry was passed over")
                       .arg(folder)
                       .arg(held));
        return false;
    }
    return session.host().askYesNo(
               {QCoreApplication::translate("ScanDriver",
                                            "The folder %1 is empty, but it held %2 files at the last run. "
                                            "Is a stick or share not mounted? Scan it as it is, and copy "
                                            "into it?")
                    .arg(folder)
                    .arg(held),
                AppTitle, Prompter::Icon::Warning, Prompter::Answer::No}) == Prompter::Answer::Yes;
}

// A folder on another file system than the one its record was made on is
// another copy of the folder: most likely one stick swapped for another that
// is mounted at the same place. Compared with the record, its older files
// would travel back as restored versions and the files it lacks as
// deletions, undoing on the other side whatever the record's stick has and
// it has not. Such an entry is compared as on its first run with memory:
// newer wins, nothing is deleted, and the run records the new disk.
bool sameDisks(Session& session, const EntryDisks& recorded, const EntryDisks& now, const QString& source,
               const QString& target)
{
    bool same = true;
    auto compare = [&](const QByteArray& then, const QByteArray& disk, const QString& folder) {
        if (then.isEmpty() || disk.isEmpty() || then == disk)
            return;
        same = false;
        addProblem(session, QString(), source, target,
                   QCoreApplication::translate(
                       "ScanDriver", "The folder %1 is on the file system %2, but it was on %3 at the "
                                     "last run (a stick swapped for another?): this entry is compared "
                                     "as on its first run with sync memory, newer wins, and no "
                                     "deletion is proposed")
                       .arg(folder, QString::fromUtf8(disk), QString::fromUtf8(then)));
    };
    compare(recorded.source, now.source, source);
    compare(recorded.target, now.target, target);
    return same;
}

// Whether, of the files recorded below the folder path that the other side
// still holds, more than half (and at least one) are not found on this side.
// Files gone from both sides do not count: a clean-up there ends the doubt.
bool mostRecordedMissingBelow(const QByteArray& path, const RecordTable& record, const RecordPlaces& places,
                              const RecordPlaces& otherPlaces)
{
    const std::string_view prefix(path.constData(), size_t(path.size()));
    size_t below = 0;
    size_t missing = 0;
    for (size_t i = 0; i < record.size(); ++i) {
        const std::string_view relPath = record.relPath(i);
        if (otherPlaces.found[i] && relPath.size() > prefix.size() && relPath.starts_with(prefix) &&
            relPath[prefix.size()] == '/') {
            ++below;
            missing += places.found[i] ? 0 : 1;
        }
    }
    return missing > 0 && missing * 2 > below;
}

// The sub-folders a file system was mounted on at the last run that have
// nothing mounted on them now, and are empty or lack most of the files
// recorded below them: most likely a share or disk not mounted (with a file
// or two put in its folder meanwhile). Their files are not known to be gone,
// and they stay recorded as mount points; a folder deleted, or that holds
// most of its files again, is one no more.
std::vector<QByteArray> unmountedFolders(Session& session, const QByteArray& root, const QByteArray& recorded,
                                         const std::vector<QByteArray>& mountedNow, const RecordTable& record,
                                         const RecordPlaces& places, const RecordPlaces& otherPlaces,
                                         const QString& folder, const QString& other)
{
    std::vector<QByteArray> unmounted;
    for (const QByteArray& path : MountPoints(recorded)) {
        if (std::find(mountedNow.begin(), mountedNow.end(), path) != mountedNow.end())
            continue;
        const QByteArray full = JoinRoot(root, path);
        if (!FolderIsEmpty(full) &&
            !(FolderCanBeEntered(full) && mostRecordedMissingBelow(path, record, places, otherPlaces)))
            continue;
        unmounted.push_back(path);
        addProblem(session, displayPath(path), folder, other,
                   QCoreApplication::translate(
                       "ScanDriver",
                       "Nothing is mounted on this folder, as there was at the last run (a "
                       "share or disk not mounted?): no file below it is taken for deleted, and none "
                       "is copied into it"));
    }
    return unmounted;
}

// The sub-folders a file system is mounted on now below which more than half
// of the files recorded there are not found: a share or disk mounted over a
// folder that held files, which it now hides, or another disk than at the
// last run at the same place. Those files are not known to be gone, and a
// folder that was no mount point at the last run is not recorded as one while
// it hides them.
std::vector<QByteArray> coveringMounts(Session& session, const QByteArray& recorded,
                                       const std::vector<QByteArray>& mountedNow, const RecordTable& record,
                                       const RecordPlaces& places, const RecordPlaces& otherPlaces,
                                       const QString& folder, const QString& other)
{
    std::vector<QByteArray> covering;
    const std::vector<QByteArray> before = MountPoints(recorded);
    for (const QByteArray& path : mountedNow) {
        if (!mostRecordedMissingBelow(path, record, places, otherPlaces))
            continue;
        covering.push_back(path);
        const bool wasMountPoint = std::find(before.begin(), before.end(), path) != before.end();
        addProblem(session, displayPath(path), folder, other,
                   wasMountPoint
                       ? QCoreApplication::translate(
                             "ScanDriver", "Another file system than at the last run seems to be mounted on "
                                           "this folder: most of the files recorded below it are not found, "
                                           "and none of them is taken for deleted")
                       : QCoreApplication::translate(
                             "ScanDriver", "A file system is mounted on this folder, as there was none at "
                                           "the last run, and it hides most of the files recorded below "
                                           "it: no file below it is taken for deleted"));
    }
    return covering;
}

// Mount points found now, but new ones that hide recorded files, and those
// kept for folders not mounted now.
QByteArray mountsToRecord(std::vector<QByteArray> mountedNow, const std::vector<QByteArray>& covering,
                          const std::vector<QByteArray>& unmounted, const QByteArray& recorded)
{
    const std::vector<QByteArray> before = MountPoints(recorded);
    std::erase_if(mountedNow, [&covering, &before](const QByteArray& path) {
        return std::find(covering.begin(), covering.end(), path) != covering.end() &&
               std::find(before.begin(), before.end(), path) == before.end();
    });
    mountedNow.insert(mountedNow.end(), unmounted.begin(), unmounted.end());
    return MountPointList(mountedNow);
}

// The file icons are drawn by the views from the rows' file types and cached
// per type, so the reset holds nothing but its yield.
void resetIconList(Session& session)
{
    session.yieldNow();
}

// The profile's sync memory options; a profile never saved has none.
void loadProfileOptions(Session& session)
{
    SyncPlan& plan = session.syncPlan();
    plan.clear();
    plan.profile = session.currentProfilePath();
    if (plan.profile.isEmpty())
        return;
    SyncMemory memory;
    if (MaybeFailure failure = memory.options(plan.profile, &plan.options))
        addProblem(session, QString(), plan.profile, QString(), failure->text);
}

void scanEntry(Session& session, int row, ScanHeadStart* headStart)
{
    TextListModel& profiles = session.profileList();
    // A NUL would end the path early, and the walk would read another folder
    // than the one the copies then go to.
    if (IsDamagedEntry(profiles.text(row), profiles.subItem(row, 1))) {
        session.host().showNotice(
            {DamagedEntryNotice(profiles.text(row), profiles.subItem(row, 1),
                                QCoreApplication::translate("ScanDriver", "This entry is not scanned.")),
             AppTitle, Prompter::Icon::Warning});
        return;
    }
    const QString source = EntryFolder(profiles.text(row));
    const QString target = EntryFolder(profiles.subItem(row, 1));
    if (!mountPointReady(session, source, source, target) ||
        !mountPointReady(session, target, source, target) || !folderReady(session, source, source, target) ||
        !folderReady(session, target, source, target))
        return;
    const EntryWalkPlan plan = PlanEntryWalk(profiles, row);
    const QByteArray& sourceRoot = plan.sourceRoot;
    const QByteArray& targetRoot = plan.targetRoot;
    auto overlapNotice = [&] {
        session.host().showNotice(
            {QCoreApplication::translate("ScanDriver",
                                         "The Folders   %1   and   %2   are the same folder, or one is "
                                         "inside the other. This entry is not scanned.")
                 .arg(source, target),
             AppTitle, Prompter::Icon::Warning});
    };
    if (EntryFoldersOverlap(plan)) {
        overlapNotice();
        return;
    }

    const double maximum = session.progress().maximum;
    session.setProgressValue(maximum / 4);

    std::optional<RecordLoad> record;
    std::shared_ptr<const RecordPlaces> sourcePlaces;
    std::shared_ptr<const RecordPlaces> targetPlaces;
    if (session.syncPlan().options.memory)
        record.emplace(session.syncPlan().profile, EntryKey{source, target});

    FileTable SourceTable;
    FileTable TargetTable;
    const qint16 flagS = plan.sourceToTarget;
    const qint16 flagT = plan.targetToSource;
    // The two folders are walked at the same time, each into its own table,
    // unless walks of this very entry were begun before the scan.
    AfterWalks afterWalks;
    if (record)
        afterWalks = {record->placesInto(&sourcePlaces), record->placesInto(&targetPlaces)};
    std::optional<EntryReports> headStartReports;
    if (headStart)
        headStartReports = headStart->take(session, plan, SourceTable, TargetTable);
    if (headStartReports && !session.cancelRequested() && !headStartReports->source.overlaps &&
        !headStartReports->target.overlaps) {
        if (afterWalks.source)
            afterWalks.source(SourceTable);
        if (afterWalks.target)
            afterWalks.target(TargetTable);
    }
    const EntryReports reports =
        headStartReports ? std::move(*headStartReports)
                         : FillFileTables(session, {sourceRoot, &SourceTable, flagS, plan.targetId},
                                          {targetRoot, &TargetTable, flagT, plan.sourceId}, plan.patterns,
                                          plan.includeSubDirs, ExcludeList(plan.excludes), afterWalks);
    const EnumerationReport& sourceReport = reports.source;
    const EnumerationReport& targetReport = reports.target;
    if (sourceReport.overlaps || targetReport.overlaps) {
        overlapNotice();
        return;
    }
    // A folder left out is not in step, whatever the lists show.
    for (const EnumerationReport::Unreadable& folder : sourceReport.unreadable)
        addProblem(session, displayPath(folder.relPath), source, target, unreadableText(folder.error));
    for (const EnumerationReport::Unreadable& folder : targetReport.unreadable)
        addProblem(session, displayPath(folder.relPath), target, source, unreadableText(folder.error));
    session.setProgressValue(maximum * 2 / 4);

    session.setPanel(1, QCoreApplication::translate("ScanDriver", "Comparing"));
    // A copy on FAT keeps its time only to 2 s: compared to the second, it
    // would look older at every scan and be copied again for ever.
    const int64_t timeStep = std::max(TimeGranularityNs(sourceRoot), TimeGranularityNs(targetRoot));
    if (record) {
        MemoryComparison entry;
        entry.sourceRoot = sourceRoot;
        entry.targetRoot = targetRoot;
        entry.sourceText = source;
        entry.targetText = target;
        entry.sourceToTarget = flagS;
        entry.targetToSource = flagT;
        entry.timeStepNs = timeStep;
        for (const EnumerationReport::Unreadable& folder : sourceReport.unreadable)
            entry.unreadableSource.push_back(folder.relPath);
        for (const EnumerationReport::Unreadable& folder : targetReport.unreadable)
            entry.unreadableTarget.push_back(folder.relPath);
        // A folder moved elsewhere and a link left in its place: its files are
        // still there, through the link.
        entry.unreadableSource.insert(entry.unreadableSource.end(), sourceReport.linksNotFollowed.begin(),
                                      sourceReport.linksNotFollowed.end());
        entry.unreadableTarget.insert(entry.unreadableTarget.end(), targetReport.linksNotFollowed.begin(),
                                      targetReport.linksNotFollowed.end());
        if (const MaybeFailure& failure = record->wait()) {
            // Without its record the entry is compared as without memory,
            // which proposes no deletion.
            addProblem(session, QString(), source, target, failure->text);
        } else {
            if (!emptySideReady(session, *record->files(), true, SourceTable, sourceReport, source, target) ||
                !emptySideReady(session, *record->files(), false, TargetTable, targetReport, source, target))
                return;
            const EntryDisks disks{FileSystemIdentity(sourceRoot), FileSystemIdentity(targetRoot), {}, {}};
            std::vector<QByteArray> unmountedSource;
            std::vector<QByteArray> unmountedTarget;
            std::vector<QByteArray> coveringSource;
            std::vector<QByteArray> coveringTarget;
            if (sameDisks(session, record->disks(), disks, source, target)) {
                // Found by the walks' threads as they ended, else here.
                if (!sourcePlaces)
                    sourcePlaces = std::make_shared<RecordPlaces>(SourceTable, *record->files());
                if (!targetPlaces)
                    targetPlaces = std::make_shared<RecordPlaces>(TargetTable, *record->files());
                entry.record = record->files();
                entry.sourcePlaces = sourcePlaces;
                entry.targetPlaces = targetPlaces;
                entry.recordKnown = record->known();
                unmountedSource = unmountedFolders(session, sourceRoot, record->disks().sourceMounts,
                                                   sourceReport.mountPoints, *record->files(), *sourcePlaces,
                                                   *targetPlaces, source, target);
                unmountedTarget = unmountedFolders(session, targetRoot, record->disks().targetMounts,
                                                   targetReport.mountPoints, *record->files(), *targetPlaces,
                                                   *sourcePlaces, target, source);
                entry.unreadableSource.insert(entry.unreadableSource.end(), unmountedSource.begin(),
                                              unmountedSource.end());
                entry.unreadableTarget.insert(entry.unreadableTarget.end(), unmountedTarget.begin(),
                                              unmountedTarget.end());
                coveringSource =
                    coveringMounts(session, record->disks().sourceMounts, sourceReport.mountPoints,
                                   *record->files(), *sourcePlaces, *targetPlaces, source, target);
                coveringTarget =
                    coveringMounts(session, record->disks().targetMounts, targetReport.mountPoints,
                                   *record->files(), *targetPlaces, *sourcePlaces, target, source);
                entry.unreadableSource.insert(entry.unreadableSource.end(), coveringSource.begin(),
                                              coveringSource.end());
                entry.unreadableTarget.insert(entry.unreadableTarget.end(), coveringTarget.begin(),
                                              coveringTarget.end());
                entry.notMountedNow = unmountedSource;
                entry.notMountedNow.insert(entry.notMountedNow.end(), unmountedTarget.begin(),
                                           unmountedTarget.end());
                entry.recordKeptBelow = coveringSource;
                entry.recordKeptBelow.insert(entry.recordKeptBelow.end(), coveringTarget.begin(),
                                             coveringTarget.end());
            } else {
                // As on the first run with memory: newer wins, nothing is
                // deleted, and the record made is the new disk's.
                entry.record = std::make_shared<const RecordTable>();
            }
            // A disk that cannot be told now keeps the one recorded.
            entry.disks = {disks.source.isEmpty() ? record->disks().source : disks.source,
                           disks.target.isEmpty() ? record->disks().target : disks.target,
                           mountsToRecord(sourceReport.mountPoints, coveringSource, unmountedSource,
                                          record->disks().sourceMounts),
                           mountsToRecord(targetReport.mountPoints, coveringTarget, unmountedTarget,
                                          record->disks().targetMounts)};
            entry.disksAsRecorded = entry.disks == record->disks();
            CompareWithMemory(session, SourceTable, TargetTable, entry);
            session.setProgressValue(maximum * 3 / 4);
            return;
        }
    }
    CompareTables(session, SourceTable, TargetTable, session.listView1(), session.listView2(), sourceRoot,
                  targetRoot, timeStep);
    session.setProgressValue(maximum * 3 / 4);

    Session::ScanTotals& totals = session.totals();
    SwapValues(totals.sourceFileCount, totals.targetFileCount);
    SwapValues(totals.sourceSizeKB, totals.targetSizeKB);
    CompareTables(session, TargetTable, SourceTable, session.listView2(), session.listView1(), targetRoot,
                  sourceRoot, timeStep);
    SwapValues(totals.sourceFileCount, totals.targetFileCount);
    SwapValues(totals.sourceSizeKB, totals.targetSizeKB);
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
    resetIconList(session);
    session.totals() = {};
    session.scanProblems().clear();
    loadProfileOptions(session);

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
