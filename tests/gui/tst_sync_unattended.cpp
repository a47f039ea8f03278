// The unattended run end to end: the real program started with a profile's
// path opens it, scans, synchronises without asking anything, and stays open.
#include "TempTree.h"
#include "TestEnvironment.h"
#include "profile/ProfileEntry.h"
#include "profile/ProfileFile.h"
#include "session/ListViewModel.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Starts the built velmora program as a separate process and judges it from outside: by its
// output, its exit status and the files it leaves. The tests of options run it with no display and
// a temporary home that must still be empty when it has ended. The test of a profile runs it
// offscreen on a small tree, waits for the copies to appear, and then has to end the program
// itself. Old and New are file times in seconds, New being the later one, and decide which side of
// a pair is copied. All tests find the program through VELMORA_BUILD_DIR and skip when it is not
// set.
constexpr qint64 Old = 1000000000;
constexpr qint64 New = 1100000000;

// Starts the window program with no display to reach and a home of its own.
void startWithoutADisplay(QProcess& velmora, const QString& buildDir, const QTemporaryDir& home,
                          const QStringList& arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes too: a value such as offscreen inherited from the test run would let
    // the program open a window without a display, and the tests could not tell.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    // All three places lie inside the temporary home, so settings or a file type written there
    // would turn up in the listing the tests make afterwards.
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    velmora.setProcessEnvironment(environment);
    velmora.start(buildDir + QStringLiteral("/src/velmora"), arguments);
}

} // namespace

class SyncUnattendedTest : public QObject
{
    Q_OBJECT
public:
    static void initMain() { TestEnvironment::isolate(); }

private Q_SLOTS:
    // Answered on the terminal, without a display, and nothing else happens:
    // no settings written, no file type registered, no profile taken.
    void helpAndVersionAnswerOnTheTerminal_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("begins");
        // The line end belongs to the expected text, so the version must be complete: an output of
        // "velmora 1.20" would not pass for an expected "velmora 1.2".
        const QString version = QStringLiteral("velmora %1\n").arg(QStringLiteral(VELMORA_VERSION));
        QTest::newRow("--help") << QStringList{"--help"} << "Usage: velmora ";
        QTest::newRow("-h") << QStringList{"-h"} << "Usage: velmora ";
        QTest::newRow("--version") << QStringList{"--version"} << version;
        QTest::newRow("-v") << QStringList{"-v"} << version;
        // Qt's own options come out first.
        QTest::newRow("-platform offscreen --version")
            << QStringList{"-platform", "offscreen", "--version"} << version;
    }

    void helpAndVersionAnswerOnTheTerminal()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, begins);
        const QByteArray buildDir = qgetenv("VELMORA_BUILD_DIR");
        if (buildDir.isEmpty())
            QSKIP("VELMORA_BUILD_DIR is set by ctest");
        // Declared before the process, so it is destroyed after it and the folder outlasts the
        // program that uses it.
        QTemporaryDir home;
        QProcess velmora;
        startWithoutADisplay(velmora, QFile::decodeName(buildDir), home, arguments);
        // A program that opened its window and stayed would not end by itself, so it fails here
        // after 60 seconds.
        QVERIFY(velmora.waitForFinished(60000));
        // Checked before the exit code, which has a meaning only when the program ended normally.
        QCOMPARE(velmora.exitStatus(), QProcess::NormalExit);
        QCOMPARE(velmora.exitCode(), 0);
        const QString out = QString::fromLocal8Bit(velmora.readAllStandardOutput());
        QVERIFY2(out.startsWith(begins), qPrintable(out));
        QCOMPARE(velmora.readAllStandardError(), QByteArray());
        // Hidden entries are included because settings often go into names that begin with a dot.
        // A single folder left behind is enough to fail.
        QCOMPARE(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
    }

    // An option the window does not know is told on stderr, and the program
    // ends with status 2: no window, no settings, no file type, no profile.
    // Without a display, which it never reaches; after Qt's own options,
    // which only Qt takes out, once it has started.
    void unknownOptionIsToldAndOpensNoWindow_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("option");
        QTest::newRow("--bogus") << QStringList{"--bogus"} << "--bogus";
        // The option comes before a path, and the message must name "-x" alone; the path after it
        // must not turn the call into a start with a profile.
        QTest::newRow("-x before a path") << QStringList{"-x", "daily.pfl"} << "-x";
        QTest::newRow("-platform offscreen --bogus")
            << QStringList{"-platform", "offscreen", "--bogus"} << "--bogus";
    }

    void unknownOptionIsToldAndOpensNoWindow()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, option);
        const QByteArray buildDir = qgetenv("VELMORA_BUILD_DIR");
        if (buildDir.isEmpty())
            QSKIP("VELMORA_BUILD_DIR is set by ctest");
        QTemporaryDir home;
        QProcess velmora;
        // A relative path such as daily.pfl is looked up here, and a file written to the working
        // folder would show in the listing below.
        velmora.setWorkingDirectory(home.path());
        startWithoutADisplay(velmora, QFile::decodeName(buildDir), home, arguments);
        QVERIFY(velmora.waitForFinished(60000));
        QCOMPARE(velmora.exitStatus(), QProcess::NormalExit);
        QCOMPARE(velmora.exitCode(), 2);
        QCOMPARE(velmora.readAllStandardOutput(), QByteArray());
        const QString err = QString::fromLocal8Bit(velmora.readAllStandardError());
        // The line end right after the option makes sure that nothing follows it: for "-x
        // daily.pfl" the first line must end at "-x".
        QVERIFY2(err.startsWith(QStringLiteral("velmora: unknown option ") + option + QLatin1Char('\n')),
                 qPrintable(err));
        QVERIFY2(err.contains(QStringLiteral("velmora -- ") + option), qPrintable(err));
        QCOMPARE(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
    }

    // One entry covers the cases of a synchronisation: a file on the source side only, one on the
    // target side only, a pair with a newer source, and a pair with equal times. The first two
    // must travel in opposite directions.
    void profileOnTheCommandLineIsScannedAndSynchronised()
    {
        const QByteArray buildDir = qgetenv("VELMORA_BUILD_DIR");
        if (buildDir.isEmpty())
            QSKIP("VELMORA_BUILD_DIR is set by ctest");
        const QString program = QFile::decodeName(buildDir) + QStringLiteral("/src/velmora");
        QVERIFY2(QFileInfo(program).isExecutable(), qPrintable(program));

        TempTree tree;
        tree.write(QStringLiteral("src/new.txt"), "only on the source side", New);
        tree.write(QStringLiteral("src/sub/deeper/changed.doc"), "newer source", New);
        tree.write(QStringLiteral("dst/sub/deeper/changed.doc"), "older target", Old);
        tree.write(QStringLiteral("dst/back.txt"), "only on the target side", New);
        tree.write(QStringLiteral("src/same.txt"), "same", Old);
        // Equal times but different contents, 4 bytes against 19. Finding the 19 bytes unchanged
        // at the end shows that a difference in size alone causes no copy.
        tree.write(QStringLiteral("dst/same.txt"), "same but not copied", Old);

        TextListModel list(QStringLiteral("ProfileList"), false);
        ProfileEntry entry;
        entry.source = tree.path(QStringLiteral("src"));
        entry.target = tree.path(QStringLiteral("dst"));
        entry.appendRow(list);
        // Blanks in the path: the arguments are joined back into one path.
        const QString profile = tree.path(QStringLiteral("my profiles/daily run.pfl"));
        QVERIFY(QDir().mkpath(tree.path(QStringLiteral("my profiles"))));
        // The result counts as true when writing failed, so the negation asks for success.
        QVERIFY(!WriteProfileFile(profile, list));

        QProcess velmora;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // This run does open the real window, so it needs a platform that works without a screen.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        velmora.setProcessEnvironment(environment);
        velmora.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Splits the path as a shell would without quotes. Where the tree's own path has no blank,
        // three arguments result, ending in "my", "profiles/daily" and "run.pfl", and the profile
        // opens only if the program puts them together again.
        velmora.start(program, profile.split(QLatin1Char(' ')));
        QVERIFY(velmora.waitForStarted());

        // The run goes on in the other process, so the test polls for its result, for up to 60
        // seconds. A file not yet there or only partly written simply fails the comparison and is
        // read again.
        QTRY_COMPARE_WITH_TIMEOUT(tree.read(QStringLiteral("src/back.txt")),
                                  QByteArray("only on the target side"), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(tree.read(QStringLiteral("dst/new.txt")),
                                  QByteArray("only on the source side"), 60000);
        QCOMPARE(tree.read(QStringLiteral("dst/sub/deeper/changed.doc")), QByteArray("newer source"));
        // The copy must carry the time of its source. Seconds become nanoseconds here: 1100000000
        // * 1000000000 is 1.1e18, which fits a qint64.
        QCOMPARE(tree.modifiedNs(QStringLiteral("dst/new.txt")), New * 1000000000);
        QCOMPARE(tree.read(QStringLiteral("dst/same.txt")), QByteArray("same but not copied"));

        // The program stays open afterwards, idle.
        QTest::qWait(1000);
        QCOMPARE(velmora.state(), QProcess::Running);
        // The program does not end by itself after the run, so the test asks it to and kills it if
        // it is still there after 10 seconds. Otherwise it would still be using the tree when that
        // is removed.
        velmora.terminate();
        if (!velmora.waitForFinished(10000)) {
            velmora.kill();
            velmora.waitForFinished(10000);
        }
    }
};

// The test needs no window system of its own; only the program it starts opens a window.
QTEST_GUILESS_MAIN(SyncUnattendedTest)
#include "tst_sync_unattended.moc"
