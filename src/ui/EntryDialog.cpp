/*
 * Lays out the entry's fields, check boxes and commands, and keeps them in step with an
 * EntryEditor, which holds the values. What is typed or ticked goes to the editor at once; when
 * the editor reports a change, showEditor writes its values back into the controls. The circle
 * ends because a control is only altered, and so only signals, where its value differs. The
 * controls must all exist before showEditor first runs, and the size is fitted last, when the
 * texts and the layout are known.
 */
#include "ui/EntryDialog.h"

#include "profile/EntryEditor.h"
#include "remote/FarFolder.h"
#include "ui/IgnorePatternsDialog.h"
#include "ui/ListViews.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <algorithm>
#include <functional>

namespace {

// Design sizes in twips. The dialog's layout places the controls in the
// design's arrangement and sizes them to their texts; the fields and the
// dialog are never narrower than the design made them.
constexpr double FieldWidth = 4560;
// The least width of OK, New Entry and Cancel: 97 pixels at 96 dpi (1455 * 96 / 1440).
constexpr double CommandWidth = 1455;
// A font size in points, not in twips like the widths above.
constexpr double FieldPoints = 9.6;

} // namespace

// The editor is kept by reference and used by the handlers as long as the dialog lives, so it must
// outlive the dialog.
EntryDialog::EntryDialog(EntryEditor& editor, QWidget* parent) : CentredDialog(parent), m_editor(editor)
{
    setObjectName(QStringLiteral("SrcTgtForm"));
    setWindowTitle(tr("Entry  Properties"));
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto px = [this](double twips) { return TwipsToPixels(twips, this); };

    QFont plain = font();
    plain.setBold(false);
    QFont fieldFont = plain;
    fieldFont.setPointSizeF(FieldPoints);

    // The frame captions are bold; the controls inside them are not.
    auto frame = [&](const QString& name, const QString& caption) {
        auto* box = new QGroupBox(caption, this);
        box->setObjectName(name);
        QFont bold = plain;
        bold.setBold(true);
        // Child widgets inherit this font, so each label, field and button sets its own; one added
        // without that would come out bold.
        box->setFont(bold);
        auto* grid = new QGridLayout(box);
        // Column 0 holds the labels, 1 the fields and 2 the side buttons; only the fields take
        // spare width.
        grid->setColumnStretch(1, 1);
        return box;
    };
    auto label = [&](QGroupBox* parentFrame, const QString& name, const QString& text, int row) {
        auto* l = new QLabel(text, parentFrame);
        l->setObjectName(name);
        l->setFont(plain);
        static_cast<QGridLayout*>(parentFrame->layout())->addWidget(l, row, 0);
        return l;
    };
    auto field = [&](QGroupBox* parentFrame, EntryEditor::Field which, const QString& name,
                     const QString& accessibleName, int row) {
        auto* edit = new QLineEdit(parentFrame);
        edit->setObjectName(name);
        edit->setAccessibleName(accessibleName);
        edit->setFont(fieldFont);
        edit->setMinimumWidth(px(FieldWidth));
        static_cast<QGridLayout*>(parentFrame->layout())->addWidget(edit, row, 1);
        // Whatever put the text there: typing, pasting, assistive technology
        // (which sets it whole, without key presses) or the program itself.
        connect(edit, &QLineEdit::textChanged, this,
                [this, which](const QString& text) { m_editor.setField(which, text); });
        // The enum value is the index here and in showEditor, so the four fields must be numbered
        // 0 to 3, each made once.
        m_fields[static_cast<int>(which)] = edit;
        return edit;
    };
    auto button = [&](QWidget* parentWidget, const QString& name, const QString& caption,
                      const std::function<void()>& onClick) {
        auto* b = new QPushButton(caption, parentWidget);
        b->setObjectName(name);
        b->setFont(plain);
        connect(b, &QPushButton::clicked, this, onClick);
        return b;
    };
    auto sideButton = [&](QGroupBox* parentFrame, const QString& name, const QString& caption, int row,
                          const std::function<void()>& onClick) {
        QPushButton* b = button(parentFrame, name, caption, onClick);
        static_cast<QGridLayout*>(parentFrame->layout())->addWidget(b, row, 2);
        return b;
    };

    QGroupBox* frame1 = frame(QStringLiteral("Frame1(0)"), tr("Source and Target Folders :"));
    label(frame1, QStringLiteral("Label1(0)"), tr("Source"), 0)
        ->setBuddy(field(frame1, EntryEditor::Field::Source, QStringLiteral("SourceText"), tr("Source"), 0));
    sideButton(frame1, QStringLiteral("SourceBrowse"), tr("Browse"), 0, [this] { m_editor.browseSource(); });
    label(frame1, QStringLiteral("Label2"), tr("Target"), 1)
        ->setBuddy(field(frame1, EntryEditor::Field::Target, QStringLiteral("TargetText"), tr("Target"), 1));
    sideButton(frame1, QStringLiteral("TargetBrowse"), tr("Browse"), 1, [this] { m_editor.browseTarget(); });

    QGroupBox* frame2 = frame(QStringLiteral("Frame2"),
                              tr("Included and Excluded Extentions (seperated by commas eg : doc,xls,ppt"));
    label(frame2, QStringLiteral("Label1(1)"), tr("Include"), 0)
        ->setBuddy(
            field(frame2, EntryEditor::Field::Include, QStringLiteral("IncludeText"), tr("Include"), 0));
    sideButton(frame2, QStringLiteral("IncludeDefault"), tr("Default"), 0,
               [this] { m_editor.includeDefault(); });
    label(frame2, QStringLiteral("Label1(2)"), tr("Exclude"), 1)
        ->setBuddy(
            field(frame2, EntryEditor::Field::Exclude, QStringLiteral("ExcludeText"), tr("Exclude"), 1));
    sideButton(frame2, QStringLiteral("ExcludeDefault"), tr("Default"), 1,
               [this] { m_editor.excludeDefault(); });
    // Beside the extension lists: the folder patterns of .velmoraignore.
    auto* patterns = new QPushButton(tr("Patterns…"), frame2);
    patterns->setObjectName(QStringLiteral("IgnorePatterns"));
    patterns->setToolTip(tr("Files and folders this entry leaves out, as in .gitignore"));
    connect(patterns, &QPushButton::clicked, this, [this] {
        // Without a source there is no folder whose pattern file could be edited.
        if (m_editor.source().trimmed().isEmpty())
            return;
        // Opened on the folders as they stand in the editor now, even if this dialog was not yet
        // confirmed. The patterns are written by that dialog's own OK, so a later Cancel here does
        // not take them back.
        IgnorePatternsDialog dialog(m_editor.source(), m_editor.target(), this);
        dialog.exec();
    });
    static_cast<QGridLayout*>(frame2->layout())->addWidget(patterns, 2, 2);
    // A source folder on another computer keeps its pattern file there,
    // which this dialog cannot edit yet.
    const auto allowPatterns = [this, patterns] {
        // Judged anew from the text at each change, so the button follows while a folder is typed
        // in.
        const bool far = ParseFolderText(m_editor.source().trimmed()).kind != FolderText::Kind::Local;
        patterns->setEnabled(!far);
        patterns->setToolTip(far ? tr("The patterns of a folder on another computer are edited there, in its "
                                      ".velmoraignore")
                                 : tr("Files and folders this entry leaves out, as in .gitignore"));
    };
    connect(&m_editor, &EntryEditor::changed, this, allowPatterns);
    // Called once by hand, as the signal tells only of later changes.
    allowPatterns();

    struct CheckBox
    {
        EntryEditor::Check check;
        const char* name;
        QString caption;
    };
    const CheckBox checks[] = {
        {EntryEditor::Check::IncludeSubDirs, "IncludeSubDirsCheck", tr("Include Sub Folders")},
        {EntryEditor::Check::SourceToTarget, "SourcetoTargetCheck", tr("Copy Source to Target")},
        {EntryEditor::Check::TargetToSource, "TargetToSourceCheck", tr("Copy Target to Source")},
    };
    auto* checkRow = new QHBoxLayout;
    for (const CheckBox& c : checks) {
        auto* box = new QCheckBox(c.caption, this);
        box->setObjectName(QLatin1String(c.name));
        box->setFont(plain);
        checkRow->addWidget(box);
        connect(box, &QCheckBox::toggled, this,
                [this, check = c.check](bool on) { m_editor.setChecked(check, on); });
        // Indexed by the enum value, as the fields are: the three checks must be numbered 0 to 2.
        m_checks[static_cast<int>(c.check)] = box;
    }
    checkRow->addStretch(1);

    // The frames and the check boxes on the left, the commands in a column on
    // the right.
    auto* left = new QVBoxLayout;
    left->addWidget(frame1);
    left->addWidget(frame2);
    left->addLayout(checkRow);
    auto* commands = new QBoxLayout(QBoxLayout::TopToBottom);
    QPushButton* ok = button(this, QStringLiteral("OKCmd"), tr("OK"), [this] { okClicked(); });
    ok->setDefault(true);
    QPushButton* newEntry =
        button(this, QStringLiteral("NewCMD"), tr("New Entry"), [this] { m_editor.newEntry(); });
    // Esc and the close box reject the dialog as Cancel does: nothing is written.
    QPushButton* cancel = button(this, QStringLiteral("Cancelcmd"), tr("Cancel"), [this] { reject(); });
    for (QPushButton* b : {ok, newEntry, cancel}) {
        b->setMinimumWidth(px(CommandWidth));
        commands->addWidget(b);
    }
    // Keeps the buttons together at the top of their column; fitTheScreen counts on this stretch
    // too.
    commands->addStretch(1);
    auto* whole = new QGridLayout(this);
    whole->addLayout(left, 0, 0);
    whole->addLayout(commands, 0, 1);
    whole->setColumnStretch(0, 1);
    // Kept for fitTheScreen, which may move the column below the fields.
    m_commands = commands;

    // Connected only now, since showEditor goes through every field and check box and would meet
    // null pointers earlier.
    connect(&m_editor, &EntryEditor::changed, this, &EntryDialog::showEditor);
    showEditor();
    fitTheScreen();
}

// Narrows the dialog in steps, each taken only if the width is still too great: first the commands
// move below, then the fields shrink. Runs once, at the end of the constructor, and does not
// follow a later change of screen.
void EntryDialog::fitTheScreen()
{
    // As large as the texts need and at least the design's size, unless the
    // screen is smaller: then the fields give up width first, down to a third
    // of the design's.
    const QRect available = screen()->availableGeometry();
    const int frame = 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    // The pixels by which the narrowest possible window, with its frame on both sides, is wider
    // than the screen; zero or less means it fits.
    int excess = minimumSizeHint().width() + frame - available.width();
    if (excess > 0) {
        // The commands go from their column on the right to a row below.
        auto* whole = static_cast<QGridLayout*>(layout());
        // Taken out before it is added elsewhere, as a layout that still has a parent is refused
        // by another place.
        whole->removeItem(m_commands);
        m_commands->setDirection(QBoxLayout::LeftToRight);
        // The column's stretch is still at the end, so an equal one in front centres the buttons
        // in their row.
        m_commands->insertStretch(0, 1);
        whole->addLayout(m_commands, 1, 0);
        // Lays out again at once, so that the next measure counts the row and not the former
        // column.
        whole->activate();
        excess = minimumSizeHint().width() + frame - available.width();
    }
    if (excess > 0) {
        // At 96 dpi a field is 304 pixels wide and may go down to 101. An excess of 50 leaves 254;
        // one of 250 would leave 54 and stops at 101. All four give up the same amount, since they
        // stand above one another and the widest sets the width.
        const int least = TwipsToPixels(FieldWidth / 3, this);
        for (QLineEdit* field : m_fields)
            field->setMinimumWidth(std::max(least, field->minimumWidth() - excess));
    }
    const QSize design(TwipsToPixels(DesignWidth, this), TwipsToPixels(DesignHeight, this));
    // What the screen leaves for the contents once the frame and the title bar are taken off.
    const QSize room =
        available.size() - QSize(frame, frame + style()->pixelMetric(QStyle::PM_TitleBarHeight));
    // The order decides which limit wins: the design's size gives way to the screen, and the
    // screen to the least size at which the controls fit. With a wanted width of 600, a room of
    // 500 and a least width of 520, the result is 520.
    resize(sizeHint().expandedTo(design).boundedTo(room).expandedTo(minimumSizeHint()));
}

void EntryDialog::showEditor()
{
    for (int i = 0; i < 4; ++i) {
        const QString text = m_editor.field(static_cast<EntryEditor::Field>(i));
        // Setting the same text again would move the cursor while typing.
        if (m_fields[i]->text() != text)
            m_fields[i]->setText(text);
    }
    // A box signals only when its state really changes, so setting the same state again does not
    // go back to the editor.
    for (int i = 0; i < 3; ++i)
        m_checks[i]->setChecked(m_editor.checked(static_cast<EntryEditor::Check>(i)));
}

void EntryDialog::okClicked()
{
    // If the editor answers false, the dialog stays open and the person can go on editing.
    if (m_editor.ok())
        accept();
}
