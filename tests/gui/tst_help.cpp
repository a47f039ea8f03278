// Help opens the program's own help pages in a window the main window owns;
// About shows the name, version and Qt version modally, with the licence and
// where the source and the manual are.
#include "GuiHarness.h"
#include "TestEnvironment.h"
#include "ui/HelpWindow.h"

#include <QAction>
#include <QFile>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTextBrowser>

// Drives the real main window and checks what the Help and About actions put up. Each test builds
// its own GuiHarness, so nothing opened in one data row is still there in the next. Help does not
// block, so its tests open it first and then read the page through the window's helpWindow().
// About is modal, so its tests register a handler before triggering the action, copy the box's
// texts into locals while it is open, and check them afterwards.
class HelpTest : public QObject
{
    Q_OBJECT
public:
    // QTest calls initMain() before it creates the application object, so the isolation is in
    // place before a harness or window exists.
    static void initMain() { TestEnvironment::isolate(); }

private:
    // Works on the rendered text, so markup inside a phrase does not break a match. The help must
    // have been opened first: until then helpWindow() is null.
    static QString helpText(GuiHarness& gui)
    {
        return gui.window.helpWindow()->browser()->document()->toPlainText();
    }

private Q_SLOTS:
    void helpOpensItsWindow_data()
    {
        QTest::addColumn<bool>("fromToolbar");
        QTest::newRow("Help Contents") << false;
        QTest::newRow("toolbar Help") << true;
    }

    void helpOpensItsWindow()
    {
        QFETCH(bool, fromToolbar);
        GuiHarness gui;
        gui.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&gui.window, WindowWaitMs));
        // Null before the trigger proves that the window found later was made by this action and
        // not at start-up.
        QCOMPARE(gui.window.helpWindow(), nullptr);

        if (fromToolbar)
            gui.window.toolbarButton(QStringLiteral("Help"))->trigger();
        else
            gui.window.action(QStringLiteral("HelpContentsMnu"))->trigger();

        // Read with no wait in between: the action has to create the window before trigger()
        // returns.
        HelpWindow* help = gui.window.helpWindow();
        QVERIFY(help);
        QVERIFY(QTest::qWaitForWindowExposed(help, WindowWaitMs));
        // A widget with a parent is normally embedded in it, so being a window of its own is
        // checked apart from the parent.
        QVERIFY(help->isWindow());
        QCOMPARE(help->parentWidget(), &gui.window);
        QVERIFY(!help->isModal());
        QCOMPARE(help->browser()->source(), QUrl(QStringLiteral("qrc:/help/index.html")));
        QVERIFY(helpText(gui).startsWith(QStringLiteral("Velmora Backup")));
    }

    void helpIsOpenedOnceAndBroughtBackHome()
    {
        GuiHarness gui;
        gui.window.helpContents();
        HelpWindow* help = gui.window.helpWindow();
        // Moves away from the home page first; otherwise the last comparison would hold even if
        // reopening left the page where it was.
        help->browser()->setSource(QUrl(QStringLiteral("qrc:/help/index.html#keys")));
        // Closing must only hide the window: the same pointer is compared and used again below, so
        // deleting on close would break this.
        help->close();
        gui.window.helpContents();
        QCOMPARE(gui.window.helpWindow(), help);
        QVERIFY(help->isVisible());
        QCOMPARE(help->browser()->source(), HelpWindow::HomePage);
    }

    // The help covers what a person needs: a table of what it must tell.
    void helpTellsTheEssentials_data()
    {
        QTest::addColumn<QString>("phrase");
        // Each phrase is its own row and its own tag, so a failure names the missing phrase.
        for (const char* phrase : {"profile",
                                   "entries",
                                   "Scan Updated Files",
                                   "Source Files",
                                   "Target Files",
                                   "Synchronize Updated Files",
                                   "Copy All Source Files to Target",
                                   "Ctrl+A",
                                   "Ctrl+U",
                                   "Ctrl+I",
                                   "Shift+Del",
                                   "Esc",
                                   "velmora /home",
                                   "velmora-cli",
                                   "Create Shortcut",
                                   "Show Errors",
                                   "permanent",
                                   "Run automatically",
                                   "velmora-cli schedule",
                                   "crontab"})
            QTest::newRow(phrase) << QString::fromLatin1(phrase);
    }

    void helpTellsTheEssentials()
    {
        QFETCH(QString, phrase);
        GuiHarness gui;
        gui.window.helpContents();
        // A substring match in any case: "permanent" is also found in "Permanently".
        QVERIFY2(helpText(gui).contains(phrase, Qt::CaseInsensitive), qPrintable(phrase));
    }

    // Every link inside the help leads to an anchor that exists.
    void linksReachTheirAnchors()
    {
        GuiHarness gui;
        gui.window.helpContents();
        // Reads the page's source, since the names and targets of links are lost in the plain
        // text.
        QFile page(QStringLiteral(":/help/index.html"));
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(page.readAll());
        // Collected in full before any link is checked, because a link may point to an anchor
        // further down the page.
        QSet<QString> anchors;
        for (const auto& match : QRegularExpression(QStringLiteral("<a name=\"([^\"]+)\"")).globalMatch(html))
            anchors.insert(match.captured(1));
        int links = 0;
        // Takes only links within the page: href="#keys" captures "keys", which must equal the
        // name captured from an anchor.
        for (const auto& match : QRegularExpression(QStringLiteral("href=\"#([^\"]+)\"")).globalMatch(html)) {
            QVERIFY2(anchors.contains(match.captured(1)), qPrintable(match.captured(1)));
            ++links;
        }
        // Without a lower bound the test would pass on a page where the pattern matched nothing.
        QVERIFY(links >= 10);
    }

    void aboutIsModalWithNameAndVersions_data()
    {
        QTest::addColumn<bool>("fromToolbar");
        QTest::newRow("About menu") << false;
        QTest::newRow("toolbar About") << true;
    }

    void aboutIsModalWithNameAndVersions()
    {
        QFETCH(bool, fromToolbar);
        GuiHarness gui;
        gui.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&gui.window, WindowWaitMs));
        QString text;
        QWidget* owner = nullptr;
        // Starts false, so the check after the trigger also fails if the handler never ran.
        bool modal = false;
        // Must be registered before the trigger, as the box is already dismissed by the time the
        // checks below run.
        onNextModal([&](QWidget* shown) {
            auto* box = qobject_cast<QMessageBox*>(shown);
            QVERIFY(box);
            // The two texts are joined so that a phrase may stand in either.
            text = box->text() + QLatin1Char('\n') + box->informativeText();
            owner = box->parentWidget();
            modal = box->isModal();
            box->accept();
        });

        if (fromToolbar)
            gui.window.toolbarButton(QStringLiteral("About"))->trigger();
        else
            gui.window.action(QStringLiteral("AboutMnu"))->trigger();

        QVERIFY(modal);
        QCOMPARE(owner, &gui.window);
        QVERIFY(text.contains(QStringLiteral("Velmora Backup")));
        QVERIFY(text.contains(QStringLiteral(VELMORA_VERSION)));
        // qVersion() gives the Qt version running now, which can differ from the one compiled
        // against.
        QVERIFY(text.contains(QString::fromLatin1(qVersion())));
        QVERIFY(text.contains(QStringLiteral("folders in step")));
    }

    // As a desktop program's About box: the copyright and the licence (its
    // whole text under the details), where the source is kept and where the
    // manual is read.
    void aboutNamesTheLicenceTheSourceAndTheManual_data()
    {
        QTest::addColumn<QString>("phrase");
        QTest::newRow("copyright") << "Copyright (c) 2026 The Velmora Backup authors";
        QTest::newRow("licence") << "MIT licence";
        // The literals are joined at compile time, so VELMORA_HOMEPAGE must itself be a string
        // literal. The address has to be both the link's target and its visible text.
        QTest::newRow("source") << "Source code: <a href=\"" VELMORA_HOMEPAGE "\">" VELMORA_HOMEPAGE "</a>";
        QTest::newRow("the help") << "Help Contents (F1)";
        QTest::newRow("the manual page") << "man velmora";
    }

    void aboutNamesTheLicenceTheSourceAndTheManual()
    {
        QFETCH(QString, phrase);
        GuiHarness gui;
        gui.window.show();
        QString informative;
        QString details;
        onNextModal([&](QWidget* shown) {
            auto* box = qobject_cast<QMessageBox*>(shown);
            QVERIFY(box);
            // Kept apart from the details, so a phrase found only in the licence text does not
            // count.
            informative = box->informativeText();
            details = box->detailedText();
            box->accept();
        });
        gui.window.action(QStringLiteral("AboutMnu"))->trigger();
        QVERIFY2(informative.contains(phrase), qPrintable(informative));
        // Compared with the licence file in the source tree, whole and without line-ending
        // translation, so a shortened or altered copy in the box fails.
        QFile licence(QStringLiteral(QT_TESTCASE_SOURCEDIR "/../LICENSE"));
        QVERIFY(licence.open(QIODevice::ReadOnly));
        QCOMPARE(details, QString::fromUtf8(licence.readAll()));
    }
};

QTEST_MAIN(HelpTest)
#include "tst_help.moc"
