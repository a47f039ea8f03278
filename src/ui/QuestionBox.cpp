#include "ui/QuestionBox.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPointer>

QuestionBox::QuestionBox(Icon icon, const QString& title, const QString& text, QWidget* parent)
    : QMessageBox(icon, title, text, QMessageBox::Yes | QMessageBox::No, parent)
{
    setObjectName(QStringLiteral("QuestionBox"));
    // The application's Quit closes every window, and gives up when one
    // refuses: the box must know of it before the windows are asked.
    qApp->installEventFilter(this);
}

QuestionBox::~QuestionBox()
{
    qApp->removeEventFilter(this);
}

void QuestionBox::endAll()
{
    // Closing one may end the command that asked it, which deletes it.
    QList<QPointer<QuestionBox>> open;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QuestionBox*>(widget); box && box->isVisible())
            open.append(box);
    }
    for (const QPointer<QuestionBox>& box : open) {
        if (QuestionBox* still = box.data())
            still->letGo();
    }
}

void QuestionBox::letGo()
{
    m_mayClose = true;
    // The message box takes a close as its No, the one answer that changes
    // nothing the person has not saved.
    close();
}

void QuestionBox::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QMessageBox::keyPressEvent(event);
}

void QuestionBox::closeEvent(QCloseEvent* event)
{
    if (!m_mayClose) {
        event->ignore();
        return;
    }
    QMessageBox::closeEvent(event);
}

bool QuestionBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == qApp && event->type() == QEvent::Quit)
        m_mayClose = true;
    return QMessageBox::eventFilter(watched, event);
}
