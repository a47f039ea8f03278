// Copies stay inside the pair and keep the whole file. Each case is set up,
// scanned, tampered with as another program (or another person) could between
// the scan and the copies, and synchronised; the folder around the pair is
// compared before and after, and must not have changed in any case. Then runs
// as root (owners, set-user-id, links to files their owner may not read),
// sparse files, extended attributes and ACLs.
#include "CliRunner.h"
#include "SessionFixture.h"
#include "TestEnvironment.h"
#include "TreeSnapshot.h"
#include "platform/Versions.h"
#include "profile/ProfileEntry.h"
#include "scan/ScanDriver.h"
#include "sync/CopyAll.h"
#include "sync/Synchronize.h"

#include <QDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

constexpr qint64 Old = 1000000000;
constexpr qint64 New = 1100000000;

enum class Tamper {
    DestinationLinkRelative, // dst/a.txt is a link to a file outside, by a relative path
    DestinationLinkAbsolute, // ... by an absolute path
    DestinationLinkDangling, // ... to nothing, outside
    DestinationLinkInside,   // ... to another file of the pair
    SourceFolderSwapped,     // after the scan, src/sub is a link to a folder outside
    SourceFileSwapped,       // after the scan, src/a.txt is a link to a file outside
    SourcePutBack,           // after the scan, src/a.txt is an older version, time and all
    CopyAllLinkRelative,     // Copy All of a source link to a file outside, relative
    CopyAllLinkAbsolute,     // ... absolute
};

struct stat statusOf(const QByteArray& path, bool follow = false)
{
    struct stat st
    {
    };
    if ((follow ? ::stat(path.constData(), &st) : ::lstat(path.constData(), &st)) != 0)
        st.st_mode = 0;
    return st;
}

QByteArray attribute(const QByteArray& path, const char* name)
{
    char value[256];
    const ssize_t n = ::getxattr(path.constData(), name, value, sizeof value);
    return n < 0 ? QByteArray() : QByteArray(value, n);
}

// A POSIX access ACL in the kernel's own form: owner rw, the user `user`
// read, group read, mask read, others nothing.
QByteArray accessAcl(uid_t user)
{
    struct Entry
    {
        quint16 tag;
        quint16 permissions;
        quint32 id;
    };
    const quint32 version = 2;
    const Entry entries[] = {{0x01, 6, 0xffffffffu},
                             {0x02, 4, quint32(user)},
                             {0x04, 4, 0xffffffffu},
                             {0x10, 4, 0xffffffffu},
                             {0x20, 0, 0xffffffffu}};
    QByteArray acl(reinterpret_cast<const char*>(&version), sizeof version);
    acl.append(reinterpret_cast<const char*>(entries), sizeof entries);
    return acl;
}

} // namespace

Q_DECLARE_METATYPE(Tamper)

class FaultContainmentTest : public QObject, public SessionFixture
{
    Q_OBJECT
public:
    static void initMain() { TestEnvironment::isolate(); }

private:
    QByteArray native(const QString& relative) const { return QFile::encodeName(m_tree->path(relative)); }

    void addEntry()
    {
        ProfileEntry entry;
        entry.source = m_tree->path(QStringLiteral("src"));
        entry.target = m_tree->path(QStringLiteral("dst"));
        entry.appendRow(m_session->profileList());
    }

    void link(const QByteArray& target, const QString& at)
    {
        QVERIFY2(::symlink(target.constData(), native(at).constData()) == 0, std::strerror(errno));
    }

    void scanAndSynchronize()
    {
        ScanUpdatedFiles(*m_session);
        SynchronizeUpdatedFiles(*m_session);
    }

    // The user nobody, for a root run that acts for another person.
    static const struct passwd* otherUser() { return ::getpwnam("nobody"); }

private Q_SLOTS:
    void init()
    {
        startSession();
        m_tree->write(QStringLiteral("outside/real.txt"), "outside", Old);
        m_tree->write(QStringLiteral("outside/sub/b.txt"), "outside b", New);
        m_tree->write(QStringLiteral("src/other.txt"), "other", Old);
        m_tree->write(QStringLiteral("dst/other.txt"), "other", Old);
        addEntry();
    }

    void cleanup() { stopSession(); }

    void nothingOutsideThePairChanges_data()
    {
        QTest::addColumn<Tamper>("tamper");
        QTest::addColumn<QString>("error"); // what the error row says; empty: no error
        QTest::addColumn<QString>("path");  // the file that must (not) change
        const QString link = QStringLiteral("The destination is a symbolic link: not written through");
        QTest::newRow("destination link, relative, outside")
            << Tamper::DestinationLinkRelative << link << "dst/a.txt";
        QTest::newRow("destination link, absolute, outside")
            << Tamper::DestinationLinkAbsolute << link << "dst/a.txt";
        QTest::newRow("destination link, dangling") << Tamper::DestinationLinkDangling << link << "dst/a.txt";
        QTest::newRow("destination link to a file of the pair")
            << Tamper::DestinationLinkInside << link << "dst/a.txt";
        QTest::newRow("source folder swapped for a link")
            << Tamper::SourceFolderSwapped
            << QStringLiteral("A folder of the source is a symbolic link, which is not followed")
            << "dst/sub/b.txt";
        QTest::newRow("source file swapped for a link")
            << Tamper::SourceFileSwapped
            << QStringLiteral("The source file was replaced by a symbolic link after the scan")
            << "dst/a.txt";
        QTest::newRow("source put back to an older version")
            << Tamper::SourcePutBack << QStringLiteral("The source file changed after the scan")
            << "dst/a.txt";
        QTest::newRow("Copy All of a relative link")
            << Tamper::CopyAllLinkRelative << QString() << "dst/a.txt";
        QTest::newRow("Copy All of an absolute link")
            << Tamper::CopyAllLinkAbsolute << QString() << "dst/a.txt";
    }

    void nothingOutsideThePairChanges()
    {
        QFETCH(Tamper, tamper);
        QFETCH(QString, error);
        QFETCH(QString, path);
        const QByteArray absoluteOutside = native(QStringLiteral("outside/real.txt"));
        switch (tamper) {
        case Tamper::DestinationLinkRelative: link("../outside/real.txt", QStringLiteral("dst/a.txt")); break;
        case Tamper::DestinationLinkAbsolute: link(absoluteOutside, QStringLiteral("dst/a.txt")); break;
        case Tamper::DestinationLinkDangling:
            link("../outside/missing.txt", QStringLiteral("dst/a.txt"));
            break;
        case Tamper::DestinationLinkInside: link("other.txt", QStringLiteral("dst/a.txt")); break;
        case Tamper::SourceFolderSwapped:
            m_tree->write(QStringLiteral("src/sub/b.txt"), "inside b", New);
            break;
        case Tamper::CopyAllLinkRelative: link("../outside/real.txt", QStringLiteral("src/a.txt")); break;
        case Tamper::CopyAllLinkAbsolute: link(absoluteOutside, QStringLiteral("src/a.txt")); break;
        default: break;
        }
        if (tamper != Tamper::CopyAllLinkRelative && tamper != Tamper::CopyAllLinkAbsolute)
            m_tree->write(QStringLiteral("src/a.txt"), "new", New);
        if (tamper == Tamper::SourcePutBack || tamper == Tamper::SourceFileSwapped)
            m_tree->write(QStringLiteral("dst/a.txt"), "newer work", New - 10);
        const Snapshot outsideBefore = snapshot(native(QStringLiteral("outside")));
        const QByteArray pathBefore =
            snapshot(native(QFileInfo(path).path())).value(QFileInfo(path).fileName().toUtf8());

        if (tamper == Tamper::CopyAllLinkRelative || tamper == Tamper::CopyAllLinkAbsolute) {
            CopyAllSourcesToTargets(*m_session);
            // Copied as the file it points to, so that the backup holds the
            // content, not a link that may dangle or point elsewhere there.
            QCOMPARE(m_host->prompter.notices.size(), size_t(0));
            QVERIFY(S_ISREG(statusOf(native(path)).st_mode));
            QCOMPARE(m_tree->read(path), QByteArray("outside"));
        } else {
            ScanUpdatedFiles(*m_session);
            QVERIFY(m_session->listView1().count() > 0);
            switch (tamper) {
            case Tamper::SourceFolderSwapped:
                QVERIFY(::rename(native(QStringLiteral("src/sub")).constData(),
                                 native(QStringLiteral("src-sub-moved")).constData()) == 0);
                link("../outside/sub", QStringLiteral("src/sub"));
                break;
            case Tamper::SourceFileSwapped:
                // Same size and time as the file the scan saw: only its kind tells.
                QVERIFY(::unlink(native(QStringLiteral("src/a.txt")).constData()) == 0);
                m_tree->write(QStringLiteral("outside/new.txt"), "NEW", New);
                link("../outside/new.txt", QStringLiteral("src/a.txt"));
                break;
            case Tamper::SourcePutBack: m_tree->write(QStringLiteral("src/a.txt"), "old", Old); break;
            default: break;
            }
            const Snapshot outsideAfterTamper = snapshot(native(QStringLiteral("outside")));
            SynchronizeUpdatedFiles(*m_session);
            QCOMPARE(snapshot(native(QStringLiteral("outside"))), outsideAfterTamper);
            const QStringList errors = errorTexts();
            // The scan tells of a link that leads nowhere before the copy's own refusal.
            const bool toldOfTheLink = tamper == Tamper::DestinationLinkDangling;
            QCOMPARE(errors.size(), toldOfTheLink ? 2 : 1);
            if (toldOfTheLink)
                QVERIFY2(errors.first().contains(QLatin1String("points to nothing")),
                         qPrintable(errors.first()));
            QVERIFY2(errors.last().contains(error), qPrintable(errors.last()));
            const QString parent = QFileInfo(path).path();
            QCOMPARE(snapshot(native(parent)).value(QFileInfo(path).fileName().toUtf8()), pathBefore);
        }
        if (tamper != Tamper::SourceFileSwapped)
            QCOMPARE(snapshot(native(QStringLiteral("outside"))), outsideBefore);
        QCOMPARE(m_tree->read(QStringLiteral("dst/other.txt")), QByteArray("other"));
        QCOMPARE(temporaryFiles(QFile::encodeName(m_tree->path())), QList<QByteArray>());
    }

    // Run as root, a copy is what its owner's own `cp -a` would make: a new
    // file gets the source's owner and keeps set-user-id with it; a replaced
    // file keeps its owner and loses set-user-id and set-group-id; a link is
    // followed only to a file its owner could read.
    void rootRunsHandOutNoRights()
    {
        if (::geteuid() != 0)
            QSKIP("needs root, to own files as another user");
        const struct passwd* user = otherUser();
        if (!user)
            QSKIP("no user 'nobody' to own the files");
        const uid_t uid = user->pw_uid;
        const gid_t gid = user->pw_gid;
        m_tree->write(QStringLiteral("src/prog"), "program", New);
        QVERIFY(::chown(native(QStringLiteral("src/prog")).constData(), uid, gid) == 0);
        QVERIFY(::chmod(native(QStringLiteral("src/prog")).constData(), 06755) == 0);
        m_tree->write(QStringLiteral("src/prog2"), "program 2", New);
        QVERIFY(::chown(native(QStringLiteral("src/prog2")).constData(), uid, gid) == 0);
        QVERIFY(::chmod(native(QStringLiteral("src/prog2")).constData(), 06755) == 0);
        m_tree->write(QStringLiteral("dst/prog2"), "old", Old);
        QVERIFY(::chown(native(QStringLiteral("dst/prog2")).constData(), 4321, 4321) == 0);
        m_tree->write(QStringLiteral("outside/secret.txt"), "root only", Old);
        QVERIFY(::chmod(native(QStringLiteral("outside/secret.txt")).constData(), 0600) == 0);
        m_tree->write(QStringLiteral("outside/public.txt"), "for all", Old);
        QVERIFY(::chmod(native(QStringLiteral("outside/public.txt")).constData(), 0644) == 0);
        // The tree's own folder lets nobody through to outside/.
        QVERIFY(::chmod(QFile::encodeName(m_tree->path()).constData(), 0755) == 0);
        link(native(QStringLiteral("outside/secret.txt")), QStringLiteral("src/secret.txt"));
        link(native(QStringLiteral("outside/public.txt")), QStringLiteral("src/public.txt"));
        for (const char* name : {"src/secret.txt", "src/public.txt"})
            QVERIFY(::lchown(native(QString::fromLatin1(name)).constData(), uid, gid) == 0);
        const Snapshot outsideBefore = snapshot(native(QStringLiteral("outside")));

        scanAndSynchronize();
        const struct stat copied = statusOf(native(QStringLiteral("dst/prog")));
        QCOMPARE(copied.st_uid, uid);
        QCOMPARE(copied.st_gid, gid);
        QCOMPARE(int(copied.st_mode & 07777), 06755);
        const struct stat replaced = statusOf(native(QStringLiteral("dst/prog2")));
        QCOMPARE(replaced.st_uid, uid_t(4321));
        QCOMPARE(int(replaced.st_mode & 07777), 0755);
        QCOMPARE(m_tree->read(QStringLiteral("dst/prog2")), QByteArray("program 2"));
        QVERIFY(!m_tree->exists(QStringLiteral("dst/secret.txt")));
        QCOMPARE(m_tree->read(QStringLiteral("dst/public.txt")), QByteArray("for all"));
        const QStringList errors = errorTexts();
        QCOMPARE(errors.size(), 1);
        QVERIFY2(
            errors.first().startsWith(QLatin1String("secret.txt: The source is a symbolic link to a file "
                                                    "that the link's owner may not read")),
            qPrintable(errors.first()));
        QCOMPARE(snapshot(native(QStringLiteral("outside"))), outsideBefore);
    }

    // A root job that synchronises another user's folders: the user puts a
    // link to a folder only root may write in place of the pair's folder, or
    // root's own folder lies in a folder of theirs that they may swap. Root
    // writes nothing there: the entry is passed over with the reason at the
    // scan, and a swap made after the scan stops each copy with it.
    void rootRunIsNotRedirectedByAnotherUser_data()
    {
        QTest::addColumn<QString>("swap");
        QTest::newRow("the target a link, before the scan") << "link before the scan";
        QTest::newRow("the target a link, after the scan") << "link after the scan";
        QTest::newRow("root's folder inside the user's") << "root's folder in the user's";
    }

    void rootRunIsNotRedirectedByAnotherUser()
    {
        QFETCH(QString, swap);
        if (::geteuid() != 0)
            QSKIP("needs root, to run for another user");
        const struct passwd* user = otherUser();
        if (!user)
            QSKIP("no user 'nobody' to own the files");
        QVERIFY(::chmod(QFile::encodeName(m_tree->path()).constData(), 0755) == 0);
        m_tree->write(QStringLiteral("rootonly/config"), "root's own", Old);
        QVERIFY(::chmod(native(QStringLiteral("rootonly")).constData(), 0700) == 0);
        m_tree->write(QStringLiteral("home/work/config"), "the user's, newer", New);
        m_tree->makeFolder(QStringLiteral("home/backup"));
        const QString target = swap == QLatin1String("root's folder in the user's")
                                   ? QStringLiteral("home/roots")
                                   : QStringLiteral("home/backup");
        m_tree->makeFolder(target);
        for (const char* owned : {"home", "home/work", "home/work/config", "home/backup"})
            QVERIFY(::chown(native(QString::fromLatin1(owned)).constData(), user->pw_uid, user->pw_gid) == 0);
        m_session->profileList().clear();
        ProfileEntry entry;
        entry.source = m_tree->path(QStringLiteral("home/work"));
        entry.target = m_tree->path(target);
        entry.appendRow(m_session->profileList());
        const auto swapForALink = [&] {
            QVERIFY(QDir(m_tree->path(QStringLiteral("home/backup"))).removeRecursively());
            link(native(QStringLiteral("rootonly")), QStringLiteral("home/backup"));
            QVERIFY(::lchown(native(QStringLiteral("home/backup")).constData(), user->pw_uid, user->pw_gid) ==
                    0);
        };
        if (swap == QLatin1String("link before the scan"))
            swapForALink();
        const Snapshot rootOnly = snapshot(native(QStringLiteral("rootonly")));

        ScanUpdatedFiles(*m_session);
        if (swap == QLatin1String("link after the scan")) {
            QCOMPARE(m_session->listView1().count(), 1);
            swapForALink();
        }
        SynchronizeUpdatedFiles(*m_session);
        QCOMPARE(snapshot(native(QStringLiteral("rootonly"))), rootOnly);
        QCOMPARE(m_tree->read(QStringLiteral("rootonly/config")), QByteArray("root's own"));
        const QStringList errors = errorTexts();
        QCOMPARE(errors.size(), 1);
        const QString expected = swap == QLatin1String("root's folder in the user's")
                                     ? QStringLiteral("which belongs to nobody, who may put another folder")
                                     : QStringLiteral("which nobody may point anywhere");
        QVERIFY2(errors.first().contains(expected), qPrintable(errors.first()));
    }

    // Root's run in someone else's folders makes the folders of the versions
    // it keeps as that person's: a root-owned versions folder would make their
    // own next run fail at every file it replaces.
    void rootRunLeavesVersionFoldersToTheirOwner()
    {
        if (::geteuid() != 0)
            QSKIP("needs root, to run for another user");
        const struct passwd* user = otherUser();
        if (!user)
            QSKIP("no user 'nobody' to own the files");
        const uid_t uid = user->pw_uid;
        const gid_t gid = user->pw_gid;
        QVERIFY(::chmod(QFile::encodeName(m_tree->path()).constData(), 0755) == 0);
        m_tree->write(QStringLiteral("src/deep/b.txt"), "second", New);
        m_tree->write(QStringLiteral("dst/deep/b.txt"), "first", Old);
        m_tree->makeFolder(QStringLiteral("home"));
        for (const char* path : {"src", "src/deep", "src/deep/b.txt", "src/other.txt", "dst", "dst/deep",
                                 "dst/deep/b.txt", "dst/other.txt", "home"})
            QVERIFY(::chown(native(QString::fromLatin1(path)).constData(), uid, gid) == 0);
        auto run = [this](const QStringList& arguments, const CliOptions& options) {
            const CliRun done = runCli(arguments, options);
            QVERIFY(done.finished);
            QVERIFY2(done.exitCode == 0, (done.out + done.err).right(600).constData());
        };
        const QString src = m_tree->path(QStringLiteral("src"));
        const QString dst = m_tree->path(QStringLiteral("dst"));

        const QString rootProfile = m_tree->path(QStringLiteral("root.pfl"));
        run({QStringLiteral("add-entry"), rootProfile, QStringLiteral("--source"), src,
             QStringLiteral("--target"), dst},
            {});
        run({QStringLiteral("options"), rootProfile, QStringLiteral("--keep-versions"), QStringLiteral("30")},
            {});
        run({QStringLiteral("sync"), rootProfile}, {});
        const QString versions = QStringLiteral("dst/") + QLatin1String(VersionsFolderName);
        const QStringList runs = QDir(m_tree->path(versions)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(runs.size(), 1);
        for (const QString& made : {versions, versions + QLatin1Char('/') + runs.first(),
                                    versions + QLatin1Char('/') + runs.first() + QStringLiteral("/deep")}) {
            const struct stat st = statusOf(native(made));
            QCOMPARE(st.st_uid, uid);
            QCOMPARE(st.st_gid, gid);
        }

        // Their own run replaces the file again, keeping a version beside root's.
        CliOptions asUser;
        const QString home = m_tree->path(QStringLiteral("home"));
        asUser.environment.insert(QStringLiteral("HOME"), home);
        asUser.environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        asUser.environment.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
        asUser.workingFolder = home;
        asUser.childSetup = [uid, gid] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
                ::_exit(127);
        };
        m_tree->write(QStringLiteral("src/deep/b.txt"), "third", New + 100);
        QVERIFY(::chown(native(QStringLiteral("src/deep/b.txt")).constData(), uid, gid) == 0);
        const QString userProfile = home + QStringLiteral("/mine.pfl");
        run({QStringLiteral("add-entry"), userProfile, QStringLiteral("--source"), src,
             QStringLiteral("--target"), dst},
            asUser);
        run({QStringLiteral("options"), userProfile, QStringLiteral("--keep-versions"), QStringLiteral("30")},
            asUser);
        run({QStringLiteral("sync"), userProfile}, asUser);
        QCOMPARE(m_tree->read(QStringLiteral("dst/deep/b.txt")), QByteArray("third"));
        QCOMPARE(QDir(m_tree->path(versions)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 2);
    }

    // Holes stay holes: a 64 MiB file with 8 KiB of data takes about as much
    // room as its source.
    void sparseFileStaysSparse()
    {
        const QByteArray source = native(QStringLiteral("src/image.bin"));
        {
            QFile file(QString::fromLocal8Bit(source));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(64 << 20));
            QVERIFY(file.seek(1 << 20));
            file.write(QByteArray(4096, 'a'));
            QVERIFY(file.seek((64 << 20) - 4096));
            file.write(QByteArray(4096, 'z'));
        }
        m_tree->setModified(QStringLiteral("src/image.bin"), New);
        const struct stat in = statusOf(source);
        if (qint64(in.st_blocks) * 512 >= in.st_size)
            QSKIP("the test folder's file system keeps no holes");

        scanAndSynchronize();
        QCOMPARE(m_session->counters().syncErrorCount, 0);
        const struct stat out = statusOf(native(QStringLiteral("dst/image.bin")));
        QCOMPARE(out.st_size, in.st_size);
        QVERIFY2(out.st_blocks <= in.st_blocks + 16,
                 qPrintable(QStringLiteral("%1 blocks copied for %2").arg(out.st_blocks).arg(in.st_blocks)));
        QCOMPARE(checksum(m_tree->read(QStringLiteral("dst/image.bin"))),
                 checksum(m_tree->read(QStringLiteral("src/image.bin"))));
    }

    // User attributes and the ACL travel with the file; a replaced file whose
    // source has no ACL keeps its own, while its permission bits follow the
    // source.
    void attributesAndAclTravel()
    {
        m_tree->write(QStringLiteral("src/a.txt"), "with attributes", New);
        const QByteArray a = native(QStringLiteral("src/a.txt"));
        if (::setxattr(a.constData(), "user.velmora.test", "kept", 4, 0) != 0)
            QSKIP(qPrintable(QStringLiteral("no user attributes here: ") +
                             QString::fromLocal8Bit(std::strerror(errno))));
        const QByteArray acl = accessAcl(65534);
        if (::setxattr(a.constData(), "system.posix_acl_access", acl.constData(), size_t(acl.size()), 0) != 0)
            QSKIP(
                qPrintable(QStringLiteral("no ACLs here: ") + QString::fromLocal8Bit(std::strerror(errno))));
        m_tree->setModified(QStringLiteral("src/a.txt"), New);
        m_tree->write(QStringLiteral("dst/b.txt"), "old", Old);
        const QByteArray b = native(QStringLiteral("dst/b.txt"));
        QVERIFY(::setxattr(b.constData(), "system.posix_acl_access", acl.constData(), size_t(acl.size()),
                           0) == 0);
        m_tree->write(QStringLiteral("src/b.txt"), "new", New);
        QVERIFY(::chmod(native(QStringLiteral("src/b.txt")).constData(), 0600) == 0);

        scanAndSynchronize();
        QCOMPARE(errorTexts(), QStringList());
        const QByteArray copied = native(QStringLiteral("dst/a.txt"));
        QCOMPARE(attribute(copied, "user.velmora.test"), QByteArray("kept"));
        QCOMPARE(attribute(copied, "system.posix_acl_access"), attribute(a, "system.posix_acl_access"));
        QCOMPARE(int(statusOf(copied).st_mode & 07777), int(statusOf(a).st_mode & 07777));
        // The named entry of b's own ACL is still there; owner, mask and others follow the source.
        QVERIFY(attribute(b, "system.posix_acl_access").contains(QByteArray::fromHex("02000400feff0000")));
        QCOMPARE(int(statusOf(b).st_mode & 0707), 0600);
        QCOMPARE(m_tree->read(QStringLiteral("dst/b.txt")), QByteArray("new"));
    }
};

QTEST_GUILESS_MAIN(FaultContainmentTest)
#include "tst_fault_containment.moc"
