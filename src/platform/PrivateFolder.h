#pragma once

#include "platform/Failure.h"

#include <QString>

// The folders where the program keeps its state (the sync memory, the run
// locks, the trusted profiles) and the files in them are trusted only when
// they are the user's own, as OpenSSH trusts ~/.ssh: owned by the user the
// program runs as, writable by nobody else, and no symbolic link. Another
// user who made the folder first, or put a database there, could otherwise
// make a run delete what it never should.

// $XDG_STATE_HOME/velmora (~/.local/state/velmora when unset).
QString ProgramStateFolder();

// Makes folder (and any missing folder above it) with the user's rights
// only, then checks it.
MaybeFailure MakePrivateFolder(const QString& folder);

// Whether folder, or file (a missing file is fine), is the user's own, with
// the reason why not.
MaybeFailure CheckPrivateFolder(const QString& folder);
MaybeFailure CheckPrivateFile(const QString& file);
