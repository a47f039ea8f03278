#pragma once

#include <QString>

class Session;

// Copy All: every file and sub-folder of each entry's folder copied to the other
// side, without comparing. code "ST" copies source to target, "TS" target to source.
void CopyAllFolders(Session& session, const QString& code);

void CopyAllSourcesToTargets(Session& session);
void CopyAllTargetsToSources(Session& session);
void CopyAllSourceToTargetOfSelectedEntries(Session& session);
void CopyAllTargetToSourceOfSelectedEntries(Session& session);
