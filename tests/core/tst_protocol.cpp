// The framing of the conversation with a far side, over a socket pair: the
// greetings and their versions, frames and their fields carried whole, and
// a stream that ends inside a frame or announces one too large.
#include "TestEnvironment.h"
#include "remote/Protocol.h"

#include <QTest>

#include <cerrno>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Two connected ends; either may be closed early to end the stream.
class SocketPair
{
public:
    SocketPair()
    {
        int fds[2] = {-1, -1};
        // A failed call leaves both descriptors at -1. The constructor can't report that itself,
        // so each test asks ok() first.
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0) {
            m_near = fds[0];
            m_far = fds[1];
        }
    }
    ~SocketPair()
    {
        closeNear();
        closeFar();
    }
    bool ok() const { return m_near >= 0 && m_far >= 0; }
    void closeNear()
    {
        // The reset to -1 lets the destructor run after an early close without closing the number
        // twice; by then the system may have given that number to another descriptor.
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
    // A stream socket carries both directions, so one descriptor serves for reading and writing.
    // The channel gets the number held at this moment: take it before closing that end, or it gets
    // -1.
    DescriptorChannel nearChannel() const { return DescriptorChannel(m_near, m_near); }
    DescriptorChannel farChannel() const { return DescriptorChannel(m_far, m_far); }
    // Writes raw bytes at the far end, then closes it.
    void farSendsAndCloses(const QByteArray& bytes)
    {
        // The bytes go out before anyone reads, so they must fit the socket's buffer; the longest
        // caller sends 116. What was written stays readable after the close, and the reader then
        // meets the end of the stream.
        DescriptorChannel far = farChannel();
        QVERIFY(!far.writeAll(bytes.constData(), size_t(bytes.size())));
        closeFar();
    }

private:
    int m_near = -1;
    int m_far = -1;
};

// Lowest byte first whatever the host's own order: 10 becomes 0a 00 00 00. Built without
// PayloadWriter, so the headers made from it don't depend on the code under test.
QByteArray littleEndian32(uint32_t value)
{
    QByteArray bytes;
    for (int i = 0; i < 4; ++i)
        bytes.append(char((value >> (8 * i)) & 0xff));
    return bytes;
}

} // namespace

// Qt Test runs each slot once per row of the slot with the same name and "_data". A MaybeFailure
// is true when something failed, so QVERIFY(!...) expects success.
class ProtocolTest : public QObject
{
    Q_OBJECT
public:
    // Qt Test calls this before it creates the application object, so the isolation is in place
    // before any test runs.
    static void initMain() { TestEnvironment::isolate(); }

private Q_SLOTS:
    void fieldsTravelWhole_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<quint64>("inode");
        QTest::newRow("plain") << QByteArray("readme.txt") << qint64(12) << quint64(7);
        // The explicit length of 7 keeps what follows the NUL; without it the array would stop
        // after four bytes.
        QTest::newRow("not UTF-8, with NUL and newline")
            << QByteArray("caf\xe9\0\nx", 7) << qint64(0) << quint64(0);
        QTest::newRow("empty name, negative time") << QByteArray() << qint64(-1) << quint64(UINT64_MAX);
        // A name of 300 bytes has a length that doesn't fit in one byte, and INT64_MAX fills the
        // signed field to its upper limit.
        QTest::newRow("large numbers") << QByteArray(300, 'n') << qint64(INT64_MAX) << quint64(1);
    }

    void fieldsTravelWhole()
    {
        QFETCH(QByteArray, name);
        QFETCH(qint64, size);
        QFETCH(quint64, inode);
        SocketPair pair;
        QVERIFY(pair.ok());
        DescriptorChannel nearEnd = pair.nearChannel();
        DescriptorChannel farEnd = pair.farChannel();
        // The reads below must follow the order of these writes. 0xfe and -EACCES would show a
        // mix-up of signed and unsigned.
        PayloadWriter writer;
        writer.u8(0xfe);
        writer.bytes(name);
        writer.i64(size);
        writer.u64(inode);
        writer.i32(-EACCES);
        // Greeting and two frames are queued before the first read, so each receive must stop
        // exactly at its own end or the next one starts at the wrong byte.
        QVERIFY(!SendGreeting(farEnd));
        QVERIFY(!SendFrame(farEnd, FarProtocol::FrameType::WalkRecords, writer.payload()));
        QVERIFY(!SendFrame(farEnd, FarProtocol::FrameType::WalkEnd, QByteArray()));

        QVERIFY(!ReceiveGreeting(nearEnd));
        Frame frame;
        QVERIFY(!ReceiveFrame(nearEnd, frame));
        QCOMPARE(frame.type, FarProtocol::FrameType::WalkRecords);
        PayloadReader reader(frame.payload);
        QCOMPARE(reader.u8(), uint8_t(0xfe));
        QCOMPARE(reader.bytes(), name);
        QCOMPARE(reader.i64(), size);
        QCOMPARE(reader.u64(), inode);
        QCOMPARE(reader.i32(), -EACCES);
        QVERIFY(reader.atEnd());
        QVERIFY(!reader.damaged());
        // The same Frame is used again, so the empty payload must replace the one from the first
        // frame.
        QVERIFY(!ReceiveFrame(nearEnd, frame));
        QCOMPARE(frame.type, FarProtocol::FrameType::WalkEnd);
        QVERIFY(frame.payload.isEmpty());
    }

    void aFrameOfTheLargestSizeTravels()
    {
        SocketPair pair;
        QVERIFY(pair.ok());
        // Exactly the limit, which is still allowed; one byte more is refused in
        // aFrameBeyondTheLargestSizeIsRefused. The different last byte shows a lost or misplaced
        // tail.
        QByteArray payload(qsizetype(FarProtocol::MaxPayloadBytes), 'a');
        payload[payload.size() - 1] = 'z';
        MaybeFailure sent;
        // A send larger than the socket's buffer blocks until the other end reads, so it needs its
        // own thread.
        std::thread writer([&] {
            DescriptorChannel farEnd = pair.farChannel();
            sent = SendFrame(farEnd, FarProtocol::FrameType::WalkRecords, payload);
        });
        DescriptorChannel nearEnd = pair.nearChannel();
        Frame frame;
        const MaybeFailure received = ReceiveFrame(nearEnd, frame);
        // Join before any check: a failing QVERIFY returns from the test, and destroying a
        // joinable thread ends the program. It also makes `sent` safe to read here.
        writer.join();
        QVERIFY(!sent);
        QVERIFY(!received);
        QCOMPARE(frame.payload, payload);
    }

    void aFieldPastTheEndMarksTheReaderDamaged()
    {
        PayloadWriter writer;
        writer.u32(1000); // a name's length, without its bytes
        writer.u8(1);
        PayloadReader reader(writer.payload());
        // bytes() takes 1000 as the length and finds one byte left, so it yields an empty array.
        // Later reads yield zero instead of touching memory past the end.
        QCOMPARE(reader.bytes(), QByteArray());
        QVERIFY(reader.damaged());
        QCOMPARE(reader.u64(), uint64_t(0));
    }

    void aStreamEndingInsideAFrameFails_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        // Five bytes: a length of 10, then the type. The last row adds 5 of the 10 promised bytes.
        const QByteArray header = littleEndian32(10) + char(FarProtocol::FrameType::WalkRecords);
        QTest::newRow("nothing") << QByteArray() << "the connection ended";
        QTest::newRow("part of the length") << QByteArray("\x0a\x00", 2) << "the connection ended";
        QTest::newRow("header without payload") << header << "in the middle of a frame";
        QTest::newRow("part of the payload") << header + "12345"
                                             << "in the middle of a frame";
    }

    void aStreamEndingInsideAFrameFails()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        SocketPair pair;
        QVERIFY(pair.ok());
        pair.farSendsAndCloses(bytes);
        DescriptorChannel nearEnd = pair.nearChannel();
        Frame frame;
        const MaybeFailure failure = ReceiveFrame(nearEnd, frame);
        QVERIFY(failure);
        QVERIFY2(failure->text.contains(expected), qPrintable(failure->text));
    }

    void aFrameBeyondTheLargestSizeIsRefused()
    {
        SocketPair pair;
        QVERIFY(pair.ok());
        // Only the header is there: the refusal must not wait for the payload.
        const QByteArray header =
            littleEndian32(FarProtocol::MaxPayloadBytes + 1) + char(FarProtocol::FrameType::WalkRecords);
        // This end stays open, so a receiver that went on to the payload would hang instead of
        // meeting the end of the stream.
        DescriptorChannel farEnd = pair.farChannel();
        QVERIFY(!farEnd.writeAll(header.constData(), size_t(header.size())));
        DescriptorChannel nearEnd = pair.nearChannel();
        Frame frame;
        const MaybeFailure received = ReceiveFrame(nearEnd, frame);
        QVERIFY(received);
        QCOMPARE(received->error, EMSGSIZE);
        QVERIFY2(received->text.contains(QString::number(FarProtocol::MaxPayloadBytes + 1)),
                 qPrintable(received->text));

        // The sender keeps the same limit. Nobody reads here, so it has to refuse before writing
        // the payload, or it could block.
        const MaybeFailure sent = SendFrame(farEnd, FarProtocol::FrameType::WalkRecords,
                                            QByteArray(qsizetype(FarProtocol::MaxPayloadBytes) + 1, 'a'));
        QVERIFY(sent);
        QCOMPARE(sent->error, EMSGSIZE);
    }

    void greetings_data()
    {
        QTest::addColumn<QByteArray>("greeting");
        QTest::addColumn<QStringList>("expected"); // empty: accepted
        const uint32_t ours = FarProtocol::Version;
        const QByteArray word("velmora-serve ");
        auto version = [](uint32_t number) { return QStringLiteral("version %1").arg(number); };
        QTest::newRow("same version") << word + QByteArray::number(ours) + '\n' << QStringList();
        // Refusing a version must name both the far side's and ours.
        QTest::newRow("newer version") << word + QByteArray::number(ours + 1) + '\n'
                                       << QStringList{version(ours + 1), version(ours)};
        QTest::newRow("older version") << word + QByteArray::number(ours - 1) + '\n'
                                       << QStringList{version(ours - 1), version(ours)};
        // The 1 is written out, so this row stays put when FarProtocol::Version grows, while the
        // rows above move with it.
        QTest::newRow("the first version, before files could be changed")
            << QByteArray("velmora-serve 1\n") << QStringList{version(1), version(ours)};
        // The far side's own words must reach the message, so the user sees why no greeting came.
        QTest::newRow("a shell's message") << QByteArray("bash: velmora-cli: command not found\n")
                                           << QStringList{"no velmora-cli serve", "command not found"};
        QTest::newRow("no number") << QByteArray("velmora-serve one\n")
                                   << QStringList{"no velmora-cli serve"};
        QTest::newRow("no end of line")
            << QByteArray("velmora-serve 1") << QStringList{"no velmora-cli serve"};
        // 116 bytes with a well-formed start and only digits after it: the length alone must make
        // it no greeting.
        QTest::newRow("a line too long") << QByteArray("velmora-serve 1") + QByteArray(100, '0') + '\n'
                                         << QStringList{"no velmora-cli serve"};
        QTest::newRow("nothing at all") << QByteArray() << QStringList{"without a greeting"};
    }

    void greetings()
    {
        QFETCH(QByteArray, greeting);
        QFETCH(QStringList, expected);
        SocketPair pair;
        QVERIFY(pair.ok());
        pair.farSendsAndCloses(greeting);
        DescriptorChannel nearEnd = pair.nearChannel();
        const MaybeFailure failure = ReceiveGreeting(nearEnd);
        // This comparison guards the loop: failure is dereferenced only when parts are expected,
        // and then it is known to be set.
        QCOMPARE(bool(failure), !expected.isEmpty());
        for (const QString& part : expected)
            QVERIFY2(failure->text.contains(part), qPrintable(failure->text));
    }

    void aGreetingOfAnotherVersionIsSentAsAsked()
    {
        SocketPair pair;
        QVERIFY(pair.ok());
        DescriptorChannel farEnd = pair.farChannel();
        QVERIFY(!SendGreeting(farEnd, 7));
        pair.closeFar();
        DescriptorChannel nearEnd = pair.nearChannel();
        // The greeting is 16 bytes with its newline; the 17th stays zero and ends the string for
        // QByteArray.
        char line[17] = {};
        QVERIFY(!nearEnd.readExactly(line, 16));
        QCOMPARE(QByteArray(line), QByteArray("velmora-serve 7\n"));
    }

    void writingToAClosedEndFails()
    {
        SocketPair pair;
        QVERIFY(pair.ok());
        // With its peer closed, the write gives EPIPE. It also raises SIGPIPE, which by default
        // ends the process, so that signal must be suppressed for the error to come back as a
        // value.
        pair.closeFar();
        DescriptorChannel nearEnd = pair.nearChannel();
        const MaybeFailure failure = SendFrame(nearEnd, FarProtocol::FrameType::StatRoot, QByteArray());
        QVERIFY(failure);
        QCOMPARE(failure->error, EPIPE);
    }
};

QTEST_GUILESS_MAIN(ProtocolTest)
#include "tst_protocol.moc"
