#include "profile/EntryCommands.h"

#include "profile/EntryEditor.h"
#include "profile/ProfileEntry.h"
#include "session/Session.h"

#include <QCoreApplication>

#include <optional>

namespace {

constexpr int DeleteKeyCode = 46;

// A flag cell as a check-box state; nothing when the cell holds neither "0" nor
// "1", and the box then keeps its initial check.
std::optional<bool> checkState(const QString& cell)
{
    bool isNumber = false;
    const int value = TrimBlanks(cell).toInt(&isNumber);
    if (!isNumber || (value != 0 && value != 1))
        return std::nullopt;
    return value == 1;
}

} // namespace

void NewEntry(Session& session)
{
    session.setNewEntryStarted();
    EntryEditor editor(session);
    editor.setInclude(QStringLiteral("*"));
    editor.setExclude(QString());
    editor.setTarget(QString());
    editor.setSource(QString());
    session.setNewEntryMode(true);
    editor.setChecked(EntryEditor::Check::IncludeSubDirs, true);
    editor.setChecked(EntryEditor::Check::SourceToTarget, true);
    editor.setChecked(EntryEditor::Check::TargetToSource, true);
    session.host().runEntryDialog(editor);
}

void EditEntry(Session& session)
{
    const TextListModel& list = session.profileList();
    if (list.count() == 0)
        return;
    EntryEditor editor(session);
    // With no current row the dialog opens with its initial values, in the mode
    // its loading chose.
    if (const int row = list.selectedItem(); row >= 1) {
        editor.setSource(list.text(row));
        editor.setTarget(list.subItem(row, 1));
        editor.setInclude(list.subItem(row, 2));
        editor.setExclude(list.subItem(row, 3));
        const EntryEditor::Check checks[] = {EntryEditor::Check::IncludeSubDirs,
                                             EntryEditor::Check::SourceToTarget,
                                             EntryEditor::Check::TargetToSource};
        for (int k = 0; k < 3; ++k) {
            if (const auto state = checkState(list.subItem(row, 4 + k)))
                editor.setChecked(checks[k], *state);
        }
        session.setNewEntryMode(false);
    }
    session.yieldNow();
    session.host().runEntryDialog(editor);
}

void DeleteEntry(Session& session)
{
    // A running job reads the entries by their place in the list.
    if (!session.jobMayStart())
        return;
    TextListModel& list = session.profileList();
    if (list.count() == 0)
        return;
    const Prompter::Answer answer =
        session.host().askYesNo({QCoreApplication::translate("EntryCommands", "Delete Selected Entry"),
                                 QString(), Prompter::Icon::Question, Prompter::Answer::No});
    if (answer != Prompter::Answer::Yes)
        return;
    const int row = list.selectedItem();
    if (row < 1)
        return;
    list.remove(row);
    // A deletion is an edit like any other: it is saved, or asked about.
    session.setProfileChanged(true);
}

void ProfileListKeyUp(Session& session, int keyCode, int)
{
    if (keyCode == DeleteKeyCode)
        DeleteEntry(session);
}
