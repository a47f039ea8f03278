// Bad names and shapes through the real velmora-cli: names with blanks, line
// feeds, quotes, wildcards, backslashes, leading dashes and bytes that are not
// UTF-8, 255-byte names, paths longer than 4,096 bytes, a tree 1,000 folders
// deep, link loops, links out of the tree, pipes, sockets and devices. The scan
// ends, regular files arrive byte for byte under their exact names, special
// files are passed over without being opened, and nothing outside the pair's
// folders is touched. Folders that overlap are not scanned at all.
#include "CliRunner.h"
#include "DeepTree.h"
#include "FaultSupport.h"
#include "TempTree.h"
#include "TestEnvironment.h"
#include "TreeSnapshot.h"

#include <QJsonArray>
#include <QScopeGuard>
#include <QTest>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace Faults;

namespace {

// The regular files of a snapshot.
Snapshot filesOf(const Snapshot& all)
{
    Snapshot files;
    for (auto it = all.begin(); it != all.end(); ++it) {
        if (it.value().startsWith("file "))
            files.insert(it.key(), it.value());
    }
    return files;
}

// Everything of a snapshot of the tree's root but the pair's own folders.
Snapshot outsideThePair(const Snapshot& all)
{
    Snapshot outside;
    for (auto it = all.begin(); it != all.end(); ++it) {
        if (!it.key().startsWith("src/") && !it.key().startsWith("dst/") && it.key() != "src" &&
            it.key() != "dst")
            outside.insert(it.key(), it.value());
    }
    return outside;
}

QStringList errorTexts(const QJsonObject& result)
{
    QStringList texts;
    for (const QJsonValue& error : result.value(QStringLiteral("errors")).toArray())
        texts.append(error.toObject().value(QStringLiteral("error")).toString());
    return texts;
}

// "path: error" for each error row, the path below root, sorted.
QStringList errorsBelow(const QJsonObject& result, const QByteArray& root)
{
    QStringList rows;
    const QString prefix = QFile::decodeName(root) + QLatin1Char('/');
    for (const QJsonValue& error : result.value(QStringLiteral("errors")).toArray()) {
        const QJsonObject row = error.toObject();
        rows.append(row.value(QStringLiteral("from")).toString().mid(prefix.size()) + QStringLiteral(": ") +
                    row.value(QStringLiteral("error")).toString());
    }
    rows.sort();
    return rows;
}

} // namespace

class FaultShapesTest : public QObject
{
    Q_OBJECT
public:
    static void initMain() { TestEnvironment::isolate(); }

private:
    std::unique_ptr<TempTree> m_tree;
    QString m_profile;
    QByteArray m_root;

    void write(const QByteArray& relative, const QByteArray& content = QByteArray(), qint64 seconds = New)
    {
        QVERIFY2(writeDeep(m_root, relative, content.isNull() ? "content of " + relative : content, seconds),
                 relative.left(200).constData());
    }

    void link(const QByteArray& target, const QByteArray& relative)
    {
        QVERIFY(::symlink(target.constData(), (m_root + '/' + relative).constData()) == 0);
    }

    // A scan that never ends fails the test like any other fault.
    CliRun sync() const { return runCli({QStringLiteral("sync"), m_profile, QStringLiteral("--json")}); }

    void rescanListsNothing()
    {
        const QJsonObject rescan =
            runCli({QStringLiteral("scan"), m_profile, QStringLiteral("--json")}).json();
        QCOMPARE(rescan.value(QStringLiteral("sourceFiles")).toArray().size(), 0);
        QCOMPARE(rescan.value(QStringLiteral("targetFiles")).toArray().size(), 0);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The check of a 1,000-folder tree keeps a folder open per level.
        struct rlimit files
        {
        };
        ::getrlimit(RLIMIT_NOFILE, &files);
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }

    void init()
    {
        m_tree = std::make_unique<TempTree>();
        m_root = QFile::encodeName(m_tree->path());
        m_profile = m_tree->path(QStringLiteral("shapes.pfl"));
        m_tree->makeFolder(QStringLiteral("src"));
        m_tree->makeFolder(QStringLiteral("dst"));
        write("outside/keep.txt", "not ours", Old);
        addEntry(m_profile, m_tree->path(QStringLiteral("src")), m_tree->path(QStringLiteral("dst")));
    }

    void cleanup()
    {
        // QDir can neither read names that are not UTF-8 nor paths this long.
        removeTree(m_root + "/src");
        removeTree(m_root + "/dst");
        m_tree.reset();
    }

    void badNamesAndShapesArriveByteForByte()
    {
        const QByteArray names[] = {
            "with blank.txt",
            "two  blanks ",
            "new\nline.txt",
            "quote\"s'.txt",
            "star*.txt",
            "what?.txt",
            "back\\slash.txt",
            "-leading-dash.txt",
            "--help",
            "\xff\xfe latin\xe9.txt",
            "caf\xc3\xa9.txt",
            " leading blank",
            "tab\there",
            "dir\xe9/inner.txt",
            QByteArray(251, 'n') + ".txt",
        };
        for (const QByteArray& name : names)
            write("src/" + name);
        QByteArray longPath = "src";
        for (int level = 0; level < 22; ++level)
            longPath += '/' + QByteArray(200, char('a' + level % 26));
        write(longPath + "/beyond-path-max.txt");
        QVERIFY(longPath.size() > 4096);
        QByteArray deepPath = "src/deep";
        for (int level = 0; level < 1000; ++level)
            deepPath += "/d";
        write(deepPath + "/bottom.txt");
        // Loops, links out of the tree and special files, on both sides.
        for (const QByteArray side : {"src", "dst"}) {
            link(".", side + "/loop");
            link("..", side + "/up");
            link("pong", side + "/ping");
            link("ping", side + "/pong");
            link(m_root + "/outside", side + "/outside-link");
            QVERIFY(::mkfifo((m_root + '/' + side + "/pipe").constData(), 0644) == 0);
            QVERIFY(::mknod((m_root + '/' + side + "/socket").constData(), S_IFSOCK | 0644, 0) == 0);
        }
        const Snapshot before = snapshot(m_root);

        const CliRun run = sync();
        QVERIFY(run.finished);
        // Every file arrives; each link and special file is passed over and told.
        QCOMPARE(run.exitCode, 1);
        QStringList passedOver;
        for (const char* side : {"src", "dst"}) {
            const QString at = QLatin1String(side) + QLatin1Char('/');
            const QString toFolder =
                QStringLiteral("The symbolic link points to a folder, which is not followed: "
                               "not copied");
            const QString toNothing = QStringLiteral("The symbolic link points to nothing: not copied");
            const QString notAFile =
                QStringLiteral("Not a regular file (a device, pipe or socket): not copied");
            passedOver << at + QStringLiteral("loop: ") + toFolder << at + QStringLiteral("up: ") + toFolder
                       << at + QStringLiteral("ping: ") + toNothing
                       << at + QStringLiteral("pong: ") + toNothing
                       << at + QStringLiteral("outside-link: ") + toFolder
                       << at + QStringLiteral("pipe: ") + notAFile
                       << at + QStringLiteral("socket: ") + notAFile;
        }
        passedOver.sort();
        QCOMPARE(errorsBelow(run.json(), m_root), passedOver);
        const Snapshot after = snapshot(m_root);
        const Snapshot sourceFiles = filesOf(snapshot(m_root + "/src"));
        QCOMPARE(sourceFiles.size(), qsizetype(std::size(names)) + 2);
        // Same names, bytes, times and permissions: the snapshots are equal.
        QCOMPARE(filesOf(snapshot(m_root + "/dst")), sourceFiles);
        QCOMPARE(outsideThePair(after), outsideThePair(before));
        // Links and special files stay as they were, on both sides.
        for (auto it = before.begin(); it != before.end(); ++it) {
            if (!it.value().startsWith("file ") && !it.value().startsWith("folder "))
                QCOMPARE(after.value(it.key()), it.value());
        }
        rescanListsNothing();
    }

    // Copy All keeps the folders open along the path it copies: a tree 1,000
    // folders deep must not run out of descriptors at the usual limit of 1,024.
    void copyAllOfATreeThousandFoldersDeep()
    {
        QByteArray deepPath = "src/deep";
        for (int level = 0; level < 1000; ++level)
            deepPath += "/d";
        write(deepPath + "/bottom.txt", "at the bottom");
        CliOptions options;
        options.childSetup = [] {
            struct rlimit files
            {
            };
            ::getrlimit(RLIMIT_NOFILE, &files);
            files.rlim_cur = std::min<rlim_t>(files.rlim_max, 1024);
            ::setrlimit(RLIMIT_NOFILE, &files);
        };
        const CliRun run = runCli(
            {QStringLiteral("copy-all"), m_profile, QStringLiteral("--to-target"), QStringLiteral("--json")},
            options);
        QVERIFY(run.finished);
        QVERIFY2(run.exitCode == 0, run.out.right(400).constData());
        bool ok = false;
        QCOMPARE(readDeep(m_root, "dst" + deepPath.mid(3) + "/bottom.txt", &ok), QByteArray("at the bottom"));
        QVERIFY(ok);
    }

    // A file whose destination is a pipe is listed, and the pipe is never
    // opened (opening it would wait for a writer for ever).
    void destinationThatIsAPipeIsNotOpened()
    {
        write("src/pipe.txt", "content", New);
        write("src/after.txt", "after", New);
        QVERIFY(::mkfifo((m_root + "/dst/pipe.txt").constData(), 0644) == 0);
        const CliRun run = sync();
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 1);
        // The scan tells of the pipe, and the copy refuses to open it.
        const QString notAFile = QStringLiteral("Not a regular file (a device, pipe or socket): not copied");
        QCOMPARE(errorsBelow(run.json(), m_root), (QStringList{QStringLiteral("dst/pipe.txt: ") + notAFile,
                                                               QStringLiteral("src/pipe.txt: ") + notAFile}));
        QCOMPARE(m_tree->read(QStringLiteral("dst/after.txt")), QByteArray("after"));
    }

    void deviceNodeIsPassedOver()
    {
        if (::mknod((m_root + "/src/null-device").constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            QSKIP("making a device node needs root (CAP_MKNOD)");
        write("src/regular.txt", "regular", New);
        const Snapshot before = snapshot(m_root);
        const CliRun run = sync();
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(errorsBelow(run.json(), m_root),
                 QStringList{QStringLiteral(
                     "src/null-device: Not a regular file (a device, pipe or socket): not copied")});
        QCOMPARE(run.json().value(QStringLiteral("filesCopied")).toInt(), 1);
        QCOMPARE(snapshot(m_root + "/dst").keys(), QList<QByteArray>{"regular.txt"});
        QCOMPARE(snapshot(m_root).value("src/null-device"), before.value("src/null-device"));
    }

    // A link in the target where the source has a folder would lead the copies
    // out of the pair: the copies are refused and listed instead, by the
    // synchronisation and by Copy All alike.
    void linkInTheTargetDoesNotLeadOutOfThePair()
    {
        write("src/escape/f.txt");
        write("src/escape2/sub/g.txt");
        write("src/fine.txt");
        link(m_root + "/outside", "dst/escape");
        link("../outside", "dst/escape2");
        const Snapshot before = snapshot(m_root);

        const CliRun run = sync();
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(errorTexts(run.json()).size(), 2);
        QCOMPARE(outsideThePair(snapshot(m_root)), outsideThePair(before));
        QCOMPARE(m_tree->read(QStringLiteral("dst/fine.txt")), QByteArray("content of src/fine.txt"));

        const CliRun copyAll = runCli(
            {QStringLiteral("copy-all"), m_profile, QStringLiteral("--to-target"), QStringLiteral("--json")});
        QCOMPARE(copyAll.exitCode, 1);
        QCOMPARE(errorTexts(copyAll.json()).size(), 2);
        QCOMPARE(outsideThePair(snapshot(m_root)), outsideThePair(before));
        QCOMPARE(snapshot(m_root).value("dst/escape"), before.value("dst/escape"));
    }

    void overlappingFoldersAreNotScanned_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::newRow("same folder") << "src"
                                     << "src";
        QTest::newRow("target inside the source") << "src"
                                                  << "src/inner";
        QTest::newRow("source inside the target") << "src/inner"
                                                  << "src";
        QTest::newRow("same folder under another name") << "src"
                                                        << "src-link";
        QTest::newRow("inside, through a link") << "src-link/inner"
                                                << "src";
    }

    // Copying a tree into itself would grow it at every run: the entry is not
    // scanned, the person is told why, and the run ends with failure; the
    // other entries are still done.
    void overlappingFoldersAreNotScanned()
    {
        QFETCH(QString, source);
        QFETCH(QString, target);
        write("src/a.txt");
        write("src/inner/b.txt");
        link("src", "src-link");
        write("other/c.txt");
        const QString profile = m_tree->path(QStringLiteral("overlap.pfl"));
        addEntry(profile, m_tree->path(source), m_tree->path(target));
        addEntry(profile, m_tree->path(QStringLiteral("other")), m_tree->path(QStringLiteral("other-copy")));
        QDir().mkpath(m_tree->path(QStringLiteral("other-copy")));
        const Snapshot before = snapshot(m_root + "/src");

        const CliRun run = runCli({QStringLiteral("sync"), profile, QStringLiteral("--json")});
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 1);
        const QJsonArray notices = run.json().value(QStringLiteral("notices")).toArray();
        QCOMPARE(notices.size(), 1);
        QVERIFY(
            notices[0].toString().contains(QLatin1String("are the same folder, or one is inside the other")));
        QVERIFY(run.err.contains("are the same folder, or one is inside the other"));
        QCOMPARE(snapshot(m_root + "/src"), before);
        QCOMPARE(m_tree->read(QStringLiteral("other-copy/c.txt")), QByteArray("content of other/c.txt"));
    }

    // A folder the program may not read is listed with the system's reason,
    // never passed over in silence: the rest is copied and velmora-cli exits 1.
    void unreadableFolderIsListed()
    {
        if (!canRefuseWrites())
            QSKIP("this process cannot give up root's power to read any folder");
        write("src/ok.txt");
        write("src/locked/hidden.txt");
        const QByteArray locked = m_root + "/src/locked";
        QVERIFY(::chmod(locked.constData(), 0300) == 0);
        CliOptions options;
        options.childSetup = [] { dropPermissionOverrideInChild(); };
        const CliRun run = runCli({QStringLiteral("sync"), m_profile, QStringLiteral("--json")}, options);
        ::chmod(locked.constData(), 0755);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(errorTexts(run.json()),
                 QStringList{QStringLiteral(
                     "The folder cannot be read (Permission denied): its files were passed over")});
        QCOMPARE(m_tree->read(QStringLiteral("dst/ok.txt")), QByteArray("content of src/ok.txt"));
        QVERIFY(!m_tree->exists(QStringLiteral("dst/locked/hidden.txt")));
    }

    void folderBindMountedInsideTheOther_data()
    {
        QTest::addColumn<QString>("mounted");
        QTest::addColumn<QString>("inside");
        QTest::newRow("target inside the source") << "dst"
                                                  << "src";
        QTest::newRow("source inside the target") << "src"
                                                  << "dst";
    }

    // A bind mount puts a folder inside the other where no parent chain shows
    // it: the walk itself meets the other folder, and the entry is refused
    // instead of nesting one level deeper at every run.
    void folderBindMountedInsideTheOther()
    {
        QFETCH(QString, mounted);
        QFETCH(QString, inside);
        write("src/a.txt");
        write("dst/b.txt");
        const QString at = m_tree->path(inside + QStringLiteral("/mnt"));
        QVERIFY(QDir().mkpath(at));
        QString reason;
        if (!bindMount(m_tree->path(mounted), at, &reason))
            QSKIP(qPrintable(reason));
        const auto unmount = qScopeGuard([&] { unmountSmallFileSystem(at); });
        const Snapshot before = snapshot(m_root + "/src");

        const CliRun run = sync();
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 1);
        QVERIFY(run.err.contains("are the same folder, or one is inside the other"));
        QCOMPARE(snapshot(m_root + "/src"), before);
        QVERIFY(!m_tree->exists(QStringLiteral("dst/a.txt")));
        QVERIFY(!m_tree->exists(QStringLiteral("src/b.txt")));
    }

    // Without sub-folders a folder inside the other is safe: only the files
    // directly in each travel. Only the very same folder is refused.
    void nestedFoldersWithoutSubFolders_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("target inside the source") << "src"
                                                  << "src/inner" << 0;
        QTest::newRow("source inside the target") << "src/inner"
                                                  << "src" << 0;
        QTest::newRow("same folder") << "src"
                                     << "src" << 1;
        QTest::newRow("same folder under another name") << "src"
                                                        << "src-link" << 1;
    }

    void nestedFoldersWithoutSubFolders()
    {
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(int, exitCode);
        write("src/a.txt");
        write("src/inner/b.txt");
        link("src", "src-link");
        const QString profile = m_tree->path(QStringLiteral("flat.pfl"));
        addEntry(profile, m_tree->path(source), m_tree->path(target), {QStringLiteral("--no-subfolders")});

        const CliRun run = runCli({QStringLiteral("sync"), profile, QStringLiteral("--json")});
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, exitCode);
        if (exitCode == 0) {
            // One level each way, and nothing nests.
            QCOMPARE(m_tree->read(QStringLiteral("src/inner/a.txt")), QByteArray("content of src/a.txt"));
            QCOMPARE(m_tree->read(QStringLiteral("src/b.txt")), QByteArray("content of src/inner/b.txt"));
            QVERIFY(!m_tree->exists(QStringLiteral("src/inner/inner")));
        } else {
            QVERIFY(run.err.contains("are the same folder, or one is inside the other"));
        }
    }
};

QTEST_GUILESS_MAIN(FaultShapesTest)
#include "tst_fault_shapes.moc"
