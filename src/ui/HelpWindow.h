#pragma once

#include <QUrl>
#include <QWidget>

class QTextBrowser;

// The program's help: HTML pages built into the program, shown in a window of
// their own that the main window owns (it stays above it and closes with it).
class HelpWindow : public QWidget
{
    Q_OBJECT
public:
    static const QUrl HomePage;

    explicit HelpWindow(QWidget* owner);

    // Shows the help's first page and brings the window to the front.
    void showHome();
    QTextBrowser* browser() const { return m_browser; }

private:
    QTextBrowser* m_browser;
};
