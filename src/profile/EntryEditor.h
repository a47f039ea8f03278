#pragma once

#include <QObject>
#include <QString>

class Session;

// The entry properties dialog without its widgets: the four fields, the three
// check boxes and what each button does to ProfileList. EntryDialog shows it;
// tests and other faces drive it directly.
class EntryEditor : public QObject
{
    Q_OBJECT
public:
    enum class Field { Source, Target, Include, Exclude };
    enum class Check { IncludeSubDirs, SourceToTarget, TargetToSource };

    // Loads the dialog afresh: empty fields, every box checked, and NewEntryMode
    // true when New Entry has run before in this program, else false.
    explicit EntryEditor(Session& session);

    QString field(Field field) const { return m_fields[index(field)]; }
    void setField(Field field, const QString& text);
    bool checked(Check check) const { return m_checks[index(check)]; }
    void setChecked(Check check, bool on);

    QString source() const { return field(Field::Source); }
    QString target() const { return field(Field::Target); }
    QString include() const { return field(Field::Include); }
    QString exclude() const { return field(Field::Exclude); }
    void setSource(const QString& text) { setField(Field::Source, text); }
    void setTarget(const QString& text) { setField(Field::Target, text); }
    void setInclude(const QString& text) { setField(Field::Include, text); }
    void setExclude(const QString& text) { setField(Field::Exclude, text); }

    // OK: writes the entry and returns true when the dialog is to close. False
    // when refused: one beep when the source or the target is blank, a notice
    // with the reason when a text could not be kept exactly in a profile
    // (CheckStorable); the fields stay as they are.
    bool ok();
    // New Entry: writes the entry, then clears the fields for the next one and
    // goes on adding rows. False when refused, as OK.
    bool newEntry();
    // Include Default and Exclude Default.
    void includeDefault();
    void excludeDefault();
    // The Browse buttons: a folder picked in the folder browser goes into the field.
    void browseSource();
    void browseTarget();

    Session& session() const { return m_session; }

Q_SIGNALS:
    // A field or a check box now holds another value.
    void changed();

private:
    static constexpr int index(Field field) { return static_cast<int>(field); }
    static constexpr int index(Check check) { return static_cast<int>(check); }
    bool acceptable();
    void writeRow(int row);
    void appendAndClear();
    void browse(Field field);

    Session& m_session;
    QString m_fields[4];
    bool m_checks[3] = {true, true, true};
};
