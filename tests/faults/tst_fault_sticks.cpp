// Backups to USB sticks: a FAT and an exFAT file system, image files mounted
// through Debian's FUSE drivers, as the target of `velmora-cli sync`. A stick
// keeps no permission bits and FAT keeps times only to 2 seconds: the first
// run still copies every file, a rescan lists nothing, a second run copies
// nothing, and a change a few seconds later is seen and copied. With sync
// memory the record holds the stick's own times: a rescan lists nothing, a
// deletion on the computer is proposed as one, and Undo puts back what a run
// did on the stick.
#include "CliRunner.h"
#include "FaultSupport.h"
#include "TempTree.h"
#include "TestEnvironment.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QTest>

using namespace Faults;

namespace {

// Odd seconds with fractions: what a stick rounds away.
constexpr qint64 Base = 1700000001;

} // namespace

class FaultSticksTest : public QObject
{
    Q_OBJECT
public:
    static void initMain() { TestEnvironment::isolate(); }

private:
    std::unique_ptr<TempTree> m_tree;

    // The files of the source: times with fractions of odd seconds, which no stick keeps.
    const QStringList m_files = {QStringLiteral("a.txt"), QStringLiteral("docs/b.txt"),
                                 QStringLiteral("docs/deeper/c.bin")};

    // Mounts a stick of the kind at stick/, fills src/ and makes a profile
    // whose entry backs src/ up to stick/backup; its path, or "" and the
    // reason the stick could not be had.
    QString profileForAStick(Stick& stick, const QString& kind, QString* reason)
    {
        const QString mountPoint = m_tree->path(QStringLiteral("stick"));
        if (!stick.mount(kind, m_tree->path(QStringLiteral("stick.img")), mountPoint, reason))
            return QString();
        for (int i = 0; i < m_files.size(); ++i) {
            m_tree->write(QStringLiteral("src/") + m_files[i], "content " + m_files[i].toUtf8());
            m_tree->setModified(QStringLiteral("src/") + m_files[i], Base + 2 * i, 550000000);
        }
        const QString profile = m_tree->path(QStringLiteral("stick.pfl"));
        addEntry(profile, m_tree->path(QStringLiteral("src")), mountPoint + QStringLiteral("/backup"));
        if (!QDir().mkpath(mountPoint + QStringLiteral("/backup"))) {
            *reason = QStringLiteral("the stick took no folder");
            return QString();
        }
        return profile;
    }

    static QStringList withJson(const QString& command, const QString& profile)
    {
        return {command, profile, QStringLiteral("--json")};
    }

    // The rows of a scan, "statusCode name" each, both lists.
    static QStringList rows(const CliRun& scan)
    {
        QStringList result;
        const QJsonObject json = scan.json();
        for (const char* list : {"sourceFiles", "targetFiles"}) {
            for (const QJsonValue& row : json.value(QLatin1String(list)).toArray())
                result << row[QLatin1String("statusCode")].toString() + QLatin1Char(' ') +
                              row[QLatin1String("name")].toString();
        }
        result.sort();
        return result;
    }

    static int listed(const CliRun& scan)
    {
        const QJsonObject json = scan.json();
        return int(json.value(QStringLiteral("sourceFiles")).toArray().size() +
                   json.value(QStringLiteral("targetFiles")).toArray().size());
    }

private Q_SLOTS:
    void init() { m_tree = std::make_unique<TempTree>(); }
    void cleanup() { m_tree.reset(); }

    void backupToAStickStaysInStep_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FAT") << "FAT";
        QTest::newRow("exFAT") << "exFAT";
    }

    void backupToAStickStaysInStep()
    {
        QFETCH(QString, kind);
        Stick stick;
        QString reason;
        const QString profile = profileForAStick(stick, kind, &reason);
        if (profile.isEmpty())
            QSKIP(qPrintable(reason));
        const QStringList sync = withJson(QStringLiteral("sync"), profile);
        const QStringList scan = withJson(QStringLiteral("scan"), profile);

        const CliRun first = runCli(sync);
        QVERIFY2(first.exitCode == 0, first.out.constData());
        QCOMPARE(first.json().value(QStringLiteral("filesCopied")).toInt(), int(m_files.size()));
        for (const QString& file : m_files)
            QCOMPARE(m_tree->read(QStringLiteral("stick/backup/") + file), "content " + file.toUtf8());
        QCOMPARE(listed(runCli(scan)), 0);
        const CliRun second = runCli(sync);
        QCOMPARE(second.exitCode, 0);
        QCOMPARE(second.json().value(QStringLiteral("filesCopied")).toInt(), 0);

        // A real change a few seconds later is still a change.
        m_tree->write(QStringLiteral("src/a.txt"), "changed");
        m_tree->setModified(QStringLiteral("src/a.txt"), Base + 4, 0);
        const CliRun third = runCli(sync);
        QCOMPARE(third.exitCode, 0);
        QCOMPARE(third.json().value(QStringLiteral("filesCopied")).toInt(), 1);
        QCOMPARE(m_tree->read(QStringLiteral("stick/backup/a.txt")), QByteArray("changed"));
        QCOMPARE(listed(runCli(scan)), 0);
    }

    void syncMemoryOnAStick_data() { backupToAStickStaysInStep_data(); }

    void syncMemoryOnAStick()
    {
        QFETCH(QString, kind);
        Stick stick;
        QString reason;
        const QString profile = profileForAStick(stick, kind, &reason);
        if (profile.isEmpty())
            QSKIP(qPrintable(reason));
        const QString backup = m_tree->path(QStringLiteral("stick/backup"));
        QCOMPARE(runCli({QStringLiteral("options"), profile, QStringLiteral("--memory"), QStringLiteral("on"),
                         QStringLiteral("--keep-versions"), QStringLiteral("30")})
                     .exitCode,
                 0);
        const QStringList sync = withJson(QStringLiteral("sync"), profile);
        const QStringList scan = withJson(QStringLiteral("scan"), profile);
        const QStringList undo = {QStringLiteral("undo"), profile};

        QCOMPARE(runCli(sync).json().value(QStringLiteral("filesCopied")).toInt(), int(m_files.size()));
        QCOMPARE(rows(runCli(scan)), QStringList());
        // Nothing was changed since the run: all of it is undone.
        const CliRun undoFirst = runCli(undo);
        QVERIFY2(undoFirst.exitCode == 0, undoFirst.err.constData());
        for (const QString& file : m_files)
            QVERIFY2(!QFileInfo::exists(backup + QLatin1Char('/') + file), qPrintable(file));

        QCOMPARE(runCli(sync).exitCode, 0);
        QVERIFY(QFile::remove(m_tree->path(QStringLiteral("src/docs/b.txt"))));
        m_tree->write(QStringLiteral("src/a.txt"), "changed");
        m_tree->setModified(QStringLiteral("src/a.txt"), Base + 8, 550000000);
        QCOMPARE(rows(runCli(scan)),
                 (QStringList{QStringLiteral("delete b.txt"), QStringLiteral("overwrite a.txt")}));
        const CliRun second = runCli(sync);
        QVERIFY2(second.exitCode == 0, second.out.constData());
        QVERIFY(!QFileInfo::exists(backup + QStringLiteral("/docs/b.txt")));
        QCOMPARE(m_tree->read(QStringLiteral("stick/backup/a.txt")), QByteArray("changed"));
        QCOMPARE(rows(runCli(scan)), QStringList());

        // The run's deletion and replacement come back from the stick's versions.
        const CliRun undoSecond = runCli(undo);
        QVERIFY2(undoSecond.exitCode == 0, undoSecond.err.constData());
        QCOMPARE(m_tree->read(QStringLiteral("stick/backup/docs/b.txt")), QByteArray("content docs/b.txt"));
        QCOMPARE(m_tree->read(QStringLiteral("stick/backup/a.txt")), QByteArray("content a.txt"));
        QCOMPARE(m_tree->read(QStringLiteral("stick/backup/docs/deeper/c.bin")),
                 QByteArray("content docs/deeper/c.bin"));
    }

    // A sparse file arrives whole, its holes as zeros, where the stick's
    // driver cannot make holes (fusefat cannot lengthen a file unwritten).
    void sparseFileArrivesWhole_data() { backupToAStickStaysInStep_data(); }

    void sparseFileArrivesWhole()
    {
        QFETCH(QString, kind);
        Stick stick;
        QString reason;
        const QString profile = profileForAStick(stick, kind, &reason);
        if (profile.isEmpty())
            QSKIP(qPrintable(reason));
        // Data between two holes, and a file that is nothing but a hole.
        const QByteArray middle = QByteArray(4096, 'x');
        const QString sparse = m_tree->path(QStringLiteral("src/sparse.img"));
        QFile file(sparse);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(3 << 20));
        QVERIFY(file.seek(1 << 20));
        QCOMPARE(file.write(middle), qint64(middle.size()));
        file.close();
        QFile empty(m_tree->path(QStringLiteral("src/hole.img")));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        QVERIFY(empty.resize(1 << 20));
        empty.close();

        const CliRun run = runCli(withJson(QStringLiteral("sync"), profile));
        QVERIFY2(run.exitCode == 0, run.out.constData());
        for (const char* name : {"sparse.img", "hole.img"}) {
            const QString relative = QString::fromLatin1(name);
            QCOMPARE(m_tree->read(QStringLiteral("stick/backup/") + relative),
                     m_tree->read(QStringLiteral("src/") + relative));
        }
    }

    // A stick too full for a file says so, whatever error its driver gives
    // (fusefat: "Operation not permitted"), and keeps no part of the file.
    void fullStickSaysItIsFull_data() { backupToAStickStaysInStep_data(); }

    void fullStickSaysItIsFull()
    {
        QFETCH(QString, kind);
        Stick stick;
        QString reason;
        const QString profile = profileForAStick(stick, kind, &reason);
        if (profile.isEmpty())
            QSKIP(qPrintable(reason));
        // More than the whole stick holds.
        QFile large(m_tree->path(QStringLiteral("src/large.bin")));
        QVERIFY(large.open(QIODevice::WriteOnly));
        const QByteArray block(1 << 20, 'd');
        for (int i = 0; i < 40; ++i)
            QCOMPARE(large.write(block), qint64(block.size()));
        large.close();

        const CliRun run = runCli(withJson(QStringLiteral("sync"), profile));
        QCOMPARE(run.exitCode, 1);
        QStringList failures;
        for (const QJsonValue& error : run.json().value(QStringLiteral("errors")).toArray())
            failures << error[QLatin1String("from")].toString().section(QLatin1Char('/'), -1) +
                            QLatin1Char(' ') + error[QLatin1String("error")].toString();
        QCOMPARE(failures, QStringList{QStringLiteral("large.bin No space left on device")});
        QCOMPARE(QDir(m_tree->path(QStringLiteral("stick/backup"))).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{"a.txt"}));
    }

    // Times a stick cannot hold (before 1980, after 2107) go there as the
    // nearest it can; after the stick is plugged in again the scan lists
    // nothing, and no such date travels back over the computer's.
    void timesAStickCannotHoldStayInStep_data() { backupToAStickStaysInStep_data(); }

    void timesAStickCannotHoldStayInStep()
    {
        QFETCH(QString, kind);
        const QStringList names{QStringLiteral("epoch.txt"), QStringLiteral("y1975.txt"),
                                QStringLiteral("y2110.txt")};
        const QList<qint64> seconds{0, 170812800, 4417977600};
        QString profile;
        {
            Stick stick;
            QString reason;
            profile = profileForAStick(stick, kind, &reason);
            if (profile.isEmpty())
                QSKIP(qPrintable(reason));
            for (int i = 0; i < names.size(); ++i)
                m_tree->write(QStringLiteral("src/") + names[i], names[i].toUtf8(), seconds[i]);
            const CliRun first = runCli(withJson(QStringLiteral("sync"), profile));
            QVERIFY2(first.exitCode == 0, first.out.constData());
        }
        // Plugged in again.
        Stick again;
        QString reason;
        QVERIFY2(again.mount(kind, m_tree->path(QStringLiteral("stick.img")),
                             m_tree->path(QStringLiteral("stick")), &reason),
                 qPrintable(reason));
        const CliRun scan = runCli(withJson(QStringLiteral("scan"), profile));
        QCOMPARE(rows(scan), QStringList());
        const CliRun sync = runCli(withJson(QStringLiteral("sync"), profile));
        QCOMPARE(sync.exitCode, 0);
        QCOMPARE(sync.json().value(QStringLiteral("filesCopied")).toInt(), 0);
        for (int i = 0; i < names.size(); ++i)
            QCOMPARE(
                QFileInfo(m_tree->path(QStringLiteral("src/") + names[i])).lastModified().toSecsSinceEpoch(),
                seconds[i]);
    }
};

QTEST_GUILESS_MAIN(FaultSticksTest)
#include "tst_fault_sticks.moc"
