#include "profile/EntryEditor.h"

#include "profile/FolderPicker.h"
#include "profile/ProfileEntry.h"
#include "session/Captions.h"
#include "session/Session.h"

namespace {

QString checkText(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

EntryEditor::EntryEditor(Session& session) : m_session(session)
{
    // Decides the mode only when Properties finds no current row: both entry
    // commands set it themselves once the dialog is loaded.
    m_session.setNewEntryMode(m_session.newEntryStarted());
}

void EntryEditor::setField(Field field, const QString& text)
{
    QString& stored = m_fields[index(field)];
    if (stored == text)
        return;
    stored = text;
    Q_EMIT changed();
}

void EntryEditor::setChecked(Check check, bool on)
{
    bool& stored = m_checks[index(check)];
    if (stored == on)
        return;
    stored = on;
    Q_EMIT changed();
}

bool EntryEditor::acceptable()
{
    // An empty folder only beeps; whether the folders exist, differ or the
    // extension lists make sense is the scan's business.
    if (TrimBlanks(source()).isEmpty() || TrimBlanks(target()).isEmpty()) {
        m_session.beep();
        return false;
    }
    // What the profile could not keep exactly is refused here, with the
    // reason, rather than altered on the next save.
    ProfileEntry entry;
    entry.source = source();
    entry.target = target();
    entry.include = include();
    entry.exclude = exclude();
    if (const MaybeFailure refusal = CheckStorable(entry)) {
        m_session.host().showNotice({refusal->text, AppTitle, Prompter::Icon::Warning});
        return false;
    }
    return true;
}

void EntryEditor::writeRow(int row)
{
    TextListModel& list = m_session.profileList();
    if (row < 1 || row > list.count())
        return;
    // The cells hold the fields as typed: only the check above trims them.
    list.setText(row, source());
    list.setSubItem(row, 1, target());
    list.setSubItem(row, 2, include());
    list.setSubItem(row, 3, exclude());
    list.setSubItem(row, 4, checkText(checked(Check::IncludeSubDirs)));
    list.setSubItem(row, 5, checkText(checked(Check::SourceToTarget)));
    list.setSubItem(row, 6, checkText(checked(Check::TargetToSource)));
}

void EntryEditor::appendAndClear()
{
    TextListModel& list = m_session.profileList();
    const int row = m_session.newEntryMode() ? list.add(source(), 1) : list.selectedItem();
    writeRow(row);
    list.setFontSize(8);
    m_session.setProfileChanged(true);

    // The check boxes keep their states for the next entry.
    m_fields[index(Field::Include)] = QStringLiteral("*");
    m_fields[index(Field::Exclude)].clear();
    m_fields[index(Field::Target)].clear();
    m_fields[index(Field::Source)].clear();
    Q_EMIT changed();
    m_session.setNewEntryMode(true);
}

bool EntryEditor::newEntry()
{
    if (!acceptable())
        return false;
    appendAndClear();
    return true;
}

bool EntryEditor::ok()
{
    if (!acceptable())
        return false;
    if (m_session.newEntryMode()) {
        appendAndClear();
        m_session.setNewEntryMode(false);
    } else {
        writeRow(m_session.profileList().selectedItem());
    }
    m_session.setProfileChanged(true);
    return true;
}

void EntryEditor::includeDefault()
{
    setField(Field::Include, QStringLiteral("*"));
}

void EntryEditor::excludeDefault()
{
    setField(Field::Exclude, QString());
}

void EntryEditor::browse(Field field)
{
    if (m_fields[index(field)].isEmpty())
        setField(field, QStringLiteral(" "));
    // A folder typed as "~/Backup" opens the browser where the scan would look.
    const QString& typed = m_fields[index(field)];
    const std::optional<QString> chosen = BrowseForFolderByPath(
        m_session.host(), UnqualifyPath(TrimBlanks(typed).isEmpty() ? typed : EntryFolder(typed)));
    if (chosen && !chosen->isEmpty())
        setField(field, *chosen);
}

void EntryEditor::browseSource()
{
    browse(Field::Source);
}

void EntryEditor::browseTarget()
{
    browse(Field::Target);
}
