#include "sync/Synchronize.h"

#include "app/Session.h"

void SyncCmd(Session&) {}
void CopyListFiles(Session&, ResultListModel&) {}
void MakeFolderPath(const QByteArray&) {}
void ShowErrorsMnu(Session& session)
{
    session.host().showErrorList();
}
