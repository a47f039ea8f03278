#include "ui/WidgetPrompter.h"

#include "platform/NativePath.h"
#include "session/Captions.h"
#include "ui/QuestionBox.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

namespace {

QMessageBox::Icon boxIcon(Prompter::Icon icon)
{
    switch (icon) {
    case Prompter::Icon::Question: return QMessageBox::Question;
    case Prompter::Icon::Information: return QMessageBox::Information;
    case Prompter::Icon::Warning: return QMessageBox::Warning;
    case Prompter::Icon::Critical: return QMessageBox::Critical;
    case Prompter::Icon::None: break;
    }
    return QMessageBox::NoIcon;
}

// An empty caption stands for the program's title.
QString captionOrTitle(const QString& caption)
{
    return caption.isEmpty() ? AppTitle : caption;
}

} // namespace

// An open modal dialog comes first, since a box owned by the window behind it could end up beneath
// it. The parent that was set is next and the active window last; the result may be null.
QWidget* WidgetPrompter::owner() const
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return m_parent ? m_parent : QApplication::activeWindow();
}

Prompter::Answer WidgetPrompter::askYesNo(const Question& question)
{
    // Without Cancel, only Yes or No ends the question: Esc and the close box
    // leave it open.
    QuestionBox box(boxIcon(question.icon), captionOrTitle(question.caption), question.text, owner());
    box.setDefaultButton(question.defaultButton == Answer::Yes ? QMessageBox::Yes : QMessageBox::No);
    return box.exec() == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

void WidgetPrompter::showNotice(const Notice& notice)
{
    QMessageBox box(boxIcon(notice.icon), captionOrTitle(notice.caption), notice.text, QMessageBox::Ok,
                    owner());
    box.exec();
}

std::optional<QString> WidgetPrompter::chooseFile(const FileDialogRequest& request)
{
    QFileDialog dialog(owner(), request.title);
    dialog.setAcceptMode(request.kind == FileDialogKind::Save ? QFileDialog::AcceptSave
                                                              : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.kind == FileDialogKind::Save ? QFileDialog::AnyFile
                                                            : QFileDialog::ExistingFile);
    // The filter's text names the pattern in brackets, so the dialog shows *.pfl files.
    dialog.setNameFilter(request.filter);
    dialog.setDefaultSuffix(request.defaultSuffix);
    if (!request.fileName.isEmpty()) {
        const QFileInfo start(request.fileName);
        if (start.isAbsolute())
            dialog.setDirectory(start.absolutePath());
        // The Open dialog shows the name it starts with, its "*.pfl" too, in
        // its name box. The Save dialog takes no pattern: saved, it would
        // make a file of that name.
        const bool pattern = start.fileName().contains(QLatin1Char('*'));
        if (request.kind == FileDialogKind::Open || (start.isAbsolute() && !pattern))
            dialog.selectFile(start.fileName());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<QString> WidgetPrompter::browseForFolder(const QString& title, const QString& preselected)
{
    const QString chosen = QFileDialog::getExistingDirectory(owner(), title, preselected);
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen;
}

void WidgetPrompter::beep()
{
    QApplication::beep();
}

// The result tells whether the desktop took the request, not whether the program could open the
// file.
bool WidgetPrompter::openWithAssociatedProgram(const QByteArray& nativePath)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(displayPath(nativePath)));
}
