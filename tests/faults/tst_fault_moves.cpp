// Renames and moves with sync memory, tried as people make them: a photo
// folder renamed, a file moved into another folder, a file renamed while it
// was edited, one file renamed on both sides, a move onto another disk
// inside the folder, and sticks, whose file numbers change from one mount
// to the next. A move travels as a move (no data copied), and whatever
// cannot move falls back to a copy and a deletion: no file is ever lost.
#include "CliRunner.h"
#include "FaultSupport.h"
#include "TempTree.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QTest>

#include <sys/stat.h>

using namespace Faults;

namespace {

constexpr qint64 Base = 1700000001;

quint64 inodeOf(const QString& path)
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? quint64(st.st_ino) : 0;
}

// "statusCode name" of each row of a scan or a dry run, both lists, sorted.
QStringList rows(const CliRun& run)
{
    QStringList found;
    for (const char* list : {"sourceFiles", "targetFiles"}) {
        for (const QJsonValue& row : run.json().value(QLatin1String(list)).toArray())
            found << row[QLatin1String("statusCode")].toString() + QLatin1Char(' ') +
                         row[QLatin1String("name")].toString();
    }
    found.sort();
    return found;
}

// The files below a folder, by their paths below it, the versions left out.
QStringList filesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = QDir(folder).relativeFilePath(it.next());
        if (!path.startsWith(QLatin1String(".velmora-")))
            files << path;
    }
    files.sort();
    return files;
}

} // namespace

class FaultMovesTest : public QObject
{
    Q_OBJECT
public:
    static void initMain() { TestEnvironment::isolate(); }

private:
    std::unique_ptr<TempTree> m_tree;
    QString m_profile;

    QString src(const QString& path = {}) const
    {
        return m_tree->path(QStringLiteral("src")) + (path.isEmpty() ? QString() : QLatin1Char('/') + path);
    }
    QString dst(const QString& path = {}) const
    {
        return m_dst + (path.isEmpty() ? QString() : QLatin1Char('/') + path);
    }
    QString m_dst;

    CliRun cli(const QString& command) { return runCli({command, m_profile, QStringLiteral("--json")}); }

    // Both sides in step after a first run with memory on and versions kept.
    void startInStep(const QStringList& files, const QString& target = {})
    {
        m_dst = target.isEmpty() ? m_tree->path(QStringLiteral("dst")) : target;
        for (int i = 0; i < files.size(); ++i)
            m_tree->write(QStringLiteral("src/") + files[i], "content of " + files[i].toUtf8(), Base + 2 * i);
        QDir().mkpath(m_dst);
        m_profile = m_tree->path(QStringLiteral("moves.pfl"));
        addEntry(m_profile, src(), m_dst);
        QCOMPARE(runCli({QStringLiteral("options"), m_profile, QStringLiteral("--memory"),
                         QStringLiteral("on"), QStringLiteral("--keep-versions"), QStringLiteral("30")})
                     .exitCode,
                 0);
        const CliRun first = cli(QStringLiteral("sync"));
        QVERIFY2(first.exitCode == 0, first.err.constData());
        QCOMPARE(filesBelow(m_dst), filesBelow(src()));
    }

    static void rename(const QString& from, const QString& to)
    {
        QDir().mkpath(QFileInfo(to).path());
        QVERIFY2(QDir().rename(from, to), qPrintable(from));
    }

private Q_SLOTS:
    void init() { m_tree = std::make_unique<TempTree>(); }
    void cleanup() { m_tree.reset(); }

    // A folder renamed as a whole: one Move row per file, checked; the run
    // copies no data (the target's files keep their numbers), says nothing
    // was lost, removes the old folder, and Undo puts the old names back.
    void renamedFolderMovesWithoutCopying()
    {
        const QStringList files = {QStringLiteral("photos/2020/a.jpg"), QStringLiteral("photos/2020/b.jpg"),
                                   QStringLiteral("photos/2021/c.jpg"), QStringLiteral("photos/index.txt")};
        startInStep(files);
        QList<quint64> numbers;
        for (const QString& file : files)
            numbers << inodeOf(dst(file));
        rename(src(QStringLiteral("photos")), src(QStringLiteral("pictures")));

        const CliRun scan = cli(QStringLiteral("scan"));
        QCOMPARE(scan.exitCode, 0);
        QCOMPARE(rows(scan), (QStringList{"move a.jpg", "move b.jpg", "move c.jpg", "move index.txt"}));
        // Four files to move, and no data to send.
        QCOMPARE(scan.json()
                     .value(QStringLiteral("totals"))
                     .toObject()
                     .value(QStringLiteral("sourceFileCount"))
                     .toInt(),
                 4);
        QCOMPARE(scan.json()
                     .value(QStringLiteral("totals"))
                     .toObject()
                     .value(QStringLiteral("sourceSizeKB"))
                     .toInt(-1),
                 0);
        const CliRun sync = cli(QStringLiteral("sync"));
        QVERIFY2(sync.exitCode == 0, sync.err.constData());
        QVERIFY2(!sync.err.contains("lost"), sync.err.constData());
        QCOMPARE(sync.json().value(QStringLiteral("bytesCopied")).toInteger(), 0);
        QCOMPARE(sync.json().value(QStringLiteral("moved")).toArray().size(), files.size());
        QCOMPARE(sync.json().value(QStringLiteral("deleted")).toArray().size(), 0);
        QVERIFY(!QFileInfo::exists(dst(QStringLiteral("photos"))));
        for (int i = 0; i < files.size(); ++i) {
            QString moved = files[i];
            moved.replace(QLatin1String("photos/"), QLatin1String("pictures/"));
            QCOMPARE(m_tree->read(QStringLiteral("dst/") + moved), "content of " + files[i].toUtf8());
            QCOMPARE(inodeOf(dst(moved)), numbers[i]);
        }
        QCOMPARE(rows(cli(QStringLiteral("scan"))), QStringList());

        const CliRun undo = runCli({QStringLiteral("undo"), m_profile});
        QVERIFY2(undo.exitCode == 0, undo.err.constData());
        QCOMPARE(filesBelow(dst()), files);
    }

    // Within one folder a move is a Rename; into another folder, a Move.
    void renameAndMoveAreToldApart()
    {
        startInStep({QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("docs/keep.txt")});
        rename(src(QStringLiteral("a.txt")), src(QStringLiteral("renamed.txt")));
        rename(src(QStringLiteral("b.txt")), src(QStringLiteral("docs/b.txt")));
        const CliRun scan = cli(QStringLiteral("scan"));
        QCOMPARE(rows(scan), (QStringList{"move b.txt", "rename renamed.txt"}));
        const CliRun sync = cli(QStringLiteral("sync"));
        QVERIFY2(sync.exitCode == 0, sync.err.constData());
        QCOMPARE(filesBelow(dst()), (QStringList{"docs/b.txt", "docs/keep.txt", "renamed.txt"}));
        // Moved on the target: the source follows.
        rename(dst(QStringLiteral("docs/b.txt")), dst(QStringLiteral("b-back.txt")));
        QCOMPARE(rows(cli(QStringLiteral("scan"))), QStringList{"move b-back.txt"});
        QCOMPARE(cli(QStringLiteral("sync")).exitCode, 0);
        QCOMPARE(filesBelow(src()), (QStringList{"b-back.txt", "docs/keep.txt", "renamed.txt"}));
    }

    // Renamed and edited: no move, but a copy of the new file and the
    // deletion of the old one, kept as a version.
    void renamedWhileEditedIsACopyAndADeletion()
    {
        // Beside files that stay: a side that lost most of its files proposes no deletion.
        startInStep({QStringLiteral("report.txt"), QStringLiteral("notes.txt"), QStringLiteral("todo.txt")});
        rename(src(QStringLiteral("report.txt")), src(QStringLiteral("report-final.txt")));
        m_tree->write(QStringLiteral("src/report-final.txt"), "edited", Base + 100);
        QCOMPARE(rows(cli(QStringLiteral("scan"))),
                 (QStringList{"delete report.txt", "new report-final.txt"}));
        const CliRun sync = cli(QStringLiteral("sync"));
        QVERIFY2(sync.exitCode == 0, sync.err.constData());
        QCOMPARE(m_tree->read(QStringLiteral("dst/report-final.txt")), QByteArray("edited"));
        QVERIFY(!QFileInfo::exists(dst(QStringLiteral("report.txt"))));
        QDirIterator versions(dst(QStringLiteral(".velmora-versions")), {QStringLiteral("report.txt")},
                              QDir::Files, QDirIterator::Subdirectories);
        QVERIFY2(versions.hasNext(), "the old file was not kept");
    }

    // Renamed on both sides to other names: both new names are conflicts,
    // left alone; both files are still there.
    void renamedOnBothSidesIsAConflict()
    {
        startInStep({QStringLiteral("plan.txt"), QStringLiteral("notes.txt")});
        rename(src(QStringLiteral("plan.txt")), src(QStringLiteral("plan-ann.txt")));
        rename(dst(QStringLiteral("plan.txt")), dst(QStringLiteral("plan-bob.txt")));
        QCOMPARE(rows(cli(QStringLiteral("scan"))),
                 (QStringList{"conflict plan-ann.txt", "conflict plan-bob.txt"}));
        const CliRun sync = cli(QStringLiteral("sync"));
        QCOMPARE(sync.exitCode, 1);
        QCOMPARE(filesBelow(src()), (QStringList{"notes.txt", "plan-ann.txt"}));
        QCOMPARE(filesBelow(dst()), (QStringList{"notes.txt", "plan-bob.txt"}));
    }

    // A file moved onto another disk mounted inside the target cannot move
    // there in one rename: it is copied, then removed from its old place.
    void moveOntoAnotherDiskIsACopyThenARemoval()
    {
        Disk disk;
        QString reason;
        const QString mounted = m_tree->path(QStringLiteral("dst/disk"));
        QDir().mkpath(mounted);
        if (!disk.make(m_tree->path(QStringLiteral("disk.img")), &reason) || !disk.mountAt(mounted, &reason))
            QSKIP(qPrintable(reason));
        QDir().mkpath(m_tree->path(QStringLiteral("src/disk")));
        startInStep({QStringLiteral("big.bin"), QStringLiteral("disk/already.txt")});
        rename(src(QStringLiteral("big.bin")), src(QStringLiteral("disk/big.bin")));
        QCOMPARE(rows(cli(QStringLiteral("scan"))), QStringList{"move big.bin"});
        const CliRun sync = cli(QStringLiteral("sync"));
        QVERIFY2(sync.exitCode == 0, sync.err.constData());
        QCOMPARE(m_tree->read(QStringLiteral("dst/disk/big.bin")), QByteArray("content of big.bin"));
        QVERIFY(!QFileInfo::exists(dst(QStringLiteral("big.bin"))));
        QCOMPARE(rows(cli(QStringLiteral("scan"))), QStringList());
        disk.unmount();
    }

    void sticks_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FAT") << "FAT";
        QTest::newRow("exFAT") << "exFAT";
    }

    // Onto a stick: a folder renamed on the computer moves on the stick. One
    // renamed on the stick is not known for a move there (its numbers tell
    // no file): the new name is copied back and the old one deleted, kept as
    // a version, and nothing is lost.
    void sticks()
    {
        QFETCH(QString, kind);
        Stick stick;
        QString reason;
        const QString mountPoint = m_tree->path(QStringLiteral("stick"));
        if (!stick.mount(kind, m_tree->path(QStringLiteral("stick.img")), mountPoint, &reason))
            QSKIP(qPrintable(reason));
        startInStep({QStringLiteral("album/one.jpg"), QStringLiteral("album/two.jpg"),
                     QStringLiteral("a.txt"), QStringLiteral("b.txt")},
                    mountPoint + QStringLiteral("/backup"));
        rename(src(QStringLiteral("album")), src(QStringLiteral("album-2026")));
        QCOMPARE(rows(cli(QStringLiteral("scan"))), (QStringList{"move one.jpg", "move two.jpg"}));
        const CliRun sync = cli(QStringLiteral("sync"));
        QVERIFY2(sync.exitCode == 0, sync.err.constData());
        QCOMPARE(filesBelow(dst()),
                 (QStringList{"a.txt", "album-2026/one.jpg", "album-2026/two.jpg", "b.txt"}));
        QCOMPARE(rows(cli(QStringLiteral("scan"))), QStringList());
        // fusefat dates a file anew when it is renamed, and again as it is
        // read: a rename there is tried on exFAT only.
        if (kind == QLatin1String("FAT"))
            return;

        rename(dst(QStringLiteral("album-2026/one.jpg")), dst(QStringLiteral("album-2026/first.jpg")));
        QCOMPARE(rows(cli(QStringLiteral("scan"))), (QStringList{"delete one.jpg", "new first.jpg"}));
        const CliRun back = cli(QStringLiteral("sync"));
        QVERIFY2(back.exitCode == 0, back.err.constData());
        QCOMPARE(filesBelow(src()),
                 (QStringList{"a.txt", "album-2026/first.jpg", "album-2026/two.jpg", "b.txt"}));
        QCOMPARE(m_tree->read(QStringLiteral("src/album-2026/first.jpg")),
                 QByteArray("content of album/one.jpg"));
        QDirIterator versions(src(QStringLiteral(".velmora-versions")), {QStringLiteral("one.jpg")},
                              QDir::Files, QDirIterator::Subdirectories);
        QVERIFY2(versions.hasNext(), "the old name's file was not kept");
    }
};

QTEST_GUILESS_MAIN(FaultMovesTest)
#include "tst_fault_moves.moc"
