// The list contract every list keeps: rows from 1 in the order added, cells
// stored exactly, check and selected states, the current row, columns, and
// keeping the rows sorted by a column's text.
#include "TestEnvironment.h"
#include "session/ListViewModel.h"

#include <QSignalSpy>
#include <QTest>

// Holds list models to the rules that the commands and views build on, using TextListModel objects
// that each test makes for itself, so no state passes between tests. Most tests go through the
// list's own calls, which count rows from 1. Some reach the same rows through Qt's model
// interface, which counts from 0, to show that both sides see the same state. Sorting takes
// separate steps: a key has no effect until sorting is turned on, and a row added later stays at
// the end until resort() runs.
class ListModelTest : public QObject
{
    Q_OBJECT
public:
    static void initMain() { TestEnvironment::isolate(); }

private:
    // A list of two columns with rows "text|sub-item 1", in order.
    static void fill(TextListModel& list, const QStringList& rows)
    {
        // Columns are added only once, so a second fill() of the same list adds rows without
        // doubling the columns.
        if (list.columns() == 0) {
            list.addColumn(QStringLiteral("Text"), 100);
            list.addColumn(QStringLiteral("Sub"), 100);
        }
        for (const QString& row : rows) {
            const QStringList cells = row.split(QLatin1Char('|'));
            const int n = list.add(cells.value(0));
            // value() gives an empty string where the row text has no "|", so "b" makes a row with
            // an empty sub-item 1. n is the row number that add() returned.
            list.setSubItem(n, 1, cells.value(1));
        }
    }

    static QStringList texts(const ListViewModel& list)
    {
        QStringList result;
        for (int i = 1; i <= list.count(); ++i)
            result << list.text(i);
        return result;
    }

private Q_SLOTS:
    void rowsCountFromOneInTheOrderAdded()
    {
        TextListModel list(QStringLiteral("ErrorsList"), false);
        fill(list, {"b", "a", "c"});
        QCOMPARE(list.count(), 3);
        QCOMPARE(texts(list), (QStringList{"b", "a", "c"}));
        list.remove(2);
        QCOMPARE(texts(list), (QStringList{"b", "c"}));
        // Two rows are left, so 0 and 3 lie just outside the range on either side. Removing them
        // must do nothing, and reading them gives an empty text.
        list.remove(0);
        list.remove(3);
        QCOMPARE(list.count(), 2);
        QCOMPARE(list.text(0), QString());
        QCOMPARE(list.text(3), QString());
        list.clear();
        QCOMPARE(list.count(), 0);
    }

    void cellsAreStoredExactly()
    {
        // This list has no columns at all, and its cells must be kept all the same. The spaces at
        // both ends would reveal any trimming.
        TextListModel list(QStringLiteral("ProfileList"), false);
        const int row = list.add(QStringLiteral("  /a b/ "));
        for (int k = 1; k <= 6; ++k)
            list.setSubItem(row, k, QStringLiteral(" %1 ").arg(k));
        QCOMPARE(list.text(row), QStringLiteral("  /a b/ "));
        for (int k = 1; k <= 6; ++k)
            QCOMPARE(list.subItem(row, k), QStringLiteral(" %1 ").arg(k));
        QCOMPARE(list.subItem(row, 7), QString());
        // Sub-items start at 1. Index 0 does not lead to the row's own text but gives an empty
        // string, like an index that was never set.
        QCOMPARE(list.subItem(row, 0), QString());
    }

    void columnsWithWidthsInTwips()
    {
        TextListModel list(QStringLiteral("ListView1"), true);
        list.addColumn(QStringLiteral("Name"), 1860);
        list.addColumn(QStringLiteral("CopyOrNot"), 0);
        // Created after the columns are added, so it counts only the width changes made below.
        QSignalSpy widths(&list, &ListViewModel::columnWidthChanged);
        QCOMPARE(list.columns(), 2);
        QCOMPARE(list.columnCaption(1), QStringLiteral("Name"));
        // Qt's header sections count from 0, so section 1 is the list's column 2.
        QCOMPARE(list.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("CopyOrNot"));
        list.setColumnWidth(1, 2000);
        QCOMPARE(list.columnWidth(1), 2000.0);
        // A negative width and a column that does not exist are both ignored without a signal, so
        // the spy has counted only the change to 2000.
        list.setColumnWidth(1, -5);
        list.setColumnWidth(3, 10);
        QCOMPARE(list.columnWidth(1), 2000.0);
        QCOMPARE(widths.count(), 1);
        // Width 0 hides a column but keeps its cells.
        const int row = list.add(QStringLiteral("x"));
        list.setSubItem(row, 1, QStringLiteral("1"));
        QCOMPARE(list.data(list.index(0, 1), Qt::DisplayRole).toString(), QStringLiteral("1"));
    }

    void checkMarksOnlyWhereTheListHasCheckBoxes()
    {
        TextListModel checkable(QStringLiteral("ListView1"), true);
        TextListModel plain(QStringLiteral("ErrorsList"), false);
        fill(checkable, {"a|1"});
        fill(plain, {"a|1"});
        QVERIFY(checkable.flags(checkable.index(0, 0)) & Qt::ItemIsUserCheckable);
        // Only the first cell of a row carries the check box, even in a list that has them.
        QVERIFY(!(checkable.flags(checkable.index(0, 1)) & Qt::ItemIsUserCheckable));
        QVERIFY(!(plain.flags(plain.index(0, 0)) & Qt::ItemIsUserCheckable));
        QCOMPARE(checkable.data(checkable.index(0, 0), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        // An invalid value, unlike Qt::Unchecked, tells a view to draw no check box.
        QVERIFY(!plain.data(plain.index(0, 0), Qt::CheckStateRole).isValid());

        // A view's click arrives as setData.
        QVERIFY(checkable.setData(checkable.index(0, 0), Qt::Checked, Qt::CheckStateRole));
        QVERIFY(checkable.checked(1));
        QVERIFY(!plain.setData(plain.index(0, 0), Qt::Checked, Qt::CheckStateRole));
        checkable.setChecked(1, false);
        QVERIFY(!checkable.checked(1));
        // There is no row 2; the call must neither fail nor create a mark.
        checkable.setChecked(2, true);
        QVERIFY(!checkable.checked(2));
    }

    void selectedStateAndCurrentRow()
    {
        TextListModel list(QStringLiteral("ListView2"), true);
        fill(list, {"a", "b", "c"});
        QCOMPARE(list.selectedItem(), 0);
        list.setSelectedItem(2);
        QCOMPARE(list.selectedItem(), 2);
        QVERIFY(list.selected(2));
        QVERIFY(!list.selected(1));
        // Adds row 3 to the selection and leaves row 2 selected. Selection and current row are
        // separate: row 2 is deselected next and still stays the current row.
        list.setSelected(3, true);
        QVERIFY(list.selected(2) && list.selected(3));
        list.setSelected(2, false);
        QVERIFY(!list.selected(2));
        QCOMPARE(list.selectedItem(), 2);
        // Removing a row moves the later rows' states up with them.
        list.remove(1);
        QVERIFY(list.selected(2));
        QCOMPARE(list.text(2), QStringLiteral("c"));
        // 0 means no current row, and setting it also clears the selection of row 2.
        list.setSelectedItem(0);
        QCOMPARE(list.selectedItem(), 0);
        QVERIFY(!list.selected(2));
    }

    // A view that selects cells, not rows, selects the row whose first cell
    // (the one every view shows) it selected; another cell alone does not.
    void rowIsSelectedWithItsFirstCell_data()
    {
        QTest::addColumn<int>("column"); // the cell's column, 0-based
        QTest::addColumn<bool>("selected");
        QTest::newRow("the first cell") << 0 << true;
        QTest::newRow("the second cell alone") << 1 << false;
    }

    void rowIsSelectedWithItsFirstCell()
    {
        QFETCH(int, column);
        QFETCH(bool, selected);
        TextListModel list(QStringLiteral("ProfileList"), false);
        fill(list, {"a|1", "b|2"});
        // The model index counts from 0, so index row 1 is the list's row 2, the one checked
        // below.
        list.selectionModel()->select(list.index(1, column), QItemSelectionModel::ClearAndSelect);
        QCOMPARE(list.selected(2), selected);
        QVERIFY(!list.selected(1));
        list.setSelected(2, false);
        QVERIFY(!list.selected(2));
    }

    void sortKeyAloneReordersNothing()
    {
        TextListModel list(QStringLiteral("ListView1"), true);
        fill(list, {"b|2", "a|1"});
        list.setSortKey(1);
        QCOMPARE(list.sortKey(), 1);
        QCOMPARE(texts(list), (QStringList{"b", "a"}));
        // A negative key is refused and the earlier key 1 stays.
        list.setSortKey(-1);
        QCOMPARE(list.sortKey(), 1);
    }

    // Sorted by the key column's text, ascending, letter case ignored, equal texts in their old order.
    void sortedListsOrderByTheKeyColumn_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QStringList>("order");
        // With case ignored, "banana" and "Banana" are equal and keep the order in which they were
        // added.
        QTest::newRow("text") << 0 << QStringList{"apple", "banana", "Banana", "cherry"};
        QTest::newRow("sub-item 1") << 1 << QStringList{"cherry", "banana", "Banana", "apple"};
        // Nothing was stored in sub-item 5, so all keys are empty and equal, and the rows must
        // stay exactly as added.
        QTest::newRow("a column no row fills") << 5 << QStringList{"banana", "cherry", "Banana", "apple"};
    }

    void sortedListsOrderByTheKeyColumn()
    {
        QFETCH(int, key);
        QFETCH(QStringList, order);
        TextListModel list(QStringLiteral("ListView1"), true);
        fill(list, {"banana|2", "cherry|1", "Banana|2", "apple|3"});
        list.setSortKey(key);
        list.setSorted(true);
        QCOMPARE(texts(list), order);
    }

    void resortKeepsStatesWithTheirRows()
    {
        TextListModel list(QStringLiteral("ListView1"), true);
        fill(list, {"b", "a"});
        list.setSorted(true);
        // Even in a sorted list add() puts the row at the end, so n is 3 and stays valid for the
        // calls that follow.
        const int n = list.add(QStringLiteral("0"));
        list.setChecked(n, true);
        list.setSelectedItem(n);
        list.setSelected(1, true); // "a"
        QCOMPARE(texts(list), (QStringList{"a", "b", "0"}));

        list.resort();

        // Row 3 ("0") moves to 1, "a" from 1 to 2 and "b" from 2 to 3. The check mark, the current
        // row and the selection must follow the rows, not stay with the numbers.
        QCOMPARE(texts(list), (QStringList{"0", "a", "b"}));
        QVERIFY(list.checked(1));
        QVERIFY(!list.checked(2));
        QCOMPARE(list.selectedItem(), 1);
        QVERIFY(list.selected(1));
        QVERIFY(list.selected(2));
        QVERIFY(!list.selected(3));
    }

    void removingASetOfRowsKeepsTheOthersAndTheirStates()
    {
        TextListModel list(QStringLiteral("ListView1"), true);
        fill(list, {"a", "b", "c", "d", "e", "f"});
        list.setChecked(4, true);  // "d"
        list.setSelected(6, true); // "f"
        list.setSelectedItem(4);
        list.setSelected(6, true);
        QSignalSpy removals(&list, &QAbstractItemModel::rowsRemoved);

        // The set may be unordered, hold duplicates and name rows that don't exist. Here 0 and 9
        // are ignored and 3 counts once, so rows 1, 3 and 5 go: "a", "c" and "e".
        list.removeRowSet({5, 1, 3, 3, 0, 9});

        QCOMPARE(texts(list), (QStringList{"b", "d", "f"}));
        // The three rows are not adjacent, yet the removal must be announced by a single
        // rowsRemoved signal.
        QCOMPARE(removals.count(), 1);
        QVERIFY(!list.checked(1));
        QVERIFY(list.checked(2));
        // "d" was row 4 and is now row 2; "f" was row 6 and is now row 3.
        QCOMPARE(list.selectedItem(), 2);
        QVERIFY(list.selected(3));
        QVERIFY(!list.selected(1));

        // An empty set changes nothing, and removing a row behind the current one leaves the
        // current row at 2.
        list.removeRowSet({});
        list.removeRowSet({3});
        QCOMPARE(texts(list), (QStringList{"b", "d"}));
        QCOMPARE(list.selectedItem(), 2);
    }

    // Without setSorted(true), resort() must leave the rows in the order added, even though "b"
    // before "a" is not sorted.
    void unsortedListIgnoresResort()
    {
        TextListModel list(QStringLiteral("ListView2"), true);
        fill(list, {"b", "a"});
        list.resort();
        QCOMPARE(texts(list), (QStringList{"b", "a"}));
    }
};

QTEST_GUILESS_MAIN(ListModelTest)
#include "tst_listmodel.moc"
