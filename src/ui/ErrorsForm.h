#pragma once

#include <QDialog>

class QPushButton;
class ReportListView;
class TextListModel;

// The error window: the copies that failed in the last synchronisation, one
// row each with the file's name, its folders and the system's reason. It is
// made once, hidden, and only ever shown and hidden again, so its rows
// survive between showings. Copy puts the selected rows (or all) on the
// clipboard; Save As asks the window's owner to write them to a file. It may
// be made larger than its design's size, the reasons' column taking the
// room, and it keeps the size it was left at from one start to the next.
class ErrorsForm : public QDialog
{
    Q_OBJECT
public:
    // The design's size, in twips: the least the window may be.
    static constexpr double DesignWidth = 7596;
    static constexpr double DesignHeight = 3984;

    ErrorsForm(TextListModel& errors, QWidget* parent = nullptr);

    // Shows the window centred on the screen and waits until it is hidden.
    void showModally();
    // The selected rows, or every row when none is selected, onto the clipboard.
    void copyRows();

    ReportListView* errorsList() const { return m_list; }
    QPushButton* okCommand() const { return m_ok; }
    QPushButton* copyCommand() const { return m_copy; }
    QPushButton* saveAsCommand() const { return m_saveAs; }

Q_SIGNALS:
    void saveAsRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void layOut();

    TextListModel& m_errors;
    ReportListView* m_list;
    QPushButton* m_ok;
    QPushButton* m_copy;
    QPushButton* m_saveAs;
};
