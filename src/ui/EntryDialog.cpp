#include "ui/EntryDialog.h"

#include "profile/EntryEditor.h"
#include "ui/ListViews.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <functional>

namespace {

// Design places in twips, inside the frames relative to the frame.
constexpr double FrameWidth = 6930, FrameHeight = 1170;
constexpr double FieldWidth = 4560, FieldHeight = 330;
constexpr double LabelWidth = 700, LabelHeight = 255;
constexpr double SideButtonWidth = 1335, SideButtonHeight = 330;
constexpr double CommandLeft = 7065, CommandWidth = 1455, CommandHeight = 495;
constexpr double CheckTop = 2520, CheckHeight = 252;
constexpr double FieldPoints = 9.6;

} // namespace

EntryDialog::EntryDialog(EntryEditor& editor, QWidget* parent) : CentredDialog(parent), m_editor(editor)
{
    setObjectName(QStringLiteral("SrcTgtForm"));
    setWindowTitle(QStringLiteral("Entry  Properties"));
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto px = [this](double twips) { return TwipsToPixels(twips, this); };
    auto place = [&px](QWidget* w, double left, double top, double width, double height) {
        w->setGeometry(px(left), px(top), px(width), px(height));
    };
    setFixedSize(px(DesignWidth), px(DesignHeight));

    QFont plain = font();
    plain.setBold(false);
    QFont fieldFont = plain;
    fieldFont.setPointSizeF(FieldPoints);

    // The frame captions are bold; the controls inside them are not.
    auto frame = [&](const QString& name, const QString& caption, double top) {
        auto* box = new QGroupBox(caption, this);
        box->setObjectName(name);
        QFont bold = plain;
        bold.setBold(true);
        box->setFont(bold);
        place(box, 45, top, FrameWidth, FrameHeight);
        return box;
    };
    auto label = [&](QWidget* parentFrame, const QString& name, const QString& text, double left,
                     double top) {
        auto* l = new QLabel(text, parentFrame);
        l->setObjectName(name);
        l->setFont(plain);
        place(l, left, top, LabelWidth, LabelHeight);
        return l;
    };
    auto field = [&](QWidget* parentFrame, EntryEditor::Field which, const QString& name,
                     const QString& accessibleName, double left, double top) {
        auto* edit = new QLineEdit(parentFrame);
        edit->setObjectName(name);
        edit->setAccessibleName(accessibleName);
        edit->setFont(fieldFont);
        place(edit, left, top, FieldWidth, FieldHeight);
        connect(edit, &QLineEdit::textEdited, this,
                [this, which](const QString& text) { m_editor.setField(which, text); });
        m_fields[static_cast<int>(which)] = edit;
        return edit;
    };
    auto button = [&](QWidget* parentWidget, const QString& name, const QString& caption, double left,
                      double top, double width, double height, const std::function<void()>& onClick) {
        auto* b = new QPushButton(caption, parentWidget);
        b->setObjectName(name);
        b->setFont(plain);
        place(b, left, top, width, height);
        connect(b, &QPushButton::clicked, this, onClick);
        return b;
    };

    QGroupBox* frame1 = frame(QStringLiteral("Frame1(0)"), QStringLiteral("Source and Target Folders :"), 45);
    QLabel* sourceLabel = label(frame1, QStringLiteral("Label1(0)"), QStringLiteral("Source"), 90, 315);
    sourceLabel->setBuddy(field(frame1, EntryEditor::Field::Source, QStringLiteral("SourceText"),
                                QStringLiteral("Source"), 810, 270));
    button(frame1, QStringLiteral("SourceBrowse"), QStringLiteral("Browse"), 5445, 270, SideButtonWidth,
           SideButtonHeight, [this] { m_editor.browseSource(); });
    QLabel* targetLabel = label(frame1, QStringLiteral("Label2"), QStringLiteral("Target"), 90, 720);
    targetLabel->setBuddy(field(frame1, EntryEditor::Field::Target, QStringLiteral("TargetText"),
                                QStringLiteral("Target"), 810, 675));
    button(frame1, QStringLiteral("TargetBrowse"), QStringLiteral("Browse"), 5445, 675, SideButtonWidth,
           SideButtonHeight, [this] { m_editor.browseTarget(); });

    QGroupBox* frame2 =
        frame(QStringLiteral("Frame2"),
              QStringLiteral("Included and Excluded Extentions (seperated by commas eg : doc,xls,ppt"), 1305);
    QLabel* includeLabel = label(frame2, QStringLiteral("Label1(1)"), QStringLiteral("Include"), 90, 360);
    includeLabel->setBuddy(field(frame2, EntryEditor::Field::Include, QStringLiteral("IncludeText"),
                                 QStringLiteral("Include"), 855, 270));
    button(frame2, QStringLiteral("IncludeDefault"), QStringLiteral("Default"), 5490, 315, SideButtonWidth,
           SideButtonHeight, [this] { m_editor.includeDefault(); });
    QLabel* excludeLabel = label(frame2, QStringLiteral("Label1(2)"), QStringLiteral("Exclude"), 90, 810);
    excludeLabel->setBuddy(field(frame2, EntryEditor::Field::Exclude, QStringLiteral("ExcludeText"),
                                 QStringLiteral("Exclude"), 855, 720));
    button(frame2, QStringLiteral("ExcludeDefault"), QStringLiteral("Default"), 5490, 720, SideButtonWidth,
           SideButtonHeight, [this] { m_editor.excludeDefault(); });

    struct CheckPlace
    {
        EntryEditor::Check check;
        const char* name;
        const char* caption;
        double left;
        double width;
    };
    const CheckPlace checks[] = {
        {EntryEditor::Check::IncludeSubDirs, "IncludeSubDirsCheck", "Include Sub Folders", 45, 1845},
        {EntryEditor::Check::SourceToTarget, "SourcetoTargetCheck", "Copy Source to Target", 1935, 2430},
        {EntryEditor::Check::TargetToSource, "TargetToSourceCheck", "Copy Target to Source", 4410, 2430},
    };
    for (const CheckPlace& c : checks) {
        auto* box = new QCheckBox(QLatin1String(c.caption), this);
        box->setObjectName(QLatin1String(c.name));
        box->setFont(plain);
        place(box, c.left, CheckTop, c.width, CheckHeight);
        connect(box, &QCheckBox::toggled, this,
                [this, check = c.check](bool on) { m_editor.setChecked(check, on); });
        m_checks[static_cast<int>(c.check)] = box;
    }

    button(this, QStringLiteral("OKCmd"), QStringLiteral("OK"), CommandLeft, 270, CommandWidth, CommandHeight,
           [this] { okClicked(); })
        ->setDefault(true);
    button(this, QStringLiteral("NewCMD"), QStringLiteral("New Entry"), CommandLeft, 990, CommandWidth,
           CommandHeight, [this] { m_editor.newEntry(); });
    // Esc and the close box reject the dialog as Cancel does: nothing is written.
    button(this, QStringLiteral("Cancelcmd"), QStringLiteral("Cancel"), CommandLeft, 1755, CommandWidth,
           CommandHeight, [this] { reject(); });

    connect(&m_editor, &EntryEditor::changed, this, &EntryDialog::showEditor);
    showEditor();
}

void EntryDialog::showEditor()
{
    for (int i = 0; i < 4; ++i) {
        const QString text = m_editor.field(static_cast<EntryEditor::Field>(i));
        // Setting the same text again would move the cursor while typing.
        if (m_fields[i]->text() != text)
            m_fields[i]->setText(text);
    }
    for (int i = 0; i < 3; ++i)
        m_checks[i]->setChecked(m_editor.checked(static_cast<EntryEditor::Check>(i)));
}

void EntryDialog::okClicked()
{
    if (m_editor.ok())
        accept();
}
