/*
 * Reports a left-button drag through dragged() and moves nothing itself.
 */
#include "ui/SplitHandle.h"

#include <QMouseEvent>

SplitHandle::SplitHandle(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SplitHandle"));
    setCursor(Qt::SplitHCursor);
    setToolTip(tr("Drag to widen the entry list or the result lists"));
}

void SplitHandle::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        event->accept();
    else
        QWidget::mousePressEvent(event);
}

void SplitHandle::mouseMoveEvent(QMouseEvent* event)
{
    // During a move button() is NoButton, so the held buttons are tested; parent coordinates stay
    // steady even when the handle is moved.
    if (event->buttons() & Qt::LeftButton)
        Q_EMIT dragged(mapToParent(event->position().toPoint()).x());
}
