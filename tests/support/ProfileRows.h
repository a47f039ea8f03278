#pragma once

#include <QByteArray>
#include <QStringList>

class TextListModel;

// The seven cells of one row of a profile list, from the source folder to the
// last direction switch.
QStringList rowCells(const TextListModel& list, int row);

// A record of a profile file built by hand from the record layout, not by the
// writer under test: each text padded with blanks at its offset (or cut to its
// width), then the three flags, 16-bit little-endian.
QByteArray handRecord(const QByteArray& source, const QByteArray& target, const QByteArray& include,
                      const QByteArray& exclude, qint16 sub, qint16 st, qint16 ts,
                      const QByteArray& version = "2.1");
