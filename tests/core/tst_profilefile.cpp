// The profile file byte for byte, checked against records built by hand from
// the record layout (handRecord), not by the writer itself.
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

// Sends profiles through a list, the writer, a file and the reader, and checks the bytes on disk
// or the rows that come back. Writing tests fill a list through ProfileEntry::appendRow, save it
// and often read it into a second, empty list; reading tests lay down bytes with writeBytes first.
// CheckStorable is held to the same round trip: what it accepts has to come back from the file.
// All files lie in one temporary folder that the tests share, and each list made here belongs to
// the caller, who puts it into a unique_ptr.
TextListModel* newProfileList()
{
    return new TextListModel(QStringLiteral("ProfileList"), false);
}

// A text with one NUL character between two parts.
QString withNul(const QString& before, const QString& after)
{
    // The NUL is joined on as a character of its own, since a text made from a plain literal would
    // end at it.
    return before + QChar(QChar::Null) + after;
}

} // namespace

class ProfileFileTest : public QObject
{
    Q_OBJECT
public:
    static void initMain() { TestEnvironment::isolate(); }

private:
    // One folder for the whole run, removed with the test object. Rows of a table reuse the same
    // file name in it, so each row has to write its file anew before reading.
    QTemporaryDir m_dir;

    // Opening for writing empties the file, so a long row leaves no tail for a shorter one. The
    // file is closed on return, before a reader opens it. A subfolder in the name must exist
    // already, as QFile makes none; if the file cannot be opened, the path comes back empty.
    QString writeBytes(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(bytes);
        return path;
    }

    // A file that cannot be opened looks like an empty one here, so a test that expects an empty
    // file has to ask in another way whether it exists.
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
        // The middle flag differs from its two neighbours, so a writer that exchanged it with
        // either would show in the bytes.
        entry.includeSubDirs = 1;
        entry.sourceTarget = 0;
        entry.targetSource = 1;
        entry.appendRow(*list);
        const QString path = m_dir.filePath(QStringLiteral("layout.pfl"));
        // WriteProfileFile hands back a failure or nothing, so the negation asks for success. The
        // same holds for CheckStorable further down.
        QVERIFY(!WriteProfileFile(path, *list));
        QCOMPARE(readBytes(path), handRecord("/home/ann/docs", "/media/usb/docs", "doc,xls", "tmp", 1, 0, 1));
    }

    void emptyListWritesAnEmptyFile()
    {
        std::unique_ptr<TextListModel> list(newProfileList());
        // The file starts with one record's length of other bytes. Saving an empty list has to
        // clear them away and not leave the old contents standing.
        const QString path = writeBytes(QStringLiteral("empty.pfl"), QByteArray(1226, 'x'));
        QVERIFY(!WriteProfileFile(path, *list));
        QCOMPARE(QFileInfo(path).size(), 0);
    }

    void wholeRecordsOnly_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("entries");
        QTest::newRow("0 bytes") << 0 << 0;
        // A record is 1226 bytes long, so 2000 bytes are one entry and 774 left over, while 1225
        // are one byte short of an entry and give none.
        QTest::newRow("2000 bytes") << 2000 << 1;
        QTest::newRow("2452 bytes") << 2452 << 2;
        QTest::newRow("1225 bytes") << 1225 << 0;
    }

    void wholeRecordsOnly()
    {
        QFETCH(int, length);
        QFETCH(int, entries);
        // The two records differ in folders and flags, so a reader that started the second one at
        // the wrong place would not get the expected row.
        QByteArray bytes =
            handRecord("/a", "/b", "*", "", 1, 1, 1) + handRecord("/c", "/d", "*", "", 0, 1, 0);
        bytes = bytes.left(length);
        // Pads a length beyond the two records' 2452 bytes. The lengths in the table are no longer
        // than that, so for them it adds nothing.
        bytes += QByteArray(length - bytes.size(), 'z');
        const QString path = writeBytes(QStringLiteral("len%1.pfl").arg(length), bytes);
        std::unique_ptr<TextListModel> list(newProfileList());
        const ProfileReadResult result = ReadProfileFile(path, *list);
        QVERIFY(result.opened());
        QCOMPARE(list->count(), entries);
        QCOMPARE(result.records, entries);
        // What does not fill a record is counted and not treated as an error: 2000 % 1226 is 774,
        // and 2452 leaves 0.
        QCOMPARE(result.trailingBytes, qint64(length % 1226));
        if (entries >= 1)
            QCOMPARE(rowCells(*list, 1), QStringList({"/a", "/b", "*", "", "1", "1", "1"}));
        if (entries >= 2)
            QCOMPARE(rowCells(*list, 2), QStringList({"/c", "/d", "*", "", "0", "1", "0"}));
        // Reading never changes the file.
        QCOMPARE(readBytes(path), bytes);
    }

    // A file that no version of the program wrote is told apart from a profile
    // that is damaged: its first record whose flags are no small numbers, or
    // a file shorter than a record that does not begin as one. Everything a
    // writer of profiles puts there, and the damage a profile meets, still
    // reads as a profile.
    void fileThatIsNoProfileIsToldApart_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Otherwise the number of the first record that is no entry, counted from 1: an entry
        // followed by a text gives 2.
        QTest::addColumn<int>("notAnEntry"); // 0: a profile
        const QByteArray entry = handRecord("/a", "/b", "*", "", 1, 1, 1);
        // Lines of a text, as many bytes as asked for.
        const auto text = [](qsizetype size) {
            // Whole lines are added until there are enough bytes, then the text is cut to the
            // exact size, mostly in the middle of a line.
            QByteArray lines;
            for (int i = 0; lines.size() < size; ++i)
                lines += "user" + QByteArray::number(i) + ":x:1000:1000:A User:/home/user:/bin/bash\n";
            return lines.left(size);
        };
        QTest::newRow("empty") << QByteArray() << 0;
        QTest::newRow("two entries") << entry + handRecord("/c", "/d", "*", "", 0, 1, 0) << 0;
        QTest::newRow("another version, flags -1 and 2")
            << handRecord("/s", "/t", "*", "", -1, 2, 0, "9.9 from elsewhere") << 0;
        QTest::newRow("UTF-8") << handRecord("/\xd0\x94", "/t", "*", "", 1, 1, 1, "2.1 UTF-8") << 0;
        // The smallest and the largest flag that still pass, -256 and 255. The rows with 256 and
        // -257 further down lie one step outside and make the record no entry.
        QTest::newRow("flags at the ends of the small numbers")
            << handRecord("/s", "/t", "*", "", 255, -256, 0) << 0;
        QTest::newRow("a version field of blanks") << handRecord("/s", "/t", "*", "", 1, 1, 1, "") << 0;
        // The length is given by hand because the text holds a NUL: slash, s, NUL and x are 4
        // bytes, and without the number the array would end after the s.
        QTest::newRow("a folder with a NUL: damaged")
            << handRecord(QByteArray("/s\0x", 4), "/t", "*", "", 1, 1, 1) << 0;
        QTest::newRow("all zeros: damaged entries") << QByteArray(2 * 1226, '\0') << 0;
        // Bytes after a whole entry do not count against the file, while a file without one whole
        // record is judged by how it begins, as the next three rows show.
        QTest::newRow("an entry and stray bytes") << entry + "stray" << 0;
        QTest::newRow("an entry cut short") << entry.left(1225) << 0;
        QTest::newRow("only a version") << QByteArray("2.1") << 0;
        QTest::newRow("a version and a folder cut short") << entry.left(400) << 0;
        QTest::newRow("a flag of 256") << handRecord("/s", "/t", "*", "", 1, 256, 1) << 1;
        QTest::newRow("a flag of -257") << handRecord("/s", "/t", "*", "", 1, 1, -257) << 1;
        QTest::newRow("a short text") << text(100) << 1;
        // 1260 bytes are one record and 34 more, so there is a whole record to judge, and the
        // places of its flags hold pieces of text.
        QTest::newRow("a text of one entry and a bit") << text(1260) << 1;
        QTest::newRow("a text of two entries' length") << text(2452) << 1;
        QTest::newRow("an entry, then a text") << entry + text(1226) << 2;
        // The literal is split after the first byte because the E of ELF is also a hexadecimal
        // digit and would be read as part of the number.
        QTest::newRow("a short program") << QByteArray("\x7f"
                                                       "ELF\x02\x01\x01",
                                                       7)
                                         << 1;
        // A leading digit is not enough to pass for a version cut short. The text 2.1 alone passes
        // above, yet this line and the 3 with a line break below do not.
        QTest::newRow("a short text that begins with a digit")
            << QByteArray("2024-01-05 meeting notes\n") << 1;
        QTest::newRow("a number and a line break") << QByteArray("3\n") << 1;
    }

    void fileThatIsNoProfileIsToldApart()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, notAnEntry);
        const QString path = writeBytes(QStringLiteral("maybe.pfl"), bytes);
        std::unique_ptr<TextListModel> list(newProfileList());
        const ProfileReadResult result = ReadProfileFile(path, *list);
        QVERIFY(result.opened());
        QCOMPARE(result.notAnEntry, notAnEntry);
        // A file found to be no profile still fills the list, with one row for each 1226 bytes:
        // the text of 1260 bytes gives one row. Whoever reads a file has to ask isProfile() before
        // using the rows.
        QCOMPARE(result.isProfile(), notAnEntry == 0);
        // The rows are read as from any file, and the file is left as it was.
        QCOMPARE(list->count(), int(bytes.size() / 1226));
        QCOMPARE(readBytes(path), bytes);
    }

    // Whatever the program saves reads as a profile again.
    void savedProfilesAreProfiles()
    {
        std::unique_ptr<TextListModel> list(newProfileList());
        ProfileEntry western;
        western.source = QStringLiteral("/home/ann/café");
        western.target = QStringLiteral("/media/usb");
        western.appendRow(*list);
        // This folder does not fit Windows-1252 and the one before does, so the file holds records
        // in both encodings, and neither may make the reader doubt that it is a profile.
        ProfileEntry cyrillic;
        cyrillic.source = QStringLiteral("/home/ann/Документы");
        cyrillic.target = QStringLiteral("/media/usb/Документы");
        cyrillic.includeSubDirs = 0;
        cyrillic.targetSource = 0;
        cyrillic.appendRow(*list);
        const QString path = m_dir.filePath(QStringLiteral("saved.pfl"));
        QVERIFY(!WriteProfileFile(path, *list));
        std::unique_ptr<TextListModel> back(newProfileList());
        const ProfileReadResult result = ReadProfileFile(path, *back);
        QVERIFY(result.isProfile());
        QCOMPARE(result.records, 2);
    }

    void readerTrimsAndKeepsInnerBlanks()
    {
        // Blanks at either end of a field go and those inside stay: the list keeps the blanks
        // around its inner comma, and the field of two blanks reads as empty.
        const QString path =
            writeBytes(QStringLiteral("blanks.pfl"),
                       handRecord("  /my docs  ", " /back up", " doc , xls ", "  ", 1, 1, 1));
        std::unique_ptr<TextListModel> list(newProfileList());
        ReadProfileFile(path, *list);
        QCOMPARE(rowCells(*list, 1), QStringList({"/my docs", "/back up", "doc , xls", "", "1", "1", "1"}));
    }

    void versionIsIgnoredAndFlagsReadAsNumbers()
    {
        // The flags come back as -1 and 2, not evened out to 1. An unfamiliar version does not
        // turn a record away; what the field does decide is the encoding, as
        // theVersionFieldTellsTheEncoding shows.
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
        // The writer cuts the text and still reports success. A caller who must not lose a
        // character has to ask CheckStorable first, which this test leaves out on purpose.
        QVERIFY(!WriteProfileFile(path, *list));
        // The slash counts too: of 301 characters the first 300 stay, the slash and 299 letters.
        const QByteArray expectedSource = "/" + QByteArray(299, 's');
        QCOMPARE(readBytes(path), handRecord(expectedSource, "/t", "*", "", 1, 1, 1));
        std::unique_ptr<TextListModel> back(newProfileList());
        ReadProfileFile(path, *back);
        QCOMPARE(back->text(1), QString::fromLatin1(expectedSource));
    }

    // A record whose texts Windows-1252 holds is written byte for byte as it
    // always was: older profiles and older readers see no change.
    void latinRecordsAreWrittenAsBefore_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("include");
        QTest::addColumn<QByteArray>("sourceBytes");
        QTest::addColumn<QByteArray>("targetBytes");
        QTest::addColumn<QByteArray>("includeBytes");
        QTest::newRow("ASCII") << "/home/ann/docs"
                               << "/media/usb/docs"
                               << "doc,xls" << QByteArray("/home/ann/docs") << QByteArray("/media/usb/docs")
                               << QByteArray("doc,xls");
        // In this encoding é is the one byte E9 and the euro sign is 80. The a of Ñandú is written
        // as 61 because a plain a after the D1 would be read as one more hexadecimal digit.
        QTest::newRow("accents and the euro sign")
            << "/home/ann/café €"
            << "/media/Ärger/Ñandú/ß"
            << "*" << QByteArray("/home/ann/caf\xe9 \x80")
            << QByteArray("/media/\xc4rger/\xd1\x61nd\xfa/\xdf") << QByteArray("*");
        // Here Windows-1252 and Latin-1 part ways: the quotation marks are 91 and 92, the dash 96
        // and the dots 85, where Latin-1 has control characters.
        QTest::newRow("the bytes 0x80 to 0x9F")
            << "/d/‘quoted’ – dash…"
            << "/Œuvres/Šárka/Ÿ"
            << "txt,‰" << QByteArray("/d/\x91quoted\x92 \x96 dash\x85")
            << QByteArray("/\x8cuvres/\x8a\xe1rka/\x9f") << QByteArray("txt,\x89");
        // The five bytes Windows-1252 leaves undefined read as the C1 controls.
        QTest::newRow("undefined bytes")
            << QStringView(u"/a\u0081\u008d\u008f\u0090\u009d").toString() << "/t"
            << "*" << QByteArray("/a\x81\x8d\x8f\x90\x9d") << QByteArray("/t") << QByteArray("*");
        // A text that fills its field to the last byte. It fits because é takes one byte here; in
        // UTF-8 the same text would take 1 + 2 * 299 = 599.
        QTest::newRow("300 characters")
            << QStringLiteral("/") + QString(299, QChar(0xe9)) << "/t"
            << "*" << QByteArray("/") + QByteArray(299, '\xe9') << QByteArray("/t") << QByteArray("*");
    }

    void latinRecordsAreWrittenAsBefore()
    {
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(QString, include);
        QFETCH(QByteArray, sourceBytes);
        QFETCH(QByteArray, targetBytes);
        QFETCH(QByteArray, includeBytes);
        std::unique_ptr<TextListModel> list(newProfileList());
        ProfileEntry entry;
        entry.source = source;
        entry.target = target;
        entry.include = include;
        entry.sourceTarget = 0;
        QVERIFY(!CheckStorable(entry));
        // The encoding is chosen from the texts before anything is saved. Were UTF-8 chosen here,
        // the accented letters would take two bytes each and older readers would show them
        // wrongly.
        QCOMPARE(entry.encoding(), ProfileEntry::Encoding::Windows1252);
        entry.appendRow(*list);
        const QString path = m_dir.filePath(QStringLiteral("latin.pfl"));
        QVERIFY(!WriteProfileFile(path, *list));
        QCOMPARE(readBytes(path), handRecord(sourceBytes, targetBytes, includeBytes, "", 1, 0, 1));
        std::unique_ptr<TextListModel> back(newProfileList());
        ReadProfileFile(path, *back);
        QCOMPARE(rowCells(*back, 1), QStringList({source, target, include, "", "1", "0", "1"}));
    }

    // A record with a text Windows-1252 cannot hold keeps all four texts in
    // UTF-8, and says so in its version field; the texts read back exactly.
    void anyScriptRoundTrips_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("include");
        QTest::addColumn<QString>("exclude");
        QTest::newRow("Cyrillic") << "/home/ann/Документы"
                                  << "/media/usb/Документы"
                                  << "*"
                                  << "";
        QTest::newRow("Greek") << "/home/ann/Έγγραφα"
                               << "/backup/Έγγραφα"
                               << "doc"
                               << "";
        QTest::newRow("Chinese") << "/home/ann/写真"
                                 << "/media/写真"
                                 << "jpg,png"
                                 << "tmp";
        // A camera lies outside the first 65536 characters: two units in a QString, four bytes in
        // UTF-8. Both halves have to be written as one character.
        QTest::newRow("emoji") << "/home/ann/📷 Фото"
                               << "/media/📷"
                               << "*"
                               << "";
        // The source alone would fit Windows-1252. The target does not, and since a record has one
        // encoding, é is written in two bytes as well.
        QTest::newRow("Latin source, Cyrillic target") << "/home/ann/café"
                                                       << "/media/Копия"
                                                       << "*"
                                                       << "bak";
        // The choice looks at the lists too, not just at the folders: here the include list alone
        // calls for UTF-8.
        QTest::newRow("only the include list") << "/home/ann/docs"
                                               << "/media/docs"
                                               << "文書,doc"
                                               << "";
        // Each of these letters takes two bytes, so 150 of them fill the field of 300 exactly and
        // nothing is cut.
        QTest::newRow("150 Cyrillic letters, 300 bytes") << QString(150, QChar(0x0414)) << "/t"
                                                         << "*"
                                                         << "";
        QTest::newRow("blanks around the lists") << "/home/ann/Документы"
                                                 << "/media/Документы"
                                                 << "  doc , xls "
                                                 << " tmp  ";
    }

    void anyScriptRoundTrips()
    {
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(QString, include);
        QFETCH(QString, exclude);
        std::unique_ptr<TextListModel> list(newProfileList());
        ProfileEntry entry;
        entry.source = source;
        entry.target = target;
        entry.include = include;
        entry.exclude = exclude;
        entry.targetSource = 0;
        QVERIFY(!CheckStorable(entry));
        QCOMPARE(entry.encoding(), ProfileEntry::Encoding::Utf8);
        entry.appendRow(*list);
        // A plain record beside it stays as it always was.
        ProfileEntry plain;
        // Fields not set here keep their defaults, which the comparison below spells out: include
        // is *, exclude is empty and the three flags are 1.
        plain.source = QStringLiteral("/s");
        plain.target = QStringLiteral("/t");
        plain.appendRow(*list);
        const QString path = m_dir.filePath(QStringLiteral("scripts.pfl"));
        QVERIFY(!WriteProfileFile(path, *list));
        // The encoding is marked record by record, so the second record has no mark. The lists are
        // compared with their outer blanks, which shows that the writer keeps them and the reader
        // drops them.
        QCOMPARE(readBytes(path), handRecord(source.toUtf8(), target.toUtf8(), include.toUtf8(),
                                             exclude.toUtf8(), 1, 1, 0, "2.1 UTF-8") +
                                      handRecord("/s", "/t", "*", "", 1, 1, 1));
        std::unique_ptr<TextListModel> back(newProfileList());
        QCOMPARE(ReadProfileFile(path, *back).records, 2);
        // The lists lose their outer blanks, as every text does on reading.
        QCOMPARE(rowCells(*back, 1),
                 QStringList({source, target, TrimBlanks(include), TrimBlanks(exclude), "1", "1", "0"}));
        QCOMPARE(rowCells(*back, 2), QStringList({"/s", "/t", "*", "", "1", "1", "1"}));
    }

    // Reading goes by the version field alone: unmarked, the bytes are
    // Windows-1252 whatever they hold.
    void theVersionFieldTellsTheEncoding_data()
    {
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<QString>("source");
        // The same bytes read as Windows-1252.
        const QString windows1252 = QStringView(u"/\u00d0\u201d\u00c3\u00a9").toString();
        QTest::newRow("2.1 UTF-8") << QByteArray("2.1 UTF-8") << QStringLiteral("/Дé");
        QTest::newRow("2.1") << QByteArray("2.1") << windows1252;
        QTest::newRow("another program's version") << QByteArray("9.9 from elsewhere") << windows1252;
        // UTF-8 counts as a word of its own after whatever version stands before it. Run together
        // with the number, as in the next row, it is no mark.
        QTest::newRow("UTF-8 after another version") << QByteArray("2.2 UTF-8") << QStringLiteral("/Дé");
        QTest::newRow("UTF-8 inside a word") << QByteArray("2.1UTF-8") << windows1252;
    }

    void theVersionFieldTellsTheEncoding()
    {
        QFETCH(QByteArray, version);
        QFETCH(QString, source);
        // The four bytes after the slash make sense either way: as UTF-8 they are Д and é, as
        // Windows-1252 four separate signs. So the result shows which rule was used, and a reader
        // that guessed from the bytes would fail the unmarked rows.
        const QString path = writeBytes(QStringLiteral("version.pfl"),
                                        handRecord("/\xd0\x94\xc3\xa9", "/t", "*", "", 1, 1, 1, version));
        std::unique_ptr<TextListModel> list(newProfileList());
        ReadProfileFile(path, *list);
        QCOMPARE(rowCells(*list, 1), QStringList({source, "/t", "*", "", "1", "1", "1"}));
    }

    // The writer still cuts what no one checked, but never inside a character.
    void utf8TextsAreCutBetweenCharacters()
    {
        std::unique_ptr<TextListModel> list(newProfileList());
        ProfileEntry entry;
        entry.source = QStringLiteral("/") + QString(150, QChar(0x0414)); // 301 bytes
        entry.target = QStringLiteral("/t");
        // The entry is refused for its 301 bytes but saved all the same, to see what the writer
        // does with a text nobody checked.
        QVERIFY(CheckStorable(entry));
        entry.appendRow(*list);
        const QString path = m_dir.filePath(QStringLiteral("cut.pfl"));
        QVERIFY(!WriteProfileFile(path, *list));
        // A cut at byte 300 would go through the last Д, so that letter is dropped whole: the
        // slash and 149 letters are 299 bytes, and the last byte of the field holds no text.
        const QByteArray kept = QStringLiteral("/").toUtf8() + QString(149, QChar(0x0414)).toUtf8();
        QCOMPARE(readBytes(path), handRecord(kept, "/t", "*", "", 1, 1, 1, "2.1 UTF-8"));
        std::unique_ptr<TextListModel> back(newProfileList());
        ReadProfileFile(path, *back);
        QCOMPARE(back->text(1), QString::fromUtf8(kept));
    }

    // A marked record that is not UTF-8 (written by another program) reads as
    // a profile that saves and reads again unchanged.
    void brokenUtf8ReadsAsItSavesAgain_data()
    {
        QTest::addColumn<QByteArray>("sourceBytes");
        // A byte that is no UTF-8 reads as the replacement character, which takes three bytes when
        // saved. These 300 could grow to 900, so the reader has to stop at what the field can
        // hold.
        QTest::newRow("no UTF-8 at all") << QByteArray(300, '\xff');
        // The last two bytes begin a character of three. Read as one replacement character they
        // take three bytes again, and 298 + 3 is 301, one more than fits.
        QTest::newRow("a character cut at the end") << QByteArray(298, 'a') + QByteArray("\xe2\x82");
        QTest::newRow("lone continuation bytes") << QByteArray("/a\x80\x80\x80 b");
    }

    void brokenUtf8ReadsAsItSavesAgain()
    {
        QFETCH(QByteArray, sourceBytes);
        const QString path = writeBytes(QStringLiteral("broken.pfl"),
                                        handRecord(sourceBytes, "/t", "*", "", 1, 1, 1, "2.1 UTF-8"));
        std::unique_ptr<TextListModel> list(newProfileList());
        ReadProfileFile(path, *list);
        // Read as no more than the field holds, so that a save cuts nothing.
        QVERIFY(list->text(1).toUtf8().size() <= ProfileEntry::TextWidth);
        QVERIFY(!WriteProfileFile(path, *list));
        std::unique_ptr<TextListModel> again(newProfileList());
        // Compared with the first reading and not with the bytes in the file, since broken bytes
        // cannot come back as they were. What counts is that a second save and read change nothing
        // more.
        ReadProfileFile(path, *again);
        QCOMPARE(rowCells(*again, 1), rowCells(*list, 1));
    }

    // What CheckStorable lets through reads back exactly; what it refuses is
    // named with the reason.
    void storableTextsOrTheReason_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("include");
        QTest::addColumn<QString>("exclude");
        // The rows give the start of the message as far as it matters, as the check compares
        // beginnings.
        QTest::addColumn<QString>("reason"); // empty: stored exactly
        const QString cyrillic150(150, QChar(0x0414));
        const QString latin300 = QStringLiteral("/") + QString(299, QLatin1Char('s'));
        const QString accented299 = QStringLiteral("/") + QString(298, QChar(0xe9));
        QTest::newRow("plain") << "/s"
                               << "/t"
                               << "*"
                               << ""
                               << "";
        QTest::newRow("300 Latin characters") << latin300 << "/t"
                                              << "*"
                                              << ""
                                              << "";
        // The limit is 300 in both encodings, but the message counts characters for a Western
        // record and bytes for a UTF-8 one, as the row with 151 Cyrillic letters shows: 302 bytes.
        QTest::newRow("301 Latin characters")
            << latin300 + QLatin1Char('s') << "/t"
            << "*"
            << ""
            << "The source folder is 301 characters long, and a profile keeps at most 300.";
        QTest::newRow("150 Cyrillic letters") << "/s" << cyrillic150 << "*"
                                              << ""
                                              << "";
        QTest::newRow("151 Cyrillic letters")
            << "/s" << cyrillic150 + QChar(0x0414) << "*"
            << ""
            << "The target folder takes 302 bytes, and a profile keeps at most 300";
        QTest::newRow("299 accented letters, Western") << accented299 << "/t"
                                                       << "*"
                                                       << ""
                                                       << "";
        // One Cyrillic letter elsewhere makes the whole record UTF-8.
        QTest::newRow("299 accented letters beside Cyrillic")
            << accented299 << "/Д"
            << "*"
            << ""
            << "The source folder takes 597 bytes, and a profile keeps at most 300";
        QTest::newRow("include list too long") << "/s"
                                               << "/t" << QString(301, QLatin1Char('x')) << ""
                                               << "The include list is 301 characters long";
        // This sign takes three bytes in UTF-8, so 101 of them make 303, while 100 would just fit.
        QTest::newRow("exclude list too long in UTF-8")
            << "/s"
            << "/t"
            << "*" << QString(101, QChar(0x6587)) << "The exclude list takes 303 bytes";
        // The reader drops outer blanks, so a folder saved with one would come back as another
        // folder. It is refused, whereas blanks inside a path and around the lists pass in the
        // rows below.
        QTest::newRow("source begins with a blank") << " /s"
                                                    << "/t"
                                                    << "*"
                                                    << ""
                                                    << "The source folder begins with a blank";
        QTest::newRow("target ends with a blank") << "/s"
                                                  << "/Документы "
                                                  << "*"
                                                  << ""
                                                  << "The target folder ends with a blank";
        QTest::newRow("blanks inside a folder") << "/my docs/a b"
                                                << "/t"
                                                << "*"
                                                << ""
                                                << "";
        QTest::newRow("blanks around the lists") << "/s"
                                                 << "/t"
                                                 << " doc , xls "
                                                 << " tmp "
                                                 << "";
        QTest::newRow("NUL in the source") << withNul("/a", "b") << "/t"
                                           << "*"
                                           << ""
                                           << "The source folder holds a NUL character";
        QTest::newRow("NUL in the target") << "/s" << withNul("/t", "") << "*"
                                           << ""
                                           << "The target folder holds a NUL character";
        QTest::newRow("NUL in the exclude list")
            << "/s"
            << "/t"
            << "*" << withNul("tmp", "") << "The exclude list holds a NUL";
        // A QString holds characters beyond the first 65536 as two units, and this is the first
        // without its second. UTF-8 has no form for it, so it could not be read back. The emoji
        // row at the end has whole pairs and passes.
        QTest::newRow("half of a character pair") << "/s" << QStringLiteral("/t") + QChar(0xd83d) << "*"
                                                  << ""
                                                  << "The target folder holds a broken character";
        // Windows-1252 has no byte-order mark, so this record is UTF-8, where a decoder may take a
        // mark at the start as a sign of the encoding and swallow it. The row expects it to come
        // back as part of the list.
        QTest::newRow("byte-order mark at the start of a list")
            << "/s"
            << "/t" << QChar(0xfeff) + QStringLiteral("doc") << ""
            << "";
        // What a name that is not UTF-8 text reads as: refused unless a folder
        // has that very name.
        const QString unreadable = m_dir.filePath(QStringLiteral("caf") + QChar::ReplacementCharacter);
        QTest::newRow("name that is not UTF-8 text")
            << unreadable << "/t"
            << "*"
            << ""
            << "The source folder holds \uFFFD, which stands for bytes of a name that are not UTF-8";
        // The sign stands in a folder further up the path and not in the last name, and is found
        // there too.
        QTest::newRow("below a name that is not UTF-8 text")
            << "/s" << unreadable + QStringLiteral("/backup") << "*"
            << ""
            << "The target folder holds \uFFFD";
        const QString replacementNamed =
            m_dir.filePath(QStringLiteral("named ") + QChar::ReplacementCharacter);
        // The folder has to exist before the row runs, because its presence is what tells a real
        // U+FFFD in a name from one that stands for unreadable bytes. The name used in the two
        // rows above is never made.
        QDir().mkpath(replacementNamed);
        QTest::newRow("folder named with U+FFFD itself") << replacementNamed << "/t"
                                                         << "*"
                                                         << ""
                                                         << "";
        QTest::newRow("emoji") << "/📷/🎉"
                               << "/t"
                               << "*"
                               << ""
                               << "";
    }

    void storableTextsOrTheReason()
    {
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(QString, include);
        QFETCH(QString, exclude);
        QFETCH(QString, reason);
        ProfileEntry entry;
        entry.source = source;
        entry.target = target;
        entry.include = include;
        entry.exclude = exclude;
        const MaybeFailure refusal = CheckStorable(entry);
        if (!reason.isEmpty()) {
            QVERIFY(refusal);
            QVERIFY2(refusal->text.startsWith(reason), qPrintable(refusal->text));
            QCOMPARE(refusal->error, 0);
            // A refused entry ends here: saving it would only show how the writer cuts or alters
            // it, which other tests look at.
            return;
        }
        // The message may be built even when the check passes, and then there is no refusal to
        // take a text from, hence the choice of an empty one.
        QVERIFY2(!refusal, qPrintable(refusal ? refusal->text : QString()));
        std::unique_ptr<TextListModel> list(newProfileList());
        entry.appendRow(*list);
        const QString path = m_dir.filePath(QStringLiteral("storable.pfl"));
        QVERIFY(!WriteProfileFile(path, *list));
        // Nothing in the texts, however long or in whatever script, may change the length of a
        // record, or the reader would lose its place in the file.
        QCOMPARE(QFileInfo(path).size(), qint64(ProfileEntry::RecordLength));
        std::unique_ptr<TextListModel> back(newProfileList());
        ReadProfileFile(path, *back);
        // Exactly, but for the outer blanks of the lists, which change nothing.
        QCOMPARE(rowCells(*back, 1),
                 QStringList({source, target, TrimBlanks(include), TrimBlanks(exclude), "1", "1", "1"}));
    }

    void blanksAroundTextsAreLostOnASaveAndRead()
    {
        std::unique_ptr<TextListModel> list(newProfileList());
        ProfileEntry entry;
        entry.source = QStringLiteral("  /a b  ");
        entry.target = QStringLiteral("/t ");
        entry.include = QStringLiteral(" doc ");
        entry.appendRow(*list);
        // The row still has its blanks, so they are lost on the way through the file and not when
        // the entry is put into the list.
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
        // Reading makes the file when there is none and counts that as opened. A caller who must
        // not leave an empty file at a mistyped path has to look for it beforehand.
        const ProfileReadResult result = ReadProfileFile(path, *list);
        QVERIFY(result.opened());
        QCOMPARE(list->count(), 0);
        QVERIFY(QFile::exists(path));
        QCOMPARE(QFileInfo(path).size(), 0);
    }

    void patternLikePathTouchesNoOtherFile()
    {
        QDir dir(m_dir.filePath(QStringLiteral("pattern")));
        // Makes the folder itself, which has to be there before writeBytes puts a file into it.
        QVERIFY(dir.mkpath(QStringLiteral(".")));
        const QString other = dir.filePath(QStringLiteral("other.pfl"));
        writeBytes(QStringLiteral("pattern/other.pfl"), handRecord("/x", "/y", "*", "", 1, 1, 1));
        std::unique_ptr<TextListModel> list(newProfileList());
        // The star is part of a file name here. Taken as a pattern it would reach other.pfl too,
        // and saving the empty list would clear that profile.
        QVERIFY(!WriteProfileFile(dir.filePath(QStringLiteral("*.pfl")), *list));
        QCOMPARE(readBytes(other), handRecord("/x", "/y", "*", "", 1, 1, 1));
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("*.pfl"))));
    }

    void failedSaveLeavesTheOldFileWhole()
    {
        // The list below holds another entry than this file, so any write that got through would
        // show in the comparison at the end.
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

        // Root may write into a folder whatever its permissions say, so for root the save would
        // succeed and there would be no failure to look at.
        if (::geteuid() != 0) {
            // A folder that refuses new files: the temporary file cannot be made.
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            const MaybeFailure refused = WriteProfileFile(path, *list);
            // Given back before the checks, as a failed one returns at once and the temporary
            // folder could then not be cleared of p.pfl.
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
        // This name gets no second caption. The two rows above, whose endings have three letters,
        // expect one with the ending left off.
        QTest::newRow("a.b") << "a.b" << QStringList{"a.b"};
    }

    void sessionWriteSetsTheCaption()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, captions);
        // The host is made before the session that keeps a pointer to it, so it is also destroyed
        // after it.
        ScriptedHost host;
        Session session;
        session.setHost(&host);
        // This form of WriteProfileFile is given no path and saves to the session's current one,
        // so that has to be set first.
        session.setCurrentProfilePath(m_dir.filePath(name));
        QVERIFY(!WriteProfileFile(session));
        // The whole list is compared, so the order of the captions counts, and one too many fails
        // as well as one too few.
        QCOMPARE(host.captions, captions);
    }
};

QTEST_GUILESS_MAIN(ProfileFileTest)
#include "tst_profilefile.moc"
