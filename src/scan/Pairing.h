#pragma once

#include "platform/NameFolding.h"
#include "scan/FileTable.h"
#include "scan/NameMatch.h"

#include <QByteArray>

#include <algorithm>
#include <string_view>
#include <vector>

inline constexpr uint32_t NoRow = UINT32_MAX;

// The sub-folders of one side grouped by parent and folded name, so that a
// folder's group (the folders of its parent whose names fold alike) is found
// at once. (The files of a side are found through the table's own index.)
class NameGroups
{
public:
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
// rule applied name by name from the root down: exact names pair first, a file
// with a file and a folder with a folder; a name pairs ignoring case only when
// it is the one name of its kind in its folder on both sides, files and
// folders counted alike, and only with one of its own sort: a file is never
// taken for a folder spelled otherwise. A file whose folder has no partner
// has none either.
class Pairing
{
public:
    Pairing(const FileTable& a, const FileTable& b)
        : m_a(a), m_b(b), m_folderPartner(a.folderCount(), FileTable::NoFolder),
          m_destination(a.folderCount()), m_destinationMade(a.folderCount(), false),
          m_foldersA(NameGroups::ofFolders(a)), m_foldersB(NameGroups::ofFolders(b))
    {
        const NameGroups& foldersA = m_foldersA;
        const NameGroups& foldersB = m_foldersB;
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
            long partner = -1;
            for (size_t i = 0; i < otherNames.size() && partner < 0; ++i) {
                if (otherNames[i] == name)
                    partner = long(i);
            }
            // Ignoring case, only where no file of either folder is spelled so too.
            if (partner < 0 && mineNames.size() == 1 && otherNames.size() == 1 &&
                !filesNamedLike(a, parent, name) && !filesNamedLike(b, parentB, name))
                partner = 0;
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
        // Both sides mostly hold a folder's files in the same order: when the
        // row after the last partner has this very name in the partner
        // folder, it is the partner, as an exact name pairs first.
        if (m_nextB < m_b.count() && m_b.folderOf(m_nextB) == folderB && m_b.name(m_nextB) == name)
            return uint32_t(m_nextB++);
        m_b.rowsNamedLike(folderB, name, &m_others, &m_otherNames);
        if (m_otherNames.empty())
            return NoRow;
        // Most names are the only one of their kind in their folder.
        if (m_a.hasTwin(a)) {
            m_a.rowsNamedLike(m_a.folderOf(a), name, &m_mine, &m_mineNames);
        } else {
            m_mineNames.assign(1, name);
        }
        long partner = PairedName(m_mineNames, m_otherNames, name);
        // Ignoring case, only where no folder of either side is spelled so too.
        if (partner >= 0 && m_otherNames[size_t(partner)] != name &&
            (foldersNamedLike(m_foldersA, m_a, m_a.folderOf(a), name) ||
             foldersNamedLike(m_foldersB, m_b, folderB, name)))
            partner = -1;
        if (partner < 0)
            return NoRow;
        m_nextB = size_t(m_others[static_cast<size_t>(partner)]) + 1;
        return m_others[static_cast<size_t>(partner)];
    }

    // The sub-folder of B named exactly as row a of A, in the partner of
    // a's folder: where a file of that name cannot go. NoFolder if none.
    uint32_t folderNamedAs(size_t a)
    {
        const uint32_t folderB = m_folderPartner[m_a.folderOf(a)];
        if (folderB == FileTable::NoFolder)
            return FileTable::NoFolder;
        const std::string_view name = m_a.name(a);
        m_foldersB.find(folderB, name, &m_spare, &m_spareNames,
                        [this](uint32_t f) { return m_b.folderName(f); });
        for (size_t i = 0; i < m_spareNames.size(); ++i) {
            if (m_spareNames[i] == name)
                return m_spare[i];
        }
        return FileTable::NoFolder;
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

    // Where folder f of A is in B, its path below B's root: its partner's,
    // or where it would be made.
    QByteArray folderDestinationOf(uint32_t f)
    {
        return m_a.parentOf(f) == FileTable::NoFolder ? QByteArray() : destinationFolder(f);
    }
    uint32_t folderPartnerOf(uint32_t f) const { return m_folderPartner[f]; }
    // Whether B holds a file where folder f of A, or the nearest folder above
    // it that B lacks, would go.
    bool fileInPlaceOfFolder(uint32_t f)
    {
        for (uint32_t g = f; m_a.parentOf(g) != FileTable::NoFolder; g = m_a.parentOf(g)) {
            const uint32_t parentB = m_folderPartner[m_a.parentOf(g)];
            if (parentB != FileTable::NoFolder)
                return filesNamedLike(m_b, parentB, m_a.folderName(g));
        }
        return false;
    }

private:
    // Whether folder holds a file whose name folds like name.
    bool filesNamedLike(const FileTable& table, uint32_t folder, std::string_view name)
    {
        table.rowsNamedLike(folder, name, &m_spare, &m_spareNames);
        return !m_spareNames.empty();
    }
    // Whether folder holds a sub-folder whose name folds like name.
    bool foldersNamedLike(const NameGroups& groups, const FileTable& table, uint32_t folder,
                          std::string_view name)
    {
        groups.find(folder, name, &m_spare, &m_spareNames,
                    [&table](uint32_t f) { return table.folderName(f); });
        return !m_spareNames.empty();
    }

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
    std::vector<uint32_t> m_folderPartner;
    std::vector<QByteArray> m_destination;
    std::vector<bool> m_destinationMade;
    NameGroups m_foldersA;
    NameGroups m_foldersB;
    size_t m_nextB = 0; // the row of B tried first for the next partner
    std::vector<uint32_t> m_mine, m_others, m_spare;
    std::vector<std::string_view> m_mineNames, m_otherNames, m_spareNames;
};
