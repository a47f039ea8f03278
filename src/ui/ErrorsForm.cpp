#include "ui/ErrorsForm.h"

#include "session/ListViewModel.h"
#include "ui/ListViews.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

ErrorsForm::ErrorsForm(TextListModel& errors, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ErrorsForm"));
    setWindowTitle(QStringLiteral("Errors"));
    setModal(true);
    auto px = [this](double twips) { return TwipsToPixels(twips, this); };
    setFixedSize(px(7596), px(3984));

    m_list = new ReportListView(&errors, this);
    m_list->setAccessibleName(QStringLiteral("Errors"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setGeometry(0, px(45), px(7485), px(3255));

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("OKCommand"));
    m_ok->setGeometry(px(2970), px(3375), px(1410), px(555));
    m_ok->setDefault(true);
    m_ok->setAutoDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
}

void ErrorsForm::showModally()
{
    if (const QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    exec();
}
