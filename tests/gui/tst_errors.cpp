// The error window through the real main window: it opens by itself at the
// end of a synchronisation with failures, Enter and OK hide it, its rows
// survive a new scan, and the menu, the toolbar and status panel 3 show it.
#include "GuiHarness.h"
#include "TempTree.h"
#include "TestEnvironment.h"
#include "app/Startup.h"
#include "platform/FileSystem.h"
#include "scan/ScanDriver.h"
#include "session/ListViewModel.h"
#include "ui/ErrorsForm.h"
#include "ui/ListViews.h"
#include "ui/WindowPlacement.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

// Runs the error window as a modal window over a real main window. Since the input that opens it
// does not return until it is hidden again, each test first registers a handler with onNextModal,
// then sends the input; the handler reads or operates the form and closes it, and the checks on
// what it collected follow. The session's error list is the state they share: a synchronisation or
// fillErrors fills it, and the form shows it. Each test builds its own harness, and the size tests
// also depend on a size kept from one harness to the next.
class ErrorsTest : public QObject
{
    Q_OBJECT
public:
    static void initMain() { TestEnvironment::isolate(); }

private:
    // A row whose source file does not exist: its copy fails.
    static ResultRow failingRow(const TempTree& tree, const char* name)
    {
        ResultRow row;
        row.name = name;
        // The row holds folder names as encoded bytes, while the window's cells are later compared
        // with the QString paths. The caller creates no "src" folder, so the source cannot be
        // opened.
        row.sourceFolder = QFile::encodeName(tree.path(QStringLiteral("src")));
        row.targetFolder = QFile::encodeName(tree.path(QStringLiteral("dst")));
        row.copyOrNot = 1;
        return row;
    }

    // Filled by the handler while the window is open and read by the test once the opening call
    // has returned.
    struct Seen
    {
        bool isErrorsForm = false;
        // Stays -1 if no error window was seen, which sets that case apart from an empty list with
        // 0 rows.
        int rows = -1;
        QStringList firstRow;
        QStringList headers;
    };

    using Close = std::function<void(ErrorsForm*)>;
    // The key goes to the list, not to the form, so the form has to act on it even when the list
    // receives it first.
    static void pressKey(ErrorsForm* form, Qt::Key key) { QTest::keyClick(form->errorsList(), key); }

    // What the modal window shows; then close hides it.
    static void inspectAndClose(Seen* seen, Close close)
    {
        // This only registers the handler, so it must come before the input that opens the window.
        // The handler keeps the pointer, so the Seen object must live until that window has
        // closed.
        onNextModal([seen, close](QWidget* modal) {
            auto* form = qobject_cast<ErrorsForm*>(modal);
            seen->isErrorsForm = form != nullptr;
            if (!form) {
                // Another modal window is closed too; otherwise the call that opened it would not
                // return and the test would hang.
                modal->close();
                return;
            }
            QAbstractItemModel* model = form->errorsList()->model();
            seen->rows = model->rowCount();
            // The captions are read even from an empty model, but the cells only when there is a
            // first row to index.
            for (int c = 0; c < model->columnCount(); ++c) {
                seen->headers << model->headerData(c, Qt::Horizontal).toString();
                if (seen->rows > 0)
                    seen->firstRow << model->index(0, c).data().toString();
            }
            // Closing comes last, so that everything above is read while the window is shown.
            close(form);
        });
    }

private Q_SLOTS:
    void synchronisationWithFailuresOpensTheWindowAndEnterHidesIt()
    {
        TempTree tree;
        // Only the target folder is made, so the missing source is what fails, with ENOENT as the
        // reason in the fourth cell.
        tree.makeFolder(QStringLiteral("dst"));
        GuiHarness gui;
        CreateListColumns(gui.session);
        gui.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&gui.window, WindowWaitMs));
        gui.session.listView1().append(failingRow(tree, "gone.txt"));
        // No scan has run to count the files, so the total is set by hand; it is the 1 in "0 of 1
        // Files copied" below.
        gui.session.totals().sourceFileCount = 1;

        Seen seen;
        inspectAndClose(&seen, [](ErrorsForm* form) { pressKey(form, Qt::Key_Return); });
        // The error window opens inside this call, and the call returns after the handler's Return
        // key has hidden it.
        gui.window.action(QStringLiteral("SyncCmd"))->trigger();

        QVERIFY(seen.isErrorsForm);
        QCOMPARE(seen.rows, 1);
        QCOMPARE(seen.firstRow, (QStringList{"gone.txt", tree.path(QStringLiteral("src")),
                                             tree.path(QStringLiteral("dst")), SystemErrorText(ENOENT)}));
        QVERIFY(!gui.window.errorsForm()->isVisible());
        QCOMPARE(gui.window.panelLabel(1)->text(), QStringLiteral("Ready  "));
        QCOMPARE(gui.window.panelLabel(3)->text(), QStringLiteral("Errors : 1"));
        QCOMPARE(gui.window.panelLabel(4)->text(), QStringLiteral("0 of 1  Files copied"));
        QCOMPARE(gui.prompter.beeps, 1);

        // The rows stay through a new scan, and every way of showing the window shows them.
        ScanUpdatedFiles(gui.session);
        QCOMPARE(gui.session.errorsList().count(), 1);
        const Close clickOk = [](ErrorsForm* form) { QTest::mouseClick(form->okCommand(), Qt::LeftButton); };
        // Each way pairs an input that shows the window with one that hides it, so OK, Return and
        // the keypad's Enter are all tried.
        const std::pair<std::function<void()>, Close> ways[] = {
            {[&] { gui.window.action(QStringLiteral("ShowErrorsMnu"))->trigger(); }, clickOk},
            {[&] { gui.window.toolbarButtonClick(QStringLiteral("ShowErrors")); },
             [](ErrorsForm* form) { pressKey(form, Qt::Key_Enter); }},
            {[&] { QTest::mouseDClick(gui.window.panelLabel(3), Qt::LeftButton); },
             [](ErrorsForm* form) { pressKey(form, Qt::Key_Return); }},
        };
        for (const auto& [show, close] : ways) {
            // A fresh record for each way, so that values from the one before cannot satisfy the
            // checks.
            Seen again;
            inspectAndClose(&again, close);
            show();
            QVERIFY(again.isErrorsForm);
            QCOMPARE(again.rows, 1);
            QVERIFY(!gui.window.errorsForm()->isVisible());
            // Once hidden it stays hidden: one input shows it once.
            QTest::qWait(50);
            QVERIFY(!gui.window.errorsForm()->isVisible());
        }
    }

    void synchronisationWithoutFailuresLeavesTheWindowShut()
    {
        GuiHarness gui;
        CreateListColumns(gui.session);
        gui.window.show();
        // A row left by an earlier run: the synchronisation must clear it, which the count of 0
        // below checks. No handler is registered, since no modal window is due.
        gui.session.errorsList().add(QStringLiteral("earlier.txt"));
        // The toolbar button beeps once more after the command's own beep.
        gui.window.toolbarButtonClick(QStringLiteral("Sync"));
        QVERIFY(!gui.window.errorsForm()->isVisible());
        QCOMPARE(gui.session.errorsList().count(), 0);
        QCOMPARE(gui.prompter.beeps, 2);
        // Nothing was scanned, so the panel has no numbers before its caption.
        QCOMPARE(gui.window.panelLabel(4)->text(), QStringLiteral("  Files copied"));
    }

    void showErrorsBeforeAnySynchronisationShowsTheHeadersAlone()
    {
        GuiHarness gui;
        CreateListColumns(gui.session);
        gui.window.show();
        Seen seen;
        // No synchronisation has run, so the handler finds 0 rows and collects the captions alone.
        inspectAndClose(&seen, [](ErrorsForm* form) { pressKey(form, Qt::Key_Enter); });
        gui.window.action(QStringLiteral("ShowErrorsMnu"))->trigger();
        QVERIFY(seen.isErrorsForm);
        QCOMPARE(seen.rows, 0);
        QCOMPARE(seen.headers, (QStringList{"File Name", "Source", "Target", "Error"}));
        QVERIFY(!gui.window.errorsForm()->isVisible());
    }

    // Three error rows; the third's name holds a tab, which a row of
    // tab-separated cells cannot keep.
    static void fillErrors(TextListModel& errors)
    {
        const QStringList rows[] = {
            {"a.txt", "/src", "/dst", "Permission denied"},
            {"b.doc", "/src/sub", "/dst/sub", "No space left on device"},
            {"tab\there.txt", "/src", "/dst", "File exists"},
        };
        for (const QStringList& row : rows) {
            // add() fills the first cell and returns the new row's number, which the loop needs to
            // set cells 1 to 3: source, target and reason.
            const int r = errors.add(row[0]);
            for (int k = 1; k <= 3; ++k)
                errors.setSubItem(r, k, row[k]);
        }
    }

    // The error window can be made larger than its design's size: the list
    // takes the room, its reasons' column the width, and the buttons move
    // with the lower right corner. The size it was left at comes back after
    // a restart of the window.
    void windowIsEnlargedAndKeepsItsSize()
    {
        // Width and height differ, so a mix-up of the two directions would show in the checks.
        constexpr QSize Grown(200, 100);
        // Carries the final size out of the block to the second harness.
        QSize left;
        {
            // The block destroys this harness before the second is created, which stands for a
            // restart.
            GuiHarness first;
            CreateListColumns(first.session);
            fillErrors(first.session.errorsList());
            first.window.show();
            QSize least;
            QSize listGrew;
            int reasonGrew = 0;
            QPoint okMoved;
            onNextModal([&](QWidget* modal) {
                auto* form = qobject_cast<ErrorsForm*>(modal);
                QVERIFY(form);
                least = form->minimumSize();
                // The maximum must leave room for the growth, or the resize below would be cut
                // short.
                QVERIFY(form->maximumSize().width() > least.width() + Grown.width());
                QVERIFY(form->maximumSize().height() > least.height() + Grown.height());
                const QSize listBefore = form->errorsList()->size();
                const int reasonBefore = form->errorsList()->header()->sectionSize(3);
                const QPoint okBefore = form->okCommand()->pos();
                form->resize(form->size() + Grown);
                // The window system may apply the new size later, so it is awaited. Comparing with
                // the minimum plus 200 by 100 also proves that the window opened at its minimum
                // size.
                QTRY_COMPARE_WITH_TIMEOUT(form->size(), least + Grown, WindowWaitMs);
                // Only differences are kept, so the checks do not depend on the layout's actual
                // measures. The list must gain 200 by 100, its last column all 200 of the width,
                // and OK must move by (200, 100).
                listGrew = form->errorsList()->size() - listBefore;
                reasonGrew = form->errorsList()->header()->sectionSize(3) - reasonBefore;
                okMoved = form->okCommand()->pos() - okBefore;
                left = form->size();
                form->okCommand()->click();
            });
            first.window.action(QStringLiteral("ShowErrorsMnu"))->trigger();
            // The design's size is given in twips, so it is converted to pixels for this window
            // before it is compared with the minimum.
            QCOMPARE(least, QSize(TwipsToPixels(ErrorsForm::DesignWidth, &first.window),
                                  TwipsToPixels(ErrorsForm::DesignHeight, &first.window)));
            QCOMPARE(listGrew, Grown);
            QCOMPARE(reasonGrew, Grown.width());
            QCOMPARE(okMoved, QPoint(Grown.width(), Grown.height()));
            first.window.close();
        }

        GuiHarness second;
        CreateListColumns(second.session);
        second.window.show();
        QSize shown;
        // Capturing a local by reference works because the trigger below returns only after the
        // handler has run.
        onNextModal([&shown](QWidget* modal) {
            shown = modal->size();
            qobject_cast<ErrorsForm*>(modal)->okCommand()->click();
        });
        second.window.action(QStringLiteral("ShowErrorsMnu"))->trigger();
        QCOMPARE(shown, left);
    }

    // A size kept from a larger screen is brought onto this one.
    void sizeKeptFromALargerScreenFitsThisOne()
    {
        // Written before the harness exists, as if left by an earlier run. It must exceed the
        // screen in at least one direction for the last check to hold.
        WriteErrorsWindowSize(QSize(5000, 4000));
        GuiHarness gui;
        CreateListColumns(gui.session);
        gui.window.show();
        QRect frame;
        QRect available;
        onNextModal([&](QWidget* modal) {
            available = modal->screen()->availableGeometry();
            // Once the window system has framed it.
            QTRY_VERIFY_WITH_TIMEOUT(available.contains(modal->frameGeometry()), WindowWaitMs);
            frame = modal->frameGeometry();
            qobject_cast<ErrorsForm*>(modal)->okCommand()->click();
        });
        gui.window.action(QStringLiteral("ShowErrorsMnu"))->trigger();
        // The message gives the frame's size and position, for example "800x600 at 0,0", because
        // the bare condition would not tell how it missed the screen.
        QVERIFY2(available.contains(frame), qPrintable(QStringLiteral("%1x%2 at %3,%4")
                                                           .arg(frame.width())
                                                           .arg(frame.height())
                                                           .arg(frame.x())
                                                           .arg(frame.y())));
        // As large as the screen lets it be.
        QVERIFY(frame.width() == available.width() || frame.height() == available.height());
    }

    // Copy takes the selected rows, or every row when none is selected; Ctrl+C
    // in the list does the same.
    void copyPutsTheRowsOnTheClipboard_data()
    {
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<bool>("byKey");
        QTest::addColumn<QString>("copied");
        // The expected text has one line for each row, with tabs between the cells and a newline
        // at the end. In the third row the tab inside the name becomes a space, so that the line
        // still has four cells.
        const QString a = QStringLiteral("a.txt\t/src\t/dst\tPermission denied\n");
        const QString b = QStringLiteral("b.doc\t/src/sub\t/dst/sub\tNo space left on device\n");
        const QString c = QStringLiteral("tab here.txt\t/src\t/dst\tFile exists\n");
        QTest::newRow("none selected: all") << QList<int>{} << false << a + b + c;
        // Rows count from 1, so this leaves out the middle one and expects the first and third
        // lines in list order.
        QTest::newRow("rows 1 and 3") << QList<int>{1, 3} << false << a + c;
        QTest::newRow("row 2") << QList<int>{2} << false << b;
        QTest::newRow("Ctrl+C, row 2") << QList<int>{2} << true << b;
        QTest::newRow("Ctrl+C, none selected") << QList<int>{} << true << a + b + c;
    }

    void copyPutsTheRowsOnTheClipboard()
    {
        QFETCH(QList<int>, selected);
        QFETCH(bool, byKey);
        QFETCH(QString, copied);
        GuiHarness gui;
        CreateListColumns(gui.session);
        fillErrors(gui.session.errorsList());
        // The selection is made in the session's list before the window opens, so the form has to
        // take it over from there.
        for (int row : selected)
            gui.session.errorsList().setSelected(row, true);
        // Known text beforehand, so that a copy that does nothing cannot pass on what the
        // clipboard held.
        QApplication::clipboard()->setText(QStringLiteral("before"));
        gui.window.show();
        onNextModal([byKey](QWidget* modal) {
            auto* form = qobject_cast<ErrorsForm*>(modal);
            QVERIFY(form);
            if (byKey) {
                form->errorsList()->setFocus();
                // Sends the platform's standard copy shortcut to the list, which was given the
                // focus first.
                QTest::keySequence(form->errorsList(), QKeySequence::Copy);
            } else {
                QTest::mouseClick(form->copyCommand(), Qt::LeftButton);
            }
            // Copy leaves the window open.
            QVERIFY(form->isVisible());
            form->okCommand()->click();
        });
        gui.window.action(QStringLiteral("ShowErrorsMnu"))->trigger();
        QCOMPARE(QApplication::clipboard()->text(), copied);
    }

    // Save As writes every row under the column captions to the chosen file;
    // one that cannot be written is told, and the rows stay.
    void saveAsWritesTheRowsToAFile_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("written");
        QTest::newRow("a new file") << "errors.txt" << true;
        // The temporary folder starts empty, so "missing" does not exist and the file cannot be
        // created there.
        QTest::newRow("in a folder that does not exist") << "missing/errors.txt" << false;
    }

    void saveAsWritesTheRowsToAFile()
    {
        QFETCH(QString, fileName);
        QFETCH(bool, written);
        QTemporaryDir folder;
        const QString path = folder.filePath(fileName);
        GuiHarness gui;
        CreateListColumns(gui.session);
        fillErrors(gui.session.errorsList());
        // One row is selected on purpose: Copy would take that row alone, while Save As must still
        // write all three.
        gui.session.errorsList().setSelected(1, true);
        // The harness's prompter returns this path in place of a real file dialog, so it is set
        // before the button is clicked.
        gui.prompter.fileChoices = {path};
        gui.window.show();
        onNextModal([](QWidget* modal) {
            auto* form = qobject_cast<ErrorsForm*>(modal);
            QVERIFY(form);
            QTest::mouseClick(form->saveAsCommand(), Qt::LeftButton);
            form->okCommand()->click();
        });
        gui.window.action(QStringLiteral("ShowErrorsMnu"))->trigger();

        // One click must ask for a file exactly once, also when the write then fails.
        QCOMPARE(gui.prompter.fileRequests.size(), size_t(1));
        QCOMPARE(gui.prompter.fileRequests[0].kind, Prompter::FileDialogKind::Save);
        QCOMPARE(gui.prompter.fileRequests[0].defaultSuffix, QStringLiteral("txt"));
        QFile file(path);
        if (written) {
            QVERIFY(gui.prompter.notices.empty());
            QVERIFY(file.open(QIODevice::ReadOnly));
            // Every row, whatever is selected.
            QCOMPARE(QString::fromUtf8(file.readAll()),
                     QStringLiteral("File Name\tSource\tTarget\tError\n"
                                    "a.txt\t/src\t/dst\tPermission denied\n"
                                    "b.doc\t/src/sub\t/dst/sub\tNo space left on device\n"
                                    "tab here.txt\t/src\t/dst\tFile exists\n"));
        } else {
            QVERIFY(!file.exists());
            QCOMPARE(gui.prompter.notices.size(), size_t(1));
            // Only the text up to the colon is compared; the reason after it comes with the
            // failure and is left open.
            QVERIFY2(gui.prompter.notices[0].text.startsWith(
                         QStringLiteral("The errors could not be saved to ") + path + QStringLiteral(": ")),
                     qPrintable(gui.prompter.notices[0].text));
            QCOMPARE(gui.prompter.notices[0].icon, Prompter::Icon::Warning);
        }
        // Checked in both cases: neither a written file nor a failed one may empty the list.
        QCOMPARE(gui.session.errorsList().count(), 3);
    }
};

QTEST_MAIN(ErrorsTest)
#include "tst_errors.moc"
