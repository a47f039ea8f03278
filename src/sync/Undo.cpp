#include "sync/Undo.h"

#include "memory/SyncMemory.h"
#include "platform/FileCopy.h"
#include "platform/NativePath.h"
#include "session/Captions.h"
#include "session/Session.h"

#include <QCoreApplication>

UndoReport UndoLastRun(const QString& profile)
{
    UndoReport report;
    SyncMemory memory;
    std::vector<RunStep> steps;
    if (MaybeFailure failure = memory.lastRun(profile, &steps)) {
        report.failure = failure->text;
        return report;
    }
    if (steps.empty()) {
        report.nothingToUndo = true;
        return report;
    }
    FileCopier copier;
    std::vector<RunStep> undone;
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        if (MaybeFailure failure = copier.undo(it->step)) {
            report.refused.push_back({it->step.path, failure->text});
            continue;
        }
        ++report.reverted;
        undone.push_back(*it);
    }
    copier.finish();
    if (MaybeFailure failure = memory.finishUndo(profile, undone))
        report.failure = failure->text;
    return report;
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
    const Session::JobScope job(session);
    session.setBusyPointer(true);
    const UndoReport report = UndoLastRun(profile);
    session.setBusyPointer(false);
    // What the lists showed is no longer what is on disk.
    session.setUndoRunOpen(false);
    if (report.nothingToUndo) {
        session.host().showNotice({QCoreApplication::translate(
                                       "Undo", "There is nothing to undo: no synchronization of this profile "
                                               "changed a file since the last Undo."),
                                   AppTitle, Prompter::Icon::Information});
        return;
    }
    session.errorsList().clear();
    for (const UndoReport::Refusal& refusal : report.refused) {
        TextListModel& errors = session.errorsList();
        const QString path = displayPath(refusal.path);
        const int slash = path.lastIndexOf(QLatin1Char('/'));
        const int r = errors.add(path.mid(slash + 1));
        errors.setSubItem(r, 2, path.left(slash));
        errors.setSubItem(r, 3, refusal.reason);
    }
    QString text = QCoreApplication::translate("Undo", "Undo Last Synchronization put back %1 change(s).")
                       .arg(report.reverted);
    if (!report.refused.empty())
        text += QCoreApplication::translate(
                    "Undo", " %1 file(s) changed since and were left as they are: see the error list.")
                    .arg(report.refused.size());
    if (!report.failure.isEmpty())
        text += QLatin1Char('\n') + report.failure;
    session.host().showNotice(
        {text, AppTitle, report.refused.empty() ? Prompter::Icon::Information : Prompter::Icon::Warning});
    if (!report.refused.empty())
        session.host().showErrorList();
}
