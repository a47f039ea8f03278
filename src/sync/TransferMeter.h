#pragma once

#include <QElapsedTimer>
#include <QString>

class Session;

// The bytes a synchronisation copies, counted as the copies write them: the
// progress bar moves within a large file, and its detail (the window's
// tooltip, the terminal's progress line) says how far the run has come.
class TransferMeter
{
public:
    // The run is to copy totalBytes.
    TransferMeter(Session& session, qint64 totalBytes);

    // Bytes written within a file; now and then the window gets its turn.
    void add(qint64 bytes);
    // A file was copied or passed over: its share of the run is done,
    // whatever was written of it.
    void fileEnded(qint64 plannedBytes);
    // The run ended: the detail goes.
    void finish();

private:
    void show(bool force);

    Session& m_session;
    qint64 m_total = 0;
    qint64 m_done = 0;    // of the files ended
    qint64 m_inFile = 0;  // of the file being copied
    qint64 m_written = 0; // all bytes written, for the speed
    qint64 m_shownDone = 0;
    QElapsedTimer m_started;
    QElapsedTimer m_sinceShown;
};

// "120.0 MB of 2.0 GB, 6 %, 45.0 MB/s, 0:40 left": the speed and the time
// left once seconds > 0 and something was written.
QString TransferText(qint64 doneBytes, qint64 totalBytes, qint64 writtenBytes, double seconds);
