#pragma once

#include <QLocale>
#include <QString>

// The locale's general date-time text of a moment given as local wall-clock
// seconds since 1970: the short date, a blank, the long time; the date alone
// when the time is exactly midnight. The long time is shown without a time
// zone name, since the seconds are already local.
QString GeneralDateTimeText(qint64 localSeconds, const QLocale& locale);

// The general date-time text of a last-write time given in nanoseconds since
// 1970 UTC, taken to the whole second (fractions dropped) and moved into local
// time by the given offset.
QString ModifiedTimeText(qint64 modifiedNs, const QLocale& locale, int utcOffsetSeconds);

// The current offset of local time from UTC, in seconds. A scan takes it once and
// applies it to every file, whatever offset was in force at the file's own time.
int CurrentUtcOffsetSeconds();

// A whole number of KB shown with the locale's digit grouping ("#,##0").
QString GroupedNumberText(qint64 value, const QLocale& locale);
