/*
 * Turns byte counts from a running copy into a progress bar position and a line of text. Bytes
 * reported within a file raise the position at once; when the file ends, its planned size takes
 * their place, so skipped files still move the bar. Updates are throttled, except for the first.
 */
#include "sync/TransferMeter.h"

#include "session/Session.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

QString sizeText(const QLocale& locale, qint64 bytes)
{
    return locale.formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

// 3725 seconds give 1:02:05 and 40 seconds give 0:40; the hours appear only when there are some.
QString durationText(qint64 seconds)
{
    const qint64 hours = seconds / 3600;
    const qint64 minutes = seconds / 60 % 60;
    const qint64 rest = seconds % 60;
    return hours > 0 ? QStringLiteral("%1:%2:%3")
                           .arg(hours)
                           .arg(minutes, 2, 10, QLatin1Char('0'))
                           .arg(rest, 2, 10, QLatin1Char('0'))
                     : QStringLiteral("%1:%2").arg(minutes).arg(rest, 2, 10, QLatin1Char('0'));
}

} // namespace

QString TransferText(qint64 doneBytes, qint64 totalBytes, qint64 writtenBytes, double seconds)
{
    const QLocale locale;
    const qint64 done = std::clamp<qint64>(doneBytes, 0, std::max<qint64>(totalBytes, 0));
    // A run with nothing to copy counts as complete, which also avoids dividing by zero.
    const int percent = totalBytes > 0 ? int(100 * done / totalBytes) : 100;
    QString text = QCoreApplication::translate("TransferMeter", "%1 of %2, %3 %")
                       .arg(sizeText(locale, done), sizeText(locale, totalBytes))
                       .arg(percent);
    // The speed rests on bytes really written, not on files passed over. With 50 of 200 MB done
    // and 50 MB written in 10 s, it is 5 MB/s with 0:30 left.
    if (seconds > 0 && writtenBytes > 0) {
        const double speed = double(writtenBytes) / seconds;
        const qint64 left = qint64(std::ceil(double(totalBytes - done) / speed));
        text += QCoreApplication::translate("TransferMeter", ", %1/s, %2 left")
                    .arg(sizeText(locale, qint64(speed)), durationText(left));
    }
    return text;
}

TransferMeter::TransferMeter(Session& session, qint64 totalBytes) : m_session(session), m_total(totalBytes)
{
    m_started.start();
    m_sinceShown.start();
    // The range is at least 1, so an empty run still has a valid one.
    m_session.setProgressRange(0, double(std::max<qint64>(m_total, 1)));
    m_session.setProgressValue(0);
    show(true);
}

void TransferMeter::add(qint64 bytes)
{
    m_inFile += bytes;
    m_written += bytes;
    show(false);
}

void TransferMeter::fileEnded(qint64 plannedBytes)
{
    // A file planned at 10 MB that stopped after 3 MB adds 10 here, while m_written keeps the 3.
    m_done += std::max<qint64>(plannedBytes, 0);
    m_inFile = 0;
    show(false);
}

void TransferMeter::finish()
{
    m_session.setProgressDetail(QString());
}

void TransferMeter::show(bool force)
{
    // Ten times a second is enough for a bar and a line of text, and so is
    // a step of a hundredth of the run.
    const qint64 done = std::min(m_done + m_inFile, m_total);
    if (!force && !m_sinceShown.hasExpired(100) && (done - m_shownDone) * 100 < m_total)
        return;
    m_sinceShown.restart();
    m_shownDone = done;
    m_session.setProgressValue(double(done));
    m_session.setProgressDetail(
        TransferText(done, m_total, m_written, double(m_started.nsecsElapsed()) / 1e9));
    // Within a large file the window still repaints its bar.
    if (m_inFile > 0)
        m_session.yieldNow();
}
