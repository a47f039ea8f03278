#include "profile/ProfileEntry.h"

#include "platform/TextEncoding.h"
#include "session/ListViewModel.h"

#include <QtEndian>

namespace {

void putText(QByteArray& record, int offset, int width, const QString& text)
{
    const QByteArray bytes = toWindows1252(text).left(width);
    record.replace(offset, bytes.size(), bytes);
}

QString getText(const QByteArray& record, int offset, int width)
{
    return TrimBlanks(fromWindows1252(record.mid(offset, width)));
}

void putFlag(QByteArray& record, int offset, qint16 value)
{
    qToLittleEndian(value, record.data() + offset);
}

qint16 getFlag(const QByteArray& record, int offset)
{
    return qFromLittleEndian<qint16>(record.constData() + offset);
}

} // namespace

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

qint16 FlagValue(const QString& cell)
{
    const QString text = TrimBlanks(cell);
    qsizetype end = 0;
    if (end < text.size() && (text[end] == QLatin1Char('-') || text[end] == QLatin1Char('+')))
        ++end;
    while (end < text.size() && text[end].isDigit() && text[end].unicode() < 128)
        ++end;
    bool ok = false;
    const int value = text.left(end).toInt(&ok);
    return ok ? static_cast<qint16>(qBound(-32768, value, 32767)) : 0;
}

QByteArray ProfileEntry::toRecord() const
{
    QByteArray record(RecordLength, ' ');
    putText(record, 0, VersionWidth, QStringLiteral("2.1"));
    putText(record, SourceOffset, TextWidth, source);
    putText(record, TargetOffset, TextWidth, target);
    putText(record, IncludeOffset, TextWidth, include);
    putText(record, ExcludeOffset, TextWidth, exclude);
    putFlag(record, IncludeSubDirsOffset, includeSubDirs);
    putFlag(record, SourceTargetOffset, sourceTarget);
    putFlag(record, TargetSourceOffset, targetSource);
    return record;
}

ProfileEntry ProfileEntry::fromRecord(const QByteArray& record)
{
    ProfileEntry entry;
    if (record.size() < RecordLength)
        return entry;
    entry.source = getText(record, SourceOffset, TextWidth);
    entry.target = getText(record, TargetOffset, TextWidth);
    entry.include = getText(record, IncludeOffset, TextWidth);
    entry.exclude = getText(record, ExcludeOffset, TextWidth);
    entry.includeSubDirs = getFlag(record, IncludeSubDirsOffset);
    entry.sourceTarget = getFlag(record, SourceTargetOffset);
    entry.targetSource = getFlag(record, TargetSourceOffset);
    return entry;
}

void ProfileEntry::appendRow(TextListModel& list) const
{
    const int row = list.add(source, 1);
    writeRow(list, row);
}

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
