// Progress a person can read: the bytes a synchronisation copies are counted
// as they are written, so the bar moves within a large file, and its detail
// tells the bytes done of the bytes to do, the share, the speed and the time
// left.
#include "SessionFixture.h"
#include "TestEnvironment.h"
#include "profile/ProfileEntry.h"
#include "scan/ScanDriver.h"
#include "sync/Synchronize.h"
#include "sync/TransferMeter.h"

#include <QFile>
#include <QLocale>
#include <QTest>

class TransferMeterTest : public QObject, public SessionFixture
{
    Q_OBJECT
public:
    static void initMain()
    {
        TestEnvironment::isolate();
        QLocale::setDefault(QLocale::c());
    }

private Q_SLOTS:
    void init() { startSession(); }
    void cleanup() { stopSession(); }

    void detailText_data()
    {
        QTest::addColumn<qint64>("done");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("written");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("expected");
        QTest::newRow("at the start")
            << qint64(0) << qint64(2000000000) << qint64(0) << 0.0 << "0 bytes of 2.0 GB, 0 %";
        QTest::newRow("on the way") << qint64(120000000) << qint64(2000000000) << qint64(120000000) << 2.0
                                    << "120.0 MB of 2.0 GB, 6 %, 60.0 MB/s, 0:32 left";
        QTest::newRow("an hour and more to go") << qint64(1000000) << qint64(10000000000) << qint64(1000000)
                                                << 1.0 << "1.0 MB of 10.0 GB, 0 %, 1.0 MB/s, 2:46:39 left";
        QTest::newRow("files passed over count as done") << qint64(1500) << qint64(2000) << qint64(500) << 1.0
                                                         << "1.5 kB of 2.0 kB, 75 %, 500 bytes/s, 0:01 left";
        QTest::newRow("nothing to copy")
            << qint64(0) << qint64(0) << qint64(0) << 1.0 << "0 bytes of 0 bytes, 100 %";
    }

    void detailText()
    {
        QFETCH(qint64, done);
        QFETCH(qint64, total);
        QFETCH(qint64, written);
        QFETCH(double, seconds);
        QFETCH(QString, expected);
        QCOMPARE(TransferText(done, total, written, seconds), expected);
    }

    // One large file: the bar stands between empty and full while it is
    // copied, with the bytes in its detail, and the detail goes at the end.
    void barMovesWithinALargeFile()
    {
        const QByteArray block(1 << 20, 'x');
        QFile big(m_tree->path(QStringLiteral("src/big.bin")));
        QVERIFY(QDir().mkpath(m_tree->path(QStringLiteral("src"))));
        QVERIFY(big.open(QIODevice::WriteOnly));
        for (int i = 0; i < 48; ++i)
            QCOMPARE(big.write(block), qint64(block.size()));
        big.close();
        m_tree->makeFolder(QStringLiteral("dst"));
        ProfileEntry entry;
        entry.source = m_tree->path(QStringLiteral("src"));
        entry.target = m_tree->path(QStringLiteral("dst"));
        entry.appendRow(m_session->profileList());
        ScanFiles(*m_session);
        QCOMPARE(m_session->listView1().count(), 1);
        m_host->progressHistory.clear();

        SynchronizeUpdatedFiles(*m_session);
        QCOMPARE(m_tree->read(QStringLiteral("dst/big.bin")).size(), 48 << 20);
        const qint64 total = 48 << 20;
        bool within = false;
        for (const Host::Progress& progress : m_host->progressHistory) {
            if (progress.maximum == double(total) && progress.value > 0 &&
                progress.value < progress.maximum &&
                progress.detail.contains(QStringLiteral(" of 50.3 MB, ")))
                within = true;
        }
        QVERIFY2(within, "no progress was shown within the file");
        QVERIFY(m_host->progressHistory.back().detail.isEmpty());
        QCOMPARE(m_host->progressHistory.back().value, m_host->progressHistory.back().maximum);
    }
};

QTEST_GUILESS_MAIN(TransferMeterTest)
#include "tst_transfermeter.moc"
