#include "scan/Compare.h"

#include "platform/NameFolding.h"
#include "session/Session.h"

#include <bit>
#include <limits>

namespace {

constexpr uint32_t NoRow = UINT32_MAX;

int64_t wholeSeconds(int64_t ns)
{
    int64_t seconds = ns / 1000000000;
    if (ns % 1000000000 < 0)
        --seconds;
    return seconds;
}

// The hash of each folder's folded path below the root.
std::vector<uint64_t> folderHashes(const FileTable& table)
{
    std::vector<uint64_t> hashes(table.folderCount());
    for (uint32_t f = 0; f < hashes.size(); ++f) {
        const uint32_t parent = table.parentOf(f);
        if (parent == FileTable::NoFolder) {
            hashes[f] = RootPathHash;
        } else {
            const std::string_view name = table.folderName(f);
            hashes[f] = CombinePathHash(hashes[parent], FoldedNameHash(name.data(), name.size()));
        }
    }
    return hashes;
}

// RelPaths of two tables compared without regard to case: the same names, one
// by one, from the file up to the root.
class KeyComparer
{
public:
    KeyComparer(const FileTable& a, const FileTable& b) : m_a(a), m_b(b) {}

    bool equal(size_t rowA, size_t rowB)
    {
        const std::string_view nameA = m_a.name(rowA);
        const std::string_view nameB = m_b.name(rowB);
        return FoldedNamesEqual(nameA.data(), nameA.size(), nameB.data(), nameB.size()) &&
               foldersEqual(m_a.folderOf(rowA), m_b.folderOf(rowB));
    }

private:
    bool foldersEqual(uint32_t a, uint32_t b)
    {
        // Rows of one folder come together: the last answer is usually the next one.
        if (a == m_lastA && b == m_lastB)
            return m_lastEqual;
        m_lastA = a;
        m_lastB = b;
        m_lastEqual = false;
        if (m_a.depthOf(a) != m_b.depthOf(b))
            return false;
        while (m_a.parentOf(a) != FileTable::NoFolder) {
            const std::string_view nameA = m_a.folderName(a);
            const std::string_view nameB = m_b.folderName(b);
            if (!FoldedNamesEqual(nameA.data(), nameA.size(), nameB.data(), nameB.size()))
                return false;
            a = m_a.parentOf(a);
            b = m_b.parentOf(b);
        }
        m_lastEqual = true;
        return true;
    }

    const FileTable& m_a;
    const FileTable& m_b;
    uint32_t m_lastA = NoRow;
    uint32_t m_lastB = NoRow;
    bool m_lastEqual = false;
};

// The rows of B that are not Done, by folded RelPath: for each path its rows in
// table order, and a cursor at the first one not yet matched. Matching only
// ever takes that first row, so the cursor gives exactly the first row of B
// that is not Done and has the path.
class PartnerIndex
{
public:
    struct Slot
    {
        uint32_t tag = 0;
        uint32_t first = NoRow;  // a row of the path: the key
        uint32_t cursor = NoRow; // the first row of the path still open
    };

    PartnerIndex(const FileTable& b, const std::vector<uint64_t>& folderHashesB) : m_self(b, b)
    {
        size_t open = 0;
        for (size_t row = 0; row < b.count(); ++row)
            open += b.Done(row) ? 0 : 1;
        if (open == 0)
            return;
        m_slots.assign(std::bit_ceil(open + open / 2 + 1), Slot{});
        m_mask = m_slots.size() - 1;
        m_next.assign(b.count(), NoRow);
        // Backwards, so that each path's rows end up linked in table order.
        for (size_t row = b.count(); row-- > 0;) {
            if (b.Done(row))
                continue;
            const uint64_t hash = rowHash(b, folderHashesB, row);
            Slot& slot = find(hash, [&](uint32_t first) { return m_self.equal(row, first); });
            if (slot.first == NoRow)
                slot.tag = tagOf(hash);
            else
                m_next[row] = slot.first;
            slot.first = slot.cursor = static_cast<uint32_t>(row);
        }
    }

    static uint64_t rowHash(const FileTable& table, const std::vector<uint64_t>& hashes, size_t row)
    {
        const std::string_view name = table.name(row);
        return CombinePathHash(hashes[table.folderOf(row)], FoldedNameHash(name.data(), name.size()));
    }

    // The slot of the path of row a of A, or null when B has no open row with it.
    // Its cursor is the first open row of B with that path, NoRow when every
    // one has been matched.
    Slot* lookup(uint64_t hash, size_t rowA, KeyComparer& comparer)
    {
        if (m_slots.empty())
            return nullptr;
        Slot& slot = find(hash, [&](uint32_t first) { return comparer.equal(rowA, first); });
        return slot.first == NoRow ? nullptr : &slot;
    }

    // The cursor's row has been matched: the cursor moves to the next row of the path.
    void taken(Slot& slot) { slot.cursor = m_next[slot.cursor]; }

private:
    static uint32_t tagOf(uint64_t hash) { return static_cast<uint32_t>(hash >> 32); }

    template <typename Equal> Slot& find(uint64_t hash, Equal&& sameKey)
    {
        const uint32_t tag = tagOf(hash);
        for (size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
            Slot& slot = m_slots[i];
            if (slot.first == NoRow || (slot.tag == tag && sameKey(slot.first)))
                return slot;
        }
    }

    KeyComparer m_self;
    std::vector<Slot> m_slots;
    std::vector<uint32_t> m_next;
    size_t m_mask = 0;
};

} // namespace

QByteArray ParentFolder(const QByteArray& path)
{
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
    const int64_t sum = int64_t(total) + amount;
    if (amount < std::numeric_limits<qint32>::min() || amount > std::numeric_limits<qint32>::max() ||
        sum < std::numeric_limits<qint32>::min() || sum > std::numeric_limits<qint32>::max())
        return;
    total = static_cast<qint32>(sum);
}

void AddResultItem(Session& session, PendingRows& list, const QByteArray& folder, const QByteArray& name,
                   const QByteArray& targetFolder, ResultStatus status, int64_t modifiedNs, int64_t sizeBytes,
                   int16_t copyOrNot, const SeenDestination& destination, const QByteArray& targetRoot)
{
    ResultRow row;
    row.name = name;
    row.sourceFolder = folder;
    row.targetFolder = targetFolder;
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
    if (!targetRoot.isNull()) {
        qsizetype length = targetRoot.size();
        while (length > 0 && targetRoot[length - 1] == '/')
            --length;
        row.targetRootLength = length;
    }
    list.add(std::move(row));
}

void CompareTables(Session& session, FileTable& A, FileTable& B, ResultListModel& listA,
                   ResultListModel& listB, const QByteArray& thisSideRoot, const QByteArray& otherSideRoot)
{
    if (session.cancelRequested())
        return;
    const std::vector<uint64_t> hashesA = folderHashes(A);
    PartnerIndex index(B, folderHashes(B));
    KeyComparer comparer(A, B);
    PendingRows pendingA(listA);
    PendingRows pendingB(listB);
    Session::ScanTotals& totals = session.totals();

    auto nameOf = [](const FileTable& table, size_t row) {
        const std::string_view name = table.name(row);
        return QByteArray(name.data(), static_cast<qsizetype>(name.size()));
    };

    for (size_t a = 0; a < A.count(); ++a) {
        if (A.Done(a))
            continue;
        if (session.yieldDue()) {
            pendingA.flush();
            pendingB.flush();
            session.yieldNow();
        }
        if (session.cancelRequested())
            return;

        const uint64_t hash = PartnerIndex::rowHash(A, hashesA, a);
        PartnerIndex::Slot* slot = index.lookup(hash, a, comparer);
        const uint32_t b = slot ? slot->cursor : NoRow;
        if (b == NoRow) {
            const QByteArray rel = A.RelPath(a);
            AddResultItem(session, pendingA, ParentFolder(JoinRoot(thisSideRoot, rel)), nameOf(A, a),
                          ParentFolder(JoinRoot(otherSideRoot, rel)), ResultStatus::NewFile, A.Modified(a),
                          A.sizeBytes(a), A.CopyOrNot(a), {}, otherSideRoot);
            AddToTotal(totals.sourceFileCount, 1);
            AddToTotal(totals.sourceSizeKB, A.SizeKB(a));
        } else {
            const int64_t tA = wholeSeconds(A.Modified(a));
            const int64_t tB = wholeSeconds(B.Modified(b));
            if (tA > tB) {
                const QByteArray rel = A.RelPath(a);
                AddResultItem(session, pendingA, ParentFolder(JoinRoot(thisSideRoot, rel)), nameOf(A, a),
                              ParentFolder(JoinRoot(otherSideRoot, rel)), ResultStatus::OverWrite,
                              A.Modified(a), A.sizeBytes(a), A.CopyOrNot(a),
                              {true, B.Modified(b), B.sizeBytes(b)}, otherSideRoot);
                AddToTotal(totals.sourceFileCount, 1);
                AddToTotal(totals.sourceSizeKB, A.SizeKB(a));
            } else if (tA < tB) {
                AddResultItem(session, pendingB, ParentFolder(JoinRoot(otherSideRoot, B.RelPath(b))),
                              nameOf(B, b), ParentFolder(JoinRoot(thisSideRoot, A.RelPath(a))),
                              ResultStatus::OverWrite, B.Modified(b), B.sizeBytes(b), B.CopyOrNot(b),
                              {true, A.Modified(a), A.sizeBytes(a)}, thisSideRoot);
                AddToTotal(totals.targetFileCount, 1);
                AddToTotal(totals.targetSizeKB, B.SizeKB(b));
            }
            B.setDone(b);
            index.taken(*slot);
        }
        A.setDone(a);
    }
}
