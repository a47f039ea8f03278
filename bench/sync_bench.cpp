// Synchronisation speed against `cp -a` and `rsync -a` of the same files: many small files,
// then a few large ones. Each case is run several times, the programs taking
// turns; the medians are printed. The destination is removed and the disk
// synced (untimed) before every run, so no run pays for another's writes, and
// every run is a first synchronisation into an empty destination.
//
// The Synchronize command ends with one syncfs, which `cp -a` does not do: it
// is set against `cp -a` and `rsync -a` each followed by `sync -f`, and its
// copying alone (the same file copies one at a time, without the final
// syncfs) against plain `cp -a`. Where rsync is missing, its column says so.
// The figures depend on the cores the benchmark may use: run it under
// `taskset -c 0,1` for two.
//
//   sync_bench [--dir FOLDER] [--runs N] [--small N] [--large N] [--large-mib N] [--only sync]
//
// --only sync runs the Synchronize command alone (the other columns stay
// empty), for a profiler's eyes.
#include "platform/FileCopy.h"
#include "session/HeadlessHost.h"
#include "session/Session.h"
#include "sync/Synchronize.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct Case
{
    const char* name;
    int files;
    qint64 bytes;
    int perFolder;
};

// Writes a file of random bytes and returns its modification time, as a scan records it.
qint64 writeFile(const QByteArray& path, qint64 bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::perror(path.constData());
        std::exit(1);
    }
    std::vector<quint32> block(1 << 18);
    qint64 left = bytes;
    while (left > 0) {
        QRandomGenerator::global()->fillRange(block.data(), block.size());
        const qint64 n = std::min<qint64>(left, qint64(block.size() * sizeof(quint32)));
        if (::write(fd, block.data(), size_t(n)) != n) {
            std::perror("write");
            std::exit(1);
        }
        left -= n;
    }
    struct stat st
    {
    };
    ::fstat(fd, &st);
    ::close(fd);
    return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    if (n == 0)
        return 0;
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void removeAndSettle(const QString& folder)
{
    QDir(folder).removeRecursively();
    ::sync();
}

double timeCommand(const QString& program, const QStringList& arguments)
{
    QElapsedTimer timer;
    timer.start();
    if (QProcess::execute(program, arguments) != 0) {
        std::fprintf(stderr, "%s failed\n", qPrintable(program));
        std::exit(1);
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QString base = QDir::tempPath();
    int runs = 5;
    Case cases[] = {
        {"10,000 files of 4 KB", 10000, 4096, 100},
        {"20 files of 50 MB", 20, 50LL * 1024 * 1024, 20},
    };
    bool onlyOurs = false;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--dir"))
            base = args[i + 1];
        else if (args[i] == QLatin1String("--runs"))
            runs = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--small"))
            cases[0].files = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--large"))
            cases[1].files = cases[1].perFolder = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--large-mib"))
            cases[1].bytes = args[i + 1].toLongLong() * 1024 * 1024;
        else if (args[i] == QLatin1String("--only"))
            onlyOurs = args[i + 1] == QLatin1String("sync");
    }

    QTemporaryDir work(base + QStringLiteral("/velmora-sync-bench-XXXXXX"));
    if (!work.isValid())
        return 1;
    // The session's settings store must not be the real one.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(work.path() + QStringLiteral("/config")));

    const bool haveRsync = !QStandardPaths::findExecutable(QStringLiteral("rsync")).isEmpty();
    std::printf("%d cores; %d runs of each; a first synchronisation into an empty destination, durable at "
                "the end (syncfs, sync -f)\n",
                QThread::idealThreadCount(), runs);
    if (!haveRsync)
        std::printf("rsync is not installed here: its column is left out (n/a)\n");
    std::printf("%-22s %14s %14s %10s %16s %18s %14s %16s %14s\n", "case (median)", "Synchronize ms",
                "copy only ms", "cp -a ms", "cp -a + sync ms", "rsync -a + sync ms", "sync/cp+sync",
                "sync/rsync+sync", "copy/cp");
    for (const Case& c : cases) {
        const QString src = work.path() + QStringLiteral("/src");
        const QString dst = work.path() + QStringLiteral("/dst");
        QDir().mkpath(src);
        std::vector<ResultRow> rows;
        for (int i = 0; i < c.files; ++i) {
            const QByteArray folder = QFile::encodeName(QStringLiteral("/d%1").arg(i / c.perFolder));
            const QByteArray name = "file" + QByteArray::number(i) + ".bin";
            QDir().mkpath(src + QFile::decodeName(folder));
            const qint64 modifiedNs = writeFile(QFile::encodeName(src) + folder + '/' + name, c.bytes);
            ResultRow row;
            row.name = name;
            row.sourceFolder = QFile::encodeName(src) + folder;
            row.targetFolder = QFile::encodeName(dst) + folder;
            row.sizeBytes = c.bytes;
            row.modifiedNs = modifiedNs;
            row.sizeKB = (c.bytes + 512) / 1024;
            row.copyOrNot = 1;
            rows.push_back(row);
        }

        std::vector<double> ours, copyOnly, cp, cpSync, rsyncSync;
        for (int run = 0; run < runs; ++run) {
            // The contenders take turns in a rotating order, so that none
            // always runs on a cache the one before it warmed.
            for (int turn = 0; turn < 5; ++turn) {
                if ((onlyOurs && (run + turn) % 5 != 0) || (!haveRsync && (run + turn) % 5 == 4))
                    continue;
                removeAndSettle(dst);
                switch ((run + turn) % 5) {
                case 0: {
                    HeadlessHost host;
                    Session session;
                    session.setHost(&host);
                    for (const ResultRow& row : rows)
                        session.listView1().append(row);
                    QElapsedTimer timer;
                    timer.start();
                    SynchronizeUpdatedFiles(session);
                    ours.push_back(double(timer.nsecsElapsed()) / 1e6);
                    if (session.counters().filesCopied != c.files || session.counters().syncErrorCount != 0) {
                        std::fprintf(stderr, "synchronisation failed: %d copied, %d errors\n",
                                     session.counters().filesCopied, session.counters().syncErrorCount);
                        return 1;
                    }
                    session.setHost(nullptr);
                    break;
                }
                case 3: {
                    QElapsedTimer timer;
                    timer.start();
                    FileCopier copier;
                    // Each folder made once, as the Synchronize command's folder pass does.
                    const QByteArray* made = nullptr;
                    for (const ResultRow& row : rows) {
                        if (!made || *made != row.targetFolder)
                            copier.makeFolderPath(row.targetFolder);
                        made = &row.targetFolder;
                    }
                    for (const ResultRow& row : rows) {
                        if (!copier.copyFile(row.sourceFolder, row.name, row.targetFolder).ok())
                            return 1;
                    }
                    copyOnly.push_back(double(timer.nsecsElapsed()) / 1e6);
                    copier.finish();
                    break;
                }
                case 1:
                    cp.push_back(timeCommand(QStringLiteral("cp"), {QStringLiteral("-a"), src, dst}));
                    break;
                case 4: {
                    QElapsedTimer timer;
                    timer.start();
                    // The trailing slash copies the folder's content, as cp -a src dst does into a new dst.
                    timeCommand(QStringLiteral("rsync"), {QStringLiteral("-a"), src + QLatin1Char('/'), dst});
                    timeCommand(QStringLiteral("sync"), {QStringLiteral("-f"), dst});
                    rsyncSync.push_back(double(timer.nsecsElapsed()) / 1e6);
                    break;
                }
                default: {
                    QElapsedTimer timer;
                    timer.start();
                    timeCommand(QStringLiteral("cp"), {QStringLiteral("-a"), src, dst});
                    timeCommand(QStringLiteral("sync"), {QStringLiteral("-f"), dst});
                    cpSync.push_back(double(timer.nsecsElapsed()) / 1e6);
                    break;
                }
                }
            }
        }
        removeAndSettle(dst);
        removeAndSettle(src);
        const double o = median(ours), k = median(copyOnly), p = median(cp), s = median(cpSync),
                     r = median(rsyncSync);
        const QByteArray rsyncText = haveRsync ? QByteArray::number(r, 'f', 1) : QByteArray("n/a");
        const QByteArray rsyncRatio = haveRsync ? QByteArray::number(o / r, 'f', 2) : QByteArray("n/a");
        std::printf("%-22s %14.1f %14.1f %10.1f %16.1f %18s %14.2f %16s %14.2f\n", c.name, o, k, p, s,
                    rsyncText.constData(), o / s, rsyncRatio.constData(), k / p);
        std::fflush(stdout);
    }
    return 0;
}
