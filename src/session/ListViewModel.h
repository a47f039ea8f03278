#pragma once

#include <QAbstractTableModel>
#include <QItemSelectionModel>
#include <QString>
#include <QStringList>

#include <iterator>
#include <vector>

// The list contract every list of the program keeps (ProfileList, ListView1,
// ListView2, ErrorsList): rows numbered from 1 in the order they were added, a
// text and sub-items 1 to 6 per row, a check state, a selected state, columns
// with a caption and a width in twips, the current row, and a sort key. The
// widgets only view these models; the selection lives in the core too, so a
// command sees exactly what the person selected.
class ListViewModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    // Roles beyond Qt's own, for the views.
    enum Role {
        IconKeyRole = Qt::UserRole + 1, // QString: the icon to show, "" for none
    };

    ListViewModel(const QString& name, bool checkBoxes, QObject* parent = nullptr);

    // The control's name, e.g. "ListView1".
    const QString& name() const { return m_name; }
    bool hasCheckBoxes() const { return m_checkBoxes; }

    // Columns, numbered from 1. A width of 0 hides the column and keeps its cells.
    void addColumn(const QString& caption, double widthTwips);
    int columns() const { return static_cast<int>(m_columnCaptions.size()); }
    QString columnCaption(int column) const;
    double columnWidth(int column) const;
    void setColumnWidth(int column, double widthTwips);

    // Rows, numbered from 1.
    int count() const { return storedRowCount(); }
    virtual QString text(int row) const = 0;
    // Sub-items 1 to 6; "" for one that was never set.
    virtual QString subItem(int row, int k) const = 0;
    bool checked(int row) const;
    void setChecked(int row, bool on);
    // Whether the row is selected: its first cell is, whatever the others.
    bool selected(int row) const;
    // Selects or deselects the whole row.
    void setSelected(int row, bool on);
    // The current row (the list's selected item), 0 when there is none.
    int selectedItem() const;
    // Makes row the current row and selects it alone.
    void setSelectedItem(int row);
    void remove(int row);
    // Removes the given rows (numbers from 1, in any order) at once; the other
    // rows keep their order and states. One pass, however the rows are spread.
    void removeRowSet(const std::vector<int>& rows);
    void clear();

    // The 0-based column that orders the rows, and whether the list keeps itself
    // sorted by it. Sorting compares the column's texts, ascending, ignoring case,
    // and keeps the order of equal texts.
    int sortKey() const { return m_sortKey; }
    void setSortKey(int key);
    bool isSorted() const { return m_sorted; }
    void setSorted(bool sorted);
    // Puts the rows back in order after rows were appended to a sorted list.
    void resort();

    double fontSize() const { return m_fontSize; }
    void setFontSize(double points);

    QItemSelectionModel* selectionModel() const { return m_selection; }

    // QAbstractItemModel
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

Q_SIGNALS:
    void columnWidthChanged(int column);
    void fontSizeChanged(double points);

protected:
    // Cell text by 0-based row and column: column 0 is the text, column k the sub-item k.
    QString cellText(int row0, int column0) const;
    virtual int storedRowCount() const = 0;
    virtual bool storedChecked(int row0) const = 0;
    virtual void storeChecked(int row0, bool on) = 0;
    virtual void eraseStoredRows(int first0, int count) = 0;
    // Rearranges the stored rows so that new row i is old row order[i].
    virtual void reorderStoredRows(const std::vector<int>& order) = 0;
    virtual QString iconKey(int row0) const;
    // The cell's tooltip: its text unless a list tells more.
    virtual QString toolTip(int row0, int column0) const;

    // For subclasses appending rows: wraps the model's insert notifications.
    void beginAppend(int count);
    void endAppend();
    // For subclasses replacing every row at once: wraps the model's reset,
    // after which nothing is selected.
    void beginReplaceAll();
    void endReplaceAll();
    void notifyRowChanged(int row0);
    void notifyRowsChanged(int first0, int last0, const QList<int>& roles = {});

private:
    bool validRow(int row) const { return row >= 1 && row <= storedRowCount(); }
    // Rearranges the rows so that new row i is old row order[i], carrying the
    // views' and the selection's indexes along.
    void applyOrder(const std::vector<int>& order, QAbstractItemModel::LayoutChangeHint hint);

    QString m_name;
    bool m_checkBoxes;
    QStringList m_columnCaptions;
    std::vector<double> m_columnWidths;
    int m_sortKey = 0;
    bool m_sorted = false;
    double m_fontSize = 8.25;
    QItemSelectionModel* m_selection;
};

// A list model whose rows are kept in a vector, each with its check mark.
template <typename Row> class StoredRowsModel : public ListViewModel
{
public:
    using ListViewModel::ListViewModel;

    // Moves the rows out of the vector, after the list's own.
    void append(std::vector<Row>& rows)
    {
        if (rows.empty())
            return;
        beginAppend(static_cast<int>(rows.size()));
        m_rows.insert(m_rows.end(), std::make_move_iterator(rows.begin()),
                      std::make_move_iterator(rows.end()));
        endAppend();
        rows.clear();
    }
    // Hands every row over, check marks included, and leaves the list empty.
    std::vector<Row> takeRows()
    {
        std::vector<Row> rows;
        if (m_rows.empty())
            return rows;
        beginReplaceAll();
        rows.swap(m_rows);
        endReplaceAll();
        return rows;
    }

protected:
    int storedRowCount() const override { return static_cast<int>(m_rows.size()); }
    bool storedChecked(int row0) const override { return m_rows[static_cast<size_t>(row0)].checked; }
    void storeChecked(int row0, bool on) override { m_rows[static_cast<size_t>(row0)].checked = on; }
    void eraseStoredRows(int first0, int count) override
    {
        m_rows.erase(m_rows.begin() + first0, m_rows.begin() + first0 + count);
    }
    void reorderStoredRows(const std::vector<int>& order) override
    {
        std::vector<Row> sorted;
        sorted.reserve(m_rows.size());
        for (int from : order)
            sorted.push_back(std::move(m_rows[static_cast<size_t>(from)]));
        m_rows = std::move(sorted);
    }

    std::vector<Row> m_rows;
};

struct TextRow
{
    QString text;
    QString subItems[6];
    bool checked = false;
    int image = 0;
};

// A list whose cells are plain texts, stored exactly: ProfileList and ErrorsList.
class TextListModel : public StoredRowsModel<TextRow>
{
    Q_OBJECT
public:
    TextListModel(const QString& name, bool checkBoxes, QObject* parent = nullptr);

    // Appends a row and returns its number.
    int add(const QString& text, int image = 0);
    QString text(int row) const override;
    QString subItem(int row, int k) const override;
    void setText(int row, const QString& text);
    void setSubItem(int row, int k, const QString& text);
    int image(int row) const;
    // The key of the icon drawn for a given image number (e.g. image 1 of ImageProfiles).
    void setImageKey(int image, const QString& key);

protected:
    QString iconKey(int row0) const override;

private:
    QStringList m_imageKeys;
};
