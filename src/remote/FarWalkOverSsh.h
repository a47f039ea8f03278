#pragma once

#include "scan/FarWalkSource.h"

// The scan's far walks over ssh: a folder text that ParseFolderText reads as
// far is walked by `velmora-cli serve` on that computer, one conversation a
// walk.
class FarWalkOverSsh : public FarWalkSource
{
public:
    bool isFar(const QString& folderText) const override;
    MaybeFailure walk(Session& session, const QString& folderText, bool subFolders, FileTable& table,
                      EnumerationReport& report, int16_t copyOrNot, FarRootFound* root) override;
};

// Installs FarWalkOverSsh for the scans of this process.
void InstallFarWalkOverSsh();
