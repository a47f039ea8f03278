// Files written, read, removed and moved on a folder on another computer,
// through a real sshd on the loopback: a file travels whole either way (its
// data, its time to the nanosecond, its mode) under names in several scripts
// and at sizes that span several frames; a destination changed since the
// scan, or a link there, is kept; paths outside the far folder are refused
// and the conversation goes on; ssh killed in the middle of a large file
// leaves no temporary file on the far side and the destination as it was;
// and hundreds of small files sent without waiting for each answer all
// arrive, their answers in order.
#include "FaultSupport.h"
#include "LoopbackSshd.h"
#include "TempTree.h"
#include "TestEnvironment.h"
#include "platform/FileCopy.h"
#include "platform/FileSystem.h"
#include "remote/FarFiles.h"
#include "remote/FarSession.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTest>

#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Faults;

namespace {

// In whole seconds; the tests multiply it by 1000000000 for nanoseconds. The constant is qint64,
// so the product, about 1.7e18, stays below the signed 64-bit limit of about 9.2e18.
const qint64 BaseSeconds = 1700000000;

// Splits nanoseconds since the epoch into the two parts futimens() takes: 1700000000123456789
// becomes 1700000000 seconds and 123456789 nanoseconds. It expects ns not to be negative, since
// the remainder would then be negative too, which is no valid tv_nsec.
struct timespec timeOf(qint64 ns)
{
    return {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

// A file of size bytes that differ from one place to the next, with mode and
// the time ns. Paths are bytes, written and read without any conversion.
bool makeFile(const QByteArray& path, qint64 size, mode_t mode, qint64 ns)
{
    QByteArray content(qsizetype(size), '\0');
    // The term i * 7 runs through all 256 byte values and then repeats; i / 4096 shifts that
    // pattern by one in each 4 KiB block. Byte 0 is 0 and byte 4096 is 1, so neighbouring blocks
    // that were swapped or sent twice show up when contents are compared.
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char((i * 7 + i / 4096) & 0xff);
    ::chmod(path.constData(), 0600);
    // Opened as 0600 whatever mode is asked for; the chmod just before lets a second call rewrite
    // a file that an earlier one left read-only. Its result is ignored, because the file often
    // does not exist yet.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // One write must take the whole content, and a short write counts as failure. An empty file
    // passes too, as 0 bytes written equals the size 0.
    const bool written = ::write(fd, content.constData(), size_t(size)) == ssize_t(size);
    const struct timespec times[2] = {timeOf(ns), timeOf(ns)};
    // Mode and time are set on the open descriptor after the data: the write would otherwise renew
    // the modification time, and fchmod() gives the exact mode where the one passed to open() is
    // cut by the umask.
    const bool set = ::fchmod(fd, mode) == 0 && ::futimens(fd, times) == 0;
    // close() stands first in the condition so that the descriptor is closed even when the write
    // or the settings failed.
    return ::close(fd) == 0 && written && set;
}

// Reads the whole file as bytes. A file that cannot be opened gives a marker text instead of an
// empty array, so it is not mistaken for an empty file.
QByteArray contentOf(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return QByteArray("(unreadable)");
    QByteArray content;
    char buffer[65536];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
        content.append(buffer, qsizetype(got));
    ::close(fd);
    return content;
}

// What a test notes about one path. The default values stand for "no file there", and the tests
// pass FileState() to seenOf() with that meaning.
struct FileState
{
    bool exists = false;
    bool isLink = false;
    qint64 sizeBytes = 0;
    qint64 modifiedNs = 0;
    mode_t mode = 0;
};

// Uses lstat(), so a symbolic link is described itself and not the file it points to; the link
// tests depend on this. When lstat() fails, for whatever reason, the state stays at its defaults
// with exists false.
FileState stateOf(const QByteArray& path)
{
    struct stat status = {};
    FileState state;
    if (::lstat(path.constData(), &status) != 0)
        return state;
    state.exists = true;
    state.isLink = S_ISLNK(status.st_mode);
    state.sizeBytes = status.st_size;
    state.modifiedNs = qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    // Keeps the permission bits with set-user-id, set-group-id and sticky, and drops the file
    // type, so that the value can be compared with a plain octal mode such as 0644.
    state.mode = status.st_mode & 07777;
    return state;
}

// The program's temporary files anywhere below folder.
QStringList temporariesBelow(const QByteArray& folder)
{
    // The result stays empty when the folder cannot be opened, so an empty list alone does not
    // prove that the folder was there to be searched.
    QStringList found;
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return found;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        // The name is tested before the kind of entry is known, so a folder or link with such a
        // name is reported as well as a file.
        if (IsOwnTemporaryName(name.constData(), size_t(name.size())))
            found << QString::fromLocal8Bit(folder + '/' + name);
        struct stat status = {};
        // lstat() keeps the search from descending through symbolic links: a link to a folder is
        // not S_ISDIR here, so the search stays inside the tree and cannot run in a circle.
        if (::lstat((folder + '/' + name).constData(), &status) == 0 && S_ISDIR(status.st_mode))
            found << temporariesBelow(folder + '/' + name);
    }
    ::closedir(dir);
    return found;
}

// Builds by hand the look at both files that a scan would have taken. Passing a state noted
// earlier, or FileState() for a missing file, is how the tests make that look out of date. It does
// not carry over isLink.
DestinationSeen seenOf(const FileState& destination, const FileState& source)
{
    DestinationSeen seen;
    seen.existed = destination.exists;
    seen.sizeBytes = destination.sizeBytes;
    seen.modifiedNs = destination.modifiedNs;
    seen.sourceSizeBytes = source.sizeBytes;
    seen.sourceModifiedNs = source.modifiedNs;
    return seen;
}

// A channel that passes everything on, and calls once after a number of
// bytes written (to break the connection in the middle of a file).
class BreakingChannel final : public ByteChannel
{
public:
    // The inner channel is held by reference and must outlive this object. The count is of bytes
    // handed to writeAll(), whatever they belong to, not of file data alone.
    BreakingChannel(ByteChannel& inner, qint64 after, std::function<void()> act)
        : m_inner(inner), m_left(after), m_act(std::move(act))
    {}

    MaybeFailure writeAll(const char* data, size_t size) override
    {
        // The bytes go out before they are counted, so act runs after the write that crosses the
        // limit. The caller gets the result of that write; what act broke shows at a later write
        // or read.
        MaybeFailure failure = m_inner.writeAll(data, size);
        m_left -= qint64(size);
        // Once the count has run out, m_left stays at or below zero for every later write.
        // Emptying m_act after the call is what keeps act from running a second time.
        if (m_left <= 0 && m_act) {
            m_act();
            m_act = nullptr;
        }
        return failure;
    }
    MaybeFailure readExactly(char* data, size_t size) override { return m_inner.readExactly(data, size); }

private:
    ByteChannel& m_inner;
    qint64 m_left;
    std::function<void()> m_act;
};

} // namespace

// The tests share one sshd, started in initTestCase(), but each makes its own temporary trees and
// its own session through open(). Paths given to FarFiles for the far side are relative to the
// session's root, while the near side takes full paths; the tests then look at both trees directly
// on the disk, as the far side is this same computer.
class FaultFarFilesTest : public QObject
{
    Q_OBJECT
public:
    // Qt Test calls this before it creates the application object. The test names hold Greek,
    // Japanese and Arabic letters, which QFile::encodeName() must turn into the same bytes as the
    // UTF-8 literals below.
    static void initMain() { TestEnvironment::isolateInUtf8Locale(); }

private:
    LoopbackSshd m_ssh;

    // A session on the far folder root, for one test.
    bool open(FarSession& session, const QByteArray& root)
    {
        const MaybeFailure failure = session.open(m_ssh.farFolder(root));
        // The reason is printed here because the callers wrap this in QVERIFY, which would report
        // no more than a false result.
        if (failure)
            qWarning("%s", qPrintable(failure->text));
        return !failure;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A skip in initTestCase() makes Qt Test pass over every test of the class, so a computer
        // where sshd cannot be started gives skips with a reason, not failures.
        if (!m_ssh.start())
            QSKIP(qPrintable(m_ssh.reason()));
    }

    void aFileTravelsWhole_data()
    {
        QTest::addColumn<bool>("put"); // false: get
        QTest::addColumn<QByteArray>("folder");
        QTest::addColumn<QByteArray>("name");
        // Qt Test requires each value in a row to have exactly the type of its column, hence the
        // qint64() and QByteArray() around the literals below.
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("mode");
        QTest::addColumn<qint64>("ns");
        const qint64 big = 5 * 1024 * 1024 + 3; // two frames of data
        const qint64 ns = BaseSeconds * 1000000000 + 123456789;
        for (const bool put : {true, false}) {
            const char* way = put ? "put" : "get";
            QTest::addRow("%s: empty, at the root", way)
                << put << QByteArray() << QByteArray("empty") << qint64(0) << 0644 << ns;
            QTest::addRow("%s: one byte, Greek", way)
                << put << QByteArray("Ελληνικά") << QByteArray("ένα.txt") << qint64(1) << 0600 << ns + 1;
            // The added nanoseconds carry into the next second: 123456789 + 999999998 is
            // 1123456787, so the time is 1700000001 seconds and 123456787 nanoseconds. A side that
            // rounds or loses the carry would be found out.
            QTest::addRow("%s: 5 MiB, Japanese, executable", way)
                << put << QByteArray("日本語/深い") << QByteArray("大きい.bin") << big << 0755
                << ns + 999999998;
            QTest::addRow("%s: Arabic, read-only", way)
                << put << QByteArray("عربي") << QByteArray("ملف.txt") << qint64(4097) << 0444 << ns + 7;
            // The byte e9 followed by a full stop is not valid UTF-8, so this name survives only
            // if it travels as bytes and is never turned into a QString on the way.
            QTest::addRow("%s: a name that is not UTF-8", way)
                << put << QByteArray("latin") << QByteArray("caf\xe9.txt") << qint64(10) << 0640 << ns + 3;
        }
    }

    void aFileTravelsWhole()
    {
        QFETCH(bool, put);
        QFETCH(QByteArray, folder);
        QFETCH(QByteArray, name);
        QFETCH(qint64, size);
        QFETCH(int, mode);
        QFETCH(qint64, ns);
        // The trees are declared before the removal guard below. Destruction runs in reverse
        // order, so the guard unlinks the two files by their byte names before the trees try to
        // remove their folders.
        TempTree nearTree;
        TempTree farTree;
        const QByteArray nearRoot = QFile::encodeName(nearTree.path());
        const QByteArray farRoot = QFile::encodeName(farTree.path());
        // An empty folder name means the root itself; the separator is added only for a real
        // folder, so that no path gets a double slash.
        const QByteArray farFolder = folder.isEmpty() ? farRoot : farRoot + '/' + folder;
        if (!folder.isEmpty())
            QVERIFY(QDir().mkpath(farTree.path(QString::fromUtf8(folder))));
        // A put starts from a file called "source", so the check of outcome.name below proves that
        // the answer names the destination and not the file that was read.
        const QByteArray from = put ? nearRoot + "/source" : farFolder + '/' + name;
        const QByteArray to = put ? farFolder + '/' + name : nearRoot + '/' + name;
        // A name that is not UTF-8 is more than the temporary folder's own removal can see.
        const auto removeFiles = qScopeGuard([&] {
            ::unlink(from.constData());
            ::unlink(to.constData());
        });
        QVERIFY(makeFile(from, size, mode_t(mode), ns));
        const FileState source = stateOf(from);

        FarSession session;
        QVERIFY(open(session, farRoot));
        FarFiles files(session.channel());
        // The look says that no destination existed at the scan, which is true here, so the check
        // for later changes must let the copy through.
        const DestinationSeen seen = seenOf(FileState(), source);
        const FarFiles::Outcome outcome =
            put ? files.put(from, folder, name, &seen) : files.get(folder, name, nearRoot, name, &seen);
        QVERIFY2(outcome.ok(), qPrintable(outcome.failure->text));
        QCOMPARE(outcome.sizeBytes, size);
        QCOMPARE(outcome.name, name);
        const FarFiles::Outcome finished = files.finish();
        QVERIFY2(finished.ok(), qPrintable(finished.failure->text));

        const FileState copy = stateOf(to);
        QVERIFY(copy.exists && !copy.isLink);
        QCOMPARE(copy.sizeBytes, size);
        QCOMPARE(copy.modifiedNs, ns);
        QCOMPARE(int(copy.mode), mode);
        QVERIFY(contentOf(to) == contentOf(from));
        QCOMPARE(temporariesBelow(nearRoot), QStringList());
        QCOMPARE(temporariesBelow(farRoot), QStringList());
    }

    void aDestinationChangedSinceTheScanIsNotReplaced_data()
    {
        QTest::addColumn<bool>("put");
        QTest::addColumn<bool>("seenThere"); // false: the scan saw no file there
        QTest::newRow("put over a file saved since") << true << true;
        QTest::newRow("put where a file was made since") << true << false;
        QTest::newRow("get over a file saved since") << false << true;
        QTest::newRow("get where a file was made since") << false << false;
    }

    void aDestinationChangedSinceTheScanIsNotReplaced()
    {
        QFETCH(bool, put);
        QFETCH(bool, seenThere);
        TempTree nearTree;
        TempTree farTree;
        const QByteArray nearRoot = QFile::encodeName(nearTree.path());
        const QByteArray farRoot = QFile::encodeName(farTree.path());
        const QByteArray from = (put ? nearRoot : farRoot) + "/file.txt";
        const QByteArray to = (put ? farRoot : nearRoot) + "/file.txt";
        QVERIFY(makeFile(from, 100, 0644, BaseSeconds * 1000000000));
        // What the scan saw there, then what was saved there after it.
        QVERIFY(makeFile(to, 50, 0644, (BaseSeconds - 100) * 1000000000));
        // The scan's look is 50 bytes at 100 seconds before the base time; the file is then
        // rewritten with 60 bytes at 100 seconds after it. Size and time both differ from the
        // look, and the rewritten file is newer than the source.
        const FileState scanned = stateOf(to);
        QVERIFY(makeFile(to, 60, 0644, (BaseSeconds + 100) * 1000000000));
        const FileState saved = stateOf(to);
        const QByteArray savedContent = contentOf(to);
        // With seenThere false the look claims that nothing existed, so the file now in place must
        // count as made since the scan.
        const DestinationSeen seen = seenOf(seenThere ? scanned : FileState(), stateOf(from));

        FarSession session;
        QVERIFY(open(session, farRoot));
        FarFiles files(session.channel());
        const FarFiles::Outcome outcome = put ? files.put(from, "", "file.txt", &seen)
                                              : files.get("", "file.txt", nearRoot, "file.txt", &seen);
        QVERIFY(!outcome.ok());
        QVERIFY2(outcome.failure->text.contains(QStringLiteral("changed after the scan")),
                 qPrintable(outcome.failure->text));
        // Size, time and content are compared with the second save, so a refusal that came only
        // after touching the file would still fail the test.
        const FileState after = stateOf(to);
        QCOMPARE(after.sizeBytes, saved.sizeBytes);
        QCOMPARE(after.modifiedNs, saved.modifiedNs);
        QCOMPARE(contentOf(to), savedContent);
        QCOMPARE(temporariesBelow(nearRoot), QStringList());
        QCOMPARE(temporariesBelow(farRoot), QStringList());
        // The conversation goes on: the same file without the stale look goes.
        const DestinationSeen now = seenOf(saved, stateOf(from));
        // Sent through the same FarFiles object with a look that matches the 60-byte file, so the
        // replacement is now allowed. It shows both that the refusal left the channel in step and
        // that the stale look was the cause.
        const FarFiles::Outcome again = put ? files.put(from, "", "file.txt", &now)
                                            : files.get("", "file.txt", nearRoot, "file.txt", &now);
        QVERIFY2(again.ok(), qPrintable(again.failure->text));
        QCOMPARE(contentOf(to), contentOf(from));
    }

    void aLinkAtTheDestinationIsRefused_data()
    {
        QTest::addColumn<bool>("put");
        QTest::addColumn<bool>("seen");
        QTest::newRow("put, seen") << true << true;
        QTest::newRow("put, nothing seen") << true << false;
        QTest::newRow("get, seen") << false << true;
        QTest::newRow("get, nothing seen") << false << false;
    }

    void aLinkAtTheDestinationIsRefused()
    {
        QFETCH(bool, put);
        QFETCH(bool, seen);
        TempTree nearTree;
        TempTree farTree;
        TempTree outside;
        const QByteArray nearRoot = QFile::encodeName(nearTree.path());
        const QByteArray farRoot = QFile::encodeName(farTree.path());
        // The link's target lies in a third tree, outside both folders of the copy, so that
        // writing through the link would be seen there.
        const QByteArray target = QFile::encodeName(outside.path()) + "/elsewhere.txt";
        QVERIFY(makeFile(target, 20, 0644, BaseSeconds * 1000000000));
        const QByteArray from = (put ? nearRoot : farRoot) + "/file.txt";
        const QByteArray to = (put ? farRoot : nearRoot) + "/file.txt";
        QVERIFY(makeFile(from, 100, 0644, (BaseSeconds + 5) * 1000000000));
        QCOMPARE(::symlink(target.constData(), to.constData()), 0);
        // The look describes the link itself and matches what is in place. The refusal must
        // therefore come from the destination being a link, not from a difference to the scan.
        const FileState link = stateOf(to);
        const DestinationSeen look = seenOf(link, stateOf(from));

        FarSession session;
        QVERIFY(open(session, farRoot));
        FarFiles files(session.channel());
        // A null look means that no earlier state is given to compare with; the link must be
        // refused even then.
        const DestinationSeen* given = seen ? &look : nullptr;
        const FarFiles::Outcome outcome = put ? files.put(from, "", "file.txt", given)
                                              : files.get("", "file.txt", nearRoot, "file.txt", given);
        QVERIFY(!outcome.ok());
        QVERIFY2(outcome.failure->text.contains(QStringLiteral("symbolic link")),
                 qPrintable(outcome.failure->text));
        QVERIFY(stateOf(to).isLink);
        // The target had 20 bytes and the source has 100, so an unchanged size shows that the link
        // was not written through.
        QCOMPARE(stateOf(target).sizeBytes, qint64(20));
        QCOMPARE(temporariesBelow(nearRoot), QStringList());
        QCOMPARE(temporariesBelow(farRoot), QStringList());
    }

    void pathsOutsideTheFolderAreRefused_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QByteArray>("folder");
        QTest::addColumn<QByteArray>("name");
        for (const char* request : {"put", "get", "remove", "move from", "move to", "make folder"}) {
            QTest::addRow("%s: parent", request) << request << QByteArray("..") << QByteArray("x");
            // This path goes down into a folder that exists and then up twice, ending one level
            // above the root. It does not begin with "..", so looking at the first part alone
            // would not catch it.
            QTest::addRow("%s: below and up", request)
                << request << QByteArray("sub/../..") << QByteArray("x");
            QTest::addRow("%s: absolute", request) << request << QByteArray("/tmp") << QByteArray("x");
            QTest::addRow("%s: through a link", request)
                << request << QByteArray("toOutside") << QByteArray("x");
            // Making a folder takes one path and no separate name, so this row would have nothing
            // to test for that request.
            if (QByteArray(request) != "make folder")
                QTest::addRow("%s: a name that climbs", request)
                    << request << QByteArray("sub") << QByteArray("..");
        }
    }

    void pathsOutsideTheFolderAreRefused()
    {
        QFETCH(QString, request);
        QFETCH(QByteArray, folder);
        QFETCH(QByteArray, name);
        TempTree nearTree;
        TempTree farTree;
        TempTree outside;
        const QByteArray nearRoot = QFile::encodeName(nearTree.path());
        const QByteArray farRoot = QFile::encodeName(farTree.path());
        const QByteArray outsideRoot = QFile::encodeName(outside.path());
        QVERIFY(QDir().mkpath(QFile::decodeName(farRoot + "/sub")));
        QVERIFY(makeFile(farRoot + "/sub/inside.txt", 5, 0644, BaseSeconds * 1000000000));
        QVERIFY(makeFile(nearRoot + "/source.txt", 5, 0644, BaseSeconds * 1000000000));
        // The file outside is named x, like the name in most rows. Through the link, a get, remove
        // or move would thus find a real file, so a missing file cannot be the reason for the
        // failure.
        QVERIFY(makeFile(outsideRoot + "/x", 5, 0644, BaseSeconds * 1000000000));
        QCOMPARE(::symlink(outsideRoot.constData(), (farRoot + "/toOutside").constData()), 0);
        const FileState outsideBefore = stateOf(outsideRoot + "/x");

        FarSession session;
        QVERIFY(open(session, farRoot));
        FarFiles files(session.channel());
        FarFiles::Outcome outcome;
        if (request == QLatin1String("put"))
            outcome = files.put(nearRoot + "/source.txt", folder, name);
        else if (request == QLatin1String("get"))
            outcome = files.get(folder, name, nearRoot, "fetched");
        else if (request == QLatin1String("remove"))
            outcome = files.remove(folder, name);
        else if (request == QLatin1String("move from"))
            outcome = files.move(folder, name, "sub", "moved");
        else if (request == QLatin1String("move to"))
            outcome = files.move("sub", "inside.txt", folder, name);
        else
            outcome = files.makeFolder(folder + "/made");
        // The text is checked as well as the failure, because a request may also fail for an
        // ordinary reason, such as a folder that does not exist.
        QVERIFY(!outcome.ok());
        QVERIFY2(outcome.failure->text.contains(QStringLiteral("not inside")),
                 qPrintable(outcome.failure->text));
        // Nothing outside changed, nothing inside moved, nothing was fetched.
        const FileState outsideAfter = stateOf(outsideRoot + "/x");
        QVERIFY(outsideAfter.exists);
        QCOMPARE(outsideAfter.modifiedNs, outsideBefore.modifiedNs);
        // The listing must still hold x alone, which covers a put, a move or a new folder that
        // arrived outside under another name.
        QCOMPARE(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"x"});
        QVERIFY(stateOf(farRoot + "/sub/inside.txt").exists);
        QVERIFY(!stateOf(nearRoot + "/fetched").exists);
        // The conversation goes on.
        const FarFiles::Outcome next = files.put(nearRoot + "/source.txt", "sub", "next.txt");
        QVERIFY2(next.ok(), qPrintable(next.failure->text));
        QCOMPARE(contentOf(farRoot + "/sub/next.txt"), contentOf(nearRoot + "/source.txt"));
    }

    void removeAndMoveTakeOnlyTheFileSeen_data()
    {
        QTest::addColumn<bool>("move");  // false: remove
        QTest::addColumn<bool>("stale"); // the file changed since it was seen
        QTest::addColumn<bool>("taken"); // the place it moves to holds a file
        QTest::newRow("remove the file seen") << false << false << false;
        QTest::newRow("keep a file changed since") << false << true << false;
        QTest::newRow("move the file seen into a new folder") << true << false << false;
        QTest::newRow("keep a file changed since in place") << true << true << false;
        QTest::newRow("never move over another file") << true << false << true;
    }

    void removeAndMoveTakeOnlyTheFileSeen()
    {
        QFETCH(bool, move);
        QFETCH(bool, stale);
        QFETCH(bool, taken);
        TempTree farTree;
        const QByteArray farRoot = QFile::encodeName(farTree.path());
        QVERIFY(QDir().mkpath(QFile::decodeName(farRoot + "/a")));
        QVERIFY(makeFile(farRoot + "/a/file.txt", 30, 0644, BaseSeconds * 1000000000));
        // Removing and moving have no second file to compare, so the source half of the look is
        // filled from an empty FileState.
        DestinationSeen seen = seenOf(stateOf(farRoot + "/a/file.txt"), FileState());
        // One nanosecond is the smallest difference possible, and the size stays at 30 bytes. A
        // comparison in whole seconds, or by size alone, would take the file and fail the test.
        if (stale)
            seen.modifiedNs -= 1;
        // Without this, b/c does not exist at all, and the plain move must create both levels
        // itself.
        if (taken) {
            QVERIFY(QDir().mkpath(QFile::decodeName(farRoot + "/b/c")));
            QVERIFY(makeFile(farRoot + "/b/c/moved.txt", 7, 0644, BaseSeconds * 1000000000));
        }
        FarSession session;
        QVERIFY(open(session, farRoot));
        FarFiles files(session.channel());
        const FarFiles::Outcome outcome = move ? files.move("a", "file.txt", "b/c", "moved.txt", &seen)
                                               : files.remove("a", "file.txt", &seen);
        // The request may succeed only when the file is as it was seen and the new place is free;
        // in the other rows the file must still be at a/file.txt.
        const bool done = !stale && !taken;
        QVERIFY2(outcome.ok() == done, qPrintable(outcome.failure ? outcome.failure->text : QString()));
        QCOMPARE(stateOf(farRoot + "/a/file.txt").exists, !done);
        // Three outcomes are told apart by size: 7 bytes is the file that already held the place,
        // 30 is the moved file, and 0 is what stateOf() gives when nothing is there, as after a
        // refused stale move.
        if (move)
            QCOMPARE(stateOf(farRoot + "/b/c/moved.txt").sizeBytes, taken  ? qint64(7)
                                                                    : done ? qint64(30)
                                                                           : 0);
        QVERIFY(files.finish().ok());
    }

    void sshKilledInTheMiddleOfAPutLeavesNoTemporary()
    {
        TempTree nearTree;
        TempTree farTree;
        const QByteArray nearRoot = QFile::encodeName(nearTree.path());
        const QByteArray farRoot = QFile::encodeName(farTree.path());
        // Four times the 16 MiB after which the connection is cut, so most of the file is still
        // unsent when ssh goes.
        const qint64 size = 64 * 1024 * 1024;
        QVERIFY(makeFile(nearRoot + "/big.bin", size, 0644, (BaseSeconds + 10) * 1000000000));
        QVERIFY(makeFile(farRoot + "/big.bin", 1000, 0644, BaseSeconds * 1000000000));
        const FileState before = stateOf(farRoot + "/big.bin");
        const QByteArray beforeContent = contentOf(farRoot + "/big.bin");
        const DestinationSeen seen = seenOf(before, stateOf(nearRoot + "/big.bin"));

        FarSession session;
        QVERIFY(open(session, farRoot));
        bool temporarySeen = false;
        // Once a good part of the file is on its way, and the far side is
        // writing it, ssh goes.
        BreakingChannel breaking(session.channel(), 16 * 1024 * 1024, [&] {
            // Looks up to 3000 times, 10 ms apart, so for about 30 seconds or somewhat more. This
            // runs inside writeAll(), so the put sends nothing further meanwhile and cannot
            // complete before the kill.
            for (int look = 0; look < 3000 && !temporarySeen; ++look) {
                temporarySeen = !temporariesBelow(farRoot).isEmpty();
                if (!temporarySeen)
                    ::usleep(10000);
            }
            ::kill(pid_t(session.processId()), SIGKILL);
        });
        // Built on the breaking channel, not on the session's own, so that each byte it writes is
        // counted. The session stays open underneath and supplies the process to kill.
        FarFiles files(breaking);
        const FarFiles::Outcome outcome = files.put(nearRoot + "/big.bin", "", "big.bin", &seen);
        // Without this check the test could pass for the wrong reason: if no temporary file had
        // ever been made, finding none afterwards would prove nothing.
        QVERIFY(temporarySeen);
        QVERIFY(!outcome.ok());
        // The far side notices the end of its input and leaves.
        QTRY_VERIFY_WITH_TIMEOUT(m_ssh.sessionProcesses().isEmpty(), 60000);
        // Looked for only once the processes of the session are gone, since until then the far
        // side may still be removing its file.
        QCOMPARE(temporariesBelow(farRoot), QStringList());
        const FileState after = stateOf(farRoot + "/big.bin");
        QCOMPARE(after.sizeBytes, before.sizeBytes);
        QCOMPARE(after.modifiedNs, before.modifiedNs);
        QCOMPARE(contentOf(farRoot + "/big.bin"), beforeContent);
        // Every later request fails with the same reason, at once.
        const FarFiles::Outcome later = files.makeFolder("later");
        QVERIFY(!later.ok());
        // The failure is kept by the FarFiles object: a new request on the broken conversation
        // gives the first reason again, not a different message of its own.
        QCOMPARE(later.failure->text, outcome.failure->text);
    }

    void manySmallFilesArriveWithoutWaitingForEachAnswer()
    {
        TempTree nearTree;
        TempTree farTree;
        const QByteArray nearRoot = QFile::encodeName(nearTree.path());
        const QByteArray farRoot = QFile::encodeName(farTree.path());
        const int count = 500;
        for (int i = 0; i < count; ++i)
            QVERIFY(makeFile(nearRoot + "/f" + QByteArray::number(i), i % 37, 0640,
                             BaseSeconds * 1000000000 + i));
        FarSession session;
        QVERIFY(open(session, farRoot));
        // The second argument limits how many requests may be waiting for an answer; mostInFlight
        // is checked against the same 32 at the end.
        FarFiles files(session.channel(), 32);
        QList<QByteArray> answered;
        QStringList failures;
        size_t mostInFlight = 0;
        // Queued ahead of the puts, which need this folder. Nobody waits for its answer here, so
        // the test relies on the far side handling requests in the order they were sent.
        files.queueMakeFolder("many/below", [&](const FarFiles::Outcome& outcome) {
            if (!outcome.ok())
                failures << outcome.failure->text;
        });
        for (int i = 0; i < count; ++i) {
            const QByteArray name = "f" + QByteArray::number(i);
            files.queuePut(nearRoot + '/' + name, "many/below", name, nullptr,
                           [&answered, &failures](const FarFiles::Outcome& outcome) {
                               answered << outcome.name;
                               if (!outcome.ok())
                                   failures << outcome.failure->text;
                           });
            // Sampled after each request is queued. A peak of 1 would mean that each put waited
            // for its own answer, and a peak above 32 that the limit was not kept.
            mostInFlight = std::max(mostInFlight, files.inFlight());
        }
        // Answers still outstanding are collected here and the conversation is ended next; only
        // after that are the lists filled by the callbacks complete enough to compare.
        QVERIFY(!files.wait());
        QVERIFY(files.finish().ok());
        QCOMPARE(failures, QStringList());
        // The window was full, not one request at a time.
        QCOMPARE(mostInFlight, size_t(32));
        QCOMPARE(answered.size(), count);
        for (int i = 0; i < count; ++i) {
            const QByteArray name = "f" + QByteArray::number(i);
            // The position in the list is the order of the answers, so the tenth answer must be
            // for f9.
            QCOMPARE(answered.at(i), name);
            const FileState copy = stateOf(farRoot + "/many/below/" + name);
            QCOMPARE(copy.sizeBytes, qint64(i % 37));
            QCOMPARE(copy.modifiedNs, BaseSeconds * 1000000000 + i);
            QCOMPARE(int(copy.mode), 0640);
        }
        // QDir::count() includes "." and ".." under the default filter, so 500 files give 502.
        QCOMPARE(QDir(farTree.path(QStringLiteral("many/below"))).count(), uint(count + 2));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The include after it brings in
// the moc output, which a Q_OBJECT class defined in a .cpp file requires.
QTEST_GUILESS_MAIN(FaultFarFilesTest)
#include "tst_fault_farfiles.moc"
