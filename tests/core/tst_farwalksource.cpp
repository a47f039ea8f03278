// An entry's folder on another computer, as the scan sees it through the
// walk the faces install: a far text goes to that walk and nowhere near this
// computer's file system (no question, no folder made, no ignore file read,
// nothing named like the host made here), a walk that fails passes the entry
// over with its reason, and a far walk's rows are listed with the far side
// marked and its root part told, the entry's patterns applied to them.
#include "SessionFixture.h"
#include "TestEnvironment.h"
#include "profile/ProfileEntry.h"
#include "scan/FarWalkSource.h"
#include "scan/ScanDriver.h"
#include "sync/CopyAll.h"
#include "sync/Synchronize.h"

#include <QDir>
#include <QDirIterator>
#include <QTest>

namespace {

// Runs real scans, synchronisations and a Copy All on entries with one far side, with a made-up
// walk installed in place of one that goes over a network. Each test sets the walk's failure or
// its files, adds an entry to the session's profile and then looks at the result lists, the
// questions and notices, and the disk. The installed walk is shared by the whole process, so init
// installs it and cleanup takes it out again. This text, colon included, is what the made-up walk
// knows a far folder by.
const QString FarHost = QStringLiteral("far-host:");

// Walks a made-up far folder: fails with a text, or gives the rows it was given.
class MadeUpFarWalk final : public FarWalkSource
{
public:
    // While this is not empty the walk fails with it, and the files below are not looked at.
    QString failure;
    struct File
    {
        QByteArray relPath;
        qint64 modifiedNs;
        qint64 sizeBytes;
    };
    std::vector<File> files;
    // Keeps the texts in the order they were walked, failed walks too, so a test can see that a
    // folder was walked exactly once.
    QStringList walked;

    bool isFar(const QString& folderText) const override { return folderText.startsWith(FarHost); }
    MaybeFailure walk(Session&, const QString& folderText, bool, FileTable& table, EnumerationReport&,
                      int16_t copyOrNot, FarRootFound* root) override
    {
        // Noted before the failure is returned, since the test of a failing walk checks this list.
        walked << folderText;
        if (!failure.isEmpty())
            return Failure::withText(failure);
        for (const File& file : files)
            table.addRow(file.relPath, file.modifiedNs, file.sizeBytes, copyOrNot);
        *root = {};
        return std::nullopt;
    }
};

// Every path below folder whose name holds the host's text.
QStringList namedLikeTheHost(const QString& folder)
{
    QStringList found;
    // Hidden and System bring in dot files and dangling links as well, which a plain listing
    // leaves out.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Looks at the last part of the path alone, and without the colon, so a folder made from
        // just the host's name is found too.
        if (it.fileName().contains(QStringLiteral("far-host")))
            found << path;
    }
    return found;
}

} // namespace

// QObject has to be the first base class, as moc requires it.
class FarWalkSourceTest : public QObject, public SessionFixture
{
    Q_OBJECT
public:
    static void initMain() { TestEnvironment::isolate(); }

private:
    // Shared with the installed source, so a test can still set the failure or the files after
    // init has installed it.
    std::shared_ptr<MadeUpFarWalk> m_far;

    void addEntry(const QString& source, const QString& target, const QString& include = QStringLiteral("*"))
    {
        ProfileEntry entry;
        entry.source = source;
        entry.target = target;
        entry.include = include;
        entry.appendRow(m_session->profileList());
    }

private Q_SLOTS:
    void init()
    {
        startSession();
        m_far = std::make_shared<MadeUpFarWalk>();
        InstallFarWalkSource(m_far);
        // With the tree as the current folder, a far text used as a relative path would leave its
        // folder inside the tree, where namedLikeTheHost searches.
        QDir::setCurrent(m_tree->path());
    }
    void cleanup()
    {
        InstallFarWalkSource(nullptr);
        stopSession();
    }

    void farTextsTouchNoLocalFolder_data()
    {
        QTest::addColumn<bool>("sourceFar");
        QTest::newRow("far target") << false;
        QTest::newRow("far source") << true;
    }

    void farTextsTouchNoLocalFolder()
    {
        QFETCH(bool, sourceFar);
        m_tree->write(QStringLiteral("here/a.txt"), "a", 1000);
        const QString far = FarHost + QStringLiteral("backup/site");
        const QString here = m_tree->path(QStringLiteral("here"));
        // The same two folders change sides, so both directions go through the same checks.
        addEntry(sourceFar ? far : here, sourceFar ? here : far);
        m_far->failure = QStringLiteral("ssh: connect to host far-host port 22: Connection refused");
        // Yes to any question: none may be asked about the far folder.
        m_host->prompter.answers = {Prompter::Answer::Yes, Prompter::Answer::Yes};

        ScanFiles(*m_session);
        QCOMPARE(m_far->walked, QStringList{far});
        // The answers waiting above would let a question through unnoticed; this count is what
        // shows that none was asked.
        QCOMPARE(m_host->prompter.questions.size(), size_t(0));
        const QStringList problems = scanProblemTexts();
        QCOMPARE(problems.size(), 1);
        QVERIFY2(problems[0].contains(m_far->failure) && problems[0].contains(QStringLiteral("passed over")),
                 qPrintable(problems[0]));
        // No row may come from the failed walk: taken as an empty folder, the far side would make
        // a.txt look like a file to copy there.
        QCOMPARE(m_session->listView1().count() + m_session->listView2().count(), 0);
        SynchronizeUpdatedFiles(*m_session);
        QCOMPARE(m_session->counters().filesCopied + m_session->counters().filesDeleted, 0);
        QVERIFY(m_tree->exists(QStringLiteral("here/a.txt")));
        QCOMPARE(namedLikeTheHost(m_tree->path()), QStringList());
        // The home folder is searched too, as the other place where a relative text could end up.
        QCOMPARE(namedLikeTheHost(TestEnvironment::home()), QStringList());
    }

    void copyAllPassesAFarEntryOver_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("sources to targets") << QStringLiteral("ST");
        QTest::newRow("targets to sources") << QStringLiteral("TS");
    }

    void copyAllPassesAFarEntryOver()
    {
        QFETCH(QString, code);
        m_tree->write(QStringLiteral("here/a.txt"), "a", 1000);
        addEntry(m_tree->path(QStringLiteral("here")), FarHost + QStringLiteral("backup"));
        CopyAllFolders(*m_session, code);
        // Has to come before back(), which is undefined on an empty list.
        QVERIFY(!m_host->prompter.notices.empty());
        QVERIFY2(m_host->prompter.notices.back().text.contains(
                     QStringLiteral("Copy All does not reach a folder on another computer yet")),
                 qPrintable(m_host->prompter.notices.back().text));
        QCOMPARE(m_tree->read(QStringLiteral("here/a.txt")), QByteArray("a"));
        QCOMPARE(namedLikeTheHost(m_tree->path()), QStringList());
        QCOMPARE(namedLikeTheHost(TestEnvironment::home()), QStringList());
    }

    void farRowsAreListedWithTheirRoot()
    {
        m_tree->write(QStringLiteral("here/both.txt"), "same", 1000);
        m_tree->write(QStringLiteral("here/only-here.txt"), "h", 1000);
        const QString far = FarHost + QStringLiteral("/srv/backup");
        addEntry(m_tree->path(QStringLiteral("here")), far, QStringLiteral("txt"));
        // both.txt has the size and time of the local file, 4 bytes and 1000 s given as
        // nanoseconds, so it gives no row. The .log file is kept out by the entry's "txt" pattern.
        // That leaves one row in each direction.
        m_far->files = {{"both.txt", qint64(1000) * 1000000000, 4},
                        {"sub/only-there.txt", qint64(2000) * 1000000000, 3},
                        {"left-out.log", qint64(2000) * 1000000000, 9}};

        ScanFiles(*m_session);
        QCOMPARE(scanProblemTexts(), QStringList());
        ResultListModel& toFar = m_session->listView1();
        ResultListModel& fromFar = m_session->listView2();
        QCOMPARE(toFar.count(), 1);
        QCOMPARE(fromFar.count(), 1);
        // Rows are counted from 1, so this is the list's only row.
        const ResultRow& out = toFar.row(1);
        QCOMPARE(out.name, QByteArray("only-here.txt"));
        QVERIFY(!out.sourceFar && out.targetFar);
        QCOMPARE(out.targetFolder, far.toUtf8());
        // The file lies directly in the entry's folder, so the root part is the whole target
        // folder.
        QCOMPARE(out.targetRootLength, far.toUtf8().size());
        const ResultRow& in = fromFar.row(1);
        QCOMPARE(in.name, QByteArray("only-there.txt"));
        QVERIFY(in.sourceFar && !in.targetFar);
        QCOMPARE(in.sourceFolder, far.toUtf8() + "/sub");
        // The folder is the far text plus "/sub", and the root length cuts it back to the far
        // text.
        QCOMPARE(in.sourceFolder.left(in.sourceRootLength), far.toUtf8());
        // here/sub does not exist at this point: the row names the folder that the copy would go
        // to.
        QCOMPARE(in.targetFolder, QFile::encodeName(m_tree->path(QStringLiteral("here/sub"))));
    }

    void withoutAFarWalkEveryTextIsLocal()
    {
        // Shows that the installed walk answers first, so the change after it is removed is due to
        // the removal.
        QVERIFY(IsFarFolderText(FarHost + QStringLiteral("/x")));
        InstallFarWalkSource(nullptr);
        QVERIFY(!IsFarFolderText(FarHost + QStringLiteral("/x")));
    }
};

QTEST_GUILESS_MAIN(FarWalkSourceTest)
#include "tst_farwalksource.moc"
