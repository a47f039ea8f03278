// What a renamed folder costs, with sync memory on: the top folder of 2,000
// files of 256 KB renamed on the source, then `velmora-cli sync`, against
// the same sync with nothing renamed (a rescan of both sides in step). The
// two take turns; the medians are printed, with the bytes the renamed run
// copied and how much the target grew (both 0 when the rename travelled as
// a rename).
//
//   rename_bench CLI [--dir FOLDER] [--runs N] [--files N] [--kib N]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Takes its own copy, so sorting leaves the caller's order of runs alone. Needs at least one
// value. An odd count gives the middle one, an even count the mean of the two middle ones: 1, 2,
// 4, 9 gives (2 + 4) / 2 = 3.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The bytes of the files below folder.
qint64 bytesBelow(const QString& folder)
{
    qint64 total = 0;
    // Hidden entries are listed too, so dot files the sync may leave in the target count towards
    // its growth. A folder that does not exist lists nothing and counts as 0.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries)
        total += entry.isDir() ? bytesBelow(entry.filePath()) : entry.size();
    return total;
}

// The outcome of one command: wall time in milliseconds, process start included, and the JSON
// object it printed, empty when the output was not one.
struct Run
{
    double ms = 0;
    QJsonObject json;
};

Run runCli(const QString& cli, const QStringList& arguments)
{
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(cli, arguments);
    // No time limit: a sync of many files may run far beyond the default 30 seconds.
    process.waitForFinished(-1);
    Run run;
    run.ms = double(timer.nsecsElapsed()) / 1e6;
    // A failed command ends the whole benchmark, since its time would spoil the medians.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "velmora-cli %s failed: %s\n", qPrintable(arguments.join(QLatin1Char(' '))),
                     process.readAllStandardError().constData());
        std::exit(1);
    }
    run.json = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    return run;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: rename_bench CLI [--dir FOLDER] [--runs N] [--files N] [--kib N]\n");
        return 2;
    }
    const QString cli = args[1];
    QString base = QDir::tempPath();
    int runs = 5;
    int files = 2000;
    qint64 kib = 256;
    // Options come in pairs of name and value. An unknown name is skipped with its value, and a
    // last name without a value is ignored.
    for (int i = 2; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--dir"))
            base = args[i + 1];
        else if (args[i] == QLatin1String("--runs"))
            runs = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--files"))
            files = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--kib"))
            kib = args[i + 1].toLongLong();
    }
    QTemporaryDir work(base + QStringLiteral("/velmora-rename-bench-XXXXXX"));
    if (!work.isValid())
        return 1;
    // The program's settings and sync memory live in the bench's own folder.
    const QString home = work.path() + QStringLiteral("/home");
    // Must come before the first runCli, because the child processes inherit this environment.
    // Each variable gets a folder of its own, such as home/XDG_STATE_HOME.
    for (const char* variable :
         {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(variable, QFile::encodeName(home + QLatin1Char('/') + QLatin1String(variable)));
    const QString src = work.path() + QStringLiteral("/src");
    const QString dst = work.path() + QStringLiteral("/dst");
    QDir().mkpath(dst);
    QByteArray data(kib * 1024, '\0');
    for (int i = 0; i < files; ++i) {
        // A hundred files to a folder: file 250 goes to photos/2/img250.jpg.
        const QString folder = src + QStringLiteral("/photos/%1").arg(i / 100);
        QDir().mkpath(folder);
        // The buffer is refilled for each file, so the files differ in content though they share
        // one size. Its length is a multiple of 1024, so whole 32-bit words fill it completely.
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(data.data()),
                                              data.size() / qsizetype(sizeof(quint32)));
        QFile file(folder + QStringLiteral("/img%1.jpg").arg(i));
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
            return 1;
    }
    const QString profile = work.path() + QStringLiteral("/photos.pfl");
    runCli(cli, {QStringLiteral("add-entry"), profile, QStringLiteral("--source"), src,
                 QStringLiteral("--target"), dst});
    runCli(cli, {QStringLiteral("options"), profile, QStringLiteral("--memory"), QStringLiteral("on")});
    const QStringList sync = {QStringLiteral("sync"), profile, QStringLiteral("--json")};
    // The untimed first sync copies everything, so that the loop starts with both sides in step
    // and the size taken next is that of a full target.
    runCli(cli, sync);
    const qint64 before = bytesBelow(dst);

    std::vector<double> inStep, renamed;
    qint64 copied = 0;
    qint64 grown = 0;
    // The top folder swaps between these two names: run 0 renames photos to pictures, run 1
    // renames it back. Each run's second sync brings the sides in step again for the next run's
    // first.
    QString names[2] = {QStringLiteral("/photos"), QStringLiteral("/pictures")};
    for (int run = 0; run < runs; ++run) {
        inStep.push_back(runCli(cli, sync).ms);
        if (!QDir().rename(src + names[run % 2], src + names[(run + 1) % 2]))
            return 1;
        const Run moved = runCli(cli, sync);
        renamed.push_back(moved.ms);
        // The largest figure of all runs is kept, so a single run that copied file data shows even
        // if the others copied none.
        copied = std::max<qint64>(copied, qint64(moved.json.value(QStringLiteral("bytesCopied")).toDouble()));
        // Measured against the size after the first sync, not after the previous run. A target
        // that shrank leaves the figure at 0.
        grown = std::max(grown, bytesBelow(dst) - before);
    }
    const double s = median(inStep), r = median(renamed);
    std::printf("%-40s %16s %16s %10s %14s %14s\n", "case (median)", "in-step sync ms", "renamed sync ms",
                "ratio", "bytes copied", "target grew");
    std::printf("%-40s %16.1f %16.1f %10.2f %14lld %14lld\n",
                qPrintable(QStringLiteral("%1 files of %2 KB, top folder renamed").arg(files).arg(kib)), s, r,
                r / s, static_cast<long long>(copied), static_cast<long long>(grown));
    return 0;
}
