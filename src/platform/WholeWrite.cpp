/*
 * Writes a byte array to an open file, each pass going on where the last write stopped, and then
 * flushes.
 */
#include "platform/WholeWrite.h"

#include <QFileDevice>

MaybeFailure WriteWhole(QFileDevice& file, const QByteArray& data)
{
    qint64 done = 0;
    while (done < data.size()) {
        const qint64 written = file.write(data.constData() + done, data.size() - done);
        // Zero counts as a failure too, or the loop would never end.
        if (written <= 0) {
            const QString reason = file.errorString();
            return Failure::withText(reason.isEmpty() ? QStringLiteral("The file could not be written.")
                                                      : reason);
        }
        done += written;
    }
    if (!file.flush())
        return Failure::withText(file.errorString());
    return {};
}
