/*
 * Formats times and whole numbers as locale text. A UTC nanosecond stamp is cut to seconds,
 * shifted by the caller's offset and then formatted as wall-clock time, with no further zone
 * conversion.
 */
#include "session/DateTimeText.h"

#include <QDateTime>
#include <QTimeZone>

namespace {

// Removes the time-zone tokens ("t", "tt", ...) and the blanks before them from a
// time format, leaving quoted text alone.
QString withoutTimeZone(const QString& format)
{
    QString result;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == QLatin1Char('\'')) {
            // A doubled quote flips this twice, so the state after it is unchanged.
            quoted = !quoted;
            result += c;
        } else if (!quoted && c == QLatin1Char('t')) {
            // "h:mm:ss AP t" becomes "h:mm:ss AP"; the second letter of "tt" finds no blank left
            // to remove.
            while (!result.isEmpty() && result.back().isSpace())
                result.chop(1);
        } else {
            result += c;
        }
    }
    return result.trimmed();
}

} // namespace

QString GeneralDateTimeText(qint64 localSeconds, const QLocale& locale)
{
    // Labelled UTC so that Qt does not add the local offset a second time.
    const QDateTime moment = QDateTime::fromSecsSinceEpoch(localSeconds, QTimeZone::utc());
    const QString date = locale.toString(moment.date(), QLocale::ShortFormat);
    if (moment.time() == QTime(0, 0))
        return date;
    static thread_local QString cachedLocaleName;
    static thread_local QString cachedFormat;
    // The stripped format is kept per thread and rebuilt when the locale's name changes.
    if (cachedLocaleName != locale.name() || cachedFormat.isEmpty()) {
        cachedLocaleName = locale.name();
        cachedFormat = withoutTimeZone(locale.timeFormat(QLocale::LongFormat));
    }
    return date + QLatin1Char(' ') + locale.toString(moment.time(), cachedFormat);
}

QString ModifiedTimeText(qint64 modifiedNs, const QLocale& locale, int utcOffsetSeconds)
{
    // Whole seconds, towards the past for times before 1970.
    qint64 seconds = modifiedNs / 1000000000;
    // Division truncates towards zero: -1 ns gives 0 with remainder -1, so it becomes second -1.
    if (modifiedNs % 1000000000 < 0)
        --seconds;
    return GeneralDateTimeText(seconds + utcOffsetSeconds, locale);
}

int CurrentUtcOffsetSeconds()
{
    return QDateTime::currentDateTime().offsetFromUtc();
}

QString GroupedNumberText(qint64 value, const QLocale& locale)
{
    QLocale grouped = locale;
    // Clears the flag on a copy, so grouping appears even if the caller's locale omits it.
    grouped.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return grouped.toString(value);
}
