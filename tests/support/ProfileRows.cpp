/*
 * Flattens a list row into strings and assembles profile records byte by byte, so tests can
 * compare both with expected values.
 */
#include "ProfileRows.h"

#include "session/ListViewModel.h"

#include <algorithm>

QStringList rowCells(const TextListModel& list, int row)
{
    QStringList cells{list.text(row)};
    for (int k = 1; k <= 6; ++k)
        cells << list.subItem(row, k);
    return cells;
}

QByteArray handRecord(const QByteArray& source, const QByteArray& target, const QByteArray& include,
                      const QByteArray& exclude, qint16 sub, qint16 st, qint16 ts, const QByteArray& version)
{
    QByteArray record;
    auto field = [&record](const QByteArray& text, int width) {
        record += text.left(width);
        // With width 20, "2.1" gets 17 blanks; a text of 20 bytes or more gets none.
        record += QByteArray(width - std::min<int>(width, int(text.size())), ' ');
    };
    field(version, 20);
    field(source, 300);
    field(target, 300);
    field(include, 300);
    field(exclude, 300);
    for (qint16 flag : {sub, st, ts}) {
        // Low byte first: 1 becomes 01 00 and -1 becomes ff ff.
        record += char(flag & 0xff);
        record += char((flag >> 8) & 0xff);
    }
    return record;
}
