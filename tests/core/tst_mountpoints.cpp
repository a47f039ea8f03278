// A stick or share that /etc/fstab mounts, but that is not plugged in, leaves
// its mount point a bare folder on the system disk. A scan of a folder there
// is passed over in an unattended run and asked about otherwise, so that no
// backup lands on the wrong disk, hidden once the stick is back.
#include "CliRunner.h"
#include "FaultSupport.h"
#include "SessionFixture.h"
#include "TestEnvironment.h"
#include "platform/MountTable.h"
#include "profile/ProfileEntry.h"
#include "profile/ProfileFile.h"
#include "scan/ScanDriver.h"
#include "scan/ScanHeadStart.h"
#include "sync/CopyAll.h"
#include "sync/Synchronize.h"

#include <QDir>
#include <QFile>
#include <QTest>

// Holds the programs that read or write a folder to one rule: a mount point listed in fstab with
// nothing mounted on it is no place for a backup. The table tests pass invented fstab and
// mountinfo texts straight to the lookup functions and mount nothing. The others call
// fstabWithAStick first, which lays an invented table over /etc/fstab, and then run a scan, a copy
// of all folders, a head start or the command line against the empty folder stick/. They skip when
// that mount cannot be had, and cleanup takes it away again by way of m_fstabShown.
class MountPointsTest : public QObject, public SessionFixture
{
    Q_OBJECT
public:
    static void initMain() { TestEnvironment::isolate(); }

private:
    // True while the invented table lies over /etc/fstab. A test that skipped because the mount
    // failed leaves it false, so cleanup does not try to unmount the real file.
    bool m_fstabShown = false;

    // In this process's own mount namespace: /etc/fstab shows a table that
    // mounts a stick on stick/; false with the reason when that cannot be had.
    bool fstabWithAStick(QString* reason)
    {
        const QString fstab = m_tree->path(QStringLiteral("fstab"));
        // The line names the stick by its full path in the test's tree, since the lookup compares
        // mount points with absolute folder paths. The comment line before it is there to be
        // passed over.
        m_tree->write(QStringLiteral("fstab"), "# a stick, mounted by hand\n"
                                               "UUID=1234-ABCD " +
                                                   QFile::encodeName(m_tree->path(QStringLiteral("stick"))) +
                                                   " vfat noauto,user 0 0\n");
        // An ordinary empty folder with nothing mounted on it is exactly what an unplugged stick
        // leaves behind.
        m_tree->makeFolder(QStringLiteral("stick"));
        // The result goes into the member and not just back to the caller, because cleanup has to
        // know of the mount even when the test ends early at a failed check.
        m_fstabShown = Faults::bindMount(fstab, QStringLiteral("/etc/fstab"), reason);
        return m_fstabShown;
    }

private Q_SLOTS:
    // Qt Test calls init and cleanup around each data row, not just around each test, so the rows
    // of one table do not see each other's questions or list entries.
    void init() { startSession(ResultColumns::NotMade); }
    void cleanup()
    {
        // The file bound over /etc/fstab lies in m_tree, so the mount is taken away before the
        // session is stopped.
        if (m_fstabShown)
            Faults::unmountSmallFileSystem(QStringLiteral("/etc/fstab"));
        // One object runs all the tests. Left true, the flag would make the next cleanup unmount
        // /etc/fstab a second time.
        m_fstabShown = false;
        stopSession();
    }

    // Each row gives the folder asked about, the two tables as text, and the mount point that
    // should be reported as missing. An empty result means that the folder lies where it should.
    void unmountedMountPointFromTheTables_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("fstab");
        QTest::addColumn<QByteArray>("mountInfo");
        QTest::addColumn<QByteArray>("expected");

        // This line has an optional field, shared:1, before the lone dash and the stick's line has
        // none, so the fields after the dash cannot be found by counting from the start.
        const QByteArray root = "22 1 254:1 / / rw,relatime shared:1 - ext4 /dev/vda rw\n";
        const QByteArray stick = "UUID=1234-ABCD /mnt/stick vfat noauto,user 0 0\n";
        const QByteArray stickMounted = "90 22 8:17 / /mnt/stick rw,nosuid - vfat /dev/sdb1 rw\n";

        QTest::newRow("the mount point itself")
            << QByteArray("/mnt/stick") << stick << root << QByteArray("/mnt/stick");
        // The answer is the mount point from the table, /mnt/stick, and not the deeper folder that
        // was asked about.
        QTest::newRow("a folder below it")
            << QByteArray("/mnt/stick/backup/2026") << stick << root << QByteArray("/mnt/stick");
        QTest::newRow("mounted") << QByteArray("/mnt/stick/backup") << stick << root + stickMounted
                                 << QByteArray();
        // As bytes, /mnt/stick2/backup does begin with /mnt/stick. A match has to end at a slash
        // or at the end of the path, or a neighbouring folder would be taken for the stick.
        QTest::newRow("a name that only begins alike")
            << QByteArray("/mnt/stick2/backup") << stick << root << QByteArray();
        QTest::newRow("a folder above it") << QByteArray("/mnt") << stick << root << QByteArray();
        QTest::newRow("no table") << QByteArray("/mnt/stick") << QByteArray() << root << QByteArray();
        // The first line is a comment although it names the mount point, and swap has none where a
        // path would stand. The last line starts with blanks, parts its fields by tabs and ends
        // the path in a slash, which the answer drops.
        QTest::newRow("comments, blank lines, swap and tabs")
            << QByteArray("/mnt/stick/b")
            << QByteArray("# /mnt/stick vfat\n\n/dev/sda2 none swap sw 0 0\n  "
                          "UUID=1\t/mnt/stick/\tvfat\tnoauto 0 0\n")
            << root << QByteArray("/mnt/stick");
        // The mount table is empty here, so even / is not listed as mounted, and still it must not
        // be reported.
        QTest::newRow("the root is always there")
            << QByteArray("/home/ann") << QByteArray("/dev/vda / ext4 defaults 0 1\n") << QByteArray()
            << QByteArray();
        // Both tables write a blank inside a path as its octal code, 040, which is 32. The path
        // asked about has a real blank, so the field must be decoded before the comparison, and
        // the answer comes back decoded.
        QTest::newRow("a blank written as \\040")
            << QByteArray("/media/my stick/backup")
            << QByteArray("LABEL=s /media/my\\040stick exfat noauto 0 0\n") << root
            << QByteArray("/media/my stick");
        QTest::newRow("mounted, a blank written as \\040")
            << QByteArray("/media/my stick/backup")
            << QByteArray("LABEL=s /media/my\\040stick exfat noauto 0 0\n")
            << root + "91 22 8:17 / /media/my\\040stick rw - exfat /dev/sdb1 rw\n"
            << QByteArray();
        // Another disk mounted on a folder of the missing stick's mount point
        // is where the folder lies.
        QTest::newRow("a disk mounted deeper")
            << QByteArray("/mnt/stick/inner/x") << stick
            << root + "92 22 8:33 / /mnt/stick/inner rw - ext4 /dev/sdc1 rw\n"
            << QByteArray();
        // The counterpart of the row before: /data is mounted, but the share listed below it is
        // not, so /data/share/x would land on the disk at /data. The deepest listed mount point
        // above the folder decides, not the first one found mounted.
        QTest::newRow("a share missing inside a mounted disk")
            << QByteArray("/data/share/x")
            << QByteArray("/dev/sdc1 /data ext4 defaults 0 2\nsrv:/s /data/share nfs noauto 0 0\n")
            << root + "93 22 8:33 / /data rw - ext4 /dev/sdc1 rw\n"
            << QByteArray("/data/share");
    }

    void unmountedMountPointFromTheTables()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, fstab);
        QFETCH(QByteArray, mountInfo);
        QFETCH(QByteArray, expected);
        QCOMPARE(UnmountedMountPointIn(path, fstab, mountInfo), expected);
    }

    // A stick is known by its file system's UUID: the device mounted with the
    // folder's device number, then the udev link that leads to it.
    void deviceAndItsUuidFromTheTables()
    {
        // Device 8:17 stands here twice, as one disk mounted in two places; both lines name
        // /dev/sdb1, so either may answer.
        const QByteArray mountInfo = "22 1 254:1 / / rw - ext4 /dev/vda1 rw\n"
                                     "90 22 8:17 / /media/ann/STICK rw - vfat /dev/sdb1 rw\n"
                                     "91 22 0:52 / /media/ann/FUSE rw - fuse.fusefat fusefat rw\n"
                                     "92 22 0:40 / /tmp rw - tmpfs tmpfs rw\n"
                                     "93 22 8:33 / /media/my\\040disk rw - ext4 /dev/my\\040disk rw\n"
                                     "94 22 8:17 / /mnt/again rw - vfat /dev/sdb1 rw\n";
        QCOMPARE(MountedDevice("8:17", mountInfo), QByteArray("/dev/sdb1"));
        QCOMPARE(MountedDevice("254:1", mountInfo), QByteArray("/dev/vda1"));
        QCOMPARE(MountedDevice("8:33", mountInfo), QByteArray("/dev/my disk"));
        QCOMPARE(MountedDevice("0:52", mountInfo), QByteArray()); // a FUSE driver names no device
        // The source field of this line is the bare word tmpfs. It is no path to a device, so the
        // answer is empty, just as for 8:18 below, which no line has.
        QCOMPARE(MountedDevice("0:40", mountInfo), QByteArray());
        QCOMPARE(MountedDevice("8:18", mountInfo), QByteArray());

        // udev's links, relative, and one through a mapper name.
        m_tree->write(QStringLiteral("dev/sdb1"), "");
        m_tree->write(QStringLiteral("dev/dm-0"), "");
        m_tree->makeFolder(QStringLiteral("dev/mapper"));
        m_tree->makeFolder(QStringLiteral("by-uuid"));
        // The link's target is relative and counts from the folder that holds the link:
        // ../dev/sdb1 in by-uuid is dev/sdb1 in the tree. Taken from the working folder it would
        // lead nowhere.
        QVERIFY(
            QFile::link(QStringLiteral("../dev/sdb1"), m_tree->path(QStringLiteral("by-uuid/1234-ABCD"))));
        QVERIFY(QFile::link(QStringLiteral("../dev/dm-0"),
                            m_tree->path(QStringLiteral("by-uuid/0a1b2c3d-1111-2222-3333-444455556666"))));
        // This link leads to nothing. The search has to get past it, and must not take it as the
        // answer for dev/sdc1 below, which does not exist either.
        QVERIFY(
            QFile::link(QStringLiteral("../dev/gone"), m_tree->path(QStringLiteral("by-uuid/DEAD-BEEF"))));
        QVERIFY(QFile::link(QStringLiteral("../dm-0"), m_tree->path(QStringLiteral("dev/mapper/vg-home"))));
        const QByteArray links = QFile::encodeName(m_tree->path(QStringLiteral("by-uuid")));
        QCOMPARE(LinkNameLeadingTo(QFile::encodeName(m_tree->path(QStringLiteral("dev/sdb1"))), links),
                 QByteArray("1234-ABCD"));
        // Neither name leads straight to the other: dev/mapper/vg-home and the link in by-uuid
        // both end at dev/dm-0. They match only when both sides are followed to the end.
        QCOMPARE(
            LinkNameLeadingTo(QFile::encodeName(m_tree->path(QStringLiteral("dev/mapper/vg-home"))), links),
            QByteArray("0a1b2c3d-1111-2222-3333-444455556666"));
        QCOMPARE(LinkNameLeadingTo(QFile::encodeName(m_tree->path(QStringLiteral("dev/sdc1"))), links),
                 QByteArray());
    }

    void folderOnAnUnmountedStickIsPassedOver_data()
    {
        QTest::addColumn<QString>("target"); // below the tree
        QTest::addColumn<bool>("unattended");
        // In the unattended rows nobody is asked, so false there just says that nothing may be
        // copied.
        QTest::addColumn<bool>("goOn"); // the person's answer
        QTest::newRow("the mount point, unattended") << "stick" << true << false;
        QTest::newRow("the mount point, asked, No") << "stick" << false << false;
        QTest::newRow("the mount point, asked, Yes") << "stick" << false << true;
        QTest::newRow("a folder below it, unattended") << "stick/backup" << true << false;
        QTest::newRow("a folder below it, asked, No") << "stick/backup" << false << false;
        // The text of this path does not begin with the mount point; link leads to stick, so the
        // link must be followed before the folder is compared with the table.
        QTest::newRow("through a link, unattended") << "link/backup" << true << false;
    }

    void folderOnAnUnmountedStickIsPassedOver()
    {
        QFETCH(QString, target);
        QFETCH(bool, unattended);
        QFETCH(bool, goOn);
        QString reason;
        if (!fstabWithAStick(&reason))
            QSKIP(qPrintable(reason));
        QVERIFY(QFile::link(m_tree->path(QStringLiteral("stick")), m_tree->path(QStringLiteral("link"))));
        m_tree->write(QStringLiteral("src/a.txt"), "a", 1000);
        ProfileEntry entry;
        entry.source = m_tree->path(QStringLiteral("src"));
        entry.target = m_tree->path(target);
        entry.appendRow(m_session->profileList());

        m_session->setUnattended(unattended);
        // The row's answer comes first, for the question about the bare mount point. The Yes
        // behind it is for a further question, as the checks below look at the first one and do
        // not count them.
        m_host->prompter.answers = {goOn ? Prompter::Answer::Yes : Prompter::Answer::No,
                                    Prompter::Answer::Yes};
        ScanFiles(*m_session);
        const QStringList problems = scanProblemTexts();
        if (unattended) {
            // With nobody there to answer, a question would hold the run up. The entry is reported
            // as one problem instead, which names the mount point and says that the entry was
            // passed over.
            QCOMPARE(m_host->prompter.questions.size(), size_t(0));
            QCOMPARE(problems.size(), 1);
            QVERIFY2(
                problems[0].contains(QStringLiteral("where /etc/fstab mounts a file system, but nothing is "
                                                    "mounted there")) &&
                    problems[0].contains(m_tree->path(QStringLiteral("stick"))) &&
                    problems[0].contains(QStringLiteral("this entry was passed over")),
                qPrintable(problems[0]));
        } else {
            QVERIFY(!m_host->prompter.questions.empty());
            QVERIFY2(m_host->prompter.questions[0].text.contains(
                         QStringLiteral("Is a stick or share not plugged in?")),
                     qPrintable(m_host->prompter.questions[0].text));
            // No is the default, so a hasty Enter does not send a backup to the system disk.
            QCOMPARE(m_host->prompter.questions[0].defaultButton, Prompter::Answer::No);
        }
        QCOMPARE(m_session->listView1().count(), goOn ? 1 : 0);
        // This runs even when the scan listed nothing, to show that an entry passed over leaves
        // nothing behind for the copy to act on.
        SynchronizeUpdatedFiles(*m_session);
        // The listing is of stick itself, also in the rows whose target is stick/backup, so a
        // backup folder made there would fail the check just as a copied file would.
        QCOMPARE(
            QDir(m_tree->path(QStringLiteral("stick"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            goOn ? QStringList{"a.txt"} : QStringList());
    }

    void copyAllAsksBeforeCopyingOntoTheBareMountPoint_data()
    {
        QTest::addColumn<bool>("goOn"); // the person's answer
        QTest::newRow("No") << false;
        QTest::newRow("Yes") << true;
    }

    void copyAllAsksBeforeCopyingOntoTheBareMountPoint()
    {
        QFETCH(bool, goOn);
        QString reason;
        if (!fstabWithAStick(&reason))
            QSKIP(qPrintable(reason));
        m_tree->write(QStringLiteral("src/a.txt"), "a", 1000);
        ProfileEntry entry;
        entry.source = m_tree->path(QStringLiteral("src"));
        entry.target = m_tree->path(QStringLiteral("stick"));
        entry.appendRow(m_session->profileList());

        // From the stick nothing is at risk: it is not asked about.
        CopyAllFolders(*m_session, QStringLiteral("TS"));
        // The entry is copied from target to source here, so the bare folder is read and not
        // written. The file in src has to outlive this run, because the Yes row copies it below.
        QCOMPARE(m_host->prompter.questions.size(), size_t(0));

        m_host->prompter.answers = {goOn ? Prompter::Answer::Yes : Prompter::Answer::No};
        CopyAllFolders(*m_session, QStringLiteral("ST"));
        // The count covers both runs. As the first asked nothing, the one question is from the
        // copy onto the stick.
        QCOMPARE(m_host->prompter.questions.size(), size_t(1));
        QVERIFY2(
            m_host->prompter.questions[0].text.contains(QStringLiteral("Copy into the folder as it is?")),
            qPrintable(m_host->prompter.questions[0].text));
        QCOMPARE(m_host->prompter.questions[0].defaultButton, Prompter::Answer::No);
        QCOMPARE(
            QDir(m_tree->path(QStringLiteral("stick"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            goOn ? QStringList{"a.txt"} : QStringList());
    }

    // A window started with a profile walks ahead the first entry the scan
    // will walk without a question: not one on the bare mount point.
    void headStartLeavesTheBareMountPointToTheScan()
    {
        QString reason;
        if (!fstabWithAStick(&reason))
            QSKIP(qPrintable(reason));
        m_tree->write(QStringLiteral("src/a.txt"), "a", 1000);
        m_tree->makeFolder(QStringLiteral("dst"));
        const QString profile = m_tree->path(QStringLiteral("two.pfl"));
        // The order of the two entries is the point: the one on the stick comes first, so a head
        // start that simply took the first entry would plan for stick and not for dst.
        addEntry(profile, m_tree->path(QStringLiteral("src")), m_tree->path(QStringLiteral("stick")));
        addEntry(profile, m_tree->path(QStringLiteral("src")), m_tree->path(QStringLiteral("dst")));

        TextListModel profiles(QStringLiteral("ProfileList"), false);
        QVERIFY(ReadProfileFile(profile, profiles).opened());
        const std::unique_ptr<ScanHeadStart> headStart = ScanHeadStart::Begin(profiles);
        // Begin may hand back nothing, so this is checked before the plan is read.
        QVERIFY(headStart);
        QCOMPARE(headStart->plan().targetRoot, QFile::encodeName(m_tree->path(QStringLiteral("dst"))));
    }

    // Mounted, the stick is a backup like any other; and velmora-cli neither
    // makes a folder on the bare mount point for --create-missing nor scans it.
    void commandLineWaitsForTheStick()
    {
        QString reason;
        if (!fstabWithAStick(&reason))
            QSKIP(qPrintable(reason));
        m_tree->write(QStringLiteral("src/a.txt"), "a", 1000);
        const QString profile = m_tree->path(QStringLiteral("stick.pfl"));
        // The folder backup does not exist, so --create-missing has something to make, which it
        // must not do while the stick is away.
        addEntry(profile, m_tree->path(QStringLiteral("src")), m_tree->path(QStringLiteral("stick/backup")));

        const CliRun unplugged =
            runCli({QStringLiteral("sync"), profile, QStringLiteral("--create-missing")});
        QCOMPARE(unplugged.exitCode, 1);
        QVERIFY2(unplugged.err.contains("skipped: The folder ") && unplugged.err.contains("/etc/fstab"),
                 unplugged.err.constData());
        // Checked before the mount below, which would hide whatever had been made in the bare
        // folder.
        QVERIFY(!m_tree->exists(QStringLiteral("stick/backup")));

        // A file system of 1048576 bytes now stands on the mount point. The fstab and the command
        // stay the same, so the mount alone makes the difference between the two runs.
        if (!Faults::mountSmallFileSystem(m_tree->path(QStringLiteral("stick")), 1 << 20, &reason))
            QSKIP(qPrintable(reason));
        const CliRun plugged = runCli({QStringLiteral("sync"), profile, QStringLiteral("--create-missing")});
        // Unmounted before the checks, because a failed QVERIFY2 returns at once and cleanup takes
        // away the mount on /etc/fstab but not this one.
        Faults::unmountSmallFileSystem(m_tree->path(QStringLiteral("stick")));
        QVERIFY2(plugged.exitCode == 0, plugged.err.constData());
        // The line break in front pins the number to the start of a line, so 11 files would not
        // pass for 1.
        QVERIFY2(plugged.out.contains("\n1 file copied, "), plugged.out.constData());
    }
};

QTEST_GUILESS_MAIN(MountPointsTest)
#include "tst_mountpoints.moc"
