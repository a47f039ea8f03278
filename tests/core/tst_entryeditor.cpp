// The entry dialog's rules without its widgets: validation, adding and editing
// modes, New Entry, Cancel, the Default and Browse buttons, the folder picker.
#include "ProfileRows.h"
#include "SessionFixture.h"
#include "TestEnvironment.h"
#include "app/Startup.h"
#include "profile/EntryCommands.h"
#include "profile/EntryEditor.h"
#include "profile/FolderPicker.h"
#include "profile/ProfileFile.h"
#include "session/Session.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

using Check = EntryEditor::Check;

} // namespace

// Plays the entry dialog by script and checks what it leaves behind. A test hands a lambda to
// openAdding or openEditing; these put it on the host and run the NewEntry or EditEntry command,
// and the lambda then fills the EntryEditor and presses its buttons. The lambda has run by the
// time the command returns, so locals captured by reference are valid and hold the results. The
// outcome is read from the profile list, the session's changed flag and what the prompter noted:
// beeps, notices and folder requests. The session and host are shared by the helpers and exist
// from init to cleanup.
class EntryEditorTest : public QObject, public SessionFixture
{
    Q_OBJECT
public:
    // Qt Test calls initMain before it creates the application object, so the isolation is in
    // place before the application reads its surroundings.
    static void initMain() { TestEnvironment::isolate(); }

private:
    // Rows count from 1 in this model. Column 0 of a row is read with text(row), the later ones
    // with subItem(row, k), so subItem(1, 1) is the target of the first entry.
    TextListModel& list() { return m_session->profileList(); }
    ScriptedPrompter& person() { return m_host->prompter; }

    // The cells go in as source, target, include list, exclude list, then the three boxes as "1"
    // or "0": sub-folders, source to target, target to source. Writing straight to the model
    // passes by the dialog's checks and leaves the session's changed flag alone, so a test can
    // still see who sets it.
    void addRow(const QStringList& cells)
    {
        // value(0) gives an empty text for an empty list, where an index would be out of range.
        // The returned row number is the one the remaining cells are written to.
        const int row = list().add(cells.value(0), 1);
        for (int k = 1; k < cells.size(); ++k)
            list().setSubItem(row, k, cells[k]);
    }

    // Opens the dialog through New Entry (adding) or Properties on row (editing),
    // and lets person play it.
    void openAdding(const std::function<void(EntryEditor&)>& person)
    {
        // The script has to be in place before the command, because the command opens the dialog
        // and does not return until the script has been played. The parameter hides the person()
        // method inside this helper.
        m_host->onEntryDialog = person;
        NewEntry(*m_session);
    }

    void openEditing(int row, const std::function<void(EntryEditor&)>& person)
    {
        // EditEntry is given no row: it works on the selected one, so the selection must come
        // first.
        list().setSelectedItem(row);
        m_host->onEntryDialog = person;
        EditEntry(*m_session);
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and again before each data row, so no row of a
    // table sees the entries or beeps of the one before.
    void init() { startSession(ResultColumns::Made, Yields::AsTheWindow); }

    // Runs after a failed test too, since a failing QVERIFY only returns from the test function.
    void cleanup() { stopSession(); }

    void okInAddingModeAppendsOneRowAsTyped()
    {
        // An entry that is already there shows that OK appends: the new one must become row 2 and
        // not replace row 1.
        addRow({"/old", "/t", "*", "", "1", "1", "1"});
        bool closes = false;
        openAdding([&closes](EntryEditor& e) {
            e.setSource(QStringLiteral("/home/ann/My Docs"));
            e.setTarget(QStringLiteral("/media/usb/docs"));
            e.setInclude(QStringLiteral("  doc, xls "));
            e.setExclude(QStringLiteral("tmp "));
            // One box is unticked so that the cells can be told apart: the row must end in "1",
            // "0", "1", with the zero in the middle for SourceToTarget.
            e.setChecked(Check::SourceToTarget, false);
            // The result is carried out of the lambda and verified outside, where a failure ends
            // the whole test and not just the lambda.
            closes = e.ok();
        });
        QVERIFY(closes);
        QCOMPARE(list().count(), 2);
        // Written untrimmed: only the check trims.
        QCOMPARE(rowCells(list(), 2),
                 QStringList({"/home/ann/My Docs", "/media/usb/docs", "  doc, xls ", "tmp ", "1", "0", "1"}));
        QCOMPARE(list().image(2), 1);
        // Adding an entry sets the list's font size to 8; editing leaves the size as it was, which
        // the next test checks.
        QCOMPARE(list().fontSize(), 8.0);
        QVERIFY(m_session->profileChanged());
        // The adding mode ends with the dialog, otherwise a later edit would append a row.
        QVERIFY(!m_session->newEntryMode());
        QCOMPARE(person().beeps, 0);
    }

    void okInEditingModeRewritesTheCurrentRowInPlace()
    {
        // The middle one of three rows is edited, so a row number that is off by one in either
        // direction would damage a neighbour and be seen.
        addRow({"/a", "/ta", "*", "", "1", "1", "1"});
        addRow({"/b", "/tb", "*", "", "1", "1", "1"});
        addRow({"/c", "/tc", "*", "", "1", "1", "1"});
        // Taken before the dialog opens, because an edit must keep whatever size the list has.
        const double fontBefore = list().fontSize();
        openEditing(2, [](EntryEditor& e) {
            e.setTarget(QStringLiteral("/new target"));
            e.setChecked(Check::IncludeSubDirs, false);
            // A failing QVERIFY in a lambda leaves only the lambda. The test function goes on, and
            // the row comparisons below still run.
            QVERIFY(e.ok());
        });
        QCOMPARE(list().count(), 3);
        QCOMPARE(rowCells(list(), 2), QStringList({"/b", "/new target", "*", "", "0", "1", "1"}));
        QCOMPARE(list().text(1), QStringLiteral("/a"));
        QCOMPARE(list().text(3), QStringLiteral("/c"));
        QCOMPARE(list().fontSize(), fontBefore);
        QVERIFY(m_session->profileChanged());
    }

    void okInEditingModeMarksChangedEvenWithoutChanges()
    {
        // OK does not compare the fields with the row: it writes the same seven cells back and
        // marks the profile as changed.
        addRow({"/a", "/ta", "*", "", "1", "1", "1"});
        openEditing(1, [](EntryEditor& e) { QVERIFY(e.ok()); });
        QVERIFY(m_session->profileChanged());
        QCOMPARE(rowCells(list(), 1), QStringList({"/a", "/ta", "*", "", "1", "1", "1"}));
    }

    // The rows mix truly empty texts with texts of blanks alone, which count as empty because the
    // check trims. useNewEntry chooses the button, since OK and New Entry must refuse in the same
    // way.
    void blankSourceOrTargetBeepsAndChangesNothing_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("useNewEntry");
        QTest::newRow("empty source, OK") << ""
                                          << "/t" << false;
        QTest::newRow("blank target, OK") << "/s"
                                          << "   " << false;
        QTest::newRow("both blank, New Entry") << " "
                                               << "" << true;
        QTest::newRow("blank source, New Entry") << "    "
                                                 << "/t" << true;
    }

    void blankSourceOrTargetBeepsAndChangesNothing()
    {
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(bool, useNewEntry);
        openAdding([&](EntryEditor& e) {
            e.setSource(source);
            e.setTarget(target);
            e.setInclude(QStringLiteral("doc"));
            // The spy is made after the setters, so it counts only signals sent by the refused
            // button. A count of 0 means that the dialog has nothing to redraw.
            QSignalSpy changes(&e, &EntryEditor::changed);
            // Just one of the two buttons is pressed for a data row; both answer false when they
            // refuse.
            QVERIFY(!(useNewEntry ? e.newEntry() : e.ok()));
            QCOMPARE(e.source(), source);
            QCOMPARE(e.target(), target);
            QCOMPARE(e.include(), QStringLiteral("doc"));
            QCOMPARE(changes.count(), 0);
        });
        // One beep for one press, even when both fields are blank. An empty folder gets no notice,
        // unlike a text that cannot be stored.
        QCOMPARE(person().beeps, 1);
        QCOMPARE(list().count(), 0);
        QVERIFY(!m_session->profileChanged());
        QVERIFY(person().notices.empty());
    }

    // A text the profile could not keep exactly is refused with a notice that
    // names it and says why; the dialog stays open with every field as typed.
    void unstorableTextsAreRefusedWithTheReason_data()
    {
        // The field travels as a plain int and is cast back to EntryEditor::Field in the test.
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("useNewEntry");
        // Only the beginning of the notice is given here; the test compares with startsWith, so
        // the rest of the sentence may change freely.
        QTest::addColumn<QString>("reason");
        const int source = int(EntryEditor::Field::Source);
        const int target = int(EntryEditor::Field::Target);
        const int include = int(EntryEditor::Field::Include);
        const int exclude = int(EntryEditor::Field::Exclude);
        // The limit is on bytes, not letters: U+0414 takes two bytes in UTF-8, so 151 letters make
        // 302 bytes, although 151 is far below 300.
        QTest::newRow("151 Cyrillic letters, OK")
            << source << QString(151, QChar(0x0414)) << false
            << "The source folder takes 302 bytes, and a profile keeps at most 300";
        // The slash and 300 letters make 301. Each letter is one byte here, and the notice speaks
        // of characters instead of bytes.
        QTest::newRow("301 Latin characters, New Entry")
            << target << QStringLiteral("/") + QString(300, QLatin1Char('t')) << true
            << "The target folder is 301 characters long, and a profile keeps at most 300";
        // A blank at either end is refused and not silently trimmed, so the person learns that the
        // folder would not be kept as typed.
        QTest::newRow("leading blank, OK")
            << target << " /media/usb" << false << "The target folder begins with a blank";
        QTest::newRow("trailing blank, New Entry")
            << source << "/home/ann/Документы " << true << "The source folder ends with a blank";
        QTest::newRow("NUL in the source, OK")
            << source << QStringLiteral("/home") + QChar(QChar::Null) + QStringLiteral("ann") << false
            << "The source folder holds a NUL character";
        // Here the NUL is the last character, so a check that only looked for text after it would
        // miss it.
        QTest::newRow("NUL in the include list, New Entry")
            << include << QStringLiteral("doc") + QChar(QChar::Null) << true
            << "The include list holds a NUL";
        // U+FFFD is what decoding puts in place of bytes that are not valid UTF-8. The original
        // bytes cannot be won back from it, so the text no longer names the folder it came from.
        QTest::newRow("name that is not UTF-8 text, New Entry")
            << target << QStringLiteral("/media/usb/caf") + QChar::ReplacementCharacter << true
            << "The target folder holds \uFFFD";
        // The lists have the same limit of 300 as the folders; 301 is the first length refused.
        QTest::newRow("exclude list too long, OK") << exclude << QString(301, QLatin1Char('x')) << false
                                                   << "The exclude list is 301 characters long";
    }

    void unstorableTextsAreRefusedWithTheReason()
    {
        QFETCH(int, field);
        QFETCH(QString, text);
        QFETCH(bool, useNewEntry);
        QFETCH(QString, reason);
        QStringList before;
        QStringList after;
        openAdding([&](EntryEditor& e) {
            // The fields are first filled with acceptable texts and then one is overwritten, so
            // the refusal can only come from the text under test.
            e.setSource(QStringLiteral("/home/ann/docs"));
            e.setTarget(QStringLiteral("/media/usb/docs"));
            e.setInclude(QStringLiteral("doc"));
            e.setField(EntryEditor::Field(field), text);
            // Reads the fields numbered 0 to 3. The bound has to grow with the enumeration, or a
            // new field would not be compared.
            for (int i = 0; i < 4; ++i)
                before << e.field(EntryEditor::Field(i));
            QSignalSpy changes(&e, &EntryEditor::changed);
            QVERIFY(!(useNewEntry ? e.newEntry() : e.ok()));
            for (int i = 0; i < 4; ++i)
                after << e.field(EntryEditor::Field(i));
            QCOMPARE(changes.count(), 0);
        });
        QCOMPARE(after, before);
        // This check also guards the next line: with no notice the test ends here, and front() is
        // not called on an empty container.
        QCOMPARE(person().notices.size(), size_t(1));
        const Prompter::Notice& notice = person().notices.front();
        QVERIFY2(notice.text.startsWith(reason), qPrintable(notice.text));
        QCOMPARE(notice.icon, Prompter::Icon::Warning);
        QCOMPARE(notice.caption, QStringLiteral("Velmora Backup"));
        // The beep stays the answer to an empty folder only.
        QCOMPARE(person().beeps, 0);
        QCOMPARE(list().count(), 0);
        QVERIFY(!m_session->profileChanged());
    }

    // Editing an entry read from a damaged record: OK refuses to keep the NUL.
    void damagedEntryIsRefusedWhenEdited()
    {
        // The NUL gets into the row through the model, which does not check, just as a damaged
        // record would bring it in.
        const QString damaged = QStringLiteral("/a") + QChar(QChar::Null) + QStringLiteral("b");
        addRow({damaged, "/t", "*", "", "1", "1", "1"});
        // Nothing is typed: OK checks the loaded texts as well, and not only the fields that were
        // changed.
        openEditing(1, [](EntryEditor& e) { QVERIFY(!e.ok()); });
        QCOMPARE(person().notices.size(), size_t(1));
        QVERIFY(person().notices.front().text.startsWith(QStringLiteral("The source folder holds a NUL")));
        // The refused edit leaves the row with its NUL, not a text cut short at it.
        QCOMPARE(list().text(1), damaged);
        QVERIFY(!m_session->profileChanged());
    }

    // What the dialog accepts in any script is what a save keeps.
    void anyScriptSurvivesOkAndASave_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("include");
        QTest::newRow("Cyrillic") << "/home/ann/Документы"
                                  << "/media/usb/Документы"
                                  << "*";
        QTest::newRow("Greek") << "/home/ann/Έγγραφα"
                               << "/backup/Έγγραφα"
                               << "doc";
        QTest::newRow("Chinese") << "/home/ann/写真"
                                 << "/media/写真"
                                 << "jpg,png";
        // The camera is outside the 16-bit range: two UTF-16 units in the QString, four bytes in
        // UTF-8. Code that handles the units one by one would break it.
        QTest::newRow("emoji") << "/home/ann/📷 Фото"
                               << "/media/📷"
                               << "*";
        QTest::newRow("Latin with accents") << "/home/ann/Café crème"
                                            << "/media/Ärger €"
                                            << "*";
        // 150 letters of two bytes each make exactly 300 bytes, the longest text that is accepted.
        // The 151 letters refused above are the other side of this limit.
        QTest::newRow("150 Cyrillic letters") << QString(150, QChar(0x0414)) << "/t"
                                              << "*";
    }

    void anyScriptSurvivesOkAndASave()
    {
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(QString, include);
        openAdding([&](EntryEditor& e) {
            e.setSource(source);
            e.setTarget(target);
            e.setInclude(include);
            QVERIFY(e.ok());
        });
        QVERIFY(person().notices.empty());
        const QString path = m_tree->path(QStringLiteral("scripts.pfl"));
        // WriteProfileFile is given only the session, so the path must be set there first. Its
        // result tests false when the file was written.
        m_session->setCurrentProfilePath(path);
        QVERIFY(!WriteProfileFile(*m_session));
        // The file is read into a new, empty model, so the compared cells can only have come from
        // the file.
        TextListModel back(QStringLiteral("ProfileList"), false);
        QCOMPARE(ReadProfileFile(path, back).records, 1);
        QCOMPARE(rowCells(back, 1), QStringList({source, target, include, "", "1", "1", "1"}));
    }

    // Whether the folders exist or are the same is not checked: they pass.
    void nothingButEmptinessIsChecked()
    {
        // One folder that does not exist is given for both sides, and the include list is nothing
        // but separators and wildcards. OK takes all of it without a beep.
        openAdding([](EntryEditor& e) {
            e.setSource(QStringLiteral("/no/such/folder"));
            e.setTarget(QStringLiteral("/no/such/folder"));
            e.setInclude(QStringLiteral(",,;*?"));
            QVERIFY(e.ok());
        });
        QCOMPARE(list().count(), 1);
        QCOMPARE(person().beeps, 0);
    }

    // A folder on another computer is taken as typed: nothing about it is looked up here.
    void farFolderIsKeptAsTyped_data()
    {
        // The forms differ in what a parser could trip over: a colon before the path, a user
        // before the host, and a full address with a port.
        QTest::addColumn<QString>("target");
        QTest::newRow("host and path") << QStringLiteral("backup-host:/srv/backup");
        QTest::newRow("user and home path") << QStringLiteral("ann@backup-host:docs");
        QTest::newRow("ssh address with port") << QStringLiteral("ssh://ann@192.0.2.7:2222/srv/b");
    }

    void farFolderIsKeptAsTyped()
    {
        QFETCH(QString, target);
        openAdding([&target](EntryEditor& e) {
            e.setSource(QStringLiteral("/home/ann/docs"));
            e.setTarget(target);
            QVERIFY(e.ok());
        });
        QCOMPARE(list().count(), 1);
        // Column 1 is the target. It must be the typed text itself, with no slash added and no
        // part rewritten.
        QCOMPARE(list().subItem(1, 1), target);
        QCOMPARE(person().beeps, 0);
    }

    void newEntryThenOkAddsTwoRows()
    {
        openAdding([](EntryEditor& e) {
            e.setSource(QStringLiteral("/s1"));
            e.setTarget(QStringLiteral("/t1"));
            e.setInclude(QStringLiteral("doc"));
            e.setExclude(QStringLiteral("bak"));
            e.setChecked(Check::TargetToSource, false);
            // New Entry writes the row at once and then clears the fields, which is why the texts
            // are checked between the two entries.
            QVERIFY(e.newEntry());
            // Cleared for the next entry; the boxes keep their states.
            QCOMPARE(e.source(), QString());
            QCOMPARE(e.target(), QString());
            QCOMPARE(e.include(), QStringLiteral("*"));
            QCOMPARE(e.exclude(), QString());
            // The unticked box is carried over to the second entry: both rows must end in "0",
            // though the box is touched only once.
            QVERIFY(!e.checked(Check::TargetToSource));
            QVERIFY(e.checked(Check::IncludeSubDirs));
            // The cleared fields are refused.
            QVERIFY(!e.ok());
            e.setSource(QStringLiteral("/s2"));
            e.setTarget(QStringLiteral("/t2"));
            QVERIFY(e.ok());
        });
        QCOMPARE(list().count(), 2);
        QCOMPARE(rowCells(list(), 1), QStringList({"/s1", "/t1", "doc", "bak", "1", "1", "0"}));
        QCOMPARE(rowCells(list(), 2), QStringList({"/s2", "/t2", "*", "", "1", "1", "0"}));
        // The beep comes from the OK pressed on the cleared fields; the other presses were
        // accepted.
        QCOMPARE(person().beeps, 1);
    }

    void cancelKeepsRowsWrittenByNewEntry()
    {
        openAdding([](EntryEditor& e) {
            // The first pair is written by New Entry, the second is only typed. Leaving the lambda
            // without pressing OK is the cancel.
            e.setSource(QStringLiteral("/kept"));
            e.setTarget(QStringLiteral("/t"));
            QVERIFY(e.newEntry());
            e.setSource(QStringLiteral("/dropped"));
            e.setTarget(QStringLiteral("/t"));
            // The person cancels: the dialog closes without another write.
        });
        QCOMPARE(list().count(), 1);
        QCOMPARE(list().text(1), QStringLiteral("/kept"));
        // The row that was kept is a change, and the cancel does not take the flag back.
        QVERIFY(m_session->profileChanged());
    }

    void cancelRightAwayChangesNothing()
    {
        addRow({"/a", "/ta", "*", "", "1", "1", "1"});
        // Typed texts live in the editor until OK or New Entry writes them, so leaving the dialog
        // is enough to drop them.
        openEditing(1, [](EntryEditor& e) { e.setSource(QStringLiteral("/typed but cancelled")); });
        QCOMPARE(rowCells(list(), 1), QStringList({"/a", "/ta", "*", "", "1", "1", "1"}));
        QVERIFY(!m_session->profileChanged());
    }

    // In editing mode New Entry first rewrites the current row, then adds.
    void newEntryInEditingModeUpdatesThenAdds()
    {
        addRow({"/a", "/ta", "*", "", "1", "1", "1"});
        addRow({"/b", "/tb", "*", "", "1", "1", "1"});
        openEditing(1, [](EntryEditor& e) {
            e.setSource(QStringLiteral("/a edited"));
            // This press still belongs to the edited row and rewrites row 1. From here on the
            // dialog adds: the next press makes row 3, and OK makes row 4.
            QVERIFY(e.newEntry());
            e.setSource(QStringLiteral("/c"));
            e.setTarget(QStringLiteral("/tc"));
            QVERIFY(e.newEntry());
            e.setSource(QStringLiteral("/d"));
            e.setTarget(QStringLiteral("/td"));
            QVERIFY(e.ok());
        });
        QStringList sources;
        for (int row = 1; row <= list().count(); ++row)
            sources << list().text(row);
        QCOMPARE(sources, QStringList({"/a edited", "/b", "/c", "/d"}));
        // The size for added entries applies although the dialog was opened for editing, because
        // entries were added in it.
        QCOMPARE(list().fontSize(), 8.0);
    }

    void defaultButtonsResetTheirField()
    {
        openAdding([](EntryEditor& e) {
            e.setInclude(QStringLiteral("doc"));
            e.setExclude(QStringLiteral("bak"));
            // The buttons are pressed one at a time, with the other field checked in between, so a
            // button that reset both lists would be caught. The include list goes back to "*", the
            // exclude list to nothing.
            e.includeDefault();
            QCOMPARE(e.include(), QStringLiteral("*"));
            QCOMPARE(e.exclude(), QStringLiteral("bak"));
            e.excludeDefault();
            QCOMPARE(e.exclude(), QString());
        });
    }

    void browse_data()
    {
        QTest::addColumn<bool>("sourceSide");
        QTest::addColumn<QString>("field");
        // An empty chosen folder stands for a cancelled picker. preselected is the folder the
        // picker is opened with, after is the text left in the field.
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("preselected");
        QTest::addColumn<QString>("after");
        QTest::newRow("source picked") << true << "/home/ann"
                                       << "/srv/data"
                                       << "/home/ann"
                                       << "/srv/data";
        QTest::newRow("target picked") << false << "/media/usb"
                                       << "/media/disk"
                                       << "/media/usb"
                                       << "/media/disk";
        QTest::newRow("trailing slash pre-selects without it") << true << "/home/ann/"
                                                               << "/home/ann"
                                                               << "/home/ann"
                                                               << "/home/ann";
        // One slash is taken off, not all: "/data//" is passed on as "/data/". The field keeps
        // both slashes, since the shortened text goes only to the picker.
        QTest::newRow("only one slash goes") << false << "/data//"
                                             << ""
                                             << "/data/"
                                             << "/data//";
        // The tilde is resolved for the picker alone. After a cancel the field still holds
        // "~/backup/", not the full path.
        QTest::newRow("typed from the home folder, pre-selected there")
            << false << "~/backup/"
            << "" << TestEnvironment::home() + "/backup"
            << "~/backup/";
        QTest::newRow("cancel keeps the field") << true << "/home/ann"
                                                << ""
                                                << "/home/ann"
                                                << "/home/ann";
        // An empty field becomes a single blank, which a cancel leaves behind.
        QTest::newRow("empty field, cancel") << true << ""
                                             << ""
                                             << " "
                                             << " ";
        QTest::newRow("empty field, picked") << false << ""
                                             << "/chosen"
                                             << " "
                                             << "/chosen";
    }

    void browse()
    {
        QFETCH(bool, sourceSide);
        QFETCH(QString, field);
        QFETCH(QString, chosen);
        QFETCH(QString, preselected);
        QFETCH(QString, after);
        // The answer must be queued before the dialog runs, as the picker is asked from within the
        // lambda.
        person().folderChoices.push_back(chosen);
        openAdding([&](EntryEditor& e) {
            if (sourceSide) {
                e.setSource(field);
                e.browseSource();
                QCOMPARE(e.source(), after);
                // The other side must stay empty: each Browse button writes to its own field.
                QCOMPARE(e.target(), QString());
            } else {
                e.setTarget(field);
                e.browseTarget();
                QCOMPARE(e.target(), after);
                QCOMPARE(e.source(), QString());
            }
        });
        // Exactly one request was made, which also makes the index 0 below valid.
        QCOMPARE(person().folderRequests.size(), size_t(1));
        QCOMPARE(person().folderRequests[0].first, QStringLiteral("Select Folder"));
        QCOMPARE(person().folderRequests[0].second, preselected);
    }

    void browseCancelledOnAnEmptyFieldThenOkBeeps()
    {
        person().folderChoices.push_back(QString());
        openAdding([](EntryEditor& e) {
            // The target is filled in, so the refusal can only be due to the single blank that the
            // cancelled picker left in the source.
            e.setTarget(QStringLiteral("/t"));
            e.browseSource();
            QCOMPARE(e.source(), QStringLiteral(" "));
            QVERIFY(!e.ok());
        });
        QCOMPARE(person().beeps, 1);
        QCOMPARE(list().count(), 0);
    }

    void unqualifyPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("blank") << " "
                               << " ";
        QTest::newRow("no slash at the end") << "/home/ann"
                                             << "/home/ann";
        QTest::newRow("one slash") << "/home/ann/"
                                   << "/home/ann";
        QTest::newRow("two slashes") << "/home/ann//"
                                     << "/home/ann/";
        // The root loses its only slash too and becomes an empty text; there is no special case
        // for it.
        QTest::newRow("root") << "/"
                              << "";
        // Only "/" separates folders here, so a backslash at the end is part of the name and
        // stays.
        QTest::newRow("backslash is a name character") << "/a\\"
                                                       << "/a\\";
    }

    void unqualifyPath()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(UnqualifyPath(path), expected);
    }

    void browseForFolderByPathAsksForOneFolder()
    {
        person().folderChoices.push_back(QStringLiteral("/picked"));
        // value_or turns a cancel into an empty text, which then fails the comparison instead of
        // reading an empty optional.
        QCOMPARE(BrowseForFolderByPath(*m_host, QStringLiteral("/start")).value_or(QString()),
                 QStringLiteral("/picked"));
        // An empty choice is the cancel, and the function reports it as no value, not as an empty
        // path.
        person().folderChoices.push_back(QString());
        QVERIFY(!BrowseForFolderByPath(*m_host, QStringLiteral("/start")));
        QCOMPARE(person().folderRequests.size(), size_t(2));
        QCOMPARE(person().folderRequests[1],
                 std::make_pair(QStringLiteral("Select Folder"), QStringLiteral("/start")));
    }

    // Loading decides the mode from whether New Entry has run in this program.
    void loadingChoosesTheMode()
    {
        {
            // This editor has to be made before NewEntry runs for the first time. The mode stays
            // off, and the include list is empty, not "*"; the boxes are ticked all the same.
            EntryEditor fresh(*m_session);
            QVERIFY(!m_session->newEntryMode());
            QCOMPARE(fresh.source(), QString());
            QCOMPARE(fresh.include(), QString());
            QVERIFY(fresh.checked(Check::IncludeSubDirs) && fresh.checked(Check::SourceToTarget) &&
                    fresh.checked(Check::TargetToSource));
        }
        NewEntry(*m_session);
        // The flag is cleared by hand, so if it is set again below, the constructor of the second
        // editor must have set it.
        m_session->setNewEntryMode(false);
        EntryEditor later(*m_session);
        QVERIFY(m_session->newEntryMode());
    }
};

// Runs the tests on a QCoreApplication, with no display needed. The moc output is included below
// because the class with Q_OBJECT is defined in this source and not in a header.
QTEST_GUILESS_MAIN(EntryEditorTest)
#include "tst_entryeditor.moc"
