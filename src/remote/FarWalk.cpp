/*
 * Asks about a far folder's state and its walk, and turns the answering frames into a FarRootState
 * or into a FileTable with its EnumerationReport. Requests and answers are separate calls on one
 * channel, so a caller has to read the answers in the order it sent the requests. The frames of a
 * walk pass through one RecordReader, which keeps the folder numbering from frame to frame and
 * fills a table and a report of its own. The caller's objects are assigned only once the answer
 * has been read to its end undamaged.
 */
#include "remote/FarWalk.h"

#include "remote/Protocol.h"

#include <QCoreApplication>

namespace {

using FarProtocol::FrameType;
using FarProtocol::WalkRecord;

// A far side's refusal, or an answer of another kind than the request's.
Failure unexpected(const Frame& frame)
{
    // A refusal whose own payload is damaged falls through to the message below, which then names
    // the type number of Refused itself.
    if (frame.type == FrameType::Refused) {
        PayloadReader reader(frame.payload);
        const int error = reader.i32();
        const QByteArray text = reader.bytes();
        if (!reader.damaged())
            return Failure::withText(QString::fromUtf8(text), error);
    }
    return Failure::withText(
        QCoreApplication::translate("FarWalk", "the far side answered with a frame of type %1")
            .arg(int(frame.type)));
}

// Builds the table and the report from the walk's records, as the local
// walk's visitor does from its calls.
class RecordReader
{
public:
    explicit RecordReader(FileTable::WalkStyle style, int16_t copyOrNot) : m_copyOrNot(copyOrNot)
    {
        // Set before the first record is read, since the style decides whether Empty records are
        // kept.
        m_table.setWalkStyle(style);
    }

    // False when a record does not read as one.
    bool read(const QByteArray& payload)
    {
        PayloadReader reader(payload);
        // Records stand back to back without a count, so the loop runs to the payload's last byte.
        // A record cut off there damages the reader; it is not continued in the next frame.
        while (!reader.atEnd() && !reader.damaged()) {
            const auto kind = WalkRecord(reader.u8());
            const uint32_t folder = reader.u32();
            // Empty carries no name, so it is dealt with before the name is read: the bytes that
            // follow it already belong to the next record.
            if (kind == WalkRecord::Empty) {
                if (!known(folder))
                    return false;
                if (m_table.walkStyle().emptyFolders)
                    m_table.markEmptyFolder(m_folders[folder]);
                continue;
            }
            const QByteArray name = reader.bytes();
            // The root comes first, and alone has no parent.
            const bool root = kind == WalkRecord::Folder && folder == FolderWalkVisitor::NoFolder;
            // With no folder read yet only a root passes, and after that no second root does. Any
            // other record must name a folder already read, because the number indexes m_folders
            // below: after three folders, 0 to 2 pass and 3 is refused.
            if (reader.damaged() || (root != m_folders.empty()) || (!root && !known(folder)))
                return false;
            switch (kind) {
            case WalkRecord::Folder:
                // The index in m_folders is the far side's number and the value is this table's,
                // so each Folder record must add exactly one entry, in the order received. The
                // root is entered with an empty name, whatever name came with it.
                m_folders.push_back(
                    root ? m_table.addFolder(FileTable::NoFolder, "", 0)
                         : m_table.addFolder(m_folders[folder], name.constData(), size_t(name.size())));
                break;
            case WalkRecord::File: {
                // The fields are taken in separate statements because C++ leaves the order in
                // which function arguments are evaluated open, and they must be read in the order
                // they were written.
                const int64_t size = reader.i64();
                const int64_t modified = reader.i64();
                const uint64_t inode = reader.u64();
                const bool isLink = reader.u8() != 0;
                m_table.appendRow(m_table.makeRow(m_folders[folder], name.constData(), size_t(name.size()),
                                                  modified, size, m_copyOrNot, isLink, inode));
                break;
            }
            case WalkRecord::Unreadable:
                // An empty name reports the parent folder itself, as relPathOf then returns the
                // folder's own path.
                m_report.unreadable.push_back({relPathOf(folder, name), reader.i32()});
                break;
            case WalkRecord::MountPoint: m_report.mountPoints.push_back(relPathOf(folder, name)); break;
            case WalkRecord::LinkNotFollowed:
                m_report.linksNotFollowed.push_back(relPathOf(folder, name));
                break;
            case WalkRecord::PassedOver: {
                // The cast lets any byte through, so the value is compared with the known ones
                // before it gets into the report.
                const auto what = FolderWalkVisitor::PassedOver(reader.u8());
                if (what != FolderWalkVisitor::PassedOver::LinkToFolder &&
                    what != FolderWalkVisitor::PassedOver::LinkToNothing &&
                    what != FolderWalkVisitor::PassedOver::NotAFile)
                    return false;
                m_report.passedOver.push_back({relPathOf(folder, name), what});
                break;
            }
            case WalkRecord::Unexaminable:
                m_report.unexamined.push_back({relPathOf(folder, name), reader.i32()});
                break;
            // The length of an unknown record cannot be told, so nothing after it could be read
            // either.
            default: return false;
            }
        }
        // Fields past the end read as 0 or empty, so a File record cut short may already have
        // added a row. The false makes ReceiveWalk drop the whole table.
        return !reader.damaged();
    }

    // Not const, so that ReceiveWalk can move the results out once the walk has ended.
    FileTable& table() { return m_table; }
    EnumerationReport& report() { return m_report; }

private:
    bool known(uint32_t folder) const { return folder < m_folders.size(); }

    // Folder "a/b" and name "c" give "a/b/c"; a folder with an empty path gives "c", without a
    // leading slash. farFolder must have passed known().
    QByteArray relPathOf(uint32_t farFolder, const QByteArray& name) const
    {
        QByteArray relPath = m_table.folderPath(m_folders[farFolder]);
        if (!name.isEmpty()) {
            if (!relPath.isEmpty())
                relPath += '/';
            relPath += name;
        }
        return relPath;
    }

    FileTable m_table;
    EnumerationReport m_report;
    int16_t m_copyOrNot;
    // The table's number of each far folder, by the far side's number.
    std::vector<uint32_t> m_folders;
};

} // namespace

MaybeFailure RequestRootState(ByteChannel& channel)
{
    return SendFrame(channel, FrameType::StatRoot, QByteArray());
}

MaybeFailure ReceiveRootState(ByteChannel& channel, FarRootState& state)
{
    Frame frame;
    if (MaybeFailure failure = ReceiveFrame(channel, frame))
        return failure;
    if (frame.type != FrameType::RootState)
        return unexpected(frame);
    PayloadReader reader(frame.payload);
    // Filled aside, so that a damaged frame leaves the caller's state as it was.
    FarRootState read;
    read.exists = reader.u8() != 0;
    read.isFolder = reader.u8() != 0;
    read.identity.device = dev_t(reader.u64());
    read.identity.inode = ino_t(reader.u64());
    read.timeKeeping.stepNs = reader.i64();
    const uint8_t timeFlags = reader.u8();
    read.timeKeeping.dosRange = (timeFlags & FarProtocol::DosRange) != 0;
    read.timeKeeping.fat = (timeFlags & FarProtocol::Fat) != 0;
    read.keepsFileNumbers = reader.u8() != 0;
    read.error = reader.i32();
    // A time step below 1 ns counts as damage too, so whoever gets a state can rely on stepNs
    // being at least 1.
    if (reader.damaged() || read.timeKeeping.stepNs < 1)
        return DamagedFrame();
    state = read;
    return std::nullopt;
}

MaybeFailure RequestWalk(ByteChannel& channel, const QByteArray& relative, bool subFolders, bool keepLinks)
{
    PayloadWriter request;
    request.bytes(relative);
    // Each flag is a bit of its own: both wishes give 1 | 2 = 3, neither gives 0.
    request.u8(
        uint8_t((subFolders ? FarProtocol::SubFolders : 0) | (keepLinks ? FarProtocol::KeepLinks : 0)));
    return SendFrame(channel, FrameType::Walk, request.payload());
}

MaybeFailure ReceiveWalk(ByteChannel& channel, FileTable& table, EnumerationReport& report, int16_t copyOrNot,
                         bool* folderOpened, int* error)
{
    // The style is taken from the caller's table here, because that table is replaced as a whole
    // at the end.
    RecordReader records(table.walkStyle(), copyOrNot);
    for (;;) {
        Frame frame;
        if (MaybeFailure failure = ReceiveFrame(channel, frame))
            return failure;
        // Any number of record frames may come, even none, before the WalkEnd that ends the loop.
        if (frame.type == FrameType::WalkRecords) {
            if (!records.read(frame.payload))
                return DamagedFrame();
            continue;
        }
        if (frame.type != FrameType::WalkEnd)
            return unexpected(frame);
        PayloadReader reader(frame.payload);
        const bool opened = reader.u8() != 0;
        const int why = reader.i32();
        if (reader.damaged())
            return DamagedFrame();
        *folderOpened = opened;
        if (error)
            *error = why;
        // Both are replaced even when the folder could not be opened, so a caller has to look at
        // *folderOpened before it trusts an empty table.
        table = std::move(records.table());
        report = std::move(records.report());
        return std::nullopt;
    }
}
