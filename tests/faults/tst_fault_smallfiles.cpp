// Many small files synchronised at once, with failures among them: the copies
// of small files are written more than one at a time, and still the error
// list holds exactly the rows a copy made one at a time would fail, with its
// texts and in the rows' order; every other copy arrives whole, with its
// time to the nanosecond and its mode; a stop leaves nothing behind.
#include "FaultSupport.h"
#include "SessionFixture.h"
#include "TestEnvironment.h"
#include "TreeSnapshot.h"
#include "platform/Failure.h"
#include "session/Session.h"
#include "sync/Synchronize.h"

#include <QDir>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 Old = 1000000000; // seconds since 1970

// Content that differs from file to file, of sizes from none to a few pages.
QByteArray content(int file, char salt = 'a')
{
    const qsizetype size = file % 50 == 0 ? 0 : (qsizetype(file) * 997) % 9000 + 1;
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = quint32(file) * 2654435761u + quint32(salt);
    for (qsizetype i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        bytes[i] = char(state >> 24);
    }
    return bytes;
}

qint64 nanoseconds(const struct timespec& t)
{
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

} // namespace

class FaultSmallFilesTest : public QObject, public SessionFixture
{
    Q_OBJECT
public:
    static void initMain() { TestEnvironment::isolate(); }

private:
    QByteArray native(const QString& relative) const { return QFile::encodeName(m_tree->path(relative)); }

    QString relativeOf(int file) const
    {
        return QStringLiteral("d%1/f%2.bin").arg(file / m_perFolder).arg(file);
    }

    // Writes source file i with a mode and a time of its own (to the nanosecond).
    void writeSource(int file, const QByteArray& bytes)
    {
        static const mode_t modes[] = {0644, 0600, 0640, 0755, 0700, 0444, 0664};
        const QString relative = QStringLiteral("src/") + relativeOf(file);
        m_tree->write(relative, bytes);
        const QByteArray path = native(relative);
        QVERIFY(::chmod(path.constData(), modes[size_t(file) % std::size(modes)]) == 0);
        const struct timespec times[2] = {{Old + file, 7}, {Old + file, long(file) * 1013 + 1}};
        QVERIFY(::utimensat(AT_FDCWD, path.constData(), times, 0) == 0);
    }

    // A row for source file i, with what a scan would have seen on both sides.
    ResultRow rowOf(int file) const
    {
        ResultRow r;
        const QString folder = QStringLiteral("d%1").arg(file / m_perFolder);
        r.name = QFile::encodeName(QStringLiteral("f%1.bin").arg(file));
        r.sourceFolder = native(QStringLiteral("src/") + folder);
        r.targetFolder = native(QStringLiteral("dst/") + folder);
        struct stat st
        {
        };
        if (::stat((r.sourceFolder + '/' + r.name).constData(), &st) == 0) {
            r.modifiedNs = nanoseconds(st.st_mtim);
            r.sizeBytes = st.st_size;
            r.sizeKB = (st.st_size + 512) / 1024;
        }
        if (::stat((r.targetFolder + '/' + r.name).constData(), &st) == 0) {
            r.status = ResultStatus::OverWrite;
            r.destinationExisted = true;
            r.destinationModifiedNs = nanoseconds(st.st_mtim);
            r.destinationSizeBytes = st.st_size;
        }
        r.copyOrNot = 1;
        return r;
    }

    QStringList errorRow(int r) const
    {
        const TextListModel& errors = m_session->errorsList();
        return {errors.text(r), errors.subItem(r, 1), errors.subItem(r, 2), errors.subItem(r, 3)};
    }

    int m_perFolder = 50;

private Q_SLOTS:
    void init() { startSession(ResultColumns::NotMade); }
    void cleanup()
    {
        if (m_tree)
            ::chmod(native(QStringLiteral("dst/d2")).constData(), 0755);
        stopSession();
    }

    void errorRowsAreThoseOfOneCopyAtATime_data()
    {
        QTest::addColumn<int>("perFolder");
        QTest::addColumn<bool>("largeFile");
        QTest::addColumn<bool>("everyYield");
        QTest::newRow("folders of 50") << 50 << false << true;
        QTest::newRow("folders of 7, a large file among them") << 7 << true << true;
        QTest::newRow("one folder of 300, at the window's pace") << 300 << true << false;
    }

    // Files of every shape fail among the others: a destination folder
    // without write permission, a read-only file at a destination, sources
    // removed during the run (just before their turn, and further ahead). A
    // source rewritten during the run (its time put back) travels as it is
    // in its turn.
    void errorRowsAreThoseOfOneCopyAtATime()
    {
        QFETCH(int, perFolder);
        QFETCH(bool, largeFile);
        QFETCH(bool, everyYield);
        m_perFolder = perFolder;
        if (!everyYield) {
            stopSession();
            startSession(ResultColumns::NotMade, Yields::AsTheWindow);
        }
        constexpr int Files = 300;
        constexpr int Large = 150;
        for (int i = 0; i < Files; ++i)
            writeSource(i, largeFile && i == Large ? QByteArray(3 << 20, 'L') : content(i));
        // The destination folder of d2 takes no file; f5's destination is
        // read-only (and, being listed, was seen by the scan).
        QDir().mkpath(m_tree->path(QStringLiteral("dst/d2")));
        m_tree->write(QStringLiteral("dst/") + relativeOf(5), "kept, read-only", Old);
        QVERIFY(::chmod(native(QStringLiteral("dst/") + relativeOf(5)).constData(), 0444) == 0);
        for (int i = 0; i < Files; ++i)
            m_session->listView1().append(rowOf(i));
        QVERIFY(::chmod(native(QStringLiteral("dst/d2")).constData(), 0555) == 0);

        // Once f10 is copied, f12, f19 and f110 go from the source; once f30
        // is, f36 is rewritten to the same size, and its time put back.
        const std::map<int, std::vector<int>> removedAfter{{10, {12, 19, 110}}};
        std::set<int> removed;
        const QByteArray rewritten = content(36, 'z');
        connect(m_session.get(), &Session::fileCopied, this,
                [&](const QByteArray& from, const QByteArray&, qint64) {
                    if (from.endsWith("/f10.bin")) {
                        for (const int file : removedAfter.at(10)) {
                            QVERIFY(::unlink(native(QStringLiteral("src/") + relativeOf(file)).constData()) ==
                                    0);
                            removed.insert(file);
                        }
                    } else if (from.endsWith("/f30.bin")) {
                        const QByteArray path = native(QStringLiteral("src/") + relativeOf(36));
                        struct stat before
                        {
                        };
                        QVERIFY(::stat(path.constData(), &before) == 0);
                        m_tree->write(QStringLiteral("src/") + relativeOf(36), rewritten);
                        const struct timespec times[2] = {before.st_atim, before.st_mtim};
                        QVERIFY(::utimensat(AT_FDCWD, path.constData(), times, 0) == 0);
                    }
                });
        {
            // Root passes over permissions: here it may not, on any of the
            // run's threads.
            const Faults::NoPermissionOverride asAnyone;
            SynchronizeUpdatedFiles(*m_session);
        }
        QVERIFY(::chmod(native(QStringLiteral("dst/d2")).constData(), 0755) == 0);

        // The rows that fail, in the rows' order, with the texts of a copy in its turn.
        QList<QStringList> expected;
        ResultListModel& rows = m_session->listView1();
        for (int i = 1; i <= rows.count(); ++i) {
            const int file = i - 1;
            QString why;
            if (removed.count(file))
                why = SystemErrorText(ENOENT);
            else if (file == 5 || file / perFolder == 2)
                why = SystemErrorText(EACCES);
            if (why.isEmpty()) {
                QCOMPARE(rows.outcome(i), RowOutcome::Copied);
                continue;
            }
            QCOMPARE(rows.outcome(i), RowOutcome::Failed);
            const ResultRow& row = rows.row(i);
            expected.append({QFile::decodeName(row.name), QFile::decodeName(row.sourceFolder),
                             QFile::decodeName(row.targetFolder), why});
        }
        QList<QStringList> listed;
        for (int r = 1; r <= m_session->errorsList().count(); ++r)
            listed.append(errorRow(r));
        QCOMPARE(listed, expected);
        QCOMPARE(m_session->counters().syncErrorCount, int(expected.size()));
        QCOMPARE(m_session->counters().filesCopied, Files - int(expected.size()));
        QCOMPARE(m_session->panel(3), QStringLiteral("Errors : %1").arg(expected.size()));

        // Each copy is its source's data, mode and time; nothing else came.
        const Snapshot source = snapshot(native(QStringLiteral("src")));
        Snapshot target = snapshot(native(QStringLiteral("dst")));
        const QByteArray readOnly = QFile::encodeName(relativeOf(5));
        QVERIFY(target.contains(readOnly));
        target.remove(readOnly);
        int copies = 0;
        for (auto each = source.cbegin(); each != source.cend(); ++each) {
            if (!each.key().endsWith(".bin") || each.key() == readOnly ||
                each.key().startsWith(QByteArray("d2/")))
                continue;
            QCOMPARE(target.value(each.key()), each.value());
            ++copies;
        }
        QCOMPARE(copies, m_session->counters().filesCopied);
        for (auto each = target.cbegin(); each != target.cend(); ++each)
            QVERIFY2(!each.key().endsWith(".bin") || source.value(each.key()) == each.value(), each.key());
        QCOMPARE(m_tree->read(QStringLiteral("dst/") + relativeOf(36)), rewritten);
        QCOMPARE(m_tree->read(QStringLiteral("dst/") + relativeOf(5)), QByteArray("kept, read-only"));
        QCOMPARE(temporaryFiles(native(QStringLiteral("dst"))), QList<QByteArray>());
    }

    void stopLeavesNothingOfTheCopiesAhead_data()
    {
        QTest::addColumn<bool>("replacing");
        QTest::newRow("new files") << false;
        QTest::newRow("files replaced") << true;
    }

    // A stop during the copies: the rows before it are copied, no file after
    // it is put in place or changed, and no temporary file is left.
    void stopLeavesNothingOfTheCopiesAhead()
    {
        QFETCH(bool, replacing);
        constexpr int Files = 200;
        constexpr int StopAfter = 40;
        for (int i = 0; i < Files; ++i) {
            writeSource(i, content(i));
            if (replacing)
                m_tree->write(QStringLiteral("dst/") + relativeOf(i), "older", Old - 10);
        }
        for (int i = 0; i < Files; ++i)
            m_session->listView1().append(rowOf(i));
        const Snapshot before = snapshot(native(QStringLiteral("dst")));
        int copied = 0;
        connect(m_session.get(), &Session::fileCopied, this,
                [&](const QByteArray&, const QByteArray&, qint64) {
                    if (++copied == StopAfter)
                        m_session->setCancelRequested(true);
                });
        SynchronizeUpdatedFiles(*m_session);

        QCOMPARE(m_session->counters().filesCopied, StopAfter);
        QCOMPARE(m_session->panel(1), QStringLiteral("Canceled "));
        const Snapshot source = snapshot(native(QStringLiteral("src")));
        const Snapshot after = snapshot(native(QStringLiteral("dst")));
        for (int i = 0; i < Files; ++i) {
            const QByteArray relative = QFile::encodeName(relativeOf(i));
            if (i < StopAfter) {
                QCOMPARE(m_session->listView1().outcome(i + 1), RowOutcome::Copied);
                QCOMPARE(after.value(relative), source.value(relative));
            } else {
                QCOMPARE(m_session->listView1().outcome(i + 1), RowOutcome::Stopped);
                QCOMPARE(after.value(relative), before.value(relative));
            }
        }
        QCOMPARE(temporaryFiles(native(QStringLiteral("dst"))), QList<QByteArray>());
    }
};

QTEST_GUILESS_MAIN(FaultSmallFilesTest)
#include "tst_fault_smallfiles.moc"
