#pragma once

#include "platform/Failure.h"
#include "platform/FileSystem.h"
#include "scan/Enumeration.h"
#include "scan/FileTable.h"

#include <QString>

#include <memory>

class Session;

// What the far side told of the folder it walked.
struct FarRootFound
{
    TimeKeeping timeKeeping;
    bool keepsFileNumbers = false;
};

// Walks folders on other computers for the scan. The scan lies below the
// layer that talks to them, so the faces install the one that does
// (remote/FarWalkOverSsh.h) when they start; without one, every folder text
// is a folder on this computer.
class FarWalkSource
{
public:
    virtual ~FarWalkSource();
    // Whether the entry's folder text names a folder on another computer.
    virtual bool isFar(const QString& folderText) const = 0;
    // Walks the far folder of folderText (with subFolders, its sub-folders
    // too) into table, each row with copyOrNot, and report, as a local walk
    // fills them with every file wanted; root tells what the far side said
    // of its file system. A folder that cannot be reached, that does not
    // exist or is no folder there is a failure whose text says why (ssh's
    // own words where it is ssh that failed); table and report are then left
    // as they were.
    virtual MaybeFailure walk(Session& session, const QString& folderText, bool subFolders, FileTable& table,
                              EnumerationReport& report, int16_t copyOrNot, FarRootFound* root) = 0;
};

// The source the scan uses from now on (null: none).
void InstallFarWalkSource(std::shared_ptr<FarWalkSource> source);
FarWalkSource* InstalledFarWalkSource();
// Whether text names a folder on another computer, as the installed source
// reads it; false when none is installed.
bool IsFarFolderText(const QString& text);

// The rows of a far walk that a local walk with these patterns and excludes
// would have listed: gathered per pattern, in pattern order, the walk's own
// order within each.
FileTable WantedRowsOf(const FileTable& walked, const SearchPatterns& patterns, const ExcludeList& excludes);
