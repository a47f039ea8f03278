#pragma once

#include "platform/Failure.h"

#include <QByteArray>

// A folder of a pair with sync memory is told by a small file at its top,
// holding a random name the record keeps, also where its file system cannot
// be told apart from another by a UUID (FAT through its FUSE driver, a
// share, tmpfs): last week's stick at the same mount point holds another
// name, or none. The file is no file of the pair: it is never listed,
// copied or deleted.
inline constexpr char RootMarkerName[] = ".velmora-root";

// The mark at the top of root; empty when it has none (or one that is not a
// mark of the program's).
QByteArray ReadRootMarker(const QByteArray& root);

// Puts a new mark at the top of root, unless one is there; *mark is the one
// there now.
MaybeFailure MakeRootMarker(const QByteArray& root, QByteArray* mark);
