// Exec lines of desktop entries hand a path over whole and literally.
#include "DesktopEntryParser.h"
#include "platform/DesktopEntry.h"

#include <QTest>

// Each sample path goes through the writing half and back through the reading half, and the
// argument list must come back unchanged. A second test pins the exact written form of three
// arguments, which a round trip alone would not notice.
class DesktopEntryTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void execArgumentRoundTrips_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("plain") << "/home/ann/daily.pfl";
        QTest::newRow("blanks") << "/home/ann/my profiles/daily run.pfl";
        QTest::newRow("double quote") << "/home/ann/say \"hi\".pfl";
        QTest::newRow("single quote") << "/home/ann/ann's.pfl";
        QTest::newRow("dollar") << "/home/ann/$HOME.pfl";
        QTest::newRow("backtick") << "/home/ann/`reboot`.pfl";
        // Left bare, %f is a field code in an Exec line, so the percent sign has to be doubled to
        // stay literal.
        QTest::newRow("percent") << "/home/ann/100%f.pfl";
        QTest::newRow("backslash") << "/home/ann/a\\b.pfl";
        QTest::newRow("semicolon and ampersand") << "/home/ann/a;b&c|d.pfl";
        QTest::newRow("everything") << "/tmp/ \" ' $ ` % \\ ; * ? # ( ) ~ < > =.pfl";
    }

    void execArgumentRoundTrips()
    {
        QFETCH(QString, path);
        // Two layers are applied here, argument quoting inside and string escaping outside, so the
        // next line undoes them in reverse order: unescape, then parse.
        const QString value = DesktopStringValue(DesktopExecLine({QStringLiteral("/opt/v m/velmora"), path}));
        const QStringList arguments = ParseDesktopExec(UnescapeDesktopString(value));
        QCOMPARE(arguments, QStringList({QStringLiteral("/opt/v m/velmora"), path}));
    }

    void plainArgumentsStayUnquoted()
    {
        QCOMPARE(DesktopExecArgument(QStringLiteral("/usr/bin/velmora")), QStringLiteral("/usr/bin/velmora"));
        QCOMPARE(DesktopExecArgument(QStringLiteral("a b")), QStringLiteral("\"a b\""));
        QCOMPARE(DesktopExecArgument(QStringLiteral("50%")), QStringLiteral("50%%"));
    }
};

QTEST_GUILESS_MAIN(DesktopEntryTest)
#include "tst_desktopentry.moc"
