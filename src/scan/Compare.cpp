#include "scan/Compare.h"

#include "platform/NameFolding.h"
#include "session/Session.h"

#include <algorithm>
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

// The names of one side grouped by folder and folded name, so that a name's
// group (the names of its folder that fold alike) is found at once.
class NameGroups
{
public:
    // Files by their folder, or folders by their parent.
    static NameGroups ofFiles(const FileTable& table)
    {
        NameGroups groups;
        groups.m_members.reserve(table.count());
        for (size_t row = 0; row < table.count(); ++row)
            groups.add(table.folderOf(row), table.name(row), static_cast<uint32_t>(row));
        groups.sort();
        return groups;
    }

    static NameGroups ofFolders(const FileTable& table)
    {
        NameGroups groups;
        for (uint32_t f = 0; f < table.folderCount(); ++f) {
            if (table.parentOf(f) != FileTable::NoFolder)
                groups.add(table.parentOf(f), table.folderName(f), f);
        }
        groups.sort();
        return groups;
    }

    // The members of folder whose names fold like name, with their names.
    template <typename NameOf>
    void find(uint32_t folder, std::string_view name, std::vector<uint32_t>* members,
              std::vector<std::string_view>* names, const NameOf& nameOf) const
    {
        members->clear();
        names->clear();
        const uint64_t key = keyOf(folder, name);
        auto it = std::lower_bound(m_members.begin(), m_members.end(), key,
                                   [](const Member& m, uint64_t k) { return m.key < k; });
        for (; it != m_members.end() && it->key == key; ++it) {
            const std::string_view other = nameOf(it->index);
            if (it->folder == folder &&
                FoldedNamesEqual(name.data(), name.size(), other.data(), other.size())) {
                members->push_back(it->index);
                names->push_back(other);
            }
        }
    }

private:
    struct Member
    {
        uint64_t key;
        uint32_t folder;
        uint32_t index;
    };

    static uint64_t keyOf(uint32_t folder, std::string_view name)
    {
        return CombinePathHash(folder, FoldedNameHash(name.data(), name.size()));
    }
    void add(uint32_t folder, std::string_view name, uint32_t index)
    {
        m_members.push_back({keyOf(folder, name), folder, index});
    }
    void sort()
    {
        std::sort(m_members.begin(), m_members.end(), [](const Member& a, const Member& b) {
            return a.key < b.key || (a.key == b.key && a.index < b.index);
        });
    }

    std::vector<Member> m_members;
};

// Which file and folder of B each file and folder of A is, by the one matching
// rule applied name by name from the root down: exact names pair first; a name
// pairs ignoring case only when it is the one name of its kind in its folder on
// both sides. A file whose folder has no partner has none either.
class Pairing
{
public:
    Pairing(const FileTable& a, const FileTable& b)
        : m_a(a), m_b(b), m_filesA(NameGroups::ofFiles(a)), m_filesB(NameGroups::ofFiles(b)),
          m_folderPartner(a.folderCount(), FileTable::NoFolder), m_destination(a.folderCount()),
          m_destinationMade(a.folderCount(), false)
    {
        const NameGroups foldersA = NameGroups::ofFolders(a);
        const NameGroups foldersB = NameGroups::ofFolders(b);
        uint32_t rootB = FileTable::NoFolder;
        for (uint32_t f = 0; f < b.folderCount() && rootB == FileTable::NoFolder; ++f) {
            if (b.parentOf(f) == FileTable::NoFolder)
                rootB = f;
        }
        auto folderNameA = [&a](uint32_t f) { return a.folderName(f); };
        auto folderNameB = [&b](uint32_t f) { return b.folderName(f); };
        std::vector<uint32_t> mine, others;
        std::vector<std::string_view> mineNames, otherNames;
        // A folder comes after its parent, so the parent's partner is known.
        for (uint32_t f = 0; f < a.folderCount(); ++f) {
            const uint32_t parent = a.parentOf(f);
            if (parent == FileTable::NoFolder) {
                m_folderPartner[f] = rootB;
                continue;
            }
            const uint32_t parentB = m_folderPartner[parent];
            if (parentB == FileTable::NoFolder)
                continue;
            const std::string_view name = a.folderName(f);
            foldersA.find(parent, name, &mine, &mineNames, folderNameA);
            foldersB.find(parentB, name, &others, &otherNames, folderNameB);
            const long partner = PairedName(mineNames, otherNames, name);
            if (partner >= 0)
                m_folderPartner[f] = others[static_cast<size_t>(partner)];
        }
    }

    // The row of B that row a of A pairs with, NoRow when it has none.
    uint32_t partnerOf(size_t a)
    {
        const uint32_t folderB = m_folderPartner[m_a.folderOf(a)];
        if (folderB == FileTable::NoFolder)
            return NoRow;
        const std::string_view name = m_a.name(a);
        m_filesA.find(m_a.folderOf(a), name, &m_mine, &m_mineNames,
                      [this](uint32_t row) { return m_a.name(row); });
        m_filesB.find(folderB, name, &m_others, &m_otherNames,
                      [this](uint32_t row) { return m_b.name(row); });
        const long partner = PairedName(m_mineNames, m_otherNames, name);
        return partner < 0 ? NoRow : m_others[static_cast<size_t>(partner)];
    }

    // Where row a of A goes in B when it has no partner: its folder's partner,
    // or for a folder without one, the folder of its own name inside its
    // parent's destination.
    QByteArray destinationOf(size_t a)
    {
        const std::string_view name = m_a.name(a);
        const QByteArray folder = destinationFolder(m_a.folderOf(a));
        const QByteArray own(name.data(), static_cast<qsizetype>(name.size()));
        return folder.isEmpty() ? own : folder + '/' + own;
    }

private:
    const QByteArray& destinationFolder(uint32_t f)
    {
        if (!m_destinationMade[f]) {
            const uint32_t partner = m_folderPartner[f];
            if (partner != FileTable::NoFolder) {
                m_destination[f] = m_b.folderPath(partner);
            } else if (m_a.parentOf(f) == FileTable::NoFolder) {
                m_destination[f] = QByteArray(); // the other side's root, which has no files yet
            } else {
                const QByteArray& parent = destinationFolder(m_a.parentOf(f));
                const std::string_view name = m_a.folderName(f);
                const QByteArray own(name.data(), static_cast<qsizetype>(name.size()));
                m_destination[f] = parent.isEmpty() ? own : parent + '/' + own;
            }
            m_destinationMade[f] = true;
        }
        return m_destination[f];
    }

    const FileTable& m_a;
    const FileTable& m_b;
    NameGroups m_filesA;
    NameGroups m_filesB;
    std::vector<uint32_t> m_folderPartner;
    std::vector<QByteArray> m_destination;
    std::vector<bool> m_destinationMade;
    std::vector<uint32_t> m_mine, m_others;
    std::vector<std::string_view> m_mineNames, m_otherNames;
};

// How much of a folder below root is root itself, without trailing slashes (-1: no root).
qsizetype RootLength(const QByteArray& root)
{
    if (root.isNull())
        return -1;
    qsizetype length = root.size();
    while (length > 0 && root[length - 1] == '/')
        --length;
    return length;
}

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

void AddResultItem(Session& session, PendingRows& list, const PendingRow& where, ResultStatus status,
                   int64_t modifiedNs, int64_t sizeBytes, int16_t copyOrNot,
                   const SeenDestination& destination, const QByteArray& sourceRoot,
                   const QByteArray& targetRoot)
{
    ResultRow row;
    row.name = where.name;
    row.sourceFolder = where.folder;
    row.targetFolder = where.targetFolder;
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
    row.sourceRootLength = RootLength(sourceRoot);
    row.targetRootLength = RootLength(targetRoot);
    list.add(std::move(row));
}

int NewerOf(int64_t aNs, int64_t bNs, int64_t timeStepNs)
{
    if (timeStepNs > 1000000000) {
        // Differences overflow nothing here: times are within ±292 years of 1970.
        const int64_t difference = aNs - bNs;
        if (difference > -timeStepNs && difference < timeStepNs)
            return 0;
        return difference > 0 ? 1 : -1;
    }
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

        uint32_t b = pairing.partnerOf(a);
        if (b != NoRow && B.Done(b))
            b = NoRow;
        const QByteArray relA = A.RelPath(a);
        const QByteArray nameA = nameOf(A, a);
        if (b == NoRow) {
            PendingRow row{ParentFolder(JoinRoot(thisSideRoot, relA)),
                           nameA,
                           ParentFolder(JoinRoot(otherSideRoot, pairing.destinationOf(a))),
                           {},
                           A.isLink(a)};
            AddResultItem(session, pendingA, row, ResultStatus::NewFile, A.Modified(a), A.sizeBytes(a),
                          A.CopyOrNot(a), {}, thisSideRoot, otherSideRoot);
            AddToTotal(totals.sourceFileCount, 1);
            AddToTotal(totals.sourceSizeKB, A.SizeKB(a));
        } else {
            const QByteArray relB = B.RelPath(b);
            const QByteArray nameB = nameOf(B, b);
            const int newer = NewerOf(A.Modified(a), B.Modified(b), timeStepNs);
            if (newer > 0) {
                PendingRow row{ParentFolder(JoinRoot(thisSideRoot, relA)), nameA,
                               ParentFolder(JoinRoot(otherSideRoot, relB)), nameB, A.isLink(a)};
                AddResultItem(session, pendingA, row, ResultStatus::OverWrite, A.Modified(a), A.sizeBytes(a),
                              A.CopyOrNot(a), {true, B.Modified(b), B.sizeBytes(b)}, thisSideRoot,
                              otherSideRoot);
                AddToTotal(totals.sourceFileCount, 1);
                AddToTotal(totals.sourceSizeKB, A.SizeKB(a));
            } else if (newer < 0) {
                PendingRow row{ParentFolder(JoinRoot(otherSideRoot, relB)), nameB,
                               ParentFolder(JoinRoot(thisSideRoot, relA)), nameA, B.isLink(b)};
                AddResultItem(session, pendingB, row, ResultStatus::OverWrite, B.Modified(b), B.sizeBytes(b),
                              B.CopyOrNot(b), {true, A.Modified(a), A.sizeBytes(a)}, otherSideRoot,
                              thisSideRoot);
                AddToTotal(totals.targetFileCount, 1);
                AddToTotal(totals.targetSizeKB, B.SizeKB(b));
            }
            B.setDone(b);
        }
        A.setDone(a);
    }
}
