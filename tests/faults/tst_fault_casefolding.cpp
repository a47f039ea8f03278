// A target on a file system that does not tell names apart by letter case: a
// FAT or exFAT stick, as image files mounted through their FUSE drivers.
// Twins of the source ("readme" and "README") cannot both live there: the one
// that cannot be made is an error row that says so, and never lands on the
// other file. Names with characters such sticks refuse (":" in a time of day)
// are error rows that say why, whatever error the driver gave. A file of 4 GB
// or more, which FAT cannot hold, is refused before its data is copied, and a
// driver that drops such a size without an error never has the short copy put
// in place. A time FAT cannot hold (before 1980) goes there as the nearest one
// it can, never wrapped into the future where the copy would win every scan.
#include "FaultSupport.h"
#include "SessionFixture.h"
#include "TestEnvironment.h"
#include "profile/ProfileEntry.h"
#include "scan/ScanDriver.h"
#include "session/Session.h"
#include "sync/Synchronize.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <unistd.h>

using namespace Faults;

class CaseFoldingTest : public QObject, public SessionFixture
{
    Q_OBJECT
public:
    static void initMain() { TestEnvironment::isolate(); }

private:
    // A stick of the kind mounted at stick/, the target of an entry from src/.
    bool stickAsTarget(Stick& stick, const QString& kind, QString* reason)
    {
        if (!stick.mount(kind, m_tree->path(QStringLiteral("stick.img")),
                         m_tree->path(QStringLiteral("stick")), reason))
            return false;
        ProfileEntry entry;
        entry.source = m_tree->path(QStringLiteral("src"));
        entry.target = m_tree->path(QStringLiteral("stick"));
        entry.appendRow(m_session->profileList());
        return true;
    }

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
        if (!stickAsTarget(stick, kind, &reason))
            QSKIP(qPrintable(reason));
        const QString mountPoint = m_tree->path(QStringLiteral("stick"));

        m_tree->write(QStringLiteral("src/readme"), "lower-case source", New);
        m_tree->write(QStringLiteral("src/README"), "upper-case source", New);
        m_tree->write(QStringLiteral("stick/readme"), "on the stick", Old);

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

    void nameTheStickCannotHoldIsExplained_data() { twinThatCannotBeMadeIsAnErrorRow_data(); }

    void nameTheStickCannotHoldIsExplained()
    {
        QFETCH(QString, kind);
        Stick stick;
        QString reason;
        if (!stickAsTarget(stick, kind, &reason))
            QSKIP(qPrintable(reason));
        const QString mountPoint = m_tree->path(QStringLiteral("stick"));

        const QStringList refused{"meeting 12:30.txt", "why?.txt", "from 10:00/notes.txt"};
        for (const QString& name : refused)
            m_tree->write(QStringLiteral("src/") + name, "refused", New);
        m_tree->write(QStringLiteral("src/plain.txt"), "plain", New);
        // exFAT takes names in any script; fusefat takes ASCII names only.
        m_tree->write(QStringLiteral("src/Документы/фото.txt"), "cyrillic", New);

        ScanUpdatedFiles(*m_session);
        SynchronizeUpdatedFiles(*m_session);

        QStringList rows;
        const TextListModel& errors = m_session->errorsList();
        for (int row = 1; row <= errors.count(); ++row)
            rows << errors.text(row) + QLatin1Char('|') + errors.subItem(row, 3);
        rows.sort();
        const QString why = QStringLiteral(
            "The file system at the destination cannot hold a name with any of the characters \" * : < > ? "
            "\\ | "
            "or a control character (FAT, exFAT, NTFS and Windows shares refuse them): not copied");
        QStringList expected{"meeting 12:30.txt|" + why, "notes.txt|" + why, "why?.txt|" + why};
        QStringList onStick{"plain.txt"};
        if (kind == QLatin1String("FAT")) {
            expected << QStringLiteral(
                "фото.txt|The FAT driver at the destination (fusefat) cannot hold a name with characters "
                "beyond ASCII (accented letters, other scripts; the kernel's FAT driver can): not copied");
            expected.sort();
        } else {
            onStick.prepend(QStringLiteral("Документы"));
        }
        QCOMPARE(rows, expected);
        QStringList found =
            QDir(mountPoint).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        found.sort();
        onStick.sort();
        QCOMPARE(found, onStick);
        QCOMPARE(m_tree->read(QStringLiteral("stick/plain.txt")), QByteArray("plain"));
    }

    void fileTooLargeForFatIsNeverPutInPlace_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("why");
        QTest::newRow("FAT: refused before its data is copied")
            << "FAT"
            << "A FAT file system cannot hold a file of 4 GB or more (exFAT and NTFS can): not copied";
        // The driver keeps the copy's size to 32 bits without an error: a
        // program that does not know it by name must still see the short copy.
        QTest::newRow("FAT under an unknown driver name: the short copy is dropped")
            << UnnamedFat
            << "The copy came out another size than the source: the file system at the destination did not "
               "keep it whole: not copied";
    }

    void fileTooLargeForFatIsNeverPutInPlace()
    {
        QFETCH(QString, kind);
        QFETCH(QString, why);
        Stick stick;
        QString reason;
        if (!stickAsTarget(stick, kind, &reason))
            QSKIP(qPrintable(reason));
        // Sparse: one byte past FAT's largest file, and no disk space taken.
        m_tree->write(QStringLiteral("src/film.mkv"), "", New);
        QFile film(m_tree->path(QStringLiteral("src/film.mkv")));
        QVERIFY(film.resize(0x100000000LL));
        m_tree->setModified(QStringLiteral("src/film.mkv"), New);
        m_tree->write(QStringLiteral("src/small.txt"), "small", New);

        ScanUpdatedFiles(*m_session);
        SynchronizeUpdatedFiles(*m_session);

        const TextListModel& errors = m_session->errorsList();
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.text(1), QStringLiteral("film.mkv"));
        QCOMPARE(errors.subItem(1, 3), why);
        // No empty film on the stick for the next scan to take as in step, and no temporary file.
        QCOMPARE(QDir(m_tree->path(QStringLiteral("stick")))
                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{"small.txt"});
        QCOMPARE(m_tree->read(QStringLiteral("stick/small.txt")), QByteArray("small"));
        ScanUpdatedFiles(*m_session);
        QCOMPARE(m_session->listView1().count(), 1);
    }

    void timeFatCannotHoldGoesAsTheNearestItCan()
    {
        Stick stick;
        QString reason;
        if (!stickAsTarget(stick, QStringLiteral("FAT"), &reason))
            QSKIP(qPrintable(reason));
        constexpr qint64 In1975 = 170812800;   // 1975-06-01 00:00 UTC
        constexpr qint64 Earliest = 315619200; // 1980-01-02 00:00 UTC
        m_tree->write(QStringLiteral("src/old.txt"), "old", In1975);
        m_tree->write(QStringLiteral("src/epoch.txt"), "epoch", 0);

        ScanUpdatedFiles(*m_session);
        SynchronizeUpdatedFiles(*m_session);
        QCOMPARE(m_session->counters().syncErrorCount, 0);
        // The driver on its own puts 1975 in 2103.
        QCOMPARE(m_tree->modifiedNs(QStringLiteral("stick/old.txt")), Earliest * 1000000000);
        QCOMPARE(m_tree->modifiedNs(QStringLiteral("stick/epoch.txt")), Earliest * 1000000000);
        ScanUpdatedFiles(*m_session);
        QCOMPARE(m_session->listView1().count() + m_session->listView2().count(), 0);

        // An edit on the computer travels to the stick, not the stick's old copy back.
        m_tree->write(QStringLiteral("src/old.txt"), "edited", New);
        ScanUpdatedFiles(*m_session);
        QCOMPARE(m_session->listView1().count(), 1);
        QCOMPARE(m_session->listView1().text(1), QStringLiteral("old.txt"));
        QCOMPARE(m_session->listView2().count(), 0);
        SynchronizeUpdatedFiles(*m_session);
        QCOMPARE(m_tree->read(QStringLiteral("src/old.txt")), QByteArray("edited"));
        QCOMPARE(m_tree->read(QStringLiteral("stick/old.txt")), QByteArray("edited"));
    }
};

QTEST_GUILESS_MAIN(CaseFoldingTest)
#include "tst_fault_casefolding.moc"
