/*
 * Presents rows that a subclass stores as a Qt table model, and adds columns, check marks,
 * selection and sorting on top. Callers count rows and columns from 1 while Qt's indexes and the
 * stored rows count from 0, so the public methods check the number and subtract 1 on the way down.
 * Changes to the number or order of rows run between Qt's begin and end notifications, which lets
 * views and the selection model follow. Sorting and bulk removal share applyOrder(), which
 * permutes the stored rows. TextListModel, at the end, supplies the cells from plain texts.
 */
#include "session/ListViewModel.h"

#include <algorithm>
#include <numeric>

// The selection model is a child of the list and is destroyed with it.
ListViewModel::ListViewModel(const QString& name, bool checkBoxes, QObject* parent)
    : QAbstractTableModel(parent), m_name(name), m_checkBoxes(checkBoxes),
      m_selection(new QItemSelectionModel(this, this))
{}

// The new column's 0-based position is the count before the append. Caption and width are added
// together because columns() counts the captions alone, yet also bounds the access to the widths.
void ListViewModel::addColumn(const QString& caption, double widthTwips)
{
    const int column0 = columns();
    beginInsertColumns(QModelIndex(), column0, column0);
    m_columnCaptions.append(caption);
    m_columnWidths.push_back(widthTwips);
    endInsertColumns();
}

QString ListViewModel::columnCaption(int column) const
{
    return column >= 1 && column <= columns() ? m_columnCaptions[column - 1] : QString();
}

double ListViewModel::columnWidth(int column) const
{
    return column >= 1 && column <= columns() ? m_columnWidths[static_cast<size_t>(column - 1)] : 0;
}

void ListViewModel::setColumnWidth(int column, double widthTwips)
{
    // Zero passes as a legal width. The signal below goes out even when the width is the same as
    // before.
    if (column < 1 || column > columns() || widthTwips < 0)
        return;
    m_columnWidths[static_cast<size_t>(column - 1)] = widthTwips;
    Q_EMIT columnWidthChanged(column);
}

bool ListViewModel::checked(int row) const
{
    return validRow(row) && storedChecked(row - 1);
}

void ListViewModel::setChecked(int row, bool on)
{
    // An unchanged state ends here, so a view that writes back what it was just told causes no
    // further signal.
    if (!validRow(row) || storedChecked(row - 1) == on)
        return;
    storeChecked(row - 1, on);
    // The check box is drawn in the first column; a list without columns shows none.
    if (columns() > 0)
        Q_EMIT dataChanged(index(row - 1, 0), index(row - 1, 0), {Qt::CheckStateRole});
}

bool ListViewModel::selected(int row) const
{
    // The row's first cell is the one every view shows: a view that selects
    // cells rather than whole rows still selects its row with it.
    return validRow(row) && m_selection->isSelected(index(row - 1, 0));
}

void ListViewModel::setSelected(int row, bool on)
{
    if (!validRow(row))
        return;
    // Rows widens the one index to its whole row. Without a Clear flag the other rows keep their
    // selection, and select() does not move the current row.
    const auto command =
        (on ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) | QItemSelectionModel::Rows;
    m_selection->select(index(row - 1, 0), command);
}

// Reads the current index, not the selection: setSelected(row, false) on the current row leaves
// this result as it was.
int ListViewModel::selectedItem() const
{
    const QModelIndex current = m_selection->currentIndex();
    return current.isValid() ? current.row() + 1 : 0;
}

void ListViewModel::setSelectedItem(int row)
{
    if (!validRow(row)) {
        // clear() drops the current index along with the selection, so selectedItem() gives 0
        // afterwards. Passing 0 is therefore a way to choose no row.
        m_selection->clear();
        return;
    }
    m_selection->setCurrentIndex(index(row - 1, 0),
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void ListViewModel::remove(int row)
{
    if (!validRow(row))
        return;
    // The row must still be stored at the begin call and be gone by the end call. Qt shifts the
    // persistent indexes, the selection's among them, by the range announced here.
    beginRemoveRows(QModelIndex(), row - 1, row - 1);
    eraseStoredRows(row - 1, 1);
    endRemoveRows();
}

void ListViewModel::clear()
{
    if (storedRowCount() == 0)
        return;
    beginReplaceAll();
    eraseStoredRows(0, storedRowCount());
    endReplaceAll();
}

void ListViewModel::beginReplaceAll()
{
    beginResetModel();
}

void ListViewModel::endReplaceAll()
{
    // The reset ends before the selection is cleared, so whoever reacts to the selection already
    // finds the new rows in the model.
    endResetModel();
    m_selection->clear();
}

void ListViewModel::setSortKey(int key)
{
    if (key < 0)
        return;
    // The key is remembered while the list is unsorted and takes effect at the next
    // setSorted(true).
    m_sortKey = key;
    if (m_sorted)
        resort();
}

void ListViewModel::setSorted(bool sorted)
{
    // Turning sorting off leaves the rows where the last sort put them, since their earlier order
    // is not kept.
    m_sorted = sorted;
    if (m_sorted)
        resort();
}

// Sorts row positions rather than rows, then lets applyOrder() move everything once. Texts "b",
// "A", "a" give the order 1, 2, 0: "A" and "a" compare equal and stay as they were. Numbers
// compare as text too, so "10" comes before "9".
void ListViewModel::resort()
{
    const int n = storedRowCount();
    if (!m_sorted || n < 2)
        return;
    // Each text is fetched once up front, because the comparison runs far more often than there
    // are rows and a subclass may build its text on every call.
    std::vector<QString> keys(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        keys[static_cast<size_t>(i)] = cellText(i, m_sortKey);
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&keys](int a, int b) {
        return keys[static_cast<size_t>(a)].compare(keys[static_cast<size_t>(b)], Qt::CaseInsensitive) < 0;
    });
    applyOrder(order, QAbstractItemModel::VerticalSortHint);
}

void ListViewModel::applyOrder(const std::vector<int>& order, QAbstractItemModel::LayoutChangeHint hint)
{
    // The order holds each position once, so an ascending one means that nothing moves, and views
    // are spared a layout change.
    if (std::is_sorted(order.begin(), order.end()))
        return;
    const int n = static_cast<int>(order.size());
    Q_EMIT layoutAboutToBeChanged({}, hint);
    // The inverse of order: where each old row ends up. For order 2, 0, 1 it is 1, 2, 0, so an
    // index on old row 2 moves to row 0.
    std::vector<int> newPlace(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        newPlace[static_cast<size_t>(order[static_cast<size_t>(i)])] = i;
    // Taken after layoutAboutToBeChanged, when views may have saved further persistent indexes,
    // and swapped before layoutChanged, when they read them back.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& old : before)
        after.append(index(newPlace[static_cast<size_t>(old.row())], old.column()));
    reorderStoredRows(order);
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, hint);
}

void ListViewModel::removeRowSet(const std::vector<int>& rows)
{
    const int n = storedRowCount();
    std::vector<bool> gone(static_cast<size_t>(n), false);
    int removed = 0;
    for (int row : rows) {
        // Numbers out of range and repeats are passed over, so removed counts distinct rows that
        // exist.
        if (validRow(row) && !gone[static_cast<size_t>(row - 1)]) {
            gone[static_cast<size_t>(row - 1)] = true;
            ++removed;
        }
    }
    if (removed == 0)
        return;
    // The rows that stay move to the front in their order, the others behind
    // them, which then go as one block: removing them one by one would move the
    // rows behind each of them, again and again.
    std::vector<int> order;
    order.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        if (!gone[static_cast<size_t>(i)])
            order.push_back(i);
    }
    const int kept = static_cast<int>(order.size());
    for (int i = 0; i < n; ++i) {
        if (gone[static_cast<size_t>(i)])
            order.push_back(i);
    }
    applyOrder(order, QAbstractItemModel::NoLayoutChangeHint);
    // Removing rows 2 and 4 of 5 gives the order 0, 2, 4, 1, 3 with kept at 3, so positions 3 to 4
    // go as one range.
    beginRemoveRows(QModelIndex(), kept, n - 1);
    eraseStoredRows(kept, n - kept);
    endRemoveRows();
}

void ListViewModel::setFontSize(double points)
{
    if (points <= 0)
        return;
    m_fontSize = points;
    Q_EMIT fontSizeChanged(points);
}

int ListViewModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a table have no children. Qt expects 0 for them.
    return parent.isValid() ? 0 : storedRowCount();
}

int ListViewModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columns();
}

QString ListViewModel::cellText(int row0, int column0) const
{
    return column0 == 0 ? text(row0 + 1) : subItem(row0 + 1, column0);
}

QVariant ListViewModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= storedRowCount())
        return {};
    switch (role) {
    case Qt::DisplayRole: return cellText(index.row(), index.column());
    case Qt::ToolTipRole: return toolTip(index.row(), index.column());
    case Qt::AccessibleTextRole: return cellText(index.row(), index.column());
    // Without check boxes the role stays unanswered, so views draw none, although each row still
    // stores a state.
    case Qt::CheckStateRole:
        if (m_checkBoxes && index.column() == 0)
            return storedChecked(index.row()) ? Qt::Checked : Qt::Unchecked;
        return {};
    case IconKeyRole: return index.column() == 0 ? iconKey(index.row()) : QString();
    default: return {};
    }
}

bool ListViewModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::CheckStateRole || !m_checkBoxes || index.column() != 0)
        return false;
    // Only Qt::Checked counts as on; a partial check turns the row off. The edit is reported as
    // accepted even if the state was already the same.
    setChecked(index.row() + 1, value.toInt() == Qt::Checked);
    return true;
}

QVariant ListViewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columns())
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return m_columnCaptions[section];
    return {};
}

Qt::ItemFlags ListViewModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (m_checkBoxes && index.column() == 0)
        result |= Qt::ItemIsUserCheckable;
    return result;
}

QString ListViewModel::iconKey(int) const
{
    return {};
}

QString ListViewModel::toolTip(int row0, int column0) const
{
    return cellText(row0, column0);
}

// The caller must store exactly count rows, at least one, before endAppend(). With 3 rows present
// and 2 to come, the announced range is 3 to 4.
void ListViewModel::beginAppend(int count)
{
    const int first = storedRowCount();
    beginInsertRows(QModelIndex(), first, first + count - 1);
}

void ListViewModel::endAppend()
{
    endInsertRows();
}

void ListViewModel::notifyRowChanged(int row0)
{
    notifyRowsChanged(row0, row0);
}

void ListViewModel::notifyRowsChanged(int first0, int last0, const QList<int>& roles)
{
    // A list without columns has no cells to show a change in.
    if (columns() == 0)
        return;
    Q_EMIT dataChanged(index(first0, 0), index(last0, columns() - 1), roles);
}

TextListModel::TextListModel(const QString& name, bool checkBoxes, QObject* parent)
    : StoredRowsModel(name, checkBoxes, parent)
{}

// The new row goes last even in a sorted list, so the returned number holds until resort() or a
// removal moves the row.
int TextListModel::add(const QString& text, int image)
{
    beginAppend(1);
    TextRow row;
    row.text = text;
    row.image = image;
    m_rows.push_back(std::move(row));
    endAppend();
    return count();
}

QString TextListModel::text(int row) const
{
    return row >= 1 && row <= count() ? m_rows[static_cast<size_t>(row - 1)].text : QString();
}

QString TextListModel::subItem(int row, int k) const
{
    // Sub-items 1 to 6 live in array places 0 to 5; a number outside that range reads as "".
    if (row < 1 || row > count() || k < 1 || k > 6)
        return {};
    return m_rows[static_cast<size_t>(row - 1)].subItems[k - 1];
}

// The row keeps its place in a sorted list until the next resort(), even if the new text belongs
// elsewhere.
void TextListModel::setText(int row, const QString& text)
{
    if (row < 1 || row > count())
        return;
    m_rows[static_cast<size_t>(row - 1)].text = text;
    notifyRowChanged(row - 1);
}

void TextListModel::setSubItem(int row, int k, const QString& text)
{
    if (row < 1 || row > count() || k < 1 || k > 6)
        return;
    m_rows[static_cast<size_t>(row - 1)].subItems[k - 1] = text;
    notifyRowChanged(row - 1);
}

int TextListModel::image(int row) const
{
    return row >= 1 && row <= count() ? m_rows[static_cast<size_t>(row - 1)].image : 0;
}

void TextListModel::setImageKey(int image, const QString& key)
{
    if (image < 1)
        return;
    // Image numbers may be given in any sequence: setting image 3 first fills places 1 and 2 with
    // empty keys, which show no icon.
    while (m_imageKeys.size() < image)
        m_imageKeys.append(QString());
    m_imageKeys[image - 1] = key;
}

// The row is not checked here; data() has done so before it asks. Image 0, the default, and
// numbers without a key give "".
QString TextListModel::iconKey(int row0) const
{
    const int image = m_rows[static_cast<size_t>(row0)].image;
    return image >= 1 && image <= m_imageKeys.size() ? m_imageKeys[image - 1] : QString();
}
