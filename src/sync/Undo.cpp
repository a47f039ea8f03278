/*
 * Reverses the recorded file steps of a profile's last run, newest first, and stores what the
 * reversal itself did. The command first reads a preview to word its question, then the undo takes
 * the run lock and reads the steps afresh, so it acts on the record as it stands then and not on
 * the preview's. Steps that cannot be reversed are gathered as refusals and do not stop the
 * others. The outcome goes back in a report, from which the command clears the lists, fills the
 * error list and words its notice.
 */
#include "sync/Undo.h"

#include "memory/RunLock.h"
#include "memory/SyncMemory.h"
#include "platform/FileCopy.h"
#include "platform/NativePath.h"
#include "platform/Versions.h"
#include "scan/FarWalkSource.h"
#include "session/Captions.h"
#include "session/Session.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>

#include <unordered_map>

namespace {

// What the record says of the files of each entry now, for the steps the Undo
// makes: undone in turn, they put these back.
class RecordsNow
{
public:
    RecordsNow(SyncMemory& memory, const QString& profile) : m_memory(memory), m_profile(profile) {}

    // Pairs a step the copier made while undoing with the entry of the run's step and with what
    // the record holds now for that file. If the run's step has no entry, the result carries the
    // copy step alone.
    RunStep stepFor(const RunStep& undone, const CopyStep& step)
    {
        RunStep made;
        made.step = step;
        if (!undone.hasEntry)
            return made;
        made.hasEntry = true;
        made.entry = undone.entry;
        // The zero byte keeps the two paths apart: without it, "ab" with "c" and "a" with "bc"
        // would share one key.
        const QByteArray key = undone.entry.source.toUtf8() + '\0' + undone.entry.target.toUtf8();
        auto it = m_entries.find(key);
        // An entry's table is loaded on the first step that needs it and kept by path, so a run
        // with many files in one entry reads the record once.
        if (it == m_entries.end()) {
            RecordTable table;
            bool known = false;
            std::unordered_map<QByteArray, RecordedFile> files;
            if (!m_memory.loadRecord(m_profile, undone.entry, &table, &known)) {
                for (size_t i = 0; i < table.size(); ++i)
                    files.emplace(table.relPathBytes(i), table.file(i));
            }
            it = m_entries.emplace(key, std::move(files)).first;
        }
        const auto file = it->second.find(undone.before.relPath);
        made.hadRecord = file != it->second.end();
        // With no record for the file now, before holds just the relative path, and hadRecord
        // tells the two cases apart.
        made.before = made.hadRecord ? file->second : RecordedFile{undone.before.relPath, {}, {}};
        return made;
    }

private:
    SyncMemory& m_memory;
    QString m_profile;
    std::unordered_map<QByteArray, std::unordered_map<QByteArray, RecordedFile>> m_entries;
};

} // namespace

QString RunTimeText(qint64 startedMs)
{
    if (startedMs <= 0)
        return QCoreApplication::translate("Undo", "an unknown time");
    return QLocale().toString(QDateTime::fromMSecsSinceEpoch(startedMs).toLocalTime(), QLocale::ShortFormat);
}

namespace {

QString incompleteText(qint64 startedMs)
{
    return QCoreApplication::translate("Undo",
                                       "The last synchronization of this profile (%1) has no complete "
                                       "record: it was stopped, or its record could not be written. "
                                       "Undo does not put back what it cannot be sure of.")
        .arg(RunTimeText(startedMs));
}

} // namespace

// Counts what an undo would do without touching a file or taking the run lock. The counts are by
// kind of step, so they are a forecast: the undo can still refuse some of them.
UndoPreview PreviewLastRun(const QString& profile)
{
    UndoPreview preview;
    SyncMemory memory;
    std::vector<RunStep> steps;
    SyncMemory::RunInfo run;
    if (MaybeFailure failure = memory.lastRun(profile, &steps, &run)) {
        preview.failure = failure->text;
        return preview;
    }
    preview.runStartedMs = run.startedMs;
    // The complete flag matters only for an id of 0 or more; with a negative id the code goes on
    // to the test for empty steps.
    if (run.id >= 0 && !run.complete) {
        preview.incomplete = true;
        preview.failure = incompleteText(run.startedMs);
        return preview;
    }
    preview.nothingToUndo = steps.empty();
    for (const RunStep& step : steps) {
        switch (step.step.kind) {
        // The counts name the undo's action, not the run's: a file the run created is one the undo
        // removes.
        case CopyStep::Kind::Created: ++preview.removed; break;
        case CopyStep::Kind::Replaced:
        case CopyStep::Kind::Removed:
            // Without a kept copy there is nothing to put back, so such a step is left out of the
            // count.
            if (!step.step.keptAs.isEmpty())
                ++preview.putBack;
            break;
        case CopyStep::Kind::Renamed: ++preview.renamed; break;
        }
    }
    return preview;
}

// Does the undo and returns early, with no file changed, when the lock is taken, the record cannot
// be read, the run is incomplete or there are no steps. The lock is held in a local until the
// function returns, so it covers both the file changes and the update of the record.
UndoReport UndoLastRun(const QString& profile)
{
    UndoReport report;
    std::unique_ptr<RunLock> lock;
    if (MaybeFailure busy = RunLock::take(profile, &lock)) {
        report.busy = true;
        report.failure = busy->text;
        return report;
    }
    SyncMemory memory;
    std::vector<RunStep> steps;
    SyncMemory::RunInfo run;
    if (MaybeFailure failure = memory.lastRun(profile, &steps, &run)) {
        report.failure = failure->text;
        return report;
    }
    report.runStartedMs = run.startedMs;
    if (run.id >= 0 && !run.complete) {
        report.incomplete = true;
        report.failure = incompleteText(run.startedMs);
        return report;
    }
    if (steps.empty()) {
        report.nothingToUndo = true;
        return report;
    }
    // What the run left goes into versions of the Undo's own, in the roots
    // the run wrote in.
    VersionKeeper versions(ProfileVersionsTag(profile));
    for (const RunStep& step : steps) {
        // The first rootLength characters of the path are the root: "/home/a/x.txt" with 7 gives
        // "/home/a".
        if (step.step.rootLength > 0)
            versions.keepUnder(step.step.path.left(step.step.rootLength));
    }
    FileCopier copier;
    copier.setVersions(&versions);
    RecordsNow recordsNow(memory, profile);
    std::vector<RunStep> undone;
    std::vector<RunStep> undoSteps;
    // Later steps can rest on earlier ones, so they go first. If a run renamed A to B and then
    // created a new A, the new A must go before B can take its name back.
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        // Undoing one step may append several steps to the copier's list; the size taken before
        // the call marks where its own begin.
        const size_t before = copier.steps().size();
        if (MaybeFailure failure = copier.undo(it->step)) {
            // A refused step is in neither list handed to finishUndo, and the loop goes on with
            // the older steps.
            report.refused.push_back({it->step.path, failure->text});
            continue;
        }
        ++report.reverted;
        undone.push_back(*it);
        for (size_t made = before; made < copier.steps().size(); ++made)
            undoSteps.push_back(recordsNow.stepFor(*it, copier.steps()[made]));
    }
    copier.finish();
    // By now the files are already changed, so a failure here is reported beside the count of
    // reverted steps and does not reset it.
    if (MaybeFailure failure = memory.finishUndo(profile, undone, undoSteps))
        report.failure = failure->text;
    return report;
}

// Returns the warning as soon as one row has a far folder in its text or its first sub-item, and
// an empty string if none has. Rows count from 1.
QString FarChangesNotUndoneText(const TextListModel& profiles)
{
    for (int row = 1; row <= profiles.count(); ++row) {
        if (IsFarFolderText(profiles.text(row)) || IsFarFolderText(profiles.subItem(row, 1)))
            return QCoreApplication::translate(
                "Undo", "What a run changed in a folder on another computer is not undone: only the "
                        "changes in this computer's folders are.");
    }
    return QString();
}

void UndoLastSynchronization(Session& session)
{
    if (!session.jobMayStart())
        return;
    const QString profile = session.currentProfilePath();
    if (profile.isEmpty()) {
        session.host().showNotice(
            {QCoreApplication::translate("Undo", "Save the profile first: Undo works on the runs of a saved "
                                                 "profile."),
             AppTitle, Prompter::Icon::Information});
        return;
    }
    // Lives until the function returns, so the job spans the question and the notices as well as
    // the undo.
    const Session::JobScope job(session);
    const UndoPreview preview = PreviewLastRun(profile);
    if (preview.incomplete || !preview.failure.isEmpty()) {
        session.host().showNotice({preview.failure, AppTitle, Prompter::Icon::Warning});
        return;
    }
    // With nothing to undo there is nothing to confirm, so the question is skipped; the call below
    // then reports the empty case.
    if (!preview.nothingToUndo) {
        QString text = QCoreApplication::translate("Undo", "Undo the synchronization of %1?\n\n")
                           .arg(RunTimeText(preview.runStartedMs));
        QStringList what;
        if (preview.putBack > 0)
            what << QCoreApplication::translate("Undo", "%n file(s) it replaced or deleted put back", nullptr,
                                                preview.putBack);
        if (preview.removed > 0)
            what << QCoreApplication::translate("Undo", "%n file(s) it made removed", nullptr,
                                                preview.removed);
        if (preview.renamed > 0)
            what << QCoreApplication::translate("Undo", "%n file(s) it renamed named back", nullptr,
                                                preview.renamed);
        text += what.join(QStringLiteral(", ")) +
                QCoreApplication::translate("Undo", ".\nWhat it takes away is kept in the versions.");
        if (const QString far = FarChangesNotUndoneText(session.profileList()); !far.isEmpty())
            text += QStringLiteral("\n") + far;
        // No is the preset answer, and anything but Yes leaves before a file is touched.
        if (session.host().askYesNo({text, AppTitle, Prompter::Icon::Question, Prompter::Answer::No}) !=
            Prompter::Answer::Yes)
            return;
    }
    session.setBusyPointer(true);
    const UndoReport report = UndoLastRun(profile);
    session.setBusyPointer(false);
    // What the lists showed is no longer what is on disk.
    session.setUndoRunOpen(false);
    // If no step was reverted, the lists stay as they are.
    if (report.reverted > 0) {
        session.listView1().clear();
        session.listView2().clear();
        session.setPanel(2,
                         QCoreApplication::translate("Undo", "Undone: scan again to see the folders as they "
                                                             "are now"));
    }
    // Tested again although the preview passed, because the undo read the record anew after the
    // question was answered.
    if (report.incomplete) {
        session.host().showNotice({report.failure, AppTitle, Prompter::Icon::Warning});
        return;
    }
    if (report.nothingToUndo) {
        QString nothing = QCoreApplication::translate(
            "Undo", "There is nothing to undo: no synchronization of this profile "
                    "changed a file since the last Undo.");
        if (const QString far = FarChangesNotUndoneText(session.profileList()); !far.isEmpty())
            nothing += QStringLiteral("\n") + far;
        session.host().showNotice({nothing, AppTitle, Prompter::Icon::Information});
        return;
    }
    // Old entries go first, so the list the notice points to holds this undo's refusals alone.
    session.errorsList().clear();
    for (const UndoReport::Refusal& refusal : report.refused) {
        TextListModel& errors = session.errorsList();
        const QString path = displayPath(refusal.path);
        // Splits at the last slash: "/a/b/c.txt" gives the name "c.txt" for the row and the folder
        // "/a/b" for sub-item 2.
        const int slash = path.lastIndexOf(QLatin1Char('/'));
        const int r = errors.add(path.mid(slash + 1));
        errors.setSubItem(r, 2, path.left(slash));
        errors.setSubItem(r, 3, refusal.reason);
    }
    QString text =
        QCoreApplication::translate(
            "Undo", "Undo Last Synchronization put back %1 change(s) of the synchronization of %2.")
            .arg(report.reverted)
            .arg(RunTimeText(report.runStartedMs));
    if (!report.refused.empty())
        text += QCoreApplication::translate(
                    "Undo", " %1 file(s) changed since and were left as they are: see the error list.")
                    .arg(report.refused.size());
    if (!report.failure.isEmpty())
        text += QLatin1Char('\n') + report.failure;
    session.host().showNotice(
        {text, AppTitle, report.refused.empty() ? Prompter::Icon::Information : Prompter::Icon::Warning});
    // Opened after the notice, whose text refers to the list.
    if (!report.refused.empty())
        session.host().showErrorList();
}
