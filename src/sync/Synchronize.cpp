#include "sync/Synchronize.h"

#include "platform/FileCopy.h"
#include "platform/NativePath.h"
#include "reconcile/Plan.h"
#include "session/Captions.h"
#include "session/DateTimeText.h"
#include "session/Session.h"
#include "sync/FarRows.h"
#include "sync/RunJournal.h"
#include "sync/TransferMeter.h"

#include <QCoreApplication>
#include <QSet>

#include <limits>
#include <map>
#include <vector>

namespace {

void addErrorRow(Session& session, const ResultRow& row, const Failure& failure)
{
    TextListModel& errors = session.errorsList();
    const int r = errors.add(displayPath(row.name));
    errors.setSubItem(r, 1, displayPath(row.sourceFolder));
    errors.setSubItem(r, 2, displayPath(row.targetFolder));
    errors.setSubItem(r, 3, failure.text);
}

void showCounters(Session& session)
{
    const Session::SyncCounters& c = session.counters();
    const Session::ScanTotals& t = session.totals();
    const qint64 listed = qint64(t.sourceFileCount) + t.targetFileCount;
    // Rows done of rows listed: a deletion that travelled is a row done.
    session.setPanel(4, QString::number(qint64(c.filesCopied) + c.filesDeleted) +
                            QCoreApplication::translate("Synchronize", " of ") + QString::number(listed));
    session.setPanel(5, GroupedNumberText(c.kbCopied, session.locale()) + QStringLiteral(" KB Copied"));
    session.setPanel(3, QCoreApplication::translate("Synchronize", "Errors : ") +
                            QString::number(c.syncErrorCount));
}

// Where deletions that travelled took files from, and the same place on the
// side they were deleted from.
struct EmptiedFolder
{
    QByteArray folder;
    qsizetype rootLength = -1;
    QByteArray origin;
    qsizetype originRootLength = -1;
};

// Without a record of the run no deletion travels: the next run would not
// know of it. (A conflict the person checked is resolved: what it replaces
// is kept as a version.)
Failure notWithoutRecord()
{
    return Failure::withText(QCoreApplication::translate(
        "Synchronize", "Not deleted: the sync memory cannot be written, and no deletion travels without it"));
}

// A file renamed or moved on the other side: the destination's own file
// moves alike, in one rename. Where its file system cannot make that rename
// (another disk below the folder, a name it cannot hold), the file is copied
// to its new path and then removed from its old one, never the other way
// round: a file is never lost on the way.
// (premoved: the files whose folder moved as a whole before, by their old paths.)
FileCopier::Outcome moveRow(const ResultRow& row, FileCopier& copier, RunJournal& journal, qint32 planFile,
                            const QSet<QByteArray>& premoved)
{
    const qsizetype slash = row.movedFrom.lastIndexOf('/');
    const QByteArray oldFolder = row.movedFrom.left(slash);
    const QByteArray oldName = row.movedFrom.mid(slash + 1);
    const DestinationSeen old{true, row.destinationModifiedNs, row.destinationSizeBytes};
    if (premoved.contains(row.movedFrom))
        return copier.confirmMoved(row.movedFrom, row.targetFolder + '/' + row.name, &old,
                                   row.targetRootLength);
    FileCopier::Outcome outcome =
        copier.moveFile(oldFolder, oldName, row.targetFolder, row.name, &old, row.targetRootLength);
    // (A file from a far folder is not copied here by the local copier.)
    if (outcome.ok() || !FileCopier::MoveNeedsACopy(*outcome.failure) || row.sourceFar)
        return outcome;
    const DestinationSeen none{false, 0, 0, row.modifiedNs, row.sizeBytes, row.sourceIsLink};
    outcome = copier.copyFile(row.sourceFolder, row.name, row.targetFolder, &none,
                              {row.sourceRootLength, row.targetRootLength});
    if (!outcome.ok())
        return outcome;
    journal.rowDone(planFile, copier);
    const FileCopier::Outcome removed = copier.removeFile(oldFolder, oldName, &old, row.targetRootLength);
    if (!removed.ok())
        return removed;
    return outcome;
}

// A folder renamed or moved as a whole on one side moves alike on the other
// in one rename, not file by file: the checked move rows that share one
// folder on both sides (their paths alike below it), where that folder
// holds nothing else. The files it took along, by their old paths.
QSet<QByteArray> moveWholeFolders(Session& session, ResultListModel& list, FileCopier& copier)
{
    struct Group
    {
        qsizetype rootLength = -1;
        std::vector<FileCopier::MovedFile> files;
        std::vector<QByteArray> oldPaths;
    };
    std::map<std::pair<QByteArray, QByteArray>, Group> groups;
    for (int i = 1; i <= list.count(); ++i) {
        const ResultRow& row = list.row(i);
        if (row.movedFrom.isEmpty() || !list.checked(i) || row.copyOrNot != 1 || row.targetRootLength < 0 ||
            row.targetFar)
            continue;
        QByteArray from = row.movedFrom;
        QByteArray to = row.targetFolder + '/' + row.name;
        // The folders above the file that both paths share, from the file up.
        QByteArray below;
        for (;;) {
            const qsizetype a = from.lastIndexOf('/');
            const qsizetype b = to.lastIndexOf('/');
            if (a <= row.targetRootLength || b <= row.targetRootLength || from.mid(a) != to.mid(b))
                break;
            below = below.isEmpty() ? from.mid(a + 1) : from.mid(a + 1) + '/' + below;
            from.truncate(a);
            to.truncate(b);
        }
        // The file's own name changed: it moves by itself.
        if (below.isEmpty())
            continue;
        Group& group = groups[{from, to}];
        group.rootLength = row.targetRootLength;
        group.files.push_back({below, row.destinationSizeBytes, row.destinationModifiedNs});
        group.oldPaths.push_back(row.movedFrom);
    }
    QSet<QByteArray> moved;
    for (auto& [folders, group] : groups) {
        if (session.cancelRequested())
            break;
        const std::vector<QByteArray> oldPaths = group.oldPaths;
        if (copier.moveFolder(folders.first, folders.second, std::move(group.files), group.rootLength))
            continue;
        for (const QByteArray& path : oldPaths)
            moved.insert(path);
    }
    return moved;
}

DestinationSeen seenOf(const ResultRow& row)
{
    return {row.destinationExisted, row.destinationModifiedNs, row.destinationSizeBytes, row.modifiedNs,
            row.sizeBytes,          row.sourceIsLink};
}

// Small files cost their copies more in system calls than in bytes, and go
// several at a time: their data is written ahead, while each is still put in
// place, and told, in its row's turn. A large file is limited by the disk,
// not the processor, and goes alone.
constexpr qint64 SmallFileBytes = qint64(1) << 20;
// How many rows past the one in its turn may have their copies written: two
// leave the threads waiting for each other, and from some 30 on the run gets
// slower again (every copy not yet in place is one more unnamed file the file
// system keeps track of, and holds two descriptors); 4 to 16 measure alike.
constexpr int RowsAhead = 8;

// Starts the copies of the rows from the one after row to RowsAhead past it
// (from *next on: the rows before it were looked at already), as far as they
// are small files; a large one, or a rename, waits for its turn with none in
// flight.
void copyAhead(ResultListModel& list, FileCopier& copier, int row, int* next)
{
    const int last = std::min(list.count(), row + RowsAhead);
    int i = std::max(row + 1, *next);
    for (; i <= last; ++i) {
        const ResultRow& r = list.row(i);
        // A link travels as a link where links are kept: in its own turn.
        if (!list.checked(i) || r.copyOrNot != 1 || r.status == ResultStatus::Delete || r.sourceIsLink ||
            FarRows::handles(r))
            continue;
        if (r.status == ResultStatus::Rename || r.status == ResultStatus::Move || !r.movedFrom.isEmpty() ||
            r.sizeBytes < 0 || r.sizeBytes >= SmallFileBytes)
            break;
        copier.copyAhead(r.sourceFolder, r.name, r.targetFolder, seenOf(r),
                         {r.sourceRootLength, r.targetRootLength}, r.destinationName);
    }
    *next = i;
}

// Copies the checked rows the entry lets travel, or with deletions, removes
// the files of its checked Delete rows; every row of the pass updates the
// panels once. Without a record of the run (unrecorded) no deletion is made.
void travelRows(Session& session, ResultListModel& list, FileCopier& copier, FarRows& far,
                RunJournal& journal, TransferMeter& meter, bool deletions, bool unrecorded,
                std::vector<EmptiedFolder>* emptied, const QSet<QByteArray>& premoved = {})
{
    const int n = list.count();
    Session::SyncCounters& c = session.counters();
    int ahead = 1;
    for (int i = 1; i <= n; ++i) {
        if (session.cancelRequested())
            break;
        // Rows deleted while the window had its turn are gone.
        if (i > list.count())
            break;
        // A copy of the row: a large file's copy gives the window turns, in
        // which rows may be deleted.
        const ResultRow row = list.row(i);
        const ResultRow* const shown = &list.row(i);
        const qint32 planFile = list.planFile(i);
        // The outcome goes to the row if it is still where it was.
        const auto tell = [&list, i, shown](RowOutcome outcome, const QString& reason = QString()) {
            if (i <= list.count() && &list.row(i) == shown)
                list.setOutcome(i, outcome, reason);
        };
        const bool deletion = row.status == ResultStatus::Delete;
        if (deletion != deletions)
            continue;
        if (list.checked(i) && row.copyOrNot == 1 && unrecorded && deletion) {
            ++c.syncErrorCount;
            const Failure why = notWithoutRecord();
            tell(RowOutcome::Failed, why.text);
            addErrorRow(session, row, why);
            Q_EMIT session.copyFailed(row.sourceFolder + '/' + row.name, row.targetFolder + '/' + row.name,
                                      why.text);
        } else if (list.checked(i) && row.copyOrNot == 1) {
            session.setPanel(2, displayPath(row.name));
            const DestinationSeen seen = seenOf(row);
            const bool move = !row.movedFrom.isEmpty();
            const bool farRow = FarRows::handles(row);
            CopyStep farStep;
            const FileCopier::Outcome outcome =
                farRow     ? far.carryOut(row, &farStep)
                : deletion ? copier.removeFile(row.targetFolder, row.nameAtDestination(), &seen,
                                               row.targetRootLength)
                : move     ? moveRow(row, copier, journal, planFile, premoved)
                : row.status == ResultStatus::Rename
                    ? copier.renameFile(row.targetFolder, row.nameAtDestination(), row.name, &seen,
                                        row.targetRootLength)
                    : copier.copyFile(row.sourceFolder, row.name, row.targetFolder, &seen,
                                      {row.sourceRootLength, row.targetRootLength}, row.destinationName);
            // The rows after it start once this one is done, so that the
            // copies begin in the rows' order.
            if (!farRow && !deletion && row.status != ResultStatus::Rename && row.sizeBytes >= 0 &&
                row.sizeBytes < SmallFileBytes)
                copyAhead(list, copier, i, &ahead);
            const QByteArray from = row.sourceFolder + '/' + row.name;
            const bool renamed = row.status == ResultStatus::Rename || move;
            if (!deletion)
                meter.fileEnded(renamed ? 0 : row.sizeBytes);
            // The folders emptied on a far folder, or by a deletion from
            // one, stay: whether the other side still has them is not looked
            // up over there yet.
            const bool farSides = row.sourceFar || row.targetFar;
            if (outcome.ok() && deletion) {
                tell(RowOutcome::Deleted);
                if (farRow)
                    journal.farRowDone(planFile, farStep);
                else
                    journal.rowDone(planFile, copier);
                if (!farSides && (emptied->empty() || emptied->back().folder != row.targetFolder))
                    emptied->push_back(
                        {row.targetFolder, row.targetRootLength, row.sourceFolder, row.sourceRootLength});
                ++c.filesDeleted;
                Q_EMIT session.fileDeleted(outcome.destination);
                session.yieldSometimes();
            } else if (outcome.ok()) {
                tell(renamed ? RowOutcome::Renamed : RowOutcome::Copied);
                if (move)
                    Q_EMIT session.fileMoved(row.movedFrom, outcome.destination);
                // (A move made as a copy and a removal was recorded at its copy.)
                if (farRow)
                    journal.farRowDone(planFile, farStep);
                else if (!move || copier.steps().back().kind == CopyStep::Kind::Renamed)
                    journal.rowDone(planFile, copier);
                // The folder a move left empty goes, where the other side has none.
                if (move && emptied && !farSides) {
                    const QByteArray oldFolder = row.movedFrom.left(row.movedFrom.lastIndexOf('/'));
                    if (row.targetRootLength >= 0 && row.sourceRootLength >= 0 &&
                        oldFolder.size() > row.targetRootLength &&
                        (emptied->empty() || emptied->back().folder != oldFolder))
                        emptied->push_back({oldFolder, row.targetRootLength,
                                            row.sourceFolder.left(row.sourceRootLength) +
                                                oldFolder.mid(row.targetRootLength),
                                            row.sourceRootLength});
                }
                // A rename counts as a file copied, of no bytes moved.
                const qint64 sizeKB = renamed ? 0 : row.sizeKB;
                Q_EMIT session.fileCopied(from, outcome.destination, outcome.sizeBytes);
                // The window's turn: rows may be deleted or re-sorted meanwhile,
                // so nothing of the row is used after it.
                session.yieldSometimes();
                // A sum past the 32-bit range is not stored; the file still counts.
                if (sizeKB >= 0 && qint64(c.kbCopied) + sizeKB <= std::numeric_limits<qint32>::max())
                    c.kbCopied += static_cast<qint32>(sizeKB);
                ++c.filesCopied;
            } else {
                ++c.syncErrorCount;
                tell(RowOutcome::Failed, outcome.failure->text);
                addErrorRow(session, row, *outcome.failure);
                Q_EMIT session.copyFailed(from, row.targetFolder + '/' + row.name, outcome.failure->text);
            }
        }
        showCounters(session);
    }
    // Copies written for rows a stop or a deletion left out go.
    copier.dropAhead();
}

void copyListFiles(Session& session, ResultListModel& list, FileCopier& copier, FarRows& far,
                   RunJournal& journal, TransferMeter& meter, bool unrecorded)
{
    // Deletions that travel go first, with the folders they leave empty where
    // the other side has no such folder any more: a folder deleted there goes
    // here too, and a file put in a folder's place there (or a folder in a
    // file's place) can take that place here in the same run.
    std::vector<EmptiedFolder> emptied;
    travelRows(session, list, copier, far, journal, meter, true, unrecorded, &emptied);
    // Each removal goes on upwards: a folder that still held a deeper one when
    // first tried goes once that one has.
    for (const EmptiedFolder& each : emptied)
        copier.removeEmptiedFolders(each.folder, each.rootLength, each.origin, each.originRootLength);

    const QSet<QByteArray> premoved = moveWholeFolders(session, list, copier);

    // Folder pass: every row's Target, checked or not, where the entry lets
    // files travel that way: a side the entry protects gets no new folders.
    // Rows of one folder follow one another, so each folder is made once.
    QSet<QByteArray> made;
    const int folders = list.count();
    for (int i = 1; i <= folders; ++i) {
        if (list.row(i).copyOrNot != 1 || list.row(i).status == ResultStatus::Delete)
            continue;
        const QByteArray& target = list.row(i).targetFolder;
        if (made.contains(target))
            continue;
        made.insert(target);
        const ResultRow& row = list.row(i);
        // A far folder's levels are made over there; a level made here
        // from a far one takes no look of it.
        if (row.targetFar)
            far.makeFolder(target, row.targetRootLength);
        else if (row.sourceFar)
            copier.makeFolderPath(target, row.targetRootLength);
        else
            copier.makeFolderPath(target, row.targetRootLength, row.sourceFolder, row.sourceRootLength);
    }
    std::vector<EmptiedFolder> leftByMoves;
    travelRows(session, list, copier, far, journal, meter, false, unrecorded, &leftByMoves, premoved);
    for (const EmptiedFolder& each : leftByMoves)
        copier.removeEmptiedFolders(each.folder, each.rootLength, each.origin, each.originRootLength);
}

// The folders that hold nothing on one side and that the other lacks, made
// there once the files have travelled; one that cannot be made is an error
// row of its own.
void makeEmptyFolders(Session& session, FileCopier& copier, bool toTarget)
{
    const ScanPlan* plan = session.plan();
    if (!plan)
        return;
    for (const EntryPlan& entry : plan->entries) {
        for (const FolderToMake& folder : entry.foldersToMake) {
            if (session.cancelRequested())
                return;
            if (folder.toTarget != toTarget)
                continue;
            const MaybeFailure failure =
                copier.makeFolderTree(folder.to, folder.toRootLength, folder.from, folder.fromRootLength);
            if (!failure)
                continue;
            TextListModel& errors = session.errorsList();
            const qsizetype slash = folder.from.lastIndexOf('/');
            const int r = errors.add(displayPath(folder.from.mid(slash + 1) + '/'));
            errors.setSubItem(r, 1, displayPath(folder.from.left(std::max<qsizetype>(slash, 0))));
            errors.setSubItem(
                r, 2, displayPath(folder.to.left(std::max<qsizetype>(folder.to.lastIndexOf('/'), 0))));
            errors.setSubItem(r, 3, failure->text);
            ++session.counters().syncErrorCount;
            Q_EMIT session.copyFailed(folder.from, folder.to, failure->text);
            showCounters(session);
        }
    }
}

// The bytes the run is to copy: the checked rows that travel.
qint64 bytesToCopy(Session& session)
{
    qint64 total = 0;
    const std::pair<ResultListModel*, bool> lists[] = {
        {&session.listView1(), session.marks().copySourceFiles},
        {&session.listView2(), session.marks().copyTargetFiles}};
    for (const auto& [list, travels] : lists) {
        for (int i = 1; travels && i <= list->count(); ++i) {
            const ResultRow& row = list->row(i);
            if (list->checked(i) && row.copyOrNot == 1 && row.status != ResultStatus::Delete &&
                row.status != ResultStatus::Rename && row.status != ResultStatus::Move)
                total += std::max<qint64>(row.sizeBytes, 0);
        }
    }
    return total;
}

// Every row the run did nothing with says why.
void tellWhatWasNotDone(ResultListModel& list, bool travels)
{
    for (int i = 1; i <= list.count(); ++i) {
        if (list.outcome(i) != RowOutcome::None)
            continue;
        list.setOutcome(i, !travels || list.row(i).copyOrNot != 1 ? RowOutcome::NotThisWay
                           : !list.checked(i)                     ? RowOutcome::Unchecked
                                                                  : RowOutcome::Stopped);
    }
}

// Whether any checked row that travels writes on a folder on another computer.
bool writesFarFolder(Session& session)
{
    const std::pair<ResultListModel*, bool> lists[] = {
        {&session.listView1(), session.marks().copySourceFiles},
        {&session.listView2(), session.marks().copyTargetFiles}};
    for (const auto& [list, travels] : lists) {
        for (int i = 1; travels && i <= list->count(); ++i) {
            if (list->checked(i) && list->row(i).copyOrNot == 1 && list->row(i).targetFar)
                return true;
        }
    }
    return false;
}

// Whether any row is to be copied or deleted.
bool anythingToDo(Session& session)
{
    const std::pair<ResultListModel*, bool> lists[] = {
        {&session.listView1(), session.marks().copySourceFiles},
        {&session.listView2(), session.marks().copyTargetFiles}};
    for (const auto& [list, travels] : lists) {
        for (int i = 1; travels && i <= list->count(); ++i) {
            if (list->checked(i) && list->row(i).copyOrNot == 1)
                return true;
        }
    }
    return false;
}

} // namespace

void SynchronizeUpdatedFiles(Session& session)
{
    if (!session.jobMayStart())
        return;
    const Session::JobScope job(session);
    session.setCancelRequested(false);
    session.setBusyPointer(true);
    session.counters() = {};
    session.errorsList().clear();
    // What the scan passed over belongs to this run's errors.
    for (const Session::ScanProblem& problem : session.scanProblems()) {
        TextListModel& errors = session.errorsList();
        const int r = errors.add(problem.name);
        errors.setSubItem(r, 1, problem.source);
        errors.setSubItem(r, 2, problem.target);
        errors.setSubItem(r, 3, problem.text);
        ++session.counters().syncErrorCount;
        Q_EMIT session.copyFailed(nativePath(problem.source + QLatin1Char('/') + problem.name),
                                  nativePath(problem.target), problem.text);
    }
    // Two runs of one profile would each take the other's changes for the
    // person's.
    std::unique_ptr<RunLock> lock;
    if (MaybeFailure busy = LockProfileRun(session, &lock)) {
        ++session.counters().syncErrorCount;
        session.host().showNotice({busy->text, AppTitle, Prompter::Icon::Warning});
        session.setBusyPointer(false);
        return;
    }
    session.setPanel(1, QStringLiteral("Copying"));
    session.setPanel(2, QCoreApplication::translate("Synchronize", "From source to Target"));
    session.setPanel(4, QString());

    FileCopier copier;
    if (const ScanPlan* plan = session.plan()) {
        copier.keepLinks(plan->options.keepLinks);
        copier.keepFolderTimes(plan->options.emptyFolders);
    }
    RunJournal journal(session);
    journal.attach(copier);
    // The run is recorded as begun before it changes a file (a run with
    // nothing to do writes nothing).
    const MaybeFailure cannotRecord =
        anythingToDo(session) ? journal.begin(session.undoRunOpen()) : MaybeFailure();
    const bool unrecorded = cannotRecord && journal.options().memory;
    if (unrecorded)
        journal.keepVersionsAnyway(copier);
    if (cannotRecord)
        session.host().showNotice(
            {cannotRecord->text +
                 (unrecorded
                      ? QCoreApplication::translate(
                            "Synchronize", ". No deletion travels in this run; the files copied are copied, "
                                           "and the files they replace are kept as versions.")
                      : QCoreApplication::translate(
                            "Synchronize", ". This run cannot be undone; the files copied are copied.")),
             AppTitle, Prompter::Icon::Warning});
    session.listView1().clearOutcomes();
    session.listView2().clearOutcomes();
    TransferMeter meter(session, bytesToCopy(session));
    copier.onWritten([&meter](qint64 bytes) { meter.add(bytes); });
    FarRows far(session, journal.versions());
    if (journal.versions() && writesFarFolder(session))
        session.host().showNotice({FarVersionsNotice(), AppTitle, Prompter::Icon::Information});
    if (session.marks().copySourceFiles) {
        copyListFiles(session, session.listView1(), copier, far, journal, meter, unrecorded);
        makeEmptyFolders(session, copier, true);
    }
    session.setPanel(2, QCoreApplication::translate("Synchronize", "From Target to Source"));
    if (session.marks().copyTargetFiles) {
        copyListFiles(session, session.listView2(), copier, far, journal, meter, unrecorded);
        makeEmptyFolders(session, copier, false);
    }
    copier.onWritten({});
    meter.finish();
    tellWhatWasNotDone(session.listView1(), session.marks().copySourceFiles);
    tellWhatWasNotDone(session.listView2(), session.marks().copyTargetFiles);
    // Durable once for the whole run, not per file.
    copier.finish();
    if (MaybeFailure failure = far.finish()) {
        ++session.counters().syncErrorCount;
        session.host().showNotice({failure->text, AppTitle, Prompter::Icon::Warning});
    }
    // The record and the changes for Undo, once the copies are on disk.
    if (MaybeFailure failure =
            cannotRecord ? std::nullopt : journal.finish(copier, true, session.undoRunOpen())) {
        ++session.counters().syncErrorCount;
        session.host().showNotice({failure->text, AppTitle, Prompter::Icon::Warning});
    } else if (journal.active() && !cannotRecord) {
        session.setUndoRunOpen(true);
    }
    lock.reset();

    session.setBusyPointer(false);
    session.setPanel(1, session.cancelRequested() ? QCoreApplication::translate("Synchronize", "Canceled ")
                                                  : QCoreApplication::translate("Synchronize", "Ready  "));
    // An unattended run tells the desktop first, then shows its errors.
    if (session.errorsList().count() > 0 && !session.unattended())
        ShowErrors(session);
    session.setPanel(2, QString());
    session.setPanel(4, session.panel(4) + QCoreApplication::translate("Synchronize", "  Files copied"));
    session.setProgressValue(session.progress().maximum);
    session.beep();
}

void MakeFolderPath(const QByteArray& path)
{
    FileCopier copier;
    copier.makeFolderPath(path);
}

void ShowErrors(Session& session)
{
    session.host().showErrorList();
}
