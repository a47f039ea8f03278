/*
 * Both the painting and the tooltip go through shownText(), so the tooltip is set exactly when the
 * drawn text is cut.
 */
#include "ui/StatusPanel.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

StatusPanel::StatusPanel(QWidget* parent) : QLabel(parent)
{
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Sunken);
    // Ignored makes the layout disregard the text's width, so a long text cannot widen its panel.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setMinimumWidth(1);
}

QRect StatusPanel::textRect() const
{
    const int m = margin();
    return contentsRect().adjusted(m, m, -m, -m);
}

QString StatusPanel::shownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, textRect().width());
}

bool StatusPanel::event(QEvent* event)
{
    // Decided when the tooltip is due: the text and the panel's width both change.
    if (event->type() == QEvent::ToolTip)
        setToolTip(shownText() == text() ? QString() : text());
    return QLabel::event(event);
}

void StatusPanel::paintEvent(QPaintEvent* event)
{
    // QFrame's painting draws the frame alone; QLabel's would also draw the uncut text beneath.
    QFrame::paintEvent(event);
    QPainter painter(this);
    style()->drawItemText(&painter, textRect(), QStyle::visualAlignment(layoutDirection(), alignment()),
                          palette(), isEnabled(), shownText(), foregroundRole());
}
