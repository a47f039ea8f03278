#pragma once

#include <QDialog>

class QPushButton;
class ReportListView;
class TextListModel;

// The error window: the copies that failed in the last synchronisation, one
// row each with the file's name, its folders and the system's reason. It is
// made once, hidden, and only ever shown and hidden again, so its rows
// survive between showings.
class ErrorsForm : public QDialog
{
    Q_OBJECT
public:
    ErrorsForm(TextListModel& errors, QWidget* parent = nullptr);

    // Shows the window centred on the screen and waits until it is hidden.
    void showModally();

    ReportListView* errorsList() const { return m_list; }
    QPushButton* okCommand() const { return m_ok; }

private:
    ReportListView* m_list;
    QPushButton* m_ok;
};
