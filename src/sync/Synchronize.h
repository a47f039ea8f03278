#pragma once

#include <QByteArray>

class Session;

// The Synchronize command: copies the checked rows of ListView1 from source to
// target and of ListView2 from target to source, gathering failed copies in the
// error list.
void SynchronizeUpdatedFiles(Session& session);

// Creates every folder along path, one level at a time, ignoring failures.
void MakeFolderPath(const QByteArray& path);

// Show Errors: the error window, modally.
void ShowErrors(Session& session);
