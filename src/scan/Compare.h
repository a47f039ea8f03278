#pragma once

#include "scan/FileTable.h"
#include "session/ResultListModel.h"

#include <QByteArray>

#include <vector>

class Session;

// The text before the last "/" of path ("" when it has none).
QByteArray ParentFolder(const QByteArray& path);
// The text after the last "/" of path (the whole path when it has none).
QByteArray NameFromPath(const QByteArray& path);
// root + "/" + relPath, without doubling a "/" that ends root.
QByteArray JoinRoot(const QByteArray& root, const QByteArray& relPath);

// Rows on their way into a result list: appended in batches, so that a long
// list costs one model insert per batch rather than one per row.
class PendingRows
{
public:
    explicit PendingRows(ResultListModel& list) : m_list(list) {}
    ~PendingRows() { flush(); }
    void add(ResultRow row) { m_rows.push_back(std::move(row)); }
    void flush() { m_list.append(m_rows); }
    ResultListModel& list() const { return m_list; }

private:
    ResultListModel& m_list;
    std::vector<ResultRow> m_rows;
};

// What the scan saw where a row's file is to be copied to.
struct SeenDestination
{
    bool existed = false;
    int64_t modifiedNs = 0;
    int64_t sizeBytes = 0;
};

// Where a listed file is and where it goes: its folder and name, the folder it
// is copied into, and the name it takes there when that is spelled otherwise.
struct PendingRow
{
    QByteArray folder;
    QByteArray name;
    QByteArray targetFolder;
    QByteArray destinationName = {};
    bool sourceIsLink = false; // the file was found as a symbolic link to a file
};

// Adds one checked row to list; it shows the file's icon when Show File Icons is
// checked at this moment. sourceRoot and targetRoot are the entry's folders
// that folder and targetFolder lie in.
void AddResultItem(Session& session, PendingRows& list, const PendingRow& where, ResultStatus status,
                   int64_t modifiedNs, int64_t sizeBytes, int16_t copyOrNot,
                   const SeenDestination& destination, const QByteArray& sourceRoot,
                   const QByteArray& targetRoot);

// The row AddResultItem adds, for a caller that sets more of it first.
ResultRow MakeResultItem(Session& session, const PendingRow& where, ResultStatus status, int64_t modifiedNs,
                         int64_t sizeBytes, int16_t copyOrNot, const SeenDestination& destination,
                         const QByteArray& sourceRoot, const QByteArray& targetRoot);

// Matches the rows of A with those of B by RelPath, name by name from the
// root: exact names first, then names that differ only in letter case where
// neither side holds another such spelling (PairedName). It lists
// what has to travel: a row of A with no partner in B is a "New File" of
// listA; of a pair, the newer file (to the second) is an "OverWrite" row of its
// own side's list; files of the same second are left alone. Every row of A it
// visits and every row of B it matches are marked Done. Rows of A that are
// listed count into the source totals, rows of B into the target totals.
// thisSideRoot is A's root, otherSideRoot B's. timeStepNs is the coarsest step
// of times either side's file system keeps: from 2 s up (FAT), times closer
// than one step are the same time, since a copy's time there is the source's
// rounded to the step.
void CompareTables(Session& session, FileTable& A, FileTable& B, ResultListModel& listA,
                   ResultListModel& listB, const QByteArray& thisSideRoot, const QByteArray& otherSideRoot,
                   int64_t timeStepNs = 1);

// Which of two times is newer by the comparison's rule: 1 when a is, -1 when b
// is, 0 when they count as the same (the same second, or closer than a
// coarse time step).
int NewerOf(int64_t aNs, int64_t bNs, int64_t timeStepNs);

// Adds to a 32-bit total; a sum that would leave the range leaves it as it was.
void AddToTotal(qint32& total, int64_t amount);
