#include "reconcile/Guards.h"

#include "platform/FolderWalk.h"
#include "platform/NativePath.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

bool contains(const std::vector<QByteArray>& paths, const QByteArray& path)
{
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

void append(std::vector<QByteArray>& to, const std::vector<QByteArray>& more)
{
    to.insert(to.end(), more.begin(), more.end());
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

// The folders of both sides, and which of them a guard is about.
struct Sides
{
    const WalkedSide& side;
    const WalkedSide& other;
    const QByteArray& recordedMounts;
    const RecordPlaces& places;
    const RecordPlaces& otherPlaces;
};

// A folder on another file system than the one its record was made on is
// another copy of the folder: most likely one stick swapped for another that
// is mounted at the same place. Compared with the record, its older files
// would travel back as restored versions and the files it lacks as
// deletions, undoing on the other side whatever the record's stick has and
// it has not. Such an entry is compared as on its first run with memory:
// newer wins, nothing is deleted, and the run records the new disk.
bool sameDisks(const EntryDisks& recorded, const EntryDisks& now, const WalkedSide& source,
               const WalkedSide& target, std::vector<Session::ScanProblem>& problems)
{
    bool same = true;
    auto tell = [&](const QString& text) {
        same = false;
        problems.push_back({QString(), source.folder, target.folder, text});
    };
    auto compare = [&](const QByteArray& thenDisk, const QByteArray& disk, const QByteArray& thenMark,
                       const QByteArray& mark, const QString& folder) {
        if (!thenDisk.isEmpty() && !disk.isEmpty() && thenDisk != disk) {
            tell(QCoreApplication::translate(
                     "Guards", "The folder %1 is on the file system %2, but it was on %3 at the "
                               "last run (a stick swapped for another?): this entry is compared "
                               "as on its first run with sync memory, newer wins, and no "
                               "deletion is proposed")
                     .arg(folder, QString::fromUtf8(disk), QString::fromUtf8(thenDisk)));
            return;
        }
        // The mark at the folder's top tells where no UUID can, and a folder
        // emptied or put back from elsewhere on the same disk.
        if (!thenMark.isEmpty() && thenMark != mark)
            tell(QCoreApplication::translate(
                     "Guards", "The folder %1 does not hold the mark it held at the last run (a "
                               "stick swapped for another, a copy of the folder, or nothing "
                               "mounted?): this entry is compared as on its first run with sync "
                               "memory, newer wins, and no deletion is proposed")
                     .arg(folder));
    };
    compare(recorded.source, now.source, recorded.sourceMark, now.sourceMark, source.folder);
    compare(recorded.target, now.target, recorded.targetMark, now.targetMark, target.folder);
    return same;
}

// The sub-folders a file system was mounted on at the last run that have
// nothing mounted on them now, and are empty or lack most of the files
// recorded below them: most likely a share or disk not mounted (with a file
// or two put in its folder meanwhile). Their files are not known to be gone,
// and they stay recorded as mount points; a folder deleted, or that holds
// most of its files again, is one no more.
std::vector<QByteArray> unmountedFolders(const Sides& sides, const RecordTable& record,
                                         std::vector<Session::ScanProblem>& problems)
{
    std::vector<QByteArray> unmounted;
    for (const QByteArray& path : MountPoints(sides.recordedMounts)) {
        if (contains(sides.side.mountPoints, path))
            continue;
        const QByteArray full = JoinRoot(sides.side.root, path);
        if (!FolderIsEmpty(full) &&
            !(FolderCanBeEntered(full) &&
              mostRecordedMissingBelow(path, record, sides.places, sides.otherPlaces)))
            continue;
        unmounted.push_back(path);
        problems.push_back(
            {displayPath(path), sides.side.folder, sides.other.folder,
             QCoreApplication::translate(
                 "Guards", "Nothing is mounted on this folder, as there was at the last run (a "
                           "share or disk not mounted?): no file below it is taken for deleted, and "
                           "none is copied into it")});
    }
    return unmounted;
}

// The sub-folders a file system is mounted on now below which more than half
// of the files recorded there are not found: a share or disk mounted over a
// folder that held files, which it now hides, or another disk than at the
// last run at the same place. Those files are not known to be gone, and a
// folder that was no mount point at the last run is not recorded as one while
// it hides them.
std::vector<QByteArray> coveringMounts(const Sides& sides, const RecordTable& record,
                                       std::vector<Session::ScanProblem>& problems)
{
    std::vector<QByteArray> covering;
    const std::vector<QByteArray> before = MountPoints(sides.recordedMounts);
    for (const QByteArray& path : sides.side.mountPoints) {
        if (!mostRecordedMissingBelow(path, record, sides.places, sides.otherPlaces))
            continue;
        covering.push_back(path);
        problems.push_back(
            {displayPath(path), sides.side.folder, sides.other.folder,
             contains(before, path)
                 ? QCoreApplication::translate("Guards",
                                               "Another file system than at the last run seems to be mounted "
                                               "on this folder: most of the files recorded below it are not "
                                               "found, and none of them is taken for deleted")
                 : QCoreApplication::translate(
                       "Guards", "A file system is mounted on this folder, as there was none at "
                                 "the last run, and it hides most of the files recorded below "
                                 "it: no file below it is taken for deleted")});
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
        return contains(covering, path) && !contains(before, path);
    });
    append(mountedNow, unmounted);
    return MountPointList(mountedNow);
}

// A side that lost all its recorded files, or more than half, is more likely
// a stick not plugged in or a share not mounted than a clean-up.
bool vanished(bool isSource, const RecordTable& record, const RecordPlaces& places, const WalkedSide& side,
              const std::vector<QByteArray>& unseen, const WalkedSide& source, const WalkedSide& target,
              const IgnoreRules* ignore, std::vector<Session::ScanProblem>& problems)
{
    qint64 recorded = 0;
    qint64 lost = 0;
    for (size_t i = 0; i < record.size(); ++i) {
        if (!(isSource ? record.source(i) : record.target(i)).present() ||
            (ignore && ignore->ignoresPath(record.relPath(i))))
            continue;
        ++recorded;
        if (!places.found[i] && !IsBelowAny(record.relPath(i), unseen))
            ++lost;
    }
    if (recorded == 0)
        return false;
    if (side.files > 0 && lost * 2 <= recorded)
        return false;
    problems.push_back({QString(), source.folder, target.folder,
                        QCoreApplication::translate(
                            "Guards", "The folder %1 lost %2 of the %3 files it held at the last run (a "
                                      "stick or share not mounted?): no deletion is proposed for this entry")
                            .arg(side.folder)
                            .arg(lost)
                            .arg(recorded)});
    return true;
}

} // namespace

bool IsBelowAny(std::string_view relPath, const std::vector<QByteArray>& folders)
{
    for (const QByteArray& folder : folders) {
        const std::string_view prefix(folder.constData(), size_t(folder.size()));
        if (prefix.empty() ||
            (relPath.starts_with(prefix) && relPath.size() > prefix.size() && relPath[prefix.size()] == '/'))
            return true;
    }
    return false;
}

qint64 FilesHeldBeforeOnEmptySide(const RecordTable& record, bool source, const WalkedSide& side)
{
    if (side.files > 0 || !side.unseen.empty())
        return 0;
    qint64 held = 0;
    for (size_t i = 0; i < record.size(); ++i) {
        if ((source ? record.source(i) : record.target(i)).present())
            ++held;
    }
    return held;
}

EntryGuards EntryGuards::of(const EntryRecord& record, std::shared_ptr<const RecordPlaces> sourcePlaces,
                            std::shared_ptr<const RecordPlaces> targetPlaces, const WalkedSide& source,
                            const WalkedSide& target, const EntryDisks& disksNow, const IgnoreRules* ignore)
{
    EntryGuards guards = ofWalks(source, target);
    guards.m_memory = true;
    std::vector<QByteArray> unmountedSource;
    std::vector<QByteArray> unmountedTarget;
    std::vector<QByteArray> coveringSource;
    std::vector<QByteArray> coveringTarget;
    const EntryDisks& recorded = record.disks;
    if (sameDisks(recorded, disksNow, source, target, guards.m_problems)) {
        const RecordTable& files = *record.files;
        guards.m_record = record.files;
        guards.m_sourcePlaces = std::move(sourcePlaces);
        guards.m_targetPlaces = std::move(targetPlaces);
        guards.m_recordKnown = record.known;
        const RecordPlaces& onSource = *guards.m_sourcePlaces;
        const RecordPlaces& onTarget = *guards.m_targetPlaces;
        const Sides sourceSide{source, target, recorded.sourceMounts, onSource, onTarget};
        const Sides targetSide{target, source, recorded.targetMounts, onTarget, onSource};
        unmountedSource = unmountedFolders(sourceSide, files, guards.m_problems);
        unmountedTarget = unmountedFolders(targetSide, files, guards.m_problems);
        append(guards.m_unseenSource, unmountedSource);
        append(guards.m_unseenTarget, unmountedTarget);
        coveringSource = coveringMounts(sourceSide, files, guards.m_problems);
        coveringTarget = coveringMounts(targetSide, files, guards.m_problems);
        append(guards.m_unseenSource, coveringSource);
        append(guards.m_unseenTarget, coveringTarget);
        guards.m_notMountedNow = unmountedSource;
        append(guards.m_notMountedNow, unmountedTarget);
        guards.m_recordKeptBelow = coveringSource;
        append(guards.m_recordKeptBelow, coveringTarget);
        guards.m_sourceVanished = vanished(true, files, onSource, source, guards.m_unseenSource, source,
                                           target, ignore, guards.m_problems);
        guards.m_targetVanished = vanished(false, files, onTarget, target, guards.m_unseenTarget, source,
                                           target, ignore, guards.m_problems);
    } else {
        // As on the first run with memory: newer wins, nothing is deleted,
        // and the record made is the new disk's.
        guards.m_record = std::make_shared<const RecordTable>();
    }
    // A disk that cannot be told now keeps the one recorded; a folder that
    // holds no mark is to get one.
    guards.m_disks = {
        disksNow.source.isEmpty() ? recorded.source : disksNow.source,
        disksNow.target.isEmpty() ? recorded.target : disksNow.target,
        mountsToRecord(source.mountPoints, coveringSource, unmountedSource, recorded.sourceMounts),
        mountsToRecord(target.mountPoints, coveringTarget, unmountedTarget, recorded.targetMounts),
        disksNow.sourceMark,
        disksNow.targetMark};
    guards.m_markSource = disksNow.sourceMark.isEmpty();
    guards.m_markTarget = disksNow.targetMark.isEmpty();
    guards.m_disksAsRecorded = guards.m_disks == recorded && !guards.m_markSource && !guards.m_markTarget;
    return guards;
}

EntryGuards EntryGuards::ofWalks(const WalkedSide& source, const WalkedSide& target)
{
    EntryGuards guards;
    guards.m_unseenSource = source.unseen;
    guards.m_unseenTarget = target.unseen;
    guards.m_blindSource = source.unseen;
    guards.m_blindTarget = target.unseen;
    return guards;
}

EntryGuards EntryGuards::withoutItsRecord(const WalkedSide& source, const WalkedSide& target)
{
    EntryGuards guards = ofWalks(source, target);
    guards.m_recordKnown = true;
    return guards;
}

PathGuards EntryGuards::entryWide() const
{
    PathGuards path;
    path.entryRecorded = m_recordKnown;
    path.sourceVanished = m_sourceVanished;
    path.targetVanished = m_targetVanished;
    return path;
}

bool EntryGuards::watchesFolders() const
{
    return !m_unseenSource.empty() || !m_unseenTarget.empty() || !m_blindSource.empty() ||
           !m_blindTarget.empty() || !m_notMountedNow.empty() || !m_recordKeptBelow.empty();
}

PathGuards EntryGuards::at(std::string_view relPath) const
{
    PathGuards path = entryWide();
    path.sourceUnseen = IsBelowAny(relPath, m_unseenSource);
    path.targetUnseen = IsBelowAny(relPath, m_unseenTarget);
    path.sourceBlind = IsBelowAny(relPath, m_blindSource);
    path.targetBlind = IsBelowAny(relPath, m_blindTarget);
    path.notMountedNow = IsBelowAny(relPath, m_notMountedNow);
    return path;
}

bool EntryGuards::recordStaysAt(std::string_view relPath) const
{
    return !m_recordKeptBelow.empty() && IsBelowAny(relPath, m_recordKeptBelow);
}
