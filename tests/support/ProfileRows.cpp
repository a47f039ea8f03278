#include "ProfileRows.h"

#include "session/ListViewModel.h"

QStringList rowCells(const TextListModel& list, int row)
{
    QStringList cells{list.text(row)};
    for (int k = 1; k <= 6; ++k)
        cells << list.subItem(row, k);
    return cells;
}
