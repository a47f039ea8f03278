#pragma once

#include "FuzzChecks.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// One libFuzzer input through one check; a failed check is a crash, so that
// the fuzzer keeps the input.
inline int RunFuzzCheck(QString (*check)(const QByteArray&, const QString&), const uint8_t* data, size_t size)
{
    // In memory where there is such a folder: the checks save files, and
    // syncing them to a disk would cost most of the time.
    static QTemporaryDir work(
        (QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm") : QDir::tempPath()) +
        QStringLiteral("/velmora-fuzz-XXXXXX"));
    const QString failure =
        check(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)), work.path());
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "velmora fuzz check failed: %s\n", failure.toLocal8Bit().constData());
        std::abort();
    }
    return 0;
}
