// One scan of a pair of folders, or of a profile's entries (with its sync
// memory when the profile has it on), through the core, with a host that shows
// nothing. Prints the seconds the scan took, the rows it listed and the peak
// resident memory of the process (before and after the scan), one line:
//   seconds=<s> rows1=<n> rows2=<n> maxrss_before_kb=<k> maxrss_after_kb=<k>
//
//   bench_scan SOURCE TARGET [INCLUDE=*]
//   bench_scan --profile PROFILE
#include "profile/ProfileEntry.h"
#include "profile/ProfileFile.h"
#include "scan/ScanDriver.h"
#include "session/HeadlessHost.h"
#include "session/Session.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStandardPaths>

#include <cstdio>
#include <sys/resource.h>

namespace {

long maxRssKB()
{
    struct rusage usage = {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The settings store is never written; keep it out of the real home anyway.
    QStandardPaths::setTestModeEnabled(true);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s SOURCE TARGET [INCLUDE=*]\n       %s --profile PROFILE\n", argv[0],
                     argv[0]);
        return 2;
    }
    HeadlessHost host;
    Session session;
    session.setHost(&host);
    if (qstrcmp(argv[1], "--profile") == 0) {
        const QString profile = QString::fromLocal8Bit(argv[2]);
        if (!ReadProfileFile(profile, session.profileList()).opened()) {
            std::fprintf(stderr, "cannot read the profile %s\n", argv[2]);
            return 1;
        }
        session.setCurrentProfilePath(profile);
    } else {
        ProfileEntry entry;
        entry.source = QString::fromLocal8Bit(argv[1]);
        entry.target = QString::fromLocal8Bit(argv[2]);
        if (argc > 3)
            entry.include = QString::fromLocal8Bit(argv[3]);
        entry.appendRow(session.profileList());
    }

    const long before = maxRssKB();
    QElapsedTimer timer;
    timer.start();
    ScanFiles(session);
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    std::printf("seconds=%.4f rows1=%d rows2=%d maxrss_before_kb=%ld maxrss_after_kb=%ld\n", seconds,
                session.listView1().count(), session.listView2().count(), before, maxRssKB());
    return 0;
}
