#include "platform/DataCopy.h"

#include <QtGlobal>

#include <cerrno>
#include <cstddef>
#include <sys/types.h>
#include <unistd.h>

namespace {

constexpr size_t BufferSize = 1 << 20;
constexpr size_t RangeChunk = size_t(1) << 30;

} // namespace

MaybeFailure DataCopier::copy(int in, int out)
{
    qint64 total = 0;
    bool fallback = !m_rangeWorks;
    while (!fallback) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, RangeChunk, 0);
        if (n > 0) {
            total += n;
            continue;
        }
        if (n == 0) {
            // End of file; a file the kernel cannot copy this way (some
            // pseudo file systems) also reports 0 at once: read it instead.
            if (total > 0)
                return std::nullopt;
            fallback = true;
            break;
        }
        if (errno == EINTR)
            continue;
        if (total == 0 && (errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP || errno == ENOSYS)) {
            if (errno == ENOSYS)
                m_rangeWorks = false;
            fallback = true;
            break;
        }
        return Failure::fromErrno(errno);
    }
    if (!m_buffer)
        m_buffer = std::make_unique<char[]>(BufferSize);
    char* buffer = m_buffer.get();
    for (;;) {
        const ssize_t n = ::read(in, buffer, BufferSize);
        if (n == 0)
            return std::nullopt;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Failure::fromErrno(errno);
        }
        ssize_t done = 0;
        while (done < n) {
            const ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                return Failure::fromErrno(errno);
            }
            done += w;
        }
    }
}
