#pragma once

#include <QByteArray>
#include <QString>

class TextListModel;

// One folder pair of a profile with its extension filters and its three flags
// (1 on, 0 off).
struct ProfileEntry
{
    // The record of one entry in a profile file: fixed-width fields, texts in
    // Windows-1252 padded with blanks, flags 16-bit little-endian.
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

    QString source;
    QString target;
    QString include = QStringLiteral("*");
    QString exclude;
    qint16 includeSubDirs = 1;
    qint16 sourceTarget = 1;
    qint16 targetSource = 1;

    // The record bytes, with "2.1" as the version; texts longer than their field are cut.
    QByteArray toRecord() const;
    // Reads one record of RecordLength bytes; the version is not looked at, and
    // the blanks around every text are removed.
    static ProfileEntry fromRecord(const QByteArray& record);

    // The row form of ProfileList: the text is the source folder, sub-items 1 to 6
    // are the target, the include list, the exclude list and the three flags as
    // decimal text.
    void appendRow(TextListModel& list) const;
    void writeRow(TextListModel& list, int row) const;
    static ProfileEntry fromRow(const TextListModel& list, int row);
};

// The whole number a flag cell holds: its leading number, 0 when it has none.
qint16 FlagValue(const QString& cell);

// Removes the blanks (and only blanks) at both ends.
QString TrimBlanks(const QString& text);
