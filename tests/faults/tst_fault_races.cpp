// Real races with a running velmora-cli: the copy of one file is paused at an
// exact point (after its first chunk, or just before it is renamed into
// place) while this test changes the source or the destination, as another
// program would. A copy of a source that changed is not put in place; a
// destination that changed since the scan is not replaced; each is listed with
// its reason, and the run goes on with the next file.
#include "CliRunner.h"
#include "FaultSupport.h"
#include "ScriptedHost.h"
#include "TempTree.h"
#include "TestEnvironment.h"
#include "TreeSnapshot.h"
#include "app/Startup.h"
#include "profile/ProfileEntry.h"
#include "scan/ScanDriver.h"
#include "session/Session.h"
#include "sync/Synchronize.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Faults;

namespace {

const QString SourceChanged =
    QStringLiteral("The source file changed while it was being copied: not replaced");
const QString DestinationChanged =
    QStringLiteral("The file at the destination changed after the scan: not replaced");

QByteArray version(char letter)
{
    return QByteArray(256 * 1024, letter);
}

enum class Action {
    RewriteSourceKeepingItsTime,
    AppendToSource,
    ReplaceSourceByRename,
    CreateDestination,
    RewriteDestination,
    CopySourceToDestination,
};

enum class Expect {
    NotReplaced, // listed with a reason, destination as the other program left it
    Replaced,    // no error, destination the whole source as it was opened
};

} // namespace

Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(Expect)

class FaultRacesTest : public QObject
{
    Q_OBJECT
public:
    static void initMain() { TestEnvironment::isolate(); }

private:
    std::unique_ptr<TempTree> m_tree;

    void act(Action action)
    {
        const QByteArray source = m_tree->nativePath("src/a.bin");
        switch (action) {
        case Action::RewriteSourceKeepingItsTime: {
            // Same size, other bytes, and the old time put back, as a tool
            // that keeps times would: only the change time tells.
            struct stat before
            {
            };
            QVERIFY(::stat(source.constData(), &before) == 0);
            const int fd = ::open(source.constData(), O_WRONLY | O_CLOEXEC);
            QVERIFY(fd >= 0);
            const QByteArray other = version('B');
            QCOMPARE(::pwrite(fd, other.constData(), size_t(other.size()), 0), ssize_t(other.size()));
            ::close(fd);
            const struct timespec times[2] = {before.st_atim, before.st_mtim};
            QVERIFY(::utimensat(AT_FDCWD, source.constData(), times, 0) == 0);
            break;
        }
        case Action::AppendToSource: {
            QFile file(m_tree->path(QStringLiteral("src/a.bin")));
            QVERIFY(file.open(QIODevice::Append));
            file.write("and more");
            break;
        }
        case Action::ReplaceSourceByRename:
            m_tree->write(QStringLiteral("src/a.bin.new"), version('C'), New + 10);
            QVERIFY(::rename(m_tree->nativePath("src/a.bin.new").constData(), source.constData()) == 0);
            break;
        case Action::CreateDestination:
        case Action::RewriteDestination:
            m_tree->write(QStringLiteral("dst/a.bin"), "another program's work", New + 20);
            break;
        case Action::CopySourceToDestination:
            m_tree->write(QStringLiteral("dst/a.bin"), version('A'), New);
            break;
        }
    }

private Q_SLOTS:
    void init() { m_tree = std::make_unique<TempTree>(); }
    void cleanup() { m_tree.reset(); }

    void racedCopy_data()
    {
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("pauseAt");
        QTest::addColumn<bool>("destinationAtScan");
        QTest::addColumn<Expect>("expect");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QByteArray>("finalDestination");

        const QByteArray old = "old copy";
        const QByteArray theirs = "another program's work";
        QTest::newRow("source rewritten mid-copy, time kept")
            << Action::RewriteSourceKeepingItsTime << "data" << true << Expect::NotReplaced << SourceChanged
            << old;
        QTest::newRow("source grows mid-copy")
            << Action::AppendToSource << "data" << true << Expect::NotReplaced << SourceChanged << old;
        // As an editor saves: the copy read the earlier version whole, but it
        // is no longer the source's content.
        QTest::newRow("source replaced by a new file mid-copy")
            << Action::ReplaceSourceByRename << "data" << true << Expect::NotReplaced << SourceChanged << old;
        QTest::newRow("destination created mid-copy") << Action::CreateDestination << "data" << false
                                                      << Expect::NotReplaced << DestinationChanged << theirs;
        QTest::newRow("destination created just before the rename")
            << Action::CreateDestination << "rename" << false << Expect::NotReplaced << DestinationChanged
            << theirs;
        QTest::newRow("destination rewritten mid-copy")
            << Action::RewriteDestination << "data" << true << Expect::NotReplaced << DestinationChanged
            << theirs;
        QTest::newRow("destination rewritten just before the rename")
            << Action::RewriteDestination << "rename" << true << Expect::NotReplaced << DestinationChanged
            << theirs;
        QTest::newRow("destination became an exact copy mid-copy")
            << Action::CopySourceToDestination << "data" << false << Expect::Replaced << QString()
            << version('A');
    }

    void racedCopy()
    {
        QFETCH(Action, action);
        QFETCH(QString, pauseAt);
        QFETCH(bool, destinationAtScan);
        QFETCH(Expect, expect);
        QFETCH(QString, reason);
        QFETCH(QByteArray, finalDestination);

        m_tree->write(QStringLiteral("src/a.bin"), version('A'), New);
        m_tree->write(QStringLiteral("src/b.txt"), "the next file", New);
        m_tree->makeFolder(QStringLiteral("dst"));
        if (destinationAtScan)
            m_tree->write(QStringLiteral("dst/a.bin"), "old copy", Old);
        const QString profile = m_tree->path(QStringLiteral("race.pfl"));
        addEntry(profile, m_tree->path(QStringLiteral("src")), m_tree->path(QStringLiteral("dst")));

        const QString flag = m_tree->path(QStringLiteral("paused"));
        CliOptions options;
        options.environment =
            shimEnvironment({{QStringLiteral("VELMORA_FAULT_PAUSE_NAME"), QStringLiteral("a.bin")},
                             {QStringLiteral("VELMORA_FAULT_PAUSE_AT"), pauseAt},
                             {QStringLiteral("VELMORA_FAULT_PAUSE_FLAG"), flag},
                             {QStringLiteral("VELMORA_FAULT_CHUNK"), QStringLiteral("4096")}});
        QProcess process;
        startCli(process, {QStringLiteral("sync"), profile, QStringLiteral("--json")}, options);
        QVERIFY(process.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(flag) || process.state() == QProcess::NotRunning, 60000);
        QVERIFY2(QFile::exists(flag), "the copy never reached the point of the race");
        act(action);
        QVERIFY(QFile::remove(flag));
        QVERIFY(process.waitForFinished(60000));

        const QJsonObject result = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
        const QJsonArray errors = result.value(QStringLiteral("errors")).toArray();
        if (expect == Expect::NotReplaced) {
            QCOMPARE(process.exitCode(), 1);
            QCOMPARE(errors.size(), 1);
            QCOMPARE(errors[0].toObject().value(QStringLiteral("error")).toString(), reason);
            QVERIFY(errors[0]
                        .toObject()
                        .value(QStringLiteral("to"))
                        .toString()
                        .endsWith(QLatin1String("/a.bin")));
        } else {
            QCOMPARE(process.exitCode(), 0);
            QCOMPARE(errors.size(), 0);
        }
        QCOMPARE(m_tree->read(QStringLiteral("dst/a.bin")), finalDestination);
        // The run went on with the next file, and nothing of the race is left.
        QCOMPARE(m_tree->read(QStringLiteral("dst/b.txt")), QByteArray("the next file"));
        QCOMPARE(temporaryFiles(m_tree->nativePath("dst")), QList<QByteArray>());
    }

    // The result lists stay as they are after a synchronisation: a second one
    // without a scan copies the same files again and ends with the same counts,
    // although every destination differs now from what the scan saw.
    void synchronizeTwiceWithoutAScan()
    {
        m_tree->write(QStringLiteral("src/new.txt"), "new at the source", New);
        m_tree->write(QStringLiteral("src/sub/newer.txt"), "newer at the source", New);
        m_tree->write(QStringLiteral("dst/sub/newer.txt"), "older", Old);
        m_tree->write(QStringLiteral("dst/back.txt"), "newer at the target", New);
        m_tree->write(QStringLiteral("src/back.txt"), "older", Old);
        ScriptedHost host;
        Session session;
        session.setHost(&host);
        session.setYieldInterval(0);
        CreateListColumns(session);
        ProfileEntry entry;
        entry.source = m_tree->path(QStringLiteral("src"));
        entry.target = m_tree->path(QStringLiteral("dst"));
        entry.appendRow(session.profileList());
        QStringList copied;
        connect(&session, &Session::fileCopied,
                [&copied](const QByteArray& from, const QByteArray& to, qint64) {
                    copied.append(QString::fromUtf8(from + " -> " + to));
                });

        ScanUpdatedFiles(session);
        QCOMPARE(session.listView1().count() + session.listView2().count(), 3);
        SynchronizeUpdatedFiles(session);
        const QStringList first = copied;
        const Session::SyncCounters counters = session.counters();
        copied.clear();
        SynchronizeUpdatedFiles(session);
        QCOMPARE(copied, first);
        QCOMPARE(first.size(), 3);
        QCOMPARE(session.counters().filesCopied, counters.filesCopied);
        QCOMPARE(session.counters().kbCopied, counters.kbCopied);
        QCOMPARE(session.counters().syncErrorCount, 0);
        QCOMPARE(session.errorsList().count(), 0);
        QCOMPARE(m_tree->read(QStringLiteral("dst/sub/newer.txt")), QByteArray("newer at the source"));
        QCOMPARE(m_tree->read(QStringLiteral("src/back.txt")), QByteArray("newer at the target"));
    }
};

QTEST_GUILESS_MAIN(FaultRacesTest)
#include "tst_fault_races.moc"
