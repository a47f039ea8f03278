#pragma once

#include <QMessageBox>

// A question with Yes and No and no Cancel. Such a box has no way out but its
// two answers: Esc and the title bar's close leave it open and change
// nothing, so that a key pressed to get rid of it never drops what it asks
// about. Only the end of the program takes it away, answered No: SIGTERM
// (endAll) and the session manager's end of a logout (the application's
// Quit), where nobody may be there to answer.
class QuestionBox : public QMessageBox
{
    Q_OBJECT
public:
    QuestionBox(Icon icon, const QString& title, const QString& text, QWidget* parent = nullptr);
    ~QuestionBox() override;

    // The program ends: every open question closes, answered No.
    static void endAll();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void letGo();

    bool m_mayClose = false;
};
