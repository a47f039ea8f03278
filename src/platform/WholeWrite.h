#pragma once

#include "platform/Failure.h"

#include <QByteArray>
#include <QString>

class QFileDevice;

// Writes all of data to a file opened Unbuffered; nothing once the system took
// every byte, else its reason ("No space left on device", "File too
// large"). A short write is tried again for the rest, since only the failing
// call names the reason. For QSaveFile this check belongs before commit(),
// which would otherwise rename an incomplete file into place.
MaybeFailure WriteWhole(QFileDevice& file, const QByteArray& data);
