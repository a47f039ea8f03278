#pragma once

#include "platform/Failure.h"

#include <QByteArray>
#include <QString>

class TextListModel;

// One folder pair of a profile with its extension filters and its three flags
// (1 on, 0 off).
struct ProfileEntry
{
    // The record of one entry in a profile file: fixed-width fields, texts
    // padded with blanks, flags 16-bit little-endian. The texts are in
    // Windows-1252, as every record was before, unless one of them has a
    // character it cannot hold: then all four are in UTF-8, and the version
    // field says so.
    static constexpr int RecordLength = 1226;
    static constexpr int VersionWidth = 20;
    static constexpr int TextWidth = 300;
    static constexpr int SourceOffset = 20;
    static constexpr int TargetOffset = 320;
    static constexpr int IncludeOffset = 620;
    static constexpr int ExcludeOffset = 920;
    static constexpr int IncludeSubDirsOffset = 1220;
    static constexpr int SourceTargetOffset = 1222;
    static constexpr int TargetSourceOffset = 1224;
    static constexpr char Version[] = "2.1";
    static constexpr char Utf8Version[] = "2.1 UTF-8";

    enum class Encoding { Windows1252, Utf8 };

    QString source;
    QString target;
    QString include = QStringLiteral("*");
    QString exclude;
    qint16 includeSubDirs = 1;
    qint16 sourceTarget = 1;
    qint16 targetSource = 1;

    // Windows-1252 when it holds all four texts, else UTF-8.
    Encoding encoding() const;
    // The record bytes. Texts longer than their field are cut (never inside a
    // character); CheckStorable tells of that beforehand.
    QByteArray toRecord() const;
    // Reads one record of RecordLength bytes: in UTF-8 when its version field
    // says so, else in Windows-1252 whatever the field holds. The blanks around
    // every text are removed.
    static ProfileEntry fromRecord(const QByteArray& record);

    // Whether a record of RecordLength bytes can be an entry's: each of its
    // three flags is a small number, -256 to 255 (a high byte of 0x00 or
    // 0xFF). The program writes 0 and 1, older writers -1. Two bytes of text
    // hardly ever make such a number (text holds no NUL, and 0xFF is no UTF-8
    // and only "ÿ" in Windows-1252), so a document, a script or a
    // configuration file read as records fails at its first one.
    // The version field is not looked at: a record another version wrote
    // reads as any other, and so does a damaged entry (a folder with a NUL).
    static bool isEntryRecord(const QByteArray& record);
    // Whether bytes shorter than a record can be the start of one, cut short:
    // what they hold of the version field is printable ASCII that begins with
    // a digit ("2.1") and, when the whole field is there, ends in a blank, as
    // every version written is padded. Empty bytes are no start.
    static bool beginsAsRecord(const QByteArray& start);

    // The row form of ProfileList: the text is the source folder, sub-items 1 to 6
    // are the target, the include list, the exclude list and the three flags as
    // decimal text.
    void appendRow(TextListModel& list) const;
    void writeRow(TextListModel& list, int row) const;
    static ProfileEntry fromRow(const TextListModel& list, int row);
};

// Why the entry's texts would not read back exactly from a profile, naming the
// text and what to do; nothing when they would. A text is refused when it
// holds a NUL or a broken character, when it is longer than its field in the
// record's encoding, or, for the two folders, when it begins or ends with a
// blank (reading removes those). The extension lists may have blanks at their
// ends: their items are trimmed when they are read anyway.
MaybeFailure CheckStorable(const ProfileEntry& entry);

// A source or target with a NUL (a record written by another program) names no
// folder that exists: the entry is damaged, and is neither scanned nor copied.
bool IsDamagedEntry(const QString& source, const QString& target);
// The notice for a damaged entry; notDone, such as "This entry is not
// scanned.", says what was left undone.
QString DamagedEntryNotice(const QString& source, const QString& target, const QString& notDone);

// The folder an entry's source or target text names. The profile keeps the
// texts as typed; a folder typed without a path from the root ("Backup",
// "~/Backup") lies in the home folder, as in a file dialog, whatever folder
// the program was started in: otherwise a run from a terminal, cron or a
// service would read and write another folder than the window does.
QString EntryFolder(const QString& text);

// The whole number a flag cell holds: its leading number, 0 when it has none.
qint16 FlagValue(const QString& cell);

// Removes the blanks (and only blanks) at both ends.
QString TrimBlanks(const QString& text);
