#include "sync/Synchronize.h"

#include "platform/FileCopy.h"
#include "platform/NativePath.h"
#include "session/Captions.h"
#include "session/DateTimeText.h"
#include "session/Session.h"
#include "sync/RunJournal.h"
#include "sync/TransferMeter.h"

#include <QCoreApplication>
#include <QSet>

#include <limits>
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
        if (!list.checked(i) || r.copyOrNot != 1 || r.status == ResultStatus::Delete)
            continue;
        if (r.status == ResultStatus::Rename || r.sizeBytes < 0 || r.sizeBytes >= SmallFileBytes)
            break;
        copier.copyAhead(r.sourceFolder, r.name, r.targetFolder, seenOf(r),
                         {r.sourceRootLength, r.targetRootLength}, r.destinationName);
    }
    *next = i;
}

// Copies the checked rows the entry lets travel, or with deletions, removes
// the files of its checked Delete rows; every row of the pass updates the
// panels once. Without a record of the run (unrecorded) no deletion is made.
void travelRows(Session& session, ResultListModel& list, FileCopier& copier, RunJournal& journal,
                TransferMeter& meter, bool deletions, bool unrecorded, std::vector<EmptiedFolder>* emptied)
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
            const FileCopier::Outcome outcome =
                deletion ? copier.removeFile(row.targetFolder, row.nameAtDestination(), &seen,
                                             row.targetRootLength)
                : row.status == ResultStatus::Rename
                    ? copier.renameFile(row.targetFolder, row.nameAtDestination(), row.name, &seen,
                                        row.targetRootLength)
                    : copier.copyFile(row.sourceFolder, row.name, row.targetFolder, &seen,
                                      {row.sourceRootLength, row.targetRootLength}, row.destinationName);
            // The rows after it start once this one is done, so that the
            // copies begin in the rows' order.
            if (!deletion && row.status != ResultStatus::Rename && row.sizeBytes >= 0 &&
                row.sizeBytes < SmallFileBytes)
                copyAhead(list, copier, i, &ahead);
            const QByteArray from = row.sourceFolder + '/' + row.name;
            if (!deletion)
                meter.fileEnded(row.status == ResultStatus::Rename ? 0 : row.sizeBytes);
            if (outcome.ok() && deletion) {
                tell(RowOutcome::Deleted);
                journal.rowDone(planFile, copier);
                if (emptied->empty() || emptied->back().folder != row.targetFolder)
                    emptied->push_back(
                        {row.targetFolder, row.targetRootLength, row.sourceFolder, row.sourceRootLength});
                ++c.filesDeleted;
                Q_EMIT session.fileDeleted(outcome.destination);
                session.yieldSometimes();
            } else if (outcome.ok()) {
                tell(row.status == ResultStatus::Rename ? RowOutcome::Renamed : RowOutcome::Copied);
                journal.rowDone(planFile, copier);
                // A rename counts as a file copied, of no bytes moved.
                const qint64 sizeKB = row.status == ResultStatus::Rename ? 0 : row.sizeKB;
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

void copyListFiles(Session& session, ResultListModel& list, FileCopier& copier, RunJournal& journal,
                   TransferMeter& meter, bool unrecorded)
{
    // Deletions that travel go first, with the folders they leave empty where
    // the other side has no such folder any more: a folder deleted there goes
    // here too, and a file put in a folder's place there (or a folder in a
    // file's place) can take that place here in the same run.
    std::vector<EmptiedFolder> emptied;
    travelRows(session, list, copier, journal, meter, true, unrecorded, &emptied);
    // Each removal goes on upwards: a folder that still held a deeper one when
    // first tried goes once that one has.
    for (const EmptiedFolder& each : emptied)
        copier.removeEmptiedFolders(each.folder, each.rootLength, each.origin, each.originRootLength);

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
        copier.makeFolderPath(target, list.row(i).targetRootLength, list.row(i).sourceFolder,
                              list.row(i).sourceRootLength);
    }
    travelRows(session, list, copier, journal, meter, false, unrecorded, nullptr);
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
                row.status != ResultStatus::Rename)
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
    if (session.marks().copySourceFiles)
        copyListFiles(session, session.listView1(), copier, journal, meter, unrecorded);
    session.setPanel(2, QCoreApplication::translate("Synchronize", "From Target to Source"));
    if (session.marks().copyTargetFiles)
        copyListFiles(session, session.listView2(), copier, journal, meter, unrecorded);
    copier.onWritten({});
    meter.finish();
    tellWhatWasNotDone(session.listView1(), session.marks().copySourceFiles);
    tellWhatWasNotDone(session.listView2(), session.marks().copyTargetFiles);
    // Durable once for the whole run, not per file.
    copier.finish();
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
