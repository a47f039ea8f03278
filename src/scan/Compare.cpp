/*
 * Compares two file tables and turns the differences into rows of two result lists. CompareTables
 * walks the rows of A, asks Pairing for each one's partner in B, lets NewerOf decide the
 * direction, and hands the row to AddResultItem, which batches it in a PendingRows. The Done marks
 * in the tables are the state that outlasts a call: they keep a row from being handled twice. The
 * path helpers build the folder texts, and AddToTotal keeps the session's running totals.
 */
#include "scan/Compare.h"

#include "platform/FileSystem.h"
#include "scan/Pairing.h"
#include "session/Session.h"

#include <algorithm>
#include <limits>

namespace {

// Rounds down, also before 1970, where division alone rounds toward zero. For -1500000000 ns the
// division gives -1 and the remainder is negative, so the result is -2. Otherwise the second
// before 1970 and the one after it would both be 0.
int64_t wholeSeconds(int64_t ns)
{
    int64_t seconds = ns / 1000000000;
    if (ns % 1000000000 < 0)
        --seconds;
    return seconds;
}

// How much of a folder below root is root itself, without trailing slashes (-1: no root).
qsizetype RootLength(const QByteArray& root)
{
    // A null root means there is none; an empty but non-null one has length 0.
    if (root.isNull())
        return -1;
    qsizetype length = root.size();
    // "/data//" counts as 5, and "/" as 0.
    while (length > 0 && root[length - 1] == '/')
        --length;
    return length;
}

// The folder texts of the rows a comparison lists, made once for a run of
// rows of one folder: the rows share one text instead of each holding a copy.
class FolderText
{
public:
    // Remembers one folder only, so it pays off when rows of the same folder follow each other.
    // The reference stays good until the next call with another folder; copies taken from it share
    // the text.
    template <typename Make> const QByteArray& of(uint32_t folder, const Make& make)
    {
        // The null test makes the text on the first call, even if folder equals the initial
        // NoFolder.
        if (folder != m_folder || m_text.isNull()) {
            m_folder = folder;
            m_text = make();
        }
        return m_text;
    }

private:
    uint32_t m_folder = FileTable::NoFolder;
    QByteArray m_text;
};

} // namespace

QByteArray ParentFolder(const QByteArray& path)
{
    // For "/a" the slash is at 0, so the parent is empty, not "/".
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray() : path.left(slash);
}

QByteArray NameFromPath(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? path : path.mid(slash + 1);
}

QByteArray JoinRoot(const QByteArray& root, const QByteArray& relPath)
{
    return root.endsWith('/') ? root + relPath : root + '/' + relPath;
}

void AddToTotal(qint32& total, int64_t amount)
{
    // Summed in 64 bits so that the range can be tested before narrowing: 2147483647 plus 1 leaves
    // the total at 2147483647.
    const int64_t sum = int64_t(total) + amount;
    if (amount < std::numeric_limits<qint32>::min() || amount > std::numeric_limits<qint32>::max() ||
        sum < std::numeric_limits<qint32>::min() || sum > std::numeric_limits<qint32>::max())
        return;
    total = static_cast<qint32>(sum);
}

void AddResultItem(Session& session, PendingRows& list, const PendingRow& where, ResultStatus status,
                   int64_t modifiedNs, int64_t sizeBytes, int16_t copyOrNot,
                   const SeenDestination& destination, const QByteArray& sourceRoot,
                   const QByteArray& targetRoot)
{
    list.add(MakeResultItem(session, where, status, modifiedNs, sizeBytes, copyOrNot, destination, sourceRoot,
                            targetRoot));
}

ResultRow MakeResultItem(Session& session, const PendingRow& where, ResultStatus status, int64_t modifiedNs,
                         int64_t sizeBytes, int16_t copyOrNot, const SeenDestination& destination,
                         const QByteArray& sourceRoot, const QByteArray& targetRoot)
{
    ResultRow row;
    row.name = where.name;
    row.sourceFolder = where.folder;
    row.targetFolder = where.targetFolder;
    // Set only when the spelling differs, as for "Readme" going onto "README"; left empty, it
    // means the file keeps its name.
    if (!where.destinationName.isEmpty() && where.destinationName != where.name)
        row.destinationName = where.destinationName;
    row.status = status;
    row.modifiedNs = modifiedNs;
    row.sizeBytes = sizeBytes;
    row.sizeKB = SizeKBOf(sizeBytes);
    row.copyOrNot = copyOrNot;
    row.checked = true;
    row.hasIcon = session.marks().showFileIcons;
    row.destinationExisted = destination.existed;
    row.destinationModifiedNs = destination.modifiedNs;
    row.destinationSizeBytes = destination.sizeBytes;
    row.sourceIsLink = where.sourceIsLink;
    // Only the length is kept, since the folder text already begins with the root: with 5,
    // "/data/sub" splits into "/data" and "/sub".
    row.sourceRootLength = RootLength(sourceRoot);
    row.targetRootLength = RootLength(targetRoot);
    return row;
}

int NewerOf(int64_t aNs, int64_t bNs, int64_t timeStepNs)
{
    if (timeStepNs > 1000000000) {
        // A time FAT cannot hold is compared as the one its copy there gets.
        // Differences overflow nothing here: times are within ±292 years of 1970.
        const int64_t difference = TimeFatCanHold(aNs) - TimeFatCanHold(bNs);
        // Both bounds are exclusive: with a step of 2 s, times 1.5 s apart are the same, while
        // times exactly 2 s apart are not.
        if (difference > -timeStepNs && difference < timeStepNs)
            return 0;
        return difference > 0 ? 1 : -1;
    }
    // Seconds are compared, not distances: 10.1 s and 10.9 s are the same, but 11.0 s is newer
    // than 10.9 s.
    const int64_t a = wholeSeconds(aNs);
    const int64_t b = wholeSeconds(bNs);
    return a > b ? 1 : (a < b ? -1 : 0);
}

void CompareTables(Session& session, FileTable& A, FileTable& B, ResultListModel& listA,
                   ResultListModel& listB, const QByteArray& thisSideRoot, const QByteArray& otherSideRoot,
                   int64_t timeStepNs)
{
    if (session.cancelRequested())
        return;
    Pairing pairing(A, B);
    // Their destructors flush, so rows found before a cancel still reach the lists on the early
    // return below.
    PendingRows pendingA(listA);
    PendingRows pendingB(listB);
    Session::ScanTotals& totals = session.totals();

    auto nameOf = [](const FileTable& table, size_t row) {
        const std::string_view name = table.name(row);
        return QByteArray(name.data(), static_cast<qsizetype>(name.size()));
    };
    // The folders of A's and B's rows, and where A's rows without a partner go.
    FolderText folderA, folderB, destinationA;
    // The path is built only when the folder number changes. Each side needs its own FolderText,
    // as the numbers belong to one table.
    auto folderOfA = [&](size_t a) {
        return folderA.of(A.folderOf(a), [&] { return ParentFolder(JoinRoot(thisSideRoot, A.RelPath(a))); });
    };
    auto folderOfB = [&](uint32_t b) {
        return folderB.of(B.folderOf(b), [&] { return ParentFolder(JoinRoot(otherSideRoot, B.RelPath(b))); });
    };

    Session::StepYield yield(session);
    for (size_t a = 0; a < A.count(); ++a) {
        // Lets a second call with the tables swapped visit just the rows of B that this one left
        // without a partner.
        if (A.Done(a))
            continue;
        // The batches go into the lists first, so that the window can show them during its turn.
        if (yield.due()) {
            pendingA.flush();
            pendingB.flush();
            session.yieldNow();
        }
        // Asked after the turn, in which a cancel may have come. The current row and those after
        // it stay unmarked.
        if (session.cancelRequested())
            return;

        uint32_t b = pairing.partnerOf(a);
        // A partner that is already Done counts as none, so the row of A is listed as a new file.
        if (b != NoRow && B.Done(b))
            b = NoRow;
        // Paths are made for the rows listed only: most files are in step.
        if (b == NoRow) {
            PendingRow row{
                folderOfA(a),
                nameOf(A, a),
                destinationA.of(
                    A.folderOf(a),
                    [&] { return ParentFolder(JoinRoot(otherSideRoot, pairing.destinationOf(a))); }),
                {},
                A.isLink(a)};
            // The empty SeenDestination records that nothing existed at the destination.
            AddResultItem(session, pendingA, row, ResultStatus::NewFile, A.Modified(a), A.sizeBytes(a),
                          A.CopyOrNot(a), {}, thisSideRoot, otherSideRoot);
            AddToTotal(totals.sourceFileCount, 1);
            AddToTotal(totals.sourceSizeKB, A.SizeKB(a));
        } else {
            const int newer = NewerOf(A.Modified(a), B.Modified(b), timeStepNs);
            if (newer > 0) {
                // The destination takes B's folder and B's spelling, so the copy replaces the file
                // found there rather than adding one beside it under A's spelling.
                PendingRow row{folderOfA(a), nameOf(A, a), folderOfB(b), nameOf(B, b), A.isLink(a)};
                AddResultItem(session, pendingA, row, ResultStatus::OverWrite, A.Modified(a), A.sizeBytes(a),
                              A.CopyOrNot(a), {true, B.Modified(b), B.sizeBytes(b)}, thisSideRoot,
                              otherSideRoot);
                AddToTotal(totals.sourceFileCount, 1);
                AddToTotal(totals.sourceSizeKB, A.SizeKB(a));
            } else if (newer < 0) {
                // The mirror case: B's file is the source, so the folders, the names and the two
                // roots all change places. The root lengths in the row would otherwise be measured
                // on the wrong root.
                PendingRow row{folderOfB(b), nameOf(B, b), folderOfA(a), nameOf(A, a), B.isLink(b)};
                AddResultItem(session, pendingB, row, ResultStatus::OverWrite, B.Modified(b), B.sizeBytes(b),
                              B.CopyOrNot(b), {true, A.Modified(a), A.sizeBytes(a)}, otherSideRoot,
                              thisSideRoot);
                AddToTotal(totals.targetFileCount, 1);
                AddToTotal(totals.targetSizeKB, B.SizeKB(b));
            }
            // Marked for files of equal time too; left open, the row would turn up as a new file
            // when B is walked in its turn.
            B.setDone(b);
        }
        A.setDone(a);
    }
}
