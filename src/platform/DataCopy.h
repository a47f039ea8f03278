#pragma once

#include "platform/Failure.h"

#include <memory>

// Copies a file's data from one open file to the end of another: through the
// kernel's copy offload (copy_file_range) where the file systems allow it, by
// reading and writing otherwise. One copier serves a whole run: it keeps its
// buffer, and learns once that the offload is missing.
class DataCopier
{
public:
    MaybeFailure copy(int in, int out);

private:
    std::unique_ptr<char[]> m_buffer;
    bool m_rangeWorks = true;
};
