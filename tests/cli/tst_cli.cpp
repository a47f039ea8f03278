// velmora-cli run as a user runs it: the real executable on temporary trees,
// checked by its output, its JSON and its exit code.
#include "CliRunner.h"
#include "TempTree.h"
#include "TestEnvironment.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <csignal>

namespace {

constexpr qint64 Old = 1600000000; // 2020-09-13
constexpr qint64 New = 1700000000; // 2023-11-14

QJsonArray entriesOf(const QString& profile)
{
    return runCli({QStringLiteral("entries"), profile, QStringLiteral("--json")})
        .json()
        .value(QStringLiteral("entries"))
        .toArray();
}

QStringList names(const QJsonArray& rows)
{
    QStringList result;
    for (const QJsonValue& row : rows)
        result << row.toObject().value(QStringLiteral("name")).toString();
    return result;
}

} // namespace

class CliTest : public QObject
{
    Q_OBJECT
public:
    static void initMain() { TestEnvironment::isolate(); }

private:
    std::unique_ptr<TempTree> m_tree;
    QString m_profile;

    // Two folders, src and dst, in one profile: a.txt only at the source,
    // b.txt newer at the target, c.txt the same on both sides.
    void makePair()
    {
        m_tree->write(QStringLiteral("src/a.txt"), "alpha", New);
        m_tree->write(QStringLiteral("src/sub/b.txt"), "old b", Old);
        m_tree->write(QStringLiteral("dst/sub/b.txt"), "new b!", New);
        m_tree->write(QStringLiteral("src/c.txt"), "same", Old);
        m_tree->write(QStringLiteral("dst/c.txt"), "same", Old);
        addEntry(m_profile, m_tree->path("src"), m_tree->path("dst"));
    }

private Q_SLOTS:
    void init()
    {
        m_tree = std::make_unique<TempTree>();
        m_profile = m_tree->path(QStringLiteral("daily.pfl"));
    }

    void helpAndVersion()
    {
        const CliRun help = runCli({QStringLiteral("--help")});
        QCOMPARE(help.exitCode, 0);
        QVERIFY(help.out.contains("copy-all PROFILE"));
        QVERIFY(help.out.contains("Exit codes"));
        const CliRun commandHelp = runCli({QStringLiteral("sync"), QStringLiteral("--help")});
        QCOMPARE(commandHelp.exitCode, 0);
        QVERIFY(commandHelp.out.startsWith("Usage: velmora-cli sync [options] PROFILE"));
        QVERIFY(commandHelp.out.contains("--dry-run"));
        const CliRun version = runCli({QStringLiteral("--version")});
        QCOMPARE(version.exitCode, 0);
        QVERIFY(version.out.startsWith("velmora-cli "));
    }

    void badInputIsOneClearLineAndExitTwo_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("no command") << QStringList{} << QByteArray("Usage: velmora-cli");
        QTest::newRow("unknown command")
            << QStringList{"frobnicate"} << QByteArray("unknown command 'frobnicate'");
        QTest::newRow("missing profile")
            << QStringList{"scan", "/nonexistent/x.pfl"}
            << QByteArray("cannot open profile '/nonexistent/x.pfl': No such file");
        QTest::newRow("profile is a folder")
            << QStringList{"entries", "/tmp"} << QByteArray("it is a folder");
        QTest::newRow("unknown option")
            << QStringList{"scan", "x.pfl", "--frob"} << QByteArray("Unknown option 'frob'");
        QTest::newRow("no profile") << QStringList{"sync"} << QByteArray("'sync' takes 1 argument");
        QTest::newRow("copy-all without direction")
            << QStringList{"copy-all", "x.pfl"} << QByteArray("exactly one of --to-target and --to-source");
        QTest::newRow("add-entry without folders") << QStringList{"add-entry", "x.pfl", "--source", "/a"}
                                                   << QByteArray("needs --source DIR and --target DIR");
    }

    void badInputIsOneClearLineAndExitTwo()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, message);
        const CliRun run = runCli(arguments, {.workingFolder = m_tree->path()});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(message), run.err.constData());
        QVERIFY(run.out.isEmpty());
    }

    void entryNumbersOutOfRange()
    {
        makePair();
        for (const QStringList& arguments :
             {QStringList{"scan", m_profile, "--entry", "2"}, QStringList{"scan", m_profile, "--entry", "0"},
              QStringList{"remove-entry", m_profile, "5"},
              QStringList{"copy-all", m_profile, "--to-target", "--entry", "x"}}) {
            const CliRun run = runCli(arguments);
            QCOMPARE(run.exitCode, 2);
            QVERIFY2(run.err.contains("the profile has 1 entry"), run.err.constData());
        }
    }

    void trailingBytesAreAWarning()
    {
        makePair();
        QFile file(m_profile);
        QVERIFY(file.open(QIODevice::Append));
        file.write("stray");
        file.close();
        const CliRun run = runCli({QStringLiteral("entries"), m_profile});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.err.contains("ends with 5 bytes that are not a whole entry"));
        QVERIFY(run.out.contains(m_tree->path("src").toUtf8()));
    }

    void addListAndRemoveEntries()
    {
        const CliRun add =
            runCli({QStringLiteral("add-entry"), QStringLiteral("rel.pfl"), QStringLiteral("--source"),
                    QStringLiteral("my docs"), QStringLiteral("--target"), QStringLiteral("/mnt/b"),
                    QStringLiteral("--include"), QStringLiteral("doc,xls"), QStringLiteral("--exclude"),
                    QStringLiteral("tmp"), QStringLiteral("--no-subfolders"),
                    QStringLiteral("--no-target-to-source")},
                   {.workingFolder = m_tree->path()});
        QCOMPARE(add.exitCode, 0);
        QCOMPARE(QFileInfo(m_tree->path("rel.pfl")).size(), 1226);
        runCli({QStringLiteral("add-entry"), m_tree->path("rel.pfl"), QStringLiteral("--source"),
                QStringLiteral("/s2"), QStringLiteral("--target"), QStringLiteral("/t2")});

        const QJsonArray entries = entriesOf(m_tree->path("rel.pfl"));
        QCOMPARE(entries.size(), 2);
        const QJsonObject first = entries[0].toObject();
        // A relative folder is kept as a full path.
        QCOMPARE(first.value(QStringLiteral("source")).toString(), m_tree->path("my docs"));
        QCOMPARE(first.value(QStringLiteral("include")).toString(), QStringLiteral("doc,xls"));
        QCOMPARE(first.value(QStringLiteral("exclude")).toString(), QStringLiteral("tmp"));
        QCOMPARE(first.value(QStringLiteral("includeSubfolders")).toBool(), false);
        QCOMPARE(first.value(QStringLiteral("sourceToTarget")).toBool(), true);
        QCOMPARE(first.value(QStringLiteral("targetToSource")).toBool(), false);

        QCOMPARE(
            runCli({QStringLiteral("remove-entry"), m_tree->path("rel.pfl"), QStringLiteral("1")}).exitCode,
            0);
        const QJsonArray left = entriesOf(m_tree->path("rel.pfl"));
        QCOMPARE(left.size(), 1);
        QCOMPARE(left[0].toObject().value(QStringLiteral("source")).toString(), QStringLiteral("/s2"));
    }

    void scanListsBothSidesAsJson()
    {
        makePair();
        const CliRun run = runCli({QStringLiteral("scan"), m_profile, QStringLiteral("--json")});
        QCOMPARE(run.exitCode, 0);
        const QJsonObject doc = run.json();
        QCOMPARE(doc.value(QStringLiteral("command")).toString(), QStringLiteral("scan"));
        QCOMPARE(names(doc.value(QStringLiteral("sourceFiles")).toArray()), QStringList{"a.txt"});
        QCOMPARE(names(doc.value(QStringLiteral("targetFiles")).toArray()), QStringList{"b.txt"});
        const QJsonObject a = doc.value(QStringLiteral("sourceFiles")).toArray()[0].toObject();
        QCOMPARE(a.value(QStringLiteral("status")).toString(), QStringLiteral("New File"));
        QCOMPARE(a.value(QStringLiteral("from")).toString(), m_tree->path("src"));
        QCOMPARE(a.value(QStringLiteral("to")).toString(), m_tree->path("dst"));
        QCOMPARE(a.value(QStringLiteral("modified")).toString(), QStringLiteral("2023-11-14T22:13:20Z"));
        QCOMPARE(a.value(QStringLiteral("sizeBytes")).toInt(), 5);
        QCOMPARE(a.value(QStringLiteral("copy")).toBool(), true);
        const QJsonObject b = doc.value(QStringLiteral("targetFiles")).toArray()[0].toObject();
        QCOMPARE(b.value(QStringLiteral("status")).toString(), QStringLiteral("OverWrite"));
        QCOMPARE(b.value(QStringLiteral("from")).toString(), m_tree->path("dst/sub"));
        const QJsonObject totals = doc.value(QStringLiteral("totals")).toObject();
        QCOMPARE(totals.value(QStringLiteral("sourceFileCount")).toInt(), 1);
        QCOMPARE(totals.value(QStringLiteral("targetFileCount")).toInt(), 1);
        // A scan copies nothing.
        QVERIFY(!m_tree->exists(QStringLiteral("dst/a.txt")));
    }

    void scanPrintsATable()
    {
        makePair();
        const CliRun run = runCli({QStringLiteral("scan"), m_profile});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.out.contains("STATUS"));
        QVERIFY(run.out.contains("New File"));
        QVERIFY(run.out.contains("OverWrite"));
        QVERIFY(run.out.contains("Source Files: 1"));
        QVERIFY(run.out.contains("Target Files: 1"));
    }

    void syncCopiesAndReportsWithExitZero()
    {
        makePair();
        const CliRun run = runCli({QStringLiteral("sync"), m_profile, QStringLiteral("--json")});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(m_tree->read(QStringLiteral("dst/a.txt")), QByteArray("alpha"));
        QCOMPARE(m_tree->read(QStringLiteral("src/sub/b.txt")), QByteArray("new b!"));
        const QJsonObject doc = run.json();
        QCOMPARE(doc.value(QStringLiteral("filesCopied")).toInt(), 2);
        QCOMPARE(doc.value(QStringLiteral("errors")).toArray().size(), 0);
        QCOMPARE(doc.value(QStringLiteral("copied")).toArray().size(), 2);
        // Both sides are now in step: the next scan lists nothing.
        const QJsonObject again =
            runCli({QStringLiteral("scan"), m_profile, QStringLiteral("--json")}).json();
        QCOMPARE(again.value(QStringLiteral("sourceFiles")).toArray().size(), 0);
        QCOMPARE(again.value(QStringLiteral("targetFiles")).toArray().size(), 0);
    }

    void dryRunCopiesNothing()
    {
        makePair();
        const CliRun run = runCli({QStringLiteral("sync"), m_profile, QStringLiteral("--dry-run")});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.out.contains("a.txt"));
        QVERIFY(!m_tree->exists(QStringLiteral("dst/a.txt")));
        QCOMPARE(m_tree->read(QStringLiteral("src/sub/b.txt")), QByteArray("old b"));
    }

    void failedCopyGivesExitOneAndTheReason()
    {
        makePair();
        // A read-only destination is never replaced, not even by root.
        QFile::setPermissions(m_tree->path("src/sub/b.txt"), QFileDevice::ReadOwner | QFileDevice::ReadGroup);
        const CliRun run = runCli({QStringLiteral("sync"), m_profile});
        QFile::setPermissions(m_tree->path("src/sub/b.txt"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.out.contains("FAILED"), run.out.constData());
        QVERIFY(run.out.contains("Permission denied"));
        QCOMPARE(m_tree->read(QStringLiteral("dst/a.txt")), QByteArray("alpha"));
        QCOMPARE(m_tree->read(QStringLiteral("src/sub/b.txt")), QByteArray("old b"));
    }

    void missingFolderWithoutATerminal_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("created");
        QTest::newRow("default: skipped") << QStringList{} << 1 << false;
        QTest::newRow("--no-create-missing") << QStringList{"--no-create-missing"} << 1 << false;
        QTest::newRow("--create-missing") << QStringList{"--create-missing"} << 0 << true;
    }

    void missingFolderWithoutATerminal()
    {
        QFETCH(QStringList, options);
        QFETCH(int, exitCode);
        QFETCH(bool, created);
        m_tree->write(QStringLiteral("src/a.txt"), "alpha", New);
        runCli({QStringLiteral("add-entry"), m_profile, QStringLiteral("--source"), m_tree->path("src"),
                QStringLiteral("--target"), m_tree->path("missing")});
        const CliRun run = runCli(QStringList{QStringLiteral("sync"), m_profile} + options);
        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(m_tree->exists(QStringLiteral("missing/a.txt")), created);
        if (!created)
            QVERIFY2(run.err.contains("skipped: The Folder"), run.err.constData());
    }

    // A folder named in any script is kept exactly: add-entry stores it,
    // entries gives it back, and a sync fills that very folder.
    void addEntryKeepsFoldersInAnyScript_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("Cyrillic") << "Документы";
        QTest::newRow("Greek") << "Έγγραφα";
        QTest::newRow("Chinese") << "写真";
        QTest::newRow("emoji") << "📷 Фото";
        QTest::newRow("Latin with accents") << "Café crème €";
    }

    void addEntryKeepsFoldersInAnyScript()
    {
        QFETCH(QString, folder);
        m_tree->write(QStringLiteral("src/a.txt"), "alpha", New);
        m_tree->write(folder + QStringLiteral("/b.txt"), "beta", New);
        const CliRun add = runCli({QStringLiteral("add-entry"), m_profile, QStringLiteral("--source"),
                                   m_tree->path("src"), QStringLiteral("--target"), m_tree->path(folder),
                                   QStringLiteral("--include"), QStringLiteral("txt,") + folder});
        QCOMPARE(add.exitCode, 0);
        QVERIFY2(add.out.contains(m_tree->path(folder).toUtf8()), add.out.constData());

        const QJsonArray entries = entriesOf(m_profile);
        QCOMPARE(entries.size(), 1);
        const QJsonObject entry = entries[0].toObject();
        QCOMPARE(entry.value(QStringLiteral("source")).toString(), m_tree->path("src"));
        QCOMPARE(entry.value(QStringLiteral("target")).toString(), m_tree->path(folder));
        QCOMPARE(entry.value(QStringLiteral("include")).toString(), QStringLiteral("txt,") + folder);
        const CliRun listed = runCli({QStringLiteral("entries"), m_profile});
        QCOMPARE(listed.exitCode, 0);
        QVERIFY2(listed.out.contains(m_tree->path(folder).toUtf8()), listed.out.constData());

        const CliRun sync = runCli({QStringLiteral("sync"), m_profile});
        QCOMPARE(sync.exitCode, 0);
        QCOMPARE(m_tree->read(folder + QStringLiteral("/a.txt")), QByteArray("alpha"));
        QCOMPARE(m_tree->read(QStringLiteral("src/b.txt")), QByteArray("beta"));
        // No other folder, such as one of question marks, was made.
        QStringList folders = QDir(m_tree->path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QStringList expected{QStringLiteral("src"), folder};
        folders.sort();
        expected.sort();
        QCOMPARE(folders, expected);
    }

    // What a profile could not keep exactly is refused with the reason, exit
    // 2, before the profile is touched: never cut or trimmed.
    void addEntryRefusesWhatAProfileCannotKeep_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<int>("bytesOver"); // the path or list this many bytes over 300; -1: as given
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("profileExists");
        QTest::addColumn<QByteArray>("reason");
        QTest::newRow("Cyrillic folder, 301 bytes")
            << "--target" << 1 << "Д" << true << QByteArray("The target folder takes 301 bytes");
        QTest::newRow("Cyrillic folder, 302 bytes, no profile yet")
            << "--source" << 2 << "Д" << false << QByteArray("The source folder takes 302 bytes");
        QTest::newRow("Latin folder, 301 characters")
            << "--source" << 1 << "s" << true << QByteArray("The source folder is 301 characters long");
        QTest::newRow("folder ending with a blank")
            << "--target" << -1 << "dst " << true << QByteArray("The target folder ends with a blank");
        QTest::newRow("include list of 301 characters")
            << "--include" << -1 << QString(301, QLatin1Char('x')) << true
            << QByteArray("The include list is 301 characters long");
        QTest::newRow("exclude list of 303 bytes") << "--exclude" << -1 << QString(101, QChar(0x6587))
                                                   << false << QByteArray("The exclude list takes 303 bytes");
    }

    void addEntryRefusesWhatAProfileCannotKeep()
    {
        QFETCH(QString, option);
        QFETCH(int, bytesOver);
        QFETCH(QString, text);
        QFETCH(bool, profileExists);
        QFETCH(QByteArray, reason);
        if (profileExists)
            addEntry(m_profile, m_tree->path("kept"), m_tree->path("kept too"));
        const QByteArray before = profileExists ? m_tree->read(QStringLiteral("daily.pfl")) : QByteArray();
        QString value = text;
        if (bytesOver >= 0) {
            // A full path that takes exactly 300 + bytesOver bytes, of the
            // given letter after the tree's own path.
            const qsizetype letterBytes = text.toUtf8().size();
            QString path = m_tree->path() + QLatin1Char('/');
            const qsizetype room = 300 + bytesOver - path.toUtf8().size();
            path += QString(room % letterBytes, QLatin1Char('x')) + text.repeated(room / letterBytes);
            QCOMPARE(path.toUtf8().size(), 300 + bytesOver);
            value = path;
        } else if (option == QLatin1String("--target") || option == QLatin1String("--source")) {
            value = m_tree->path(text);
        }
        QStringList arguments{QStringLiteral("add-entry"), m_profile,
                              QStringLiteral("--source"),  m_tree->path("src"),
                              QStringLiteral("--target"),  m_tree->path("dst")};
        const qsizetype at = arguments.indexOf(option);
        if (at >= 0)
            arguments[at + 1] = value;
        else
            arguments << option << value;

        const CliRun run = runCli(arguments);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.startsWith("velmora-cli: " + reason), run.err.constData());
        QVERIFY(run.out.isEmpty());
        QCOMPARE(m_tree->exists(QStringLiteral("daily.pfl")), profileExists);
        if (profileExists)
            QCOMPARE(m_tree->read(QStringLiteral("daily.pfl")), before);
    }

    // A folder path of exactly 300 bytes in Cyrillic is the longest kept.
    void addEntryKeepsAFolderOfExactly300Bytes()
    {
        QString path = m_tree->path() + QLatin1Char('/');
        const qsizetype room = 300 - path.toUtf8().size();
        path += QString(room % 2, QLatin1Char('x')) + QString(room / 2, QChar(0x0414));
        QCOMPARE(path.toUtf8().size(), 300);
        const CliRun add = runCli({QStringLiteral("add-entry"), m_profile, QStringLiteral("--source"),
                                   m_tree->path("src"), QStringLiteral("--target"), path});
        QCOMPARE(add.exitCode, 0);
        const QJsonArray entries = entriesOf(m_profile);
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].toObject().value(QStringLiteral("target")).toString(), path);
    }

    void copyAllBothWays()
    {
        makePair();
        const CliRun run = runCli(
            {QStringLiteral("copy-all"), m_profile, QStringLiteral("--to-source"), QStringLiteral("--json")});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.json().value(QStringLiteral("direction")).toString(), QStringLiteral("to-source"));
        QCOMPARE(m_tree->read(QStringLiteral("src/sub/b.txt")), QByteArray("new b!"));
        QVERIFY(!m_tree->exists(QStringLiteral("dst/a.txt")));
    }

    void interruptStopsARunWith130()
    {
        // Enough files that the run is still going when the signal comes.
        for (int i = 0; i < 3000; ++i)
            m_tree->write(QStringLiteral("src/d%1/f%2.bin").arg(i / 100).arg(i), QByteArray(2048, 'x'), New);
        runCli({QStringLiteral("add-entry"), m_profile, QStringLiteral("--source"), m_tree->path("src"),
                QStringLiteral("--target"), m_tree->path("dst")});
        QDir().mkpath(m_tree->path("dst"));
        QProcess process;
        startCli(process, {QStringLiteral("sync"), m_profile, QStringLiteral("--json")});
        QVERIFY(process.waitForStarted());
        // Wait until copying has begun, then interrupt.
        QTRY_VERIFY_WITH_TIMEOUT(QDir(m_tree->path("dst")).count() > 2, 30000);
        ::kill(static_cast<pid_t>(process.processId()), SIGINT);
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 130);
        const QJsonObject doc = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
        QCOMPARE(doc.value(QStringLiteral("cancelled")).toBool(), true);
        QVERIFY(doc.value(QStringLiteral("filesCopied")).toInt() < 3000);
    }
};

QTEST_GUILESS_MAIN(CliTest)
#include "tst_cli.moc"
