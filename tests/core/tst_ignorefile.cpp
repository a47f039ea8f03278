// The .velmoraignore file at the top of either folder of an entry: what its
// patterns leave out is never walked, never copied, never taken for deleted
// (its record stays as it is), the patterns of both sides' files count
// together, the file itself travels, and a file that cannot be read or holds
// a line that is no pattern keeps the entry from being synchronised at all.
#include "PairTree.h"
#include "SessionFixture.h"
#include "TestEnvironment.h"
#include "memory/SyncMemory.h"
#include "profile/ProfileEntry.h"
#include "scan/ScanDriver.h"
#include "sync/Synchronize.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 Old = 1000000000;
constexpr qint64 New = 1100000000;
constexpr PairFile::On Both = PairFile::On::Both;

} // namespace

class IgnoreFileTest : public QObject, public SessionFixture
{
    Q_OBJECT
public:
    static void initMain() { TestEnvironment::isolate(); }

private:
    QString profile() const { return m_tree->path(QStringLiteral("p.pfl")); }

    void setUp(bool memory)
    {
        ProfileEntry entry;
        entry.source = m_tree->path(QStringLiteral("src"));
        entry.target = m_tree->path(QStringLiteral("dst"));
        entry.appendRow(m_session->profileList());
        m_tree->makeFolder(QStringLiteral("src"));
        m_tree->makeFolder(QStringLiteral("dst"));
        m_session->setCurrentProfilePath(profile());
        SyncMemory memoryStore;
        QVERIFY(!memoryStore.setOptions(profile(), {memory, 0}));
        // Files in step, so that no side ever loses most of its files.
        QList<PairFile> kept;
        for (int i = 0; i < 8; ++i)
            kept.append({Both, QStringLiteral("keep%1.txt").arg(i), "kept", Old});
        WritePair(*m_tree, kept);
    }

    QStringList rows() const
    {
        QStringList all;
        for (ResultListModel* list : {&m_session->listView1(), &m_session->listView2()}) {
            for (int r = 1; r <= list->count(); ++r)
                all << list->name() + QLatin1Char(' ') + list->subItem(r, 1).section(QLatin1Char('/'), -1) +
                           QLatin1Char('/') + list->text(r) + QLatin1Char(' ') + list->subItem(r, 3);
        }
        all.sort();
        return all;
    }

private Q_SLOTS:
    void init() { startSession(); }
    void cleanup()
    {
        for (const char* folder : {"src/node_modules/locked", "dst/node_modules/locked"})
            ::chmod(QFile::encodeName(m_tree->path(QLatin1String(folder))).constData(), 0755);
        QFile::remove(SyncMemory::defaultFile());
        stopSession();
    }

    // node_modules/ is left out: nothing of it is listed or copied, and it is
    // not even walked (a folder in it that cannot be read is not told of);
    // the pattern file itself travels.
    void aFolderLeftOutIsNeverWalked()
    {
        setUp(false);
        m_tree->write(QStringLiteral("src/.velmoraignore"), "# build output\nnode_modules/\n*.swp\n");
        m_tree->write(QStringLiteral("src/node_modules/lib/index.js"), "x", New);
        m_tree->write(QStringLiteral("src/node_modules/locked/secret"), "x", New);
        QVERIFY(
            ::chmod(QFile::encodeName(m_tree->path(QStringLiteral("src/node_modules/locked"))).constData(),
                    0) == 0);
        m_tree->write(QStringLiteral("src/app.js"), "app", New);
        m_tree->write(QStringLiteral("src/.app.js.swp"), "editor", New);
        ScanFiles(*m_session);
        QCOMPARE(rows(),
                 (QStringList{"ListView1 src/.velmoraignore New File", "ListView1 src/app.js New File"}));
        QCOMPARE(scanProblemTexts(), QStringList());
        SynchronizeUpdatedFiles(*m_session);
        QVERIFY(m_tree->exists(QStringLiteral("dst/.velmoraignore")));
        QVERIFY(!m_tree->exists(QStringLiteral("dst/node_modules")));
        QVERIFY(!m_tree->exists(QStringLiteral("dst/.app.js.swp")));
    }

    // The target's file counts as much as the source's: a pattern there
    // leaves the source's files out too, and "!" in the target's takes the
    // source's back.
    void bothSidesFilesCountTogether()
    {
        setUp(false);
        m_tree->write(QStringLiteral("src/.velmoraignore"), "*.log\n", Old);
        m_tree->write(QStringLiteral("dst/.velmoraignore"), "!server.log\ncache/\n", Old);
        m_tree->write(QStringLiteral("src/debug.log"), "d", New);
        m_tree->write(QStringLiteral("src/server.log"), "s", New);
        m_tree->write(QStringLiteral("src/cache/c.bin"), "c", New);
        ScanFiles(*m_session);
        QStringList listed = rows();
        listed.removeIf([](const QString& row) { return row.contains(QLatin1String(".velmoraignore")); });
        QCOMPARE(listed, QStringList{"ListView1 src/server.log New File"});
    }

    // With sync memory: files left out later are never taken for deleted
    // where they are not walked, and their record stays; a file deleted
    // below a folder left out stays on the other side.
    void aDeletionBelowAFolderLeftOutNeverTravels()
    {
        setUp(true);
        WritePair(*m_tree, {{Both, QStringLiteral("cache/a.bin"), "a", Old},
                            {Both, QStringLiteral("cache/b.bin"), "b", Old}});
        ScanFiles(*m_session);
        SynchronizeUpdatedFiles(*m_session);
        WritePair(*m_tree, {{Both, QStringLiteral(".velmoraignore"), "cache/\n", Old}});
        QVERIFY(QFile::remove(m_tree->path(QStringLiteral("src/cache/a.bin"))));
        ScanFiles(*m_session);
        QCOMPARE(rows(), QStringList());
        QCOMPARE(scanProblemTexts(), QStringList());
        SynchronizeUpdatedFiles(*m_session);
        QVERIFY(m_tree->exists(QStringLiteral("dst/cache/a.bin")));

        // Taken out of the patterns, the record still knows both files: the
        // deletion made meanwhile travels, as it would have without them.
        QVERIFY(QFile::remove(m_tree->path(QStringLiteral("src/.velmoraignore"))));
        QVERIFY(QFile::remove(m_tree->path(QStringLiteral("dst/.velmoraignore"))));
        ScanFiles(*m_session);
        QCOMPARE(rows(), QStringList{"ListView1 cache/a.bin Delete"});
    }

    // A pattern file that cannot be used keeps the entry from being
    // synchronised at all, and says why: the line, for a line that is no
    // pattern.
    void aFileThatCannotBeUsedStopsTheEntry_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("told");
        QTest::newRow("an unclosed character class") << "class"
                                                     << ".velmoraignore, line 2: the character class";
        QTest::newRow("a file that cannot be read") << "unreadable"
                                                    << ".velmoraignore cannot be read";
    }

    void aFileThatCannotBeUsedStopsTheEntry()
    {
        QFETCH(QString, fault);
        QFETCH(QString, told);
        setUp(false);
        m_tree->write(QStringLiteral("src/new.txt"), "would travel", New);
        m_tree->write(QStringLiteral("dst/.velmoraignore"), "*.o\n[abc\n", Old);
        if (fault == QLatin1String("unreadable")) {
            // A folder in its place: there, and no file to read (root reads any file).
            QVERIFY(QFile::remove(m_tree->path(QStringLiteral("dst/.velmoraignore"))));
            m_tree->makeFolder(QStringLiteral("dst/.velmoraignore"));
        }
        ScanFiles(*m_session);
        QCOMPARE(m_session->listView1().count() + m_session->listView2().count(), 0);
        const QStringList problems = scanProblemTexts();
        QCOMPARE(problems.size(), 1);
        QVERIFY2(problems.front().contains(told) && problems.front().contains(QStringLiteral("passed over")),
                 qPrintable(problems.front()));
        SynchronizeUpdatedFiles(*m_session);
        QVERIFY(!m_tree->exists(QStringLiteral("dst/new.txt")));
    }
};

QTEST_GUILESS_MAIN(IgnoreFileTest)
#include "tst_ignorefile.moc"
