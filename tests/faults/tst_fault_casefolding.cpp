// A target on a file system that does not tell names apart by letter case: a
// FAT or exFAT stick, as image files mounted through their FUSE drivers.
// Twins of the source ("readme" and "README") cannot both live there: the one
// that cannot be made is an error row that says so, and never lands on the
// other file.
#include "SessionFixture.h"
#include "TestEnvironment.h"
#include "profile/ProfileEntry.h"
#include "scan/ScanDriver.h"
#include "session/Session.h"
#include "sync/Synchronize.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <unistd.h>

namespace {

constexpr qint64 Old = 1000000000;
constexpr qint64 New = 1100000000;

bool run(const QString& program, const QStringList& arguments, QString* output = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    if (output)
        *output = QString::fromLocal8Bit(process.readAll()).trimmed();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A stick of kind "FAT" or "exFAT" made in an image file and mounted at
// folder; unmounted when it goes.
class Stick
{
public:
    bool mount(const QString& kind, const QString& image, const QString& folder, QString* reason)
    {
        m_folder = folder;
        const bool fat = kind == QLatin1String("FAT");
        const QString maker = fat ? QStringLiteral("mkfs.vfat") : QStringLiteral("mkfs.exfat");
        const QString driver = fat ? QStringLiteral("fusefat") : QStringLiteral("mount.exfat-fuse");
        if (::geteuid() != 0) {
            *reason = QStringLiteral("mounting a stick needs root");
            return false;
        }
        if (!QFile::exists(QStringLiteral("/dev/fuse"))) {
            *reason = QStringLiteral("there is no /dev/fuse here");
            return false;
        }
        for (const QString& tool : {maker, driver, QStringLiteral("fusermount")}) {
            if (QStandardPaths::findExecutable(tool).isEmpty() &&
                QStandardPaths::findExecutable(tool, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
                    .isEmpty()) {
                *reason = tool + QStringLiteral(" is not installed (scripts/install-deps.sh --for-tests)");
                return false;
            }
        }
        QFile file(image);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(32 * 1024 * 1024)) {
            *reason = QStringLiteral("cannot make the image file");
            return false;
        }
        file.close();
        QString output;
        if (!run(maker, {image}, &output)) {
            *reason = maker + QStringLiteral(" failed: ") + output;
            return false;
        }
        QDir().mkpath(folder);
        QString device = image;
        if (!fat) {
            // The exFAT driver wants a block device: a loop device over the image.
            if (!run(QStringLiteral("losetup"), {QStringLiteral("-f"), QStringLiteral("--show"), image},
                     &device)) {
                *reason = QStringLiteral("no loop device: ") + device;
                return false;
            }
            m_loop = device;
        }
        const QStringList arguments =
            fat ? QStringList{QStringLiteral("-o"), QStringLiteral("rw+"), device, folder}
                : QStringList{device, folder};
        if (!run(driver, arguments, &output)) {
            *reason = driver + QStringLiteral(" could not mount the image: ") + output;
            return false;
        }
        m_mounted = true;
        return true;
    }

    ~Stick()
    {
        if (m_mounted)
            run(QStringLiteral("fusermount"), {QStringLiteral("-u"), QStringLiteral("-z"), m_folder});
        if (!m_loop.isEmpty())
            run(QStringLiteral("losetup"), {QStringLiteral("-d"), m_loop});
    }

private:
    QString m_folder;
    QString m_loop;
    bool m_mounted = false;
};

} // namespace

class CaseFoldingTest : public QObject, public SessionFixture
{
    Q_OBJECT
public:
    static void initMain() { TestEnvironment::isolate(); }

private Q_SLOTS:
    void init() { startSession(); }
    void cleanup() { stopSession(); }

    void twinThatCannotBeMadeIsAnErrorRow_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FAT") << "FAT";
        QTest::newRow("exFAT") << "exFAT";
    }

    void twinThatCannotBeMadeIsAnErrorRow()
    {
        QFETCH(QString, kind);
        Stick stick;
        QString reason;
        const QString mountPoint = m_tree->path(QStringLiteral("stick"));
        if (!stick.mount(kind, m_tree->path(QStringLiteral("stick.img")), mountPoint, &reason))
            QSKIP(qPrintable(reason));

        m_tree->write(QStringLiteral("src/readme"), "lower-case source", New);
        m_tree->write(QStringLiteral("src/README"), "upper-case source", New);
        m_tree->write(QStringLiteral("stick/readme"), "on the stick", Old);
        ProfileEntry entry;
        entry.source = m_tree->path(QStringLiteral("src"));
        entry.target = mountPoint;
        entry.appendRow(m_session->profileList());

        ScanUpdatedFiles(*m_session);
        SynchronizeUpdatedFiles(*m_session);

        // The error list holds the twin that the stick cannot hold beside the other.
        const TextListModel& errors = m_session->errorsList();
        int twinRows = 0;
        for (int row = 1; row <= errors.count(); ++row) {
            if (errors.text(row) == QLatin1String("README")) {
                ++twinRows;
                QVERIFY2(errors.subItem(row, 3).contains(QLatin1String("letter case")),
                         qPrintable(errors.subItem(row, 3)));
            }
        }
        QCOMPARE(twinRows, 1);
        // Never written over the other spelling.
        QCOMPARE(QDir(mountPoint).entryList(QDir::Files), QStringList{"readme"});
        QVERIFY(m_tree->read(QStringLiteral("stick/readme")) != QByteArray("upper-case source"));
        if (kind == QLatin1String("exFAT"))
            QCOMPARE(m_tree->read(QStringLiteral("stick/readme")), QByteArray("lower-case source"));
    }
};

QTEST_GUILESS_MAIN(CaseFoldingTest)
#include "tst_fault_casefolding.moc"
