// The entry a person picks in the entry list, with a click or the arrow keys,
// is the entry every command "of this Entry" works on: the list shows one
// cell of each entry's seven, and picking it picks the whole entry.
#include "GuiHarness.h"
#include "TempTree.h"
#include "TestEnvironment.h"
#include "app/Startup.h"
#include "profile/ProfileEntry.h"

#include <QAction>
#include <QListView>
#include <QTest>

namespace {

// Drives a real window with simulated mouse and key input and checks that commands act on the
// second of three folder pairs. A fresh tree and window are built for each data row; a test picks
// the entry in the list view, triggers an action by name, then compares the models and the files
// on disk with the expected lists. Pair n starts with only file a on the source side and only file
// b on the target side, so each copy direction leaves its own set of files.
constexpr qint64 Written = 1000000000;
// The loops follow this count, but the expected lists in the data functions are written out for
// three entries and must change with it.
constexpr int Entries = 3;

} // namespace

class EntrySelectionTest : public QObject
{
    Q_OBJECT
public:
    // QTEST_MAIN calls this before it creates the application object, so the environment is in
    // place when Qt starts.
    static void initMain() { TestEnvironment::isolateInUtf8Locale(); }

private:
    std::unique_ptr<TempTree> m_tree;
    std::unique_ptr<GuiHarness> m_gui;

    QListView* entryView() const
    {
        return requireChild<QListView>(&m_gui->window, QStringLiteral("ProfileList"));
    }
    // Rows count from 1 here, as in the session's lists, and from 0 in Qt's model. The rectangle
    // is in viewport coordinates, so clicks at it must go to the viewport.
    QRect entryRect(int row) const
    {
        return entryView()->visualRect(m_gui->session.profileList().index(row - 1, 0));
    }

    // Every file of the tree that a command may have made or listed.
    QStringList filesOfTheTree() const
    {
        QStringList files;
        for (int n = 1; n <= Entries; ++n) {
            // arg() replaces both %1 marks, so 2 gives "s2/a2.txt". The comparison with the
            // expected lists is ordered, so those must follow this order: source a, source b,
            // target a, target b.
            for (const QString& name : {QStringLiteral("s%1/a%1.txt"), QStringLiteral("s%1/b%1.txt"),
                                        QStringLiteral("t%1/a%1.txt"), QStringLiteral("t%1/b%1.txt")}) {
                if (m_tree->exists(name.arg(n)))
                    files << name.arg(n);
            }
        }
        return files;
    }

    QStringList listedNames() const
    {
        QStringList names;
        for (ResultListModel* list : {&m_gui->session.listView1(), &m_gui->session.listView2()}) {
            for (int row = 1; row <= list->count(); ++row)
                names << list->text(row);
        }
        return names;
    }

    // Picks the second entry as a person does.
    void pickTheSecondEntry(const QString& how)
    {
        QWidget* viewport = entryView()->viewport();
        if (how == QLatin1String("click")) {
            QTest::mouseClick(viewport, Qt::LeftButton, {}, entryRect(2).center());
            return;
        }
        // From the first entry to the next with the arrow that leads to it:
        // the icons are laid out in rows as wide as the list allows.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, entryRect(1).center());
        QCOMPARE(m_gui->session.profileList().selectedItem(), 1);
        // Two icons side by side share their top, so Right leads on; if only one fits in a row,
        // the second's top lies below the first's bottom and Down does.
        const bool below = entryRect(2).top() > entryRect(1).bottom();
        QTest::keyClick(entryView(), below ? Qt::Key_Down : Qt::Key_Right);
    }

private Q_SLOTS:
    void init()
    {
        m_tree = std::make_unique<TempTree>();
        for (int n = 1; n <= Entries; ++n) {
            m_tree->write(QStringLiteral("s%1/a%1.txt").arg(n), "source side", Written);
            m_tree->write(QStringLiteral("t%1/b%1.txt").arg(n), "target side", Written);
        }
        m_gui = std::make_unique<GuiHarness>();
        CreateListColumns(m_gui->session);
        for (int n = 1; n <= Entries; ++n) {
            ProfileEntry entry;
            entry.source = m_tree->path(QStringLiteral("s%1").arg(n));
            entry.target = m_tree->path(QStringLiteral("t%1").arg(n));
            entry.appendRow(m_gui->session.profileList());
        }
        m_gui->window.show();
        // The clicks rely on the positions of laid-out icons, so the test waits until the window
        // is on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&m_gui->window, WindowWaitMs));
    }

    void cleanup()
    {
        // The window goes first, while the folders its entries name still exist.
        m_gui.reset();
        m_tree.reset();
    }

    void commandsOfThisEntryWorkOnThePickedEntry_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("files");  // of the tree, afterwards
        QTest::addColumn<QStringList>("listed"); // in the two result lists, afterwards
        const QStringList before{"s1/a1.txt", "t1/b1.txt", "s2/a2.txt",
                                 "t2/b2.txt", "s3/a3.txt", "t3/b3.txt"};
        // Synchronizing pair 2 adds s2/b2.txt and t2/a2.txt to the six files; a one-way copy below
        // adds just one of them.
        const QStringList both{"s1/a1.txt", "t1/b1.txt", "s2/a2.txt", "s2/b2.txt",
                               "t2/a2.txt", "t2/b2.txt", "s3/a3.txt", "t3/b3.txt"};
        const QStringList toTarget{"s1/a1.txt", "t1/b1.txt", "s2/a2.txt", "t2/a2.txt",
                                   "t2/b2.txt", "s3/a3.txt", "t3/b3.txt"};
        const QStringList toSource{"s1/a1.txt", "t1/b1.txt", "s2/a2.txt", "s2/b2.txt",
                                   "t2/b2.txt", "s3/a3.txt", "t3/b3.txt"};
        for (const char* how : {"click", "arrow key"}) {
            QTest::addRow("%s, Scan Files of this Entry", how)
                << how << "ScanOnly" << before << QStringList{"a2.txt", "b2.txt"};
            QTest::addRow("%s, Scan and Synchronize Files of this Entry", how)
                << how << "ScanSyncOnly" << both << QStringList{"a2.txt", "b2.txt"};
            QTest::addRow("%s, Copy All Source Files to Target of this Entry", how)
                << how << "STOnlyMnu" << toTarget << QStringList{};
            QTest::addRow("%s, Copy All Target Files to Source of this Entry", how)
                << how << "TSOnlyMnu" << toSource << QStringList{};
        }
    }

    void commandsOfThisEntryWorkOnThePickedEntry()
    {
        QFETCH(QString, how);
        QFETCH(QString, command);
        QFETCH(QStringList, files);
        QFETCH(QStringList, listed);
        pickTheSecondEntry(how);
        const TextListModel& entries = m_gui->session.profileList();
        QCOMPARE(entries.selectedItem(), 2);
        // Exactly one row may be selected: a first row left selected after the arrow key would
        // fail here.
        for (int row = 1; row <= Entries; ++row)
            QCOMPARE(entries.selected(row), row == 2);

        m_gui->window.action(command)->trigger();
        QCOMPARE(filesOfTheTree(), files);
        QCOMPARE(listedNames(), listed);
        QVERIFY(m_gui->prompter.questions.empty());
        QVERIFY(m_gui->prompter.notices.empty());
    }

    // Delete Entry, which works on the current entry, removes the picked one.
    void deleteEntryRemovesThePickedEntry_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("click") << "click";
        QTest::newRow("arrow key") << "arrow key";
    }

    void deleteEntryRemovesThePickedEntry()
    {
        QFETCH(QString, how);
        pickTheSecondEntry(how);
        // The answer is queued before the trigger, because the command runs to its end inside that
        // call.
        m_gui->prompter.answers.push_back(Prompter::Answer::Yes);
        m_gui->window.action(QStringLiteral("DelEntry"))->trigger();
        const TextListModel& entries = m_gui->session.profileList();
        QCOMPARE(entries.count(), 2);
        QCOMPARE(entries.text(1), m_tree->path(QStringLiteral("s1")));
        // The third entry has moved up to row 2.
        QCOMPARE(entries.text(2), m_tree->path(QStringLiteral("s3")));
    }
};

QTEST_MAIN(EntrySelectionTest)
#include "tst_entryselection.moc"
