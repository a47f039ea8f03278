// Makes two folder trees for the scan benchmark: SRC and TGT under a given
// folder, each with the given number of files spread over the given number of
// folders (two levels). The files are sparse (sizes up to 64 KB, no data
// written), so a million of them take inodes but next to no space. Of every
// hundred files, one is newer on the source side, one newer on the target
// side, one on the source side only and one on the target side only.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool makeFolder(const std::string& path)
{
    return ::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

bool makeFile(const std::string& path, off_t size, time_t seconds)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    const bool ok = ::ftruncate(fd, size) == 0 && ::futimens(fd, times) == 0;
    ::close(fd);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [FILES-PER-SIDE=100000] [FOLDERS=1000] [SEED=1]\n", argv[0]);
        return 2;
    }
    const std::string base = argv[1];
    const long files = argc > 2 ? std::atol(argv[2]) : 100000;
    const long folders = argc > 3 ? std::atol(argv[3]) : 1000;
    const unsigned seed = argc > 4 ? static_cast<unsigned>(std::atol(argv[4])) : 1;
    if (files <= 0 || folders <= 0)
        return 2;
    const long groups = folders >= 10 ? 10 : 1;
    const long perGroup = (folders + groups - 1) / groups;

    std::mt19937 random(seed);
    std::uniform_int_distribution<off_t> sizes(0, 64 * 1024);
    const char* extensions[] = {"txt", "doc", "xls", "jpg", "pdf", "dat", "c", "h"};
    const std::string sides[] = {base + "/SRC", base + "/TGT"};
    const time_t older = 1600000000;
    for (const std::string& side : sides) {
        if (!makeFolder(base) || !makeFolder(side)) {
            std::perror(side.c_str());
            return 1;
        }
        for (long g = 0; g < groups; ++g) {
            const std::string group = side + "/group-" + std::to_string(g);
            makeFolder(group);
            for (long f = 0; f < perGroup && g * perGroup + f < folders; ++f)
                makeFolder(group + "/folder-" + std::to_string(f));
        }
    }
    for (long i = 0; i < files; ++i) {
        const long folder = i % folders;
        const std::string relative = "/group-" + std::to_string(folder / perGroup) + "/folder-" +
                                     std::to_string(folder % perGroup) + "/file-" + std::to_string(i) + "." +
                                     extensions[i % 8];
        const off_t size = sizes(random);
        const time_t when = older + static_cast<time_t>(i % 86400);
        const long kind = i % 100;
        const bool onSource = kind != 3;
        const bool onTarget = kind != 2;
        bool ok = true;
        if (onSource)
            ok = makeFile(sides[0] + relative, size, kind == 0 ? when + 3600 : when);
        if (ok && onTarget)
            ok = makeFile(sides[1] + relative, kind == 1 ? size + 1 : size, kind == 1 ? when + 3600 : when);
        if (!ok) {
            std::perror(relative.c_str());
            return 1;
        }
    }
    return 0;
}
