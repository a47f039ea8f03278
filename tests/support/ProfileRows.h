#pragma once

#include <QStringList>

class TextListModel;

// The seven cells of one row of a profile list, from the source folder to the
// last direction switch.
QStringList rowCells(const TextListModel& list, int row);
