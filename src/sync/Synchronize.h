#pragma once

#include <QByteArray>

class ResultListModel;
class Session;

// The Synchronize command: copies the checked rows of ListView1 from source to
// target and of ListView2 from target to source, gathering failed copies in the
// error list.
void SynchronizeUpdatedFiles(Session& session);

// The folder pass and then the copy pass over one result list.
void CopyListFiles(Session& session, ResultListModel& list);

// Creates every folder along path, one level at a time, ignoring failures.
void MakeFolderPath(const QByteArray& path);

// Show Errors: the error window, modally.
void ShowErrors(Session& session);
