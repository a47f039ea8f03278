#pragma once

#include "session/ListViewModel.h"

#include <QByteArray>
#include <QLocale>

#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

// Conflict and Delete come only from a scan with sync memory: a file changed
// on both sides, and a file whose deletion travels to the other side.
// Rename: a name changed in letter case only on one side travels to the other.
enum class ResultStatus : quint8 { NewFile, OverWrite, Conflict, Delete, Rename, Move };

// One file the last scan found to travel: it is copied from
// sourceFolder + "/" + name to targetFolder + "/" + name. The paths are kept
// as the file system's own bytes; the list shows them as text. The scan's
// plan (reconcile/Plan.h) holds the rows; the lists show them.
struct ResultRow
{
    QByteArray name;         // the file's name, without any folder
    QByteArray sourceFolder; // the folder that holds it, without a trailing "/"
    QByteArray targetFolder; // the folder it is to be copied into
    // The name it takes there when the scan paired it with a file spelled
    // otherwise ("" for its own name).
    QByteArray destinationName;
    ResultStatus status = ResultStatus::NewFile;
    qint64 modifiedNs = 0; // last-write time, nanoseconds since 1970 UTC
    qint64 sizeBytes = 0;
    qint64 sizeKB = 0;    // bytes / 1024, a half rounded up
    qint16 copyOrNot = 0; // 1: the entry lets files go this way
    bool checked = true;  // how the row is listed; the list keeps the person's mark
    // What the scan saw at the destination, so that a destination changed since
    // the scan is not replaced blindly.
    bool destinationExisted = false;
    qint64 destinationModifiedNs = 0;
    qint64 destinationSizeBytes = 0;
    // How much of sourceFolder and targetFolder is the entry's own folder:
    // below it the copy follows no symbolic link to a folder, as the scan did
    // not (-1: all).
    qsizetype sourceRootLength = -1;
    // The scan found the file as a symbolic link to a file: only then may the
    // copy read it through a link.
    bool sourceIsLink = false;
    qsizetype targetRootLength = -1;
    // For a file renamed or moved on the other side (status Rename or Move):
    // the path of the destination's file that takes the new path, "" otherwise.
    QByteArray movedFrom;
    // A side that is a folder on another computer: its folder is the
    // entry's text for it followed by the path below, and its first
    // RootLength bytes name the far folder.
    bool sourceFar = false;
    bool targetFar = false;

    const QByteArray& nameAtDestination() const { return destinationName.isEmpty() ? name : destinationName; }
};

// What the last synchronisation did with a row, shown by an icon and its
// tooltip (None before one).
enum class RowOutcome : quint8 {
    None,
    Copied,
    Deleted,
    Renamed,
    Failed,     // the reason is kept beside it
    Stopped,    // not done: the run was stopped before it
    Unchecked,  // not done: left unchecked
    NotThisWay, // not done: the entry (or the list's direction) copies nothing this way
};

// A row as a result list shows it: the row (kept by whoever made it), its
// place in the scan's plan, the person's check mark, whether its file's icon
// is drawn (Show File Icons as it was when the row was listed), and what the
// last synchronisation did with it.
struct ListedRow
{
    const ResultRow* row = nullptr;
    qint32 planFile = -1; // -1: a row not of a plan
    bool checked = true;
    bool hasIcon = false;
    RowOutcome outcome = RowOutcome::None;
};

// ListView1 and ListView2: the seven columns "Name", "Source", "Target",
// "Status", "Last Modified", "size(KB)" and "CopyOrNot" of every result row.
// The list shows the rows of the last scan's plan in its own order, without
// copying them; the plan is kept alive by the list for as long as it shows
// any of its rows.
class ResultListModel : public StoredRowsModel<ListedRow>
{
    Q_OBJECT
public:
    explicit ResultListModel(const QString& name, QObject* parent = nullptr);

    // Rows listed from now on are kept by owner.
    void showRowsOf(std::shared_ptr<const void> owner);
    using StoredRowsModel::append;
    // A row of the list's own, not of a plan.
    void append(ResultRow row, bool hasIcon = false);
    const ResultRow& row(int row) const { return *m_rows[static_cast<size_t>(row - 1)].row; }
    // The row's file in the plan, -1 for none.
    qint32 planFile(int row) const { return m_rows[static_cast<size_t>(row - 1)].planFile; }
    bool hasIcon(int row) const { return m_rows[static_cast<size_t>(row - 1)].hasIcon; }
    void clear();

    // What the last synchronisation did with the row, and for a failure why.
    void setOutcome(int row, RowOutcome outcome, const QString& reason = QString());
    RowOutcome outcome(int row) const { return m_rows[static_cast<size_t>(row - 1)].outcome; }
    QString outcomeReason(int row) const;
    // Before a synchronisation: no row tells of one.
    void clearOutcomes();
    static QString outcomeText(RowOutcome outcome);

    // Every row, with what keeps it, handed over to another list (of another
    // session); this list is left empty.
    struct Shown
    {
        std::vector<ListedRow> rows;
        std::vector<std::shared_ptr<const void>> owners;
    };
    Shown takeShown();
    // Shows what another list handed over, after this list's rows.
    void show(Shown shown);

    QString text(int row) const override;
    QString subItem(int row, int k) const override;

    static QString statusText(ResultStatus status);
    // The locale and the UTC offset the "Last Modified" and "size(KB)" texts are made with.
    void setTextFormat(const QLocale& locale, int utcOffsetSeconds);
    const QLocale& locale() const { return m_locale; }
    int utcOffsetSeconds() const { return m_utcOffsetSeconds; }
    QString modifiedText(qint64 modifiedNs) const;

protected:
    QString iconKey(int row0) const override;
    QString toolTip(int row0, int column0) const override;

private:
    // What keeps the rows shown.
    std::vector<std::shared_ptr<const void>> m_owners;
    // Rows of the list's own, where they never move.
    std::shared_ptr<std::deque<ResultRow>> m_own;
    QLocale m_locale;
    int m_utcOffsetSeconds = 0;
    // The reasons of the rows whose copy failed, by row.
    std::unordered_map<const ResultRow*, QString> m_failures;
};

// The prefix of the icon key of a result row; the view adds the file's name.
inline constexpr char FileIconKeyPrefix[] = "file:";
// The icon key of a row that tells what the last synchronisation did with it:
// the prefix and the outcome's name ("copied", "failed", ...).
inline constexpr char OutcomeIconKeyPrefix[] = "outcome:";
const char* OutcomeName(RowOutcome outcome);
