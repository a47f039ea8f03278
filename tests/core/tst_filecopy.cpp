// The safe file copy: times to the nanosecond, permissions, read-only and
// changed destinations, failures that leave the old file whole, letter case,
// very long paths and names that are not UTF-8.
#include "TempTree.h"
#include "TestEnvironment.h"
#include "platform/FileCopy.h"
#include "platform/FileSystem.h"

#include <QDir>
#include <QTest>

#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs FileCopier on real files in a temporary tree that is new for each test and row, then looks
// at what is left on disk: content, times, mode bits, owners and the names in the destination
// folder. That list of names is what shows a temporary file left behind, so hidden names are in
// it. Tests of changes between scan and copy hand the copier a DestinationSeen taken or made up
// beforehand. The last tests write copies ahead with copyAhead and check that they show at the
// destination only once copyFile asks for them.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

int modeOf(const QString& path)
{
    struct stat st
    {
    };
    // lstat tells about a link itself, not about what it points to.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // The mask keeps the setuid, setgid and sticky bits next to the nine permission bits, so a
    // mode such as 02750 can be compared whole.
    return static_cast<int>(st.st_mode & 07777);
}

QString text(int error)
{
    // The expected message comes from the same function for each error number, so the tests do not
    // depend on the system's wording or language.
    return SystemErrorText(error);
}

// The reason a copy shows for failing; empty when it succeeded.
QString reason(const FileCopier::Outcome& outcome)
{
    return outcome.failure ? outcome.failure->text : QString();
}

// Removes a tree through open folders, for paths too long for QDir.
void removeTreeAt(int parent, const char* name)
{
    // O_DIRECTORY makes this fail for a plain file and O_NOFOLLOW for a link, so a link is removed
    // as a name and the folder behind it is not entered.
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        ::unlinkat(parent, name, 0);
        return;
    }
    // The stream takes over fd, which is why there is a closedir below and no close.
    DIR* dir = ::fdopendir(fd);
    // The names are copied out first: readdir may reuse its buffer at the next call, and removing
    // entries while reading leaves it open what it returns.
    std::vector<QByteArray> names;
    while (const dirent* entry = ::readdir(dir)) {
        if (qstrcmp(entry->d_name, ".") != 0 && qstrcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    // Each child is named relative to the open folder, so no call sees a path longer than one
    // name. One folder stays open for each level of depth.
    for (const QByteArray& child : names)
        removeTreeAt(::dirfd(dir), child.constData());
    ::closedir(dir);
    ::unlinkat(parent, name, AT_REMOVEDIR);
}

// Opens a folder path one level at a time.
int openDeep(const QByteArray& path)
{
    // The walk starts at the root, so the path has to be absolute. O_PATH is enough, as the
    // folders serve only as starting points for the next openat.
    int fd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (const QByteArray& part : path.split('/')) {
        // The leading slash gives an empty first part.
        if (part.isEmpty())
            continue;
        // The next level is opened before the current one is closed, since openat needs it. By the
        // time a failure is returned, nothing is left open.
        const int next = ::openat(fd, part.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        if (next < 0)
            return -1;
        fd = next;
    }
    // The caller owns this descriptor and has to close it.
    return fd;
}

} // namespace

class FileCopyTest : public QObject
{
    Q_OBJECT
public:
    static void initMain() { TestEnvironment::isolate(); }

private:
    // Held by pointer so that init and cleanup can replace it: they run around each row, and no
    // row sees another's files.
    std::unique_ptr<TempTree> m_tree;

    // Gives the path as the bytes the system calls take, for files as well as folders, whether or
    // not they exist.
    QByteArray folder(const QString& relative) const { return QFile::encodeName(m_tree->path(relative)); }

    // What a scan sees of src/name and dst/name.
    DestinationSeen seenOf(const QString& name) const
    {
        DestinationSeen seen;
        struct stat st
        {
        };
        // A file that is missing leaves its half of the record as it was constructed, so a test
        // can take this before a destination exists.
        if (::stat(folder(QStringLiteral("src/") + name).constData(), &st) == 0) {
            seen.sourceSizeBytes = st.st_size;
            // The seconds are widened before they are multiplied. 1234567890 s and 987654321 ns
            // give 1234567890987654321, which fits in 64 bits.
            seen.sourceModifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        }
        if (::stat(folder(QStringLiteral("dst/") + name).constData(), &st) == 0) {
            seen.existed = true;
            seen.sizeBytes = st.st_size;
            seen.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        }
        return seen;
    }

private Q_SLOTS:
    void init() { m_tree = std::make_unique<TempTree>(); }
    void cleanup() { m_tree.reset(); }

    void newFileKeepsTimeToTheNanosecondAndPermissions()
    {
        m_tree->write(QStringLiteral("src/a.txt"), "alpha");
        // The part below a second uses all nine digits, so a time kept only to the microsecond
        // would fail.
        m_tree->setModified(QStringLiteral("src/a.txt"), 1234567890, 123456789);
        // A usual umask of 022 gives new files 0644 or 0755, so 0751 can only have come from the
        // source.
        QVERIFY(::chmod(folder("src/a.txt").constData(), 0751) == 0);
        m_tree->makeFolder(QStringLiteral("dst"));

        FileCopier copier;
        const auto outcome = copier.copyFile(folder("src"), "a.txt", folder("dst"));
        copier.finish();
        QVERIFY2(outcome.ok(), qPrintable(reason(outcome)));
        QCOMPARE(outcome.sizeBytes, 5);
        QCOMPARE(outcome.destination, folder("dst") + "/a.txt");
        QCOMPARE(m_tree->read(QStringLiteral("dst/a.txt")), QByteArray("alpha"));
        QCOMPARE(m_tree->modifiedNs(QStringLiteral("dst/a.txt")), 1234567890123456789LL);
        QCOMPARE(modeOf(m_tree->path(QStringLiteral("dst/a.txt"))), 0751);
        // The finished copy is the only name there: nothing the copier wrote on the way is left.
        QCOMPARE(entries(m_tree->path(QStringLiteral("dst"))), QStringList{"a.txt"});
    }

    void existingFileIsReplaced()
    {
        m_tree->write(QStringLiteral("src/a.txt"), "new content", 2000);
        m_tree->write(QStringLiteral("dst/a.txt"), "old", 1000);
        FileCopier copier;
        // No record of a scan is passed here, so there is nothing to compare the old file with and
        // it is replaced.
        QVERIFY(copier.copyFile(folder("src"), "a.txt", folder("dst")).ok());
        QCOMPARE(m_tree->read(QStringLiteral("dst/a.txt")), QByteArray("new content"));
        QCOMPARE(m_tree->modifiedNs(QStringLiteral("dst/a.txt")), 2000LL * 1000000000);
    }

    void replacedFileKeepsItsOwner()
    {
        if (::geteuid() != 0)
            QSKIP("only root can give a file away");
        m_tree->write(QStringLiteral("src/a.txt"), "new", 2000);
        m_tree->write(QStringLiteral("dst/a.txt"), "old", 1000);
        // The source belongs to root, so these numbers can be on the result only if they were
        // taken from the file that was replaced. No account needs to have them.
        QVERIFY(::chown(folder("dst/a.txt").constData(), 12345, 23456) == 0);
        FileCopier copier;
        QVERIFY(copier.copyFile(folder("src"), "a.txt", folder("dst")).ok());
        struct stat st
        {
        };
        QVERIFY(::stat(folder("dst/a.txt").constData(), &st) == 0);
        QCOMPARE(st.st_uid, uid_t(12345));
        QCOMPARE(st.st_gid, gid_t(23456));
        QCOMPARE(m_tree->read(QStringLiteral("dst/a.txt")), QByteArray("new"));
    }

    void largeFileIsCopiedWhole()
    {
        // The 17 bytes over 3 MiB leave a short last piece for a buffer of any power of two above
        // 16 bytes.
        QByteArray content(3 * 1024 * 1024 + 17, Qt::Uninitialized);
        for (qsizetype i = 0; i < content.size(); ++i)
            content[i] = static_cast<char>((i * 7919) >> 3);
        m_tree->write(QStringLiteral("src/big.bin"), content, 5000);
        m_tree->makeFolder(QStringLiteral("dst"));
        FileCopier copier;
        QVERIFY(copier.copyFile(folder("src"), "big.bin", folder("dst")).ok());
        QVERIFY(m_tree->read(QStringLiteral("dst/big.bin")) == content);
    }

    // The failures that are listed with the system's own message.
    void failureIsListedWithTheSystemsMessage_data()
    {
        // The text selects the branch in the test that sets the files up, so a new row needs a
        // branch of its own there.
        QTest::addColumn<QString>("situation");
        QTest::addColumn<int>("error");
        // The system lets root write to a file of mode 0444, so as root this error has to come
        // from the copier looking at the mode bits.
        QTest::newRow("read-only destination") << "readonly" << EACCES;
        QTest::newRow("vanished source") << "vanished" << ENOENT;
        QTest::newRow("destination is a folder") << "folder" << EISDIR;
        QTest::newRow("missing destination folder") << "nofolder" << ENOENT;
        QTest::newRow("source is a folder") << "sourcefolder" << EISDIR;
    }

    void failureIsListedWithTheSystemsMessage()
    {
        QFETCH(QString, situation);
        QFETCH(int, error);
        m_tree->write(QStringLiteral("src/a.txt"), "alpha", 2000);
        // The dst folder exists only where a branch makes it; in the "nofolder" case neither level
        // of the target does, and copyFile does not make them.
        QByteArray target = folder("dst");
        if (situation == QLatin1String("readonly")) {
            m_tree->write(QStringLiteral("dst/a.txt"), "kept", 1000);
            // Read-only for its owner: kept even when the program runs as root.
            QVERIFY(::chmod(folder("dst/a.txt").constData(), 0444) == 0);
        } else if (situation == QLatin1String("vanished")) {
            m_tree->makeFolder(QStringLiteral("dst"));
            QVERIFY(QFile::remove(m_tree->path(QStringLiteral("src/a.txt"))));
        } else if (situation == QLatin1String("folder")) {
            m_tree->makeFolder(QStringLiteral("dst/a.txt"));
        } else if (situation == QLatin1String("nofolder")) {
            target = folder("nowhere/deeper");
        } else if (situation == QLatin1String("sourcefolder")) {
            // It needs another name, as src/a.txt is already a file.
            m_tree->makeFolder(QStringLiteral("src/a.txt.d"));
            m_tree->makeFolder(QStringLiteral("dst"));
        }
        FileCopier copier;
        const QByteArray name = situation == QLatin1String("sourcefolder") ? "a.txt.d" : "a.txt";
        const auto outcome = copier.copyFile(folder("src"), name, target);
        // Compared before the failure is read: after a copy that succeeded, the reason is empty
        // and the test ends here.
        QCOMPARE(reason(outcome), text(error));
        QCOMPARE(outcome.failure->error, error);
        if (situation == QLatin1String("readonly")) {
            QCOMPARE(m_tree->read(QStringLiteral("dst/a.txt")), QByteArray("kept"));
            QCOMPARE(entries(m_tree->path(QStringLiteral("dst"))), QStringList{"a.txt"});
        }
        // There is no dst folder to list in the "nofolder" case.
        if (situation != QLatin1String("nofolder"))
            QVERIFY(!entries(m_tree->path(QStringLiteral("dst"))).join(' ').contains(QLatin1String(".tmp")));
    }

    void specialFilesAreNotCopied()
    {
        m_tree->makeFolder(QStringLiteral("src"));
        m_tree->makeFolder(QStringLiteral("dst"));
        QVERIFY(::mkfifo(folder("src/pipe").constData(), 0644) == 0);
        FileCopier copier;
        // Opening a pipe without a writer would wait for ever: it is never opened.
        const auto pipe = copier.copyFile(folder("src"), "pipe", folder("dst"));
        QVERIFY(!pipe.ok());
        QVERIFY(reason(pipe).contains(QLatin1String("Not a regular file")));
        // Read like a file, this device would end at once and give an empty copy that looks like a
        // success, so it has to be refused by its type.
        const auto device = copier.copyFile("/dev", "null", folder("dst"));
        QVERIFY(!device.ok());
        QCOMPARE(entries(m_tree->path(QStringLiteral("dst"))), QStringList());
    }

    void destinationChangedAfterTheScan_data()
    {
        QTest::addColumn<bool>("seenExisting"); // what the scan saw
        QTest::addColumn<int>("nowState"); // 0 missing, 1 as seen, 2 other time, 3 other size, 4 exact copy
        QTest::addColumn<bool>("replaced");
        QTest::newRow("new file, still missing") << false << 0 << true;
        // When the scan saw no file, any other file found there now is a change, whatever its time
        // and size.
        QTest::newRow("new file, created since") << false << 2 << false;
        // The file there has the source's size and time, so nothing is lost. In this column true
        // means that the copy reports success and the source's content is there, whether or not it
        // was written again.
        QTest::newRow("new file, exact copy made since") << false << 4 << true;
        QTest::newRow("overwrite, as seen") << true << 1 << true;
        QTest::newRow("overwrite, time changed") << true << 2 << false;
        QTest::newRow("overwrite, size changed") << true << 3 << false;
        QTest::newRow("overwrite, already an exact copy") << true << 4 << true;
        // With the old file gone there is nothing to protect, and the copy goes ahead.
        QTest::newRow("overwrite, deleted since") << true << 0 << true;
    }

    void destinationChangedAfterTheScan()
    {
        QFETCH(bool, seenExisting);
        QFETCH(int, nowState);
        QFETCH(bool, replaced);
        m_tree->write(QStringLiteral("src/a.txt"), "source!", 3000);
        m_tree->makeFolder(QStringLiteral("dst"));
        DestinationSeen seen;
        seen.existed = seenExisting;
        if (seenExisting) {
            // These are the time and size of state 1, "old" written at 1000 s. State 2 differs
            // from them in time alone and state 3 in size alone, 5 bytes for 3, so each of the two
            // checks is tested by itself.
            seen.modifiedNs = 1000LL * 1000000000;
            seen.sizeBytes = 3;
        }
        switch (nowState) {
        case 1: m_tree->write(QStringLiteral("dst/a.txt"), "old", 1000); break;
        case 2: m_tree->write(QStringLiteral("dst/a.txt"), "old", 2000); break;
        case 3: m_tree->write(QStringLiteral("dst/a.txt"), "older", 1000); break;
        case 4: m_tree->write(QStringLiteral("dst/a.txt"), "source!", 3000); break;
        default: break;
        }
        const QByteArray before = m_tree->read(QStringLiteral("dst/a.txt"));
        FileCopier copier;
        const auto outcome = copier.copyFile(folder("src"), "a.txt", folder("dst"), &seen);
        QCOMPARE(outcome.ok(), replaced);
        if (replaced) {
            QCOMPARE(m_tree->read(QStringLiteral("dst/a.txt")), QByteArray("source!"));
        } else {
            QVERIFY(reason(outcome).contains(QLatin1String("changed after the scan")));
            QCOMPARE(m_tree->read(QStringLiteral("dst/a.txt")), before);
        }
        QCOMPARE(entries(m_tree->path(QStringLiteral("dst"))), QStringList{"a.txt"});
    }

    void sourceChangedDuringTheCopyIsNotPutInPlace()
    {
        m_tree->write(QStringLiteral("src/a.txt"), "first", 2000);
        m_tree->write(QStringLiteral("dst/a.txt"), "old", 1000);
        FileCopier copier;
        // The hook runs when the content has been read but is not yet in place. The source then
        // grows from 5 to 14 bytes and gets a later time, so what was read is no longer the file
        // that is there.
        copier.setBeforeCommit([this](const QByteArray&) {
            m_tree->write(QStringLiteral("src/a.txt"), "first and more", 2500);
        });
        const auto outcome = copier.copyFile(folder("src"), "a.txt", folder("dst"));
        QVERIFY(!outcome.ok());
        QVERIFY(reason(outcome).contains(QLatin1String("changed while it was being copied")));
        QCOMPARE(m_tree->read(QStringLiteral("dst/a.txt")), QByteArray("old"));
        QCOMPARE(entries(m_tree->path(QStringLiteral("dst"))), QStringList{"a.txt"});
    }

    // A write that fails part-way (here the file-size limit, as a full disk
    // would) leaves the old destination whole and no temporary file.
    void failurePartWayLeavesTheOldDestination()
    {
        m_tree->write(QStringLiteral("src/big.bin"), QByteArray(1024 * 1024, 'n'), 2000);
        m_tree->write(QStringLiteral("dst/big.bin"), "old", 1000);
        struct rlimit old
        {
        };
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &old) == 0);
        // The signal's default action would end the test program at the limit. Ignored, it lets
        // the write fail with EFBIG instead.
        auto* previous = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        // Only the soft limit is lowered, so a program without privileges can raise it again. At
        // 64 KiB, the 1 MiB source fails after a sixteenth of it.
        small.rlim_cur = 64 * 1024;
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
        FileCopier copier;
        const auto outcome = copier.copyFile(folder("src"), "big.bin", folder("dst"));
        ::setrlimit(RLIMIT_FSIZE, &old);
        // The limit and the signal belong to the whole process and are put back before the first
        // check, since a check that fails leaves the function at once.
        std::signal(SIGXFSZ, previous);
        QCOMPARE(reason(outcome), text(EFBIG));
        QCOMPARE(m_tree->read(QStringLiteral("dst/big.bin")), QByteArray("old"));
        QCOMPARE(entries(m_tree->path(QStringLiteral("dst"))), QStringList{"big.bin"});
    }

    // Which spelling a copy goes to is the scan's pairing: the copy takes the
    // names it is given exactly, and never writes over another spelling.
    void copyGoesToExactlyTheNamesGiven()
    {
        m_tree->write(QStringLiteral("src/Sub/report.txt"), "new", 2000);
        m_tree->write(QStringLiteral("dst/SUB/REPORT.txt"), "old", 1000);
        FileCopier copier;
        // The last argument is the name at the destination. Without it the source's name is used,
        // as the second copy below shows.
        const auto paired =
            copier.copyFile(folder("src/Sub"), "report.txt", folder("dst/SUB"), nullptr, {}, "REPORT.txt");
        QVERIFY2(paired.ok(), qPrintable(reason(paired)));
        QCOMPARE(m_tree->read(QStringLiteral("dst/SUB/REPORT.txt")), QByteArray("new"));

        // The old content is put back so that the second copy would show if it went into this file
        // instead of its own.
        m_tree->write(QStringLiteral("dst/SUB/REPORT.txt"), "old", 1000);
        copier.makeFolderPath(folder("dst/sub"));
        const auto own = copier.copyFile(folder("src/Sub"), "report.txt", folder("dst/sub"));
        QVERIFY2(own.ok(), qPrintable(reason(own)));
        // Both spellings stand side by side, which needs a file system that tells letter case
        // apart. Upper case sorts first.
        QCOMPARE(entries(m_tree->path(QStringLiteral("dst"))), QStringList({"SUB", "sub"}));
        QCOMPARE(m_tree->read(QStringLiteral("dst/sub/report.txt")), QByteArray("new"));
        QCOMPARE(m_tree->read(QStringLiteral("dst/SUB/REPORT.txt")), QByteArray("old"));
    }

    void aFileOfAnotherLetterCaseDoesNotBlockAFolder()
    {
        // A file "Docs" and a wanted folder "docs" are two names, each kept.
        m_tree->write(QStringLiteral("dst/Docs"), "a file");
        m_tree->write(QStringLiteral("src/a.txt"), "alpha", 2000);
        FileCopier copier;
        // The file "Docs" must neither be taken for the wanted folder nor stop it from being made.
        copier.makeFolderPath(folder("dst/docs"));
        QCOMPARE(entries(m_tree->path(QStringLiteral("dst"))), QStringList({"Docs", "docs"}));
        const auto outcome = copier.copyFile(folder("src"), "a.txt", folder("dst/docs"));
        QVERIFY2(outcome.ok(), qPrintable(reason(outcome)));
        QCOMPARE(m_tree->read(QStringLiteral("dst/Docs")), QByteArray("a file"));
    }

    void nonUtf8NamesAreCopiedUnderTheirExactName()
    {
        // Neither 0xE9 followed by "-" nor 0xFF can occur in UTF-8, so this name is kept as bytes:
        // turned into a QString and back, it would name another file.
        const QByteArray name("caf\xe9-\xff.txt");
        m_tree->writeNative("src/" + name, "bytes", 2000);
        m_tree->write(QStringLiteral("dst/CAF\u00c9.txt"), "other", 1000);
        FileCopier copier;
        const auto outcome = copier.copyFile(folder("src"), name, folder("dst"));
        QVERIFY2(outcome.ok(), qPrintable(reason(outcome)));
        // Opened through the system call with the exact bytes, since the tree's read takes a
        // QString.
        const int fd = ::open((folder("dst") + '/' + name).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        // Zeroed, so that the five bytes read end as a string for the comparison below.
        char buffer[16] = {};
        QCOMPARE(::read(fd, buffer, sizeof buffer), ssize_t(5));
        ::close(fd);
        QCOMPARE(QByteArray(buffer), QByteArray("bytes"));
        // QDir cannot remove names that are not UTF-8.
        ::unlink((folder("dst") + '/' + name).constData());
        ::unlink((folder("src") + '/' + name).constData());
    }

    // A link at the destination is never written through, wherever it points:
    // outside the pair, nowhere, or to another file of the pair.
    void destinationLinkIsNeverWrittenThrough_data()
    {
        QTest::addColumn<QByteArray>("link");
        QTest::newRow("relative, outside") << QByteArray("../elsewhere/real.txt");
        QTest::newRow("absolute, outside") << QByteArray("/ABSOLUTE/elsewhere/real.txt");
        QTest::newRow("dangling") << QByteArray("../elsewhere/missing.txt");
        QTest::newRow("another file of the pair") << QByteArray("other.txt");
    }

    void destinationLinkIsNeverWrittenThrough()
    {
        QFETCH(QByteArray, link);
        // The rows are made before init has made a tree, so they hold a marker that is replaced by
        // the tree's path here. Links without the marker stay as they are.
        link.replace("/ABSOLUTE", QFile::encodeName(m_tree->path()));
        m_tree->write(QStringLiteral("src/a.txt"), "new", 2000);
        m_tree->write(QStringLiteral("elsewhere/real.txt"), "outside", 1000);
        m_tree->write(QStringLiteral("dst/other.txt"), "other", 1000);
        QVERIFY(::symlink(link.constData(), folder("dst/a.txt").constData()) == 0);
        FileCopier copier;
        const auto outcome = copier.copyFile(folder("src"), "a.txt", folder("dst"));
        QCOMPARE(reason(outcome),
                 QStringLiteral("The destination is a symbolic link: not written through, and not replaced"));
        QVERIFY(QFileInfo(m_tree->path(QStringLiteral("dst/a.txt"))).isSymLink());
        QCOMPARE(m_tree->read(QStringLiteral("elsewhere/real.txt")), QByteArray("outside"));
        QCOMPARE(m_tree->read(QStringLiteral("dst/other.txt")), QByteArray("other"));
        // For the dangling link this is the check that counts: a write through it would have made
        // missing.txt here.
        QCOMPARE(entries(m_tree->path(QStringLiteral("elsewhere"))), QStringList{"real.txt"});
        QCOMPARE(entries(m_tree->path(QStringLiteral("dst"))), QStringList({"a.txt", "other.txt"}));
    }

    // A folder the copy makes takes the permission bits of the folder it
    // copies, and as root its owner and group, as cp -a does: a private folder
    // stays private in the backup. Its owner keeps full access, so that files
    // go into a copy of a read-only folder; a folder that was there keeps its own.
    void madeFoldersTakeTheLookOfTheFoldersTheyCopy_data()
    {
        QTest::addColumn<bool>("copyAll");
        QTest::newRow("folders made for a synchronisation") << false;
        QTest::newRow("Copy All") << true;
    }

    void madeFoldersTakeTheLookOfTheFoldersTheyCopy()
    {
        QFETCH(bool, copyAll);
        const bool root = ::geteuid() == 0;
        const QStringList files{"private/deep/a.txt", "shared/b.txt", "readonly/c.txt", "there/d.txt"};
        for (const QString& file : files)
            m_tree->write(QStringLiteral("src/") + file, "data");
        const struct
        {
            const char* folder;
            int mode;
        } looks[] = {{"private", 0700}, {"private/deep", 02750}, {"shared", 0775}, {"readonly", 0555}};
        // The modes are set once the files exist: in a folder of mode 0555, its owner could no
        // longer make them.
        for (const auto& look : looks)
            QVERIFY(::chmod(folder(QStringLiteral("src/") + QLatin1String(look.folder)).constData(),
                            mode_t(look.mode)) == 0);
        if (root)
            QVERIFY(::chown(folder(QStringLiteral("src/private/deep")).constData(), 1234, 4321) == 0);
        // This folder exists before the copy, with a mode of its own that the copy must leave
        // alone.
        m_tree->makeFolder(QStringLiteral("dst/there"));
        QVERIFY(::chmod(folder(QStringLiteral("dst/there")).constData(), 0711) == 0);

        FileCopier copier;
        if (copyAll) {
            QStringList failures;
            // Failures are gathered with their paths instead of only counted, so the comparison
            // below prints what went wrong.
            QVERIFY(copier.copyFolder(
                folder("src"), folder("dst"), [](const QByteArray&, const QByteArray&, qint64) {},
                [&failures](const QByteArray& from, const QByteArray&, const Failure& failure) {
                    failures << QFile::decodeName(from) + QStringLiteral(": ") + failure.text;
                }));
            QCOMPARE(failures, QStringList());
        } else {
            for (const QString& file : files) {
                const QString parent = QFileInfo(file).path();
                // The two sizes tell how much of each path is the root of the pair. Below it the
                // levels have the same names, so dst/private/deep takes its look from
                // src/private/deep and dst/private from src/private.
                copier.makeFolderPath(folder(QStringLiteral("dst/") + parent), folder("dst").size(),
                                      folder(QStringLiteral("src/") + parent), folder("src").size());
                const auto outcome = copier.copyFile(folder(QStringLiteral("src/") + parent),
                                                     QFile::encodeName(QFileInfo(file).fileName()),
                                                     folder(QStringLiteral("dst/") + parent));
                QVERIFY2(outcome.ok(), qPrintable(reason(outcome)));
            }
        }
        copier.finish();
        for (const QString& file : files)
            QCOMPARE(m_tree->read(QStringLiteral("dst/") + file), QByteArray("data"));
        QCOMPARE(modeOf(m_tree->path(QStringLiteral("dst/private"))), 0700);
        QCOMPARE(modeOf(m_tree->path(QStringLiteral("dst/private/deep"))), 02750);
        QCOMPARE(modeOf(m_tree->path(QStringLiteral("dst/shared"))), 0775);
        // The owner's full access is added to the source's bits: 0555 and 0700 together give 0755.
        QCOMPARE(modeOf(m_tree->path(QStringLiteral("dst/readonly"))), 0755);
        QCOMPARE(modeOf(m_tree->path(QStringLiteral("dst/there"))), 0711);
        struct stat st
        {
        };
        QVERIFY(::stat(folder(QStringLiteral("dst/private/deep")).constData(), &st) == 0);
        // Only root can give a folder away, so for any other user the copy belongs to whoever runs
        // the test.
        QCOMPARE(st.st_uid, root ? uid_t(1234) : ::geteuid());
        QCOMPARE(st.st_gid, root ? gid_t(4321) : ::getegid());
        // Its owner cannot remove files from a folder without write permission, so it is given
        // back before the tree is cleaned up.
        QVERIFY(::chmod(folder(QStringLiteral("src/readonly")).constData(), 0755) == 0);
    }

    void makeFolderPathMakesEveryLevelOfAVeryLongPath()
    {
        // 24 levels of 200 bytes: far past the 4,096 bytes a path may have.
        QByteArray deep = folder("long");
        // Each level adds a slash and 200 bytes, so 24 levels add 4,824. A single name stays below
        // the usual limit of 255 bytes; it is the whole path that is too long for one call.
        for (int level = 0; level < 24; ++level)
            deep += '/' + QByteArray(200, char('a' + level % 26));
        QVERIFY(deep.size() > 4096);
        FileCopier copier;
        copier.makeFolderPath(deep);
        // A plain open of the whole path would fail with ENAMETOOLONG, so the check goes down
        // level by level too.
        const int fd = openDeep(deep);
        QVERIFY(fd >= 0);
        ::close(fd);

        m_tree->write(QStringLiteral("src/a.txt"), "alpha", 2000);
        const auto in = copier.copyFile(folder("src"), "a.txt", deep);
        QVERIFY2(in.ok(), qPrintable(reason(in)));
        // The "back" folder is not there yet and copyFile does not make it. The same copy succeeds
        // once makeFolderPath has run.
        const auto back = copier.copyFile(deep, "a.txt", folder("back"));
        QCOMPARE(reason(back), text(ENOENT));
        copier.makeFolderPath(folder("back"));
        const auto out = copier.copyFile(deep, "a.txt", folder("back"));
        QVERIFY2(out.ok(), qPrintable(reason(out)));
        QCOMPARE(m_tree->read(QStringLiteral("back/a.txt")), QByteArray("alpha"));
        // Done last, because the copy out of the long path still reads the file in it.
        removeTreeAt(AT_FDCWD, folder("long").constData());
    }

    void copyWrittenAheadIsPutInPlaceOnlyInItsTurn_data()
    {
        QTest::addColumn<bool>("replacing");
        QTest::newRow("a new file") << false;
        QTest::newRow("a file replaced") << true;
    }

    // Written ahead, a copy changes nothing at its destination until
    // copyFile asks for it; then it arrives with its time and mode.
    void copyWrittenAheadIsPutInPlaceOnlyInItsTurn()
    {
        QFETCH(bool, replacing);
        m_tree->write(QStringLiteral("src/a.txt"), "written ahead");
        m_tree->setModified(QStringLiteral("src/a.txt"), 1234567890, 987654321);
        QVERIFY(::chmod(folder("src/a.txt").constData(), 0640) == 0);
        m_tree->makeFolder(QStringLiteral("dst"));
        if (replacing)
            m_tree->write(QStringLiteral("dst/a.txt"), "old", 1000);
        // Taken before the copy is written ahead and given to both calls, as a scan's result would
        // be.
        const DestinationSeen seen = seenOf(QStringLiteral("a.txt"));

        FileCopier copier;
        QVERIFY(copier.copyAhead(folder("src"), "a.txt", folder("dst"), seen));
        // This is the state between the two calls: the content is written, but the destination
        // still looks as it did before.
        if (replacing)
            QCOMPARE(m_tree->read(QStringLiteral("dst/a.txt")), QByteArray("old"));
        else
            QVERIFY(!m_tree->exists(QStringLiteral("dst/a.txt")));
        const auto outcome = copier.copyFile(folder("src"), "a.txt", folder("dst"), &seen);
        copier.finish();
        QVERIFY2(outcome.ok(), qPrintable(reason(outcome)));
        QCOMPARE(outcome.destination, folder("dst") + "/a.txt");
        QCOMPARE(m_tree->read(QStringLiteral("dst/a.txt")), QByteArray("written ahead"));
        QCOMPARE(m_tree->modifiedNs(QStringLiteral("dst/a.txt")), 1234567890987654321LL);
        QCOMPARE(modeOf(m_tree->path(QStringLiteral("dst/a.txt"))), 0640);
        QCOMPARE(entries(m_tree->path(QStringLiteral("dst"))), QStringList{"a.txt"});
        // The two calls count as one step, and its kind tells whether a file was there before.
        QCOMPARE(copier.steps().size(), size_t(1));
        QCOMPARE(copier.steps()[0].kind, replacing ? CopyStep::Kind::Replaced : CopyStep::Kind::Created);
    }

    // Whatever changes before a copy's turn, the copy is what a copy made
    // in its turn would be: the source as it is then, or its failure then.
    void copyWrittenAheadIsTheCopyOfItsTurn_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QByteArray>("arrives"); // empty: nothing arrives
        QTest::addColumn<QString>("failure");
        // Both contents have 5 bytes and both times are 2000 s, so size and modification time do
        // not show the change. The new content has to arrive all the same.
        QTest::newRow("source rewritten, its time put back") << "rewrite" << QByteArray("FIRST") << QString();
        // The content was already written ahead, yet the copy fails as one made now would, with
        // the source missing.
        QTest::newRow("source removed") << "remove" << QByteArray() << text(ENOENT);
        // The scan saw no file here, so the one made since is another's work: it stays, and the
        // copy written ahead is dropped.
        QTest::newRow("a file made at the destination")
            << "destination" << QByteArray("someone else's")
            << QStringLiteral("The file at the destination changed after the scan: not replaced");
    }

    void copyWrittenAheadIsTheCopyOfItsTurn()
    {
        QFETCH(QString, change);
        // Empty stands for no file at all, so a row cannot use it to expect an empty file.
        QFETCH(QByteArray, arrives);
        QFETCH(QString, failure);
        m_tree->write(QStringLiteral("src/a.txt"), "first", 2000);
        m_tree->makeFolder(QStringLiteral("dst"));
        const DestinationSeen seen = seenOf(QStringLiteral("a.txt"));
        FileCopier copier;
        QVERIFY(copier.copyAhead(folder("src"), "a.txt", folder("dst"), seen));
        if (change == QLatin1String("rewrite")) {
            m_tree->write(QStringLiteral("src/a.txt"), "FIRST", 2000);
        } else if (change == QLatin1String("remove")) {
            QVERIFY(QFile::remove(m_tree->path(QStringLiteral("src/a.txt"))));
        } else {
            m_tree->write(QStringLiteral("dst/a.txt"), "someone else's", 3000);
        }
        const auto outcome = copier.copyFile(folder("src"), "a.txt", folder("dst"), &seen);
        copier.finish();
        QCOMPARE(reason(outcome), failure);
        if (arrives.isEmpty())
            QVERIFY(!m_tree->exists(QStringLiteral("dst/a.txt")));
        else
            QCOMPARE(m_tree->read(QStringLiteral("dst/a.txt")), arrives);
        QCOMPARE(entries(m_tree->path(QStringLiteral("dst"))),
                 arrives.isEmpty() ? QStringList() : QStringList{"a.txt"});
    }

    // Copies written ahead and never asked for, or passed over, leave nothing.
    void copiesAheadNotAskedForLeaveNothing()
    {
        m_tree->makeFolder(QStringLiteral("dst"));
        for (int i = 0; i < 6; ++i) {
            m_tree->write(QStringLiteral("src/f%1.txt").arg(i), QByteArray(100 * i, 'x'), 1000 + i);
            // The odd numbers have an old file at the destination and the even ones have none, so
            // both kinds are among the copies passed over and those dropped.
            if (i % 2)
                m_tree->write(QStringLiteral("dst/f%1.txt").arg(i), "old", 500);
        }
        std::vector<DestinationSeen> seen;
        FileCopier copier;
        for (int i = 0; i < 6; ++i) {
            seen.push_back(seenOf(QStringLiteral("f%1.txt").arg(i)));
            QVERIFY(copier.copyAhead(folder("src"), "f" + QByteArray::number(i) + ".txt", folder("dst"),
                                     seen[i]));
        }
        // Asked for the fourth: the three before it are passed over.
        QVERIFY(copier.copyFile(folder("src"), "f3.txt", folder("dst"), &seen[3]).ok());
        // f4 and f5 come after the copy asked for and are still waiting; this lets go of them.
        copier.dropAhead();
        for (int i = 0; i < 6; ++i) {
            const QString name = QStringLiteral("dst/f%1.txt").arg(i);
            // Only f3 was asked for, and it has 100 * 3 = 300 bytes. The other odd files keep
            // their old content, and the even ones have not appeared.
            if (i == 3)
                QCOMPARE(m_tree->read(name), QByteArray(300, 'x'));
            else if (i % 2)
                QCOMPARE(m_tree->read(name), QByteArray("old"));
            else
                QVERIFY(!m_tree->exists(name));
        }
        QCOMPARE(entries(m_tree->path(QStringLiteral("dst"))), (QStringList{"f1.txt", "f3.txt", "f5.txt"}));
        // A row passed over is still copied when its turn comes after all.
        QVERIFY(copier.copyFile(folder("src"), "f0.txt", folder("dst"), &seen[0]).ok());
        // f0 has 100 * 0 = 0 bytes, so an empty file is the right result.
        QCOMPARE(m_tree->read(QStringLiteral("dst/f0.txt")), QByteArray());
    }
};

QTEST_GUILESS_MAIN(FileCopyTest)
#include "tst_filecopy.moc"
