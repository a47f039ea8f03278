// A folder on another computer, through a real sshd on the loopback: the far
// walk of a tree gives the very table and report of the local walk, the far
// side keeps to its folder, and whatever breaks the conversation (a host key
// that is not the one known, a far side of another protocol version, no
// velmora-cli there, ssh killed in the middle of a walk) is a failure that
// tells ssh's own words, never a table.
#include "CliRunner.h"
#include "FaultSupport.h"
#include "LoopbackSshd.h"
#include "TempTree.h"
#include "TestEnvironment.h"
#include "platform/FileSystem.h"
#include "platform/FolderWalk.h"
#include "remote/FarSession.h"
#include "remote/FarWalk.h"
#include "scan/Enumeration.h"
#include "session/Session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using namespace Faults;

namespace {

bool writeFile(const QString& path, const QByteArray& content)
{
    return WriteWholeFile(path, content);
}

// What a table holds, row by row in its order: the path, size, time, link
// mark and file number.
QStringList rowsOf(const FileTable& table)
{
    QStringList rows;
    // Names are percent-encoded except for the slash, so bytes that are not UTF-8 stay visible and
    // comparable: caf\xe9.txt becomes caf%E9.txt. A "|" or ":" in a name is encoded too, so
    // neither the column separator nor the "empty:" mark below can be mistaken for part of a path.
    for (size_t i = 0; i < table.count(); ++i)
        rows << QStringLiteral("%1|%2|%3|%4|%5")
                    .arg(QString::fromLatin1(table.RelPath(i).toPercentEncoding("/")))
                    .arg(table.sizeBytes(i))
                    .arg(table.Modified(i))
                    .arg(table.isLink(i))
                    .arg(table.inode(i));
    for (uint32_t folder : table.emptyFolders())
        rows << QStringLiteral("empty:") +
                    QString::fromLatin1(table.folderPath(folder).toPercentEncoding("/"));
    return rows;
}

// Flattens the report into lines that begin with their kind, list after list in a fixed order. Two
// reports are therefore equal only if their entries also come in the same order within a list.
QStringList reportOf(const EnumerationReport& report)
{
    QStringList lines;
    auto path = [](const QByteArray& relPath) { return QString::fromLatin1(relPath.toPercentEncoding("/")); };
    for (const auto& item : report.unreadable)
        lines << QStringLiteral("unreadable %1 %2").arg(path(item.relPath)).arg(item.error);
    for (const QByteArray& item : report.linksNotFollowed)
        lines << QStringLiteral("link %1").arg(path(item));
    for (const QByteArray& item : report.mountPoints)
        lines << QStringLiteral("mount %1").arg(path(item));
    for (const auto& item : report.unexamined)
        lines << QStringLiteral("unexamined %1 %2").arg(path(item.relPath)).arg(item.error);
    for (const auto& item : report.passedOver)
        lines << QStringLiteral("passed over %1 %2").arg(path(item.relPath)).arg(int(item.what));
    return lines;
}

} // namespace

// One server and one tree serve all the tests, built in initTestCase. A test that changes the
// client settings has to put them back itself, since no per-test init does it.
class FaultRemoteTest : public QObject
{
    Q_OBJECT
public:
    // Qt Test calls this before it creates the application object, so the environment is settled
    // before Qt reads it.
    static void initMain() { TestEnvironment::isolateInUtf8Locale(); }

private:
    LoopbackSshd m_ssh;
    TempTree m_tree;

    QString keyPath(const QString& name) const { return m_ssh.keyPath(name); }
    QString clientConfig(const QString& name, const QString& knownHosts)
    {
        return m_ssh.clientConfig(name, knownHosts);
    }
    // Applies to sessions opened afterwards. Tests that switch the configuration or the far
    // program return to the normal state by calling it again with ssh_config and no program.
    void useClient(const QString& config, const QString& remoteCli = QString())
    {
        m_ssh.useClient(config, remoteCli);
    }
    FarFolder farFolder(const QByteArray& path) const { return m_ssh.farFolder(path); }

    // A walk of the far folder, both requests sent before either answer is read.
    MaybeFailure farWalk(const QByteArray& root, bool subFolders, FileTable& table, EnumerationReport& report,
                         FarRootState* state = nullptr)
    {
        FarSession session;
        if (MaybeFailure failure = session.open(farFolder(root)))
            return failure;
        // Answers come back in the order of the requests, so the root state asked for first has to
        // be received first below.
        if (MaybeFailure failure = RequestRootState(session.channel()))
            return failure;
        // The empty path stands for the far folder itself. Of the table's walk style only
        // keepLinks is sent; the table goes to ReceiveWalk with its own style, so a caller must
        // set the style before calling this.
        if (MaybeFailure failure =
                RequestWalk(session.channel(), "", subFolders, table.walkStyle().keepLinks))
            return failure;
        FarRootState read;
        if (MaybeFailure failure = ReceiveRootState(session.channel(), read))
            return failure;
        // Handed over as soon as it is read, so the caller has the root state even if the walk
        // then fails. It is left untouched when the failure comes earlier.
        if (state)
            *state = read;
        bool opened = false;
        if (MaybeFailure failure = ReceiveWalk(session.channel(), table, report, 0, &opened))
            return failure;
        // A folder that could not be opened is a regular answer to ReceiveWalk, not a failure. It
        // is turned into one here so that no caller takes an unfilled table for an empty folder;
        // rootStateOfWhatIsNoFolder uses the calls directly to see the difference.
        if (!opened)
            return Failure::withText(QStringLiteral("the far folder could not be opened"));
        return std::nullopt;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A skip in initTestCase makes Qt Test skip all the test functions, so a machine where the
        // server cannot start reports the reason instead of failures.
        if (!m_ssh.start())
            QSKIP(qPrintable(m_ssh.reason()));

        // Names in several scripts, twins by letter case, a name that is not
        // UTF-8, links to a folder, to a file and to nothing, a pipe, an empty
        // folder, and a folder that may not be read.
        const qint64 base = 1700000000;
        // Every file gets its own time, and the two twins differ in size as well (5 and 6 bytes),
        // so a row that took another file's values shows up in the comparison.
        m_tree.write(QStringLiteral("readme"), "lower", base);
        m_tree.write(QStringLiteral("README"), "UPPER!", base + 1);
        m_tree.write(QString::fromUtf8("Ελληνικά.txt"), "el", base + 2);
        m_tree.write(QString::fromUtf8("日本語/メモ.txt"), "ja", base + 3);
        m_tree.write(QString::fromUtf8("عربي/ملف.txt"), "ar", base + 4);
        // Written by its raw bytes, because a lone 0xE9 is not valid UTF-8 and would not survive
        // the way through a QString.
        m_tree.writeNative("caf\xe9.txt", "latin-1", base + 5);
        m_tree.write(QStringLiteral("sub/deeper/file.bin"), QByteArray(5000, 'x'), base + 6);
        m_tree.write(QStringLiteral("locked/hidden.txt"), "secret", base + 7);
        m_tree.makeFolder(QStringLiteral("empty"));
        const QByteArray root = QFile::encodeName(m_tree.path());
        // Link targets are relative to the folder that holds the link, so toFolder leads to sub
        // inside this same tree. The refusal tests rely on that.
        QCOMPARE(::symlink("sub", (root + "/toFolder").constData()), 0);
        QCOMPARE(::symlink("readme", (root + "/toFile").constData()), 0);
        QCOMPARE(::symlink("nothing here", (root + "/nowhere").constData()), 0);
        QCOMPARE(::mkfifo((root + "/pipe").constData(), 0600), 0);
        // Has to come after hidden.txt is written, since with mode 0 an ordinary user can no
        // longer create anything in the folder.
        QCOMPARE(::chmod((root + "/locked").constData(), 0), 0);
    }

    // The locked folder gets its permissions back first; otherwise its content could not be listed
    // and deleted when the tree is removed.
    void cleanupTestCase()
    {
        ::chmod(QFile::encodeName(m_tree.path(QStringLiteral("locked"))).constData(), 0700);
        // A name that is not UTF-8 is more than the temporary folder's own removal can see.
        ::unlink(m_tree.nativePath("caf\xe9.txt").constData());
    }

    void farWalkIsTheLocalWalk_data()
    {
        QTest::addColumn<bool>("subFolders");
        QTest::addColumn<bool>("keepLinks");
        QTest::addColumn<bool>("emptyFolders");
        QTest::newRow("whole tree") << true << false << false;
        QTest::newRow("whole tree, links kept, empty folders") << true << true << true;
        QTest::newRow("top folder only") << false << false << false;
        QTest::newRow("top folder only, links kept") << false << true << true;
    }

    void farWalkIsTheLocalWalk()
    {
        QFETCH(bool, subFolders);
        QFETCH(bool, keepLinks);
        QFETCH(bool, emptyFolders);
        // A process that may read any folder would walk into "locked", and the EACCES line
        // expected further down would never appear.
        if (!canRefuseWrites())
            QSKIP("root here cannot give up its power to read any folder");
        const QByteArray root = QFile::encodeName(m_tree.path());
        FileTable local;
        // Both tables need the same style, as it decides what a walk records; the far one is set
        // the same way below.
        local.setWalkStyle({keepLinks, emptyFolders});
        EnumerationReport localReport;
        {
            Session session;
            // Lives until the closing brace, so it covers the local walk alone and is gone before
            // ssh is started.
            NoPermissionOverride asAnyone;
            // The pattern "*.*" also takes names without a dot: the checks below expect the row of
            // "readme".
            localReport = FillFileTable(session, root, local, {QStringLiteral("*.*")}, subFolders, 0);
        }
        FileTable far;
        far.setWalkStyle({keepLinks, emptyFolders});
        EnumerationReport farReport;
        FarRootState state;
        const MaybeFailure failure = farWalk(root, subFolders, far, farReport, &state);
        // The message may be built even when the check passes, and an empty optional has no text
        // to read, hence the conditional here and in the tests below.
        QVERIFY2(!failure, qPrintable(failure ? failure->text : QString()));

        QCOMPARE(rowsOf(far), rowsOf(local));
        QCOMPARE(reportOf(farReport), reportOf(localReport));
        QCOMPARE(far.walkStyle(), local.walkStyle());
        // The tree's parts are all there, so that the comparison compares something.
        const QStringList rows = rowsOf(far);
        // The filter is case-sensitive, so exactly one hit for each spelling shows that the twins
        // were neither merged nor listed twice.
        QVERIFY(rows.filter(QStringLiteral("readme|")).size() == 1 &&
                rows.filter(QStringLiteral("README|")).size() == 1);
        QVERIFY(!rows.filter(QStringLiteral("caf%E9.txt|")).isEmpty());
        // Compared with subFolders instead of simply required: a walk of the top folder must not
        // list the deeper file, and it never opens "locked", so it has no unreadable line either.
        QCOMPARE(!rows.filter(QStringLiteral("deeper/file.bin|5000|")).isEmpty(), subFolders);
        QCOMPARE(reportOf(farReport).contains(QStringLiteral("unreadable locked %1").arg(EACCES)),
                 subFolders);
        QCOMPARE(far.count(), local.count());

        QVERIFY(state.exists && state.isFolder);
        // IdentityOf gives an optional, so the far value is wrapped to match. A local lookup that
        // found nothing would then compare unequal instead of being read as a value.
        QCOMPARE(std::optional<FolderIdentity>(state.identity), IdentityOf(root));
        QCOMPARE(state.timeKeeping.stepNs, TimeKeepingOf(root).stepNs);
        QCOMPARE(state.keepsFileNumbers, KeepsFileNumbers(root));
    }

    void rootStateOfWhatIsNoFolder_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<int>("error");
        QTest::newRow("missing") << "not here" << false << ENOENT;
        // The root state has no error for a file, because looking at it succeeded. The walk is
        // what reports ENOTDIR.
        QTest::newRow("a file") << "readme" << true << 0;
    }

    void rootStateOfWhatIsNoFolder()
    {
        QFETCH(QString, relative);
        QFETCH(bool, exists);
        QFETCH(int, error);
        FarSession session;
        // Opening the session succeeds even if the path is missing or is a file; what is wrong
        // with it arrives with the answers.
        const MaybeFailure opened = session.open(farFolder(QFile::encodeName(m_tree.path(relative))));
        QVERIFY2(!opened, qPrintable(opened ? opened->text : QString()));
        QVERIFY(!RequestRootState(session.channel()));
        QVERIFY(!RequestWalk(session.channel(), "", true, false));
        FarRootState state;
        QVERIFY(!ReceiveRootState(session.channel(), state));
        QCOMPARE(state.exists, exists);
        QVERIFY(!state.isFolder);
        QCOMPARE(state.error, error);
        FileTable table;
        EnumerationReport report;
        // Starts as true, so the check after the walk proves that ReceiveWalk set it to false.
        bool folderOpened = true;
        int why = 0;
        QVERIFY(!ReceiveWalk(session.channel(), table, report, 0, &folderOpened, &why));
        QVERIFY(!folderOpened);
        QCOMPARE(why, exists ? ENOTDIR : ENOENT);
    }

    void pathsOutsideTheFolderAreRefused_data()
    {
        QTest::addColumn<QByteArray>("relative");
        QTest::newRow("parent") << QByteArray("..");
        QTest::newRow("parent of a sub-folder's parent") << QByteArray("sub/../..");
        QTest::newRow("absolute") << QByteArray("/etc");
        // toFolder points to a folder inside the tree and is refused all the same: a link is not
        // followed, wherever it leads.
        QTest::newRow("through a link") << QByteArray("toFolder");
        QTest::newRow("below a link") << QByteArray("toFolder/deeper");
    }

    void pathsOutsideTheFolderAreRefused()
    {
        QFETCH(QByteArray, relative);
        FarSession session;
        const MaybeFailure opened = session.open(farFolder(QFile::encodeName(m_tree.path())));
        QVERIFY2(!opened, qPrintable(opened ? opened->text : QString()));
        // The walk refused, and the one asked next still answered.
        QVERIFY(!RequestWalk(session.channel(), relative, true, false));
        // Sent before the refusal is read. If the refused walk left part of its answer in the
        // channel, this second answer would be misread.
        QVERIFY(!RequestWalk(session.channel(), "sub/deeper", true, false));
        FileTable table;
        // A row from before the walk, to show that a refusal leaves the table as it was.
        table.addRow("kept", 0, 1, 0);
        EnumerationReport report;
        bool folderOpened = false;
        const MaybeFailure refused = ReceiveWalk(session.channel(), table, report, 0, &folderOpened);
        QVERIFY(refused);
        QVERIFY2(refused->text.contains(QStringLiteral("not a folder inside")), qPrintable(refused->text));
        QCOMPARE(table.count(), size_t(1));
        QCOMPARE(table.RelPath(0), QByteArray("kept"));
        const MaybeFailure next = ReceiveWalk(session.channel(), table, report, 0, &folderOpened);
        QVERIFY2(!next, qPrintable(next ? next->text : QString()));
        QVERIFY(folderOpened);
        // A successful walk replaces the content: "kept" is gone. Paths count from the folder
        // asked for, so the row is file.bin and not sub/deeper/file.bin.
        QCOMPARE(rowsOf(table).size(), 1);
        QCOMPARE(table.RelPath(0), QByteArray("file.bin"));
    }

    void aFolderWithQuotesAndBlanksIsOneArgument()
    {
        // ssh passes the command to the far user's shell as one string. Unquoted, this name would
        // be split at its blanks, $HOME expanded and the backticks run as a command.
        const QString odd = QStringLiteral("it's a $HOME \"folder\" `x`");
        m_tree.write(odd + QStringLiteral("/inside.txt"), "x", 1700000000);
        FileTable table;
        EnumerationReport report;
        const MaybeFailure failure = farWalk(QFile::encodeName(m_tree.path(odd)), true, table, report);
        QVERIFY2(!failure, qPrintable(failure ? failure->text : QString()));
        QCOMPARE(rowsOf(table).size(), 1);
        QCOMPARE(table.RelPath(0), QByteArray("inside.txt"));
    }

    void anUnknownHostKeyIsRefusedInSshsWords()
    {
        useClient(clientConfig(QStringLiteral("wrong_config"), keyPath(QStringLiteral("wrong_known_hosts"))));
        FarSession session;
        const MaybeFailure failure = session.open(farFolder(QFile::encodeName(m_tree.path())));
        // Put back before the checks, because a failing QVERIFY returns at once and the later
        // tests would go on with the wrong known hosts.
        useClient(keyPath(QStringLiteral("ssh_config")));
        QVERIFY(failure);
        QVERIFY2(failure->text.contains(QStringLiteral("Host key verification failed")),
                 qPrintable(failure->text));
        QVERIFY2(failure->text.contains(QStringLiteral("127.0.0.1")), qPrintable(failure->text));
    }

    void aFarSideThatCannotServeIsRefused_data()
    {
        QTest::addColumn<QByteArray>("script"); // empty: no program there
        QTest::addColumn<QStringList>("expected");
        // After its greeting the script goes on reading its input through cat, so it neither exits
        // nor breaks the pipe while the near side deals with the version.
        QTest::newRow("another protocol version")
            << QByteArray("printf 'velmora-serve 0\\n'; cat >/dev/null\n")
            << QStringList{"version 0", QStringLiteral("version %1").arg(FarProtocol::Version)};
        // 127 is the exit status a shell gives for a command it cannot find.
        QTest::newRow("no velmora-cli there") << QByteArray() << QStringList{"exit code 127", "No such file"};
        QTest::newRow("something else answers")
            << QByteArray("echo 'Welcome!'\n") << QStringList{"no velmora-cli serve", "Welcome!"};
    }

    void aFarSideThatCannotServeIsRefused()
    {
        QFETCH(QByteArray, script);
        QFETCH(QStringList, expected);
        QString program = keyPath(QStringLiteral("no such program"));
        if (!script.isEmpty()) {
            program = keyPath(QStringLiteral("far-side.sh"));
            QVERIFY(writeFile(program, "#!/bin/sh\n" + script));
            QVERIFY(QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        }
        // The path is quoted because the far shell reads it as part of a command: "no such
        // program" would otherwise be run as the command "no" with two arguments.
        useClient(keyPath(QStringLiteral("ssh_config")), FarSession::shellQuoted(program));
        FarSession session;
        const MaybeFailure failure = session.open(farFolder(QFile::encodeName(m_tree.path())));
        useClient(keyPath(QStringLiteral("ssh_config")));
        QVERIFY(failure);
        for (const QString& part : expected)
            QVERIFY2(failure->text.contains(part), qPrintable(failure->text));
    }

    void sshKilledInTheMiddleOfAWalkGivesNoTable()
    {
        // Far more records than the pipes and ssh's own buffers hold, so the
        // walk is still under way when ssh goes.
        QTemporaryDir big;
        QVERIFY(big.isValid());
        // With 180 characters in each name, 20 folders of 1000 files come to about 3.6 MB of names
        // alone.
        const QString longName(180, QLatin1Char('n'));
        for (int folder = 0; folder < 20; ++folder) {
            const QString path = big.filePath(QString::number(folder));
            QVERIFY(QDir().mkpath(path));
            for (int file = 0; file < 1000; ++file)
                QVERIFY(writeFile(path + QLatin1Char('/') + longName + QString::number(file), QByteArray()));
        }
        FarSession session;
        const MaybeFailure opened = session.open(farFolder(QFile::encodeName(big.path())));
        QVERIFY2(!opened, qPrintable(opened ? opened->text : QString()));
        QVERIFY(!RequestWalk(session.channel(), "", true, false));
        // SIGKILL cannot be caught, so ssh has no chance to end the conversation in order. Nothing
        // of the answer has been read by then.
        QCOMPARE(::kill(pid_t(session.processId()), SIGKILL), 0);
        FileTable table;
        table.addRow("kept", 0, 1, 0);
        EnumerationReport report;
        bool folderOpened = false;
        const MaybeFailure failure = ReceiveWalk(session.channel(), table, report, 0, &folderOpened);
        QVERIFY(failure);
        QVERIFY2(failure->text.contains(QStringLiteral("lost")), qPrintable(failure->text));
        // Rows that did arrive before the break must not show up in the table; it still holds just
        // the row added beforehand.
        QCOMPARE(table.count(), size_t(1));
        QCOMPARE(table.RelPath(0), QByteArray("kept"));
    }
};

QTEST_GUILESS_MAIN(FaultRemoteTest)
#include "tst_fault_remote.moc"
