#pragma once

#include "platform/FileSystem.h"
#include "platform/FolderWalk.h"
#include "scan/Enumeration.h"
#include "scan/FileTable.h"

#include <QByteArray>

class ByteChannel;

// The near side's requests about a far folder and the reading of their
// answers. A request is sent at once and its answer read later, in the order
// the requests went: a scan can ask for the folder's state and its walk in
// one go, and wait once.

// What the far side tells of the folder it serves.
struct FarRootState
{
    bool exists = false;
    bool isFolder = false;
    FolderIdentity identity;
    TimeKeeping timeKeeping;
    bool keepsFileNumbers = false;
    int error = 0; // why it does not exist, or cannot be looked at
};

MaybeFailure RequestRootState(ByteChannel& channel);
MaybeFailure ReceiveRootState(ByteChannel& channel, FarRootState& state);

// A walk of the folder relative names below the far root ("" for the root
// itself), of its sub-folders too with subFolders; links are kept as they
// are when keepLinks is set.
MaybeFailure RequestWalk(ByteChannel& channel, const QByteArray& relative, bool subFolders, bool keepLinks);
// Reads the walk's answer into table (one row for every file, each with
// copyOrNot) and report, as a local walk of the same folder would fill them
// with every file wanted: the same rows in the same order, the same folders
// passed over. The table keeps its walk style (links as they are, empty
// folders noted). Only a walk read whole to its end is put into table and
// report; a conversation that breaks before leaves both as they were, and
// a far side that refuses the walk gives its reason. *folderOpened tells
// whether the folder could be opened at all, and *error why not.
MaybeFailure ReceiveWalk(ByteChannel& channel, FileTable& table, EnumerationReport& report, int16_t copyOrNot,
                         bool* folderOpened, int* error = nullptr);
