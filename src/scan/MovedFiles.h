#pragma once

#include "memory/Record.h"
#include "reconcile/Guards.h"
#include "scan/FileTable.h"

#include <cstdint>
#include <memory>
#include <vector>

// Files the record knows that a side no longer holds at their recorded
// path, found again on that side under another path: a file of the same
// number (inode), size and time at a path the record does not know. Only
// where the side's file system keeps a file's number from one mount to the
// next (platform/FileSystem.h, KeepsFileNumbers); elsewhere nothing is
// found, and such a file counts as gone.
struct MovedFiles
{
    struct Found
    {
        uint32_t record = 0; // the file in the record
        uint32_t row = 0;    // its row at the new path, in the moving side's table
    };
    std::vector<Found> onSource;
    std::vector<Found> onTarget;

    bool empty() const { return onSource.empty() && onTarget.empty(); }
};

// The moved files of one side: table and places are that side's.
std::vector<MovedFiles::Found> FindMovedFiles(const RecordTable& record, bool source, const FileTable& table,
                                              const RecordPlaces& places);

// The places with each moved file found, as far as the guards are concerned:
// a file found again under its new name is not lost.
std::shared_ptr<const RecordPlaces> PlacesWithMovedFiles(const std::shared_ptr<const RecordPlaces>& places,
                                                         const std::vector<MovedFiles::Found>& moved);
