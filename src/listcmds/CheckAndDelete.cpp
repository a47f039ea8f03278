#include "listcmds/CheckAndDelete.h"

#include "platform/FileCopy.h"
#include "platform/FileSystem.h"
#include "platform/NativePath.h"
#include "platform/Trash.h"
#include "session/Captions.h"
#include "session/Session.h"
#include "sync/RunJournal.h"

#include <QCoreApplication>

#include <functional>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr int KeyDelete = 46;
constexpr int KeyA = 65;
constexpr int KeyI = 73;
constexpr int KeyU = 85;
constexpr int ShiftOnly = 1;
constexpr int CtrlOnly = 2;

enum class Which { Checked, Unchecked };

bool confirmed(Session& session, const char* text, Prompter::Answer defaultButton)
{
    const Prompter::Question question{QCoreApplication::translate("CheckAndDelete", text), AppTitle,
                                      Prompter::Icon::Question, defaultButton};
    return session.host().askYesNo(question) != Prompter::Answer::No;
}

// Whether files that cannot go to the Trash are to be deleted for good.
bool deleteForGood(Session& session, const std::vector<QByteArray>& paths, const QString& why)
{
    const QString text =
        paths.size() == 1
            ? QCoreApplication::translate("CheckAndDelete",
                                          "%1 cannot be moved to the Trash (%2).\n\nDelete it for good?")
                  .arg(displayPath(paths.front()), why)
            : QCoreApplication::translate(
                  "CheckAndDelete", "%1 files, such as %2, cannot be moved to the Trash (%3).\n\nDelete "
                                    "them for good?")
                  .arg(paths.size())
                  .arg(displayPath(paths.front()), why);
    return session.host().askYesNo({text, AppTitle, Prompter::Icon::Warning, Prompter::Answer::No}) ==
           Prompter::Answer::Yes;
}

// A file without write permission for its owner counts as read-only and stays,
// as it does for a copy that would replace it. A symbolic link has no such
// permission of its own and is removed as a link.
bool isReadOnly(const QByteArray& path)
{
    struct stat status
    {
    };
    if (::lstat(path.constData(), &status) != 0)
        return false;
    return !S_ISLNK(status.st_mode) && (status.st_mode & S_IWUSR) == 0;
}

// Deletes the file of every row taken, from the last row to the first,
// passing over any failure, and then removes those rows from the list, the
// rows whose file stayed included. The files go to the desktop's Trash,
// where the file manager can restore them; those whose file system has no
// Trash are deleted for good only after one more question. A profile that
// keeps versions moves the files into them instead, so that Undo can bring
// them back.
void deleteRows(Session& session, ResultListModel& list, const std::function<bool(int row)>& take)
{
    std::unique_ptr<RunLock> lock;
    if (MaybeFailure busy = LockProfileRun(session, &lock)) {
        session.host().showNotice({busy->text, AppTitle, Prompter::Icon::Warning});
        return;
    }
    RunJournal journal(session);
    FileCopier copier;
    journal.attach(copier);
    const bool keep = journal.options().keepsVersions();
    std::vector<int> rows;
    std::vector<QByteArray> noTrash;
    QString why;
    for (int i = list.count(); i >= 1; --i) {
        if (!take(i))
            continue;
        const QByteArray path = ResultRowFile(list, i);
        if (!isReadOnly(path)) {
            const ResultRow& row = list.row(i);
            if (keep) {
                copier.removeFile(row.sourceFolder, row.name, nullptr, row.sourceRootLength);
            } else if (MaybeFailure failure = MoveToTrash(path)) {
                noTrash.push_back(path);
                why = failure->text;
            }
        }
        rows.push_back(i);
    }
    list.removeRowSet(rows);
    if (!noTrash.empty() && deleteForGood(session, noTrash, why)) {
        for (const QByteArray& path : noTrash)
            DeleteOneFile(path);
    }
    if (keep && !copier.steps().empty()) {
        copier.finish();
        // With the run that follows, one step for Undo.
        if (!journal.finish(copier, false, session.undoRunOpen()))
            session.setUndoRunOpen(true);
    }
}

void deleteRowsWhere(Session& session, Which which, const char* question)
{
    ResultListModel* list = session.activeResultList();
    if (!list || !confirmed(session, question, Prompter::Answer::No))
        return;
    const bool checked = which == Which::Checked;
    deleteRows(session, *list, [list, checked](int row) { return list->checked(row) == checked; });
}

} // namespace

QByteArray ResultRowFile(const ResultListModel& list, int row)
{
    const ResultRow& r = list.row(row);
    return r.sourceFolder + '/' + r.name;
}

void CheckUnCheckFile(Session& session)
{
    ResultListModel* list = session.activeResultList();
    if (!list)
        return;
    if (const int row = list->selectedItem(); row >= 1)
        list->setChecked(row, !list->checked(row));
}

void CheckAll(Session& session)
{
    if (ResultListModel* list = session.activeResultList()) {
        for (int i = list->count(); i >= 1; --i)
            list->setChecked(i, true);
    }
}

void UnCheckAll(Session& session)
{
    if (ResultListModel* list = session.activeResultList()) {
        for (int i = list->count(); i >= 1; --i)
            list->setChecked(i, false);
    }
}

void InvertChecking(Session& session)
{
    if (ResultListModel* list = session.activeResultList()) {
        for (int i = list->count(); i >= 1; --i)
            list->setChecked(i, !list->checked(i));
    }
}

void DeleteFile(Session& session)
{
    // A running synchronisation reads the rows by their place in the list.
    if (!session.jobMayStart())
        return;
    ResultListModel* list = session.activeResultList();
    if (!list || list->count() == 0)
        return;
    if (!confirmed(session, QT_TRANSLATE_NOOP("CheckAndDelete", "Permenantly Delete Selectd Files"),
                   Prompter::Answer::Yes))
        return;
    // Each row that follows a removed one was visited before it and stayed
    // because it was not selected, so none is left to unselect.
    deleteRows(session, *list, [list](int row) { return list->selected(row); });
}

void DeleteChecked(Session& session)
{
    if (!session.jobMayStart())
        return;
    deleteRowsWhere(session, Which::Checked,
                    QT_TRANSLATE_NOOP("CheckAndDelete", "Permenantly Delete All Checked Files From Disk"));
}

void DeleteUnchecked(Session& session)
{
    if (!session.jobMayStart())
        return;
    deleteRowsWhere(session, Which::Unchecked,
                    QT_TRANSLATE_NOOP("CheckAndDelete", "Permenantly Delete All UnChecked Files From Disk"));
}

void ResultListGotFocus(Session& session, ResultListModel& list)
{
    session.setActiveResultList(&list);
}

void ResultListKeyUp(Session& session, int keyCode, int shift)
{
    switch (keyCode) {
    case KeyDelete:
        if (shift == ShiftOnly)
            DeleteUnchecked(session);
        else
            DeleteFile(session);
        break;
    case KeyA:
        if (shift == CtrlOnly)
            CheckAll(session);
        break;
    case KeyU:
        if (shift == CtrlOnly)
            UnCheckAll(session);
        break;
    case KeyI:
        if (shift == CtrlOnly)
            InvertChecking(session);
        break;
    default: break;
    }
}
