/*
 * Turns one folder pair of a profile between three forms: the struct, a fixed-width record of
 * bytes, and a row of text cells. Saving picks one encoding for the whole record, cuts each text
 * to its field and lays it over blanks; reading finds the encoding in the version field, decodes
 * each field and strips the blanks again. Since cutting and stripping lose text silently,
 * CheckStorable has to run before an entry is accepted. The record tests judge raw bytes without
 * decoding them, and the remaining functions interpret folder and flag texts.
 */
#include "profile/ProfileEntry.h"

#include "platform/TextEncoding.h"
#include "session/ListViewModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>
#include <QtEndian>

#include <cctype>

namespace {

using Encoding = ProfileEntry::Encoding;

QByteArray encodeText(const QString& text, Encoding encoding)
{
    return encoding == Encoding::Utf8 ? text.toUtf8() : toWindows1252(text);
}

// UTF-8 as it stands: a byte-order mark at the start is a character of the
// text, not dropped as QString::fromUtf8 drops it.
QString fromUtf8Exactly(const QByteArray& bytes)
{
    // The flag keeps a leading U+FEFF in the result. Without it the round trip in checkText would
    // lose that character and refuse a text that the record can in fact hold.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

QString decodeText(const QByteArray& bytes, Encoding encoding)
{
    return encoding == Encoding::Utf8 ? fromUtf8Exactly(bytes) : fromWindows1252(bytes);
}

// The first bytes of an encoded text that fit width, never part of a character.
QByteArray fitToField(const QByteArray& bytes, int width, Encoding encoding)
{
    if (bytes.size() <= width)
        return bytes;
    // In UTF-8 the first byte left out decides. If it is a continuation byte (10xxxxxx), the cut
    // falls inside a character and moves back to that character's lead byte. With width 300 and a
    // two-byte letter at bytes 299 and 300, byte 300 is a continuation, so the cut becomes 299 and
    // the letter goes entirely.
    qsizetype cut = width;
    if (encoding == Encoding::Utf8) {
        while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80)
            --cut;
    }
    return bytes.left(cut);
}

// Replaces exactly as many bytes as it writes, so the record keeps its length, later offsets stay
// right, and the rest of the field keeps the blanks that toRecord filled in.
void putText(QByteArray& record, int offset, int width, const QString& text, Encoding encoding)
{
    const QByteArray bytes = fitToField(encodeText(text, encoding), width, encoding);
    record.replace(offset, bytes.size(), bytes);
}

// The second fitting matters for damaged UTF-8: 300 bytes of 0xFF decode to 300 U+FFFD, which
// would need 900 bytes, so the text is cut to the 100 that fit. Blanks go last, because the cut
// can leave new ones at the end.
QString getText(const QByteArray& record, int offset, int width, Encoding encoding)
{
    QString text = decodeText(record.mid(offset, width), encoding);
    // Bytes that are not UTF-8 read as U+FFFD, which can take more bytes than
    // they did; cut to the field, the text is saved again as it reads.
    if (encoding == Encoding::Utf8)
        text = fromUtf8Exactly(fitToField(text.toUtf8(), width, encoding));
    return TrimBlanks(text);
}

Encoding recordEncoding(const QByteArray& record)
{
    // The mark must be a whole word between blanks: "2.1 UTF-8" padded to 20 bytes splits into
    // "2.1", "UTF-8" and empty pieces. A field with "UTF-8x" would read as Windows-1252.
    const QList<QByteArray> words = record.left(ProfileEntry::VersionWidth).split(' ');
    return words.contains(QByteArrayLiteral("UTF-8")) ? Encoding::Utf8 : Encoding::Windows1252;
}

// The value is stored low byte first on every machine, so 1 becomes the bytes 01 00.
void putFlag(QByteArray& record, int offset, qint16 value)
{
    qToLittleEndian(value, record.data() + offset);
}

qint16 getFlag(const QByteArray& record, int offset)
{
    return qFromLittleEndian<qint16>(record.constData() + offset);
}

// The first problem found is the one told. The length comes last, so its advice is only given for
// a text that is otherwise storable.
MaybeFailure checkText(const QString& text, const QString& name, bool folder, Encoding encoding)
{
    if (text.contains(QChar::Null))
        return Failure::withText(
            QCoreApplication::translate(
                "ProfileEntry", "The %1 holds a NUL character, which a profile cannot keep. Remove it.")
                .arg(name));
    // Encoding and decoding must give the same text back. Half of a surrogate pair, for example,
    // has no UTF-8 form and comes back as something else.
    const QByteArray bytes = encodeText(text, encoding);
    if (decodeText(bytes, encoding) != text)
        return Failure::withText(
            QCoreApplication::translate("ProfileEntry",
                                        "The %1 holds a broken character that a profile cannot keep. "
                                        "Remove it, and type the character again.")
                .arg(name));
    // The system reads a name that is not UTF-8 text with U+FFFD in place of
    // its bytes: kept so, the entry would name a folder that does not exist,
    // and a first run would make that other folder and fill it.
    if (folder && text.contains(QChar::ReplacementCharacter) && !QFileInfo::exists(text))
        return Failure::withText(
            QCoreApplication::translate(
                "ProfileEntry",
                "The %1 holds \uFFFD, which stands for bytes of a name that are not UTF-8 text, and no "
                "folder has that name: a profile cannot keep the name exactly. Rename the folder so "
                "that its name is UTF-8 text.")
                .arg(name));
    if (folder && text.startsWith(QLatin1Char(' ')))
        return Failure::withText(
            QCoreApplication::translate("ProfileEntry",
                                        "The %1 begins with a blank, which would be lost when the "
                                        "profile is saved and opened again. Remove the blank, or "
                                        "choose a folder whose path does not begin with one.")
                .arg(name));
    if (folder && text.endsWith(QLatin1Char(' ')))
        return Failure::withText(
            QCoreApplication::translate("ProfileEntry",
                                        "The %1 ends with a blank, which would be lost when the "
                                        "profile is saved and opened again. Remove the blank, or "
                                        "choose a folder whose name does not end with one.")
                .arg(name));
    // The limit counts encoded bytes, not letters: 300 bytes fit, 301 do not. In UTF-8, 200
    // Cyrillic letters take 400 bytes and are refused.
    if (bytes.size() > ProfileEntry::TextWidth) {
        const QString advice =
            folder ? QCoreApplication::translate("ProfileEntry", "Choose a folder with a shorter path.")
                   : QCoreApplication::translate("ProfileEntry", "Shorten the list.");
        // Windows-1252 takes one byte per character, so here the byte count can be told as a
        // number of characters.
        if (encoding == Encoding::Windows1252)
            return Failure::withText(
                QCoreApplication::translate("ProfileEntry",
                                            "The %1 is %2 characters long, and a profile keeps at "
                                            "most %3. %4")
                    .arg(name)
                    .arg(bytes.size())
                    .arg(ProfileEntry::TextWidth)
                    .arg(advice));
        return Failure::withText(
            QCoreApplication::translate("ProfileEntry",
                                        "The %1 takes %2 bytes, and a profile keeps at most %3 (this "
                                        "entry is stored as UTF-8, where a letter beyond A to Z "
                                        "takes two to four bytes). %4")
                .arg(name)
                .arg(bytes.size())
                .arg(ProfileEntry::TextWidth)
                .arg(advice));
    }
    return std::nullopt;
}

// A NUL shown as "\0": the text goes to terminals and C strings too.
QString shownFolder(const QString& folder)
{
    QString shown = folder;
    return shown.replace(QChar::Null, QStringLiteral("\\0"));
}

} // namespace

// Tabs and other white space stay. For a text of blanks only, the first loop runs to the end, the
// second does nothing, and the result is empty.
QString TrimBlanks(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text[start] == QLatin1Char(' '))
        ++start;
    while (end > start && text[end - 1] == QLatin1Char(' '))
        --end;
    return text.mid(start, end - start);
}

// Reads an optional sign and the ASCII digits after it, and ignores the rest: "-1x" gives -1,
// "abc" gives 0. A number beyond 16 bits is held at the limit, so "70000" gives 32767, but one too
// large for an int fails to convert and gives 0.
qint16 FlagValue(const QString& cell)
{
    const QString text = TrimBlanks(cell);
    qsizetype end = 0;
    if (end < text.size() && (text[end] == QLatin1Char('-') || text[end] == QLatin1Char('+')))
        ++end;
    // isDigit also accepts digits of other scripts; the second test keeps those out of the number.
    while (end < text.size() && text[end].isDigit() && text[end].unicode() < 128)
        ++end;
    bool ok = false;
    const int value = text.left(end).toInt(&ok);
    return ok ? static_cast<qint16>(qBound(-32768, value, 32767)) : 0;
}

// One text outside Windows-1252 switches all four, because the record has a single version field
// to name the encoding.
ProfileEntry::Encoding ProfileEntry::encoding() const
{
    for (const QString* text : {&source, &target, &include, &exclude}) {
        if (!fitsWindows1252(*text))
            return Encoding::Utf8;
    }
    return Encoding::Windows1252;
}

QByteArray ProfileEntry::toRecord() const
{
    // A record that Windows-1252 can hold is written as it always was, so that
    // older readers and byte-for-byte comparisons see no change.
    const Encoding textEncoding = encoding();
    // Starting from blanks pads the version and every text at once. The flags must be written as
    // two bytes each, or their blanks would read as 0x2020, which is 8224.
    QByteArray record(RecordLength, ' ');
    const QByteArray version(textEncoding == Encoding::Utf8 ? Utf8Version : Version);
    record.replace(0, version.size(), version);
    putText(record, SourceOffset, TextWidth, source, textEncoding);
    putText(record, TargetOffset, TextWidth, target, textEncoding);
    putText(record, IncludeOffset, TextWidth, include, textEncoding);
    putText(record, ExcludeOffset, TextWidth, exclude, textEncoding);
    putFlag(record, IncludeSubDirsOffset, includeSubDirs);
    putFlag(record, SourceTargetOffset, sourceTarget);
    putFlag(record, TargetSourceOffset, targetSource);
    return record;
}

// A record that is too short gives the default entry, with "*" as include list and all flags on,
// so callers check the size first if they must tell the two apart.
ProfileEntry ProfileEntry::fromRecord(const QByteArray& record)
{
    ProfileEntry entry;
    if (record.size() < RecordLength)
        return entry;
    const Encoding textEncoding = recordEncoding(record);
    entry.source = getText(record, SourceOffset, TextWidth, textEncoding);
    entry.target = getText(record, TargetOffset, TextWidth, textEncoding);
    entry.include = getText(record, IncludeOffset, TextWidth, textEncoding);
    entry.exclude = getText(record, ExcludeOffset, TextWidth, textEncoding);
    entry.includeSubDirs = getFlag(record, IncludeSubDirsOffset);
    entry.sourceTarget = getFlag(record, SourceTargetOffset);
    entry.targetSource = getFlag(record, TargetSourceOffset);
    return entry;
}

bool ProfileEntry::isEntryRecord(const QByteArray& record)
{
    // The size test comes first because getFlag reads at fixed offsets without checking them.
    if (record.size() != RecordLength)
        return false;
    for (const int offset : {IncludeSubDirsOffset, SourceTargetOffset, TargetSourceOffset}) {
        const qint16 flag = getFlag(record, offset);
        // Text in place of a flag falls outside the range: "ab" is 61 62 in bytes, read as 0x6261,
        // or 25185.
        if (flag < -256 || flag > 255)
            return false;
    }
    return true;
}

// A whole record or more is no cut-off start, so it gives false here and belongs to isEntryRecord.
bool ProfileEntry::beginsAsRecord(const QByteArray& start)
{
    if (start.isEmpty() || start.size() >= RecordLength)
        return false;
    const QByteArray version = start.left(VersionWidth);
    if (!std::isdigit(static_cast<unsigned char>(version.front())))
        return false;
    for (const char byte : version) {
        // Bytes from 0x80 up fail either way: they are negative where char is signed and above
        // 0x7e where it is not.
        if (byte < 0x20 || byte > 0x7e)
            return false;
    }
    // The closing blank is only asked for when all 20 bytes are there; "2.1" alone passes.
    return version.size() < VersionWidth || version.back() == ' ';
}

MaybeFailure CheckStorable(const ProfileEntry& entry)
{
    // The encoding is chosen from the entry as a whole, so a foreign letter in the exclude list
    // also makes the folders count in UTF-8 bytes.
    const Encoding encoding = entry.encoding();
    const struct
    {
        // A reference into the entry, valid only while the caller's entry lives.
        const QString& text;
        QString name;
        bool folder;
    } texts[] = {
        {entry.source, QCoreApplication::translate("ProfileEntry", "source folder"), true},
        {entry.target, QCoreApplication::translate("ProfileEntry", "target folder"), true},
        {entry.include, QCoreApplication::translate("ProfileEntry", "include list"), false},
        {entry.exclude, QCoreApplication::translate("ProfileEntry", "exclude list"), false},
    };
    for (const auto& text : texts) {
        if (MaybeFailure failure = checkText(text.text, text.name, text.folder, encoding))
            return failure;
    }
    return std::nullopt;
}

// With /home/user as home, "~/Backup" and "Backup" both give /home/user/Backup. "~" is only
// special alone or before "/", so "~x/y" gives /home/user/~x/y. An empty text stays empty rather
// than naming the home folder.
QString EntryFolder(const QString& text)
{
    if (text.isEmpty() || text.startsWith(QLatin1Char('/')))
        return text;
    const QString home = QDir::homePath();
    if (text == QLatin1String("~"))
        return home;
    // A home of "/" gets no second slash.
    const QString prefix = home.endsWith(QLatin1Char('/')) ? home : home + QLatin1Char('/');
    return prefix + (text.startsWith(QLatin1String("~/")) ? text.mid(2) : text);
}

bool IsDamagedEntry(const QString& source, const QString& target)
{
    return source.contains(QChar::Null) || target.contains(QChar::Null);
}

QString DamagedEntryNotice(const QString& source, const QString& target, const QString& notDone)
{
    // The parts are joined with + rather than arg, so a "%1" in a folder name is shown as it is.
    return QCoreApplication::translate("ProfileEntry", "The entry with the Folders   ") +
           shownFolder(source) + QCoreApplication::translate("ProfileEntry", "   and   ") +
           shownFolder(target) +
           QCoreApplication::translate(
               "ProfileEntry",
               "   is damaged: a folder holds a NUL character (shown as \\0), which no folder "
               "name can have. ") +
           notDone +
           QCoreApplication::translate("ProfileEntry", " Type the folder again in the entry's Properties.");
}

void ProfileEntry::appendRow(TextListModel& list) const
{
    const int row = list.add(source, 1);
    writeRow(list, row);
}

// The cell numbers must agree with those in fromRow; a change to one needs the same change in the
// other.
void ProfileEntry::writeRow(TextListModel& list, int row) const
{
    list.setText(row, source);
    list.setSubItem(row, 1, target);
    list.setSubItem(row, 2, include);
    list.setSubItem(row, 3, exclude);
    list.setSubItem(row, 4, QString::number(includeSubDirs));
    list.setSubItem(row, 5, QString::number(sourceTarget));
    list.setSubItem(row, 6, QString::number(targetSource));
}

// Every field is overwritten, so a flag cell without a number gives 0, not the struct's default of
// 1.
ProfileEntry ProfileEntry::fromRow(const TextListModel& list, int row)
{
    ProfileEntry entry;
    entry.source = list.text(row);
    entry.target = list.subItem(row, 1);
    entry.include = list.subItem(row, 2);
    entry.exclude = list.subItem(row, 3);
    entry.includeSubDirs = FlagValue(list.subItem(row, 4));
    entry.sourceTarget = FlagValue(list.subItem(row, 5));
    entry.targetSource = FlagValue(list.subItem(row, 6));
    return entry;
}
