/*
 * Wraps single system calls on native paths, works out how a folder's file system treats times and
 * inode numbers, and makes and recognises temporary file names. Both file system queries ask
 * statfs for the kind first and give a cautious answer when that fails. Temporary names are built
 * and parsed from the same constants, so the maker and the parser have to change together. The
 * process id is the one value kept here between calls.
 */
#include "platform/FileSystem.h"

#include "platform/MountTable.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace {

constexpr char TemporaryPrefix[] = ".velmora-";
constexpr char TemporarySuffix[] = ".tmp";
// sizeof counts the closing NUL, which is no part of a name, hence the minus one: 9 for the
// prefix, 4 for the suffix.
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

namespace {

// The coarsest power of ten that divides every one of the times: a time the
// file system keeps is a whole number of its steps.
qint64 stepShownBy(std::initializer_list<struct statx_timestamp> times)
{
    constexpr qint64 Second = 1000000000;
    qint64 step = Second;
    for (const struct statx_timestamp& time : times) {
        // Trailing zeros give the step: 120000000 ns climbs to 10000000 and stops, since 100000000
        // does not divide it.
        qint64 shown = 1;
        while (shown < Second && time.tv_nsec % (shown * 10) == 0)
            shown *= 10;
        if (time.tv_nsec == 0)
            shown = Second;
        // One time with a finer fraction is enough to prove the finer step, so the smallest wins.
        step = std::min(step, shown);
    }
    return step;
}

} // namespace

TimeKeeping TimeKeepingOf(const QByteArray& folder)
{
    constexpr qint64 Second = 1000000000;
    constexpr qint64 TwoSeconds = 2 * Second;
    struct statfs fs
    {
    };
    if (::statfs(folder.constData(), &fs) != 0)
        return {Second, false, false};
    if (fs.f_type == MSDOS_SUPER_MAGIC)
        return {TwoSeconds, true, true};
    constexpr decltype(fs.f_type) ExfatMagic = 0x2011BAB0;
    if (fs.f_type == ExfatMagic)
        return {10000000, true, false};
    // A FUSE driver's kind shows only in the mount table, which is read for
    // such file systems alone. Nothing is written to find out: a probe file
    // would cost a write on every scan, and some drivers mishandle a
    // folder's other entries when one is made.
    if (fs.f_type == FUSE_SUPER_MAGIC) {
        // A FUSE kind matched by neither test goes on to the folder's own times.
        const QByteArray kind = FileSystemKind(folder);
        if (kind.endsWith("fusefat") || kind.endsWith("vfat") || kind == "msdos")
            return {TwoSeconds, true, true};
        if (kind.endsWith("exfat"))
            return {Second, true, false};
    }
    struct statx sx
    {
    };
    if (::statx(AT_FDCWD, folder.constData(), 0, STATX_ATIME | STATX_MTIME | STATX_CTIME, &sx) != 0)
        return {Second, false, false};
    return {stepShownBy({sx.stx_mtime, sx.stx_ctime, sx.stx_atime}), false, false};
}

bool KeepsFileNumbers(const QByteArray& folder)
{
    struct statfs fs
    {
    };
    if (::statfs(folder.constData(), &fs) != 0)
        return false;
    constexpr decltype(fs.f_type) ExfatMagic = 0x2011BAB0;
    // Where f_type is a signed 32-bit word, the cast makes this constant negative just as the
    // field is, so the two still compare equal.
    constexpr decltype(fs.f_type) CifsMagic = decltype(fs.f_type)(0xFF534D42);
    constexpr decltype(fs.f_type) Smb2Magic = decltype(fs.f_type)(0xFE534D42);
    constexpr decltype(fs.f_type) SmbMagic = 0x517B;
    constexpr decltype(fs.f_type) NfsMagic = 0x6969;
    switch (fs.f_type) {
    case MSDOS_SUPER_MAGIC:
    case ExfatMagic:
    case FUSE_SUPER_MAGIC:
    case CifsMagic:
    case Smb2Magic:
    case SmbMagic:
    case NfsMagic: return false;
    default: return true;
    }
}

qint64 TimeFatCanHold(qint64 ns)
{
    constexpr qint64 Second = 1000000000;
    constexpr qint64 Earliest = 315619200 * Second; // 1980-01-02 00:00 UTC
    constexpr qint64 Latest = 4354646400 * Second;  // 2107-12-30 00:00 UTC
    // A time in 1975 comes back as Earliest. Latest is about 4.35e18 ns, which still fits a
    // qint64.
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
    // The shortest name is 9 + 1 + 1 + 8 + 4 = 23 characters, with one digit and a dash before the
    // random part. Checking this first keeps the indexes below inside the name.
    if (length < PrefixLength + 1 + 1 + RandomLength + SuffixLength ||
        std::memcmp(name, TemporaryPrefix, PrefixLength) != 0 ||
        std::memcmp(name + length - SuffixLength, TemporarySuffix, SuffixLength) != 0)
        return 0;
    const size_t randomStart = length - SuffixLength - RandomLength;
    if (name[randomStart - 1] != '-')
        return 0;
    long pid = 0;
    for (size_t i = PrefixLength; i < randomStart - 1; ++i) {
        // Tested before the multiplication, the bound keeps pid at 1000000009 or less, which fits
        // even a 32-bit long.
        if (name[i] < '0' || name[i] > '9' || pid > 100000000)
            return 0;
        pid = pid * 10 + (name[i] - '0');
    }
    // The characters accepted here have to stay those of Alphabet in NewTemporaryName, or the
    // program would not know its own files.
    for (size_t i = randomStart; i < randomStart + RandomLength; ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return 0;
    }
    // A process number of 0 reads the same as no match.
    return pid;
}

bool IsOwnTemporaryName(const char* name, size_t length)
{
    return TemporaryNameOwner(name, length) > 0;
}
