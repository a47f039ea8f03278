// Names that differ only in letter case, and names that merely look alike,
// through a real scan, synchronisation and Copy All: each file keeps its own
// content under its own name, nothing is merged, and a rescan lists nothing.
#include "SessionFixture.h"
#include "TestEnvironment.h"
#include "profile/ProfileEntry.h"
#include "scan/ScanDriver.h"
#include "sync/CopyAll.h"
#include "sync/Synchronize.h"

#include <QDirIterator>
#include <QTest>

namespace {

// Each test row describes two small trees as "path=content" strings. write() turns them into real
// folders, the session copies between them, and filesBelow() reads both back in the same notation,
// so expected and actual compare as plain lists. Source files are stamped New and target files
// Old, so where two names pair up the source's content is the one that must survive. The tree and
// session belong to the fixture, and init() has to start them before a row writes anything.
constexpr qint64 Old = 1000000000;
constexpr qint64 New = 1100000000;

// "relative path=content" for every file below folder, sorted.
QStringList filesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        files << QDir(folder).relativeFilePath(path) + QLatin1Char('=') + QString::fromUtf8(file.readAll());
    }
    // The iterator promises no order, so the sort makes the lists comparable. It goes by character
    // code, not by language: "README" before "Readme" before "readme", and "ﬁle" after "ſun".
    // Expected lists must be typed in that order.
    files.sort();
    return files;
}

} // namespace

class TwinsTest : public QObject, public SessionFixture
{
    Q_OBJECT
public:
    static void initMain() { TestEnvironment::isolateInUtf8Locale(); }

private:
    // Each string needs one "=": without it parts[1] does not exist, and anything after a second
    // one is dropped.
    void write(const QString& side, const QStringList& files, qint64 time)
    {
        m_tree->makeFolder(side);
        for (const QString& file : files) {
            const QStringList parts = file.split(QLatin1Char('='));
            m_tree->write(side + QLatin1Char('/') + parts[0], parts[1].toUtf8(), time);
        }
    }

private Q_SLOTS:
    // Qt Test runs init() and cleanup() around every data row, not once per test function.
    void init() { startSession(); }
    void cleanup() { stopSession(); }

    void eachNameKeepsItsOwnContent_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("source");
        QTest::addColumn<QStringList>("target");
        QTest::addColumn<QStringList>("sourceAfter");
        QTest::addColumn<QStringList>("targetAfter");

        struct Case
        {
            const char* name;
            QStringList source, target, sourceAfter, targetAfter;
        };
        const QStringList twins{"README=s2", "readme=s1"};
        // An exact spelling pairs first: README=s2 replaces README=t, while readme=s1 arrives as a
        // new file. Readme matches neither twin exactly and could mean either, so it stays a file
        // of its own and all three end up on both sides. With a single candidate on each side,
        // case is ignored: SUB/report.doc receives "s" but keeps the target's spelling.
        const QList<Case> cases{
            {"twins on the source", {"readme=s1", "README=s2"}, {"README=t"}, twins, twins},
            {"twins on both sides", {"readme=s1", "README=s2"}, {"readme=t1", "README=t2"}, twins, twins},
            {"twins against a third spelling",
             {"readme=s1", "README=s2"},
             {"Readme=t"},
             {"README=s2", "Readme=t", "readme=s1"},
             {"README=s2", "Readme=t", "readme=s1"}},
            {"twin folders against a folder of the other case",
             {"Docs/a=s1", "docs/a=s2"},
             {"DOCS/a=t"},
             {"DOCS/a=t", "Docs/a=s1", "docs/a=s2"},
             {"DOCS/a=t", "Docs/a=s1", "docs/a=s2"}},
            {"look-alike names",
             {"straße.txt=s1", "ﬁle=s2", "sınır=s3", "ſun=s4"},
             {"strasse.txt=t1", "file=t2", "sinir=t3", "sun=t4"},
             {"file=t2", "sinir=t3", "strasse.txt=t1", "straße.txt=s1", "sun=t4", "sınır=s3", "ſun=s4",
              "ﬁle=s2"},
             {"file=t2", "sinir=t3", "strasse.txt=t1", "straße.txt=s1", "sun=t4", "sınır=s3", "ſun=s4",
              "ﬁle=s2"}},
            {"one spelling on each side pairs",
             {"Sub/Report.DOC=s"},
             {"SUB/report.doc=t"},
             {"Sub/Report.DOC=s"},
             {"SUB/report.doc=s"}},
        };
        // Every case runs once per command against the same expected lists, which gives 12 rows
        // with names such as "copy all, look-alike names".
        for (const char* how : {"synchronise", "copy all"}) {
            for (const Case& c : cases) {
                QTest::addRow("%s, %s", how, c.name)
                    << QString::fromLatin1(how) << c.source << c.target << c.sourceAfter << c.targetAfter;
            }
        }
    }

    void eachNameKeepsItsOwnContent()
    {
        QFETCH(QString, how);
        QFETCH(QStringList, source);
        QFETCH(QStringList, target);
        QFETCH(QStringList, sourceAfter);
        QFETCH(QStringList, targetAfter);
        write(QStringLiteral("src"), source, New);
        write(QStringLiteral("dst"), target, Old);
        ProfileEntry entry;
        entry.source = m_tree->path(QStringLiteral("src"));
        entry.target = m_tree->path(QStringLiteral("dst"));
        entry.appendRow(m_session->profileList());

        // Synchronising works from the lists the scan has filled, so the scan comes first. Copy
        // All runs here without one and needs both directions, since files found only in the
        // target must reach the source too.
        if (how == QLatin1String("synchronise")) {
            ScanUpdatedFiles(*m_session);
            SynchronizeUpdatedFiles(*m_session);
            QCOMPARE(m_session->counters().syncErrorCount, 0);
        } else {
            CopyAllSourcesToTargets(*m_session);
            CopyAllTargetsToSources(*m_session);
        }
        QCOMPARE(filesBelow(m_tree->path(QStringLiteral("src"))), sourceAfter);
        QCOMPARE(filesBelow(m_tree->path(QStringLiteral("dst"))), targetAfter);

        // A name still unpaired, or a pair still seen as different, would show up here as a row in
        // one of the lists.
        ScanUpdatedFiles(*m_session);
        QCOMPARE(m_session->listView1().count(), 0);
        QCOMPARE(m_session->listView2().count(), 0);
        QCOMPARE(m_host->prompter.unexpected, 0);
    }
};

QTEST_GUILESS_MAIN(TwinsTest)
#include "tst_twins.moc"
