#include "platform/DataCopy.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

constexpr size_t BufferSize = 1 << 20;
constexpr qint64 RangeChunk = qint64(1) << 30;
// Pieces small enough for a progress bar to move within a large file.
constexpr qint64 ToldChunk = qint64(8) << 20;

} // namespace

MaybeFailure DataCopier::copy(int in, int out, qint64 sizeBytes, qint64 allocatedBytes)
{
    if (allocatedBytes < sizeBytes)
        return copySparse(in, out, sizeBytes);
    // Up to the size seen, without a last call to find the end: a file that
    // grows meanwhile is caught by the check after the copy.
    return copyRange(in, out, 0, sizeBytes > 0 ? sizeBytes : -1);
}

// Only the data regions are copied, each to the same place; the holes between
// them are left unwritten, and the size is set at the end, so that a hole at
// the end is one too.
MaybeFailure DataCopier::copySparse(int in, int out, qint64 sizeBytes)
{
    qint64 offset = 0;
    while (offset < sizeBytes) {
        const off_t data = ::lseek(in, offset, SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO) // nothing but a hole from here on
                break;
            // A file system that cannot tell holes: the whole file, as it reads.
            if (offset == 0 && (errno == EINVAL || errno == EOPNOTSUPP))
                return copyRange(in, out, 0, -1);
            return Failure::fromErrno(errno);
        }
        const off_t hole = ::lseek(in, data, SEEK_HOLE);
        if (hole < 0)
            return Failure::fromErrno(errno);
        if (MaybeFailure failure = copyRange(in, out, data, hole))
            return failure;
        offset = hole;
    }
    if (::ftruncate(out, sizeBytes) == 0)
        return std::nullopt;
    // Some drivers cannot lengthen a file without writing it (fusefat says
    // "Operation not permitted"): the hole at the end is written as zeros.
    const int error = errno;
    struct stat st
    {
    };
    if ((error != EPERM && error != EOPNOTSUPP && error != EINVAL) || ::fstat(out, &st) != 0 ||
        st.st_size >= sizeBytes)
        return Failure::fromErrno(error);
    return writeZeros(out, st.st_size, sizeBytes);
}

MaybeFailure DataCopier::writeZeros(int out, qint64 offset, qint64 end)
{
    if (!m_buffer)
        m_buffer = std::make_unique<char[]>(BufferSize);
    std::memset(m_buffer.get(), 0, BufferSize);
    while (offset < end) {
        const size_t want = static_cast<size_t>(qMin<qint64>(BufferSize, end - offset));
        const ssize_t w = ::pwrite(out, m_buffer.get(), want, offset);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return Failure::fromErrno(errno);
        }
        offset += w;
        if (m_written)
            m_written(w);
    }
    return std::nullopt;
}

MaybeFailure DataCopier::copyRange(int in, int out, qint64 offset, qint64 end)
{
    const qint64 start = offset;
    while (m_rangeWorks && (end < 0 || offset < end)) {
        loff_t inAt = offset;
        loff_t outAt = offset;
        const qint64 chunk = m_written ? ToldChunk : RangeChunk;
        const qint64 want = end < 0 ? chunk : qMin(chunk, end - offset);
        const ssize_t n = ::copy_file_range(in, &inAt, out, &outAt, static_cast<size_t>(want), 0);
        if (n > 0) {
            offset += n;
            if (m_written)
                m_written(n);
            continue;
        }
        if (n == 0) {
            // End of file; a file the kernel cannot copy this way (some
            // pseudo file systems) also reports 0 at once: read it instead.
            if (offset > start)
                return std::nullopt;
            break;
        }
        if (errno == EINTR)
            continue;
        if (offset == start &&
            (errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP || errno == ENOSYS)) {
            if (errno == ENOSYS)
                m_rangeWorks = false;
            break;
        }
        return Failure::fromErrno(errno);
    }
    if (end >= 0 && offset >= end)
        return std::nullopt;
    return copyRangeByReading(in, out, offset, end);
}

MaybeFailure DataCopier::copyRangeByReading(int in, int out, qint64 offset, qint64 end)
{
    if (!m_buffer)
        m_buffer = std::make_unique<char[]>(BufferSize);
    char* buffer = m_buffer.get();
    while (end < 0 || offset < end) {
        const size_t want =
            end < 0 ? BufferSize : static_cast<size_t>(qMin<qint64>(BufferSize, end - offset));
        const ssize_t n = ::pread(in, buffer, want, offset);
        if (n == 0)
            return std::nullopt;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Failure::fromErrno(errno);
        }
        ssize_t done = 0;
        while (done < n) {
            const ssize_t w = ::pwrite(out, buffer + done, static_cast<size_t>(n - done), offset + done);
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                return Failure::fromErrno(errno);
            }
            done += w;
        }
        offset += n;
        if (m_written)
            m_written(n);
    }
    return std::nullopt;
}
