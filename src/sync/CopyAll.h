#pragma once

#include <QString>

class Session;

// Copy All: every file and sub-folder of each entry's folder copied to the other
// side, without comparing. code "ST" copies source to target, "TS" target to source.
void CopyAllFolders(Session& session, const QString& code);

void STMnu(Session& session);
void TSMnu(Session& session);
void STOnlyMnu(Session& session);
void TSOnlyMnu(Session& session);
