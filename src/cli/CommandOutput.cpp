/*
 * Puts a run's results into the two forms the commands print, aligned text for a person and JSON
 * for a script. Result rows come from a ResultListModel, totals from the Session, and copies,
 * moves, deletions and failures from a CopyLog. Paths in rows and logs are native bytes until they
 * are output: displayPath makes the text, and insertPath adds the bytes where the text alone would
 * lose them. No state is kept here between calls.
 */
#include "cli/CommandOutput.h"

#include "platform/NativePath.h"
#include "session/ResultListModel.h"
#include "session/Session.h"

#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>

namespace {

// Gives whole seconds in UTC. Division truncates towards zero, so a time before 1970 needs one
// second less: for -1 ns the quotient is 0 and the remainder -1, so seconds becomes -1 and the
// text 1969-12-31T23:59:59Z.
QString isoTime(qint64 ns)
{
    qint64 seconds = ns / 1000000000;
    if (ns % 1000000000 < 0)
        --seconds;
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(Qt::ISODate);
}

} // namespace

// A path or a name for a script: its text, and beside it under key + "Bytes",
// when that text does not give its exact bytes back (a name that is not valid
// UTF-8 shows U+FFFD for what it cannot decode), the bytes in base64.
void insertPath(QJsonObject& object, const QString& key, const QByteArray& native)
{
    // Converting the text back is the test for loss. A name with the bytes 63 61 66 E9 is not
    // valid UTF-8 and does not come back the same, so its twin field holds "Y2Fm6Q==".
    const QString text = displayPath(native);
    object.insert(key, text);
    if (text.toUtf8() != native)
        object.insert(key + QStringLiteral("Bytes"), QString::fromLatin1(native.toBase64()));
}

void insertPathList(QJsonObject& document, const QString& key, const std::vector<QByteArray>& paths)
{
    // Both arrays grow together, so that an index means the same path in each. For two paths of
    // which only the second is inexact, the twin holds null and then the base64 text; when all are
    // exact it is left out.
    QJsonArray texts;
    QJsonArray bytes;
    bool twin = false;
    for (const QByteArray& native : paths) {
        const QString text = displayPath(native);
        texts.append(text);
        const bool exact = text.toUtf8() == native;
        bytes.append(exact ? QJsonValue() : QJsonValue(QString::fromLatin1(native.toBase64())));
        twin = twin || !exact;
    }
    document.insert(key, texts);
    if (twin)
        document.insert(key + QStringLiteral("Bytes"), bytes);
}

QString StatusCode(ResultStatus status)
{
    // Scripts read the code, whatever language the prose status is shown in.
    switch (status) {
    case ResultStatus::OverWrite: return QStringLiteral("overwrite");
    case ResultStatus::Conflict: return QStringLiteral("conflict");
    case ResultStatus::Delete: return QStringLiteral("delete");
    case ResultStatus::Rename: return QStringLiteral("rename");
    case ResultStatus::Move: return QStringLiteral("move");
    // The switch has no default, so a compiler can warn about a status that is not handled.
    // NewFile leaves it and takes the return at the end.
    case ResultStatus::NewFile: break;
    }
    return QStringLiteral("new");
}

void print(FILE* stream, const QString& text)
{
    // No line end is added, so callers put their own in the text.
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
}

QString yesNo(bool on)
{
    return on ? QStringLiteral("yes") : QStringLiteral("no");
}

QString counted(qint64 count, const QString& one, const QString& many)
{
    return (count == 1 ? one : many).arg(count);
}

QString table(const QStringList& header, const std::vector<QStringList>& rows)
{
    // Widths start from the header, so a column is never narrower than its title, and a table
    // without rows still prints the header line.
    std::vector<qsizetype> widths;
    for (const QString& cell : header)
        widths.push_back(cell.size());
    for (const QStringList& row : rows) {
        for (qsizetype c = 0; c < row.size() && c < qsizetype(widths.size()); ++c)
            widths[size_t(c)] = std::max(widths[size_t(c)], row[c].size());
    }
    auto line = [&widths](const QStringList& cells) {
        QString out;
        for (qsizetype c = 0; c < cells.size(); ++c) {
            // With "overwrite" (9 characters) under STATUS (6) the column is 9 wide and padded to
            // 11. The last cell is not padded, so lines do not end in filler blanks.
            out += c + 1 < cells.size() ? cells[c].leftJustified(widths[size_t(c)] + 2) : cells[c];
        }
        return out + QLatin1Char('\n');
    };
    QString out = line(header);
    for (const QStringList& row : rows)
        out += line(row);
    return out;
}

QJsonArray rowsJson(const ResultListModel& list)
{
    QJsonArray rows;
    for (int i = 1; i <= list.count(); ++i) {
        const ResultRow& row = list.row(i);
        QJsonObject object{
            {QStringLiteral("status"), list.subItem(i, 3)},
            {QStringLiteral("statusCode"), StatusCode(list.row(i).status)},
            {QStringLiteral("modified"), isoTime(row.modifiedNs)},
            {QStringLiteral("sizeBytes"), row.sizeBytes},
            {QStringLiteral("sizeKB"), row.sizeKB},
            {QStringLiteral("copy"), row.copyOrNot == 1},
        };
        insertPath(object, QStringLiteral("name"), row.name);
        insertPath(object, QStringLiteral("from"), row.sourceFolder);
        insertPath(object, QStringLiteral("to"), row.targetFolder);
        // Only a row that has an earlier path gets this field, so a reader of the JSON must treat
        // it as optional.
        if (!row.movedFrom.isEmpty())
            insertPath(object, QStringLiteral("movedFrom"), row.movedFrom);
        rows.append(object);
    }
    return rows;
}

QString rowsText(const ResultListModel& list)
{
    std::vector<QStringList> rows;
    for (int i = 1; i <= list.count(); ++i) {
        // The order must match the header below: the status, sub-item 3, goes to the front, before
        // the name.
        rows.push_back({list.subItem(i, 3), list.text(i), list.subItem(i, 1), list.subItem(i, 2),
                        list.subItem(i, 4), list.subItem(i, 5), yesNo(list.row(i).copyOrNot == 1)});
    }
    return table({QStringLiteral("STATUS"), QStringLiteral("NAME"), QStringLiteral("FROM"),
                  QStringLiteral("TO"), QStringLiteral("LAST MODIFIED"), QStringLiteral("SIZE(KB)"),
                  QStringLiteral("COPIES")},
                 rows);
}

namespace {

qint64 listBytes(const ResultListModel& list)
{
    // Adds up every row, also those not set to copy, so the sum describes the list and not what a
    // run would transfer.
    qint64 sum = 0;
    for (int i = 1; i <= list.count(); ++i)
        sum += list.row(i).sizeBytes;
    return sum;
}

} // namespace

QJsonObject totalsJson(Session& session)
{
    const Session::ScanTotals& t = session.totals();
    return {{QStringLiteral("sourceFileCount"), t.sourceFileCount},
            {QStringLiteral("sourceSizeKB"), t.sourceSizeKB},
            {QStringLiteral("sourceBytes"), listBytes(session.listView1())},
            {QStringLiteral("targetFileCount"), t.targetFileCount},
            {QStringLiteral("targetSizeKB"), t.targetSizeKB},
            {QStringLiteral("targetBytes"), listBytes(session.listView2())}};
}

qint64 bytesCopied(const std::vector<CopyLog::Copy>& copies, const QSet<QByteArray>& renamedFrom)
{
    qint64 sum = 0;
    for (const CopyLog::Copy& copy : copies) {
        // The source path decides. With copies of 100 and 50 bytes, the second from a path in
        // renamedFrom, the sum is 100; with the default empty set every copy counts.
        if (!renamedFrom.contains(copy.from))
            sum += copy.sizeBytes;
    }
    return sum;
}

QString totalsText(Session& session)
{
    // The same totals the window's status bar shows after a scan.
    return QStringLiteral("%1  %2  %3  %4\n")
        .arg(session.panel(2), session.panel(3), session.panel(4), session.panel(5));
}

std::vector<CopyLog::Failure> failuresOf(const CopyLog& log, const TextListModel& errors)
{
    // The error list is where a synchronisation keeps its failures; a Copy All
    // reports them one by one.
    std::vector<CopyLog::Failure> failures = log.failures;
    // The list is read only when the log holds no failure, so the two are never mixed and nothing
    // is told twice. A row gives the file's name as its text, the two folders as sub-items 1 and 2
    // and the reason as 3; folder, slash and name are joined and turned into native bytes, as the
    // log's own paths are.
    if (failures.empty()) {
        for (int i = 1; i <= errors.count(); ++i)
            failures.push_back({nativePath(errors.subItem(i, 1) + QLatin1Char('/') + errors.text(i)),
                                nativePath(errors.subItem(i, 2) + QLatin1Char('/') + errors.text(i)),
                                errors.subItem(i, 3)});
    }
    return failures;
}

void insertCopyReport(QJsonObject& document, const std::vector<CopyLog::Copy>& copies,
                      const std::vector<CopyLog::Failure>& failures)
{
    QJsonArray copied;
    for (const auto& copy : copies) {
        QJsonObject object{{QStringLiteral("sizeBytes"), copy.sizeBytes}};
        insertPath(object, QStringLiteral("from"), copy.from);
        insertPath(object, QStringLiteral("to"), copy.to);
        copied.append(object);
    }
    QJsonArray errors;
    for (const auto& failure : failures) {
        QJsonObject object{{QStringLiteral("error"), failure.reason}};
        insertPath(object, QStringLiteral("from"), failure.from);
        insertPath(object, QStringLiteral("to"), failure.to);
        errors.append(object);
    }
    // Both arrays are inserted even when empty, so a script can count on finding them.
    document.insert(QStringLiteral("copied"), copied);
    document.insert(QStringLiteral("errors"), errors);
}

void printCopies(const QString& heading, const CopyLog& log)
{
    if (log.copies.empty() && log.deleted.empty())
        return;
    print(stdout, heading);
    for (const QByteArray& path : log.deleted)
        print(stdout, QCoreApplication::translate("velmora-cli", "deleted: %1\n").arg(displayPath(path)));
    for (const auto& [from, to] : log.moved)
        print(stdout, QCoreApplication::translate("velmora-cli", "moved: %1 -> %2\n")
                          .arg(displayPath(from), displayPath(to)));
    // A move is told once, as a move.
    QSet<QByteArray> movedTo;
    // A move's copy is known by its target path: when a was moved to b, a copy to b is left out
    // below.
    for (const auto& move : log.moved)
        movedTo.insert(move.second);
    for (const auto& copy : log.copies) {
        if (!movedTo.contains(copy.to))
            print(stdout,
                  QStringLiteral("copied  %1 -> %2\n").arg(displayPath(copy.from), displayPath(copy.to)));
    }
}

void printFailures(const std::vector<CopyLog::Failure>& failures)
{
    // One arg call fills all the places in a single pass, so a file name that contains "%3" is
    // printed as it is.
    for (const auto& failure : failures)
        print(stderr, QStringLiteral("FAILED  %1 -> %2: %3\n")
                          .arg(displayPath(failure.from), displayPath(failure.to), failure.reason));
}
