#pragma once

#include "platform/Failure.h"

#include <QByteArray>

// Moves a file (absolute path) to the desktop's Trash by the freedesktop.org
// Trash rules: the home Trash ($XDG_DATA_HOME/Trash) for a file on its file
// system, else the Trash at the top of the file's own file system (.Trash/UID
// or .Trash-UID), never a copy across file systems. An info file beside it
// tells a file manager where to restore it; the name is kept byte for byte.
// Fails where no Trash can be had for the file: the caller then asks before
// deleting it for good.
MaybeFailure MoveToTrash(const QByteArray& path);
