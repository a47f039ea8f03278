// Scans and synchronisations of an entry whose target is a folder on another
// computer, through a real sshd on the loopback: the first run copies every
// file whole (names in several scripts, times to the nanosecond, modes), a
// scan after it lists nothing, a change on either side travels the right
// way, a deletion travels with sync memory (versions off) and stays an error
// while the profile keeps versions, and a host that cannot be reached is an
// error of the entry, with nothing deleted on this side.
#include "CliRunner.h"
#include "LoopbackSshd.h"
#include "TempTree.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Faults;

namespace {

// What lstat and a full read report about one path, held together so that two sides can be
// compared with a single ==. A path that isn't there leaves the defaults in place, so two missing
// files compare equal; a test that compares states also has to check existence or content.
struct State
{
    bool exists = false;
    qint64 modifiedNs = 0;
    mode_t mode = 0;
    QByteArray content;
    // The defaulted comparison covers every member, so a field added to this struct at once
    // becomes part of what source and target must agree on.
    bool operator==(const State&) const = default;
};

State stateOf(const QString& path)
{
    State state;
    struct stat status = {};
    const QByteArray native = QFile::encodeName(path);
    // lstat does not follow a symbolic link: a link would show its own time and mode, not those of
    // the file it points to.
    if (::lstat(native.constData(), &status) != 0)
        return state;
    state.exists = true;
    // The cast comes before the multiplication so that the product is computed in 64 bits.
    // 1700000000 s and 42 ns become 1700000000000000042.
    state.modifiedNs = qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    // The mask drops the file type bits and keeps the permissions with setuid, setgid and sticky,
    // so a regular file's 0100644 reads 0644 and can be compared with Planted::mode.
    state.mode = status.st_mode & 07777;
    state.content = ReadWholeFile(path);
    return state;
}

// Sets a file's time to the nanosecond.
bool setTime(const QString& path, qint64 ns)
{
    // The first element is the access time, the second the modification time; both get the same
    // value. Base + 123456789 splits into 1700000000 s and 123456789 ns. A negative ns would leave
    // a negative remainder, which utimensat does not accept.
    const struct timespec times[2] = {{time_t(ns / 1000000000), long(ns % 1000000000)},
                                      {time_t(ns / 1000000000), long(ns % 1000000000)}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

// A whole second, so whatever a planted file adds to it is exactly the nanosecond part of its
// time.
const qint64 Base = qint64(1700000000) * 1000000000;

// The files of the source, by path: each with its content, time and mode.
struct Planted
{
    QString path;
    QByteArray content;
    qint64 ns;
    mode_t mode;
};

const QList<Planted>& plantedFiles()
{
    // The offsets are chosen to show lost precision: 1 and 42 ns vanish if a time is cut to
    // microseconds, and 999999999 ns moves to the next second if it is rounded. The last file is
    // read-only even for its owner, and large enough for a copy to show in a count of kilobytes.
    static const QList<Planted> files{
        {QStringLiteral("readme.txt"), "plain", Base + 123456789, 0644},
        {QString::fromUtf8("Ελληνικά.txt"), "el", Base + 1, 0600},
        {QString::fromUtf8("日本語/メモ.txt"), "ja", Base + 999999999, 0640},
        {QString::fromUtf8("عربي/ملف.txt"), "ar", Base + 500000001, 0755},
        {QStringLiteral("sub/deeper/big.bin"), QByteArray(300000, 'b'), Base + 42, 0444},
    };
    return files;
}

} // namespace

class FaultFarSyncTest : public QObject
{
    Q_OBJECT
public:
    // Qt Test calls initMain before it creates the application object, so the isolated environment
    // is in place before any test code runs.
    static void initMain() { TestEnvironment::isolateInUtf8Locale(); }

private:
    // One server serves the whole class, while the tree below is new for each test. source(),
    // target() and plant() dereference m_tree, so they may be used only between init() and
    // cleanup().
    LoopbackSshd m_ssh;
    std::unique_ptr<TempTree> m_tree;
    QString m_profile;

    QString source(const QString& relative = {}) const
    {
        return relative.isEmpty() ? m_tree->path(QStringLiteral("src"))
                                  : m_tree->path(QStringLiteral("src/") + relative);
    }
    // The local path of the same folder that farText() names over ssh. As the server runs on the
    // loopback, tests can inspect and change the far side directly through this path.
    QString target(const QString& relative = {}) const
    {
        return relative.isEmpty() ? m_tree->path(QStringLiteral("dst"))
                                  : m_tree->path(QStringLiteral("dst/") + relative);
    }
    // The target as a folder on another computer.
    QString farText(const QString& path, int port = 0) const
    {
        const FarFolder far = m_ssh.farFolder(QFile::encodeName(path));
        // The path follows the port with no separator, so it must begin with a slash. It is also
        // put in last: a percent sign followed by a digit in it would otherwise be taken for a
        // place marker by a later arg(). Port 0 stands for the server's own port.
        return QStringLiteral("ssh://%1@%2:%3%4")
            .arg(far.user, far.host)
            .arg(port ? port : far.port)
            .arg(path);
    }
    CliRun cli(const QStringList& arguments) { return runCli(arguments); }
    CliRun sync() { return cli({QStringLiteral("sync"), m_profile, QStringLiteral("--json")}); }
    CliRun scan() { return cli({QStringLiteral("scan"), m_profile, QStringLiteral("--json")}); }
    void setOptions(bool memory, int keepDays)
    {
        const CliRun run = cli({QStringLiteral("options"), m_profile, QStringLiteral("--memory"),
                                memory ? QStringLiteral("on") : QStringLiteral("off"),
                                QStringLiteral("--keep-versions"), QString::number(keepDays)});
        // A failed check in a helper marks the test as failed but returns only from the helper;
        // the calling test goes on with its next line. The same holds for plant() and firstRun().
        QVERIFY2(run.exitCode == 0, run.err.constData());
    }
    static int listed(const CliRun& run)
    {
        const QJsonObject document = run.json();
        // An absent key reads as an empty array and counts as zero, so firstRun() checks the exit
        // code of the scan before it looks at this number.
        return int(document.value(QStringLiteral("sourceFiles")).toArray().size() +
                   document.value(QStringLiteral("targetFiles")).toArray().size());
    }
    void plant()
    {
        for (const Planted& file : plantedFiles()) {
            // The order matters: content first, because a mode such as 0444 would stop a later
            // write by an ordinary user, and the time last, because writing sets it to the
            // present.
            m_tree->write(QStringLiteral("src/") + file.path, file.content);
            QVERIFY(::chmod(QFile::encodeName(source(file.path)).constData(), file.mode) == 0);
            QVERIFY(setTime(source(file.path), file.ns));
        }
    }
    // A first run that copies everything, and a scan after it that lists nothing.
    void firstRun()
    {
        const CliRun run = sync();
        QVERIFY2(run.finished && run.exitCode == 0, run.out.constData() + run.err);
        QCOMPARE(run.json().value(QStringLiteral("filesCopied")).toInt(), plantedFiles().size());
        const CliRun again = scan();
        QVERIFY2(again.exitCode == 0, again.err.constData());
        QCOMPARE(listed(again), 0);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A skip in initTestCase skips every test of the class, so a machine where the server
        // cannot start reports the reason instead of failures.
        if (!m_ssh.start())
            QSKIP(qPrintable(m_ssh.reason()));
    }

    // Runs before each test and each data row, so no row sees files or a profile left by another.
    // The tree must exist before plant() and before the profile path is formed.
    void init()
    {
        m_tree = std::make_unique<TempTree>();
        m_tree->makeFolder(QStringLiteral("src"));
        m_tree->makeFolder(QStringLiteral("dst"));
        m_profile = m_tree->path(QStringLiteral("far.pfl"));
        plant();
        addEntry(m_profile, source(), farText(target()));
    }

    void cleanup() { m_tree.reset(); }

    void firstSyncCopiesEveryFileWhole()
    {
        // The profile keeps the far folder as it was typed.
        const CliRun entries = cli({QStringLiteral("entries"), m_profile});
        QVERIFY2(entries.exitCode == 0 && entries.out.contains(farText(target()).toUtf8()),
                 entries.out.constData());
        firstRun();
        for (const Planted& file : plantedFiles()) {
            const State copied = stateOf(target(file.path));
            QVERIFY2(copied.exists, qPrintable(file.path));
            QCOMPARE(copied, stateOf(source(file.path)));
            // Equality of the two sides would also hold if the run had altered both alike, so time
            // and mode are checked against the planted values as well.
            QCOMPARE(copied.modifiedNs, file.ns);
            QCOMPARE(copied.mode, file.mode);
        }
        // Undo keeps no steps of the far side yet, and says so rather than
        // pass the run off as undone.
        const CliRun undo = cli({QStringLiteral("undo"), m_profile});
        QVERIFY2(undo.err.contains("another computer is not undone"), undo.err.constData());
        QVERIFY(stateOf(target(plantedFiles().front().path)).exists);
    }

    void changeTravelsEitherWay_data()
    {
        QTest::addColumn<bool>("onSource");
        QTest::addColumn<bool>("memory");
        QTest::newRow("here, newer wins") << true << false;
        QTest::newRow("there, newer wins") << false << false;
        QTest::newRow("here, with memory") << true << true;
        QTest::newRow("there, with memory") << false << true;
    }

    void changeTravelsEitherWay()
    {
        QFETCH(bool, onSource);
        QFETCH(bool, memory);
        setOptions(memory, 0);
        firstRun();
        const QString path = QString::fromUtf8("日本語/メモ.txt");
        const QString changed = onSource ? source(path) : target(path);
        QVERIFY(WriteWholeFile(changed, "changed"));
        // Set after the write, which stamps the present time. The planted time is Base plus
        // 999999999 ns, so the changed side is about 3599 s newer and wins by time in the rows
        // without memory.
        QVERIFY(setTime(changed, Base + qint64(3600) * 1000000000 + 7));
        const CliRun run = sync();
        QVERIFY2(run.exitCode == 0, run.out.constData() + run.err);
        QCOMPARE(run.json().value(QStringLiteral("filesCopied")).toInt(), 1);
        QCOMPARE(stateOf(source(path)), stateOf(target(path)));
        // Equal sides alone would also result if the old content had overwritten the change; this
        // shows which one won.
        QCOMPARE(stateOf(source(path)).content, QByteArray("changed"));
        QCOMPARE(listed(scan()), 0);
    }

    void deletionTravelsWithMemory_data()
    {
        QTest::addColumn<bool>("onSource");
        QTest::newRow("deleted here") << true;
        QTest::newRow("deleted there") << false;
    }

    void deletionTravelsWithMemory()
    {
        QFETCH(bool, onSource);
        setOptions(true, 0);
        firstRun();
        const QString path = QStringLiteral("sub/deeper/big.bin");
        // The file is read-only, but removing it needs write permission on its folder, not on the
        // file.
        QVERIFY(QFile::remove(onSource ? source(path) : target(path)));
        const CliRun run = sync();
        QVERIFY2(run.exitCode == 0, run.out.constData() + run.err);
        QCOMPARE(run.json().value(QStringLiteral("filesDeleted")).toInt(), 1);
        // Both sides are checked: the file must be gone where it was left, and must not have been
        // copied back to where it was deleted.
        QVERIFY(!stateOf(source(path)).exists);
        QVERIFY(!stateOf(target(path)).exists);
        QVERIFY(stateOf(source(QStringLiteral("readme.txt"))).exists);
        QVERIFY(stateOf(target(QStringLiteral("readme.txt"))).exists);
    }

    void moveTravelsToTheFarSide_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("renamed in its folder")
            << QStringLiteral("readme.txt") << QStringLiteral("liesmich.txt");
        // The test requires the old name to be gone, so this row needs a file system that tells
        // README.txt from readme.txt.
        QTest::newRow("letter case changed") << QStringLiteral("readme.txt") << QStringLiteral("README.txt");
        // QFile::rename makes no folders; the destination already exists on both sides because
        // another planted file lies in it.
        QTest::newRow("moved to another folder")
            << QStringLiteral("sub/deeper/big.bin") << QString::fromUtf8("日本語/big.bin");
    }

    void moveTravelsToTheFarSide()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        setOptions(true, 0);
        firstRun();
        // Taken before the move, as the old name will be gone afterwards; the renamed file must
        // still have this time, mode and content.
        const State before = stateOf(target(from));
        QVERIFY(QFile::rename(source(from), source(to)));
        const CliRun run = sync();
        QVERIFY2(run.exitCode == 0, run.out.constData() + run.err);
        // One rename over there, not a copy and a deletion.
        QCOMPARE(run.json().value(QStringLiteral("filesDeleted")).toInt(), 0);
        // For big.bin with its 300000 bytes, a copy in place of a rename would show here as
        // roughly 300.
        QCOMPARE(run.json().value(QStringLiteral("kbCopied")).toInt(), 0);
        QVERIFY(!stateOf(target(from)).exists);
        QCOMPARE(stateOf(target(to)), before);
        QCOMPARE(listed(scan()), 0);
    }

    // A file fetched from there that replaces one here is kept as a version here.
    void fileReplacedHereIsKeptAsAVersion()
    {
        setOptions(true, 30);
        firstRun();
        const QString path = QStringLiteral("readme.txt");
        QVERIFY(WriteWholeFile(target(path), "from far away"));
        QVERIFY(setTime(target(path), Base + qint64(7200) * 1000000000));
        const CliRun run = sync();
        QVERIFY2(run.exitCode == 0, run.out.constData() + run.err);
        QCOMPARE(stateOf(source(path)).content, QByteArray("from far away"));
        QStringList kept;
        QDirIterator it(source(QStringLiteral(".velmora-versions")), QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString found = it.next();
            // Name and content are joined into one string, so the comparison below checks the
            // number of versions, their names and the old content together, whatever subfolders
            // they lie in.
            kept << it.fileName() + QLatin1Char('=') + QString::fromUtf8(ReadWholeFile(found));
        }
        QCOMPARE(kept, QStringList{QStringLiteral("readme.txt=plain")});
    }

    // Versions cannot be kept over there yet: the file stays, and the run says why.
    void deletionThereWaitsWhileVersionsAreKept()
    {
        setOptions(true, 30);
        firstRun();
        const QString path = QStringLiteral("readme.txt");
        QVERIFY(QFile::remove(source(path)));
        const CliRun run = sync();
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.json().value(QStringLiteral("filesDeleted")).toInt(), 0);
        // Output and error text are searched together, so the check does not depend on which
        // stream carries the message.
        QVERIFY2((run.out + run.err).contains("versions cannot be kept on a folder on another computer"),
                 run.out.constData() + run.err);
        QCOMPARE(stateOf(target(path)).content, QByteArray("plain"));
        QVERIFY2((run.out + run.err).contains("Versions are not kept on a folder on another computer yet"),
                 run.out.constData() + run.err);
    }

    void unreachableFarFolderIsAnErrorOfTheEntry_data()
    {
        QTest::addColumn<bool>("closedPort");
        QTest::newRow("no sshd on the port") << true;
        QTest::newRow("no such folder there") << false;
    }

    void unreachableFarFolderIsAnErrorOfTheEntry()
    {
        QFETCH(bool, closedPort);
        setOptions(true, 0);
        firstRun();
        // The entry now names a far folder that cannot be had: its record
        // knows every file, and none may be taken for deleted.
        const QString profile = m_tree->path(QStringLiteral("gone.pfl"));
        // Same source as the first profile. One row keeps the right folder but asks on port 1; the
        // other reaches the server but names a folder that was never made.
        addEntry(profile, source(),
                 closedPort ? farText(target(), 1) : farText(m_tree->path(QStringLiteral("none"))));
        const CliRun options =
            cli({QStringLiteral("options"), profile, QStringLiteral("--memory"), QStringLiteral("on"),
                 QStringLiteral("--keep-versions"), QStringLiteral("0")});
        QCOMPARE(options.exitCode, 0);
        const CliRun run = cli({QStringLiteral("sync"), profile, QStringLiteral("--json")});
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.json().value(QStringLiteral("filesDeleted")).toInt(), 0);
        QCOMPARE(run.json().value(QStringLiteral("filesCopied")).toInt(), 0);
        QVERIFY2((run.out + run.err).contains("this entry was passed over"), run.out.constData() + run.err);
        for (const Planted& file : plantedFiles())
            QVERIFY(stateOf(source(file.path)).exists);
        // The run must not create the missing folder either; made over ssh, it would appear in
        // this same tree.
        QVERIFY(!QFile::exists(m_tree->path(QStringLiteral("none"))));
    }
};

QTEST_GUILESS_MAIN(FaultFarSyncTest)
#include "tst_fault_farsync.moc"
