#pragma once

#include "platform/Failure.h"

#include <QtGlobal>

#include <functional>
#include <memory>

// Copies a file's data from one open file into another, new and empty one:
// through the kernel's copy offload (copy_file_range) where the file systems
// allow it, by reading and writing otherwise. A sparse file stays sparse: only
// its data is copied, and its holes stay holes. One copier serves a whole run:
// it keeps its buffer, and learns once that the offload is missing.
class DataCopier
{
public:
    // sizeBytes and allocatedBytes are the source's, as fstat gave them: a
    // file with fewer blocks than its size has holes.
    MaybeFailure copy(int in, int out, qint64 sizeBytes, qint64 allocatedBytes);
    // Told of the bytes as they are written, a piece at a time (none: no
    // telling, and the kernel copies in the largest pieces).
    void onWritten(std::function<void(qint64 bytes)> written) { m_written = std::move(written); }
    // Tells of bytes that another copier wrote on this one's behalf.
    void tell(qint64 bytes)
    {
        if (m_written && bytes > 0)
            m_written(bytes);
    }

private:
    // The bytes [offset, end) at the same offsets (end -1: to the end of the file).
    MaybeFailure copyRange(int in, int out, qint64 offset, qint64 end);
    MaybeFailure copyRangeByReading(int in, int out, qint64 offset, qint64 end);
    MaybeFailure copySparse(int in, int out, qint64 sizeBytes);
    MaybeFailure writeZeros(int out, qint64 offset, qint64 end);

    std::unique_ptr<char[]> m_buffer;
    bool m_rangeWorks = true;
    std::function<void(qint64)> m_written;
};
