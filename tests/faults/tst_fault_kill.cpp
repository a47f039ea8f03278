// velmora-cli sync killed outright (SIGKILL) at random moments, 30 times: after
// every kill each file on either side is its old content or the whole new
// one, and the next run finishes the job and leaves none of the program's
// temporary files behind.
#include "CliRunner.h"
#include "DeepTree.h"
#include "FaultSupport.h"
#include "TempTree.h"
#include "TestEnvironment.h"
#include "TreeSnapshot.h"
#include "memory/SyncMemory.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTest>

#include <fcntl.h>
#include <limits>
#include <map>
#include <sys/file.h>
#include <unistd.h>

using namespace Faults;

namespace {

constexpr int Kills = 30;
constexpr quint32 Seed = 20240611;

// Content that differs between files and between versions of one file.
QByteArray content(int file, int version, qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = quint32(file) * 2654435761u + quint32(version) * 40503u + 1;
    for (qsizetype i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        bytes[i] = char(state >> 24);
    }
    return bytes;
}

// The two versions a file may hold; an empty old one means "not there".
struct Versions
{
    QByteArray oldSum;
    QByteArray newSum;
};

} // namespace

class FaultKillTest : public QObject
{
    Q_OBJECT
public:
    static void initMain() { TestEnvironment::isolate(); }

private:
    std::unique_ptr<TempTree> m_tree;
    QString m_profile;
    // By side and path below it ("src/d1/f3.bin").
    std::map<QByteArray, Versions> m_expected;

    // Files of mixed sizes in folders of both sides: new ones, newer ones that
    // replace older copies, in both directions.
    void makeTree()
    {
        removeTree(QFile::encodeName(m_tree->path(QStringLiteral("src"))));
        removeTree(QFile::encodeName(m_tree->path(QStringLiteral("dst"))));
        m_tree->makeFolder(QStringLiteral("src"));
        m_tree->makeFolder(QStringLiteral("dst"));
        m_expected.clear();
        static const qsizetype sizes[] = {0, 1, 100, 1000, 4096, 5000, 20000, 65536, 100000, 300000, 1048583};
        const int files = 36;
        for (int i = 0; i < files; ++i) {
            const qsizetype size = sizes[size_t(i) % std::size(sizes)];
            static const char* const folders[] = {"", "d1/", "d2/deeper/", "d3/"};
            const QString relative = QString::fromLatin1(folders[i % 4]) + QStringLiteral("f%1.bin").arg(i);
            // Most go from source to target; every sixth the other way.
            const bool backwards = i % 6 == 5;
            const QString from = backwards ? QStringLiteral("dst/") : QStringLiteral("src/");
            const QString to = backwards ? QStringLiteral("src/") : QStringLiteral("dst/");
            const QByteArray newer = content(i, 2, size);
            m_tree->write(from + relative, newer, New);
            Versions versions{{}, checksum(newer)};
            if (i % 3 != 0) {
                const QByteArray older = content(i, 1, size / 2 + 3);
                m_tree->write(to + relative, older, Old);
                versions.oldSum = checksum(older);
            }
            m_expected[QFile::encodeName(from + relative)] = {versions.newSum, versions.newSum};
            m_expected[QFile::encodeName(to + relative)] = versions;
        }
    }

    QByteArray sumOf(const QByteArray& relative, bool* present) const
    {
        const QByteArray bytes = readDeep(QFile::encodeName(m_tree->path()), relative, present);
        return *present ? checksum(bytes) : QByteArray();
    }

    // Every file is one whole version; returns how many hold the new one where
    // it differs from the old.
    int checkEveryFileIsWhole(int round)
    {
        int replaced = 0;
        for (const auto& [relative, versions] : m_expected) {
            bool present = false;
            const QByteArray sum = sumOf(relative, &present);
            const bool isOld = versions.oldSum.isEmpty() ? !present : sum == versions.oldSum;
            const bool isNew = present && sum == versions.newSum;
            if (!isOld && !isNew)
                QTest::qFail(
                    qPrintable(QStringLiteral("round %1: %2 is neither its old nor its whole new content")
                                   .arg(round)
                                   .arg(QString::fromUtf8(relative))),
                    __FILE__, __LINE__);
            if (isNew && versions.oldSum != versions.newSum)
                ++replaced;
        }
        return replaced;
    }

    int changingFiles() const
    {
        int count = 0;
        for (const auto& [relative, versions] : m_expected)
            count += versions.oldSum != versions.newSum ? 1 : 0;
        return count;
    }

    QList<QByteArray> leftovers() const
    {
        QList<QByteArray> found;
        for (const QByteArray side : {"src", "dst"}) {
            for (const QByteArray& path : temporaryFiles(QFile::encodeName(m_tree->path()) + '/' + side))
                found.append(side + '/' + path);
        }
        return found;
    }

    // Copies run in small chunks with a short sleep each, so that a kill lands
    // inside a file's copy as often as between two.
    CliOptions slowCopies() const
    {
        CliOptions options;
        options.environment =
            shimEnvironment({{QStringLiteral("VELMORA_FAULT_CHUNK"), QStringLiteral("16384")},
                             {QStringLiteral("VELMORA_FAULT_DELAY_US"), QStringLiteral("500")}});
        return options;
    }

private Q_SLOTS:
    void init()
    {
        m_tree = std::make_unique<TempTree>();
        m_profile = m_tree->path(QStringLiteral("kill.pfl"));
        addEntry(m_profile, m_tree->path(QStringLiteral("src")), m_tree->path(QStringLiteral("dst")));
    }

    void cleanup()
    {
        m_tree.reset();
        QFile::remove(SyncMemory::defaultFile());
    }

    void killedRunsNeverLeaveAHalfWrittenFile()
    {
        // How long a whole run takes here (the shorter of two): the kills are
        // spread over it.
        qint64 runMs = std::numeric_limits<qint64>::max();
        for (int run = 0; run < 2; ++run) {
            makeTree();
            QElapsedTimer timer;
            timer.start();
            const CliRun whole =
                runCli({QStringLiteral("sync"), m_profile, QStringLiteral("--json")}, slowCopies());
            runMs = std::min(runMs, timer.elapsed());
            QCOMPARE(whole.exitCode, 0);
            QCOMPARE(checkEveryFileIsWhole(-1), changingFiles());
        }

        QRandomGenerator random(Seed);
        int killedWhileRunning = 0;
        int killedMidWay = 0;
        int leftTemporaryFiles = 0;
        for (int round = 0; round < Kills; ++round) {
            makeTree();
            const int delay = int(random.bounded(quint32(runMs + 1)));
            QProcess process;
            QElapsedTimer timer;
            timer.start();
            startCli(process, {QStringLiteral("sync"), m_profile, QStringLiteral("--json")}, slowCopies());
            QVERIFY(process.waitForStarted());
            if (!process.waitForFinished(delay)) {
                process.kill();
                // A kill that lands in the run's closing syncfs takes effect when
                // that returns, once the other writers of the disk are written out.
                QVERIFY(process.waitForFinished(120000));
                ++killedWhileRunning;
            } else {
                // A run ended before its kill: the machine is quicker now than
                // when the runs were timed, and the kills that follow are
                // spread over this run's time instead.
                runMs = std::min(runMs, timer.elapsed());
            }
            const int replaced = checkEveryFileIsWhole(round);
            if (QTest::currentTestFailed())
                return;
            if (replaced > 0 && replaced < changingFiles())
                ++killedMidWay;
            if (!leftovers().isEmpty())
                ++leftTemporaryFiles;

            // The next run finishes the job, clearing what the killed one left.
            const CliRun next = runCli({QStringLiteral("sync"), m_profile, QStringLiteral("--json")});
            QVERIFY2(next.exitCode == 0, next.out.constData());
            QCOMPARE(checkEveryFileIsWhole(round), changingFiles());
            QCOMPARE(leftovers(), QList<QByteArray>());
            const QJsonObject rescan =
                runCli({QStringLiteral("scan"), m_profile, QStringLiteral("--json")}).json();
            QCOMPARE(rescan.value(QStringLiteral("sourceFiles")).toArray().size(), 0);
            QCOMPARE(rescan.value(QStringLiteral("targetFiles")).toArray().size(), 0);
        }
        // The kills must have hit running copies, or this test proved nothing.
        QVERIFY(killedWhileRunning > 0);
        qInfo("%d kills: %d while the run went on, %d part-way through the files, %d left a temporary file "
              "(whole run %lld ms)",
              Kills, killedWhileRunning, killedMidWay, leftTemporaryFiles, runMs);
    }

    // With sync memory on, a run killed during its copies, or in the middle of
    // writing its record, leaves the record of the run before it whole; the
    // next run then finds what the killed one copied in step (never a
    // conflict) and finishes the job.
    void killedRunLeavesTheRecordWhole_data()
    {
        QTest::addColumn<QString>("pauseAt");
        QTest::newRow("during the copies") << QString();
        QTest::newRow("while the record is written") << QStringLiteral("write");
    }

    void killedRunLeavesTheRecordWhole()
    {
        QFETCH(QString, pauseAt);
        const EntryKey entry{m_tree->path(QStringLiteral("src")), m_tree->path(QStringLiteral("dst"))};
        SyncMemory memory;
        QVERIFY(!memory.setOptions(m_profile, {true, 0}));
        const int files = 40;
        auto name = [](int i) { return QStringLiteral("d%1/f%2.bin").arg(i % 4).arg(i); };
        for (int i = 0; i < files; ++i) {
            m_tree->write(QStringLiteral("src/") + name(i), content(i, 1, 1000), Old);
            m_tree->write(QStringLiteral("dst/") + name(i), content(i, 1, 1000), Old);
        }
        QCOMPARE(runCli({QStringLiteral("sync"), m_profile}).exitCode, 0);
        auto recordText = [&] {
            std::vector<RecordedFile> record;
            bool known = false;
            MaybeFailure failure = SyncMemory().loadRecord(m_profile, entry, &record, &known);
            QStringList lines;
            for (const RecordedFile& file : record)
                lines << QStringLiteral("%1 %2/%3 %4/%5")
                             .arg(QString::fromUtf8(file.relPath))
                             .arg(file.source.sizeBytes)
                             .arg(file.source.modifiedNs)
                             .arg(file.target.sizeBytes)
                             .arg(file.target.modifiedNs);
            lines.sort();
            if (failure || !known)
                lines.prepend(QStringLiteral("unreadable or unknown"));
            return lines;
        };
        const QStringList before = recordText();
        QCOMPARE(before.size(), files);

        // Edited on the source (large enough for the kill to land among the
        // copies), deleted on the source, new on the target.
        for (int i = 0; i < 20; ++i)
            m_tree->write(QStringLiteral("src/") + name(i), content(i, 2, 300000), New);
        for (int i = 20; i < 25; ++i)
            QVERIFY(QFile::remove(m_tree->path(QStringLiteral("src/") + name(i))));
        for (int i = 0; i < 5; ++i)
            m_tree->write(QStringLiteral("dst/new%1.bin").arg(i), content(100 + i, 1, 100), New);

        // The run is killed where the fault shim holds it: in the middle of
        // the copy of one of the edited files (others may be copied by then),
        // or in the middle of the record's transaction.
        QProcess process;
        const QString flag = m_tree->path(QStringLiteral("paused"));
        CliOptions options;
        options.environment =
            pauseAt.isEmpty()
                ? shimEnvironment({{QStringLiteral("VELMORA_FAULT_PAUSE_NAME"), QStringLiteral("f10.bin")},
                                   {QStringLiteral("VELMORA_FAULT_PAUSE_AT"), QStringLiteral("data")},
                                   {QStringLiteral("VELMORA_FAULT_PAUSE_FLAG"), flag},
                                   {QStringLiteral("VELMORA_FAULT_CHUNK"), QStringLiteral("16384")}})
                : shimEnvironment(
                      {{QStringLiteral("VELMORA_FAULT_PAUSE_NAME"), QStringLiteral("memory.sqlite-wal")},
                       {QStringLiteral("VELMORA_FAULT_PAUSE_AT"), pauseAt},
                       {QStringLiteral("VELMORA_FAULT_PAUSE_FLAG"), flag}});
        startCli(process, {QStringLiteral("sync"), m_profile}, options);
        QVERIFY(process.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(flag) || process.state() == QProcess::NotRunning, 60000);
        QVERIFY2(QFile::exists(flag),
                 pauseAt.isEmpty() ? "the run ended before the kill" : "the run never wrote its record");
        process.kill();
        QVERIFY(process.waitForFinished(120000));
        QCOMPARE(recordText(), before);

        const CliRun next = runCli({QStringLiteral("sync"), m_profile, QStringLiteral("--json")});
        QVERIFY2(next.exitCode == 0, next.out.constData());
        for (int i = 0; i < 20; ++i)
            QCOMPARE(m_tree->read(QStringLiteral("dst/") + name(i)), content(i, 2, 300000));
        for (int i = 20; i < 25; ++i)
            QVERIFY(!m_tree->exists(QStringLiteral("dst/") + name(i)));
        for (int i = 0; i < 5; ++i)
            QVERIFY(m_tree->exists(QStringLiteral("src/new%1.bin").arg(i)));
        const QJsonObject rescan =
            runCli({QStringLiteral("scan"), m_profile, QStringLiteral("--json")}).json();
        QCOMPARE(rescan.value(QStringLiteral("sourceFiles")).toArray().size(), 0);
        QCOMPARE(rescan.value(QStringLiteral("targetFiles")).toArray().size(), 0);
        QCOMPARE(recordText().size(), files - 5 + 5);
    }

    // Leftovers of a killed run of any kind, a copy or a link of Copy All, are
    // cleared by the next scan; a file a running copy holds locked is not,
    // and one whose process id lives again (this test's own) is.
    void scanClearsLeftoversNoCopyHolds()
    {
        QProcess gone;
        gone.start(QStringLiteral("true"), {});
        QVERIFY(gone.waitForStarted());
        const qint64 deadPid = gone.processId();
        QVERIFY(gone.waitForFinished());
        const QByteArray deadFile = ".velmora-" + QByteArray::number(deadPid) + "-abcdefgh.tmp";
        const QByteArray deadLink = ".velmora-" + QByteArray::number(deadPid) + "-ijklmnop.tmp";
        const QByteArray reusedFile = ".velmora-" + QByteArray::number(qint64(::getpid())) + "-qrstuvwx.tmp";
        const QByteArray heldFile = ".velmora-" + QByteArray::number(deadPid) + "-yz012345.tmp";
        m_tree->write(QStringLiteral("src/a.txt"), "a", New);
        m_tree->writeNative("src/sub/" + deadFile, "half", Old);
        m_tree->writeNative("dst/" + deadFile, "half", Old);
        m_tree->writeNative("dst/" + reusedFile, "half", Old);
        m_tree->writeNative("dst/" + heldFile, "in use", Old);
        QVERIFY(::symlink("a.txt", m_tree->nativePath("dst/" + deadLink).constData()) == 0);
        const int lock = ::open(m_tree->nativePath("dst/" + heldFile).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(lock >= 0);
        QCOMPARE(::flock(lock, LOCK_EX), 0);

        const CliRun run = runCli({QStringLiteral("sync"), m_profile, QStringLiteral("--json")});
        ::close(lock);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(leftovers(), QList<QByteArray>{"dst/" + heldFile});
        QCOMPARE(m_tree->read(QStringLiteral("dst/a.txt")), QByteArray("a"));
    }

    // In a container the program is process 1, so a leftover of its killed
    // run carries a process id that is always alive: the lock tells.
    void leftoverOfProcessOneInAPidNamespaceIsCleared()
    {
        if (::geteuid() != 0)
            QSKIP("a private pid namespace needs root");
        if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
            QSKIP("no unshare program");
        const QByteArray leftover = ".velmora-1-abcdefgh.tmp";
        m_tree->write(QStringLiteral("src/a.txt"), "a", New);
        m_tree->writeNative("dst/" + leftover, "half", Old);

        QProcess run;
        run.start(QStringLiteral("unshare"), {QStringLiteral("--pid"), QStringLiteral("--fork"), cliPath(),
                                              QStringLiteral("sync"), m_profile});
        QVERIFY(run.waitForFinished(120000));
        if (run.exitCode() != 0 && run.readAllStandardError().contains("unshare failed"))
            QSKIP("no private pid namespace here");
        QCOMPARE(run.exitCode(), 0);
        QCOMPARE(leftovers(), QList<QByteArray>());
        QCOMPARE(m_tree->read(QStringLiteral("dst/a.txt")), QByteArray("a"));
    }
};

QTEST_GUILESS_MAIN(FaultKillTest)
#include "tst_fault_kill.moc"
