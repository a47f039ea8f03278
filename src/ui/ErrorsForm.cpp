#include "ui/ErrorsForm.h"

#include "session/ListViewModel.h"
#include "sync/ErrorReport.h"
#include "ui/ListViews.h"
#include "ui/WindowPlacement.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <utility>

ErrorsForm::ErrorsForm(TextListModel& errors, QWidget* parent) : QDialog(parent), m_errors(errors)
{
    setObjectName(QStringLiteral("ErrorsForm"));
    setWindowTitle(tr("Errors"));
    setModal(true);
    auto px = [this](double twips) { return TwipsToPixels(twips, this); };
    // The design's size is the least; larger, the list takes the room and
    // the reasons in its last column are read whole.
    setMinimumSize(px(DesignWidth), px(DesignHeight));

    m_list = new ReportListView(&errors, this);
    m_list->setAccessibleName(tr("Errors"));
    m_list->header()->setStretchLastSection(true);
    // Ctrl+C in the list copies as the button does, rather than the one cell
    // the view would copy.
    m_list->installEventFilter(this);

    m_ok = new QPushButton(tr("OK"), this);
    m_ok->setObjectName(QStringLiteral("OKCommand"));
    m_ok->setDefault(true);
    m_ok->setAutoDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);

    // Right of OK.
    m_copy = new QPushButton(tr("&Copy"), this);
    m_copy->setObjectName(QStringLiteral("CopyCommand"));
    m_copy->setToolTip(tr("Copy the selected rows, or all rows, as tab-separated text"));
    m_copy->setAutoDefault(false);
    connect(m_copy, &QPushButton::clicked, this, &ErrorsForm::copyRows);

    m_saveAs = new QPushButton(tr("&Save As…"), this);
    m_saveAs->setObjectName(QStringLiteral("SaveAsCommand"));
    m_saveAs->setToolTip(tr("Save all rows to a text file"));
    m_saveAs->setAutoDefault(false);
    connect(m_saveAs, &QPushButton::clicked, this, &ErrorsForm::saveAsRequested);

    resize(ReadErrorsWindowSize().expandedTo(minimumSize()));
    layOut();
}

void ErrorsForm::showModally()
{
    // For a 506 by 266 window on a free area of 1920 by 1080 at the origin this is (959, 539) -
    // (252, 132) = (707, 407).
    if (const QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    exec();
}

void ErrorsForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A size kept from a larger screen is brought onto this one, now and
    // again once the window system has framed the window.
    FitWindowOnScreen(this);
    QTimer::singleShot(0, this, [this] { FitWindowOnScreen(this); });
}

void ErrorsForm::layOut()
{
    auto px = [this](double twips) { return TwipsToPixels(twips, this); };
    // The design's places, the list grown by what the window has beyond the
    // design's size and the buttons moved with its lower right corner.
    const int wider = std::max(0, width() - px(DesignWidth));
    const int higher = std::max(0, height() - px(DesignHeight));
    m_list->setGeometry(0, px(45), px(7485) + wider, px(3255) + higher);
    const std::pair<QPushButton*, double> buttons[] = {{m_ok, 2970}, {m_copy, 4470}, {m_saveAs, 5970}};
    for (const auto& [button, left] : buttons)
        button->setGeometry(px(left) + wider, px(3375) + higher, px(1410), px(555));
}

void ErrorsForm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    layOut();
}

void ErrorsForm::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    WriteErrorsWindowSize(size());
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
