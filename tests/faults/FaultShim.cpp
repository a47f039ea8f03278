// Preloaded into velmora-cli (LD_PRELOAD) by the fault tests, to race the
// program at exact points of a file copy instead of hoping a timer lands there.
// Without its variables in the environment it changes nothing.
//
//   VELMORA_FAULT_CHUNK=N       a data call moves at most N bytes
//   VELMORA_FAULT_DELAY_US=N    each data call first sleeps N microseconds
//   VELMORA_FAULT_PAUSE_NAME=x  the file whose copy is paused, once:
//   VELMORA_FAULT_PAUSE_AT=data   after its first chunk was read, or
//                         =rename just before the copy is renamed (or linked) into place, or
//                         =open   in the call that opens it (a file that
//                                 takes for ever to open, as on a hung
//                                 network share); any file of that name, the
//                                 profile too
//                         =write  at its second positioned write (a database
//                                 file: the middle of a transaction)
//   VELMORA_FAULT_PAUSE_FLAG=p  the pause creates the file p and waits until
//                               the test removes it
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

struct Settings
{
    size_t chunk = 0;
    long delayUs = 0;
    const char* pauseName = nullptr;
    bool pauseAtRename = false;
    bool pauseAtOpen = false;
    bool pauseAtWrite = false;
    const char* pauseFlag = nullptr;
};

const Settings& settings()
{
    static const Settings loaded = [] {
        Settings s;
        if (const char* chunk = std::getenv("VELMORA_FAULT_CHUNK"))
            s.chunk = std::strtoul(chunk, nullptr, 10);
        if (const char* delay = std::getenv("VELMORA_FAULT_DELAY_US"))
            s.delayUs = std::strtol(delay, nullptr, 10);
        s.pauseName = std::getenv("VELMORA_FAULT_PAUSE_NAME");
        const char* at = std::getenv("VELMORA_FAULT_PAUSE_AT");
        s.pauseAtRename = at && std::strcmp(at, "rename") == 0;
        s.pauseAtOpen = at && std::strcmp(at, "open") == 0;
        s.pauseAtWrite = at && std::strcmp(at, "write") == 0;
        s.pauseFlag = std::getenv("VELMORA_FAULT_PAUSE_FLAG");
        if (!s.pauseFlag)
            s.pauseName = nullptr;
        return s;
    }();
    return loaded;
}

std::atomic<bool> g_paused{false};
// The descriptor whose first chunk has gone, and that pauses before its next one.
std::atomic<int> g_armedFd{-1};

void sleepMicroseconds(long us)
{
    struct timespec t = {us / 1000000, (us % 1000000) * 1000};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

bool baseNameIs(const char* path, const char* name)
{
    const char* slash = std::strrchr(path, '/');
    return std::strcmp(slash ? slash + 1 : path, name) == 0;
}

bool fdIsTheFile(int fd, const char* name)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[8192];
    const ssize_t n = ::readlink(link, path, sizeof path - 1);
    if (n <= 0)
        return false;
    path[n] = '\0';
    return baseNameIs(path, name);
}

// Tells the test that the program stands at the chosen point, and waits for it.
void pauseHere()
{
    const int saved = errno;
    const char* flag = settings().pauseFlag;
    const int fd = ::open(flag, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0)
        ::close(fd);
    struct stat st;
    // Never for ever: a test that died must not leave the program stuck.
    for (int waited = 0; waited < 60000 && ::stat(flag, &st) == 0; ++waited)
        sleepMicroseconds(1000);
    errno = saved;
}

bool isRegularFile(int fd)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// Runs before every data call on a source; returns the length to ask for.
size_t beforeData(int in, size_t length)
{
    const Settings& s = settings();
    if (s.delayUs > 0)
        sleepMicroseconds(s.delayUs);
    if (s.pauseName && !s.pauseAtRename && !s.pauseAtOpen && !s.pauseAtWrite && !g_paused.load()) {
        if (g_armedFd.load() == in) {
            g_paused.store(true);
            pauseHere();
        } else if (fdIsTheFile(in, s.pauseName)) {
            g_armedFd.store(in);
        }
    }
    if (s.chunk > 0 && length > s.chunk)
        return s.chunk;
    return length;
}

void beforeRename(const char* newName)
{
    const Settings& s = settings();
    if (s.pauseName && s.pauseAtRename && !g_paused.load() && baseNameIs(newName, s.pauseName)) {
        g_paused.store(true);
        pauseHere();
    }
}

void beforeOpen(const char* path)
{
    const Settings& s = settings();
    if (s.pauseName && s.pauseAtOpen && path && !g_paused.load() && baseNameIs(path, s.pauseName)) {
        g_paused.store(true);
        pauseHere();
    }
}

std::atomic<int> g_writesSeen{0};

void beforePositionedWrite(int fd)
{
    const Settings& s = settings();
    if (s.pauseName && s.pauseAtWrite && !g_paused.load() && fdIsTheFile(fd, s.pauseName) &&
        g_writesSeen.fetch_add(1) == 1) {
        g_paused.store(true);
        pauseHere();
    }
}

// The mode argument of an open call, which only a call that may create a file passes.
mode_t modeOf(int flags, va_list arguments)
{
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE)
        return mode_t(va_arg(arguments, unsigned));
    return 0;
}

template <typename Function> Function next(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

ssize_t copy_file_range(int in, off64_t* inOffset, int out, off64_t* outOffset, size_t length, unsigned flags)
{
    using Real = ssize_t (*)(int, off64_t*, int, off64_t*, size_t, unsigned);
    static const Real real = next<Real>("copy_file_range");
    length = beforeData(in, length);
    return real(in, inOffset, out, outOffset, length, flags);
}

ssize_t read(int fd, void* buffer, size_t length)
{
    using Real = ssize_t (*)(int, void*, size_t);
    static const Real real = next<Real>("read");
    const Settings& s = settings();
    if ((s.chunk > 0 || s.delayUs > 0 || s.pauseName) && isRegularFile(fd))
        length = beforeData(fd, length);
    return real(fd, buffer, length);
}

ssize_t pwrite64(int fd, const void* buffer, size_t length, off64_t offset)
{
    using Real = ssize_t (*)(int, const void*, size_t, off64_t);
    static const Real real = next<Real>("pwrite64");
    beforePositionedWrite(fd);
    return real(fd, buffer, length, offset);
}

ssize_t pwrite(int fd, const void* buffer, size_t length, off_t offset)
{
    using Real = ssize_t (*)(int, const void*, size_t, off_t);
    static const Real real = next<Real>("pwrite");
    beforePositionedWrite(fd);
    return real(fd, buffer, length, offset);
}

int renameat(int oldFolder, const char* oldName, int newFolder, const char* newName) noexcept
{
    using Real = int (*)(int, const char*, int, const char*);
    static const Real real = next<Real>("renameat");
    beforeRename(newName);
    return real(oldFolder, oldName, newFolder, newName);
}

int renameat2(int oldFolder, const char* oldName, int newFolder, const char* newName, unsigned flags) noexcept
{
    using Real = int (*)(int, const char*, int, const char*, unsigned);
    static const Real real = next<Real>("renameat2");
    beforeRename(newName);
    return real(oldFolder, oldName, newFolder, newName, flags);
}

// A copy made without a name gets its name by a link.
int linkat(int oldFolder, const char* oldName, int newFolder, const char* newName, int flags) noexcept
{
    using Real = int (*)(int, const char*, int, const char*, int);
    static const Real real = next<Real>("linkat");
    beforeRename(newName);
    return real(oldFolder, oldName, newFolder, newName, flags);
}

int open(const char* path, int flags, ...)
{
    using Real = int (*)(const char*, int, ...);
    static const Real real = next<Real>("open");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    beforeOpen(path);
    return real(path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    using Real = int (*)(const char*, int, ...);
    static const Real real = next<Real>("open64");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    beforeOpen(path);
    return real(path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...)
{
    using Real = int (*)(int, const char*, int, ...);
    static const Real real = next<Real>("openat");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    beforeOpen(path);
    return real(folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...)
{
    using Real = int (*)(int, const char*, int, ...);
    static const Real real = next<Real>("openat64");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    beforeOpen(path);
    return real(folder, path, flags, mode);
}

} // extern "C"
