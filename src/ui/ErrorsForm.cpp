/*
 * Lays out a fixed-size modal window over a list model it does not own: the list on top, three
 * buttons below. Copying works the same from the button and from the copy shortcut, since the
 * event filter on the list routes the key to copyRows. Saving is left to whoever receives
 * saveAsRequested.
 */
#include "ui/ErrorsForm.h"

#include "session/ListViewModel.h"
#include "sync/ErrorReport.h"
#include "ui/ListViews.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>

ErrorsForm::ErrorsForm(TextListModel& errors, QWidget* parent) : QDialog(parent), m_errors(errors)
{
    setObjectName(QStringLiteral("ErrorsForm"));
    setWindowTitle(tr("Errors"));
    setModal(true);
    auto px = [this](double twips) { return TwipsToPixels(twips, this); };
    setFixedSize(px(7596), px(3984));

    m_list = new ReportListView(&errors, this);
    m_list->setAccessibleName(tr("Errors"));
    m_list->setGeometry(0, px(45), px(7485), px(3255));
    // Ctrl+C in the list copies as the button does, rather than the one cell
    // the view would copy.
    m_list->installEventFilter(this);

    m_ok = new QPushButton(tr("OK"), this);
    m_ok->setObjectName(QStringLiteral("OKCommand"));
    m_ok->setGeometry(px(2970), px(3375), px(1410), px(555));
    m_ok->setDefault(true);
    m_ok->setAutoDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);

    // Right of OK, which keeps its place.
    m_copy = new QPushButton(tr("&Copy"), this);
    m_copy->setObjectName(QStringLiteral("CopyCommand"));
    m_copy->setToolTip(tr("Copy the selected rows, or all rows, as tab-separated text"));
    // Each button starts 1500 twips after the one before and is 1410 wide, leaving a gap of 90, or
    // 6 pixels at 96 dots per inch.
    m_copy->setGeometry(px(4470), px(3375), px(1410), px(555));
    // An auto-default button with the focus would take Enter from OK.
    m_copy->setAutoDefault(false);
    connect(m_copy, &QPushButton::clicked, this, &ErrorsForm::copyRows);

    m_saveAs = new QPushButton(tr("&Save As…"), this);
    m_saveAs->setObjectName(QStringLiteral("SaveAsCommand"));
    m_saveAs->setToolTip(tr("Save all rows to a text file"));
    m_saveAs->setGeometry(px(5970), px(3375), px(1410), px(555));
    m_saveAs->setAutoDefault(false);
    connect(m_saveAs, &QPushButton::clicked, this, &ErrorsForm::saveAsRequested);
}

void ErrorsForm::showModally()
{
    // For a 506 by 266 window on a free area of 1920 by 1080 at the origin this is (959, 539) -
    // (252, 132) = (707, 407).
    if (const QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    exec();
}

void ErrorsForm::copyRows()
{
    QGuiApplication::clipboard()->setText(ErrorRowsText(m_errors));
}

bool ErrorsForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        copyRows();
        // Returning true stops the event here, so the view does not copy its one cell over the
        // rows.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
