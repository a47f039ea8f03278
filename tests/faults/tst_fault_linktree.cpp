// A tree kept whole: with links kept, every symbolic link travels as a link
// (its target text and its own time, whatever it leads to), is never
// followed and never written through; with empty folders on, a folder that
// holds nothing travels both ways with its source's time. Both on a disk of
// the machine's own (ext4 on a loop device, or the temporary folder's file
// system where none can be had) and onto FAT and exFAT sticks, which hold no
// links: each link is an error row naming it there.
#include "CliRunner.h"
#include "FaultSupport.h"
#include "TempTree.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

using namespace Faults;

namespace {

constexpr qint64 Base = 1700000001;

QByteArray linkText(const QString& path)
{
    QByteArray text(4096, '\0');
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), text.data(), size_t(text.size()));
    return length < 0 ? QByteArray() : text.left(length);
}

// The link's own time, to the nanosecond (-1: no link there).
qint64 linkTimeNs(const QString& path)
{
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISLNK(st.st_mode))
        return -1;
    return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

qint64 folderTimeNs(const QString& path)
{
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return -1;
    return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

void makeLink(const QString& text, const QString& at, qint64 seconds)
{
    QDir().mkpath(QFileInfo(at).path());
    QVERIFY(::symlink(QFile::encodeName(text).constData(), QFile::encodeName(at).constData()) == 0);
    const struct timespec times[2] = {{time_t(seconds), 250000000}, {time_t(seconds), 250000000}};
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(at).constData(), times, AT_SYMLINK_NOFOLLOW) == 0);
}

void setFolderTime(const QString& path, qint64 seconds)
{
    const struct timespec times[2] = {{time_t(seconds), 0}, {time_t(seconds), 0}};
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0);
}

int listed(const CliRun& scan)
{
    const QJsonObject json = scan.json();
    return int(json.value(QStringLiteral("sourceFiles")).toArray().size() +
               json.value(QStringLiteral("targetFiles")).toArray().size());
}

QStringList errorNames(const CliRun& run)
{
    QStringList names;
    for (const QJsonValue& error : run.json().value(QStringLiteral("errors")).toArray())
        names << QFileInfo(error.toObject().value(QStringLiteral("from")).toString()).fileName();
    names.sort();
    return names;
}

} // namespace

class FaultLinkTreeTest : public QObject
{
    Q_OBJECT
public:
    static void initMain() { TestEnvironment::isolate(); }

private:
    std::unique_ptr<TempTree> m_tree;
    std::unique_ptr<Disk> m_disk;
    std::unique_ptr<Stick> m_stick;

    QString options(const QString& profile, const QString& links, const QString& emptyFolders)
    {
        const CliRun set =
            runCli({QStringLiteral("options"), profile, QStringLiteral("--links"), links,
                    QStringLiteral("--empty-folders"), emptyFolders, QStringLiteral("--json")});
        if (set.exitCode != 0)
            return QString::fromUtf8(set.err);
        const QJsonObject json = set.json();
        if (json.value(QStringLiteral("keepLinks")).toBool() != (links == QLatin1String("keep")) ||
            json.value(QStringLiteral("emptyFolders")).toBool() != (emptyFolders == QLatin1String("on")))
            return QStringLiteral("the options read back otherwise: ") + QString::fromUtf8(set.out);
        return QString();
    }

    // A target folder on the kind of file system asked for: "ext4" (a disk
    // of its own where one can be had), "FAT" or "exFAT"; "" and the reason
    // when it cannot be had.
    QString targetOn(const QString& kind, QString* reason)
    {
        const QString mountPoint = m_tree->path(QStringLiteral("mnt"));
        QDir().mkpath(mountPoint);
        if (kind == QLatin1String("ext4")) {
            QString why;
            if (!m_disk->make(m_tree->path(QStringLiteral("disk.img")), &why) ||
                !m_disk->mountAt(mountPoint, &why))
                qInfo("no disk of its own (%s): the temporary folder's file system is used", qPrintable(why));
        } else if (!m_stick->mount(kind, m_tree->path(QStringLiteral("stick.img")), mountPoint, reason)) {
            return QString();
        }
        const QString target = mountPoint + QStringLiteral("/backup");
        if (!QDir().mkpath(target)) {
            *reason = QStringLiteral("the target took no folder");
            return QString();
        }
        // The sticks are FUSE file systems: the target must be on one.
        struct statfs fs
        {
        };
        constexpr decltype(fs.f_type) FuseMagic = 0x65735546;
        if (kind != QLatin1String("ext4") &&
            (::statfs(QFile::encodeName(target).constData(), &fs) != 0 || fs.f_type != FuseMagic)) {
            qWarning("the %s stick is not where the test looks", qPrintable(kind));
            return QString();
        }
        return target;
    }

private Q_SLOTS:
    void init()
    {
        m_tree = std::make_unique<TempTree>();
        m_disk = std::make_unique<Disk>();
        m_stick = std::make_unique<Stick>();
    }
    void cleanup()
    {
        m_stick.reset();
        m_disk.reset();
        m_tree.reset();
    }

    void linksTravelAsLinks_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("ext4") << "ext4";
        QTest::newRow("FAT") << "FAT";
        QTest::newRow("exFAT") << "exFAT";
    }

    // Links inside, outside, to a folder and to nothing: each one arrives as
    // itself (or, on a stick, is an error row naming it), nothing beyond a
    // link is copied, and a rescan lists nothing more.
    void linksTravelAsLinks()
    {
        QFETCH(QString, kind);
        QString reason;
        const QString target = targetOn(kind, &reason);
        if (target.isEmpty() && !reason.isEmpty())
            QSKIP(qPrintable(reason));
        QVERIFY(!target.isEmpty());
        m_tree->write(QStringLiteral("outside/secret.txt"), "outside the pair", Base);
        m_tree->write(QStringLiteral("src/docs/a.txt"), "a", Base);
        m_tree->makeFolder(QStringLiteral("src/photos"));
        m_tree->write(QStringLiteral("src/photos/p.jpg"), "jpeg", Base);
        const QString source = m_tree->path(QStringLiteral("src"));
        const QList<QPair<QString, QString>> links = {
            {QStringLiteral("to-file"), QStringLiteral("docs/a.txt")},
            {QStringLiteral("to-folder"), QStringLiteral("photos")},
            {QStringLiteral("docs/up-and-over"), QStringLiteral("../photos/p.jpg")},
            {QStringLiteral("to-outside"), m_tree->path(QStringLiteral("outside"))},
            {QStringLiteral("to-nothing"), QStringLiteral("no such file")},
        };
        for (int i = 0; i < links.size(); ++i)
            makeLink(links[i].second, source + QLatin1Char('/') + links[i].first, Base + 10 * i);
        const QString profile = m_tree->path(QStringLiteral("tree.pfl"));
        addEntry(profile, source, target);
        QCOMPARE(options(profile, QStringLiteral("keep"), QStringLiteral("off")), QString());

        const CliRun sync = runCli({QStringLiteral("sync"), profile, QStringLiteral("--json")});
        QVERIFY(sync.finished);
        QCOMPARE(m_tree->read(QStringLiteral("mnt/backup/docs/a.txt")), QByteArray("a"));
        QCOMPARE(m_tree->read(QStringLiteral("mnt/backup/photos/p.jpg")), QByteArray("jpeg"));
        if (kind == QLatin1String("ext4")) {
            QVERIFY2(sync.exitCode == 0, sync.err.constData());
            for (int i = 0; i < links.size(); ++i) {
                const QString copy = target + QLatin1Char('/') + links[i].first;
                QCOMPARE(linkText(copy), QFile::encodeName(links[i].second));
                QCOMPARE(linkTimeNs(copy), (Base + 10 * i) * 1000000000 + 250000000);
            }
            // What a link leads to outside the pair was not copied in.
            QVERIFY(!QFileInfo::exists(target + QStringLiteral("/to-outside/secret.txt")) ||
                    QFileInfo(target + QStringLiteral("/to-outside")).isSymLink());
        } else {
            QCOMPARE(sync.exitCode, 1);
            QStringList expected;
            for (const auto& link : links)
                expected << QFileInfo(link.first).fileName();
            expected.sort();
            QCOMPARE(errorNames(sync), expected);
            for (const QJsonValue& error : sync.json().value(QStringLiteral("errors")).toArray())
                QVERIFY2(error.toObject()
                             .value(QStringLiteral("error"))
                             .toString()
                             .contains(QLatin1String("cannot hold symbolic links")),
                         qPrintable(error.toObject().value(QStringLiteral("error")).toString()));
            for (const auto& link : links)
                QVERIFY2(!QFileInfo::exists(target + QLatin1Char('/') + link.first), qPrintable(link.first));
        }
        QCOMPARE(m_tree->read(QStringLiteral("outside/secret.txt")), QByteArray("outside the pair"));
        if (kind == QLatin1String("ext4"))
            QCOMPARE(listed(runCli({QStringLiteral("scan"), profile, QStringLiteral("--json")})), 0);
    }

    // A link at the destination is replaced, never written through: the file
    // it leads to outside the pair stays as it was, whether a newer file or
    // a newer link takes its place; a newer link on the far side comes back.
    void aLinkIsNeverWrittenThrough()
    {
        m_tree->write(QStringLiteral("outside/victim.txt"), "victim", Base);
        m_tree->write(QStringLiteral("src/file-over-link"), "new file", Base + 100);
        makeLink(m_tree->path(QStringLiteral("outside/victim.txt")),
                 m_tree->path(QStringLiteral("dst/file-over-link")), Base);
        makeLink(QStringLiteral("elsewhere"), m_tree->path(QStringLiteral("src/link-over-link")), Base + 100);
        makeLink(m_tree->path(QStringLiteral("outside/victim.txt")),
                 m_tree->path(QStringLiteral("dst/link-over-link")), Base);
        makeLink(QStringLiteral("newer on the far side"), m_tree->path(QStringLiteral("dst/comes-back")),
                 Base + 200);
        makeLink(QStringLiteral("older"), m_tree->path(QStringLiteral("src/comes-back")), Base);
        const QString profile = m_tree->path(QStringLiteral("tree.pfl"));
        addEntry(profile, m_tree->path(QStringLiteral("src")), m_tree->path(QStringLiteral("dst")));
        QCOMPARE(options(profile, QStringLiteral("keep"), QStringLiteral("off")), QString());

        const CliRun sync = runCli({QStringLiteral("sync"), profile, QStringLiteral("--json")});
        QVERIFY2(sync.exitCode == 0, sync.err.constData());
        QCOMPARE(m_tree->read(QStringLiteral("outside/victim.txt")), QByteArray("victim"));
        const QFileInfo fileOverLink(m_tree->path(QStringLiteral("dst/file-over-link")));
        QVERIFY(!fileOverLink.isSymLink());
        QCOMPARE(m_tree->read(QStringLiteral("dst/file-over-link")), QByteArray("new file"));
        QCOMPARE(linkText(m_tree->path(QStringLiteral("dst/link-over-link"))), QByteArray("elsewhere"));
        QCOMPARE(linkText(m_tree->path(QStringLiteral("src/comes-back"))),
                 QByteArray("newer on the far side"));
        QCOMPARE(listed(runCli({QStringLiteral("scan"), profile, QStringLiteral("--json")})), 0);

        // Followed, as before the option: the link at the destination is refused.
        QCOMPARE(options(profile, QStringLiteral("follow"), QStringLiteral("off")), QString());
        makeLink(m_tree->path(QStringLiteral("outside/victim.txt")),
                 m_tree->path(QStringLiteral("dst/followed")), Base);
        m_tree->write(QStringLiteral("src/followed"), "through?", Base + 300);
        const CliRun followed = runCli({QStringLiteral("sync"), profile, QStringLiteral("--json")});
        QCOMPARE(followed.exitCode, 1);
        QCOMPARE(m_tree->read(QStringLiteral("outside/victim.txt")), QByteArray("victim"));
    }

    void emptyFoldersTravel_data() { linksTravelAsLinks_data(); }

    // Folders that hold nothing travel both ways, with their source's time;
    // without the option they stay where they are.
    void emptyFoldersTravel()
    {
        QFETCH(QString, kind);
        QString reason;
        const QString target = targetOn(kind, &reason);
        if (target.isEmpty() && !reason.isEmpty())
            QSKIP(qPrintable(reason));
        QVERIFY(!target.isEmpty());
        const QString source = m_tree->path(QStringLiteral("src"));
        m_tree->write(QStringLiteral("src/docs/a.txt"), "a", Base);
        for (const QString& folder : {QStringLiteral("src/empty/deeper"), QStringLiteral("src/docs/drafts")})
            QVERIFY(QDir().mkpath(m_tree->path(folder)));
        QVERIFY(QDir().mkpath(target + QStringLiteral("/from-the-far-side")));
        setFolderTime(m_tree->path(QStringLiteral("src/empty/deeper")), Base + 20);
        setFolderTime(m_tree->path(QStringLiteral("src/empty")), Base + 40);
        setFolderTime(m_tree->path(QStringLiteral("src/docs/drafts")), Base + 60);
        setFolderTime(target + QStringLiteral("/from-the-far-side"), Base + 80);
        const QString profile = m_tree->path(QStringLiteral("tree.pfl"));
        addEntry(profile, source, target);

        const CliRun without = runCli({QStringLiteral("sync"), profile, QStringLiteral("--json")});
        QVERIFY2(without.exitCode == 0, without.err.constData());
        QVERIFY(!QFileInfo::exists(target + QStringLiteral("/empty")));
        QVERIFY(!QFileInfo::exists(source + QStringLiteral("/from-the-far-side")));

        QCOMPARE(options(profile, QStringLiteral("follow"), QStringLiteral("on")), QString());
        const CliRun with = runCli({QStringLiteral("sync"), profile, QStringLiteral("--json")});
        QVERIFY2(with.exitCode == 0, with.err.constData());
        // A stick keeps times to two seconds (FAT) or one (exFAT): the times
        // set are whole even seconds from the base's odd one.
        const qint64 step = kind == QLatin1String("ext4") ? 0 : 2000000000;
        const QList<QPair<QString, qint64>> made = {
            {target + QStringLiteral("/empty/deeper"), Base + 20},
            {target + QStringLiteral("/empty"), Base + 40},
            {target + QStringLiteral("/docs/drafts"), Base + 60},
            {source + QStringLiteral("/from-the-far-side"), Base + 80},
        };
        for (const auto& [folder, seconds] : made) {
            const qint64 time = folderTimeNs(folder);
            QVERIFY2(time >= 0, qPrintable(folder));
            QVERIFY2(qAbs(time - seconds * 1000000000) <= step, qPrintable(folder));
        }
        QCOMPARE(listed(runCli({QStringLiteral("scan"), profile, QStringLiteral("--json")})), 0);
        // Nothing more to make: the second run is in step.
        const CliRun again = runCli({QStringLiteral("sync"), profile, QStringLiteral("--json")});
        QCOMPARE(again.exitCode, 0);
        QCOMPARE(again.json().value(QStringLiteral("filesCopied")).toInt(), 0);
    }

    // A file on the far side where an empty folder would go keeps its place:
    // neither is touched, as a file that meets a folder.
    void aFileInTheWayOfAnEmptyFolderStays()
    {
        QVERIFY(QDir().mkpath(m_tree->path(QStringLiteral("src/name/inside"))));
        m_tree->write(QStringLiteral("dst/name"), "a file", Base);
        const QString profile = m_tree->path(QStringLiteral("tree.pfl"));
        addEntry(profile, m_tree->path(QStringLiteral("src")), m_tree->path(QStringLiteral("dst")),
                 {QStringLiteral("--no-target-to-source")});
        QCOMPARE(options(profile, QStringLiteral("follow"), QStringLiteral("on")), QString());
        const CliRun sync = runCli({QStringLiteral("sync"), profile, QStringLiteral("--json")});
        QVERIFY2(sync.exitCode == 0, sync.err.constData());
        QCOMPARE(m_tree->read(QStringLiteral("dst/name")), QByteArray("a file"));
        QVERIFY(QFileInfo(m_tree->path(QStringLiteral("src/name/inside"))).isDir());
    }

    void optionsAreCheckedWords_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("links") << QStringList{QStringLiteral("--links"), QStringLiteral("yes")};
        QTest::newRow("empty folders")
            << QStringList{QStringLiteral("--empty-folders"), QStringLiteral("keep")};
    }

    void optionsAreCheckedWords()
    {
        QFETCH(QStringList, arguments);
        const QString profile = m_tree->path(QStringLiteral("tree.pfl"));
        addEntry(profile, m_tree->path(QStringLiteral("src")), m_tree->path(QStringLiteral("dst")));
        const CliRun set = runCli(QStringList{QStringLiteral("options"), profile} + arguments);
        QVERIFY(set.exitCode != 0);
        QVERIFY2(set.err.contains(arguments.first().toUtf8()), set.err.constData());
        const CliRun show = runCli({QStringLiteral("options"), profile, QStringLiteral("--json")});
        QCOMPARE(show.json().value(QStringLiteral("keepLinks")).toBool(), false);
        QCOMPARE(show.json().value(QStringLiteral("emptyFolders")).toBool(), false);
    }
};

QTEST_GUILESS_MAIN(FaultLinkTreeTest)
#include "tst_fault_linktree.moc"
