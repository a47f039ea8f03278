// The profile file byte for byte, checked against records built by hand here,
// not by the writer itself.
#include "ProfileRows.h"
#include "ScriptedHost.h"
#include "TestEnvironment.h"
#include "profile/ProfileEntry.h"
#include "profile/ProfileFile.h"
#include "session/ListViewModel.h"
#include "session/Session.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

// A record as the format defines it: each field padded with blanks at its offset.
QByteArray handRecord(const QByteArray& source, const QByteArray& target, const QByteArray& include,
                      const QByteArray& exclude, qint16 sub, qint16 st, qint16 ts,
                      const QByteArray& version = "2.1")
{
    QByteArray record;
    auto field = [&record](const QByteArray& text, int width) {
        record += text.left(width);
        record += QByteArray(width - std::min<int>(width, int(text.size())), ' ');
    };
    field(version, 20);
    field(source, 300);
    field(target, 300);
    field(include, 300);
    field(exclude, 300);
    for (qint16 flag : {sub, st, ts}) {
        record += char(flag & 0xff);
        record += char((flag >> 8) & 0xff);
    }
    return record;
}

TextListModel* newProfileList()
{
    return new TextListModel(QStringLiteral("ProfileList"), false);
}

} // namespace

class ProfileFileTest : public QObject
{
    Q_OBJECT
public:
    static void initMain() { TestEnvironment::isolate(); }

private:
    QTemporaryDir m_dir;

    QString writeBytes(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(bytes);
        return path;
    }

    static QByteArray readBytes(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private Q_SLOTS:
    void recordLayoutIsExact()
    {
        std::unique_ptr<TextListModel> list(newProfileList());
        ProfileEntry entry;
        entry.source = QStringLiteral("/home/ann/docs");
        entry.target = QStringLiteral("/media/usb/docs");
        entry.include = QStringLiteral("doc,xls");
        entry.exclude = QStringLiteral("tmp");
        entry.includeSubDirs = 1;
        entry.sourceTarget = 0;
        entry.targetSource = 1;
        entry.appendRow(*list);
        const QString path = m_dir.filePath(QStringLiteral("layout.pfl"));
        QVERIFY(!WriteProfileFile(path, *list));
        QCOMPARE(readBytes(path), handRecord("/home/ann/docs", "/media/usb/docs", "doc,xls", "tmp", 1, 0, 1));
    }

    void emptyListWritesAnEmptyFile()
    {
        std::unique_ptr<TextListModel> list(newProfileList());
        const QString path = writeBytes(QStringLiteral("empty.pfl"), QByteArray(1226, 'x'));
        QVERIFY(!WriteProfileFile(path, *list));
        QCOMPARE(QFileInfo(path).size(), 0);
    }

    void wholeRecordsOnly_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("entries");
        QTest::newRow("0 bytes") << 0 << 0;
        QTest::newRow("2000 bytes") << 2000 << 1;
        QTest::newRow("2452 bytes") << 2452 << 2;
        QTest::newRow("1225 bytes") << 1225 << 0;
    }

    void wholeRecordsOnly()
    {
        QFETCH(int, length);
        QFETCH(int, entries);
        QByteArray bytes =
            handRecord("/a", "/b", "*", "", 1, 1, 1) + handRecord("/c", "/d", "*", "", 0, 1, 0);
        bytes = bytes.left(length);
        bytes += QByteArray(length - bytes.size(), 'z');
        const QString path = writeBytes(QStringLiteral("len%1.pfl").arg(length), bytes);
        std::unique_ptr<TextListModel> list(newProfileList());
        const ProfileReadResult result = ReadProfileFile(path, *list);
        QVERIFY(result.opened());
        QCOMPARE(list->count(), entries);
        QCOMPARE(result.records, entries);
        QCOMPARE(result.trailingBytes, qint64(length % 1226));
        if (entries >= 1)
            QCOMPARE(rowCells(*list, 1), QStringList({"/a", "/b", "*", "", "1", "1", "1"}));
        if (entries >= 2)
            QCOMPARE(rowCells(*list, 2), QStringList({"/c", "/d", "*", "", "0", "1", "0"}));
        // Reading never changes the file.
        QCOMPARE(readBytes(path), bytes);
    }

    void readerTrimsAndKeepsInnerBlanks()
    {
        const QString path =
            writeBytes(QStringLiteral("blanks.pfl"),
                       handRecord("  /my docs  ", " /back up", " doc , xls ", "  ", 1, 1, 1));
        std::unique_ptr<TextListModel> list(newProfileList());
        ReadProfileFile(path, *list);
        QCOMPARE(rowCells(*list, 1), QStringList({"/my docs", "/back up", "doc , xls", "", "1", "1", "1"}));
    }

    void versionIsIgnoredAndFlagsReadAsNumbers()
    {
        const QString path = writeBytes(QStringLiteral("flags.pfl"),
                                        handRecord("/s", "/t", "*", "", -1, 2, 0, "9.9 from elsewhere"));
        std::unique_ptr<TextListModel> list(newProfileList());
        ReadProfileFile(path, *list);
        QCOMPARE(rowCells(*list, 1), QStringList({"/s", "/t", "*", "", "-1", "2", "0"}));
    }

    void longTextsAreCutAt300()
    {
        std::unique_ptr<TextListModel> list(newProfileList());
        ProfileEntry entry;
        entry.source = QStringLiteral("/") + QString(300, QLatin1Char('s')); // 301 characters
        entry.target = QStringLiteral("/t");
        entry.appendRow(*list);
        const QString path = m_dir.filePath(QStringLiteral("long.pfl"));
        QVERIFY(!WriteProfileFile(path, *list));
        const QByteArray expectedSource = "/" + QByteArray(299, 's');
        QCOMPARE(readBytes(path), handRecord(expectedSource, "/t", "*", "", 1, 1, 1));
        std::unique_ptr<TextListModel> back(newProfileList());
        ReadProfileFile(path, *back);
        QCOMPARE(back->text(1), QString::fromLatin1(expectedSource));
    }

    void windows1252RoundTrip()
    {
        std::unique_ptr<TextListModel> list(newProfileList());
        ProfileEntry entry;
        entry.source = QStringLiteral("/home/ann/café €");
        entry.target = QStringLiteral("/media/文書");
        entry.appendRow(*list);
        const QString path = m_dir.filePath(QStringLiteral("cp1252.pfl"));
        QVERIFY(!WriteProfileFile(path, *list));
        QCOMPARE(readBytes(path), handRecord("/home/ann/caf\xe9 \x80", "/media/??", "*", "", 1, 1, 1));
        std::unique_ptr<TextListModel> back(newProfileList());
        ReadProfileFile(path, *back);
        QCOMPARE(back->text(1), QStringLiteral("/home/ann/café €"));
        QCOMPARE(back->subItem(1, 1), QStringLiteral("/media/??"));
    }

    void blanksAroundTextsAreLostOnASaveAndRead()
    {
        std::unique_ptr<TextListModel> list(newProfileList());
        ProfileEntry entry;
        entry.source = QStringLiteral("  /a b  ");
        entry.target = QStringLiteral("/t ");
        entry.include = QStringLiteral(" doc ");
        entry.appendRow(*list);
        QCOMPARE(list->text(1), QStringLiteral("  /a b  "));
        const QString path = m_dir.filePath(QStringLiteral("trim.pfl"));
        QVERIFY(!WriteProfileFile(path, *list));
        std::unique_ptr<TextListModel> back(newProfileList());
        ReadProfileFile(path, *back);
        QCOMPARE(rowCells(*back, 1), QStringList({"/a b", "/t", "doc", "", "1", "1", "1"}));
    }

    void missingFileIsCreatedEmpty()
    {
        const QString path = m_dir.filePath(QStringLiteral("new-one.pfl"));
        std::unique_ptr<TextListModel> list(newProfileList());
        const ProfileReadResult result = ReadProfileFile(path, *list);
        QVERIFY(result.opened());
        QCOMPARE(list->count(), 0);
        QVERIFY(QFile::exists(path));
        QCOMPARE(QFileInfo(path).size(), 0);
    }

    void patternLikePathTouchesNoOtherFile()
    {
        QDir dir(m_dir.filePath(QStringLiteral("pattern")));
        QVERIFY(dir.mkpath(QStringLiteral(".")));
        const QString other = dir.filePath(QStringLiteral("other.pfl"));
        writeBytes(QStringLiteral("pattern/other.pfl"), handRecord("/x", "/y", "*", "", 1, 1, 1));
        std::unique_ptr<TextListModel> list(newProfileList());
        QVERIFY(!WriteProfileFile(dir.filePath(QStringLiteral("*.pfl")), *list));
        QCOMPARE(readBytes(other), handRecord("/x", "/y", "*", "", 1, 1, 1));
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("*.pfl"))));
    }

    void failedSaveLeavesTheOldFileWhole()
    {
        const QByteArray old = handRecord("/old", "/kept", "*", "", 1, 1, 1);
        const QString folder = m_dir.filePath(QStringLiteral("locked"));
        QDir().mkpath(folder);
        const QString path = writeBytes(QStringLiteral("locked/p.pfl"), old);
        std::unique_ptr<TextListModel> list(newProfileList());
        ProfileEntry entry;
        entry.source = QStringLiteral("/new");
        entry.appendRow(*list);

        // A file in a folder that no longer exists cannot be written.
        const MaybeFailure gone =
            WriteProfileFile(m_dir.filePath(QStringLiteral("no/such/dir/p.pfl")), *list);
        QVERIFY(gone);
        QVERIFY(!gone->text.isEmpty());

        if (::geteuid() != 0) {
            // A folder that refuses new files: the temporary file cannot be made.
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            const MaybeFailure refused = WriteProfileFile(path, *list);
            QFile::setPermissions(folder,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            QVERIFY(refused);
            QVERIFY(!refused->text.isEmpty());
            QCOMPARE(readBytes(path), old);
        }
    }

    void sessionWriteSetsTheCaption_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("captions");
        QTest::newRow("work.pfl") << "work.pfl" << QStringList{"work.pfl", "Velmora Backup [work]"};
        QTest::newRow("notes.txt") << "notes.txt" << QStringList{"notes.txt", "Velmora Backup [notes]"};
        QTest::newRow("a.b") << "a.b" << QStringList{"a.b"};
    }

    void sessionWriteSetsTheCaption()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, captions);
        ScriptedHost host;
        Session session;
        session.setHost(&host);
        session.setCurrentProfilePath(m_dir.filePath(name));
        QVERIFY(!WriteProfileFile(session));
        QCOMPARE(host.captions, captions);
    }
};

QTEST_GUILESS_MAIN(ProfileFileTest)
#include "tst_profilefile.moc"
