// Profiles and entries through the real window: the File menu and toolbar, the
// entry list with its keys, double-click and pop-up menu, and the real entry
// dialog played by a scripted person.
#include "GuiHarness.h"
#include "ProfileRows.h"
#include "TestEnvironment.h"
#include "app/Startup.h"
#include "profile/DesktopShortcut.h"
#include "profile/ProfileEntry.h"
#include "profile/ProfileFile.h"
#include "session/Captions.h"
#include "ui/EntryDialog.h"
#include "ui/WidgetPrompter.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

using Answer = Prompter::Answer;

// Looks a line edit up by its object name, so the names in the tests must match those in the
// dialog letter for letter.
QLineEdit* field(QWidget* form, const char* name)
{
    return requireChild<QLineEdit>(form, QLatin1String(name));
}

// Clicks a form's button with a real mouse event rather than calling its slot, so the button's own
// handling is part of what is tested.
void click(QWidget* form, const char* buttonName)
{
    QTest::mouseClick(requireChild<QPushButton>(form, QLatin1String(buttonName)), Qt::LeftButton);
}

// Replaces a field's content through key events. Fields can open filled, as IncludeText does with
// "*", so the old text is selected and deleted first; otherwise the keys would add to it.
void type(QWidget* form, const char* fieldName, const QString& text)
{
    QLineEdit* edit = field(form, fieldName);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

// Types text of any script, one key press per character as a keyboard layout
// of that script sends it (QTest::keyClicks takes ASCII only).
void typeAnyScript(QWidget* form, const char* fieldName, const QString& text)
{
    QLineEdit* edit = field(form, fieldName);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    // The loop takes one UTF-16 unit at a time. A character beyond U+FFFF would arrive as two
    // separate key presses; the test data holds none.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Plays the next entry dialog with steps. A dialog the steps leave open is
// cancelled after a while, so that a failing test ends instead of hanging.
void playEntryDialog(std::function<void(QWidget*)> steps, bool* seen = nullptr)
{
    // Must be called before the action that opens the dialog, because that action does not return
    // until the dialog is closed. The steps therefore run inside trigger(), and may refer to the
    // test's local variables.
    onNextModal([steps, seen](QWidget* modal) {
        QPointer<QWidget> form = modal;
        // Some other modal window is closed without playing the steps. Then *seen keeps its old
        // value, which lets the test tell that its dialog never came.
        if (!qobject_cast<EntryDialog*>(modal)) {
            modal->close();
            return;
        }
        if (seen)
            *seen = true;
        steps(modal);
        // The timer starts once the steps are done and has the dialog as its context, so it dies
        // with it. If the steps closed the dialog, isVisible() is false and nothing happens.
        QTimer::singleShot(3000, modal, [form] {
            if (form && form->isVisible())
                form->close();
        });
    });
}

} // namespace

// Each test function gets a window, session, scripted prompter and temporary folder of its own.
// The usual order is to queue the person's answers, register the script for the dialog, trigger
// the command, and then check the list, the session and the requests the prompter recorded. List
// rows count from 1, model indexes from 0.
class ProfileWindowTest : public QObject
{
    Q_OBJECT
public:
    // QTEST_MAIN calls this before it creates the QApplication, so the environment is set up
    // before Qt first reads it. It is static because no test object exists yet.
    static void initMain() { TestEnvironment::isolate(); }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    // Held by pointer because two tests take the harness down to work with a window of their own.
    // The accessors below dereference it, so they must not be used while it is empty.
    std::unique_ptr<GuiHarness> m_gui;

    MainForm& window() { return m_gui->window; }
    Session& session() { return m_gui->session; }
    ScriptedPrompter& person() { return m_gui->prompter; }
    TextListModel& list() { return session().profileList(); }
    QListView* listView() { return requireChild<QListView>(&window(), QStringLiteral("ProfileList")); }

    // Triggers a command by name and returns after the dialogs it opened are closed. A failed
    // check in here leaves only this helper, and the calling test function goes on.
    void trigger(const char* name)
    {
        QAction* action = window().action(QLatin1String(name));
        // A name the window's own lookup does not know is searched among its child actions by
        // object name.
        if (!action)
            action = window().findChild<QAction*>(QLatin1String(name));
        QVERIFY2(action, name);
        action->trigger();
    }

    // Writes a profile with one entry for each source, and gives each target the source's name
    // plus "-copy": "/b" goes to "/b-copy". It needs only m_dir, so it also works while the
    // harness is down. The result is an empty string when writing failed.
    QString makeProfile(const QString& name, const QStringList& sources)
    {
        TextListModel rows(QStringLiteral("ProfileList"), false);
        for (const QString& source : sources) {
            ProfileEntry entry;
            entry.source = source;
            entry.target = source + QStringLiteral("-copy");
            entry.appendRow(rows);
        }
        const QString path = m_dir->filePath(name);
        // WriteProfileFile returns something that tests true on failure, hence the reversed look
        // of this choice.
        return WriteProfileFile(path, rows) ? QString() : path;
    }

    void openProfile(const QString& path)
    {
        // The choice has to be queued before the command runs, as the prompter is asked for the
        // file during the trigger.
        person().fileChoices.push_back(path);
        trigger("OpenProfileMnu");
    }

    // Turns a row counted from 1 into a model index counted from 0. The point is in viewport
    // coordinates, so mouse events that use it must go to the list's viewport, not to the list
    // itself.
    QPoint rowCentre(int row) { return listView()->visualRect(list().index(row - 1, 0)).center(); }

private Q_SLOTS:
    // Runs before each test function, and again for each of its data rows, so no row sees the
    // state another one left.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_gui = std::make_unique<GuiHarness>();
        CreateListColumns(session());
        window().show();
        // Mouse events and visualRect() need a window that is really shown and laid out.
        QVERIFY(QTest::qWaitForWindowExposed(&window(), WindowWaitMs));
    }

    void cleanup()
    {
        // The window and session go first, while the folder with their profile still exists.
        m_gui.reset();
        m_dir.reset();
    }

    void newProfileOpensTheEntryDialogAndOkAddsTheEntry_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("File menu") << "NewProfileMnu";
        QTest::newRow("toolbar") << "NewProfile";
    }

    void newProfileOpensTheEntryDialogAndOkAddsTheEntry()
    {
        QFETCH(QString, command);
        // An open profile with one entry gives New something to clear: if "/old" stayed, the count
        // below would be 2 instead of 1.
        openProfile(makeProfile(QStringLiteral("old.pfl"), {"/old"}));
        bool seen = false;
        QString titleWhileOpen;
        QStringList fieldsWhenOpened;
        playEntryDialog(
            [this, &titleWhileOpen, &fieldsWhenOpened](QWidget* form) {
                // Read while the dialog is open, to show that the caption changes when New starts
                // and not only after OK.
                titleWhileOpen = window().windowTitle();
                for (const char* name : {"SourceText", "TargetText", "IncludeText", "ExcludeText"})
                    fieldsWhenOpened << field(form, name)->text();
                type(form, "SourceText", QStringLiteral("/home/ann/my docs"));
                type(form, "TargetText", QStringLiteral("/media/usb"));
                // The box starts checked, so this click clears it. That is the "0" at the end of
                // the expected row; an entry made without the click ends in "1".
                requireChild<QCheckBox>(form, QStringLiteral("TargetToSourceCheck"))->click();
                click(form, "OKCmd");
            },
            &seen);
        trigger(command.toLatin1().constData());
        QVERIFY(seen);
        QCOMPARE(titleWhileOpen, QStringLiteral("Velmora Backup   [New Profile]"));
        QCOMPARE(fieldsWhenOpened, QStringList({"", "", "*", ""}));
        QCOMPARE(list().count(), 1);
        // The cells are source, target, include, exclude and three flags. The fifth cell is the
        // subfolder flag and the seventh the one cleared above.
        QCOMPARE(rowCells(list(), 1),
                 QStringList({"/home/ann/my docs", "/media/usb", "*", "", "1", "1", "0"}));
        QVERIFY(session().profileChanged());
        QCOMPARE(listView()->font().pointSizeF(), 8.0);
        QCOMPARE(window().windowTitle(), NewProfileCaption);
    }

    // The captions of the three states, and Save asking for a name only when
    // the profile has none.
    void stateTableThroughTheWindow()
    {
        QCOMPARE(window().windowTitle(), QStringLiteral("Velmora Backup"));
        playEntryDialog([](QWidget* form) {
            type(form, "SourceText", QStringLiteral("/s"));
            type(form, "TargetText", QStringLiteral("/t"));
            click(form, "OKCmd");
        });
        // New followed by OK leaves an entry but no file name, which is the state in which Save
        // has to ask.
        trigger("NewProfileMnu");
        QCOMPARE(window().windowTitle(), QStringLiteral("Velmora Backup   [New Profile]"));

        const QString path = m_dir->filePath(QStringLiteral("work.pfl"));
        person().fileChoices.push_back(path);
        trigger("SaveProfile");
        QCOMPARE(person().fileRequests.size(), size_t(1));
        QCOMPARE(person().fileRequests[0].title, QStringLiteral("Save to File Name"));
        QCOMPARE(window().windowTitle(), QStringLiteral("Velmora Backup [work]"));
        // One entry makes a file of exactly one record, so there is nothing before or after the
        // records.
        QCOMPARE(QFileInfo(path).size(), qint64(ProfileEntry::RecordLength));

        // Saved: Save rewrites the file in place, without a dialog.
        list().setSubItem(1, 1, QStringLiteral("/elsewhere"));
        // The edit above went straight into the list, past the dialog, so the test marks the
        // profile as changed itself.
        session().setProfileChanged(true);
        trigger("SaveProfileMnu");
        // The count is still 1 from the first Save, which shows that no second file dialog was
        // asked for.
        QCOMPARE(person().fileRequests.size(), size_t(1));
        // A separate list is filled from the disk, so the check sees what was written and not what
        // the window holds.
        TextListModel back(QStringLiteral("ProfileList"), false);
        QCOMPARE(ReadProfileFile(path, back).records, 1);
        QCOMPARE(back.subItem(1, 1), QStringLiteral("/elsewhere"));

        // Save As starts from the path less its ".pfl".
        person().fileChoices.push_back(std::nullopt);
        // The queued nullopt stands for a cancelled dialog: only the name it was offered matters
        // here, and nothing is written.
        trigger("SaveProfileAsMnu");
        QCOMPARE(person().fileRequests.back().fileName, m_dir->filePath(QStringLiteral("work")));
        QCOMPARE(person().unexpected, 0);
    }

    // Folders typed in any script into the real dialog are saved and read
    // back exactly.
    void foldersInAnyScriptAreSavedAsTyped_data()
    {
        // Both folders of each row carry characters outside ASCII, so the source and the target
        // field are each put to the test.
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::newRow("Cyrillic") << "/home/ann/Документы"
                                  << "/media/usb/Документы";
        QTest::newRow("Chinese") << "/home/ann/写真"
                                 << "/media/写真";
        QTest::newRow("Latin with accents") << "/home/ann/Café"
                                            << "/media/Ärger €";
    }

    void foldersInAnyScriptAreSavedAsTyped()
    {
        QFETCH(QString, source);
        QFETCH(QString, target);
        playEntryDialog([&source, &target](QWidget* form) {
            typeAnyScript(form, "SourceText", source);
            typeAnyScript(form, "TargetText", target);
            click(form, "OKCmd");
        });
        trigger("NewProfileMnu");
        // The row is compared twice, here in the list and below after reading the file back. A
        // failure here points to typing or the dialog, a failure below to the file format.
        QCOMPARE(rowCells(list(), 1), QStringList({source, target, "*", "", "1", "1", "1"}));
        const QString path = m_dir->filePath(QStringLiteral("scripts.pfl"));
        person().fileChoices.push_back(path);
        trigger("SaveProfile");
        TextListModel back(QStringLiteral("ProfileList"), false);
        QCOMPARE(ReadProfileFile(path, back).records, 1);
        QCOMPARE(rowCells(back, 1), QStringList({source, target, "*", "", "1", "1", "1"}));
        QVERIFY(person().notices.empty());
    }

    // A folder the profile could not keep exactly: a notice says why, and the
    // dialog stays open with the fields as typed.
    void unstorableFolderIsRefusedWithANotice()
    {
        // A slash and 151 Cyrillic letters: 152 characters, but 303 bytes in UTF-8, as each of the
        // letters takes two.
        const QString longTarget = QStringLiteral("/") + QString(151, QChar(0x0414));
        bool stillOpen = false;
        QStringList fieldsAfter;
        // Starts at -1 so that a script that never ran is not mistaken for one that heard no beep.
        int beeps = -1;
        playEntryDialog([&](QWidget* form) {
            type(form, "SourceText", QStringLiteral("/home/ann/docs "));
            typeAnyScript(form, "TargetText", longTarget);
            // OK and New entry are both refused, and each refusal brings its own notice, hence the
            // two notices expected below.
            click(form, "OKCmd");
            click(form, "NewCMD");
            // The state is copied here, inside the script, because the dialog is cancelled at the
            // end of it and gone by the time trigger() returns.
            stillOpen = form->isVisible();
            beeps = person().beeps;
            for (const char* name : {"SourceText", "TargetText", "IncludeText", "ExcludeText"})
                fieldsAfter << field(form, name)->text();
            click(form, "Cancelcmd");
        });
        trigger("NewProfileMnu");
        QVERIFY(stillOpen);
        QCOMPARE(beeps, 0);
        QCOMPARE(fieldsAfter, QStringList({"/home/ann/docs ", longTarget, "*", ""}));
        QCOMPARE(person().notices.size(), size_t(2));
        for (const Prompter::Notice& notice : person().notices) {
            // Both notices speak of the source's trailing blank and none of the long target, so
            // the source is judged first.
            QVERIFY2(notice.text.startsWith(QStringLiteral("The source folder ends with a blank")),
                     qPrintable(notice.text));
            QCOMPARE(notice.icon, Prompter::Icon::Warning);
        }
        QCOMPARE(list().count(), 0);
    }

    void openListsTheEntries()
    {
        openProfile(makeProfile(QStringLiteral("two.pfl"), {"/one", "/two"}));
        QCOMPARE(person().fileRequests[0].title, QStringLiteral("Open File Name"));
        // The Open dialog is offered the pattern as its starting file name.
        QCOMPARE(person().fileRequests[0].fileName, QStringLiteral("*.pfl"));
        QCOMPARE(listView()->model()->rowCount(), 2);
        // Model row 1 is the second entry, "/two".
        QCOMPARE(listView()->model()->index(1, 0).data().toString(), QStringLiteral("/two"));
        QCOMPARE(window().windowTitle(), QStringLiteral("Velmora Backup [two]"));
    }

    void saveQuestionAnsweredNoDropsTheEdits()
    {
        openProfile(makeProfile(QStringLiteral("p.pfl"), {"/p"}));
        session().setProfileChanged(true);
        person().answers.push_back(Answer::No);
        // After No the command goes on to the entry dialog. Cancelling that does not bring the old
        // entry back: the list is already empty and the changed flag cleared.
        playEntryDialog([](QWidget* form) { click(form, "Cancelcmd"); });
        trigger("NewProfileMnu");
        QCOMPARE(person().questions.size(), size_t(1));
        QCOMPARE(person().questions[0].text, QStringLiteral("Profile has changed, Do you want to save?"));
        QCOMPARE(list().count(), 0);
        QVERIFY(!session().profileChanged());
    }

    // Cancelling the Save dialog saves nothing, so closing the window asks again.
    void cancelledSaveIsAskedAgainOnClose()
    {
        playEntryDialog([](QWidget* form) {
            type(form, "SourceText", QStringLiteral("/s"));
            type(form, "TargetText", QStringLiteral("/t"));
            click(form, "OKCmd");
        });
        trigger("NewProfileMnu");
        person().fileChoices.push_back(std::nullopt);
        trigger("SaveProfileMnu");
        // The cancelled Save dialog must leave the flag set, since it is what makes closing ask.
        QVERIFY(session().profileChanged());

        // Traced: closing asks, Yes opens the Save dialog, the nullopt below cancels it, the
        // question comes again, and No ends it. That makes two questions from a single close().
        person().answers = {Answer::Yes, Answer::No};
        person().fileChoices.push_back(std::nullopt);
        window().close();
        QCOMPARE(person().questions.size(), size_t(2));
        QCOMPARE(person().unexpected, 0);
    }

    // An edit stays unsaved, and asked about, until it is saved or the answer
    // is No: a cancelled dialog after either answer, or a cancelled Save As,
    // leaves the profile changed, so the question comes again.
    void editStaysUnsavedUntilSavedOrAnsweredNo_data()
    {
        // Each row gives the command, the answers in the order they are used, how many file
        // dialogs are cancelled, how many questions are expected, and whether the edit is still
        // unsaved at the end.
        QTest::addColumn<QString>("command");
        QTest::addColumn<QList<Answer>>("answers");
        QTest::addColumn<int>("cancelledDialogs");
        QTest::addColumn<int>("questions");
        QTest::addColumn<bool>("changedAfter");
        QTest::newRow("Open: No, Open dialog cancelled")
            << "OpenProfileMnu" << QList<Answer>{Answer::No} << 1 << 1 << true;
        // Yes opens the Save dialog (first cancel), the question returns, and No goes on to the
        // Open dialog (second cancel): two questions and two dialogs. Nothing was opened in place
        // of the edit, so it is still there and unsaved.
        QTest::newRow("Open: Yes, Save dialog cancelled, then No, Open dialog cancelled")
            << "OpenProfileMnu" << QList<Answer>{Answer::Yes, Answer::No} << 2 << 2 << true;
        // No then goes on with New, which empties the list.
        QTest::newRow("New: Yes, Save dialog cancelled, then No")
            << "NewProfileMnu" << QList<Answer>{Answer::Yes, Answer::No} << 1 << 2 << false;
        // Save As does not put the question at all, so no answers are queued.
        QTest::newRow("Save As cancelled") << "SaveProfileAsMnu" << QList<Answer>{} << 1 << 0 << true;
    }

    void editStaysUnsavedUntilSavedOrAnsweredNo()
    {
        QFETCH(QString, command);
        QFETCH(QList<Answer>, answers);
        QFETCH(int, cancelledDialogs);
        QFETCH(int, questions);
        QFETCH(bool, changedAfter);
        // A profile never saved: Yes asks for a file name.
        ProfileEntry entry;
        entry.source = QStringLiteral("/edited");
        // The entry goes into the list without a dialog or a file, so the session has no profile
        // path.
        entry.appendRow(list());
        session().setProfileChanged(true);
        person().answers.assign(answers.begin(), answers.end());
        for (int i = 0; i < cancelledDialogs; ++i)
            person().fileChoices.push_back(std::nullopt);
        // Only New goes on to an entry dialog, so only then is a script registered for it.
        if (command == QLatin1String("NewProfileMnu"))
            playEntryDialog([](QWidget* form) { click(form, "Cancelcmd"); });
        trigger(command.toLatin1().constData());
        QCOMPARE(person().questions.size(), size_t(questions));
        QCOMPARE(person().fileRequests.size(), size_t(cancelledDialogs));
        QCOMPARE(session().profileChanged(), changedAfter);
        // The one edited row is either still there and unsaved, or was dropped by New together
        // with the flag.
        QCOMPARE(list().count(), changedAfter ? 1 : 0);
        QCOMPARE(person().unexpected, 0);

        // Closing asks about the edit that is still unsaved, and about no other.
        person().answers = {Answer::No};
        window().close();
        // The recorded questions add up over the whole test. After the first row that is 1 + 1 =
        // 2, after the New row 2 + 0 = 2, as nothing is left to ask about.
        QCOMPARE(person().questions.size(), size_t(questions + (changedAfter ? 1 : 0)));
    }

    void failedSaveIsToldAndTheProfileStaysChanged()
    {
        // The profile gets a folder of its own, which can be removed later without touching the
        // rest of m_dir. It must exist before makeProfile writes into it.
        QDir().mkpath(m_dir->filePath(QStringLiteral("sub")));
        const QString path = makeProfile(QStringLiteral("sub/p.pfl"), {"/p"});
        openProfile(path);
        session().setProfileChanged(true);
        // With its folder gone the known path can no longer be written. Save does not ask for
        // another name; it reports the failure with the path.
        QDir(m_dir->filePath(QStringLiteral("sub"))).removeRecursively();
        trigger("SaveProfile");
        QCOMPARE(person().notices.size(), size_t(1));
        QVERIFY(person().notices[0].text.contains(path));
        QVERIFY(session().profileChanged());
    }

    // For Open, No alone does not drop the edits; that waits until a file is really chosen. New is
    // different, as it empties the list right after No.
    void openAnsweredNoThenCancelledKeepsTheEditsUnsaved()
    {
        openProfile(makeProfile(QStringLiteral("keep.pfl"), {"/k"}));
        session().setProfileChanged(true);
        person().answers.push_back(Answer::No);
        person().fileChoices.push_back(std::nullopt);
        trigger("OpenProfile");
        QVERIFY(session().profileChanged());
        QCOMPARE(window().windowTitle(), QStringLiteral("Velmora Backup [keep]"));
    }

    void doubleClickEditsTheRowInPlace()
    {
        openProfile(makeProfile(QStringLiteral("edit.pfl"), {"/a", "/b", "/c"}));
        // Gives the row a subfolder flag unlike the default, to show that the dialog loads the
        // row's own value and writes it back.
        list().setSubItem(2, 4, QStringLiteral("0"));
        QStringList shown;
        // Starts as true, the opposite of what is expected, so the check fails if the script never
        // ran.
        bool subDirsChecked = true;
        playEntryDialog([&shown, &subDirsChecked](QWidget* form) {
            for (const char* name : {"SourceText", "TargetText", "IncludeText", "ExcludeText"})
                shown << field(form, name)->text();
            subDirsChecked =
                requireChild<QCheckBox>(form, QStringLiteral("IncludeSubDirsCheck"))->isChecked();
            type(form, "TargetText", QStringLiteral("/b elsewhere"));
            click(form, "IncludeDefault");
            // Enter in a field presses the default button, OK.
            field(form, "ExcludeText")->setFocus();
            QTest::keyClick(field(form, "ExcludeText"), Qt::Key_Return);
        });
        QTest::mouseDClick(listView()->viewport(), Qt::LeftButton, {}, rowCentre(2));
        QCOMPARE(shown, QStringList({"/b", "/b-copy", "*", ""}));
        QVERIFY(!subDirsChecked);
        // Still three entries: the edited one replaced row 2 and was not added at the end.
        QCOMPARE(list().count(), 3);
        QCOMPARE(rowCells(list(), 2), QStringList({"/b", "/b elsewhere", "*", "", "0", "1", "1"}));
        QVERIFY(session().profileChanged());
    }

    // New entry writes the row at once and clears the fields for the next. Cancel then only ends
    // the dialog and takes back none of the rows already written.
    void newEntryButtonThenCancelKeepsTheWrittenRows()
    {
        int beepsAfterClearedOk = -1;
        playEntryDialog([this, &beepsAfterClearedOk](QWidget* form) {
            type(form, "SourceText", QStringLiteral("/first"));
            type(form, "TargetText", QStringLiteral("/t1"));
            click(form, "NewCMD");
            type(form, "SourceText", QStringLiteral("/second"));
            type(form, "TargetText", QStringLiteral("/t2"));
            click(form, "NewCMD");
            // The fields are cleared: OK is refused with a beep.
            click(form, "OKCmd");
            beepsAfterClearedOk = person().beeps;
            // Esc plays the part of the Cancel button.
            QTest::keyClick(form, Qt::Key_Escape);
        });
        trigger("NewProfileMnu");
        QCOMPARE(beepsAfterClearedOk, 1);
        QCOMPARE(list().count(), 2);
        QCOMPARE(list().text(2), QStringLiteral("/second"));
        QVERIFY(session().profileChanged());
    }

    void browseButtonsFillTheFolderFields()
    {
        // The choices are used in order: the first browse picks a folder, and the empty string
        // stands for a cancelled second one.
        person().folderChoices = {QStringLiteral("/srv/picked"), QString()};
        QString source, target;
        playEntryDialog([&source, &target](QWidget* form) {
            click(form, "SourceBrowse");
            click(form, "TargetBrowse");
            source = field(form, "SourceText")->text();
            target = field(form, "TargetText")->text();
            click(form, "Cancelcmd");
        });
        trigger("NewProfileMnu");
        QCOMPARE(source, QStringLiteral("/srv/picked"));
        // A cancelled browse leaves the single blank it put into the empty field.
        QCOMPARE(target, QStringLiteral(" "));
        QCOMPARE(person().folderRequests.size(), size_t(2));
        // A request is recorded as title and starting folder. The blank shows that the empty
        // source field was filled with it before the folder dialog was asked for.
        QCOMPARE(person().folderRequests[0],
                 std::make_pair(QStringLiteral("Select Folder"), QStringLiteral(" ")));
        QCOMPARE(list().count(), 0);
    }

    void deleteKeyAsksAndRemoves_data()
    {
        QTest::addColumn<bool>("answerYes");
        QTest::newRow("Yes") << true;
        QTest::newRow("No") << false;
    }

    void deleteKeyAsksAndRemoves()
    {
        QFETCH(bool, answerYes);
        openProfile(makeProfile(QStringLiteral("del.pfl"), {"/a", "/b"}));
        // Delete acts on the selected entry, so a real click selects row 1 first, and the check
        // below makes sure it did.
        QTest::mouseClick(listView()->viewport(), Qt::LeftButton, {}, rowCentre(1));
        QCOMPARE(list().selectedItem(), 1);
        person().answers.push_back(answerYes ? Answer::Yes : Answer::No);
        QTest::keyClick(listView(), Qt::Key_Delete);
        QCOMPARE(person().questions.size(), size_t(1));
        // No is the default, so that an Enter pressed by habit does not delete.
        QCOMPARE(person().questions[0].defaultButton, Answer::No);
        QCOMPARE(list().count(), answerYes ? 1 : 2);
        // After Yes the second entry has moved up to row 1.
        QCOMPARE(list().text(1), answerYes ? QStringLiteral("/b") : QStringLiteral("/a"));
        QCOMPARE(session().profileChanged(), answerYes);
    }

    // With real message boxes: Enter answers No, and the box asks with a question icon.
    void enterOnTheDeleteQuestionKeepsTheRow()
    {
        // Only the real window is to exist during this test. Until the harness is made again at
        // the end, window(), session(), person() and list() must not be called.
        m_gui.reset();
        // The session and prompter are declared before the window that is built on them, so they
        // are destroyed after it.
        Session realSession;
        WidgetPrompter prompter;
        MainForm realWindow(realSession, prompter);
        prompter.setParent(&realWindow);
        realWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&realWindow, WindowWaitMs));
        ProfileEntry entry;
        entry.source = QStringLiteral("/stays");
        entry.appendRow(realSession.profileList());
        realSession.profileList().setSelectedItem(1);

        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        // If the modal window is not a message box, text and icon keep their starting values and
        // the checks below fail.
        onNextModal([&text, &icon](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                text = box->text();
                icon = box->icon();
            }
            // Return goes to the box itself and so presses whichever button is the default.
            QTest::keyClick(modal, Qt::Key_Return);
        });
        realWindow.action(QStringLiteral("DelEntry"))->trigger();
        QCOMPARE(text, QStringLiteral("Delete Selected Entry"));
        QCOMPARE(icon, QMessageBox::Question);
        QCOMPARE(realSession.profileList().count(), 1);
        QVERIFY(!realSession.profileChanged());
        realWindow.hide();
        m_gui = std::make_unique<GuiHarness>();
    }

    // With real file dialogs: Open starts with "*.pfl" in its name box, Save As
    // with the profile's name less its ".pfl", in the profile's folder.
    void fileDialogsStartWithTheirNames_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        QTest::newRow("Open") << "OpenProfileMnu"
                              << "Open File Name"
                              << "*.pfl";
        QTest::newRow("Save As") << "SaveProfileAsMnu"
                                 << "Save to File Name"
                                 << "daily";
    }

    void fileDialogsStartWithTheirNames()
    {
        QFETCH(QString, command);
        QFETCH(QString, title);
        QFETCH(QString, name);
        m_gui.reset();
        Session realSession;
        WidgetPrompter prompter;
        MainForm realWindow(realSession, prompter);
        prompter.setParent(&realWindow);
        realWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&realWindow, WindowWaitMs));
        const QString profile = makeProfile(QStringLiteral("daily.pfl"), {"/d"});
        // Setting the path is enough here: Save As takes its starting name from it, and the
        // entries are not needed.
        realSession.setCurrentProfilePath(profile);

        QString shownTitle;
        QString shownName;
        QString shownFolder;
        // A failed check in this script leaves only the script. The strings then stay empty, and
        // the comparisons after the trigger fail as well.
        onNextModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            QVERIFY(dialog);
            shownTitle = dialog->windowTitle();
            // "fileNameEdit" is the name box inside Qt's own file dialog, so this works only while
            // Qt draws the dialog and not the platform.
            shownName = requireChild<QLineEdit>(dialog, QStringLiteral("fileNameEdit"))->text();
            shownFolder = dialog->directory().absolutePath();
            dialog->reject();
        });
        realWindow.action(command)->trigger();
        QCOMPARE(shownTitle, title);
        QCOMPARE(shownName, name);
        // The starting folder is checked for Save As only, where it has to be the folder the
        // profile is in.
        if (command == QLatin1String("SaveProfileAsMnu"))
            QCOMPARE(shownFolder, QFileInfo(profile).absolutePath());
        // Rejecting either dialog must leave the session on the profile it had.
        QCOMPARE(realSession.currentProfilePath(), profile);
        realWindow.hide();
        m_gui = std::make_unique<GuiHarness>();
    }

    void rightPressShowsTheEntryMenu()
    {
        QCOMPARE(listView()->toolTip(), QStringLiteral("Right Click for Menu"));
        QCOMPARE(listView()->viewMode(), QListView::IconMode);
        QCOMPARE(listView()->iconSize(), QSize(32, 32));
        // Only the press is sent, since the menu has to appear on it and not wait for the release.
        QTest::mousePress(listView()->viewport(), Qt::RightButton, {}, QPoint(5, 5));
        QMenu* menu = window().profileMenu();
        QVERIFY(waitFor([menu] { return menu->isVisible(); }));
        QVERIFY(menu->defaultAction());
        QCOMPARE(menu->defaultAction()->text(), QStringLiteral("&Properties"));
        menu->close();
        // The release completes the press once the menu is closed, so no button stays held down
        // for later events.
        QTest::mouseRelease(listView()->viewport(), Qt::RightButton, {}, QPoint(5, 5));
    }

    void entryRowsShowTheProfileIcon()
    {
        openProfile(makeProfile(QStringLiteral("icon.pfl"), {"/i"}));
        QVERIFY(!list().index(0, 0).data(ListViewModel::IconKeyRole).toString().isEmpty());
    }

    void createShortcutFromTheMenuAndTheToolbar_data()
    {
        // The two names differ only in the case of one letter, "c" and "C", and belong to two
        // different actions.
        QTest::addColumn<QString>("command");
        QTest::newRow("ProfileMnu") << "CreateShortcut";
        QTest::newRow("toolbar") << "CreateShortCut";
    }

    void createShortcutFromTheMenuAndTheToolbar()
    {
        QFETCH(QString, command);
        // Removes what an earlier data row created, so that the file found below can come only
        // from this trigger. It also means the command has to cope with a desktop folder that does
        // not exist.
        QDir(DesktopFolder()).removeRecursively();
        const QString path = makeProfile(QStringLiteral("daily.pfl"), {"/d"});
        openProfile(path);
        trigger(command.toLatin1().constData());
        // The shortcut is named after the profile file without its extension: "daily.pfl" gives
        // "daily.desktop".
        QVERIFY(QFileInfo::exists(DesktopFolder() + QStringLiteral("/daily.desktop")));
        QCOMPARE(person().notices.size(), size_t(1));
        QCOMPARE(person().notices[0].text, QStringLiteral("Shortcut Created on Desktop"));
    }
};

QTEST_MAIN(ProfileWindowTest)
#include "tst_profilewindow.moc"
