#pragma once

#include <QString>

// The one spelling of a profile's path that keys everything kept for it (its
// sync memory, its versions, its run lock): absolute, with every symbolic
// link resolved, so that `cd ~/profiles && velmora-cli sync daily.pfl`
// through a link and the window's ~/profiles/daily.pfl name one profile. A
// path that does not exist (yet) is made absolute and cleaned only.
QString CanonicalProfilePath(const QString& path);
