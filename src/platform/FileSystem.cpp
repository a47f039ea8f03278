#include "platform/FileSystem.h"

#include "platform/MountTable.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace {

constexpr char TemporaryPrefix[] = ".velmora-";
constexpr char TemporarySuffix[] = ".tmp";
constexpr size_t PrefixLength = sizeof(TemporaryPrefix) - 1;
constexpr size_t SuffixLength = sizeof(TemporarySuffix) - 1;
constexpr size_t RandomLength = 8;

} // namespace

MaybeFailure MakeOneFolder(const QByteArray& path)
{
    if (::mkdir(path.constData(), 0777) != 0)
        return Failure::fromErrno(errno);
    return std::nullopt;
}

MaybeFailure DeleteOneFile(const QByteArray& path)
{
    if (::unlink(path.constData()) != 0)
        return Failure::fromErrno(errno);
    return std::nullopt;
}

qint64 TimeGranularityNs(const QByteArray& folder)
{
    constexpr qint64 Second = 1000000000;
    struct statfs fs
    {
    };
    if (::statfs(folder.constData(), &fs) != 0)
        return 1;
    if (fs.f_type == MSDOS_SUPER_MAGIC)
        return 2 * Second;
    // FAT through a user-space driver shows only in the mount table, which
    // is read for such file systems alone. Nothing is written to find out: a
    // probe file would cost a write on every scan, and some drivers mishandle
    // a folder's other entries when one is made.
    if (fs.f_type != FUSE_SUPER_MAGIC)
        return 1;
    const QByteArray type = FileSystemHolding(folder).type;
    return type.endsWith(".fusefat") || type.endsWith(".vfat") ? 2 * Second : 1;
}

qint64 TimeFatCanHold(qint64 ns)
{
    constexpr qint64 Second = 1000000000;
    constexpr qint64 Earliest = 315619200 * Second; // 1980-01-02 00:00 UTC
    constexpr qint64 Latest = 4354646400 * Second;  // 2107-12-30 00:00 UTC
    return std::clamp(ns, Earliest, Latest);
}

QByteArray NewTemporaryName()
{
    static constexpr char Alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray name = TemporaryPrefix;
    // The program never copies from a forked child, so its process id is asked once.
    static const pid_t pid = ::getpid();
    name += QByteArray::number(static_cast<qint64>(pid));
    name += '-';
    for (size_t i = 0; i < RandomLength; ++i)
        name += Alphabet[QRandomGenerator::global()->bounded(static_cast<int>(sizeof(Alphabet) - 1))];
    name += TemporarySuffix;
    return name;
}

long TemporaryNameOwner(const char* name, size_t length)
{
    if (length < PrefixLength + 1 + 1 + RandomLength + SuffixLength ||
        std::memcmp(name, TemporaryPrefix, PrefixLength) != 0 ||
        std::memcmp(name + length - SuffixLength, TemporarySuffix, SuffixLength) != 0)
        return 0;
    const size_t randomStart = length - SuffixLength - RandomLength;
    if (name[randomStart - 1] != '-')
        return 0;
    long pid = 0;
    for (size_t i = PrefixLength; i < randomStart - 1; ++i) {
        if (name[i] < '0' || name[i] > '9' || pid > 100000000)
            return 0;
        pid = pid * 10 + (name[i] - '0');
    }
    for (size_t i = randomStart; i < randomStart + RandomLength; ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return 0;
    }
    return pid;
}

bool IsOwnTemporaryName(const char* name, size_t length)
{
    return TemporaryNameOwner(name, length) > 0;
}
