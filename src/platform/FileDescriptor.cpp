/*
 * Closes the descriptor held before taking over another one.
 */
#include "platform/FileDescriptor.h"

#include <unistd.h>

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept
{
    if (this != &other)
        reset(other.release());
    return *this;
}

void FileDescriptor::reset(int fd)
{
    // Descriptor 0 is valid; only negative means none.
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}
