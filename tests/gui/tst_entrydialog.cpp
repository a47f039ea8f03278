// The entry dialog's widgets: caption, controls, their arrangement, fonts,
// the default and cancel buttons, and that every control reaches the editor,
// however its text got there.
#include "GuiHarness.h"
#include "TempTree.h"
#include "TestEnvironment.h"
#include "profile/EntryEditor.h"
#include "ui/EntryDialog.h"
#include "ui/IgnorePatternsDialog.h"
#include "ui/ListViews.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <cmath>
#include <memory>

// Shows a real entry dialog for each test and works it by keys, clicks, the clipboard and the
// accessibility interface. What is put into a field goes on to the EntryEditor, and an accepted OK
// writes it to the session's profile list; the tests look at the field, the editor or the list,
// depending on which step they are about. Widgets are found by object name, so a renamed widget
// breaks the tests. Sizes are given in twips and turned into pixels for the dialog at hand, which
// therefore has to exist first.
class EntryDialogTest : public QObject
{
    Q_OBJECT
public:
    // Qt Test calls this before it makes the application object, so what it sets up is in place
    // when QApplication starts.
    static void initMain() { TestEnvironment::isolate(); }

private:
    std::unique_ptr<GuiHarness> m_gui;
    std::unique_ptr<EntryEditor> m_editor;
    std::unique_ptr<EntryDialog> m_form;

    // Measures for the dialog of the running test, so it works only between init() and cleanup().
    // A twip is a twentieth of a point: at 96 dots an inch 15 of them make a pixel, and 4560 come
    // to 304.
    int px(double twips) const { return TwipsToPixels(twips, m_form.get()); }

    // T may be a base class: the tests of the arrangement ask for a plain QWidget, as place and
    // size are all they need.
    template <typename T> T* control(const char* name) const
    {
        return requireChild<T>(m_form.get(), QLatin1String(name));
    }

private Q_SLOTS:
    void init()
    {
        m_gui = std::make_unique<GuiHarness>();
        m_editor = std::make_unique<EntryEditor>(m_gui->session);
        m_form = std::make_unique<EntryDialog>(*m_editor, &m_gui->window);
        m_form->show();
        // Places and sizes are settled only once the window is shown and laid out. If it does not
        // appear, the check fails here and Qt Test leaves out the test function.
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get(), WindowWaitMs));
    }

    void cleanup()
    {
        // The reverse of init(): the dialog was made with the editor and the harness's window, the
        // editor with its session, so each goes before what it was given.
        m_form.reset();
        m_editor.reset();
        m_gui.reset();
    }

    // At least the design's size, larger where the texts need it, and the
    // person may resize it.
    void captionAndSize()
    {
        // The caption has two spaces between its words, and the comparison is exact.
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Entry  Properties"));
        QVERIFY(m_form->width() >= px(8688));
        QVERIFY(m_form->height() >= px(2772));
        QVERIFY(m_form->isModal());
        // A window of fixed size has the same minimum and maximum size.
        QVERIFY(m_form->minimumSize() != m_form->maximumSize());
        const QSize before = m_form->size();
        m_form->resize(before + QSize(120, 40));
        // The window system may settle a new size later than the call, so the test waits for it.
        QTRY_COMPARE_WITH_TIMEOUT(m_form->size(), before + QSize(120, 40), WindowWaitMs);
    }

    void centredOnTheScreen()
    {
        // The available area leaves out panels and docks, and the frame's rectangle counts the
        // title bar. Both centres are whole pixels, so an offset of 2 in all, across and down
        // together, is let through for rounding.
        const QPoint screenCentre = m_form->screen()->availableGeometry().center();
        const QPoint offset = m_form->frameGeometry().center() - screenCentre;
        QVERIFY2(offset.manhattanLength() <= 2,
                 qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
    }

    void controlsAndTheirTexts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("twips"); // the design's left and top, and the width where it gives one
        // The number in brackets is part of the object name: Label1(0) sits in Frame1(0), while
        // Label1(1) and Label1(2) sit in Frame2.
        QTest::newRow("Frame1(0)") << "Frame1(0)"
                                   << "Source and Target Folders :"
                                   << "SrcTgtForm" << QRect(45, 45, 0, 0);
        QTest::newRow("Label1(0)") << "Label1(0)"
                                   << "Source"
                                   << "Frame1(0)" << QRect(90, 315, 0, 0);
        QTest::newRow("SourceBrowse") << "SourceBrowse"
                                      << "Browse"
                                      << "Frame1(0)" << QRect(5445, 270, 0, 0);
        QTest::newRow("Label2") << "Label2"
                                << "Target"
                                << "Frame1(0)" << QRect(90, 720, 0, 0);
        QTest::newRow("TargetBrowse") << "TargetBrowse"
                                      << "Browse"
                                      << "Frame1(0)" << QRect(5445, 675, 0, 0);
        QTest::newRow("Frame2") << "Frame2"
                                << "Included and Excluded Extentions (seperated by commas eg : doc,xls,ppt"
                                << "SrcTgtForm" << QRect(45, 1305, 0, 0);
        QTest::newRow("Label1(1)") << "Label1(1)"
                                   << "Include"
                                   << "Frame2" << QRect(90, 360, 0, 0);
        QTest::newRow("IncludeDefault") << "IncludeDefault"
                                        << "Default"
                                        << "Frame2" << QRect(5490, 315, 0, 0);
        QTest::newRow("Label1(2)") << "Label1(2)"
                                   << "Exclude"
                                   << "Frame2" << QRect(90, 810, 0, 0);
        QTest::newRow("ExcludeDefault") << "ExcludeDefault"
                                        << "Default"
                                        << "Frame2" << QRect(5490, 720, 0, 0);
        QTest::newRow("IncludeSubDirsCheck") << "IncludeSubDirsCheck"
                                             << "Include Sub Folders"
                                             << "SrcTgtForm" << QRect(45, 2520, 0, 0);
        QTest::newRow("SourcetoTargetCheck") << "SourcetoTargetCheck"
                                             << "Copy Source to Target"
                                             << "SrcTgtForm" << QRect(1935, 2520, 0, 0);
        QTest::newRow("TargetToSourceCheck") << "TargetToSourceCheck"
                                             << "Copy Target to Source"
                                             << "SrcTgtForm" << QRect(4410, 2520, 0, 0);
        QTest::newRow("OKCmd") << "OKCmd"
                               << "OK"
                               << "SrcTgtForm" << QRect(7065, 270, 0, 0);
        QTest::newRow("NewCMD") << "NewCMD"
                                << "New Entry"
                                << "SrcTgtForm" << QRect(7065, 990, 0, 0);
        QTest::newRow("Cancelcmd") << "Cancelcmd"
                                   << "Cancel"
                                   << "SrcTgtForm" << QRect(7065, 1755, 0, 0);
        // The four fields start empty, as no entry was loaded into the editor. They are the rows
        // with a width, 4560 twips.
        QTest::newRow("SourceText") << "SourceText"
                                    << ""
                                    << "Frame1(0)" << QRect(810, 270, 4560, 0);
        QTest::newRow("TargetText") << "TargetText"
                                    << ""
                                    << "Frame1(0)" << QRect(810, 675, 4560, 0);
        QTest::newRow("IncludeText") << "IncludeText"
                                     << ""
                                     << "Frame2" << QRect(855, 270, 4560, 0);
        QTest::newRow("ExcludeText") << "ExcludeText"
                                     << ""
                                     << "Frame2" << QRect(855, 720, 4560, 0);
    }

    // Checks a widget's direct parent, its text and, where the row gives a width above 0, that it
    // is at least that wide. A larger font or a longer translation may widen a field but not make
    // it narrower.
    void controlsAndTheirTexts()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QString, parent);
        QFETCH(QRect, twips);
        // Looked up as a plain QWidget, because the rows name frames, labels, buttons, check boxes
        // and fields alike.
        QWidget* widget = m_form->findChild<QWidget*>(name);
        QVERIFY(widget);
        QCOMPARE(widget->parentWidget()->objectName(), parent);
        // The layout places the controls as the design arranges them (below);
        // a field is never narrower than the design made it.
        if (twips.width() > 0)
            QVERIFY(widget->width() >= px(twips.width()));
        // The casts find where each kind keeps its text; QAbstractButton covers push buttons and
        // check boxes. A widget of another kind leaves this empty and so fails a row that expects
        // a text.
        QString shown;
        if (auto* box = qobject_cast<QGroupBox*>(widget))
            shown = box->title();
        else if (auto* label = qobject_cast<QLabel*>(widget))
            shown = label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            shown = button->text();
        else if (auto* edit = qobject_cast<QLineEdit*>(widget))
            shown = edit->text();
        // Compared to the letter, so a changed wording in the dialog has to be changed in the rows
        // too.
        QCOMPARE(shown, text);
    }

    void fontsOfFramesAndFields()
    {
        QVERIFY(control<QGroupBox>("Frame1(0)")->font().bold());
        QVERIFY(control<QGroupBox>("Frame2")->font().bold());
        // In Qt a child takes its parent's font unless it has its own, so the frames' bold would
        // spread to the labels and buttons inside them. These two checks notice that.
        QVERIFY(!control<QLabel>("Label1(0)")->font().bold());
        QVERIFY(!control<QPushButton>("SourceBrowse")->font().bold());
        // The size is read as a fraction of points, since pointSize() gives whole points only and
        // could not tell 9.6 from its neighbours.
        for (const char* name : {"SourceText", "TargetText", "IncludeText", "ExcludeText"})
            QCOMPARE(control<QLineEdit>(name)->font().pointSizeF(), 9.6);
    }

    void checkBoxesStartChecked()
    {
        for (const char* name : {"IncludeSubDirsCheck", "SourcetoTargetCheck", "TargetToSourceCheck"})
            QVERIFY2(control<QCheckBox>(name)->isChecked(), name);
    }

    void okIsTheDefaultButton()
    {
        // The default button is the one that Return presses from a field, which acceptedOkCloses()
        // relies on.
        QVERIFY(control<QPushButton>("OKCmd")->isDefault());
        QVERIFY(!control<QPushButton>("Cancelcmd")->isDefault());
    }

    void typingAndTickingReachTheEditor()
    {
        // The keys are sent straight to the named field, whichever widget has the focus.
        QTest::keyClicks(control<QLineEdit>("SourceText"), QStringLiteral("/src"));
        QTest::keyClicks(control<QLineEdit>("TargetText"), QStringLiteral("/dst"));
        QTest::keyClicks(control<QLineEdit>("IncludeText"), QStringLiteral("doc"));
        QTest::keyClicks(control<QLineEdit>("ExcludeText"), QStringLiteral("bak"));
        // The box starts checked, so one click clears it. The opposite direction must stay
        // checked: the two boxes do not switch each other.
        control<QCheckBox>("SourcetoTargetCheck")->click();
        QCOMPARE(m_editor->source(), QStringLiteral("/src"));
        QCOMPARE(m_editor->target(), QStringLiteral("/dst"));
        QCOMPARE(m_editor->include(), QStringLiteral("doc"));
        QCOMPARE(m_editor->exclude(), QStringLiteral("bak"));
        QVERIFY(!m_editor->checked(EntryEditor::Check::SourceToTarget));
        QVERIFY(m_editor->checked(EntryEditor::Check::TargetToSource));
    }

    void editorChangesShowInTheFields()
    {
        // The way back, from the editor to the widgets. No events are processed between the change
        // and the checks, so the dialog has to take the change over at once.
        m_editor->setSource(QStringLiteral("/shown"));
        m_editor->setChecked(EntryEditor::Check::IncludeSubDirs, false);
        QCOMPARE(control<QLineEdit>("SourceText")->text(), QStringLiteral("/shown"));
        QVERIFY(!control<QCheckBox>("IncludeSubDirsCheck")->isChecked());
        // The button works on a field that is still empty here, and its "*" has to show in the
        // field.
        QTest::mouseClick(control<QPushButton>("IncludeDefault"), Qt::LeftButton);
        QCOMPARE(control<QLineEdit>("IncludeText")->text(), QStringLiteral("*"));
    }

    void refusedOkBeepsAndStaysOpen()
    {
        // Spaces alone are not a source. The refusal beeps once, adds no row and leaves the three
        // spaces as typed, neither trimmed nor cleared.
        QTest::keyClicks(control<QLineEdit>("SourceText"), QStringLiteral("   "));
        QTest::mouseClick(control<QPushButton>("OKCmd"), Qt::LeftButton);
        QCOMPARE(m_gui->prompter.beeps, 1);
        QVERIFY(m_form->isVisible());
        QCOMPARE(control<QLineEdit>("SourceText")->text(), QStringLiteral("   "));
        QCOMPARE(m_gui->session.profileList().count(), 0);
    }

    void acceptedOkCloses()
    {
        // In this mode an accepted OK adds a row: the empty list has one entry at the end.
        m_gui->session.setNewEntryMode(true);
        QTest::keyClicks(control<QLineEdit>("SourceText"), QStringLiteral("/a"));
        QTest::keyClicks(control<QLineEdit>("TargetText"), QStringLiteral("/b"));
        // Return in the last field, not a click, so this also covers the way through the default
        // button.
        QTest::keyClick(control<QLineEdit>("TargetText"), Qt::Key_Return);
        QVERIFY(!m_form->isVisible());
        // Closing only hides the dialog. It still belongs to m_form, so its result can be read
        // afterwards.
        QCOMPARE(m_form->result(), int(QDialog::Accepted));
        QCOMPARE(m_gui->session.profileList().count(), 1);
    }

    void cancelEscAndCloseWriteNothing_data()
    {
        QTest::addColumn<int>("way");
        QTest::newRow("Cancel") << 0;
        QTest::newRow("Esc") << 1;
        QTest::newRow("close box") << 2;
    }

    // The texts are the ones acceptedOkCloses() gets accepted, in the same mode. An empty list at
    // the end is thus due to the way the dialog was left and not to a refused entry.
    void cancelEscAndCloseWriteNothing()
    {
        QFETCH(int, way);
        m_gui->session.setNewEntryMode(true);
        QTest::keyClicks(control<QLineEdit>("SourceText"), QStringLiteral("/a"));
        QTest::keyClicks(control<QLineEdit>("TargetText"), QStringLiteral("/b"));
        if (way == 0)
            QTest::mouseClick(control<QPushButton>("Cancelcmd"), Qt::LeftButton);
        else if (way == 1)
            QTest::keyClick(control<QLineEdit>("TargetText"), Qt::Key_Escape);
        else
            m_form->close();
        QVERIFY(!m_form->isVisible());
        // The close box has to count as a refusal just as Cancel and Esc do.
        QCOMPARE(m_form->result(), int(QDialog::Rejected));
        QCOMPARE(m_gui->session.profileList().count(), 0);
        QVERIFY(!m_gui->session.profileChanged());
        // Esc in the dialog is not the main window's: no job is asked to stop.
        QVERIFY(!m_gui->session.cancelRequested());
    }

    // The design's arrangement: in each frame the label, its field and its
    // button side by side from the left; the frames one above the other, the
    // check boxes in a row below them; OK, New Entry and Cancel in a column on
    // the right.
    void controlsKeepTheDesignsArrangement()
    {
        const char* rows[][3] = {{"Label1(0)", "SourceText", "SourceBrowse"},
                                 {"Label2", "TargetText", "TargetBrowse"},
                                 {"Label1(1)", "IncludeText", "IncludeDefault"},
                                 {"Label1(2)", "ExcludeText", "ExcludeDefault"}};
        for (const auto& row : rows) {
            QWidget* label = control<QWidget>(row[0]);
            QWidget* field = control<QWidget>(row[1]);
            QWidget* button = control<QWidget>(row[2]);
            // The three share a frame, so their coordinates can be compared. QRect's right() is
            // the last pixel inside: a label at 6 that is 40 wide ends at 45, and a field from 46
            // on passes. Touching is allowed, overlapping is not.
            QVERIFY2(label->geometry().right() < field->x(), row[0]);
            QVERIFY2(field->geometry().right() < button->x(), row[1]);
            // Label and field differ in height, so their middles are compared and not their tops,
            // with 3 pixels to spare.
            QVERIFY2(std::abs(label->geometry().center().y() - field->geometry().center().y()) <= 3, row[0]);
        }
        auto* frame1 = control<QWidget>("Frame1(0)");
        auto* frame2 = control<QWidget>("Frame2");
        // The frames, check boxes and command buttons are all children of the dialog itself, so
        // from here on coordinates are the dialog's. The fields in the next check share Frame1(0).
        QVERIFY(frame1->geometry().bottom() < frame2->y());
        QCOMPARE(control<QWidget>("TargetText")->y() > control<QWidget>("SourceText")->y(), true);
        QWidget* checks[] = {control<QWidget>("IncludeSubDirsCheck"), control<QWidget>("SourcetoTargetCheck"),
                             control<QWidget>("TargetToSourceCheck")};
        for (QWidget* check : checks)
            QVERIFY(check->y() > frame2->geometry().bottom());
        QVERIFY(checks[0]->geometry().right() < checks[1]->x());
        QVERIFY(checks[1]->geometry().right() < checks[2]->x());
        QWidget* commands[] = {control<QWidget>("OKCmd"), control<QWidget>("NewCMD"),
                               control<QWidget>("Cancelcmd")};
        for (QWidget* command : commands) {
            QVERIFY(command->x() > frame1->geometry().right());
            // The design's width for the buttons, 97 pixels at 96 dots an inch, is the least they
            // may have.
            QVERIFY(command->width() >= px(1455));
        }
        QVERIFY(commands[0]->geometry().bottom() < commands[1]->y());
        QVERIFY(commands[1]->geometry().bottom() < commands[2]->y());
    }

    // Text put into a field through the accessibility interface (what screen
    // readers, voice input and automation tools use: no key presses, the
    // text set whole) is what OK writes.
    void textSetThroughAccessibilityIsWritten_data()
    {
        // The accessibility interface has two ways to set a text, and tools differ in which one
        // they use; both must reach the editor.
        QTest::addColumn<bool>("replace");
        QTest::newRow("value set") << false;
        QTest::newRow("editable text replaced") << true;
    }

    void textSetThroughAccessibilityIsWritten()
    {
        QFETCH(bool, replace);
        m_gui->session.setNewEntryMode(true);
        // A QVERIFY that fails in here returns from the lambda only; the test is marked as failed,
        // but the lines after the call still run.
        auto put = [replace](QLineEdit* edit, const QString& text) {
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(edit);
            QVERIFY(face);
            if (replace) {
                QVERIFY(face->editableTextInterface());
                // The range from 0 to the text's length replaces the whole text; in a field that
                // is still empty it is 0 to 0, a plain insertion.
                face->editableTextInterface()->replaceText(0, int(edit->text().size()), text);
            } else {
                face->setText(QAccessible::Value, text);
            }
        };
        put(control<QLineEdit>("SourceText"), QStringLiteral("/spoken/source"));
        put(control<QLineEdit>("TargetText"), QStringLiteral("/spoken/target"));
        put(control<QLineEdit>("IncludeText"), QStringLiteral("doc,odt"));
        QCOMPARE(control<QLineEdit>("SourceText")->text(), QStringLiteral("/spoken/source"));

        QTest::mouseClick(control<QPushButton>("OKCmd"), Qt::LeftButton);

        // No beep means OK did not refuse the entry, as it does when it finds the source blank.
        QCOMPARE(m_gui->prompter.beeps, 0);
        QVERIFY(!m_form->isVisible());
        QCOMPARE(m_gui->session.profileList().count(), 1);
        // Rows count from 1. The row's own text is the source, sub-item 1 the target and sub-item
        // 2 the extensions to include.
        QCOMPARE(m_gui->session.profileList().text(1), QStringLiteral("/spoken/source"));
        QCOMPARE(m_gui->session.profileList().subItem(1, 1), QStringLiteral("/spoken/target"));
        QCOMPARE(m_gui->session.profileList().subItem(1, 2), QStringLiteral("doc,odt"));
    }

    // Pasted text, and text a program sets, count as typed text does.
    void pastedTextIsWritten()
    {
        m_gui->session.setNewEntryMode(true);
        QApplication::clipboard()->setText(QStringLiteral("/pasted/source"));
        control<QLineEdit>("SourceText")->paste();
        // QLineEdit's setText() emits textChanged but not textEdited, so a dialog that listened to
        // textEdited alone would lose this target.
        control<QLineEdit>("TargetText")->setText(QStringLiteral("/set/target"));
        // The editor is checked before OK is pressed: the text has to arrive when it changes, not
        // be gathered at the end.
        QCOMPARE(m_editor->source(), QStringLiteral("/pasted/source"));
        QCOMPARE(m_editor->target(), QStringLiteral("/set/target"));
        QTest::mouseClick(control<QPushButton>("OKCmd"), Qt::LeftButton);
        QCOMPARE(m_gui->prompter.beeps, 0);
        QCOMPARE(m_gui->session.profileList().count(), 1);
        QCOMPARE(m_gui->session.profileList().subItem(1, 1), QStringLiteral("/set/target"));
    }

    void fieldsHaveAccessibleNames()
    {
        QCOMPARE(control<QLineEdit>("SourceText")->accessibleName(), QStringLiteral("Source"));
        // The buddy ties the label to its field: assistive tools can name the field by it, and a
        // shortcut in the label leads there.
        QCOMPARE(control<QLabel>("Label1(2)")->buddy(), control<QLineEdit>("ExcludeText"));
    }

    // Patterns… shows the source folder's .velmoraignore to edit and the
    // target's to see; OK writes the source's file, and a line that is no
    // pattern is told while the dialog stays open.
    void patternsButtonEditsTheSourcesPatternFile()
    {
        TempTree tree;
        // Only the target has a pattern file at the start; the source's must be created by OK.
        tree.write(QStringLiteral("dst/.velmoraignore"), "*.tmp\n");
        tree.makeFolder(QStringLiteral("src"));
        m_editor->setSource(tree.path(QStringLiteral("src")));
        m_editor->setTarget(tree.path(QStringLiteral("dst")));
        QString shownTarget;
        QString firstProblem;
        // Set up before the click, because the click returns only when the modal dialog has
        // closed. The lambda runs meanwhile, so the locals it refers to are still there.
        onNextModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<IgnorePatternsDialog*>(modal);
            QVERIFY(dialog);
            shownTarget =
                requireChild<QPlainTextEdit>(dialog, QStringLiteral("TargetPatterns"))->toPlainText();
            dialog->sourcePatterns()->setPlainText(QStringLiteral("node_modules/\n[abc"));
            requireChild<QPushButton>(dialog, QStringLiteral("PatternsOK"))->click();
            // Copied now, as the second OK closes the dialog and its label cannot be counted on
            // after that.
            firstProblem = dialog->problem()->text();
            QVERIFY(dialog->isVisible());
            dialog->sourcePatterns()->setPlainText(QStringLiteral("node_modules/\n*.swp\n"));
            requireChild<QPushButton>(dialog, QStringLiteral("PatternsOK"))->click();
        });
        control<QPushButton>("IgnorePatterns")->click();
        // The view shows the pattern without the line feed that ends the target's file, while the
        // source's file below is compared with its final line feed.
        QCOMPARE(shownTarget, QStringLiteral("*.tmp"));
        QVERIFY2(firstProblem.contains(QStringLiteral("line 2")), qPrintable(firstProblem));
        QCOMPARE(tree.read(QStringLiteral("src/.velmoraignore")), QByteArray("node_modules/\n*.swp\n"));
    }

    // A source on another computer keeps its patterns there: the button is
    // off for it, and on again for a folder here.
    void patternsAreNotEditedForAFarSource()
    {
        TempTree tree;
        tree.makeFolder(QStringLiteral("src"));
        // The target is a folder here throughout, so the button's state depends on the source
        // alone.
        m_editor->setTarget(tree.path(QStringLiteral("dst")));
        auto* button = control<QPushButton>("IgnorePatterns");
        m_editor->setSource(QStringLiteral("ssh://backup@nas.example/srv/photos"));
        QVERIFY(!button->isEnabled());
        m_editor->setSource(QStringLiteral("nas.example:/srv/photos"));
        QVERIFY(!button->isEnabled());
        m_editor->setSource(tree.path(QStringLiteral("src")));
        QVERIFY(button->isEnabled());
    }
};

QTEST_MAIN(EntryDialogTest)
#include "tst_entrydialog.moc"
