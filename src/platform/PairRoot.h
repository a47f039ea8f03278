#pragma once

#include "platform/Failure.h"

#include <QByteArray>

// Whether a pair's own folder may be used as it is reached now. Below a
// pair's folders no link is followed (platform/FolderPath.h); the folders
// themselves are checked here, where another user could redirect a run: when
// the program runs as root (a nightly job over people's folders), or over a
// folder that belongs to another user. Then the folder is refused, with the
// reason, when it is reached through a symbolic link that belongs to someone
// else than root and the user the program runs as (whoever owns a link, or
// the folder it lies in, can point it anywhere, at a folder only root may
// write, say), or through a folder that belongs to someone else than root,
// that user and the folder's own owner. Otherwise, and for a user's runs
// over their own folders, nothing is refused.
MaybeFailure CheckPairRoot(const QByteArray& root);
