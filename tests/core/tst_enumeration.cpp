// The folder walk into a FileTable: which files are recorded, in which order,
// under which RelPath, with which size and time; what it passes over; how a
// cancel stops it, one walk or both of an entry's at once; trees deeper than a
// path may be long.
#include "FaultSupport.h"
#include "SessionFixture.h"
#include "TestEnvironment.h"
#include "platform/FileSystem.h"
#include "platform/FolderWalk.h"
#include "scan/Enumeration.h"
#include "session/DateTimeText.h"
#include "session/Session.h"

#include <QDateTime>
#include <QDir>
#include <QTest>
#include <QTimeZone>

#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The files of a table as RelPaths, in table order.
QList<QByteArray> relPaths(const FileTable& table)
{
    // The list keeps the table's numbering, so a position found with indexOf can be used as a row
    // of the table.
    QList<QByteArray> paths;
    for (size_t i = 0; i < table.count(); ++i)
        paths.append(table.RelPath(i));
    return paths;
}

// Knows three forms: "*.*" takes any name, even one without a dot; "*." takes names with no dot at
// all; the others are compared by their end without regard to case. For "*.doc" the star is
// dropped and ".doc" remains, so "c.DOC" matches and "mydoc" does not.
bool referenceMatch(const QByteArray& pattern, const QByteArray& name)
{
    if (pattern == "*.*")
        return true;
    if (pattern == "*.")
        return !name.contains('.');
    return name.toLower().endsWith(pattern.mid(1).toLower());
}

// The plain walk: for one pattern, a pass that gathers the folder's
// sub-folders, a pass that records its matching files, then each sub-folder in
// turn; one such walk per pattern, a file kept by the first pattern that takes it.
void referenceWalk(const QByteArray& root, const QByteArray& rel, const QByteArray& pattern,
                   const QList<QByteArray>& earlier, bool subFolders, QList<QByteArray>& out)
{
    const QByteArray folder = rel.isEmpty() ? root : root + '/' + rel;
    // All names are read and the folder is closed before anything else, so the recursion holds no
    // folder open. Their order is the one the folder lists them in, and the expected rows depend
    // on it.
    QList<QByteArray> names;
    if (DIR* dir = ::opendir(folder.constData())) {
        while (const dirent* entry = ::readdir(dir))
            names.append(QByteArray(entry->d_name));
        ::closedir(dir);
    }
    QList<QByteArray> folders;
    for (const QByteArray& name : names) {
        // lstat looks at the link itself, so a link to a folder is not taken for a folder and is
        // not walked. Without this a link to "." would never end.
        struct stat st = {};
        if (name == "." || name == ".." || ::lstat((folder + '/' + name).constData(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            folders.append(name);
    }
    for (const QByteArray& name : names) {
        // stat follows links here: a link to a regular file counts as a file, while a broken link
        // fails and a pipe is not regular.
        struct stat st = {};
        if (name == "." || name == ".." || ::stat((folder + '/' + name).constData(), &st) != 0 ||
            !S_ISREG(st.st_mode) || IsOwnTemporaryName(name.constData(), static_cast<size_t>(name.size())))
            continue;
        if (!referenceMatch(pattern, name))
            continue;
        // With "*.doc" and then "*.*", b.doc is recorded by the first walk. The second walk finds
        // it again and must leave it out.
        bool taken = false;
        for (const QByteArray& before : earlier)
            taken = taken || referenceMatch(before, name);
        if (!taken)
            out.append(rel.isEmpty() ? name : rel + '/' + name);
    }
    if (!subFolders)
        return;
    // The sub-folders come after the folder's own files, so each sub-folder's tree forms one block
    // in the output.
    for (const QByteArray& name : folders)
        referenceWalk(root, rel.isEmpty() ? name : rel + '/' + name, pattern, earlier, subFolders, out);
}

// Expects the patterns in one case, as they are compared byte by byte: "*.xls" and "*.XLS" would
// count as two.
QList<QByteArray> referenceRows(const QByteArray& root, const QList<QByteArray>& patterns, bool subFolders)
{
    QList<QByteArray> out;
    QList<QByteArray> earlier;
    for (const QByteArray& pattern : patterns) {
        // A repeated pattern would record nothing anyway, since each of its files was taken
        // before; this saves the walk.
        if (!earlier.contains(pattern))
            referenceWalk(root, QByteArray(), pattern, earlier, subFolders, out);
        earlier.append(pattern);
    }
    return out;
}

// Useful only for comparing two counts, because "." and ".." are counted as well. QDir::System is
// needed for descriptors whose links lead to no ordinary file, such as pipes and sockets.
int openDescriptors()
{
    return static_cast<int>(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System).size());
}

// Removes a folder tree through descriptors, for trees whose paths are too long
// for path-based removal.
void removeTreeAt(int parentFd, const char* name)
{
    // Every step is relative to an open folder, so no path gets longer than one name. O_NOFOLLOW
    // keeps the removal from leaving the tree through a link.
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    // From here on the stream owns fd: closedir closes it, and it must stay open until the
    // children are gone. Each level therefore holds one descriptor during the recursion.
    DIR* dir = ::fdopendir(fd);
    // The names are gathered first, because what readdir returns for entries removed during the
    // reading is not defined.
    QList<QByteArray> names;
    while (const dirent* entry = ::readdir(dir))
        names.append(QByteArray(entry->d_name));
    for (const QByteArray& child : names) {
        if (child == "." || child == "..")
            continue;
        // Without AT_REMOVEDIR this removes files and links but fails on a folder, and that
        // failure is what leads into the recursion.
        if (::unlinkat(fd, child.constData(), 0) != 0)
            removeTreeAt(fd, child.constData());
    }
    ::closedir(dir);
    ::unlinkat(parentFd, name, AT_REMOVEDIR);
}

// The process whose command line names the given file: a stick's driver.
pid_t processNaming(const QString& file)
{
    // Command lines are bytes, so the name is compared in its encoded form. contains() works
    // although the arguments are separated by NULs, as the name lies within a single argument.
    const QByteArray needle = QFile::encodeName(file);
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& process : processes) {
        bool number = false;
        // /proc also holds folders that are no processes; toInt sorts them out. This process is
        // passed over, so the test cannot end up pausing itself.
        const pid_t pid = process.toInt(&number);
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(process));
        if (number && pid != ::getpid() && cmdline.open(QIODevice::ReadOnly) &&
            cmdline.readAll().contains(needle))
            return pid;
    }
    // 0 means that there is none. It must not reach kill(), where 0 addresses the whole process
    // group.
    return 0;
}

// How many threads of this process wait for the answer of a FUSE driver.
int threadsWaitingOnADriver()
{
    int waiting = 0;
    const QStringList threads =
        QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& thread : threads) {
        // wchan names the kernel function a thread sleeps in; request_wait_answer is where a FUSE
        // request waits for its driver. A thread that has ended since the listing cannot be opened
        // and is not counted. Where the kernel hides the name, the count stays 0.
        QFile wchan(QStringLiteral("/proc/self/task/%1/wchan").arg(thread));
        if (wchan.open(QIODevice::ReadOnly) && wchan.readAll().trimmed() == "request_wait_answer")
            ++waiting;
    }
    return waiting;
}

} // namespace

// Builds a small tree for each test, walks it into a FileTable and compares the rows. Where order
// matters, the expected rows come from referenceRows, a slow and simple walk over the same
// folders; elsewhere from the known contents of init(). The later tests pause the FUSE drivers of
// mounted sticks to hold a walk at a known place. Changing a file in init() changes the row counts
// several tests rely on.
class EnumerationTest : public QObject, public SessionFixture
{
    Q_OBJECT
public:
    // Called by Qt Test before the application object exists. The expected texts, such as "1,500"
    // and "3/5/24 1:02:03 PM", are formatted with QLocale::system(), so they depend on the locale
    // set up here.
    static void initMain() { TestEnvironment::isolateInUtf8Locale(); }

private:
    QByteArray root() const { return QFile::encodeName(m_tree->path(QStringLiteral("root"))); }

    // Walks with one call into a new table. The defaults are the common case: sub-folders on,
    // nothing excluded, copy flag 1.
    FileTable fill(const QByteArray& rootPath, const QStringList& patterns, bool subFolders = true,
                   const QStringList& excludes = {}, int16_t copyOrNot = 1)
    {
        FileTable table;
        FillFileTable(*m_session, rootPath, table, patterns, subFolders, copyOrNot, ExcludeList(excludes));
        return table;
    }

    // A stick mounted at side/gate with files files on it, as a hung stick or
    // network share would be once its driver is paused: the driver's process,
    // or 0 with the reason why there is none here.
    pid_t stickIn(const QString& side, int files, Faults::Stick* stick, QString* reason)
    {
        const QString image = m_tree->path(side + QStringLiteral(".img"));
        // The stick is mounted inside the side's folder, so a walk of that side runs into it as
        // the sub-folder "gate".
        if (!stick->mount(QStringLiteral("FAT"), image, m_tree->path(side + QStringLiteral("/gate")), reason))
            return 0;
        // The files are written while the driver still runs; once it is paused, a write here would
        // hang as well.
        for (int f = 0; f < files; ++f)
            m_tree->write(side + QStringLiteral("/gate/s%1.txt").arg(f), "s");
        // The driver is recognised by the image file in its command line, which is why each side
        // has an image of its own.
        const pid_t driver = processNaming(image);
        if (driver <= 0)
            *reason = QStringLiteral("the stick's driver process cannot be found");
        return driver;
    }

    // The target is stored as given: it is resolved from the folder the link lies in, and it need
    // not exist. A failure ends only this helper, not the calling test, but still marks the test
    // as failed.
    void symlink(const char* target, const QString& relative)
    {
        QVERIFY(::symlink(target, QFile::encodeName(m_tree->path(relative)).constData()) == 0);
    }

private Q_SLOTS:
    void init()
    {
        startSession(ResultColumns::NotMade);

        // Twelve files in all: six directly in root, four under sub, one in a hidden folder and
        // one in nomatch. Tests below count on the 12 and on the 6.
        m_tree->write(QStringLiteral("root/a.txt"), QByteArray());
        m_tree->write(QStringLiteral("root/b.doc"), QByteArray(511, 'b'));
        m_tree->write(QStringLiteral("root/c.DOC"), QByteArray(512, 'c'));
        m_tree->write(QStringLiteral("root/d.xls"), QByteArray(1536, 'd'));
        m_tree->write(QStringLiteral("root/.hidden"), "h");
        m_tree->write(QStringLiteral("root/noext"), "n");
        // Two bytes and a fixed time, so that a link to this file can be recognised by its size
        // and date.
        m_tree->write(QStringLiteral("root/sub/x.doc"), "xx", 1700000000);
        m_tree->write(QStringLiteral("root/sub/y.txt"), "y");
        m_tree->write(QStringLiteral("root/sub/deeper/z.doc"), "z");
        m_tree->write(QStringLiteral("root/sub/deeper/more.xls"), "m");
        m_tree->write(QStringLiteral("root/.hiddendir/h.doc"), "h");
        m_tree->write(QStringLiteral("root/nomatch/plain.txt"), "p");
        // An empty folder must be walked without leaving a row.
        m_tree->makeFolder(QStringLiteral("root/emptydir"));
    }

    void cleanup() { stopSession(); }

    void rowsInWalkOrder_data()
    {
        QTest::addColumn<QStringList>("patterns");
        QTest::addColumn<bool>("subFolders");
        QTest::newRow("every file") << QStringList{"*.*"} << true;
        QTest::newRow("one extension") << QStringList{"*.doc"} << true;
        QTest::newRow("two extensions") << QStringList{"*.doc", "*.xls"} << true;
        QTest::newRow("names without a dot") << QStringList{"*."} << true;
        // This order and the next give the same files in different rows: here the .doc files of
        // the whole tree come first and then the rest, there the second pattern finds nothing
        // left.
        QTest::newRow("extension, then everything") << QStringList{"*.doc", "*.*"} << true;
        QTest::newRow("everything, then an extension") << QStringList{"*.*", "*.doc"} << true;
        // The repetition differs in case, so it is dropped only if patterns are compared without
        // regard to case.
        QTest::newRow("repeated extension") << QStringList{"*.xls", "*.doc", "*.XLS"} << true;
        QTest::newRow("sub-folders off") << QStringList{"*.*"} << false;
        QTest::newRow("sub-folders off, two extensions") << QStringList{"*.xls", "*.doc"} << false;
    }

    void rowsInWalkOrder()
    {
        QFETCH(QStringList, patterns);
        QFETCH(bool, subFolders);
        QList<QByteArray> asBytes;
        // The reference compares whole patterns byte by byte, so they are brought to one case
        // first. The walk under test gets them as written.
        for (const QString& pattern : patterns)
            asBytes.append(pattern.toUpper().toUtf8());
        const QList<QByteArray> expected = referenceRows(root(), asBytes, subFolders);
        // Two empty lists would compare equal, and the test would then prove nothing.
        QVERIFY(!expected.isEmpty());
        // The order is compared too. Both walks see the same listing order, because the tree does
        // not change between them.
        QCOMPARE(relPaths(fill(root(), patterns, subFolders)), expected);
    }

    void everyKindOfFileAndFolder()
    {
        const QList<QByteArray> rows = relPaths(fill(root(), {"*.*"}));
        // Hidden files are recorded and hidden folders walked; folders are never rows.
        for (const char* path : {"a.txt", ".hidden", "noext", "sub/deeper/z.doc", ".hiddendir/h.doc"})
            QVERIFY2(rows.contains(QByteArray(path)), path);
        // The twelve files of init(): the seven folders among them add no rows.
        QCOMPARE(rows.size(), 12);
        // The root's own files come first, then each sub-folder's tree as a block.
        QVERIFY(rows.indexOf("sub/x.doc") < rows.indexOf("sub/deeper/z.doc"));
        // The first six rows are root's own files, so none of their paths may contain a slash.
        for (qsizetype i = 0; i < 6; ++i)
            QVERIFY2(!rows[i].contains('/'), rows[i].constData());
    }

    void relPathWhateverTheRootEndsWith()
    {
        // The walk without a slash at the end is the measure: extra slashes must not show up in a
        // RelPath, neither in front nor doubled.
        const QList<QByteArray> plain = relPaths(fill(root(), {"*.*"}));
        QCOMPARE(relPaths(fill(root() + '/', {"*.*"})), plain);
        QCOMPARE(relPaths(fill(root() + "//", {"*.*"})), plain);
        QVERIFY(!plain.isEmpty());
        for (const QByteArray& path : plain)
            QVERIFY2(!path.startsWith('/') && !path.contains("//"), path.constData());
    }

    void bareNamesUnderTheFileSystemRoot()
    {
        // Sub-folders are off, since otherwise this would walk the whole machine. For "/" the root
        // already ends with the separator, the case in which a name could lose its first letter or
        // keep a slash.
        const QList<QByteArray> rows = relPaths(fill("/", {"*.*"}, false));
        if (rows.isEmpty())
            QSKIP("no regular file directly in /");
        for (const QByteArray& name : rows) {
            QVERIFY2(!name.contains('/'), name.constData());
            struct stat st = {};
            QVERIFY2(::stat(("/" + name).constData(), &st) == 0 && S_ISREG(st.st_mode), name.constData());
        }
    }

    void sizeInKB_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<qint64>("kb");
        QTest::addColumn<QString>("text");
        // Sizes are rounded to the nearest KB, with a half going up: 511 bytes give 0, 512 give 1,
        // and 1536 are 1.5 KB and give 2.
        QTest::newRow("empty") << "zero.bin" << qint64(0) << qint64(0) << "0";
        QTest::newRow("below half") << "s511.bin" << qint64(511) << qint64(0) << "0";
        QTest::newRow("half rounds up") << "s512.bin" << qint64(512) << qint64(1) << "1";
        QTest::newRow("one and a half") << "s1536.bin" << qint64(1536) << qint64(2) << "2";
        QTest::newRow("a thousand and a half KB")
            << "s1.5m.bin" << qint64(1536000) << qint64(1500) << "1,500";
        // 5 GiB and one byte no longer fit into 32 bits. Divided by 1024 this is 5,242,880 and a
        // tiny rest, which is rounded away.
        QTest::newRow("over 4 GiB, sparse")
            << "big.bin" << (qint64(5) << 30) + 1 << qint64(5242880) << "5,242,880";
    }

    void sizeInKB()
    {
        QFETCH(QString, name);
        QFETCH(qint64, bytes);
        QFETCH(qint64, kb);
        QFETCH(QString, text);
        m_tree->write(QStringLiteral("sizes/") + name, QByteArray());
        // truncate sets the length without writing data, so the file of 5 GiB takes almost no room
        // on the disk.
        QVERIFY(::truncate(QFile::encodeName(m_tree->path(QStringLiteral("sizes/") + name)).constData(),
                           bytes) == 0);
        const FileTable table = fill(QFile::encodeName(m_tree->path(QStringLiteral("sizes"))), {"*.*"});
        // The folder holds just this row's file, so row 0 below is the right one.
        QCOMPARE(table.count(), size_t(1));
        QCOMPARE(table.sizeBytes(0), bytes);
        QCOMPARE(table.SizeKB(0), kb);
        QCOMPARE(table.SizeKBText(0, QLocale::system()), text);
    }

    void modifiedTextAndNumber()
    {
        // Local time is UTC moved by the offset in force now, whatever the file's date.
        const int offset = CurrentUtcOffsetSeconds();
        // The moment at which the local clock shows 00:00. With an offset of 3600, for example, it
        // is 23:00 UTC on 4 March, and adding the offset again for display gives midnight of the
        // 5th.
        const qint64 midnight =
            QDateTime(QDate(2024, 3, 5), QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch() - offset;
        m_tree->write(QStringLiteral("times/midnight.txt"), "m");
        m_tree->setModified(QStringLiteral("times/midnight.txt"), midnight);
        m_tree->write(QStringLiteral("times/afternoon.txt"), "a");
        // 13 h, 2 min and 3 s are 46800 + 120 + 3 = 46923 seconds, the number used below.
        m_tree->setModified(QStringLiteral("times/afternoon.txt"), midnight + 13 * 3600 + 2 * 60 + 3,
                            987654321);
        const FileTable table = fill(QFile::encodeName(m_tree->path(QStringLiteral("times"))), {"*.*"});
        QCOMPARE(table.count(), size_t(2));
        // The two files come in whatever order the folder lists them, so each row is recognised by
        // its name.
        for (size_t i = 0; i < 2; ++i) {
            if (table.RelPath(i) == "midnight.txt") {
                // Times are kept in nanoseconds since 1970. A time of exactly midnight is shown as
                // the date alone.
                QCOMPARE(table.Modified(i), midnight * 1000000000);
                QCOMPARE(table.ModifiedText(i, QLocale::system(), offset), QStringLiteral("3/5/24"));
            } else {
                // The fraction of a second is kept in the number but does not appear in the text.
                QCOMPARE(table.Modified(i), (midnight + 46923) * 1000000000 + 987654321);
                QCOMPARE(table.ModifiedText(i, QLocale::system(), offset),
                         QStringLiteral("3/5/24 1:02:03 PM"));
            }
        }
    }

    void linksFifosAndLoops()
    {
        symlink("sub/x.doc", QStringLiteral("root/link.doc"));
        symlink("missing.doc", QStringLiteral("root/broken.doc"));
        // This link and the next lead back into the tree: a walk that followed them would go round
        // in circles. sublink would not loop, but would record the files of sub twice.
        symlink(".", QStringLiteral("root/loop"));
        symlink("..", QStringLiteral("root/sub/up"));
        symlink("sub", QStringLiteral("root/sublink"));
        // A pipe whose name matches like a document. Opening it for reading would block until
        // someone writes to it.
        QVERIFY(::mkfifo(QFile::encodeName(m_tree->path(QStringLiteral("root/pipe.doc"))).constData(),
                         0644) == 0);
        const FileTable table = fill(root(), {"*.*"});
        const QList<QByteArray> rows = relPaths(table);
        // The twelve files of init() and link.doc; the broken link, the pipe and the links to
        // folders add nothing.
        QCOMPARE(rows.size(), 13);
        const qsizetype link = rows.indexOf("link.doc");
        QVERIFY(link >= 0);
        // A link to a file counts as that file.
        QCOMPARE(table.sizeBytes(static_cast<size_t>(link)), qint64(2));
        QCOMPARE(table.Modified(static_cast<size_t>(link)), qint64(1700000000) * 1000000000);
        for (const QByteArray& path : rows) {
            QVERIFY2(!path.startsWith("loop/") && !path.startsWith("sublink/") && !path.contains("/up/"),
                     path.constData());
            QVERIFY2(path != "broken.doc" && path != "pipe.doc", path.constData());
        }
    }

    void nameThatIsNotUtf8KeepsItsBytes()
    {
        // A lone byte E9 is not valid UTF-8. The walk must pass it through as it is, because a
        // name that went through text and back would no longer find the file.
        m_tree->writeNative("root/caf\xe9.doc", "cafe");
        // The rows are kept and checked only after the file is removed, so a failed check does not
        // leave it behind.
        const QList<QByteArray> rows = relPaths(fill(root(), {"*.DOC"}));
        // Path-based removal cannot name it: the test removes it itself.
        ::unlink(m_tree->nativePath("root/caf\xe9.doc").constData());
        QVERIFY(rows.contains(QByteArray("caf\xe9.doc")));
    }

    void excludeListLeavesFilesOut_data()
    {
        QTest::addColumn<QStringList>("patterns");
        QTest::addColumn<QStringList>("excludes");
        QTest::addColumn<QList<QByteArray>>("left");
        // "doc" is given without a dot and in lower case, yet c.DOC goes too: five of the twelve
        // files are left out and seven remain.
        QTest::newRow("one extension, any case")
            << QStringList{"*.*"} << QStringList{"doc"} << QList<QByteArray>{"a.txt",
                                                                             "d.xls",
                                                                             ".hidden",
                                                                             "noext",
                                                                             "sub/y.txt",
                                                                             "sub/deeper/more.xls",
                                                                             "nomatch/plain.txt"};
        // "*.xls" asks for files that the exclude list then takes out again: excluding wins over
        // the pattern. "txt" has nothing to exclude here.
        QTest::newRow("two extensions")
            << QStringList{"*.doc", "*.xls"} << QStringList{"XLS", "txt"}
            << QList<QByteArray>{"b.doc", "c.DOC", "sub/x.doc", "sub/deeper/z.doc", ".hiddendir/h.doc"};
        // The text reaches across the slash, so it is compared with the RelPath and not just with
        // the file's name.
        QTest::newRow("across a folder")
            << QStringList{"*.doc"} << QStringList{"hiddendir/h.doc"}
            << QList<QByteArray>{"b.doc", "c.DOC", "sub/x.doc", "sub/deeper/z.doc"};
    }

    void excludeListLeavesFilesOut()
    {
        QFETCH(QStringList, patterns);
        QFETCH(QStringList, excludes);
        QFETCH(QList<QByteArray>, left);
        QList<QByteArray> rows = relPaths(fill(root(), patterns, true, excludes));
        // Only the set of files matters here, so both sides are sorted.
        std::sort(rows.begin(), rows.end());
        std::sort(left.begin(), left.end());
        QCOMPARE(rows, left);
    }

    void copyFlagInEveryRow()
    {
        // 0 is not the default of fill(), so finding it in each row shows that the argument is
        // passed through.
        const FileTable table = fill(root(), {"*.*"}, true, {}, 0);
        QVERIFY(table.count() > 0);
        for (size_t i = 0; i < table.count(); ++i) {
            QCOMPARE(table.CopyOrNot(i), int16_t(0));
            QVERIFY(!table.Done(i));
        }
    }

    void successiveCallsGatherInCallOrder()
    {
        FileTable table;
        // Both calls write into the same table: the second one appends and keeps the rows of the
        // first, each with its own copy flag.
        FillFileTable(*m_session, root(), table, {"*.xls"}, true, 1);
        FillFileTable(*m_session, root(), table, {"*.doc"}, false, 0);
        QList<QByteArray> expected = referenceRows(root(), {"*.XLS"}, true);
        expected += referenceRows(root(), {"*.DOC"}, false);
        QCOMPARE(relPaths(table), expected);
        QCOMPARE(table.CopyOrNot(0), int16_t(1));
        // The last row is from the second call, since root itself holds .doc files.
        QCOMPARE(table.CopyOrNot(table.count() - 1), int16_t(0));
    }

    // A temporary file is in use while a copy holds its lock, whatever
    // process id its name carries: one of a dead process, and one whose
    // process id is alive again (this very process), are cleared when no one
    // holds them; a held one is kept.
    void ownTemporaryFiles()
    {
        // A child that ends at once supplies a process id that was real and is now dead. _exit
        // leaves without running the exit handlers copied from the test. The waitpid below reaps
        // it, as a zombie would still count as existing.
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(0);
        QVERIFY(child > 0);
        ::waitpid(child, nullptr, 0);
        const QString stale = QStringLiteral("root/sub/.velmora-%1-abcdefgh.tmp").arg(child);
        const QString reused = QStringLiteral("root/sub/.velmora-%1-ijklmnop.tmp").arg(::getpid());
        const QString held = QStringLiteral("root/sub/.velmora-%1-qrstuvwx.tmp").arg(child);
        m_tree->write(stale, "left over");
        m_tree->write(reused, "left over, its pid alive again");
        m_tree->write(held, "being copied");
        // The lock belongs to this open file, so it must stay open until the walk is over. flock
        // locks conflict between two openings even in one process, so the walk sees the file as
        // held.
        const int lock = ::open(QFile::encodeName(m_tree->path(held)).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(lock >= 0);
        QCOMPARE(::flock(lock, LOCK_EX), 0);
        const QList<QByteArray> rows = relPaths(fill(root(), {"*.*"}));
        ::close(lock);
        // Not one of the three temporary files is a row, not even the held one that stays on the
        // disk.
        QCOMPARE(rows.size(), 12);
        QVERIFY(!m_tree->exists(stale));
        QVERIFY(!m_tree->exists(reused));
        QVERIFY(m_tree->exists(held));
    }

    void cancelKeepsTheRowsRecordedSoFar()
    {
        const QList<QByteArray> all = relPaths(fill(root(), {"*.*"}));
        // The host's counter goes on from the first walk, so the eighth yield of the second walk
        // is counted from here.
        const int start = m_host->yields;
        m_host->onYield = [this, start](int yields) {
            if (yields == start + 8)
                m_session->setCancelRequested(true);
        };
        const QList<QByteArray> cut = relPaths(fill(root(), {"*.*"}));
        QVERIFY(m_session->cancelRequested());
        QVERIFY2(cut.size() < all.size(), QByteArray::number(cut.size()).constData());
        // What a cancelled walk leaves is the beginning of the full list, with no gaps and no
        // half-written row.
        QCOMPARE(cut, all.mid(0, cut.size()));
        // A walk started while the flag is set records nothing.
        QCOMPARE(fill(root(), {"*.*"}).count(), size_t(0));
    }

    // Each folder of a pair has a stick in it whose driver is paused, as a
    // hung stick or network share would be: both walks stall there, the
    // cancel comes while they wait, and neither records another file once the
    // driver answers. The rows before the stall stay.
    void cancelStopsBothWalksWithinOneFile()
    {
        const QStringList sides{QStringLiteral("src"), QStringLiteral("dst")};
        for (const QString& side : sides) {
            // Files that can be recorded before or after the stall: 30 in the folder itself, then
            // 60 spread over six sub-folders, ten in each.
            for (int i = 0; i < 30; ++i)
                m_tree->write(QStringLiteral("%1/f%2.txt").arg(side).arg(i), "f");
            for (int i = 0; i < 60; ++i)
                m_tree->write(QStringLiteral("%1/sub%2/g%3.txt").arg(side).arg(i % 6).arg(i), "g");
        }
        Faults::Stick sticks[2];
        pid_t drivers[2] = {0, 0};
        for (int i = 0; i < 2; ++i) {
            QString reason;
            drivers[i] = stickIn(sides[i], 20, &sticks[i], &reason);
            if (drivers[i] <= 0)
                QSKIP(qPrintable(reason));
        }
        // Set up only when both drivers were found, so kill() cannot get the initial 0, which
        // would mean the whole process group. Being declared after the sticks, the guard runs
        // before they are destroyed, when their drivers must be able to answer again. SIGCONT does
        // nothing to a driver that is already running.
        const auto resume = qScopeGuard([&drivers] {
            for (const pid_t driver : drivers)
                ::kill(driver, SIGCONT);
        });
        for (const pid_t driver : drivers) {
            QString reason;
            QVERIFY2(Faults::stopProcess(driver, &reason), qPrintable(reason));
        }

        // The cancel comes once both walks wait on their stick. Where the
        // waiting cannot be seen, the drivers go on after a while and the
        // test is skipped.
        bool cancelledWhileBothWaited = false;
        // Called on the waiting side while the walks are under way, which is what makes it
        // possible to cancel while both are stuck.
        m_host->onYield = [&](int yields) {
            if (m_session->cancelRequested())
                return;
            const bool bothWait = threadsWaitingOnADriver() == 2;
            // The flag must be set before the drivers go on. The other way round, a walk could
            // wake and record another file before it sees the cancel.
            if (bothWait)
                m_session->setCancelRequested(true);
            // The limit on the yields keeps the test from hanging where wchan tells nothing: the
            // drivers are resumed without a cancel, and the test is skipped further down.
            if (bothWait || yields > 4000) {
                cancelledWhileBothWaited = bothWait;
                for (const pid_t driver : drivers)
                    ::kill(driver, SIGCONT);
            }
        };
        FileTable cut[2];
        const EntryReports reports =
            FillFileTables(*m_session, {QFile::encodeName(m_tree->path(sides[0])), &cut[0], 1, {}},
                           {QFile::encodeName(m_tree->path(sides[1])), &cut[1], 1, {}}, {"*.*"}, true);
        m_host->onYield = nullptr;
        if (!cancelledWhileBothWaited)
            QSKIP("the walks cannot be seen waiting on a paused driver here (no wchan in /proc)");
        // A walk that was cancelled in a folder must not report that folder as unreadable.
        QVERIFY(reports.source.unreadable.empty());
        QVERIFY(reports.target.unreadable.empty());

        // The flag has to be cleared first, as a walk started while it is set records nothing and
        // there would be no full list to compare with.
        m_session->setCancelRequested(false);
        for (int i = 0; i < 2; ++i) {
            const QList<QByteArray> all = relPaths(fill(QFile::encodeName(m_tree->path(sides[i])), {"*.*"}));
            // The number of rows before the first one on the stick. The cut list must end exactly
            // there: fewer would mean lost rows, more would mean that the walk went on after the
            // cancel.
            qsizetype stall = 0;
            while (stall < all.size() && !all[stall].startsWith("gate/"))
                ++stall;
            // Fails if the full walk found no file on the stick, in which case the comparison
            // would be with the whole list.
            QVERIFY(stall < all.size());
            QCOMPARE(relPaths(cut[i]), all.mid(0, stall));
        }
    }

    void firstWalkEndsTheWaitWhileTheOtherStalls_data()
    {
        QTest::addColumn<bool>("sourceStalls");
        QTest::newRow("the target's stick hangs") << false;
        QTest::newRow("both sticks hang") << true;
    }

    // A window started with a profile may wait for the first of its entry's
    // two walks to end before it starts. A walk stalled on a hung stick does
    // not hold that wait up once the other walk has ended; with both stalled,
    // the wait ends when its time is up. Either way the walks go on to the end.
    void firstWalkEndsTheWaitWhileTheOtherStalls()
    {
        QFETCH(bool, sourceStalls);
        const QStringList sides{QStringLiteral("src"), QStringLiteral("dst")};
        for (const QString& side : sides) {
            for (int i = 0; i < 30; ++i)
                m_tree->write(QStringLiteral("%1/sub%2/f%3.txt").arg(side).arg(i % 3).arg(i), "f");
        }
        Faults::Stick sticks[2];
        std::vector<pid_t> drivers;
        // If only the target stalls, the loop starts at 1, and drivers then holds one process. The
        // source folder gets no stick at all.
        for (int i = sourceStalls ? 0 : 1; i < 2; ++i) {
            QString reason;
            drivers.push_back(stickIn(sides[i], 5, &sticks[i], &reason));
            if (drivers.back() <= 0)
                QSKIP(qPrintable(reason));
        }
        const auto resumeDrivers = [&drivers] {
            for (const pid_t driver : drivers)
                ::kill(driver, SIGCONT);
        };
        const auto resume = qScopeGuard(resumeDrivers);
        // Until every thread of a driver has stopped, one of them may still
        // answer a walk, which then goes past its stick.
        for (const pid_t driver : drivers) {
            QString reason;
            QVERIFY2(Faults::stopProcess(driver, &reason), qPrintable(reason));
        }

        const QByteArray roots[2] = {QFile::encodeName(m_tree->path(sides[0])),
                                     QFile::encodeName(m_tree->path(sides[1]))};
        // Declared outside the block, because the walks write into the tables until they have
        // ended and the tables must outlive them.
        FileTable tables[2];
        {
            EntryWalks walks(nullptr, {roots[0], &tables[0], 1, {}}, {roots[1], &tables[1], 1, {}}, {"*.*"},
                             true);
            // Whatever fails, the drivers go on before the walks are waited for.
            const auto resumeFirst = qScopeGuard(resumeDrivers);
            using std::chrono::milliseconds;
            // A stalled walk cannot end while its driver is stopped, so the
            // short waits end with their time up however slow the machine is.
            QCOMPARE(walks.waitForFirst(milliseconds(sourceStalls ? 300 : 60000)), !sourceStalls);
            // waitFor asks for both walks. At least the target still hangs, so this must fail even
            // where waitForFirst has succeeded.
            QVERIFY(!walks.waitFor(milliseconds(200)));
            resumeDrivers();
            // Once the drivers answer, both waits must succeed: a wait that ran out of time has
            // not stopped the walks.
            QVERIFY(walks.waitForFirst(milliseconds(60000)));
            QVERIFY(walks.waitFor(milliseconds(60000)));
        }
        // 30 files written at the start, and 5 more where the side has a stick. Full counts show
        // that the stalled walks went on to the end.
        QCOMPARE(tables[0].count(), size_t(sourceStalls ? 35 : 30));
        QCOMPARE(tables[1].count(), size_t(35));
    }

    void treeDeeperThanAPathMayBeLong()
    {
        // Each level holds a leaf folder "e" with one file and the next level;
        // the leaves are walked in whatever order the folders list them, so the
        // walk keeps coming back to folders far above its deepest point.
        constexpr int Depth = 1000;
        const QByteArray base = QFile::encodeName(m_tree->path(QStringLiteral("deep")));
        QVERIFY(::mkdir(base.constData(), 0755) == 0);
        // The tree is built from one open folder to the next with the "at" calls, because a full
        // path would soon be longer than the system accepts.
        int fd = ::open(base.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QList<QByteArray> expected;
        QByteArray rel;
        for (int level = 0; level < Depth; ++level) {
            QVERIFY(::mkdirat(fd, "e", 0755) == 0);
            const int file = ::openat(fd, "e/f.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            QVERIFY(file >= 0);
            ::close(file);
            expected.append(rel + "e/f.txt");
            const QByteArray next = "level-" + QByteArray::number(level);
            QVERIFY(::mkdirat(fd, next.constData(), 0755) == 0);
            // The next level is opened before the current one is closed, so one or two descriptors
            // suffice for all 1000 levels.
            const int nextFd = ::openat(fd, next.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(fd);
            fd = nextFd;
            rel += next + '/';
        }
        ::close(fd);
        // Linux takes paths of up to 4096 bytes, and this is over twice as long. The names
        // "level-0/" to "level-999/" add up to 80 + 810 + 9000 = 9890 bytes.
        QVERIFY(rel.size() > 8192);

        const int before = openDescriptors();
        int most = before;
        // Counting lists a folder in /proc, so it is done at every fiftieth yield only.
        m_host->onYield = [&most](int yields) {
            if (yields % 50 == 0)
                most = std::max(most, openDescriptors());
        };
        QList<QByteArray> rows = relPaths(fill(base, {"*.txt"}));
        // The handler refers to a local variable and must not outlive this function.
        m_host->onYield = nullptr;
        // At most 20 descriptors more than before, however deep the walk is: a walk that kept one
        // open per level would need about 1000.
        QVERIFY2(most - before <= 20, QByteArray::number(most - before).constData());
        QCOMPARE(openDescriptors(), before);
        std::sort(rows.begin(), rows.end());
        std::sort(expected.begin(), expected.end());
        QCOMPARE(rows, expected);

        // The removal starts from the folder that contains "deep", since the last step is to
        // remove "deep" itself from there.
        const int parent =
            ::open(QFile::encodeName(m_tree->path(QString())).constData(), O_RDONLY | O_DIRECTORY);
        removeTreeAt(parent, "deep");
        ::close(parent);
        // Checks the helper's work, because the ordinary removal by path could not clear what is
        // left.
        QVERIFY(!m_tree->exists(QStringLiteral("deep")));
    }

    void rootThatIsNoFolderGivesNothing()
    {
        // A missing folder, a plain file and an empty path all give an empty table, and the call
        // returns normally.
        QCOMPARE(fill(QFile::encodeName(m_tree->path(QStringLiteral("missing"))), {"*.*"}).count(),
                 size_t(0));
        QCOMPARE(fill(QFile::encodeName(m_tree->path(QStringLiteral("root/a.txt"))), {"*.*"}).count(),
                 size_t(0));
        QCOMPARE(fill(QByteArray(), {"*.*"}).count(), size_t(0));
    }

    void trimAtNul()
    {
        // A buffer without a closing NUL. From the start the text ends at index 2; from 'c' on
        // there is no NUL in the five bytes, so the full length comes back and nothing is read
        // beyond it.
        const char buffer[8] = {'a', 'b', 0, 'c', 'd', 'e', 'f', 'g'};
        QCOMPARE(TrimAtNul(buffer, sizeof buffer), size_t(2));
        QCOMPARE(TrimAtNul(buffer + 3, 5), size_t(5));
    }

    void folderCanBeEntered()
    {
        QVERIFY(FolderCanBeEntered(root()));
        QVERIFY(FolderCanBeEntered(root() + "/sub/"));
        QVERIFY(!FolderCanBeEntered(root() + "/a.txt"));
        QVERIFY(!FolderCanBeEntered(root() + "/missing"));
        QVERIFY(!FolderCanBeEntered(QByteArray()));
        // A link to a folder can be entered, although the walk does not follow such links below
        // its root.
        symlink("sub", QStringLiteral("root/sublink"));
        QVERIFY(FolderCanBeEntered(root() + "/sublink"));
        // The question must be answered without moving there: the working folder belongs to the
        // whole process, other threads included.
        const QString before = QDir::currentPath();
        FolderCanBeEntered(root() + "/sub");
        QCOMPARE(QDir::currentPath(), before);
    }

    void foldersThatOverlap_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("overlap");
        QTest::newRow("same") << "root"
                              << "root" << true;
        // The spellings differ but the folder is the same, so comparing the texts would not be
        // enough.
        QTest::newRow("same, spelled otherwise") << "root"
                                                 << "root/sub/.." << true;
        QTest::newRow("inside") << "root"
                                << "root/sub/deeper" << true;
        QTest::newRow("around") << "root/sub"
                                << "root" << true;
        // The link leads to root/sub/deeper, which lies inside root/sub, though its own path does
        // not show it.
        QTest::newRow("through a link") << "root/sub"
                                        << "link" << true;
        QTest::newRow("siblings") << "root/sub"
                                  << "root/nomatch" << false;
        // A folder that does not exist overlaps with nothing, even if its path would lie inside
        // the other.
        QTest::newRow("missing") << "root"
                                 << "root/missing" << false;
    }

    void foldersThatOverlap()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, overlap);
        // Made for every data row, though only one uses it. The target is relative to the top of
        // the tree, where the link lies.
        symlink("root/sub/deeper", QStringLiteral("link"));
        QCOMPARE(FoldersOverlap(QFile::encodeName(m_tree->path(a)), QFile::encodeName(m_tree->path(b))),
                 overlap);
    }
};

// No display is needed, as a QCoreApplication is enough. The moc output follows because the class
// with Q_OBJECT is defined in this source.
QTEST_GUILESS_MAIN(EnumerationTest)
#include "tst_enumeration.moc"
