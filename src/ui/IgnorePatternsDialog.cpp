/*
 * Reads the pattern files of both folders into two text views and writes back only the source's.
 * The constructor does the reading and connects OK to save, which turns the text into lines,
 * writes them and closes the dialog only if that succeeded. Both share m_problem, the label that
 * shows a failed read at first and a failed write later.
 */
#include "ui/IgnorePatternsDialog.h"

#include "profile/IgnoreFile.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

IgnorePatternsDialog::IgnorePatternsDialog(const QString& source, const QString& target, QWidget* parent)
    : QDialog(parent), m_sourceFolder(source)
{
    setObjectName(QStringLiteral("IgnorePatternsForm"));
    setWindowTitle(tr("What This Entry Leaves Out"));
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(tr("Files and folders that match these patterns are neither copied nor deleted, "
                                "one pattern a line, as in .gitignore (for example node_modules/, *.swp, "
                                "~$*, !keep.log). The patterns of both folders count."),
                             this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    QStringList lines;
    // Holds the reason when reading failed; it is shown in m_problem below and keeps OK disabled.
    const MaybeFailure unread = ReadIgnoreFile(source, &lines);
    auto* sourceLabel = new QLabel(IgnoreFilePath(source), this);
    sourceLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(sourceLabel);
    m_source = new QPlainTextEdit(lines.join(QLatin1Char('\n')), this);
    m_source->setObjectName(QStringLiteral("SourcePatterns"));
    sourceLabel->setBuddy(m_source);
    // Stretch 2 against the target's 1: the view that can be edited gets the larger share of the
    // height.
    layout->addWidget(m_source, 2);

    QStringList targetLines;
    const MaybeFailure targetUnread = ReadIgnoreFile(target, &targetLines);
    auto* targetLabel = new QLabel(IgnoreFilePath(target), this);
    targetLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(targetLabel);
    // A failure's text may stand in the view itself, since this view is read-only and save never
    // reads it.
    auto* targetView =
        new QPlainTextEdit(targetUnread ? targetUnread->text : targetLines.join(QLatin1Char('\n')), this);
    targetView->setObjectName(QStringLiteral("TargetPatterns"));
    targetView->setReadOnly(true);
    layout->addWidget(targetView, 1);

    m_problem = new QLabel(unread ? unread->text : QString(), this);
    m_problem->setObjectName(QStringLiteral("PatternProblem"));
    m_problem->setWordWrap(true);
    layout->addWidget(m_problem);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("PatternsOK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("PatternsCancel"));
    // A file that could not be read is not written over.
    buttons->button(QDialogButtonBox::Ok)->setEnabled(!unread);
    // Goes to save and not straight to accept, so a failed write can keep the dialog open.
    connect(buttons, &QDialogButtonBox::accepted, this, &IgnorePatternsDialog::save);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(560, 420);
}

void IgnorePatternsDialog::save()
{
    QString text = m_source->toPlainText();
    // Drops empty lines at the end only: "a", an empty line and "b" followed by two line ends stay
    // three lines.
    while (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    // Splitting an empty text would give one empty line, not none.
    const QStringList lines = text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    // On failure the typed text stays as it is, and OK can be tried again.
    if (MaybeFailure failure = WriteIgnoreFile(m_sourceFolder, lines)) {
        m_problem->setText(tr("Not saved: %1").arg(failure->text));
        return;
    }
    accept();
}
