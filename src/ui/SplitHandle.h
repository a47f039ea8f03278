#pragma once

#include <QWidget>

// The handle between the entry list and the result lists: dragging it asks
// for the entry list to end where the pointer is.
class SplitHandle : public QWidget
{
    Q_OBJECT
public:
    explicit SplitHandle(QWidget* parent = nullptr);

Q_SIGNALS:
    // x: the pointer's place in the parent's coordinates.
    void dragged(int x);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
};
