#pragma once

#include "TempTree.h"
#include "TreeSnapshot.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The two folders of an entry in a test's tree: written from a small table of
// files, and compared as a whole.
struct PairFile
{
    enum class On { Source, Target, Both };
    On on;
    QString path; // below the side's folder
    QByteArray content;
    qint64 seconds = -1; // the last-write time, seconds since 1970 UTC; -1: now
};

// Writes each file into the source folder, the target folder or both
// (folders of the tree, "src" and "dst" unless named).
void WritePair(TempTree& tree, const QList<PairFile>& files, const QString& source = QStringLiteral("src"),
               const QString& target = QStringLiteral("dst"));

// What a side holds, as the other side of a pair in step holds it: every
// file (content, size, time, mode), folder and link below it, but the
// versions kept there, the mark at its top and the copies' temporary files.
// Two sides in step are equal.
Snapshot SideContent(const QByteArray& root);
