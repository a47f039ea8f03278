// The progress line of velmora-cli on a terminal (a pseudo-terminal here):
// bytes done of bytes to do, the share, the speed and the time left, redrawn
// in place; plain lines where the terminal cannot go back (TERM=dumb); and
// nothing with --quiet. The copies are slowed by the fault shim, so that the
// line is drawn while the file is on its way.
#include "CliRunner.h"
#include "FaultSupport.h"
#include "TempTree.h"
#include "TestEnvironment.h"

#include <QFile>
#include <QTest>

#include <algorithm>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

class CliProgressTest : public QObject
{
    Q_OBJECT
public:
    static void initMain() { TestEnvironment::isolate(); }

private Q_SLOTS:
    void progressLine_data()
    {
        QTest::addColumn<QString>("term");
        QTest::addColumn<bool>("quiet");
        QTest::newRow("a terminal") << "xterm" << false;
        QTest::newRow("a terminal that cannot go back: plain lines") << "dumb" << false;
        QTest::newRow("--quiet: no progress at all") << "xterm" << true;
    }

    void progressLine()
    {
        QFETCH(QString, term);
        QFETCH(bool, quiet);
        TempTree tree;
        const QByteArray block(1 << 20, 'x');
        QFile big(tree.path(QStringLiteral("src/big.bin")));
        QVERIFY(QDir().mkpath(tree.path(QStringLiteral("src"))));
        QVERIFY(big.open(QIODevice::WriteOnly));
        for (int i = 0; i < 16; ++i)
            QCOMPARE(big.write(block), qint64(block.size()));
        big.close();
        tree.makeFolder(QStringLiteral("dst"));
        const QString profile = tree.path(QStringLiteral("p.pfl"));
        addEntry(profile, tree.path(QStringLiteral("src")), tree.path(QStringLiteral("dst")));

        const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (terminal < 0 || ::grantpt(terminal) != 0 || ::unlockpt(terminal) != 0)
            QSKIP("this system gives no pseudo-terminal");
        const QByteArray terminalName = ::ptsname(terminal);
        CliOptions options;
        options.environment =
            Faults::shimEnvironment({{QStringLiteral("VELMORA_FAULT_CHUNK"), QStringLiteral("1048576")},
                                     {QStringLiteral("VELMORA_FAULT_DELAY_US"), QStringLiteral("100000")},
                                     {QStringLiteral("TERM"), term}});
        options.childSetup = [terminalName] {
            const int fd = ::open(terminalName.constData(), O_RDWR | O_NOCTTY);
            if (fd >= 0) {
                ::dup2(fd, STDERR_FILENO);
                ::close(fd);
            }
        };
        QStringList arguments{QStringLiteral("sync"), profile};
        if (quiet)
            arguments << QStringLiteral("--quiet");
        QProcess process;
        startCli(process, arguments, options);
        QVERIFY(process.waitForStarted());
        QByteArray shown;
        // Read until the tool has ended and the terminal has nothing more.
        for (;;) {
            struct pollfd ready = {terminal, POLLIN, 0};
            char buffer[4096];
            const ssize_t n = ::poll(&ready, 1, 200) > 0 ? ::read(terminal, buffer, sizeof buffer) : 0;
            if (n > 0) {
                shown.append(buffer, n);
                continue;
            }
            if (process.state() == QProcess::NotRunning || process.waitForFinished(0))
                break;
        }
        ::close(terminal);
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(tree.read(QStringLiteral("dst/big.bin")).size(), 16 << 20);
        if (quiet) {
            QVERIFY2(!shown.contains(" left") && !shown.contains('\r'), shown.constData());
            return;
        }
        QVERIFY2(shown.contains(" of 16.8 MB, ") && shown.contains("/s, ") && shown.contains(" left"),
                 shown.constData());
        if (term == QLatin1String("dumb")) {
            QVERIFY2(!shown.contains("\033[K"), shown.constData());
            // Each drawing a line of its own.
            const QList<QByteArray> lines = shown.split('\n');
            QVERIFY(std::any_of(lines.begin(), lines.end(),
                                [](const QByteArray& line) { return line.contains(" left"); }));
        } else {
            QVERIFY2(shown.contains("\r\033[K"), shown.constData());
        }
    }
};

QTEST_GUILESS_MAIN(CliProgressTest)
#include "tst_cli_progress.moc"
