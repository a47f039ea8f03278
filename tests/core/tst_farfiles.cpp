// The parts of the far side's file work that need no ssh: the requests'
// fields as they travel, the check of the paths they name, a file received
// into a temporary beside its destination, a far side whose input ends in
// the middle of a file, and a near side that meets answers out of order.
#include "TempTree.h"
#include "TestEnvironment.h"
#include "platform/FileSystem.h"
#include "remote/FarFiles.h"
#include "remote/FarRequests.h"
#include "remote/FarServer.h"
#include "remote/Protocol.h"
#include "remote/ReceivedFile.h"

#include <QDir>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Both ends of a local stream, each closed once.
class Pipe
{
public:
    // A failed socketpair() leaves both fields at -1, so ok() turns false and the destructor
    // closes nothing. A test must check ok() before it hands either descriptor to a channel.
    Pipe()
    {
        int fds[2] = {-1, -1};
        // A stream socket pair carries bytes both ways, unlike pipe(), so one descriptor per side
        // is enough: each DescriptorChannel below gets the same number for reading and for
        // writing.
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0) {
            m_near = fds[0];
            m_far = fds[1];
        }
    }
    ~Pipe()
    {
        closeNear();
        closeFar();
    }
    bool ok() const { return m_near >= 0 && m_far >= 0; }
    int nearFd() const { return m_near; }
    int farFd() const { return m_far; }
    // Resetting to -1 is what makes a second call harmless. Without it the destructor could close
    // a number the process had since given to another file.
    void closeNear()
    {
        if (m_near >= 0)
            ::close(m_near);
        m_near = -1;
    }
    void closeFar()
    {
        if (m_far >= 0)
            ::close(m_far);
        m_far = -1;
    }

private:
    int m_near = -1;
    int m_far = -1;
};

// Hidden is needed because Qt otherwise leaves out names that start with a dot, and System because
// it leaves out broken links and special files. A leftover of either sort would go unnoticed.
QStringList namesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                  QDir::Name);
}

// Looks at this one folder and does not descend. Names go back to their file system bytes first,
// since IsOwnTemporaryName works on bytes and a length rather than on a QString.
bool hasTemporary(const QString& folder)
{
    for (const QString& name : namesIn(folder)) {
        const QByteArray bytes = QFile::encodeName(name);
        if (IsOwnTemporaryName(bytes.constData(), size_t(bytes.size())))
            return true;
    }
    return false;
}

// Builds the state of a destination that was looked at and found to exist. A default FarSeen() has
// its seen flag off instead, which is how a request travels without such a state.
FarSeen seenFile(qint64 size, qint64 ns)
{
    FarSeen seen;
    seen.seen = true;
    seen.existed = true;
    seen.sizeBytes = size;
    seen.modifiedNs = ns;
    return seen;
}

} // namespace

// Qt Test runs each private slot as a test. A slot with a twin ending in _data runs once per row
// of that twin's table, and QFETCH picks the columns by name, so a column and its fetch must be
// renamed together.
class FarFilesTest : public QObject
{
    Q_OBJECT
public:
    // Qt Test calls initMain before it creates the application object, so the isolation is in
    // place before any test or application set-up runs.
    static void initMain() { TestEnvironment::isolate(); }

private Q_SLOTS:
    void requestsReadAsTheyWereWritten_data()
    {
        // The number selects the case in the switch and the decoder in the loop after it. 4 and 5
        // share one message type, FarAnswer, and differ in whether it carries a failure.
        QTest::addColumn<int>("kind");
        QTest::newRow("put") << 0;
        QTest::newRow("get") << 1;
        QTest::newRow("remove") << 2;
        QTest::newRow("move") << 3;
        QTest::newRow("done") << 4;
        QTest::newRow("failed") << 5;
    }

    void requestsReadAsTheyWereWritten()
    {
        QFETCH(int, kind);
        // The text has eight bytes and the given length is nine, so the literal's closing NUL
        // belongs to the value. With a byte that is not UTF-8, a control character, a slash and a
        // NUL, it shows that fields travel by length and are not converted as text.
        const QByteArray odd("caf\xe9 \x01/x", 9);
        QByteArray payload;
        // Each decoded value is written again: the same bytes, or a field was lost.
        QByteArray again;
        switch (kind) {
        case 0: {
            PutRequest put;
            // Close to the top of 32 bits, so a sequence narrowed or read as a smaller type on the
            // way would come back changed.
            put.sequence = 0xfffffffe;
            put.folder = odd;
            put.name = "name";
            // The size, 5242883, needs more than two bytes, the negative time lies before 1970 and
            // needs its sign, and 04755 has a bit above the nine ordinary permission bits.
            put.facts = {5 * 1024 * 1024 + 3, -1234567890123, 42, 04755};
            put.destination = seenFile(7, 8);
            payload = Encoded(put);
            PutRequest read;
            QVERIFY(Decode(payload, read));
            QCOMPARE(read.facts.modifiedNs, qint64(-1234567890123));
            QCOMPARE(read.destination.existed, true);
            again = Encoded(read);
            break;
        }
        case 1: {
            // The size of -1 checks that the field stays signed across the wire.
            GetRequest get{3, odd, "n", -1, 99};
            payload = Encoded(get);
            GetRequest read;
            QVERIFY(Decode(payload, read));
            QCOMPARE(read.sizeBytes, qint64(-1));
            again = Encoded(read);
            break;
        }
        case 2: {
            RemoveRequest remove{4, odd, "n", seenFile(1, 2)};
            payload = Encoded(remove);
            RemoveRequest read;
            QVERIFY(Decode(payload, read));
            QVERIFY(read.seen.seen && read.seen.existed);
            again = Encoded(read);
            break;
        }
        case 3: {
            // Only the target folder gets the odd bytes, and the default FarSeen must arrive with
            // its flag still off rather than as a file of size 0.
            MoveRequest move{5, "a", "b", odd, "d", FarSeen()};
            payload = Encoded(move);
            MoveRequest read;
            QVERIFY(Decode(payload, read));
            QCOMPARE(read.toFolder, odd);
            QVERIFY(!read.seen.seen);
            again = Encoded(read);
            break;
        }
        case 4:
        case 5: {
            FarAnswer answer;
            answer.sequence = 6;
            answer.sizeBytes = 77;
            answer.name = odd;
            // Only kind 5 sets a failure. Its text is outside ASCII and it has an error number, so
            // both parts have to survive the journey.
            if (kind == 5)
                answer.failure = Failure::withText(QString::fromUtf8("Ελληνικά"), ENOSPC);
            payload = Encoded(answer);
            FarAnswer read;
            // The caller tells the decoder whether the answer is a success. In a conversation that
            // comes from the frame's type: the test further down passes false for a Failed frame.
            QVERIFY(DecodeAnswer(payload, kind == 4, read));
            QCOMPARE(bool(read.failure), kind == 5);
            if (read.failure) {
                QCOMPARE(read.failure->error, ENOSPC);
                QCOMPARE(read.failure->text, QString::fromUtf8("Ελληνικά"));
            }
            again = Encoded(read);
            break;
        }
        }
        QCOMPARE(again, payload);
        // Cut short anywhere, or with a byte too many, it does not read.
        for (qsizetype length = 0; length <= payload.size(); ++length) {
            // The last round does not repeat the whole payload, which was read above, but adds a
            // byte to it. A payload of 20 bytes is tried at lengths 0 to 19 and then at 21, and
            // each must be refused.
            const QByteArray cut = length == payload.size() ? payload + 'x' : payload.left(length);
            PutRequest put;
            GetRequest get;
            RemoveRequest remove;
            MoveRequest move;
            FarAnswer answer;
            // Only the decoder of the row's own kind runs; the other objects stay unused.
            const bool read = kind == 0   ? Decode(cut, put)
                              : kind == 1 ? Decode(cut, get)
                              : kind == 2 ? Decode(cut, remove)
                              : kind == 3 ? Decode(cut, move)
                                          : DecodeAnswer(cut, kind == 4, answer);
            QVERIFY2(!read, qPrintable(QStringLiteral("%1 of %2 bytes").arg(cut.size()).arg(payload.size())));
        }
    }

    void pathsBelowTheRoot_data()
    {
        // The two verdicts differ where a path is a good folder but not a single name: the empty
        // path, which is the root itself, and a path with a slash between its levels.
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<bool>("name");
        QTest::newRow("the root") << QByteArray("") << true << false;
        QTest::newRow("one level") << QByteArray("a") << true << true;
        QTest::newRow("levels") << QByteArray("a/b c/ü") << true << false;
        QTest::newRow("not UTF-8") << QByteArray("caf\xe9") << true << true;
        QTest::newRow("parent") << QByteArray("..") << false << false;
        // Refused although it begins with an ordinary level: each level counts, not just the
        // first.
        QTest::newRow("parent below") << QByteArray("a/../..") << false << false;
        QTest::newRow("absolute") << QByteArray("/etc") << false << false;
        QTest::newRow("this folder") << QByteArray(".") << false << false;
        QTest::newRow("an empty level") << QByteArray("a//b") << false << false;
        QTest::newRow("a slash at the end") << QByteArray("a/") << false << false;
        // The length is given because a QByteArray made from a plain literal would stop at the NUL
        // and test just "a", which is allowed.
        QTest::newRow("a NUL") << QByteArray("a\0b", 3) << false << false;
        QTest::newRow("three dots is a name") << QByteArray("...") << true << true;
    }

    void pathsBelowTheRoot()
    {
        QFETCH(QByteArray, path);
        QFETCH(bool, folder);
        QFETCH(bool, name);
        QCOMPARE(IsFolderBelowRoot(path), folder);
        QCOMPARE(IsPlainName(path), name);
    }

    void aReceivedFileGoesInWholeOrNotAtAll_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("expected"); // empty: put in place
        QTest::newRow("whole") << "whole" << QString();
        QTest::newRow("data short of its size") << "short"
                                                << "only 500 of the file's 1000 bytes";
        QTest::newRow("more data than its size") << "long"
                                                 << "more data";
        // Renaming over a file needs write permission on its folder, not on the file, so a rename
        // alone would not be stopped by the read-only mode. This row expects a refusal all the
        // same.
        QTest::newRow("a read-only file there") << "read-only" << SystemErrorText(EACCES);
        QTest::newRow("a folder there") << "folder" << SystemErrorText(EISDIR);
        QTest::newRow("dropped before its end") << "dropped"
                                                << "dropped";
    }

    void aReceivedFileGoesInWholeOrNotAtAll()
    {
        QFETCH(QString, what);
        QFETCH(QString, expected);
        TempTree tree;
        tree.write(QStringLiteral("file"), "old", 1600000000);
        if (what == QLatin1String("read-only"))
            QVERIFY(QFile::setPermissions(tree.path(QStringLiteral("file")), QFileDevice::ReadOwner));
        if (what == QLatin1String("folder")) {
            QVERIFY(QFile::remove(tree.path(QStringLiteral("file"))));
            tree.makeFolder(QStringLiteral("file"));
        }
        const QByteArray data(1000, 'n');
        // The modification time has a part below one second, 123456789 ns, so a time set in whole
        // seconds would fail the comparison at the end.
        FarFileFacts facts{qint64(data.size()), 1700000000123456789, 1700000000000000000, 0640};
        const int folder = ::open(QFile::encodeName(tree.path()).constData(), O_RDONLY | O_DIRECTORY);
        QVERIFY(folder >= 0);
        MaybeFailure failure;
        {
            // The inner block ends this object's life before the folder's descriptor is closed and
            // before the checks. In the rows that never commit, the temporary has to be gone by
            // then.
            ReceivedFile file;
            // FarSeen() states nothing about the destination, so the "old" file already there is
            // no reason to refuse.
            failure = file.begin(folder, "file", FarSeen(), facts);
            if (!failure) {
                QVERIFY(hasTemporary(tree.path()));
                // The short and dropped rows write 500 of the 1000 bytes. The first then tries to
                // commit and must be refused; the second never commits.
                const qsizetype part = what == QLatin1String("short") || what == QLatin1String("dropped")
                                           ? data.size() / 2
                                           : data.size();
                failure = file.write(data.constData(), size_t(part));
                // This is byte 1001 of a file announced as 1000. The refusal may come from this
                // write or from the commit, as the test checks only the text.
                if (!failure && what == QLatin1String("long"))
                    failure = file.write("x", 1);
                // The failure is made by hand so that this row passes through the same checks as
                // the others. What it really tests is the object's end without a commit.
                if (what == QLatin1String("dropped"))
                    failure = Failure::withText(QStringLiteral("dropped"));
                else if (!failure)
                    failure = file.commit();
            }
        }
        ::close(folder);
        QCOMPARE(bool(failure), !expected.isEmpty());
        if (failure)
            QVERIFY2(failure->text.contains(expected), qPrintable(failure->text));
        QVERIFY(!hasTemporary(tree.path()));
        if (what == QLatin1String("whole")) {
            QCOMPARE(tree.read(QStringLiteral("file")), data);
            QCOMPARE(tree.modifiedNs(QStringLiteral("file")), facts.modifiedNs);
            // Mode 0640 as Qt reports it: the User flags describe the current user, who owns the
            // file here, and so repeat the Owner flags.
            QCOMPARE(QFileInfo(tree.path(QStringLiteral("file"))).permissions(),
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                         QFileDevice::WriteUser | QFileDevice::ReadGroup);
        } else if (what != QLatin1String("folder")) {
            // Whatever the failure, the earlier content must be untouched. The folder row is left
            // out because it has no file to read.
            QCOMPARE(tree.read(QStringLiteral("file")), QByteArray("old"));
        }
        QFile::setPermissions(tree.path(QStringLiteral("file")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    void aFarSideWhoseInputEndsInTheMiddleOfAFileLeavesNoTemporary_data()
    {
        QTest::addColumn<bool>("gaveUp"); // the near side said so; otherwise its stream ended
        QTest::newRow("the stream ends") << false;
        QTest::newRow("the near side gives up") << true;
    }

    void aFarSideWhoseInputEndsInTheMiddleOfAFileLeavesNoTemporary()
    {
        QFETCH(bool, gaveUp);
        TempTree tree;
        tree.write(QStringLiteral("dest"), "kept", 1600000000);
        Pipe pipe;
        QVERIFY(pipe.ok());
        MaybeFailure served;
        // The far side gets its own thread because both ends block on each other. It writes
        // served, which may be read here only after the join.
        std::thread far([&] {
            DescriptorChannel channel(pipe.farFd(), pipe.farFd());
            served = ServeFarFolder(QFile::encodeName(tree.path()), channel);
        });
        DescriptorChannel near(pipe.nearFd(), pipe.nearFd());
        // These calls return a failure or nothing, so a negated result means success. The
        // greetings come before any request.
        QVERIFY(!SendGreeting(near));
        QVERIFY(!ReceiveGreeting(near));
        PutRequest put;
        put.sequence = 1;
        put.name = "dest";
        // Three MiB are announced and one is sent, so the far side is still waiting for two when
        // the input ends.
        put.facts.sizeBytes = 3 * 1024 * 1024;
        QVERIFY(!SendFrame(near, FarProtocol::FrameType::Put, Encoded(put)));
        QVERIFY(!SendFrame(near, FarProtocol::FrameType::Data, QByteArray(1024 * 1024, 'd')));
        Frame answer;
        if (gaveUp) {
            // A DataEnd frame with this one byte is how the near side gives up. The far side
            // answers Failed for request 1 and keeps serving, so the later end of the stream falls
            // between requests.
            QVERIFY(!SendFrame(near, FarProtocol::FrameType::DataEnd, QByteArray(1, '\0')));
            QVERIFY(!ReceiveFrame(near, answer));
            QCOMPARE(answer.type, FarProtocol::FrameType::Failed);
            FarAnswer read;
            QVERIFY(DecodeAnswer(answer.payload, false, read));
            QCOMPARE(read.sequence, 1u);
            QVERIFY2(read.failure->text.contains(QStringLiteral("gave up")), qPrintable(read.failure->text));
        }
        ::shutdown(pipe.nearFd(), SHUT_WR);
        // The shutdown ends only the near side's sending, so the far side reads the end of its
        // input and returns. Joining first also means its clean-up is over before the folder is
        // examined.
        far.join();
        // Ending between requests is the conversation's end; in a file's data, a break.
        QCOMPARE(bool(served), !gaveUp);
        QVERIFY(!hasTemporary(tree.path()));
        QCOMPARE(tree.read(QStringLiteral("dest")), QByteArray("kept"));
    }

    void answersOutOfOrderEndTheConversation()
    {
        Pipe pipe;
        QVERIFY(pipe.ok());
        std::thread far([&] {
            DescriptorChannel channel(pipe.farFd(), pipe.farFd());
            Frame first;
            Frame second;
            if (ReceiveFrame(channel, first) || ReceiveFrame(channel, second))
                return;
            FarAnswer answer;
            answer.sequence = 2;
            SendFrame(channel, FarProtocol::FrameType::Done, Encoded(answer));
        });
        DescriptorChannel near(pipe.nearFd(), pipe.nearFd());
        FarFiles files(near);
        QStringList told;
        // The callbacks hold told by reference and run later, so it has to outlive the wait.
        for (int i = 0; i < 2; ++i)
            files.queueRemove("", "x", nullptr, [&](const FarFiles::Outcome& outcome) {
                told << (outcome.failure ? outcome.failure->text : QStringLiteral("done"));
            });
        QCOMPARE(files.inFlight(), size_t(2));
        // Requests are numbered from 1 in the order they were queued, so the first answer should
        // have been for 1. An answer for 2 makes the wait return a failure.
        const MaybeFailure failure = files.wait();
        far.join();
        QVERIFY(failure);
        QVERIFY2(failure->text.contains(QStringLiteral("request 2 where request 1")),
                 qPrintable(failure->text));
        // Both requests are told the conversation's failure, once each. Even request 2, whose
        // answer said Done, does not count as done.
        QCOMPARE(told, QStringList({failure->text, failure->text}));
        QCOMPARE(files.inFlight(), size_t(0));
    }
};

// The guiless main creates a QCoreApplication, so the tests need no display. The .moc file is
// included after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(FarFilesTest)
#include "tst_farfiles.moc"
