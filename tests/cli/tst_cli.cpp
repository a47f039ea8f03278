// velmora-cli run as a user runs it: the real executable on temporary trees,
// checked by its output, its JSON and its exit code.
#include "CliRunner.h"
#include "DeepTree.h"
#include "FaultSupport.h"
#include "TempTree.h"
#include "TestEnvironment.h"
#include "TreeSnapshot.h"
#include "profile/ProfileEntry.h"
#include "profile/ProfileTrust.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

// What is given to a command as its profile, besides a profile.
enum class NotAProfile {
    TextFile,       // 100 bytes of text
    DamagedProfile, // one whole entry and a byte more: 1227 bytes
    Device,         // a character device node
    Pipe,           // a named pipe (FIFO)
    Folder,
};
// QFETCH and addColumn carry values in a QVariant, which needs the enum known to Qt's meta-type
// system. The macro has to stand at global scope, so the enum is declared outside the anonymous
// namespace below.
Q_DECLARE_METATYPE(NotAProfile)

namespace {

// Both are seconds since 1970 in UTC. They lie 100,000,000 seconds apart, a little over three
// years, so no rounding of file times can blur which of two files is the newer one.
constexpr qint64 Old = 1600000000; // 2020-09-13
constexpr qint64 New = 1700000000; // 2023-11-14

// Lists the profile through the tool itself. The exit code is not looked at here, and an absent
// field gives an empty array, so a caller should check the size before it takes an element.
QJsonArray entriesOf(const QString& profile)
{
    return runCli({QStringLiteral("entries"), profile, QStringLiteral("--json")})
        .json()
        .value(QStringLiteral("entries"))
        .toArray();
}

// A run that meets no wait ends long before this.
constexpr int ShortTimeoutMs = 20000;

// Makes the thing at path; false with the reason when this machine cannot.
bool make(NotAProfile kind, const QString& path, QString* reason)
{
    // mknod, mkfifo and mkdir take bytes, so the path is turned into the file system's encoding
    // once, for the cases below that call the system directly.
    const QByteArray native = QFile::encodeName(path);
    switch (kind) {
    case NotAProfile::TextFile: {
        QFile file(path);
        // 99 letters and a newline make the 100 bytes that the refusal in
        // editingRefusesWhatIsNotAProfile_data names. The write is buffered: the file object's
        // destructor flushes it at the return, before a tool is started on the path.
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(99, 'x') + '\n') != 100) {
            *reason = file.errorString();
            return false;
        }
        return true;
    }
    case NotAProfile::DamagedProfile: {
        // One whole entry takes 1226 bytes, and the byte appended below makes 1227. The entry
        // itself still reads well; it is the remainder of one byte that shows the damage.
        addEntry(path, QStringLiteral("/a"), QStringLiteral("/b"));
        QFile file(path);
        if (!file.open(QIODevice::Append) || file.write("!") != 1) {
            *reason = file.errorString();
            return false;
        }
        return true;
    }
    case NotAProfile::Device:
        // The null device's numbers: reading or writing it harms nothing.
        if (::mknod(native.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
            *reason = QStringLiteral("making a device node needs root (CAP_MKNOD): %1")
                          .arg(QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        return true;
    // Opening a FIFO to read blocks until a writer comes, and here none ever does. A tool that
    // opened it would hang, which is why the callers run with ShortTimeoutMs and check that the
    // run finished.
    case NotAProfile::Pipe:
        if (::mkfifo(native.constData(), 0644) != 0) {
            *reason = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        return true;
    case NotAProfile::Folder:
        if (::mkdir(native.constData(), 0755) != 0) {
            *reason = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        return true;
    }
    // Each case above returns, so this is reached only by a value outside the enum. The reason is
    // then left unset.
    return false;
}

// What a change to the file at path would alter: its kind, identity, size and
// times to the nanosecond (the content is in the tree's snapshot).
QByteArray identity(const QString& path)
{
    struct stat st
    {
    };
    // lstat, not stat: a link at the path is described itself, not what it points to. A failure
    // gives text that begins with "missing: ", which can never equal the digits of a real record,
    // so a file that vanished shows up as a difference.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QByteArray("missing: ") + std::strerror(errno);
    // The change time is in the record because a program cannot simply set it back: a file
    // rewritten with the same bytes and its old modification time still differs here. The access
    // time is left out, so a tool may read the file without failing the comparison.
    return QByteArray::number(st.st_mode) + ' ' + QByteArray::number(quint64(st.st_ino)) + ' ' +
           QByteArray::number(quint64(st.st_rdev)) + ' ' + QByteArray::number(qint64(st.st_size)) + ' ' +
           QByteArray::number(qint64(st.st_mtim.tv_sec)) + '.' + QByteArray::number(st.st_mtim.tv_nsec) +
           ' ' + QByteArray::number(qint64(st.st_ctim.tv_sec)) + '.' + QByteArray::number(st.st_ctim.tv_nsec);
}

// The exact bytes a JSON object gives a script for a path field: its
// byte-exact form when it has one, else its text.
QByteArray exactBytes(const QJsonObject& object, const QString& key)
{
    // The twin of a field has the field's own name with "Bytes" after it: "name" has "nameBytes",
    // "from" has "fromBytes".
    const QJsonValue bytes = object.value(key + QStringLiteral("Bytes"));
    if (bytes.isUndefined())
        return object.value(key).toString().toUtf8();
    // By default Qt skips characters that are not base64, and a garbled value would still decode
    // to something. With this option it becomes an error instead.
    const auto decoded =
        QByteArray::fromBase64Encoding(bytes.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // A value that does not decode comes back as a marked text, so that the caller's comparison
    // fails and prints what the document held.
    return decoded ? *decoded : QByteArray("not base64: ") + bytes.toString().toLatin1();
}

// Checks one path field of a JSON object against the bytes it stands for: a
// byte-exact form beside it exactly when those bytes are not valid UTF-8.
void checkPathField(const QJsonObject& object, const QString& key, const QByteArray& expected)
{
    // A failed QCOMPARE returns from this helper only. Qt Test has recorded the failure by then,
    // but the calling test goes on with its next line.
    QCOMPARE(exactBytes(object, key), expected);
    // For the bytes caf\xe9.txt the check for UTF-8 is false, so nameBytes must be there; for
    // caf\xc3\xa9.txt it is true, and nameBytes must be absent.
    QCOMPARE(object.contains(key + QStringLiteral("Bytes")), !QByteArrayView(expected).isValidUtf8());
    // The readable text stays beside it.
    QCOMPARE(object.value(key).toString(), QFile::decodeName(expected));
}

// Output whose last line, a summary, ends with the time taken (", 2.1 s"),
// with that time removed so that the rest can be compared; output without
// it is marked so that no comparison holds.
QByteArray withoutTime(const QByteArray& out)
{
    // Asks for exactly one digit after the point and for the newline at the end. "0 errors, 2.1
    // s\n" becomes "0 errors\n": the newline is matched as well, and the replacement puts it back.
    // The expression is static, so it is compiled once.
    static const QRegularExpression time(QStringLiteral(", \\d+\\.\\d s\\n$"));
    QString text = QString::fromUtf8(out);
    if (!text.contains(time))
        return "no time at the end: " + out;
    return text.replace(time, QStringLiteral("\n")).toUtf8();
}

// Keeps the order of the rows. A row without a name gives an empty string rather than being left
// out, so the result has as many elements as the array had rows.
QStringList names(const QJsonArray& rows)
{
    QStringList result;
    for (const QJsonValue& row : rows)
        result << row.toObject().value(QStringLiteral("name")).toString();
    return result;
}

} // namespace

// Runs the tool as a separate process, through runCli or, where the test must act while it runs,
// startCli, and checks exit code, output streams and files. A method ending in _data fills a
// table; Qt Test then calls the method of the same name once for each row, with init() before it.
// The codes expected are 0 for done, 1 for a run that left something undone or met damage, 2 for
// refused input, and 128 plus the signal's number for a stopped run.
class CliTest : public QObject
{
    Q_OBJECT
public:
    // Qt Test calls a static initMain before it creates the application object, so the isolation
    // is in place before the first test and before Qt itself starts up.
    static void initMain() { TestEnvironment::isolate(); }

private:
    // Holds the tree of the current row. init() replaces it, which destroys the tree of the row
    // before, so nothing a test wrote reaches the next one.
    std::unique_ptr<TempTree> m_tree;
    // A path only: the file does not exist until a test writes it, by addEntry, by the tool or by
    // hand.
    QString m_profile;

    // Two folders, src and dst, in one profile: a.txt only at the source,
    // b.txt newer at the target, c.txt the same on both sides.
    void makePair()
    {
        // The contents are 5, 5, 6 and twice 4 bytes long. jsonGivesByteTotalsBesideTheKB adds
        // these sizes up, so a changed text changes its expected totals too.
        m_tree->write(QStringLiteral("src/a.txt"), "alpha", New);
        m_tree->write(QStringLiteral("src/sub/b.txt"), "old b", Old);
        m_tree->write(QStringLiteral("dst/sub/b.txt"), "new b!", New);
        m_tree->write(QStringLiteral("src/c.txt"), "same", Old);
        m_tree->write(QStringLiteral("dst/c.txt"), "same", Old);
        // The entry lets files travel both ways; syncCopiesAndReportsWithExitZero depends on that
        // when it expects a.txt at the target and the newer b.txt back at the source.
        addEntry(m_profile, m_tree->path("src"), m_tree->path("dst"));
    }

private Q_SLOTS:
    void init()
    {
        // The new tree is made before the old one is destroyed, since the right-hand side is
        // evaluated first; the two therefore never share a path.
        m_tree = std::make_unique<TempTree>();
        // The profile lies inside the tree, so a snapshot of the tree also covers the profile.
        // relativeProfileIsNamedByItsFullPath cuts four characters off this name and needs the
        // ending to stay that long.
        m_profile = m_tree->path(QStringLiteral("daily.pfl"));
    }

    // Looks for a few fixed pieces, so that the wording around them may change. The full list of
    // options of each command is held against the manual page in manualPageMatchesTheHelp.
    void helpAndVersion()
    {
        const CliRun help = runCli({QStringLiteral("--help")});
        QCOMPARE(help.exitCode, 0);
        QVERIFY(help.out.contains("copy-all PROFILE"));
        QVERIFY(help.out.contains("Exit codes"));
        const CliRun commandHelp = runCli({QStringLiteral("sync"), QStringLiteral("--help")});
        QCOMPARE(commandHelp.exitCode, 0);
        QVERIFY(commandHelp.out.startsWith("Usage: velmora-cli sync [options] PROFILE"));
        QVERIFY(commandHelp.out.contains("--dry-run"));
        const CliRun version = runCli({QStringLiteral("--version")});
        QCOMPARE(version.exitCode, 0);
        QVERIFY(version.out.startsWith("velmora-cli "));
    }

    // The messages are pieces to be found in stderr, not whole lines. No x.pfl is ever made, so
    // the rows that expect a complaint about an option or a missing argument also show that the
    // arguments are judged before the profile is opened.
    void badInputIsOneClearLineAndExitTwo_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("message");
        // A call without a command gets the usage text as an error: on stderr, with stdout empty
        // and exit code 2, unlike --help, which prints to stdout and exits 0.
        QTest::newRow("no command") << QStringList{} << QByteArray("Usage: velmora-cli");
        QTest::newRow("unknown command")
            << QStringList{"frobnicate"} << QByteArray("unknown command 'frobnicate'");
        QTest::newRow("missing profile")
            << QStringList{"scan", "/nonexistent/x.pfl"}
            << QByteArray("cannot open profile '/nonexistent/x.pfl': No such file");
        QTest::newRow("profile is a folder")
            << QStringList{"entries", "/tmp"} << QByteArray("it is a folder");
        QTest::newRow("unknown option")
            << QStringList{"scan", "x.pfl", "--frob"}
            << QByteArray("unknown option '--frob'; try 'velmora-cli scan --help'");
        QTest::newRow("no profile") << QStringList{"sync"} << QByteArray("'sync' takes 1 argument");
        QTest::newRow("copy-all without direction")
            << QStringList{"copy-all", "x.pfl"} << QByteArray("exactly one of --to-target and --to-source");
        QTest::newRow("add-entry without folders") << QStringList{"add-entry", "x.pfl", "--source", "/a"}
                                                   << QByteArray("needs --source DIR and --target DIR");
    }

    void badInputIsOneClearLineAndExitTwo()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, message);
        // The run starts in a fresh temporary folder, so that the relative name x.pfl cannot by
        // chance meet a file of that name where the tests were started.
        const CliRun run = runCli(arguments, {.workingFolder = m_tree->path()});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(message), run.err.constData());
        // Nothing on stdout, so that a script reading it does not take an error for a result.
        QVERIFY(run.out.isEmpty());
    }

    void entryNumbersOutOfRange()
    {
        // With one entry in the profile the valid numbers are 1 to 1: 2 and 5 lie above, 0 lies
        // below because entries count from 1, and x is no number. They all get the same answer,
        // which names how many entries there are.
        makePair();
        for (const QStringList& arguments :
             {QStringList{"scan", m_profile, "--entry", "2"}, QStringList{"scan", m_profile, "--entry", "0"},
              QStringList{"remove-entry", m_profile, "5"},
              QStringList{"copy-all", m_profile, "--to-target", "--entry", "x"}}) {
            const CliRun run = runCli(arguments);
            QCOMPARE(run.exitCode, 2);
            QVERIFY2(run.err.contains("the profile has 1 entry"), run.err.constData());
        }
    }

    void damagedProfileEndsWithExitOne_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QByteArray>("damage"); // appended to a whole profile; "NUL": a folder with a NUL
        QTest::addColumn<QString>("notice");
        // "stray" is 5 bytes long, hence the number in the notice: 1226 + 5 = 1231 bytes, one
        // whole entry and 5 bytes left over. Another word for the damage needs another number
        // here.
        const QString cut = QStringLiteral("ends with 5 bytes that are not a whole entry");
        const QString nul = QStringLiteral("is damaged: a folder holds a NUL character");
        const std::vector<QStringList> commands = {
            {QStringLiteral("entries")},
            {QStringLiteral("entries"), QStringLiteral("--json")},
            {QStringLiteral("scan")},
            {QStringLiteral("scan"), QStringLiteral("--json")},
            {QStringLiteral("sync"), QStringLiteral("--json")},
            {QStringLiteral("copy-all"), QStringLiteral("--to-target"), QStringLiteral("--json")},
        };
        // Six commands with two kinds of damage each make twelve rows. The row names are put
        // together at run time, so they go through addRow, which formats like printf.
        for (const QStringList& command : commands) {
            const QByteArray c = command.join(QLatin1Char(' ')).toUtf8();
            QTest::addRow("%s, cut short", c.constData()) << command << QByteArray("stray") << cut;
            QTest::addRow("%s, a NUL in a folder", c.constData()) << command << QByteArray("NUL") << nul;
        }
    }

    // What is left of a damaged profile is still read and run, and the exit
    // code, stderr and the JSON document all say that it is damaged.
    void damagedProfileEndsWithExitOne()
    {
        QFETCH(QStringList, command);
        QFETCH(QByteArray, damage);
        QFETCH(QString, notice);
        // Writes the whole entry that must survive the damage. The damage is appended after it,
        // and the checks at the end look for this entry's folder and its a.txt.
        makePair();
        if (damage == "NUL") {
            // A record another program wrote: the target folder holds a NUL.
            ProfileEntry entry;
            entry.source = m_tree->path("src");
            entry.target = m_tree->path("dst") + QChar::Null + QStringLiteral("x");
            // The marker word is replaced by a complete second entry. The file's length is then a
            // whole number of entries, so only the content of the folder field can reveal the
            // damage.
            damage = entry.toRecord();
        }
        QFile file(m_profile);
        QVERIFY(file.open(QIODevice::Append));
        QCOMPARE(file.write(damage), damage.size());
        // Closed before the tool starts: QFile buffers its writes, and the tool could otherwise
        // read the profile without the damage.
        file.close();

        // The profile goes right after the command word: {"scan", "--json"} becomes {"scan",
        // profile, "--json"}.
        command.insert(1, m_profile);
        const CliRun run = runCli(command);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(notice.toUtf8()), run.err.constData());
        // The same notice has to stand in the document as on stderr, for a script that reads only
        // one of them. Exactly one is expected, so a damage told twice fails as well.
        if (command.contains(QStringLiteral("--json"))) {
            const QJsonObject doc = run.json();
            QCOMPARE(doc.value(QStringLiteral("exitCode")).toInt(), 1);
            const QJsonArray notices = doc.value(QStringLiteral("notices")).toArray();
            QCOMPARE(notices.size(), 1);
            QVERIFY2(notices[0].toString().contains(notice), qPrintable(notices[0].toString()));
        }
        // The whole entry before the damage was still read, and run.
        if (command.front() == QLatin1String("entries"))
            QVERIFY(run.out.contains(m_tree->path("src").toUtf8()));
        // The commands that copy must have gone on with the first entry: its a.txt exists only at
        // the source at the start, so finding it at the target proves the run.
        if (command.front() == QLatin1String("sync") || command.front() == QLatin1String("copy-all"))
            QCOMPARE(m_tree->read(QStringLiteral("dst/a.txt")), QByteArray("alpha"));
    }

    // A whole profile gives no notice and exits 0, in text and in JSON.
    void wholeProfileHasNoNotice()
    {
        // The counterpart of damagedProfileEndsWithExitOne, with the same folders and no damage.
        // The scan finds files to copy and still exits 0: work to do is not trouble.
        makePair();
        const CliRun listed = runCli({QStringLiteral("entries"), m_profile, QStringLiteral("--json")});
        QCOMPARE(listed.exitCode, 0);
        QVERIFY2(listed.err.isEmpty(), listed.err.constData());
        QCOMPARE(listed.json().value(QStringLiteral("notices")).toArray(), QJsonArray());
        QCOMPARE(listed.json().value(QStringLiteral("exitCode")).toInt(), 0);
        const CliRun scanned = runCli({QStringLiteral("scan"), m_profile, QStringLiteral("--json")});
        QCOMPARE(scanned.exitCode, 0);
        QCOMPARE(scanned.json().value(QStringLiteral("notices")).toArray(), QJsonArray());
    }

    void relativeProfileIsNamedByItsFullPath_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("named"); // below the tree
        // The given name is relative to the folder the tool is run from, while the second column
        // is relative to the tree, so both can be turned into the same full path.
        QTest::newRow("a bare name") << QStringLiteral("daily.pfl") << QStringLiteral("daily.pfl");
        QTest::newRow("./name") << QStringLiteral("./daily.pfl") << QStringLiteral("daily.pfl");
        QTest::newRow("from a sub-folder") << QStringLiteral("../daily.pfl") << QStringLiteral("daily.pfl");
        // A link is named as given, not as what it points to.
        QTest::newRow("a link") << QStringLiteral("../link.pfl") << QStringLiteral("link.pfl");
    }

    // Given relative to the current folder, the profile is named by its full
    // path wherever the tool names it: the JSON documents and its messages.
    void relativeProfileIsNamedByItsFullPath()
    {
        QFETCH(QString, given);
        QFETCH(QString, named);
        makePair();
        // The link is made for each row, although just one row names it; it lies beside the
        // profile and points to it by its full path.
        QVERIFY(QFile::link(m_profile, m_tree->path("link.pfl")));
        m_tree->makeFolder(QStringLiteral("sub"));
        // A name that begins with ../ is given from inside sub, the others from the tree itself,
        // so that each of them leads to a profile that is there.
        const QString from = given.startsWith(QLatin1String("../")) ? m_tree->path("sub") : m_tree->path();
        const QString full = m_tree->path(named);

        // The scan comes first, while there is still something to copy. What the sync then does to
        // the files does not matter here: only the name in the document is compared.
        for (const QString& command : {QStringLiteral("scan"), QStringLiteral("sync")}) {
            const CliRun run = runCli({command, given, QStringLiteral("--json")}, {.workingFolder = from});
            QCOMPARE(run.exitCode, 0);
            QCOMPARE(run.json().value(QStringLiteral("profile")).toString(), full);
        }
        const CliRun copyAll = runCli(
            {QStringLiteral("copy-all"), given, QStringLiteral("--to-target"), QStringLiteral("--json")},
            {.workingFolder = from});
        // By now the sync has brought both sides into step. The document names its profile whether
        // or not there was anything left to copy.
        QCOMPARE(copyAll.json().value(QStringLiteral("profile")).toString(), full);

        // A profile that is not there is named in full too.
        const QString missing = given.chopped(4) + QStringLiteral("-gone.pfl");
        // The name has lost its ".pfl" and got "-gone.pfl" instead: ../daily.pfl becomes
        // ../daily-gone.pfl, a file that was never made.
        const CliRun gone = runCli({QStringLiteral("scan"), missing}, {.workingFolder = from});
        QCOMPARE(gone.exitCode, 2);
        // The full path is changed in the same way, so that it names the same missing file as the
        // relative one.
        const QByteArray fullMissing = (full.chopped(4) + QStringLiteral("-gone.pfl")).toUtf8();
        // The quotes belong to what is looked for. Without them a longer path that merely contains
        // this one would pass.
        QVERIFY2(gone.err.contains("'" + fullMissing + "'"), gone.err.constData());
    }

    void addListAndRemoveEntries()
    {
        // Neither folder is made by the test: add-entry stores the paths without asking that they
        // exist. The blank in "my docs" shows that a name is taken whole.
        const CliRun add =
            runCli({QStringLiteral("add-entry"), QStringLiteral("rel.pfl"), QStringLiteral("--source"),
                    QStringLiteral("my docs"), QStringLiteral("--target"), QStringLiteral("/mnt/b"),
                    QStringLiteral("--include"), QStringLiteral("doc,xls"), QStringLiteral("--exclude"),
                    QStringLiteral("tmp"), QStringLiteral("--no-subfolders"),
                    QStringLiteral("--no-target-to-source")},
                   {.workingFolder = m_tree->path()});
        QCOMPARE(add.exitCode, 0);
        // One entry has a fixed size of 1226 bytes, whatever the lengths of its folders and lists.
        QCOMPARE(QFileInfo(m_tree->path("rel.pfl")).size(), 1226);
        // The second entry is added by the profile's full path, without a working folder. It must
        // land behind the first, as the order in the listing shows.
        runCli({QStringLiteral("add-entry"), m_tree->path("rel.pfl"), QStringLiteral("--source"),
                QStringLiteral("/s2"), QStringLiteral("--target"), QStringLiteral("/t2")});

        const QJsonArray entries = entriesOf(m_tree->path("rel.pfl"));
        QCOMPARE(entries.size(), 2);
        const QJsonObject first = entries[0].toObject();
        // A relative folder is kept as a full path.
        QCOMPARE(first.value(QStringLiteral("source")).toString(), m_tree->path("my docs"));
        QCOMPARE(first.value(QStringLiteral("include")).toString(), QStringLiteral("doc,xls"));
        QCOMPARE(first.value(QStringLiteral("exclude")).toString(), QStringLiteral("tmp"));
        QCOMPARE(first.value(QStringLiteral("includeSubfolders")).toBool(), false);
        // No option asked for this direction: it is on unless --no-source-to-target or its like is
        // given, while the other one was turned off by name.
        QCOMPARE(first.value(QStringLiteral("sourceToTarget")).toBool(), true);
        QCOMPARE(first.value(QStringLiteral("targetToSource")).toBool(), false);

        // Entries count from 1 and the JSON array from 0: removing number 1 takes away what was
        // entries[0], and the second entry moves up to be the only one.
        QCOMPARE(
            runCli({QStringLiteral("remove-entry"), m_tree->path("rel.pfl"), QStringLiteral("1")}).exitCode,
            0);
        const QJsonArray left = entriesOf(m_tree->path("rel.pfl"));
        QCOMPARE(left.size(), 1);
        QCOMPARE(left[0].toObject().value(QStringLiteral("source")).toString(), QStringLiteral("/s2"));
    }

    void scanListsBothSidesAsJson()
    {
        makePair();
        const CliRun run = runCli({QStringLiteral("scan"), m_profile, QStringLiteral("--json")});
        QCOMPARE(run.exitCode, 0);
        const QJsonObject doc = run.json();
        QCOMPARE(doc.value(QStringLiteral("command")).toString(), QStringLiteral("scan"));
        // c.txt is the same on both sides and stands in neither list. A file is listed on the side
        // it would be copied from: a.txt exists only at the source, b.txt is newer at the target.
        QCOMPARE(names(doc.value(QStringLiteral("sourceFiles")).toArray()), QStringList{"a.txt"});
        QCOMPARE(names(doc.value(QStringLiteral("targetFiles")).toArray()), QStringList{"b.txt"});
        const QJsonObject a = doc.value(QStringLiteral("sourceFiles")).toArray()[0].toObject();
        QCOMPARE(a.value(QStringLiteral("status")).toString(), QStringLiteral("New File"));
        QCOMPARE(a.value(QStringLiteral("from")).toString(), m_tree->path("src"));
        QCOMPARE(a.value(QStringLiteral("to")).toString(), m_tree->path("dst"));
        // This is New, 1700000000 seconds, written in UTC, so the value does not depend on the
        // time zone of the machine that runs the tests.
        QCOMPARE(a.value(QStringLiteral("modified")).toString(), QStringLiteral("2023-11-14T22:13:20Z"));
        QCOMPARE(a.value(QStringLiteral("sizeBytes")).toInt(), 5);
        QCOMPARE(a.value(QStringLiteral("copy")).toBool(), true);
        const QJsonObject b = doc.value(QStringLiteral("targetFiles")).toArray()[0].toObject();
        QCOMPARE(b.value(QStringLiteral("status")).toString(), QStringLiteral("OverWrite"));
        // "from" is the folder that holds the file, here the sub-folder, and not the entry's own
        // folder; the name stands in a field of its own.
        QCOMPARE(b.value(QStringLiteral("from")).toString(), m_tree->path("dst/sub"));
        const QJsonObject totals = doc.value(QStringLiteral("totals")).toObject();
        QCOMPARE(totals.value(QStringLiteral("sourceFileCount")).toInt(), 1);
        QCOMPARE(totals.value(QStringLiteral("targetFileCount")).toInt(), 1);
        // A scan copies nothing.
        QVERIFY(!m_tree->exists(QStringLiteral("dst/a.txt")));
    }

    void scanPrintsATable()
    {
        // Checks the words of the table and the counts below it, not its columns, so that the
        // layout may change. One file waits on each side, as in the JSON form of the same scan.
        makePair();
        const CliRun run = runCli({QStringLiteral("scan"), m_profile});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.out.contains("STATUS"));
        QVERIFY(run.out.contains("New File"));
        QVERIFY(run.out.contains("OverWrite"));
        QVERIFY(run.out.contains("Source Files: 1"));
        QVERIFY(run.out.contains("Target Files: 1"));
    }

    void syncCopiesAndReportsWithExitZero()
    {
        makePair();
        const CliRun run = runCli({QStringLiteral("sync"), m_profile, QStringLiteral("--json")});
        QCOMPARE(run.exitCode, 0);
        // One run copies both ways: a.txt goes to the target and the newer b.txt comes back over
        // the older one at the source. Together they are the two files counted below; c.txt is
        // equal and not touched.
        QCOMPARE(m_tree->read(QStringLiteral("dst/a.txt")), QByteArray("alpha"));
        QCOMPARE(m_tree->read(QStringLiteral("src/sub/b.txt")), QByteArray("new b!"));
        const QJsonObject doc = run.json();
        QCOMPARE(doc.value(QStringLiteral("filesCopied")).toInt(), 2);
        QCOMPARE(doc.value(QStringLiteral("errors")).toArray().size(), 0);
        QCOMPARE(doc.value(QStringLiteral("copied")).toArray().size(), 2);
        // Both sides are now in step: the next scan lists nothing.
        const QJsonObject again =
            runCli({QStringLiteral("scan"), m_profile, QStringLiteral("--json")}).json();
        // Empty lists mean that a copy compares as equal to its original in whatever the scan
        // looks at. Otherwise each run would find the same work again.
        QCOMPARE(again.value(QStringLiteral("sourceFiles")).toArray().size(), 0);
        QCOMPARE(again.value(QStringLiteral("targetFiles")).toArray().size(), 0);
    }

    void dryRunCopiesNothing()
    {
        // The plan is still printed, while both files that a real sync would write stay as they
        // were: dst/a.txt is absent and src/sub/b.txt keeps its old text.
        makePair();
        const CliRun run = runCli({QStringLiteral("sync"), m_profile, QStringLiteral("--dry-run")});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.out.contains("a.txt"));
        QVERIFY(!m_tree->exists(QStringLiteral("dst/a.txt")));
        QCOMPARE(m_tree->read(QStringLiteral("src/sub/b.txt")), QByteArray("old b"));
    }

    void failedCopyGivesExitOneAndTheReason()
    {
        makePair();
        // A read-only destination is never replaced, not even by root.
        QFile::setPermissions(m_tree->path("src/sub/b.txt"), QFileDevice::ReadOwner | QFileDevice::ReadGroup);
        const CliRun run = runCli({QStringLiteral("sync"), m_profile});
        // Writing is allowed again before any check, because a check that fails returns from the
        // test at once and would leave the file read-only.
        QFile::setPermissions(m_tree->path("src/sub/b.txt"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(run.exitCode, 1);
        // On stderr, where a script that keeps only stderr sees it.
        QVERIFY2(run.err.contains("FAILED"), run.err.constData());
        QVERIFY(run.err.contains("Permission denied"));
        QVERIFY2(!run.out.contains("FAILED"), run.out.constData());
        // The failure of one file does not stop the run: a.txt was still copied, and the file that
        // could not be replaced kept its old content whole.
        QCOMPARE(m_tree->read(QStringLiteral("dst/a.txt")), QByteArray("alpha"));
        QCOMPARE(m_tree->read(QStringLiteral("src/sub/b.txt")), QByteArray("old b"));
    }

    // Failures and skipped entries reach stderr in every mode, and stay in the
    // JSON document.
    void failuresAndSkippedEntriesGoToStderr_data()
    {
        QTest::addColumn<QStringList>("options");
        // The same failing run in three modes. What changes between them is stdout; the errors on
        // stderr must not depend on the mode.
        QTest::newRow("text") << QStringList{};
        QTest::newRow("--quiet") << QStringList{"--quiet"};
        QTest::newRow("--json") << QStringList{"--json"};
    }

    void failuresAndSkippedEntriesGoToStderr()
    {
        QFETCH(QStringList, options);
        makePair();
        // A second entry whose target is missing is skipped.
        addEntry(m_profile, m_tree->path("src"), m_tree->path("missing"));
        QFile::setPermissions(m_tree->path("src/sub/b.txt"), QFileDevice::ReadOwner | QFileDevice::ReadGroup);
        // The options stand after the profile, so the rows also show that an option may follow it.
        const CliRun run = runCli(QStringList{QStringLiteral("sync"), m_profile} + options);
        QFile::setPermissions(m_tree->path("src/sub/b.txt"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // Either of the two troubles would give exit code 1 by itself, so the code alone proves
        // little; the two checks that follow look for each of them on stderr.
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains("FAILED  ") && run.err.contains("Permission denied"), run.err.constData());
        QVERIFY2(run.err.contains("velmora-cli: skipped: "), run.err.constData());
        QVERIFY(!run.out.contains("FAILED"));
        if (options.contains(QStringLiteral("--json"))) {
            const QJsonObject doc = run.json();
            // The error is the copy of b.txt that was refused, and the skipped entry is the second
            // one. Each is counted once and in its own list.
            QCOMPARE(doc.value(QStringLiteral("errors")).toArray().size(), 1);
            QCOMPARE(doc.value(QStringLiteral("skipped")).toArray().size(), 1);
        }
    }

    // By default a run prints its summary; --verbose every file, --quiet
    // nothing on stdout. A list of files is counted in lines.
    void outputLevels_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("level");
        // Both numbers are per row, and outputLevels turns them into the expected count as
        // linesPerFile * Files + fixedLines.
        QTest::addColumn<int>("linesPerFile"); // lines on stdout that grow with the files
        QTest::addColumn<int>("fixedLines");   // the rest
        // sync: two counts, the totals and the summary; verbose adds the
        // source list (its header and a row a file), a blank line, a heading
        // and a line a copy.
        QTest::newRow("sync") << "sync"
                              << "" << 0 << 4;
        // The four lines of the plain run grow by the list's header, the blank line and the
        // heading to 7. Each file then has two lines: its row in the list and its copy.
        QTest::newRow("sync --verbose") << "sync"
                                        << "--verbose" << 2 << 7;
        QTest::newRow("sync -v") << "sync"
                                 << "-v" << 2 << 7;
        QTest::newRow("sync --quiet") << "sync"
                                      << "--quiet" << 0 << 0;
        QTest::newRow("sync -q") << "sync"
                                 << "-q" << 0 << 0;
        // scan lists the files: that is its result.
        QTest::newRow("scan") << "scan"
                              << "" << 1 << 4;
        // Even a scan, whose list is its result, prints nothing when told to be quiet; the exit
        // code is all that is left.
        QTest::newRow("scan --quiet") << "scan"
                                      << "--quiet" << 0 << 0;
        // copy-all: the summary; verbose a line a copy before it.
        QTest::newRow("copy-all") << "copy-all"
                                  << "" << 0 << 1;
        QTest::newRow("copy-all --verbose") << "copy-all"
                                            << "--verbose" << 1 << 1;
        QTest::newRow("copy-all --quiet") << "copy-all"
                                          << "--quiet" << 0 << 0;
    }

    void outputLevels()
    {
        QFETCH(QString, command);
        QFETCH(QString, level);
        QFETCH(int, linesPerFile);
        QFETCH(int, fixedLines);
        // Large enough that a line for each file cannot be mistaken for a few fixed lines: one
        // line too many per file shifts the count by 40.
        constexpr int Files = 40;
        for (int i = 0; i < Files; ++i)
            m_tree->write(QStringLiteral("src/f%1.txt").arg(i), "x", New);
        // The target has to be there. Without it the entry would be skipped, with a message on
        // stderr and exit code 1.
        m_tree->makeFolder(QStringLiteral("dst"));
        addEntry(m_profile, m_tree->path("src"), m_tree->path("dst"));
        QStringList arguments{command, m_profile};
        // copy-all refuses to run without a direction, so it gets one in each of its rows.
        if (command == QLatin1String("copy-all"))
            arguments << QStringLiteral("--to-target");
        if (!level.isEmpty())
            arguments << level;
        const CliRun run = runCli(arguments);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.err.isEmpty(), run.err.constData());
        // For sync --verbose that is 2 * 40 + 7 = 87 lines, for a plain sync 0 * 40 + 4 = 4,
        // however many files there are. Newlines are counted, so the last line needs one too.
        QCOMPARE(run.out.count('\n'), linesPerFile * Files + fixedLines);
        // A quiet run must still do its work: the level changes what is printed and not what is
        // copied.
        if (command != QLatin1String("scan"))
            QCOMPARE(m_tree->read(QStringLiteral("dst/f0.txt")), QByteArray("x"));
    }

    void quietAndVerboseExcludeEachOther()
    {
        // The profile is a good one with work to do, so that the two options together are the only
        // thing that can be refused.
        makePair();
        const CliRun run =
            runCli({QStringLiteral("sync"), m_profile, QStringLiteral("-q"), QStringLiteral("-v")});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains("--quiet and --verbose exclude each other"), run.err.constData());
    }

    // help COMMAND is COMMAND --help; -V is --version.
    void helpCommandAndShortVersion_data()
    {
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<QStringList>("sameAs");
        // Each command gives one row, named after it: "help scan" must print what "scan --help"
        // prints.
        for (const char* command : {"scan", "sync", "copy-all", "entries", "add-entry", "remove-entry"})
            QTest::newRow(command) << QStringList{"help", command} << QStringList{command, "--help"};
        QTest::newRow("help") << QStringList{"help"} << QStringList{"--help"};
        QTest::newRow("-V") << QStringList{"-V"} << QStringList{"--version"};
    }

    void helpCommandAndShortVersion()
    {
        QFETCH(QStringList, asked);
        QFETCH(QStringList, sameAs);
        const CliRun run = runCli(asked);
        const CliRun expected = runCli(sameAs);
        QCOMPARE(run.exitCode, 0);
        // Without this check two empty outputs would count as equal, and a command that printed no
        // help at all would pass.
        QVERIFY(!run.out.isEmpty());
        QCOMPARE(run.out, expected.out);
        QVERIFY(run.err.isEmpty());
    }

    void helpForAnUnknownCommand()
    {
        // The same message as for an unknown command given directly. stdout stays empty, so the
        // general help is not printed in its place.
        const CliRun run = runCli({QStringLiteral("help"), QStringLiteral("frobnicate")});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains("unknown command 'frobnicate'"), run.err.constData());
        QVERIFY(run.out.isEmpty());
    }

    // A dry run writes nothing, not a folder either, whatever answers the
    // folder question: the entry is skipped and says so.
    void dryRunCreatesNoFolder_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::newRow("--create-missing") << QStringList{"--create-missing"};
        QTest::newRow("--create-missing --json") << QStringList{"--create-missing", "--json"};
        QTest::newRow("no answer given") << QStringList{};
    }

    void dryRunCreatesNoFolder()
    {
        QFETCH(QStringList, options);
        m_tree->write(QStringLiteral("src/a.txt"), "alpha", New);
        // Two levels are missing, the folder and the one above it. The checks look for the upper
        // one, so a run that made only a part of the path is caught as well.
        addEntry(m_profile, m_tree->path("src"), m_tree->path("missing/deeper"));
        // Taken after the profile is written and right before the run, so that any difference
        // afterwards is the run's own doing.
        const Snapshot before = snapshot(QFile::encodeName(m_tree->path()));
        const CliRun run =
            runCli(QStringList{QStringLiteral("sync"), m_profile, QStringLiteral("--dry-run")} + options);
        // A dry run of a skipped entry is no success: it exits with 1, in the rows with
        // --create-missing too, since the folder was not made.
        QCOMPARE(run.exitCode, 1);
        QVERIFY(!m_tree->exists(QStringLiteral("missing")));
        QCOMPARE(snapshot(QFile::encodeName(m_tree->path())), before);
        QVERIFY2(run.err.contains("skipped: The Folder"), run.err.constData());
    }

    // Every JSON document names its layout's version; every row carries a
    // status code beside its status text.
    void jsonCarriesSchemaVersionAndStatusCodes()
    {
        makePair();
        const QJsonObject scan = runCli({QStringLiteral("scan"), m_profile, QStringLiteral("--json")}).json();
        // A missing field reads as -1 and so fails the comparison, where a default of 0 or 1 could
        // hide that it is not there.
        QCOMPARE(scan.value(QStringLiteral("schemaVersion")).toInt(-1), 1);
        // The text is what the window shows and the code is for scripts. A status that is not in
        // this map fails with its text below, so a new one has to be added here.
        const QMap<QString, QString> codes{{"New File", "new"}, {"OverWrite", "overwrite"}};
        QStringList seen;
        for (const char* list : {"sourceFiles", "targetFiles"}) {
            for (const QJsonValue& row : scan.value(QLatin1String(list)).toArray()) {
                const QString status = row[QStringLiteral("status")].toString();
                QVERIFY2(codes.contains(status), qPrintable(status));
                QCOMPARE(row[QStringLiteral("statusCode")].toString(), codes.value(status));
                seen << status;
            }
        }
        // Proves that the loop really saw one row of each kind. Had both lists been empty, the
        // checks inside it would never have run and the test would have passed.
        seen.sort();
        QCOMPARE(seen, (QStringList{"New File", "OverWrite"}));
        // The sync is a dry run and leaves the files alone; copy-all does copy. That is of no
        // account here, since only the version in each document is read.
        const QStringList others[] = {{"sync", m_profile, "--json", "--dry-run"},
                                      {"copy-all", m_profile, "--json", "--to-target"},
                                      {"entries", m_profile, "--json"}};
        for (const QStringList& arguments : others)
            QCOMPARE(runCli(arguments).json().value(QStringLiteral("schemaVersion")).toInt(-1), 1);
    }

    // The manual page's synopsis names, for each command, exactly the options
    // its --help lists, and describes each of them under OPTIONS.
    void manualPageMatchesTheHelp()
    {
        // The page is taken from the build folder, so it has to be built before this test can run;
        // a missing page fails with its full name.
        QFile page(buildFolder() + QStringLiteral("/packaging/man/velmora-cli.1"));
        QVERIFY2(page.open(QIODevice::ReadOnly), qPrintable(page.fileName()));
        // In a manual page a hyphen that must stay one is written "\-". Turned back, the options
        // read as in the help, such as --dry-run, and one expression fits both texts.
        const QString roff =
            QString::fromUtf8(page.readAll()).replace(QStringLiteral("\\-"), QStringLiteral("-"));
        // The first section() takes all that follows the heading, the second cuts it at the next
        // heading. What is left is the text of this one section.
        const QString synopsis =
            roff.section(QStringLiteral(".SH SYNOPSIS"), 1).section(QStringLiteral(".SH "), 0, 0);
        const QString options =
            roff.section(QStringLiteral(".SH OPTIONS"), 1).section(QStringLiteral(".SH "), 0, 0);
        // The name is captured without its two dashes: "--dry-run" gives "dry-run". Short options
        // such as -q do not match.
        const QRegularExpression longOption(QStringLiteral("--([a-z][a-z-]*)"));
        auto optionsIn = [&longOption](const QString& text) {
            QStringList found;
            for (const QRegularExpressionMatch& m : longOption.globalMatch(text))
                found << m.captured(1);
            // An option may be named several times in a text and in any order. With doubles gone
            // and the rest sorted, the two lists can be compared as sets.
            found.removeDuplicates();
            found.sort();
            return found;
        };
        QStringList commands;
        // Each .SY opens one synopsis block of the page and .YS closes it. Splitting at .SY leaves
        // one block for each form of the command line, with the text before the first as a block
        // too.
        for (const QString& block : synopsis.split(QStringLiteral(".SY velmora-cli"), Qt::SkipEmptyParts)) {
            // Takes the first line of the block and drops its first word: ".B scan" gives "scan".
            const QString command =
                block.trimmed().section(QLatin1Char('\n'), 0, 0).section(QLatin1Char(' '), 1);
            // The tool's own lines: help, --help and --version.
            if (!block.trimmed().startsWith(QStringLiteral(".B ")) || command == QLatin1String("help"))
                continue;
            commands << command;
            const CliRun help = runCli({command, QStringLiteral("--help")});
            QCOMPARE(help.exitCode, 0);
            // The help is cut where its list of arguments begins, so that an option mentioned in
            // the explanations there is not counted.
            QStringList helpOptions =
                optionsIn(QString::fromUtf8(help.out).section(QStringLiteral("Arguments:"), 0, 0));
            // --help belongs to each command's own help, while the page names it once, among the
            // tool's own lines.
            helpOptions.removeAll(QStringLiteral("help"));
            QCOMPARE(optionsIn(block.section(QStringLiteral(".YS"), 0, 0)), helpOptions);
            // The synopsis only lists the options. This asks that the section that describes them
            // mentions each one too.
            for (const QString& option : helpOptions)
                QVERIFY2(options.contains(QStringLiteral("-") + QStringLiteral("-") + option),
                         qPrintable(command + QStringLiteral(" --") + option));
        }
        // Compared in the page's order, so a new command has to be entered here at the same place
        // as in the page. It also proves that the loop above found its commands and did not pass
        // over an empty list.
        QCOMPARE(commands, (QStringList{"scan", "sync", "copy-all", "entries", "add-entry", "remove-entry",
                                        "options", "schedule", "undo", "trust", "ignore"}));
        // The tool's own options and help COMMAND.
        QVERIFY(synopsis.contains(QStringLiteral(".B help")));
        QVERIFY(synopsis.contains(QStringLiteral("-V")));
    }

    void missingFolderWithoutATerminal_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("created");
        // Without an option the folder is not made, as with --no-create-missing: where nobody can
        // answer, no answer counts as no.
        QTest::newRow("default: skipped") << QStringList{} << 1 << false;
        QTest::newRow("--no-create-missing") << QStringList{"--no-create-missing"} << 1 << false;
        QTest::newRow("--create-missing") << QStringList{"--create-missing"} << 0 << true;
    }

    void missingFolderWithoutATerminal()
    {
        QFETCH(QStringList, options);
        QFETCH(int, exitCode);
        QFETCH(bool, created);
        m_tree->write(QStringLiteral("src/a.txt"), "alpha", New);
        // The entry is added through the tool itself, which accepts a target that does not exist;
        // the question about it comes up only when the profile is run.
        runCli({QStringLiteral("add-entry"), m_profile, QStringLiteral("--source"), m_tree->path("src"),
                QStringLiteral("--target"), m_tree->path("missing")});
        const CliRun run = runCli(QStringList{QStringLiteral("sync"), m_profile} + options);
        QCOMPARE(run.exitCode, exitCode);
        // One flag serves for both outcomes: the file arrives exactly when the folder was made for
        // it.
        QCOMPARE(m_tree->exists(QStringLiteral("missing/a.txt")), created);
        if (!created)
            QVERIFY2(run.err.contains("skipped: The Folder"), run.err.constData());
    }

    // A folder named in any script is kept exactly: add-entry stores it,
    // entries gives it back, and a sync fills that very folder.
    void addEntryKeepsFoldersInAnyScript_data()
    {
        // The folder name is used as it stands, both in the arguments and on the disk. The rows
        // differ in bytes per letter: two for Cyrillic and Greek, three for the Chinese signs,
        // four for the camera, which also takes two units of a QString.
        QTest::addColumn<QString>("folder");
        QTest::newRow("Cyrillic") << "Документы";
        QTest::newRow("Greek") << "Έγγραφα";
        QTest::newRow("Chinese") << "写真";
        QTest::newRow("emoji") << "📷 Фото";
        QTest::newRow("Latin with accents") << "Café crème €";
    }

    void addEntryKeepsFoldersInAnyScript()
    {
        QFETCH(QString, folder);
        m_tree->write(QStringLiteral("src/a.txt"), "alpha", New);
        // This file lies in the target, so that the sync must both write into the folder and read
        // from it.
        m_tree->write(folder + QStringLiteral("/b.txt"), "beta", New);
        // The include list holds the folder's name as well, to put the list through the same test
        // as the paths. "txt" in it is what lets the two text files through.
        const CliRun add = runCli({QStringLiteral("add-entry"), m_profile, QStringLiteral("--source"),
                                   m_tree->path("src"), QStringLiteral("--target"), m_tree->path(folder),
                                   QStringLiteral("--include"), QStringLiteral("txt,") + folder});
        QCOMPARE(add.exitCode, 0);
        QVERIFY2(add.out.contains(m_tree->path(folder).toUtf8()), add.out.constData());

        // Read back in both forms, as JSON and as the plain listing, since each writes the text on
        // its own way to stdout.
        const QJsonArray entries = entriesOf(m_profile);
        QCOMPARE(entries.size(), 1);
        const QJsonObject entry = entries[0].toObject();
        QCOMPARE(entry.value(QStringLiteral("source")).toString(), m_tree->path("src"));
        QCOMPARE(entry.value(QStringLiteral("target")).toString(), m_tree->path(folder));
        QCOMPARE(entry.value(QStringLiteral("include")).toString(), QStringLiteral("txt,") + folder);
        const CliRun listed = runCli({QStringLiteral("entries"), m_profile});
        QCOMPARE(listed.exitCode, 0);
        QVERIFY2(listed.out.contains(m_tree->path(folder).toUtf8()), listed.out.constData());

        const CliRun sync = runCli({QStringLiteral("sync"), m_profile});
        QCOMPARE(sync.exitCode, 0);
        QCOMPARE(m_tree->read(folder + QStringLiteral("/a.txt")), QByteArray("alpha"));
        QCOMPARE(m_tree->read(QStringLiteral("src/b.txt")), QByteArray("beta"));
        // No other folder, such as one of question marks, was made.
        QStringList folders = QDir(m_tree->path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        // Only the two folders the test made itself may be there. The profile is a file and does
        // not appear in this list.
        QStringList expected{QStringLiteral("src"), folder};
        folders.sort();
        expected.sort();
        QCOMPARE(folders, expected);
    }

    // What a profile could not keep exactly is refused with the reason, exit
    // 2, before the profile is touched: never cut or trimmed.
    void addEntryRefusesWhatAProfileCannotKeep_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<int>("bytesOver"); // the path or list this many bytes over 300; -1: as given
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("profileExists");
        QTest::addColumn<QByteArray>("reason");
        // The letter takes two bytes in UTF-8, so such a path meets the limit of 300 bytes with
        // about half as many letters. The message then speaks of bytes; for plain Latin text,
        // where both numbers agree, it speaks of characters.
        QTest::newRow("Cyrillic folder, 301 bytes")
            << "--target" << 1 << "Д" << true << QByteArray("The target folder takes 301 bytes");
        QTest::newRow("Cyrillic folder, 302 bytes, no profile yet")
            << "--source" << 2 << "Д" << false << QByteArray("The source folder takes 302 bytes");
        QTest::newRow("Latin folder, 301 characters")
            << "--source" << 1 << "s" << true << QByteArray("The source folder is 301 characters long");
        QTest::newRow("folder ending with a blank")
            << "--target" << -1 << "dst " << true << QByteArray("The target folder ends with a blank");
        // 301 letters of one byte each are one byte over the limit of 300, which holds for the
        // lists as it does for the folders.
        QTest::newRow("include list of 301 characters")
            << "--include" << -1 << QString(301, QLatin1Char('x')) << true
            << QByteArray("The include list is 301 characters long");
        // This character takes three bytes in UTF-8: 101 of them make 303 bytes, although the list
        // is far shorter than 300 characters.
        QTest::newRow("exclude list of 303 bytes") << "--exclude" << -1 << QString(101, QChar(0x6587))
                                                   << false << QByteArray("The exclude list takes 303 bytes");
    }

    void addEntryRefusesWhatAProfileCannotKeep()
    {
        QFETCH(QString, option);
        QFETCH(int, bytesOver);
        QFETCH(QString, text);
        QFETCH(bool, profileExists);
        QFETCH(QByteArray, reason);
        if (profileExists)
            addEntry(m_profile, m_tree->path("kept"), m_tree->path("kept too"));
        // The profile's bytes before the run. A refusal must leave them as they are, or must not
        // create the file where there was none.
        const QByteArray before = profileExists ? m_tree->read(QStringLiteral("daily.pfl")) : QByteArray();
        QString value = text;
        if (bytesOver >= 0) {
            // A full path that takes exactly 300 + bytesOver bytes, of the
            // given letter after the tree's own path.
            const qsizetype letterBytes = text.toUtf8().size();
            // The tree's own path has a length that changes from run to run, so the filling is
            // worked out from what is left.
            QString path = m_tree->path() + QLatin1Char('/');
            const qsizetype room = 300 + bytesOver - path.toUtf8().size();
            // If the path so far takes 20 bytes and 301 are wanted, the room is 281. For a letter
            // of two bytes that is one x and 140 letters: 20 + 1 + 280 = 301.
            path += QString(room % letterBytes, QLatin1Char('x')) + text.repeated(room / letterBytes);
            QCOMPARE(path.toUtf8().size(), 300 + bytesOver);
            value = path;
        } else if (option == QLatin1String("--target") || option == QLatin1String("--source")) {
            // The name that ends with a blank is put below the tree, with the blank as its last
            // character. The two lists stay as the row gives them.
            value = m_tree->path(text);
        }
        QStringList arguments{QStringLiteral("add-entry"), m_profile,
                              QStringLiteral("--source"),  m_tree->path("src"),
                              QStringLiteral("--target"),  m_tree->path("dst")};
        // --source and --target are in the arguments already, and the value behind the option is
        // exchanged. --include and --exclude are not found, indexOf gives -1, and they are
        // appended.
        const qsizetype at = arguments.indexOf(option);
        if (at >= 0)
            arguments[at + 1] = value;
        else
            arguments << option << value;

        const CliRun run = runCli(arguments);
        QCOMPARE(run.exitCode, 2);
        // Compared from the first character on, so the reason must be the first thing said, ahead
        // of any other complaint.
        QVERIFY2(run.err.startsWith("velmora-cli: " + reason), run.err.constData());
        QVERIFY(run.out.isEmpty());
        QCOMPARE(m_tree->exists(QStringLiteral("daily.pfl")), profileExists);
        if (profileExists)
            QCOMPARE(m_tree->read(QStringLiteral("daily.pfl")), before);
    }

    // A folder path of exactly 300 bytes in Cyrillic is the longest kept.
    void addEntryKeepsAFolderOfExactly300Bytes()
    {
        // The counterpart of the 301-byte rows above: the limit itself is still accepted.
        QString path = m_tree->path() + QLatin1Char('/');
        const qsizetype room = 300 - path.toUtf8().size();
        // The letter takes two bytes, so an odd room needs one x first. With 21 bytes before it
        // the room is 279: one x and 139 letters, 21 + 1 + 278 = 300.
        path += QString(room % 2, QLatin1Char('x')) + QString(room / 2, QChar(0x0414));
        QCOMPARE(path.toUtf8().size(), 300);
        const CliRun add = runCli({QStringLiteral("add-entry"), m_profile, QStringLiteral("--source"),
                                   m_tree->path("src"), QStringLiteral("--target"), path});
        QCOMPARE(add.exitCode, 0);
        const QJsonArray entries = entriesOf(m_profile);
        QCOMPARE(entries.size(), 1);
        // The path comes back letter for letter, so the last letter was not cut in the middle of
        // its two bytes.
        QCOMPARE(entries[0].toObject().value(QStringLiteral("target")).toString(), path);
    }

    void copyAllBothWays()
    {
        // Runs the direction to the source. Unlike a sync it carries files one way only: b.txt
        // comes over from the target, while a.txt, which only the source has, is not sent there.
        makePair();
        const CliRun run = runCli(
            {QStringLiteral("copy-all"), m_profile, QStringLiteral("--to-source"), QStringLiteral("--json")});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.json().value(QStringLiteral("direction")).toString(), QStringLiteral("to-source"));
        QCOMPARE(m_tree->read(QStringLiteral("src/sub/b.txt")), QByteArray("new b!"));
        QVERIFY(!m_tree->exists(QStringLiteral("dst/a.txt")));
    }

    void copyAllFromAMissingFolderEndsWithExitOne_data()
    {
        QTest::addColumn<QString>("direction");
        // "unplugged" is never made, and "file" is an ordinary file: either way there is no folder
        // to copy from.
        QTest::addColumn<QString>("missing"); // the folder to copy from, below the tree
        QTest::addColumn<QString>("side");
        QTest::addColumn<bool>("json");
        QTest::newRow("--to-target, text") << QStringLiteral("--to-target") << QStringLiteral("unplugged")
                                           << QStringLiteral("source") << false;
        QTest::newRow("--to-target, JSON") << QStringLiteral("--to-target") << QStringLiteral("unplugged")
                                           << QStringLiteral("source") << true;
        QTest::newRow("--to-source, JSON") << QStringLiteral("--to-source") << QStringLiteral("unplugged")
                                           << QStringLiteral("target") << true;
        QTest::newRow("--to-target, a file, not a folder")
            << QStringLiteral("--to-target") << QStringLiteral("file") << QStringLiteral("source") << true;
    }

    // An unplugged disk is not an empty folder: the entry whose folder to
    // copy from is missing is named, the other entries are still copied, and
    // the run does not end as if all was copied.
    void copyAllFromAMissingFolderEndsWithExitOne()
    {
        QFETCH(QString, direction);
        QFETCH(QString, missing);
        QFETCH(QString, side);
        QFETCH(bool, json);
        m_tree->write(QStringLiteral("file"), "not a folder", Old);
        m_tree->write(QStringLiteral("left/l.txt"), "left", New);
        m_tree->write(QStringLiteral("right/r.txt"), "right", New);
        // The missing folder is put on the side that is copied from, whichever way the run goes,
        // so that the same tree serves both directions.
        const bool toTarget = direction == QLatin1String("--to-target");
        if (toTarget)
            addEntry(m_profile, m_tree->path(missing), m_tree->path("elsewhere"));
        else
            addEntry(m_profile, m_tree->path("elsewhere"), m_tree->path(missing));
        // The second entry is in order. It shows that the run goes on after the first, which could
        // copy nothing.
        addEntry(m_profile, m_tree->path("left"), m_tree->path("right"));

        QStringList arguments{QStringLiteral("copy-all"), m_profile, direction};
        if (json)
            arguments << QStringLiteral("--json");
        const CliRun run = runCli(arguments);
        QCOMPARE(run.exitCode, 1);
        // Ends with the colon and a blank, where the tool's reason follows. The reason is left
        // open because it differs between a folder that is missing and a file in its place.
        const QString expected = QStringLiteral("Entry 1: nothing was copied from the %1 folder %2: ")
                                     .arg(side, m_tree->path(missing));
        QVERIFY2(run.err.contains(expected.toUtf8()), run.err.constData());
        if (json) {
            const QJsonObject doc = run.json();
            QCOMPARE(doc.value(QStringLiteral("exitCode")).toInt(), 1);
            const QJsonArray notices = doc.value(QStringLiteral("notices")).toArray();
            QCOMPARE(notices.size(), 1);
            QVERIFY2(notices[0].toString().startsWith(expected), qPrintable(notices[0].toString()));
            // One file, from the second entry: l.txt on the way to the target or r.txt on the way
            // to the source.
            QCOMPARE(doc.value(QStringLiteral("copied")).toArray().size(), 1);
        }
        QCOMPARE(m_tree->read(toTarget ? QStringLiteral("right/l.txt") : QStringLiteral("left/r.txt")),
                 toTarget ? QByteArray("left") : QByteArray("right"));
        // Nothing is made on the other side of the missing one.
        QVERIFY(!m_tree->exists(QStringLiteral("elsewhere")));
    }

    void stopSignalEndsARunWithItsExitCode_data()
    {
        QTest::addColumn<int>("stop");
        QTest::addColumn<int>("exitCode");
        // A stopped command exits with 128 plus the signal's number, as shells report it: SIGINT
        // is 2, giving 130, and SIGTERM is 15, giving 143.
        QTest::newRow("SIGINT (Ctrl-C)") << int(SIGINT) << 130;
        QTest::newRow("SIGTERM") << int(SIGTERM) << 143;
    }

    // The run stops at the next file, reports what it did, and says by its
    // exit code which signal stopped it.
    void stopSignalEndsARunWithItsExitCode()
    {
        QFETCH(int, stop);
        QFETCH(int, exitCode);
        // The run ends with a flush of its target's file system, which waits
        // for every writer there: on a file system of its own that is this
        // run alone, so the end comes within the tool's grace after the
        // signal however busy the machine's disk is. Elsewhere it runs where
        // the tree is.
        m_tree->makeFolder(QStringLiteral("pair"));
        const QString pair = m_tree->path(QStringLiteral("pair"));
        QString reason;
        // 64 << 20 is 64 MiB. Source and target together hold up to 6002 files, which take about
        // 25 million bytes even if each fills a block of 4096. When the mount is not possible the
        // test goes on in the plain folder.
        const bool ownFileSystem = Faults::mountSmallFileSystem(pair, 64 << 20, &reason);
        // Runs on each way out of the test, also after a failed check. The process is declared
        // later and so destroyed earlier, which ends a run that is still going before its file
        // system is unmounted.
        const auto unmount = qScopeGuard([&] {
            if (ownFileSystem)
                Faults::unmountSmallFileSystem(pair);
        });
        // The first file's copy waits before its rename until the signal has
        // come, with every other file still to go.
        m_tree->write(QStringLiteral("pair/src/a.bin"), QByteArray(2048, 'a'), New);
        // Spreads the files over 30 folders of 100 each: number 2999 becomes d29/f2999.bin.
        for (int i = 0; i < 3000; ++i)
            m_tree->write(QStringLiteral("pair/src/d%1/f%2.bin").arg(i / 100).arg(i), QByteArray(2048, 'x'),
                          New);
        addEntry(m_profile, m_tree->path("pair/src"), m_tree->path("pair/dst"));
        QDir().mkpath(m_tree->path("pair/dst"));
        const QString flag = m_tree->path(QStringLiteral("paused"));
        CliOptions options;
        // Holds the run at the rename of a.bin. The shim makes the flag file when it gets there,
        // and the paused call goes on when the test removes it.
        options.environment =
            Faults::shimEnvironment({{QStringLiteral("VELMORA_FAULT_PAUSE_NAME"), QStringLiteral("a.bin")},
                                     {QStringLiteral("VELMORA_FAULT_PAUSE_AT"), QStringLiteral("rename")},
                                     {QStringLiteral("VELMORA_FAULT_PAUSE_FLAG"), flag}});
        QProcess process;
        // Started without waiting for its end, unlike runCli, since the signal has to be sent
        // while the tool is at work.
        startCli(process, {QStringLiteral("sync"), m_profile, QStringLiteral("--json")}, options);
        QVERIFY(process.waitForStarted());
        // Waits for either the pause or the end of the process. A run that ends early is then
        // reported at once by the next check, and not after a minute of waiting.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(flag) || process.state() == QProcess::NotRunning, 60000);
        QVERIFY2(QFile::exists(flag), "the run never came to its first copy");
        ::kill(static_cast<pid_t>(process.processId()), stop);
        // The handler runs before the paused call can see the flag gone.
        QVERIFY(QFile::remove(flag));
        QVERIFY(process.waitForFinished(60000));
        // A process killed by a signal would count as a crash here. A normal exit shows that the
        // tool caught the signal and ended by itself.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), exitCode);
        const QJsonObject doc = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
        QCOMPARE(doc.value(QStringLiteral("cancelled")).toBool(), true);
        QCOMPARE(doc.value(QStringLiteral("exitCode")).toInt(), exitCode);
        // 3001 is a.bin and the 3000 others. Fewer means that the run did not simply go on to its
        // end.
        QVERIFY(doc.value(QStringLiteral("filesCopied")).toInt() < 3001);
    }

    void editingRefusesWhatIsNotAProfile_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<NotAProfile>("kind");
        QTest::addColumn<QByteArray>("message");
        // Two commands with five things that are no profile make ten rows. The sizes in the
        // messages, 100 and 1227 bytes, are those of the files that make() writes.
        for (const QString& command : {QStringLiteral("add-entry"), QStringLiteral("remove-entry")}) {
            const QByteArray c = command.toUtf8();
            QTest::addRow("%s, a text file of 100 bytes", c.constData())
                << command << NotAProfile::TextFile
                << QByteArray("its size, 100 bytes, is not a whole number of 1226-byte entries");
            QTest::addRow("%s, a profile with a byte more", c.constData())
                << command << NotAProfile::DamagedProfile
                << QByteArray("its size, 1227 bytes, is not a whole number of 1226-byte entries");
            QTest::addRow("%s, a device", c.constData())
                << command << NotAProfile::Device << QByteArray("it is a device, not a file");
            QTest::addRow("%s, a named pipe", c.constData())
                << command << NotAProfile::Pipe << QByteArray("it is a named pipe (FIFO), not a file");
            QTest::addRow("%s, a folder", c.constData())
                << command << NotAProfile::Folder << QByteArray("it is a folder");
        }
    }

    // add-entry and remove-entry write only what reads as whole entries: the
    // rest is left as it is, byte for byte, and they say why.
    void editingRefusesWhatIsNotAProfile()
    {
        QFETCH(QString, command);
        QFETCH(NotAProfile, kind);
        QFETCH(QByteArray, message);
        const QString path = m_tree->path(QStringLiteral("thing.pfl"));
        QString reason;
        // What this machine or this user may not create is skipped with the system's reason, since
        // it says nothing about the tool.
        if (!make(kind, path, &reason))
            QSKIP(qPrintable(reason));
        const Snapshot before = snapshot(QFile::encodeName(m_tree->path()));
        // The snapshot holds the content, this the file's number, times and kind. Together they
        // also catch a file that was replaced by an equal one.
        const QByteArray identityBefore = identity(path);

        const QStringList arguments = command == QLatin1String("add-entry")
                                          ? QStringList{command,
                                                        path,
                                                        QStringLiteral("--source"),
                                                        QStringLiteral("/s"),
                                                        QStringLiteral("--target"),
                                                        QStringLiteral("/t")}
                                          : QStringList{command, path, QStringLiteral("1")};
        const CliRun run = runCli(arguments, {.timeoutMs = ShortTimeoutMs});
        // Checked before the exit code, so that a command that hung is reported as such and not as
        // one with a wrong code.
        QVERIFY2(run.finished, "the command waited on the file");
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(message), run.err.constData());
        QVERIFY(run.out.isEmpty());
        QCOMPARE(identity(path), identityBefore);
        QCOMPARE(snapshot(QFile::encodeName(m_tree->path())), before);
    }

    void editingAProfile_data()
    {
        // No file and an empty file are different cases, -1 and 0: both count as a profile without
        // entries when one is added.
        QTest::addColumn<int>("entriesBefore"); // -1: no file
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("entriesAfter");
        QTest::newRow("add-entry, no file yet") << -1 << QStringLiteral("add-entry") << 1;
        QTest::newRow("add-entry, an empty file") << 0 << QStringLiteral("add-entry") << 1;
        QTest::newRow("add-entry, two entries") << 2 << QStringLiteral("add-entry") << 3;
        QTest::newRow("remove-entry, two entries") << 2 << QStringLiteral("remove-entry") << 1;
        QTest::newRow("remove-entry, one entry") << 1 << QStringLiteral("remove-entry") << 0;
    }

    // An empty file and whole entries are a profile, and a missing one is
    // started: these are changed as before, without a warning.
    void editingAProfile()
    {
        QFETCH(int, entriesBefore);
        QFETCH(QString, command);
        QFETCH(int, entriesAfter);
        // Opening for writing creates the file, empty. With 0 entries it stays so, and with -1
        // neither this nor the loop below makes anything.
        if (entriesBefore >= 0) {
            QFile file(m_profile);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        for (int i = 0; i < entriesBefore; ++i)
            addEntry(m_profile, QStringLiteral("/s%1").arg(i), QStringLiteral("/t%1").arg(i));
        const QStringList arguments = command == QLatin1String("add-entry")
                                          ? QStringList{command,
                                                        m_profile,
                                                        QStringLiteral("--source"),
                                                        QStringLiteral("/s"),
                                                        QStringLiteral("--target"),
                                                        QStringLiteral("/t")}
                                          : QStringList{command, m_profile, QStringLiteral("1")};
        const CliRun run = runCli(arguments);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.err.isEmpty(), run.err.constData());
        // Entries lie one behind the other with nothing between them: three of them take 3 * 1226
        // = 3678 bytes. Removing the only one leaves none.
        QCOMPARE(QFileInfo(m_profile).size(), qint64(entriesAfter) * 1226);
        // Reads the result back through the tool, because a file of the right size could still
        // hold entries that do not read.
        QCOMPARE(entriesOf(m_profile).size(), entriesAfter);
    }

    void readingRefusesWhatIsNotAFile_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<NotAProfile>("kind");
        QTest::addColumn<QByteArray>("message");
        const std::vector<QStringList> commands = {
            {QStringLiteral("scan")},
            {QStringLiteral("sync")},
            {QStringLiteral("copy-all"), QStringLiteral("--to-target")},
            {QStringLiteral("entries")},
            {QStringLiteral("entries"), QStringLiteral("--json")},
        };
        // Five commands with two kinds each make ten rows. The messages are the same as when
        // add-entry or remove-entry is given a pipe or a device.
        for (const QStringList& command : commands) {
            const QByteArray c = command.join(QLatin1Char(' ')).toUtf8();
            QTest::addRow("%s, a named pipe", c.constData())
                << command << NotAProfile::Pipe << QByteArray("it is a named pipe (FIFO), not a file");
            QTest::addRow("%s, a device", c.constData())
                << command << NotAProfile::Device << QByteArray("it is a device, not a file");
        }
    }

    // A pipe or a device given as the profile is refused at once, never opened
    // to wait for data that may not come.
    void readingRefusesWhatIsNotAFile()
    {
        QFETCH(QStringList, arguments);
        QFETCH(NotAProfile, kind);
        QFETCH(QByteArray, message);
        const QString path = m_tree->path(QStringLiteral("thing.pfl"));
        QString reason;
        if (!make(kind, path, &reason))
            QSKIP(qPrintable(reason));
        arguments.insert(1, path);
        const CliRun run = runCli(arguments, {.timeoutMs = ShortTimeoutMs});
        // The heart of the test: a command that opened the pipe would wait for a writer and run
        // into the time limit.
        QVERIFY2(run.finished, "the command waited on the file");
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(message), run.err.constData());
        QVERIFY(run.out.isEmpty());
    }

    void signalAtATerminalQuestionEndsTheTool_data()
    {
        QTest::addColumn<int>("stop");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("SIGTERM") << int(SIGTERM) << 143;
        QTest::newRow("SIGINT") << int(SIGINT) << 130;
    }

    // A question on the terminal waits for the person, and no job sees a stop
    // request meanwhile: a signal ends the tool there and then.
    void signalAtATerminalQuestionEndsTheTool()
    {
        QFETCH(int, stop);
        QFETCH(int, exitCode);
        // The source is there and the target is not, which is what makes a scan ask whether to
        // create the folder.
        m_tree->write(QStringLiteral("src/a.txt"), "alpha", New);
        addEntry(m_profile, m_tree->path("src"), m_tree->path("missing"));

        // Opens the test's end of a new terminal. O_NOCTTY keeps it from becoming the test's own
        // controlling terminal, and O_CLOEXEC closes this end in the tool, which gets only the
        // other one.
        const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (terminal < 0 || ::grantpt(terminal) != 0 || ::unlockpt(terminal) != 0)
            QSKIP("this system gives no pseudo-terminal");
        // ptsname returns a pointer to a buffer that the next call may overwrite, so the name is
        // copied into an array of its own.
        const QByteArray terminalName = ::ptsname(terminal);
        CliOptions options;
        // The question is asked when both stdin and stderr are a terminal.
        options.childSetup = [terminalName] {
            const int fd = ::open(terminalName.constData(), O_RDWR | O_NOCTTY);
            // stdin and stderr become the terminal, while stdout is left as it is. The extra
            // descriptor is closed once both copies exist.
            if (fd >= 0) {
                ::dup2(fd, STDIN_FILENO);
                ::dup2(fd, STDERR_FILENO);
                ::close(fd);
            }
        };
        QProcess process;
        startCli(process, {QStringLiteral("scan"), m_profile}, options);
        QVERIFY(process.waitForStarted());

        // Wait until the question is on the terminal.
        QByteArray shown;
        // The text may arrive in pieces, so it is collected until the question's end is in it.
        // Thirty seconds without output, or an end of the terminal, leave the loop, and the check
        // after it shows what had come.
        while (!shown.contains("[Y/n]")) {
            struct pollfd ready = {terminal, POLLIN, 0};
            if (::poll(&ready, 1, 30000) <= 0)
                break;
            char buffer[512];
            const ssize_t n = ::read(terminal, buffer, sizeof buffer);
            // Once the tool has closed its end, read fails or gives nothing; without this the loop
            // would turn for ever.
            if (n <= 0)
                break;
            shown.append(buffer, n);
        }
        QVERIFY2(shown.contains("[Y/n]"), shown.constData());
        ::kill(pid_t(process.processId()), stop);
        const bool ended = process.waitForFinished(30000);
        // A tool still waiting is killed so that the test does not leave it behind; the check
        // below then reports it, using the value kept from before.
        if (!ended)
            process.kill();
        ::close(terminal);
        QVERIFY2(ended, "the tool went on waiting for an answer");
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), exitCode);
        // Yes is the default of this question. The folder's absence shows that the signal was not
        // taken for an answer, as Enter would be.
        QVERIFY(!m_tree->exists(QStringLiteral("missing")));
    }

    void signalDuringAStalledCopyEndsTheTool_data()
    {
        // A list, because one row sends two signals, one right after the other.
        QTest::addColumn<QList<int>>("stops");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("SIGTERM") << QList<int>{SIGTERM} << 143;
        QTest::newRow("SIGINT") << QList<int>{SIGINT} << 130;
        // The signal that ends the tool names the code. (Not the other way
        // round: two signals pending at once come lowest number first.)
        QTest::newRow("SIGINT, then SIGTERM") << QList<int>{SIGINT, SIGTERM} << 143;
    }

    // A copy that stalls (a hung device, here a pause in the fault shim) never
    // reaches the next file, where a sync looks for a stop request: the tool
    // still ends, with the signal's exit code, and no file is left half-written.
    void signalDuringAStalledCopyEndsTheTool()
    {
        QFETCH(QList<int>, stops);
        QFETCH(int, exitCode);
        const QByteArray content(256 * 1024, 'a');
        m_tree->write(QStringLiteral("src/a.bin"), content, New);
        // A second file after the stalled one. A sync looks for a stop request between files, and
        // here it never gets that far.
        m_tree->write(QStringLiteral("src/b.txt"), "the next file", New);
        m_tree->makeFolder(QStringLiteral("dst"));
        addEntry(m_profile, m_tree->path("src"), m_tree->path("dst"));
        const QString flag = m_tree->path(QStringLiteral("paused"));
        CliOptions options;
        // Stalls the copy of a.bin in the middle of its data, unlike
        // stopSignalEndsARunWithItsExitCode, which holds the run at the rename. The target then
        // has a part of the file and not the whole.
        options.environment =
            Faults::shimEnvironment({{QStringLiteral("VELMORA_FAULT_PAUSE_NAME"), QStringLiteral("a.bin")},
                                     {QStringLiteral("VELMORA_FAULT_PAUSE_AT"), QStringLiteral("data")},
                                     {QStringLiteral("VELMORA_FAULT_PAUSE_FLAG"), flag},
                                     {QStringLiteral("VELMORA_FAULT_CHUNK"), QStringLiteral("4096")}});
        QProcess process;
        startCli(process, {QStringLiteral("sync"), m_profile, QStringLiteral("--json")}, options);
        QVERIFY(process.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(flag) || process.state() == QProcess::NotRunning, 60000);
        QVERIFY2(QFile::exists(flag), "the copy never stalled");

        // The signals are sent without a pause between them, so two may be pending at the same
        // time.
        for (const int stop : stops)
            ::kill(pid_t(process.processId()), stop);
        // The stall lasts until the flag goes (or a minute): an end before that
        // is the signal's doing.
        const bool ended = process.waitForFinished(30000);
        // Looked at before the flag is removed: if it is still there, the copy was still stalled
        // when the tool ended. The removal then frees a tool that did not end.
        const bool stillStalled = QFile::exists(flag);
        QFile::remove(flag);
        if (!ended) {
            process.kill();
            process.waitForFinished();
        }
        QVERIFY2(ended && stillStalled, "the tool went on until the copy did");
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), exitCode);
        // The exit code serves scripts; a person at the terminal is told in words.
        QVERIFY2(process.readAllStandardError().contains("cancelled"), "the tool did not say why it ended");
        // The part already copied must not stand under the file's final name, where it would pass
        // for a finished copy.
        QVERIFY(!m_tree->exists(QStringLiteral("dst/a.bin")));

        // The next run finishes the job and clears what the stopped one left.
        const CliRun next = runCli({QStringLiteral("sync"), m_profile});
        QCOMPARE(next.exitCode, 0);
        QCOMPARE(m_tree->read(QStringLiteral("dst/a.bin")), content);
        // The interrupted copy may leave its temporary file behind, since the tool ended in the
        // middle of it. The next run over the folder has to remove it.
        QCOMPARE(temporaryFiles(m_tree->nativePath("dst")), QList<QByteArray>());
    }

    void signalWhileOpeningTheProfileEndsTheTool_data()
    {
        QTest::addColumn<int>("stop");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("SIGTERM") << int(SIGTERM) << 143;
        QTest::newRow("SIGINT") << int(SIGINT) << 130;
    }

    // Opening the profile can wait for ever (a share that does not answer,
    // here a pause of the fault shim inside the open call): a signal ends the
    // tool there, with the signal's exit code.
    void signalWhileOpeningTheProfileEndsTheTool()
    {
        QFETCH(int, stop);
        QFETCH(int, exitCode);
        makePair();
        const QString flag = m_tree->path(QStringLiteral("paused"));
        CliOptions options;
        // Holds the tool inside the open of the profile, before it has read an entry. Nothing has
        // been scanned yet, so there is no run that could notice a stop request.
        options.environment = Faults::shimEnvironment(
            {{QStringLiteral("VELMORA_FAULT_PAUSE_NAME"), QStringLiteral("daily.pfl")},
             {QStringLiteral("VELMORA_FAULT_PAUSE_AT"), QStringLiteral("open")},
             {QStringLiteral("VELMORA_FAULT_PAUSE_FLAG"), flag}});
        QProcess process;
        startCli(process, {QStringLiteral("sync"), m_profile, QStringLiteral("--json")}, options);
        QVERIFY(process.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(flag) || process.state() == QProcess::NotRunning, 60000);
        QVERIFY2(QFile::exists(flag), "opening the profile never waited");

        ::kill(pid_t(process.processId()), stop);
        // The open waits until the flag goes (or a minute): an end before that
        // is the signal's doing.
        const bool ended = process.waitForFinished(30000);
        const bool stillWaiting = QFile::exists(flag);
        QFile::remove(flag);
        if (!ended) {
            process.kill();
            process.waitForFinished();
        }
        // Both parts are needed. A tool that ended after the open had returned would have ended,
        // but not because of the signal.
        QVERIFY2(ended && stillWaiting, "the tool went on until the open returned");
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), exitCode);
        QVERIFY(process.readAllStandardError().contains("cancelled"));
        // The signal came before any work, so the file that a sync of this pair copies first of
        // all is not at the target.
        QVERIFY(!m_tree->exists(QStringLiteral("dst/a.txt")));
    }

    void jsonGivesTheExactBytesOfEveryName_data()
    {
        QTest::addColumn<QByteArray>("relative"); // below src and dst
        QTest::addColumn<bool>("copyFails");
        // The byte e9 by itself is no valid UTF-8, and neither are ff and fe; c3 a9 is. A hex
        // escape takes in every hex digit that follows it, so a name that goes on with a letter
        // from a to f would have to be split.
        QTest::newRow("a file name that is not UTF-8") << QByteArray("caf\xe9.txt") << false;
        QTest::newRow("a folder name that is not UTF-8") << QByteArray("d\xff\xfe/x.txt") << false;
        QTest::newRow("a UTF-8 name") << QByteArray("caf\xc3\xa9.txt") << false;
        QTest::newRow("a failed copy, name not UTF-8") << QByteArray("caf\xe9.txt") << true;
        QTest::newRow("a failed copy, UTF-8 name") << QByteArray("caf\xc3\xa9.txt") << true;
    }

    // A name that is not valid UTF-8 has a readable text with U+FFFD in it and,
    // beside it, its bytes in base64; any other keeps the fields it always had.
    void jsonGivesTheExactBytesOfEveryName()
    {
        QFETCH(QByteArray, relative);
        QFETCH(bool, copyFails);
        const QByteArray root = QFile::encodeName(m_tree->path());
        // The temporary folder cannot remove names that are not UTF-8.
        const auto removeNames = qScopeGuard([&root] {
            removeTree(root + "/src");
            removeTree(root + "/dst");
        });
        // Written by bytes, not through the tree's write(), which takes a QString and could not
        // name such a file.
        QVERIFY(writeDeep(root, "src/" + relative, "new", New));
        m_tree->makeFolder(QStringLiteral("dst"));
        if (copyFails) {
            // A read-only destination is never replaced, not even by root.
            QVERIFY(writeDeep(root, "dst/" + relative, "old", Old));
            QVERIFY(::chmod((root + "/dst/" + relative).constData(), 0444) == 0);
        }
        addEntry(m_profile, m_tree->path("src"), m_tree->path("dst"));
        // For the row with a folder the slash is at index 3, the folder becomes "/d\xff\xfe" and
        // the name "x.txt". Without a slash the index is -1: the folder is empty and mid(0) gives
        // the whole name.
        const qsizetype slash = relative.lastIndexOf('/');
        const QByteArray folder = slash < 0 ? QByteArray() : '/' + relative.left(slash);
        const QByteArray name = relative.mid(slash + 1);
        const QByteArray from = root + "/src" + folder;
        const QByteArray to = root + "/dst" + folder;

        const CliRun scan = runCli({QStringLiteral("scan"), m_profile, QStringLiteral("--json")});
        QCOMPARE(scan.exitCode, 0);
        const QJsonArray rows = scan.json().value(QStringLiteral("sourceFiles")).toArray();
        // One file was written at the source, and it is new or newer there, so one row is expected
        // in the rows with and without a copy that fails.
        QCOMPARE(rows.size(), 1);
        const QJsonObject row = rows[0].toObject();
        checkPathField(row, QStringLiteral("name"), name);
        checkPathField(row, QStringLiteral("from"), from);
        checkPathField(row, QStringLiteral("to"), to);
        if (QByteArrayView(relative).isValidUtf8()) {
            // Exactly the fields a row has when its names are text: no twin.
            QCOMPARE(row.keys(), QStringList({"copy", "from", "modified", "name", "sizeBytes", "sizeKB",
                                              "status", "statusCode", "to"}));
        }

        const CliRun sync = runCli({QStringLiteral("sync"), m_profile, QStringLiteral("--json")});
        // A destination that may not be written turns the copy into an error, and the exit code
        // with it.
        QCOMPARE(sync.exitCode, copyFails ? 1 : 0);
        const QJsonObject doc = sync.json();
        const QJsonArray copied = doc.value(QStringLiteral("copied")).toArray();
        const QJsonArray errors = doc.value(QStringLiteral("errors")).toArray();
        QCOMPARE(copied.size(), copyFails ? 0 : 1);
        QCOMPARE(errors.size(), copyFails ? 1 : 0);
        // The file stands in one of the two lists, depending on the row, and is checked in the
        // same way in either.
        const QJsonObject report = (copyFails ? errors : copied)[0].toObject();
        // Here "from" and "to" are full paths with the file's name, unlike in the scan's rows,
        // where they hold the folder and the name has its own field.
        checkPathField(report, QStringLiteral("from"), from + '/' + name);
        checkPathField(report, QStringLiteral("to"), to + '/' + name);
        if (QByteArrayView(relative).isValidUtf8()) {
            QCOMPARE(report.keys(), copyFails ? QStringList({"error", "from", "to"})
                                              : QStringList({"from", "sizeBytes", "to"}));
        }
    }

    // The paths of files whose deletion travelled: texts, and beside them,
    // where a path is not UTF-8, a twin list of the exact bytes (null where
    // the text is exact).
    void jsonDeletedListGivesTheExactBytes_data()
    {
        QTest::addColumn<QList<QByteArray>>("names");
        QTest::newRow("UTF-8 names") << QList<QByteArray>{"caf\xc3\xa9.txt", "plain.txt"};
        QTest::newRow("one name not UTF-8") << QList<QByteArray>{"caf\xe9.txt", "plain.txt"};
    }

    void jsonDeletedListGivesTheExactBytes()
    {
        // Hides the helper names() for the length of this test: here the word means the column of
        // file names.
        QFETCH(QList<QByteArray>, names);
        const QByteArray root = QFile::encodeName(m_tree->path());
        const auto removeNames = qScopeGuard([&root] {
            removeTree(root + "/src");
            removeTree(root + "/dst");
        });
        // Files that stay, so that the deletions are never most of a side.
        for (int i = 0; i < 8; ++i)
            QVERIFY(writeDeep(root, "src/keep" + QByteArray::number(i), "kept", Old));
        // With the eight files that stay there are ten at the source, and two of them are removed
        // later. That is far below the half beyond which vanishedSideIsNoDeletionAndExitsOne
        // expects deletions to be held back.
        for (const QByteArray& name : names)
            QVERIFY(writeDeep(root, "src/" + name, "x", Old));
        m_tree->makeFolder(QStringLiteral("dst"));
        addEntry(m_profile, m_tree->path("src"), m_tree->path("dst"));
        // Without the memory a file that is on one side only counts as new and is copied back.
        // With it the tool can tell that the file was there at the last run and has been deleted.
        QCOMPARE(
            runCli({QStringLiteral("options"), m_profile, QStringLiteral("--memory"), QStringLiteral("on")})
                .exitCode,
            0);
        // This first run fills the target and the memory; only a file recorded here can be seen as
        // deleted afterwards.
        QCOMPARE(runCli({QStringLiteral("sync"), m_profile}).exitCode, 0);
        for (const QByteArray& name : names)
            QVERIFY(::unlink((root + "/src/" + name).constData()) == 0);

        const CliRun sync = runCli({QStringLiteral("sync"), m_profile, QStringLiteral("--json")});
        QCOMPARE(sync.exitCode, 0);
        const QJsonObject doc = sync.json();
        const QJsonArray texts = doc.value(QStringLiteral("deleted")).toArray();
        const bool allUtf8 = std::all_of(names.begin(), names.end(), [](const QByteArray& name) {
            return QByteArrayView(name).isValidUtf8();
        });
        QCOMPARE(doc.contains(QStringLiteral("deletedBytes")), !allUtf8);
        // Absent when all names are UTF-8, which gives an empty array. at(i) beyond its end is no
        // string, so the loop below falls back to the text and needs no second case.
        const QJsonArray bytes = doc.value(QStringLiteral("deletedBytes")).toArray();
        QList<QByteArray> deleted;
        for (qsizetype i = 0; i < texts.size(); ++i) {
            const QJsonValue exact = bytes.at(i);
            // A string holds the bytes in base64, and null says that the text is exact. For
            // caf\xe9.txt the text has a replacement character in it, and only the bytes lead back
            // to the file.
            deleted << (exact.isString() ? QByteArray::fromBase64(exact.toString().toLatin1())
                                         : texts.at(i).toString().toUtf8());
            // Only the paths the text cannot give get their bytes.
            QCOMPARE(exact.isString(), !allUtf8 && !QByteArrayView(deleted.last()).isValidUtf8());
        }
        // The order in which the deletions are listed is not part of what is tested, so both lists
        // are sorted before they are compared.
        std::sort(deleted.begin(), deleted.end());
        QList<QByteArray> expected;
        for (const QByteArray& name : names)
            expected << root + "/dst/" + name;
        std::sort(expected.begin(), expected.end());
        QCOMPARE(deleted, expected);
    }

    // ignore adds patterns to the source folder's .velmoraignore, refuses
    // one that is no pattern, removes them, and lists both folders' files.
    void ignoreShowsAndChangesWhatAnEntryLeavesOut()
    {
        m_tree->makeFolder(QStringLiteral("src"));
        m_tree->makeFolder(QStringLiteral("dst"));
        addEntry(m_profile, m_tree->path("src"), m_tree->path("dst"));
        m_tree->write(QStringLiteral("dst/.velmoraignore"), "*.tmp\n");
        // Each call works on entry 1 of the same profile; with no further options it prints the
        // lists.
        auto ignore = [this](const QStringList& more) {
            return runCli(QStringList{QStringLiteral("ignore"), m_profile, QStringLiteral("1")} + more);
        };
        QCOMPARE(ignore({QStringLiteral("--add"), QStringLiteral("node_modules/")}).exitCode, 0);
        QCOMPARE(ignore({QStringLiteral("--add"), QStringLiteral("*.swp")}).exitCode, 0);
        // Patterns are appended in the order they were added, each on a line of its own, and the
        // first one creates the file.
        QCOMPARE(m_tree->read(QStringLiteral("src/.velmoraignore")), QByteArray("node_modules/\n*.swp\n"));

        // The bracket opens a character class that is never closed, so this cannot be read as a
        // pattern.
        const CliRun bad = ignore({QStringLiteral("--add"), QStringLiteral("[abc")});
        QCOMPARE(bad.exitCode, 2);
        // The file has two lines, so the refused pattern would have been the third: the message
        // names the line it would have had.
        QVERIFY2(bad.err.contains("line 3: the character class"), bad.err.constData());
        QCOMPARE(m_tree->read(QStringLiteral("src/.velmoraignore")), QByteArray("node_modules/\n*.swp\n"));

        const CliRun list = ignore({});
        QCOMPARE(list.exitCode, 0);
        // Each file's full path and a colon, then its patterns indented by two blanks, the
        // source's file before the target's. The target's pattern was written by the test and is
        // shown beside the others.
        const QByteArray expected =
            (m_tree->path(QStringLiteral("src/.velmoraignore")) +
             QStringLiteral(":\n  node_modules/\n  *.swp\n") +
             m_tree->path(QStringLiteral("dst/.velmoraignore")) + QStringLiteral(":\n  *.tmp\n"))
                .toUtf8();
        QCOMPARE(list.out, expected);

        QCOMPARE(ignore({QStringLiteral("--remove"), QStringLiteral("*.swp")}).exitCode, 0);
        QCOMPARE(m_tree->read(QStringLiteral("src/.velmoraignore")), QByteArray("node_modules/\n"));
        // A pattern that is not in the file is an error, not a removal that happened to change
        // nothing.
        QCOMPARE(ignore({QStringLiteral("--remove"), QStringLiteral("gone")}).exitCode, 2);
        QCOMPARE(ignore({QStringLiteral("--remove"), QStringLiteral("node_modules/")}).exitCode, 0);
        // With its last pattern gone the file goes too, and no empty one is left behind in the
        // source folder.
        QVERIFY(!m_tree->exists(QStringLiteral("src/.velmoraignore")));
    }

    // trust lets a profile run unasked from the window, --revoke takes it
    // back; the command line itself runs any profile it is given, trusted
    // or not (the person typed it).
    void trustMarksAProfileAndTheCommandLineRunsAnyway()
    {
        m_tree->write(QStringLiteral("src/a.txt"), "a", New);
        m_tree->makeFolder(QStringLiteral("dst"));
        // The record is written by hand, not with add-entry. The check that follows makes sure
        // that the profile starts without the mark, on which the rest depends.
        ProfileEntry entry;
        entry.source = m_tree->path(QStringLiteral("src"));
        entry.target = m_tree->path(QStringLiteral("dst"));
        QFile file(m_profile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(entry.toRecord());
        file.close();
        QVERIFY(!IsProfileTrusted(m_profile));
        // The run works and copies although the mark is missing; the mark decides only about runs
        // that start without a question from the window.
        QCOMPARE(runCli({QStringLiteral("sync"), m_profile}).exitCode, 0);
        QCOMPARE(m_tree->read(QStringLiteral("dst/a.txt")), QByteArray("a"));

        const CliRun trust = runCli({QStringLiteral("trust"), m_profile});
        QCOMPARE(trust.exitCode, 0);
        QVERIFY(IsProfileTrusted(m_profile));
        // The option stands before the profile here, while most other calls have it after.
        QCOMPARE(runCli({QStringLiteral("trust"), QStringLiteral("--revoke"), m_profile}).exitCode, 0);
        QVERIFY(!IsProfileTrusted(m_profile));
        // Only a profile that is there can be marked. A path that names nothing is refused, so a
        // file made later under that name has no mark waiting for it.
        const CliRun missing = runCli({QStringLiteral("trust"), m_tree->path(QStringLiteral("none.pfl"))});
        QCOMPARE(missing.exitCode, 2);
        QVERIFY2(missing.err.contains("no such profile"), missing.err.constData());
    }

    // options shows and sets a profile's sync memory; bad values are usage errors.
    void optionsShowsAndSetsTheProfilesOptions()
    {
        makePair();
        // Each call asks for JSON, also those that set something, and adds the options to be set
        // after it.
        auto options = [this](const QStringList& extra) {
            return runCli(QStringList{QStringLiteral("options"), m_profile, QStringLiteral("--json")} +
                          extra);
        };
        const QJsonObject unset = options({}).json();
        // The defaults are the opposite of what is expected, true for memory and -1 for the days.
        // A field that is missing from the document therefore fails instead of passing for a value
        // that was never set.
        QCOMPARE(unset.value(QStringLiteral("memory")).toBool(true), false);
        QCOMPARE(unset.value(QStringLiteral("keepVersionsDays")).toInt(-1), 0);
        QCOMPARE(options({QStringLiteral("--memory"), QStringLiteral("on"), QStringLiteral("--keep-versions"),
                          QStringLiteral("10")})
                     .exitCode,
                 0);
        // Read again in a run of its own, which shows that the values were stored with the profile
        // and not only echoed.
        const QJsonObject set = options({}).json();
        QCOMPARE(set.value(QStringLiteral("memory")).toBool(), true);
        QCOMPARE(set.value(QStringLiteral("keepVersionsDays")).toInt(), 10);
        // memory takes on or off, so "yes" is refused, and a number of days cannot be negative.
        for (const QStringList& bad :
             {QStringList{"--memory", "yes"}, QStringList{"--keep-versions", "-1"}}) {
            const CliRun run = options(bad);
            QCOMPARE(run.exitCode, 2);
            QVERIFY(!run.err.isEmpty());
        }
        QCOMPARE(runCli({QStringLiteral("options"), m_tree->path(QStringLiteral("none.pfl"))}).exitCode, 2);
    }

    // With memory on, a conflict is left as it is and sync exits 1, unless
    // --conflicts newer lets the newer one win; a deletion travels; undo
    // puts everything back.
    void syncWithMemoryConflictsDeletionsAndUndo_data()
    {
        QTest::addColumn<QString>("conflicts");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("sourceAfter");
        // In both rows the target's edit is the newer one. Only the setting differs: once the
        // conflict stays and gives exit code 1, once the newer text replaces the source's.
        QTest::newRow("kept") << "keep" << 1 << QByteArray("source edit");
        QTest::newRow("newer wins") << "newer" << 0 << QByteArray("target edit, newer");
    }

    void syncWithMemoryConflictsDeletionsAndUndo()
    {
        QFETCH(QString, conflicts);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, sourceAfter);
        makePair();
        QCOMPARE(runCli({QStringLiteral("options"), m_profile, QStringLiteral("--memory"),
                         QStringLiteral("on"), QStringLiteral("--keep-versions"), QStringLiteral("5")})
                     .exitCode,
                 0);
        // Brings both sides into step and records them. c.txt is equal on both sides at this
        // point, which is the state that later edits are measured against.
        QCOMPARE(runCli({QStringLiteral("sync"), m_profile}).exitCode, 0);
        // Old + 10 is newer than the recorded time, and New is newer still. Both sides have
        // changed since the last run, which makes it a conflict and not just a newer file.
        m_tree->write(QStringLiteral("src/c.txt"), "source edit", Old + 10);
        m_tree->write(QStringLiteral("dst/c.txt"), "target edit, newer", New);
        QVERIFY(QFile::remove(m_tree->path(QStringLiteral("src/a.txt"))));

        const QJsonObject scan = runCli({QStringLiteral("scan"), m_profile, QStringLiteral("--json")}).json();
        QStringList codes;
        for (const char* list : {"sourceFiles", "targetFiles"}) {
            for (const QJsonValue& row : scan.value(QLatin1String(list)).toArray())
                codes << row.toObject().value(QStringLiteral("name")).toString() + QLatin1Char(' ') +
                             row.toObject().value(QStringLiteral("statusCode")).toString();
        }
        // a.txt is gone from the source, so its copy at the target is to be deleted; c.txt was
        // edited on both sides. Each appears once, and b.txt, in step since the first run, not at
        // all.
        QCOMPARE(codes, (QStringList{"a.txt delete", "c.txt conflict"}));

        const CliRun sync = runCli({QStringLiteral("sync"), m_profile, QStringLiteral("--json"),
                                    QStringLiteral("--conflicts"), conflicts});
        QCOMPARE(sync.exitCode, exitCode);
        // The source shows who won: its own edit stays when conflicts are kept, and the target's
        // text is there when the newer one wins.
        QCOMPARE(m_tree->read(QStringLiteral("src/c.txt")), sourceAfter);
        QVERIFY(!m_tree->exists(QStringLiteral("dst/a.txt")));
        QCOMPARE(sync.json().value(QStringLiteral("deleted")).toArray().size(), 1);
        // The deletion is no file copied: only the newer c.txt, when it may win.
        QCOMPARE(sync.json().value(QStringLiteral("filesDeleted")).toInt(), 1);
        QCOMPARE(sync.json().value(QStringLiteral("filesCopied")).toInt(), exitCode == 1 ? 0 : 1);
        // A conflict that was decided is no longer left over. The one that was kept is listed, and
        // the file's name is also on stderr.
        QCOMPARE(sync.json().value(QStringLiteral("conflictsLeft")).toArray().size(), exitCode == 1 ? 1 : 0);
        if (exitCode == 1)
            QVERIFY(sync.err.contains("c.txt"));

        const CliRun undo = runCli({QStringLiteral("undo"), m_profile});
        // The deleted a.txt is back at the target, and the source has its own edit again. In the
        // row that kept the conflict c.txt was never changed, so there the check asks that undo
        // leaves it alone.
        QCOMPARE(undo.exitCode, 0);
        QCOMPARE(m_tree->read(QStringLiteral("dst/a.txt")), QByteArray("alpha"));
        QCOMPARE(m_tree->read(QStringLiteral("src/c.txt")), QByteArray("source edit"));
        // The Undo is undone in its turn: the run is back.
        const CliRun again = runCli({QStringLiteral("undo"), m_profile, QStringLiteral("--json")});
        QCOMPARE(again.exitCode, 0);
        QVERIFY(again.json().value(QStringLiteral("reverted")).toInt() > 0);
        QVERIFY(!again.json().value(QStringLiteral("run")).toString().isEmpty());
        // Taking back the undo repeats the run's effect: a.txt is deleted again and c.txt has the
        // content it had after the sync.
        QVERIFY(!m_tree->exists(QStringLiteral("dst/a.txt")));
        QCOMPARE(m_tree->read(QStringLiteral("src/c.txt")), sourceAfter);
    }

    // --verbose tells each deletion under the run's heading, before the
    // copies, as the run does them; the summary counts them apart.
    void verboseSyncTellsDeletionsApartFromCopies()
    {
        makePair();
        QCOMPARE(
            runCli({QStringLiteral("options"), m_profile, QStringLiteral("--memory"), QStringLiteral("on")})
                .exitCode,
            0);
        const CliRun first = runCli({QStringLiteral("sync"), m_profile});
        QCOMPARE(first.exitCode, 0);
        // The two files are a.txt and b.txt, 5 and 6 bytes, which is why the summary says 0 KB.
        QVERIFY2(withoutTime(first.out).endsWith("2 files copied, 0 KB, 0 errors\n"), first.out.constData());
        QVERIFY(QFile::remove(m_tree->path(QStringLiteral("src/a.txt"))));
        // Changed on this side only and newer than the record, so it is an ordinary copy and not a
        // conflict.
        m_tree->write(QStringLiteral("src/c.txt"), "source edit", New + 10);

        const CliRun sync = runCli({QStringLiteral("sync"), m_profile, QStringLiteral("--verbose")});
        QCOMPARE(sync.exitCode, 0);
        // Cuts away the list and the counts printed before the heading. If the heading is missing,
        // the whole output is kept and the comparison fails and shows it.
        const QByteArray run = sync.out.mid(sync.out.indexOf("\nSynchronisation:\n"));
        const QByteArray expected =
            "\nSynchronisation:\ndeleted: " + QFile::encodeName(m_tree->path(QStringLiteral("dst/a.txt"))) +
            "\ncopied  " + QFile::encodeName(m_tree->path(QStringLiteral("src/c.txt"))) + " -> " +
            QFile::encodeName(m_tree->path(QStringLiteral("dst/c.txt"))) +
            "\n1 file copied, 0 KB, 1 file deleted, 0 errors\n";
        QCOMPARE(withoutTime(run), expected);
        // The summary's "1 file deleted" has no colon after it and does not match, so this counts
        // the lines that tell a deletion: one, not repeated elsewhere in the output.
        QCOMPARE(sync.out.count("deleted: "), 1);
    }

    // A source emptied (a stick not mounted under its folder) is no deletion
    // of every file: scan and sync say why and exit 1, and the target keeps
    // its files.
    // A side that lost more than half of its recorded files proposes no
    // deletion; one left empty (a stick's mount point) is not scanned at all
    // without a person's yes. Either way nothing is deleted, and the exit code says so.
    void vanishedSideIsNoDeletionAndExitsOne_data()
    {
        QTest::addColumn<QStringList>("removed");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("told");
        // The three files recorded at the source, with the sub-folder named in place of the b.txt
        // in it. Removing the folder itself leaves the source truly empty.
        const QStringList allFiles{"src/a.txt", "src/sub", "src/c.txt"};
        // The place of the path is held by %1, because a _data method runs before init() has made
        // the tree; the test puts the path in.
        const QByteArray skipped("skipped: The folder %1 is empty, but it held 3 files at the last run.");
        // Two of three files is more than half. One file is left, so the folder is not empty, and
        // this row meets the other of the two guards.
        QTest::newRow("two of three files gone") << QStringList{"src/a.txt", "src/sub/b.txt"} << QStringList()
                                                 << QByteArray("no deletion is proposed");
        QTest::newRow("the folder empty") << allFiles << QStringList() << skipped;
        // Making missing folders without asking is no yes to this question.
        QTest::newRow("the folder empty, --create-missing")
            << allFiles << QStringList{"--create-missing"} << skipped;
    }

    void vanishedSideIsNoDeletionAndExitsOne()
    {
        QFETCH(QStringList, removed);
        QFETCH(QStringList, options);
        QFETCH(QByteArray, told);
        makePair();
        QCOMPARE(
            runCli({QStringLiteral("options"), m_profile, QStringLiteral("--memory"), QStringLiteral("on")})
                .exitCode,
            0);
        // Records the three files on both sides. Without this run there is nothing to have lost,
        // and an empty source would be an ordinary one.
        QCOMPARE(runCli({QStringLiteral("sync"), m_profile}).exitCode, 0);
        // A path in the list may be a folder or a file, and each kind has its own way of being
        // removed; a failed removal ends the test here.
        for (const QString& path : removed)
            QVERIFY(QFileInfo(m_tree->path(path)).isDir() ? QDir(m_tree->path(path)).removeRecursively()
                                                          : QFile::remove(m_tree->path(path)));
        told.replace("%1", QFile::encodeName(m_tree->path(QStringLiteral("src"))));

        const CliRun scan = runCli(QStringList{QStringLiteral("scan"), m_profile} + options);
        QCOMPARE(scan.exitCode, 1);
        QVERIFY2(scan.err.contains(told), scan.err.constData());
        // The sync is run right after the scan on the same tree. It must give the same answer,
        // and, what matters more, must not act on it.
        const CliRun sync = runCli(QStringList{QStringLiteral("sync"), m_profile} + options);
        QCOMPARE(sync.exitCode, 1);
        for (const char* file : {"dst/a.txt", "dst/sub/b.txt", "dst/c.txt"})
            QVERIFY2(m_tree->exists(QLatin1String(file)), file);
    }

    // What the options' parser refuses is told in the tool's words, naming the
    // argument as it was typed, never letter by letter.
    void parserErrorsNameTheArgumentAsTyped_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("message"); // the whole of stderr
        // The hint about "--" is for an argument that looks like a file name with a dash in front.
        // The rows fill in %1 with the argument as it was given.
        const QByteArray dash("velmora-cli: unknown option '%1'; a profile whose name begins with a dash "
                              "goes after --\n");
        // replace() changes the array it is called on, so each row works on a copy and the
        // template keeps its %1.
        QTest::newRow("a profile named with a dash")
            << QStringList{"scan", "-odd.pfl"} << QByteArray(dash).replace("%1", "-odd.pfl");
        QTest::newRow("the same after another option")
            << QStringList{"sync", "--dry-run", "-odd.pfl"} << QByteArray(dash).replace("%1", "-odd.pfl");
        QTest::newRow("a path that begins with a dash")
            << QStringList{"entries", "-backups/daily.pfl"}
            << QByteArray(dash).replace("%1", "-backups/daily.pfl");
        QTest::newRow("an unknown long option")
            << QStringList{"scan", "x.pfl", "--frob"}
            << QByteArray("velmora-cli: unknown option '--frob'; try 'velmora-cli scan --help'\n");
        // Named whole, as typed: the parser sees -q and -x run together, but the message does not
        // break the argument up, and it gives the hint for options.
        QTest::newRow("short options run together")
            << QStringList{"sync", "x.pfl", "-qx"}
            << QByteArray("velmora-cli: unknown option '-qx'; try 'velmora-cli sync --help'\n");
        QTest::newRow("a value for an option that takes none")
            << QStringList{"scan", "x.pfl", "--json=yes"}
            << QByteArray("velmora-cli: option '--json' takes no value; try 'velmora-cli scan --help'\n");
        QTest::newRow("an option without its value")
            << QStringList{"copy-all", "x.pfl", "--to-target", "--entry"}
            << QByteArray("velmora-cli: option '--entry' needs a value; try 'velmora-cli copy-all --help'\n");
    }

    void parserErrorsNameTheArgumentAsTyped()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, message);
        // Covers the working folder, in which the relative names would be looked up or created. A
        // refused command must leave nothing there.
        const Snapshot before = snapshot(QFile::encodeName(m_tree->path()));
        const CliRun run = runCli(arguments, {.workingFolder = m_tree->path()});
        QCOMPARE(run.exitCode, 2);
        // The whole of stderr, newline included, so a second message from the parser itself beside
        // the tool's own would be noticed.
        QCOMPARE(run.err, message);
        QVERIFY(run.out.isEmpty());
        QCOMPARE(snapshot(QFile::encodeName(m_tree->path())), before);
    }

    // As the message says: after "--", a name that begins with a dash is the profile.
    void profileNamedWithADashGoesAfterTheOptions()
    {
        m_tree->write(QStringLiteral("src/a.txt"), "alpha", New);
        m_tree->makeFolder(QStringLiteral("dst"));
        // Both runs start in the tree, since the profile and the folders are given as relative
        // names.
        const CliOptions here{.workingFolder = m_tree->path()};
        // The options come first and then "--". What follows it is taken as the profile, although
        // it begins with a dash.
        const CliRun add = runCli({QStringLiteral("add-entry"), QStringLiteral("--source"),
                                   QStringLiteral("src"), QStringLiteral("--target"), QStringLiteral("dst"),
                                   QStringLiteral("--"), QStringLiteral("-odd.pfl")},
                                  here);
        QVERIFY2(add.exitCode == 0, add.err.constData());
        const CliRun sync = runCli({QStringLiteral("sync"), QStringLiteral("--json"), QStringLiteral("--"),
                                    QStringLiteral("-odd.pfl")},
                                   here);
        QVERIFY2(sync.exitCode == 0, sync.err.constData());
        // The full path is given without the "--", which only separates the arguments and is not a
        // part of the name.
        QCOMPARE(sync.json().value(QStringLiteral("profile")).toString(),
                 m_tree->path(QStringLiteral("-odd.pfl")));
        QCOMPARE(m_tree->read(QStringLiteral("dst/a.txt")), QByteArray("alpha"));
    }

    // A summary counts in words that agree with the number, and ends with the
    // time the command took.
    void summariesCountInWordsAndTellTheTime_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<int>("copies");
        QTest::addColumn<int>("failures");
        QTest::addColumn<QByteArray>("summary"); // the last line, without its time
        const QStringList sync{"sync"};
        // copy-all needs its direction and gets it in each row. Its summary has no KB, while that
        // of sync has.
        const QStringList copyAll{"copy-all", "--to-target"};
        QTest::newRow("sync, one file") << sync << 1 << 0 << QByteArray("1 file copied, 0 KB, 0 errors");
        QTest::newRow("sync, two files and an error")
            << sync << 2 << 1 << QByteArray("2 files copied, 0 KB, 1 error");
        // Zero counts like many: "0 files", "0 errors". Only one takes the singular.
        QTest::newRow("sync, errors only") << sync << 0 << 2 << QByteArray("0 files copied, 0 KB, 2 errors");
        QTest::newRow("copy-all, a file and an error")
            << copyAll << 1 << 1 << QByteArray("1 file copied, 1 error");
        QTest::newRow("copy-all, three files") << copyAll << 3 << 0 << QByteArray("3 files copied, 0 errors");
        QTest::newRow("copy-all, an error only")
            << copyAll << 0 << 1 << QByteArray("0 files copied, 1 error");
    }

    void summariesCountInWordsAndTellTheTime()
    {
        QFETCH(QStringList, command);
        QFETCH(int, copies);
        QFETCH(int, failures);
        QFETCH(QByteArray, summary);
        m_tree->makeFolder(QStringLiteral("dst"));
        for (int i = 0; i < copies; ++i)
            m_tree->write(QStringLiteral("src/new%1.txt").arg(i), "x", New);
        // A newer source over a read-only destination: a copy that fails, even as root.
        for (int i = 0; i < failures; ++i) {
            m_tree->write(QStringLiteral("src/kept%1.txt").arg(i), "new", New);
            m_tree->write(QStringLiteral("dst/kept%1.txt").arg(i), "old", Old);
            // The file at the target may only be read, and it is older than the one at the source,
            // so the run tries to replace it and is refused.
            QFile::setPermissions(m_tree->path(QStringLiteral("dst/kept%1.txt").arg(i)),
                                  QFileDevice::ReadOwner);
        }
        addEntry(m_profile, m_tree->path("src"), m_tree->path("dst"));
        command.insert(1, m_profile);
        const CliRun run = runCli(command);
        QCOMPARE(run.exitCode, failures > 0 ? 1 : 0);
        // Finds the start of the last line by skipping the newline at the very end. In "a\nbc\n",
        // 5 characters, the search begins at index 3 and finds index 1, so the line starts at 2.
        // With a single line nothing is found, and -1 + 1 gives 0.
        const qsizetype start = run.out.lastIndexOf('\n', run.out.size() - 2) + 1;
        QCOMPARE(withoutTime(run.out.mid(start)), summary + '\n');
        // The first new file exists exactly when the row asked for copies, so the count in the
        // summary is held against the disk.
        QCOMPARE(m_tree->exists(QStringLiteral("dst/new0.txt")), copies > 0);
    }

    // A dry run ends by saying that it wrote nothing, and its JSON says it was one.
    void dryRunSaysItWroteNothing()
    {
        makePair();
        // Compared only after both dry runs, the plain one and the one with JSON, so that neither
        // may have written anything.
        const Snapshot before = snapshot(QFile::encodeName(m_tree->path()));
        const CliRun run = runCli({QStringLiteral("sync"), m_profile, QStringLiteral("--dry-run")});
        QCOMPARE(run.exitCode, 0);
        const qsizetype start = run.out.lastIndexOf('\n', run.out.size() - 2) + 1;
        QCOMPARE(withoutTime(run.out.mid(start)),
                 QByteArray("Dry run: nothing was written (no file copied or deleted, no folder created)\n"));
        // A real summary has "files copied, 0 KB". The dry run's own words, "copied or deleted",
        // do not contain this piece and may stay.
        QVERIFY2(!run.out.contains("copied, "), run.out.constData());
        const CliRun json = runCli(
            {QStringLiteral("sync"), m_profile, QStringLiteral("--dry-run"), QStringLiteral("--json")});
        // The default is false, so a missing field fails here. The real run below has true as its
        // default for the same reason.
        QCOMPARE(json.json().value(QStringLiteral("dryRun")).toBool(false), true);
        // The field is left out altogether. A zero would read as a real run that found nothing to
        // copy.
        QVERIFY(!json.json().contains(QStringLiteral("filesCopied")));
        QCOMPARE(snapshot(QFile::encodeName(m_tree->path())), before);
        // A real run, placed after the comparison of the snapshots because it does change the
        // tree.
        const CliRun sync = runCli({QStringLiteral("sync"), m_profile, QStringLiteral("--json")});
        QCOMPARE(sync.json().value(QStringLiteral("dryRun")).toBool(true), false);
    }

    // Beside the KB the window shows, JSON gives the exact bytes: of each
    // list in the totals and of the files copied. Each is the sum of the
    // sizes the document lists.
    void jsonGivesByteTotalsBesideTheKB_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QString>("field"); // "totals/…": in the totals
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("sizes"); // the list whose sizeBytes add up to it
        // The expected numbers come from makePair and big.bin: 5 + 3000 = 3005 on the way to the
        // target and 6 on the way back.
        const QStringList scan{"scan", "--json"};
        const QStringList sync{"sync", "--json"};
        // New at the source: a.txt (5 bytes) and big.bin (3000); newer at the target: sub/b.txt (6).
        QTest::newRow("scan, source list") << scan << "totals/sourceBytes" << qint64(3005) << "sourceFiles";
        QTest::newRow("scan, target list") << scan << "totals/targetBytes" << qint64(6) << "targetFiles";
        QTest::newRow("sync, source list") << sync << "totals/sourceBytes" << qint64(3005) << "sourceFiles";
        // Both directions together: 3005 + 6 = 3011.
        QTest::newRow("sync, copies") << sync << "bytesCopied" << qint64(3011) << "copied";
        // Every file of one side: a.txt, big.bin, sub/b.txt (5) and c.txt (4); or sub/b.txt and c.txt.
        QTest::newRow("copy-all to the target")
            << QStringList{"copy-all", "--to-target", "--json"} << "bytesCopied" << qint64(3014) << "copied";
        QTest::newRow("copy-all to the source")
            << QStringList{"copy-all", "--to-source", "--json"} << "bytesCopied" << qint64(10) << "copied";
    }

    void jsonGivesByteTotalsBesideTheKB()
    {
        QFETCH(QStringList, command);
        QFETCH(QString, field);
        QFETCH(qint64, bytes);
        QFETCH(QString, sizes);
        makePair();
        m_tree->write(QStringLiteral("src/big.bin"), QByteArray(3000, 'b'), New);
        command.insert(1, m_profile);
        const CliRun run = runCli(command);
        QVERIFY2(run.exitCode == 0, run.err.constData());
        const QJsonObject doc = run.json();
        const QJsonObject holder =
            field.startsWith(QLatin1String("totals/")) ? doc.value(QStringLiteral("totals")).toObject() : doc;
        // The last part of the column, after the slash if there is one: "totals/sourceBytes" gives
        // "sourceBytes", and "bytesCopied" stays as it is.
        const QString key = field.section(QLatin1Char('/'), -1);
        // A missing number would read as 0. This asks first that the field is there and is a
        // number, and names it if not.
        QVERIFY2(holder.value(key).isDouble(), qPrintable(key));
        QCOMPARE(qint64(holder.value(key).toDouble()), bytes);
        // Adds up the sizes the document lists itself, so the total is checked against its own
        // rows and not only against the expected figure.
        qint64 sum = 0;
        for (const QJsonValue& file : doc.value(sizes).toArray())
            sum += qint64(file.toObject().value(QStringLiteral("sizeBytes")).toDouble());
        QCOMPARE(sum, bytes);
        // The KB stay beside the bytes.
        if (doc.contains(QStringLiteral("totals"))) {
            const QJsonObject totals = doc.value(QStringLiteral("totals")).toObject();
            for (const char* kb : {"sourceSizeKB", "targetSizeKB", "sourceFileCount", "targetFileCount"})
                QVERIFY2(totals.value(QLatin1String(kb)).isDouble(), kb);
            // 3005 bytes are about 2.9 times 1024 and have to appear as 3.
            QCOMPARE(totals.value(QStringLiteral("sourceSizeKB")).toInt(), 3);
        }
        if (command.front() == QLatin1String("sync"))
            QVERIFY(doc.value(QStringLiteral("kbCopied")).isDouble());
    }

    // A rename moves no bytes: it is a file copied, of none, as the KB count it.
    void renameCopiesNoBytes()
    {
        makePair();
        QCOMPARE(
            runCli({QStringLiteral("options"), m_profile, QStringLiteral("--memory"), QStringLiteral("on")})
                .exitCode,
            0);
        // Records a.txt under its first name. A rename can only be recognised against that record.
        QCOMPARE(runCli({QStringLiteral("sync"), m_profile}).exitCode, 0);
        // Only the case of the letters changes, while the content and the time stay the same.
        QVERIFY(QFile::rename(m_tree->path(QStringLiteral("src/a.txt")),
                              m_tree->path(QStringLiteral("src/A.TXT"))));
        const CliRun run = runCli({QStringLiteral("sync"), m_profile, QStringLiteral("--json")});
        QVERIFY2(run.exitCode == 0, run.err.constData());
        const QJsonObject doc = run.json();
        const QJsonArray rows = doc.value(QStringLiteral("sourceFiles")).toArray();
        // One row, and not two: the change is not taken for a deletion of a.txt together with a
        // new A.TXT.
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].toObject().value(QStringLiteral("statusCode")).toString(), QStringLiteral("rename"));
        QCOMPARE(doc.value(QStringLiteral("filesCopied")).toInt(), 1);
        // Here 0 is the expected value, so the default of -1 keeps a missing field from passing
        // for it.
        QCOMPARE(doc.value(QStringLiteral("kbCopied")).toInt(-1), 0);
        QCOMPARE(doc.value(QStringLiteral("bytesCopied")).toInt(-1), 0);
        QVERIFY(m_tree->exists(QStringLiteral("dst/A.TXT")));
    }

    // A file that is no profile at all is refused, named, and nothing is done
    // with it: its lines never become folders. Whatever its length.
    void fileThatIsNoProfileIsRefused_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<int>("textBytes"); // lines of text, after entries entries
        QTest::addColumn<int>("entries");
        QTest::addColumn<qint64>("first"); // the bytes named
        QTest::addColumn<qint64>("last");
        // Commands that read a profile, copying ones included. One has --create-missing, so that a
        // text taken for entries would even make the folders it names.
        const std::vector<QStringList> readers = {
            {"scan"},
            {"sync", "--create-missing"},
            {"sync", "--dry-run"},
            {"copy-all", "--to-target"},
            {"entries"},
            {"entries", "--json"},
            {"trust"},
        };
        // These change a profile. They check the file's size first, so they can get as far as its
        // content only where the size fits.
        const std::vector<QStringList> editors = {
            {"add-entry", "--source", "/s", "--target", "/t"},
            {"remove-entry", "1"},
        };
        struct Kind
        {
            const char* name;
            int textBytes;
            int entries;
            qint64 first;
            qint64 last;
            // True where the length is a multiple of 1226: 2452 is 2 * 1226, and an entry with
            // 1226 bytes of text is as long. For 100 and 1260 bytes the editing commands complain
            // about the size instead, which editingRefusesWhatIsNotAProfile covers.
            bool wholeEntries; // what add-entry and remove-entry would otherwise read
        };
        // The bytes named are those of the first entry that does not read: 0 to 99 where the file
        // ends before an entry would, 0 to 1225 for a longer text, and 1226 to 2451 where a good
        // entry stands in front.
        const Kind kinds[] = {
            {"a short text", 100, 0, 0, 99, false},
            {"a text as long as the user list", 1260, 0, 0, 1225, false},
            {"a text of two entries' length", 2452, 0, 0, 1225, true},
            {"an entry, then a text", 1226, 1, 1226, 2451, true},
        };
        // Seven reading commands with four kinds make 28 rows, and two editing commands with the
        // two kinds of fitting length make 4 more.
        for (const Kind& kind : kinds) {
            for (const QStringList& command : readers)
                QTest::addRow("%s, %s", qPrintable(command.join(QLatin1Char(' '))), kind.name)
                    << command << kind.textBytes << kind.entries << kind.first << kind.last;
            if (!kind.wholeEntries)
                continue;
            for (const QStringList& command : editors)
                QTest::addRow("%s, %s", qPrintable(command.front()), kind.name)
                    << command << kind.textBytes << kind.entries << kind.first << kind.last;
        }
    }

    void fileThatIsNoProfileIsRefused()
    {
        QFETCH(QStringList, command);
        QFETCH(int, textBytes);
        QFETCH(int, entries);
        QFETCH(qint64, first);
        QFETCH(qint64, last);
        m_tree->write(QStringLiteral("src/a.txt"), "alpha", New);
        const QString path = m_tree->path(QStringLiteral("passwd"));
        // A good entry in front of the text, in the row that has one. The file must still be
        // refused as a whole, and that entry not run either.
        for (int i = 0; i < entries; ++i)
            addEntry(path, m_tree->path("src"), m_tree->path("dst"));
        // Lines that would name folders in the tree, were they read as entries.
        QByteArray text;
        // Adds whole lines until there are at least as many bytes as needed. The write below then
        // cuts the text to the exact length, most likely in the middle of a line.
        for (int i = 0; text.size() < textBytes; ++i)
            text += QFile::encodeName(m_tree->path(QStringLiteral("from-line-%1").arg(i))) +
                    ":x:0:0::/root:/bin/sh\n";
        QFile file(path);
        // Append creates the file when there is none and otherwise writes behind the entry that is
        // already there.
        QVERIFY(file.open(QIODevice::Append));
        QCOMPARE(file.write(text.left(textBytes)), qint64(textBytes));
        file.close();
        // Taken once the file is complete. Neither a folder named by the text nor a copy of a.txt
        // may be added to the tree by the run.
        const Snapshot before = snapshot(QFile::encodeName(m_tree->path()));

        command.insert(1, path);
        const CliRun run = runCli(command);
        QCOMPARE(run.exitCode, 2);
        const QByteArray expected = "velmora-cli: '" + QFile::encodeName(path) +
                                    "' is not a profile: its bytes " + QByteArray::number(first) + " to " +
                                    QByteArray::number(last) +
                                    " do not read as a profile entry (entries are 1226 bytes); nothing was "
                                    "done. Check the path\n";
        // The complete text, so that the named range, the path and the advice are all held fixed,
        // and nothing else is said.
        QCOMPARE(run.err, expected);
        QVERIFY(run.out.isEmpty());
        QCOMPARE(snapshot(QFile::encodeName(m_tree->path())), before);
        // For the row with trust this is the point of the test; for the other commands it holds as
        // well.
        QVERIFY(!IsProfileTrusted(path));
    }

    // A question on the terminal shows its default in capitals, and Enter
    // alone gives it: Yes to making a missing folder, No to scanning a folder
    // emptied since the last run.
    void terminalQuestionShowsItsDefault_data()
    {
        QTest::addColumn<bool>("emptied"); // false: the target folder is missing
        QTest::addColumn<QByteArray>("typed");
        QTest::addColumn<QByteArray>("question"); // how the question ends
        QTest::addColumn<int>("exitCode");
        // The odd spacing and capitals belong to the question's text as the tool prints it. The
        // blank at the end matters too: the loop that waits for the question looks for "] ".
        const QByteArray create("   does not Exist , Create it ? [Y/n] ");
        const QByteArray emptied("Scan it as it is, and copy into it? [y/N] ");
        QTest::newRow("missing folder, Enter") << false << QByteArray("\n") << create << 0;
        QTest::newRow("missing folder, y") << false << QByteArray("y\n") << create << 0;
        QTest::newRow("missing folder, n") << false << QByteArray("n\n") << create << 1;
        // The same key means the opposite here: Enter gives No, the entry is skipped, and the scan
        // exits with 1.
        QTest::newRow("emptied folder, Enter") << true << QByteArray("\n") << emptied << 1;
    }

    void terminalQuestionShowsItsDefault()
    {
        QFETCH(bool, emptied);
        QFETCH(QByteArray, typed);
        QFETCH(QByteArray, question);
        QFETCH(int, exitCode);
        if (emptied) {
            makePair();
            QCOMPARE(runCli({QStringLiteral("options"), m_profile, QStringLiteral("--memory"),
                             QStringLiteral("on")})
                         .exitCode,
                     0);
            // Records the three files of the source, so that the empty folder made below counts as
            // emptied since the last run and not as one that was always empty.
            QCOMPARE(runCli({QStringLiteral("sync"), m_profile}).exitCode, 0);
            for (const char* gone : {"src/a.txt", "src/c.txt"})
                QVERIFY(QFile::remove(m_tree->path(QLatin1String(gone))));
            QVERIFY(QDir(m_tree->path(QStringLiteral("src/sub"))).removeRecursively());
        } else {
            m_tree->write(QStringLiteral("src/a.txt"), "alpha", New);
            addEntry(m_profile, m_tree->path("src"), m_tree->path("missing"));
        }

        const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (terminal < 0 || ::grantpt(terminal) != 0 || ::unlockpt(terminal) != 0)
            QSKIP("this system gives no pseudo-terminal");
        // A guard and not a plain close at the end, because each check that fails returns from the
        // middle of the test.
        const auto closeTerminal = qScopeGuard([terminal] { ::close(terminal); });
        const QByteArray terminalName = ::ptsname(terminal);
        CliOptions options;
        options.childSetup = [terminalName] {
            const int fd = ::open(terminalName.constData(), O_RDWR | O_NOCTTY);
            if (fd >= 0) {
                ::dup2(fd, STDIN_FILENO);
                ::dup2(fd, STDERR_FILENO);
                ::close(fd);
            }
        };
        QProcess process;
        startCli(process, {QStringLiteral("scan"), m_profile}, options);
        QVERIFY(process.waitForStarted());
        // Declared after the terminal's guard and so run before it: a tool still waiting is ended
        // first, and its terminal is closed afterwards.
        const auto stop = qScopeGuard([&process] {
            if (process.state() != QProcess::NotRunning) {
                process.kill();
                process.waitForFinished();
            }
        });
        // What the terminal shows, until the question waits for its answer.
        QByteArray shown;
        // Waits up to the given time for output and adds what comes to the text. It gives true
        // only when something was read, so a loop on it ends at silence, at the end of the
        // terminal and at an error.
        const auto readShown = [&shown, terminal](int waitMs) {
            struct pollfd ready = {terminal, POLLIN, 0};
            if (::poll(&ready, 1, waitMs) <= 0)
                return false;
            char buffer[512];
            const ssize_t n = ::read(terminal, buffer, sizeof buffer);
            if (n > 0)
                shown.append(buffer, n);
            return n > 0;
        };
        // Reads until the text ends as a question does. Thirty seconds without output end the
        // waiting too, and the check below then fails with the text so far.
        while (!shown.endsWith("] ") && readShown(30000)) {
        }
        QVERIFY2(shown.endsWith(question), shown.constData());
        // Each of the two questions has this piece once, so its count is the number of questions
        // asked.
        QCOMPARE(shown.count("? ["), 1);
        // Writing to this end of the terminal is what typing is to the tool; the newline stands
        // for Enter.
        QCOMPARE(::write(terminal, typed.constData(), size_t(typed.size())), ssize_t(typed.size()));
        // Empties the terminal every tenth of a second while waiting. Left unread, its buffer
        // could fill up and hold the tool in a write, so that it would never finish.
        while (!process.waitForFinished(100))
            readShown(0);
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), exitCode);
        // Asked once: the answer was taken, not asked for again.
        while (readShown(0)) {
        }
        // The count is taken again over all that was shown until the end, the remaining output
        // included.
        QCOMPARE(shown.count("? ["), 1);
        // For the missing folder the answer shows on the disk: exit code 0 goes with a folder that
        // was made, 1 with none. The emptied folder is there either way, so the message that it
        // was skipped is looked for instead.
        if (!emptied)
            QCOMPARE(m_tree->exists(QStringLiteral("missing")), exitCode == 0);
        else
            QVERIFY2(shown.contains("skipped: The folder "), shown.constData());
    }
};

// Runs the tests with a core application object and no window system, so no display is needed. The
// include below brings in the meta-object code that a Q_OBJECT class defined in a .cpp file
// requires, and has to come after the class.
QTEST_GUILESS_MAIN(CliTest)
#include "tst_cli.moc"
