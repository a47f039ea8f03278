// The entry list commands: New Entry, Properties and Delete Entry, with what
// each hands the entry dialog and what each does to ProfileList.
#include "SessionFixture.h"
#include "TestEnvironment.h"
#include "app/Startup.h"
#include "profile/EntryCommands.h"
#include "profile/EntryEditor.h"
#include "profile/ProfileEntry.h"
#include "session/Session.h"

#include <QTest>

#include <memory>

namespace {

using Check = EntryEditor::Check;

// What the entry dialog was opened with.
struct Opened
{
    QStringList fields; // source, target, include, exclude
    QList<bool> checks; // include sub folders, source to target, target to source
    bool newEntryMode = false;
};

// The first cell becomes the row's own text and the others its sub items 1 to 6: target, include,
// exclude, then the three check-box flags. value(0) yields an empty string for an empty list
// instead of failing.
void addRow(TextListModel& list, const QStringList& cells)
{
    const int row = list.add(cells.value(0), 1);
    for (int k = 1; k < cells.size(); ++k)
        list.setSubItem(row, k, cells[k]);
}

} // namespace

// The tests drive the commands through the session alone. The host's onEntryDialog hook stands in
// for the entry dialog, and answers queued on the prompter stand in for the person, so both have
// to be in place before a command is called. Results are then read from m_opened, from the
// recorded questions and from the list, whose rows count from 1. QObject has to stay the first
// base class, as moc requires.
class EntryCommandsTest : public QObject, public SessionFixture
{
    Q_OBJECT
public:
    static void initMain() { TestEnvironment::isolate(); }

private:
    // One record per opened dialog, in order; a test that installs its own hook adds nothing here.
    std::vector<Opened> m_opened;

    TextListModel& list() { return m_session->profileList(); }
    ScriptedPrompter& person() { return m_host->prompter; }

private Q_SLOTS:
    void init()
    {
        startSession(ResultColumns::Made, Yields::AsTheWindow);
        m_opened.clear();
        // The hook copies the values out while the dialog is open and returns without calling
        // ok(), which acts as a cancel: opening alone adds or changes no row. Qt Test runs init()
        // before each data row, so a replaced hook is put back here.
        m_host->onEntryDialog = [this](EntryEditor& editor) {
            Opened o;
            o.fields = {editor.source(), editor.target(), editor.include(), editor.exclude()};
            o.checks = {editor.checked(Check::IncludeSubDirs), editor.checked(Check::SourceToTarget),
                        editor.checked(Check::TargetToSource)};
            o.newEntryMode = m_session->newEntryMode();
            m_opened.push_back(o);
        };
    }

    void cleanup() { stopSession(); }

    void newEntryStartsFromDefaultsWhateverCameBefore()
    {
        // This row differs from the defaults in each cell and is shown first, so anything carried
        // over into the new entry would be seen.
        addRow(list(), {"/s", "/t", "doc", "tmp", "0", "0", "0"});
        list().setSelectedItem(1);
        EditEntry(*m_session);
        NewEntry(*m_session);
        QCOMPARE(m_opened.size(), size_t(2));
        const Opened& fresh = m_opened[1];
        QCOMPARE(fresh.fields, QStringList({"", "", "*", ""}));
        QCOMPARE(fresh.checks, QList<bool>({true, true, true}));
        QVERIFY(fresh.newEntryMode);
        QVERIFY(m_session->newEntryStarted());
    }

    void propertiesFillsTheDialogFromTheCurrentRow_data()
    {
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<QList<bool>>("checks");
        QTest::newRow("all on") << QStringList{"1", "1", "1"} << QList<bool>{true, true, true};
        QTest::newRow("all off") << QStringList{"0", "0", "0"} << QList<bool>{false, false, false};
        QTest::newRow("mixed") << QStringList{"0", "1", "0"} << QList<bool>{false, true, false};
        // A cell that is no check-box state leaves the box as loaded: checked.
        QTest::newRow("not states") << QStringList{"-1", "2", "x"} << QList<bool>{true, true, true};
        // Blanks around a state are ignored, so " 0" and "0 " both clear their boxes, while the
        // empty third cell is no state and its box stays checked.
        QTest::newRow("blanks around") << QStringList{" 0", "0 ", ""} << QList<bool>{false, false, true};
    }

    void propertiesFillsTheDialogFromTheCurrentRow()
    {
        QFETCH(QStringList, flags);
        QFETCH(QList<bool>, checks);
        addRow(list(), {"/first", "/t1", "*", "", "1", "1", "1"});
        // The blanks at the ends of both folders must reach the dialog untouched; row 1 holds
        // other folders, so reading the wrong row would fail.
        addRow(list(), QStringList{" /second ", "/t2 ", "doc,xls", "bak"} + flags);
        list().setSelectedItem(2);
        EditEntry(*m_session);
        QCOMPARE(m_opened.size(), size_t(1));
        QCOMPARE(m_opened[0].fields, QStringList({" /second ", "/t2 ", "doc,xls", "bak"}));
        QCOMPARE(m_opened[0].checks, checks);
        QVERIFY(!m_opened[0].newEntryMode);
        // Pending window events ran before the dialog opened.
        QVERIFY(m_host->yields >= 1);
    }

    void propertiesAndDeleteOnAnEmptyListDoNothing()
    {
        EditEntry(*m_session);
        DeleteEntry(*m_session);
        // 46 is the code of the Delete key, which must stop at the empty list just as the direct
        // call does.
        ProfileListKeyUp(*m_session, 46, 0);
        QVERIFY(m_opened.empty());
        QVERIFY(person().questions.empty());
    }

    // With rows but none current the dialog opens with its initial values; the
    // mode is what loading chose: adding only once New Entry has run.
    void propertiesWithoutACurrentRow_data()
    {
        QTest::addColumn<bool>("newEntryRanBefore");
        QTest::newRow("New Entry not used yet") << false;
        QTest::newRow("after New Entry") << true;
    }

    void propertiesWithoutACurrentRow()
    {
        QFETCH(bool, newEntryRanBefore);
        addRow(list(), {"/a", "/b", "*", "", "0", "0", "0"});
        if (newEntryRanBefore) {
            // The recording hook is still installed here, so this dialog closes unconfirmed: no
            // row is added, but the session remembers that New Entry has run.
            NewEntry(*m_session);
            m_opened.clear();
        }
        m_host->onEntryDialog = [this](EntryEditor& editor) {
            QCOMPARE(editor.source(), QString());
            QCOMPARE(editor.include(), QString());
            QVERIFY(editor.checked(Check::IncludeSubDirs));
            editor.setSource(QStringLiteral("/typed"));
            editor.setTarget(QStringLiteral("/there"));
            QVERIFY(editor.ok());
        };
        EditEntry(*m_session);
        // New Entry's own dialog counts too, hence 2. The row count follows the mode: adding
        // appends /typed as row 2, editing leaves the single row.
        QCOMPARE(m_host->entryDialogs, newEntryRanBefore ? 2 : 1);
        // In editing mode there is no row to write to; OK still marks the profile changed.
        QCOMPARE(list().count(), newEntryRanBefore ? 2 : 1);
        QCOMPARE(list().text(1), QStringLiteral("/a"));
        QVERIFY(m_session->profileChanged());
    }

    void deleteAsksThenRemovesTheCurrentRow_data()
    {
        QTest::addColumn<bool>("answerYes");
        QTest::addColumn<bool>("byKey");
        QTest::newRow("menu, Yes") << true << false;
        QTest::newRow("menu, No") << false << false;
        QTest::newRow("Delete key, Yes") << true << true;
        QTest::newRow("Delete key, No") << false << true;
    }

    void deleteAsksThenRemovesTheCurrentRow()
    {
        QFETCH(bool, answerYes);
        QFETCH(bool, byKey);
        // With the middle of three rows current, removing a neighbour by mistake would show in the
        // remaining order.
        for (const char* source : {"/one", "/two", "/three"})
            addRow(list(), {QLatin1String(source), "/t", "*", "", "1", "1", "1"});
        list().setSelectedItem(2);
        // The question is put and answered within the command, so the answer has to be queued
        // first.
        person().answers.push_back(answerYes ? Prompter::Answer::Yes : Prompter::Answer::No);
        if (byKey)
            ProfileListKeyUp(*m_session, 46, 0);
        else
            DeleteEntry(*m_session);

        QCOMPARE(person().questions.size(), size_t(1));
        const Prompter::Question& q = person().questions[0];
        QCOMPARE(q.text, QStringLiteral("Delete Selected Entry"));
        QCOMPARE(q.icon, Prompter::Icon::Question);
        // No is preselected, so confirming without reading keeps the entry.
        QCOMPARE(q.defaultButton, Prompter::Answer::No);
        QVERIFY(q.caption.isEmpty());

        QStringList left;
        for (int row = 1; row <= list().count(); ++row)
            left << list().text(row);
        QCOMPARE(left, answerYes ? QStringList({"/one", "/three"}) : QStringList({"/one", "/two", "/three"}));
        // A deletion is an edit: it is saved or asked about like any other.
        QCOMPARE(m_session->profileChanged(), answerYes);
    }

    void deletingTheLastRowLeavesAnEmptyList()
    {
        addRow(list(), {"/only", "/t", "*", "", "1", "1", "1"});
        list().setSelectedItem(1);
        person().answers.push_back(Prompter::Answer::Yes);
        DeleteEntry(*m_session);
        QCOMPARE(list().count(), 0);
    }

    void onlyTheDeleteKeyIsHandled_data()
    {
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<int>("shift");
        QTest::addColumn<int>("questions");
        QTest::newRow("Delete") << 46 << 0 << 1;
        QTest::newRow("Shift+Delete") << 46 << 1 << 1;
        QTest::newRow("Backspace") << 8 << 0 << 0;
        QTest::newRow("letter D") << 68 << 0 << 0;
        QTest::newRow("unknown key") << 0 << 0 << 0;
    }

    void onlyTheDeleteKeyIsHandled()
    {
        QFETCH(int, keyCode);
        QFETCH(int, shift);
        QFETCH(int, questions);
        addRow(list(), {"/k", "/t", "*", "", "1", "1", "1"});
        list().setSelectedItem(1);
        // Queued for each data row, but needed only by the two that ask; No keeps the row.
        person().answers.push_back(Prompter::Answer::No);
        ProfileListKeyUp(*m_session, keyCode, shift);
        QCOMPARE(int(person().questions.size()), questions);
    }
};

QTEST_GUILESS_MAIN(EntryCommandsTest)
#include "tst_entrycommands.moc"
