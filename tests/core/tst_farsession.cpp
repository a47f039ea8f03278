// The command a far folder's session starts: ssh and its options from
// VELMORA_SSH, the port and the destination, and the far side's command
// line, whose folder the far shell takes as one word whatever it holds.
#include "TestEnvironment.h"
#include "remote/FarSession.h"

#include <QProcess>
#include <QTest>

// Checks the words FarSession hands to a process, without starting ssh. The sshCommand rows go
// from a folder text through ParseFolderText to the finished argument list. The other two tests
// take a real /bin/sh as the judge: it has to split a text into the same words as splitWords, and
// to give a program the folder unchanged after remoteCommand has quoted it. They therefore need a
// POSIX shell at that path.
class FarSessionTest : public QObject
{
    Q_OBJECT
public:
    static void initMain() { TestEnvironment::isolate(); }

private Q_SLOTS:
    void sshCommand_data()
    {
        QTest::addColumn<QString>("ssh");
        QTest::addColumn<QString>("remoteCli");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("expected");
        // The "--" ends ssh's options before the destination, and the far command line follows as
        // a single argument, quotes included, since the far shell is what takes it apart.
        QTest::newRow("defaults") << ""
                                  << ""
                                  << "nas:/srv/a"
                                  << QStringList{"ssh", "-T", "--", "nas", "velmora-cli serve -- '/srv/a'"};
        // The port becomes "-p 2222" only when the text gives one; the first row, without a port,
        // has no "-p".
        QTest::newRow("user and port")
            << ""
            << ""
            << "ssh://ann@nas:2222/srv/a"
            << QStringList{"ssh", "-T", "-p", "2222", "--", "ann@nas", "velmora-cli serve -- '/srv/a'"};
        // The words of VELMORA_SSH come first with their quotes gone, and the session's own "-T"
        // and "--" follow them.
        QTest::newRow("options split as a shell splits them")
            << "/usr/bin/ssh -F '/home/ann/my config' -o \"ProxyJump gate\""
            << ""
            << "nas:x"
            << QStringList{"/usr/bin/ssh", "-F",  "/home/ann/my config",     "-o", "ProxyJump gate", "-T",
                           "--",           "nas", "velmora-cli serve -- 'x'"};
        QTest::newRow("far program elsewhere")
            << ""
            << "/opt/velmora/bin/velmora-cli"
            << "nas:/a"
            << QStringList{"ssh", "-T", "--", "nas", "/opt/velmora/bin/velmora-cli serve -- '/a'"};
        // A single quote cannot stand inside single quotes, so the quoting closes, adds an escaped
        // quote and opens again: /it's becomes '/it'\''s'.
        QTest::newRow("quote in the folder")
            << ""
            << ""
            << "nas:/it's" << QStringList{"ssh", "-T", "--", "nas", "velmora-cli serve -- '/it'\\''s'"};
    }

    void sshCommand()
    {
        QFETCH(QString, ssh);
        QFETCH(QString, remoteCli);
        QFETCH(QString, folder);
        QFETCH(QStringList, expected);
        // This starts empty instead of as the system's environment, so a VELMORA_SSH set where the
        // tests run does not change the result.
        QProcessEnvironment environment;
        // An empty column leaves the variable unset, which is the case the defaults are tested
        // for.
        if (!ssh.isEmpty())
            environment.insert(QStringLiteral("VELMORA_SSH"), ssh);
        if (!remoteCli.isEmpty())
            environment.insert(QStringLiteral("VELMORA_REMOTE_CLI"), remoteCli);
        const FolderText text = ParseFolderText(folder);
        QCOMPARE(text.kind, FolderText::Kind::Far);
        QCOMPARE(FarSession::sshCommand(text.far, environment), expected);
    }

    void splitsWordsAsAShellDoes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("blanks only") << " \t " << QStringList{};
        QTest::newRow("plain words") << "  ssh  -v\t-4 " << QStringList{"ssh", "-v", "-4"};
        QTest::newRow("single quotes keep all") << "a 'b \\ \" $x' c" << QStringList{"a", "b \\ \" $x", "c"};
        // Inside double quotes the backslash before a quote goes, but the one before "n" stays:
        // the last word is two characters, a backslash and an "n".
        QTest::newRow("double quotes") << "\"a b\" \"q\\\"q\" \"\\n\"" << QStringList{"a b", "q\"q", "\\n"};
        QTest::newRow("backslash outside quotes") << "a\\ b c\\'d" << QStringList{"a b", "c'd"};
        // Pieces that touch make one word: -o, Proxy, Jump and =x are joined with their quotes
        // removed.
        QTest::newRow("quotes inside a word") << "-o'Proxy'\"Jump\"=x" << QStringList{"-oProxyJump=x"};
        QTest::newRow("empty quotes are a word") << "a '' b" << QStringList{"a", "", "b"};
    }

    void splitsWordsAsAShellDoes()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, words);
        QCOMPARE(FarSession::splitWords(text), words);
        // The shell itself agrees.
        if (!text.isEmpty()) {
            QProcess shell;
            // The text is put into the loop unquoted, so that the shell itself splits it. A row
            // with an unquoted "$" or "*" would be expanded here as well as split.
            shell.start(QStringLiteral("/bin/sh"),
                        {QStringLiteral("-c"), QStringLiteral("for w in ") + text +
                                                   QStringLiteral("; do printf '[%s]' \"$w\"; done")});
            QVERIFY(shell.waitForFinished(-1));
            QString expected;
            // The brackets show where each word ends: "a '' b" has to print [a][][b].
            for (const QString& word : words)
                expected += QLatin1Char('[') + word + QLatin1Char(']');
            QCOMPARE(QString::fromUtf8(shell.readAllStandardOutput()), expected);
        }
    }

    void theFarShellTakesTheFolderAsOneWord_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("blanks") << "/home/ann/My Documents";
        QTest::newRow("single quotes") << "/srv/'quoted' and 'more'";
        QTest::newRow("only a quote") << "'";
        QTest::newRow("dollar and backquotes") << "/srv/$HOME/`id`/$(id)";
        QTest::newRow("double quotes and backslash") << "/srv/\"a\"\\b";
        QTest::newRow("glob and semicolon") << "/srv/*; rm -rf x";
        QTest::newRow("newline") << "/srv/a\nb";
        // Quoting does not stop a program from taking this as an option; the "--" before the
        // folder does.
        QTest::newRow("leading dash") << "-rf";
    }

    void theFarShellTakesTheFolderAsOneWord()
    {
        QFETCH(QString, folder);
        // The far side's command line as its shell runs it, with a program
        // that prints its arguments one to a line.
        const QString line = FarSession::remoteCommand(folder.toUtf8(), QStringLiteral("printf '%s\\n' --"));
        QProcess shell;
        shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), line});
        QVERIFY(shell.waitForFinished(-1));
        QCOMPARE(shell.exitCode(), 0);
        // The first "--" belongs to the printf command given as the program; "serve", "--" and the
        // folder are what remoteCommand adds.
        QCOMPARE(QString::fromUtf8(shell.readAllStandardOutput()),
                 QStringLiteral("--\nserve\n--\n") + folder + QLatin1Char('\n'));
    }
};

QTEST_GUILESS_MAIN(FarSessionTest)
#include "tst_farsession.moc"
