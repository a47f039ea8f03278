#pragma once

#include <QLabel>

// One panel of the status bar. The panels keep their shares of the bar's
// width whatever their texts, so a text longer than its panel is drawn cut
// with "…", and the panel's tooltip then shows it whole. text() (and what a
// screen reader reads) is always the whole text.
class StatusPanel : public QLabel
{
    Q_OBJECT
public:
    explicit StatusPanel(QWidget* parent = nullptr);

    // What the panel draws: the text, or its start and "…" when it is too long.
    QString shownText() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QRect textRect() const;
};
