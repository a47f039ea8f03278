/*
 * Reads and creates the marker file at the top of a folder. MakeRootMarker first asks
 * ReadRootMarker and keeps a mark already there; otherwise it writes a random one. When it fails,
 * *mark is left empty.
 */
#include "platform/RootMarker.h"

#include "platform/FileDescriptor.h"
#include "platform/FileSystem.h"

#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr qsizetype MarkLength = 32;

bool isMark(const QByteArray& text)
{
    if (text.size() != MarkLength)
        return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

} // namespace

QByteArray ReadRootMarker(const QByteArray& root)
{
    const FileDescriptor folder(::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid())
        return {};
    // O_NONBLOCK keeps the open from waiting if the name is a pipe.
    const FileDescriptor file(
        ::openat(folder.get(), RootMarkerName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.valid())
        return {};
    // Room for the 32 digits, the newline and one byte more, so that longer text shows and fails
    // isMark.
    char text[MarkLength + 2] = {};
    const ssize_t got = ::read(file.get(), text, sizeof text);
    if (got < MarkLength)
        return {};
    const QByteArray mark = QByteArray(text, qsizetype(got)).trimmed();
    return isMark(mark) ? mark : QByteArray();
}

MaybeFailure MakeRootMarker(const QByteArray& root, QByteArray* mark)
{
    *mark = ReadRootMarker(root);
    if (!mark->isEmpty())
        return std::nullopt;
    QByteArray made;
    // Four rounds of eight digits make 32. The padding matters: 0x1f becomes 0000001f, and a
    // shorter mark would be refused by isMark.
    for (int i = 0; i < MarkLength / 8; ++i)
        made += QByteArray::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, '0');
    const FileDescriptor folder(::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid())
        return Failure::fromErrno(errno);
    const FileDescriptor file(
        ::openat(folder.get(), RootMarkerName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!file.valid()) {
        // Kept now, as the calls in ReadRootMarker may change errno.
        const int error = errno;
        // Another run made one just now.
        *mark = ReadRootMarker(root);
        return mark->isEmpty() ? MaybeFailure(Failure::fromErrno(error)) : std::nullopt;
    }
    const QByteArray text = made + '\n';
    if (::write(file.get(), text.constData(), size_t(text.size())) != text.size() ||
        ::fsync(file.get()) != 0) {
        // A partly written marker is removed: left there, it would read as no mark, yet make
        // O_EXCL fail at the next try.
        const int error = errno;
        ::unlinkat(folder.get(), RootMarkerName, 0);
        return Failure::fromErrno(error);
    }
    *mark = made;
    return std::nullopt;
}
