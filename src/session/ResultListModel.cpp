/*
 * Lists results through pointers: each listed row points to a ResultRow, and m_owners keeps the
 * storage behind those pointers alive. Single rows go into a store of the model's own, while rows
 * stored elsewhere need showRowsOf() for their owner. takeShown() and show() move rows and owners
 * out and in together. Cell texts, icons and tooltips are built on request from the row, the
 * locale and the UTC offset. setOutcome() records what became of a row, which then replaces its
 * icon and heads its tooltip.
 */
#include "session/ResultListModel.h"

#include "platform/NativePath.h"
#include "session/DateTimeText.h"

#include <QCoreApplication>

ResultListModel::ResultListModel(const QString& name, QObject* parent)
    : StoredRowsModel(name, true, parent), m_locale(QLocale::system())
{}

// Call this before listing rows that point into the owner's storage. Only the last owner is
// compared, which is enough to keep one entry for several batches in a row from the same owner.
void ResultListModel::showRowsOf(std::shared_ptr<const void> owner)
{
    if (m_owners.empty() || m_owners.back() != owner)
        m_owners.push_back(std::move(owner));
}

void ResultListModel::append(ResultRow row, bool hasIcon)
{
    // The model's own store is made at the first single row and registered like any other owner.
    // It is a deque because adding at its end leaves earlier elements in place; a vector could
    // move them and break the pointers in m_rows.
    if (!m_own) {
        m_own = std::make_shared<std::deque<ResultRow>>();
        m_owners.push_back(m_own);
    }
    m_own->push_back(std::move(row));
    beginAppend(1);
    // The check mark is copied into the listed row, and it is this copy that setChecked() changes
    // later.
    m_rows.push_back({&m_own->back(), -1, m_own->back().checked, hasIcon});
    endAppend();
}

void ResultListModel::clear()
{
    // The rows go first, while the storage they point to still exists; dropping the owners may
    // free it. The failure reasons are keyed by those same pointers and must go too.
    ListViewModel::clear();
    m_owners.clear();
    m_own.reset();
    m_failures.clear();
}

void ResultListModel::setOutcome(int row, RowOutcome outcome, const QString& reason)
{
    if (row < 1 || row > count())
        return;
    ListedRow& listed = m_rows[static_cast<size_t>(row - 1)];
    listed.outcome = outcome;
    // Reasons are keyed by the ResultRow's address, not by row number, so they stay with their row
    // through sorting and removals. Any other outcome erases the reason of an earlier failure.
    if (outcome == RowOutcome::Failed)
        m_failures[listed.row] = reason;
    else
        m_failures.erase(listed.row);
    notifyRowChanged(row - 1);
}

// The row must lie between 1 and count(), as it is not checked here. A row without a recorded
// failure gives "".
QString ResultListModel::outcomeReason(int row) const
{
    const auto failure = m_failures.find(m_rows[static_cast<size_t>(row - 1)].row);
    return failure == m_failures.end() ? QString() : failure->second;
}

void ResultListModel::clearOutcomes()
{
    bool any = false;
    for (ListedRow& listed : m_rows) {
        any = any || listed.outcome != RowOutcome::None;
        listed.outcome = RowOutcome::None;
    }
    m_failures.clear();
    // Views are told only if some row had an outcome, which also guarantees that the range holds
    // at least one row.
    if (any)
        notifyRowsChanged(0, count() - 1);
}

// These words become part of the icon keys built in iconKey(), so they are not translated as
// outcomeText() is.
const char* OutcomeName(RowOutcome outcome)
{
    switch (outcome) {
    case RowOutcome::None: break;
    case RowOutcome::Copied: return "copied";
    case RowOutcome::Deleted: return "deleted";
    case RowOutcome::Renamed: return "renamed";
    case RowOutcome::Failed: return "failed";
    case RowOutcome::Stopped: return "stopped";
    case RowOutcome::Unchecked: return "unchecked";
    case RowOutcome::NotThisWay: return "not-this-way";
    }
    return "none";
}

QString ResultListModel::outcomeText(RowOutcome outcome)
{
    switch (outcome) {
    case RowOutcome::None: break;
    case RowOutcome::Copied: return QCoreApplication::translate("ResultList", "Copied");
    case RowOutcome::Deleted: return QCoreApplication::translate("ResultList", "Deleted");
    case RowOutcome::Renamed: return QCoreApplication::translate("ResultList", "Renamed");
    case RowOutcome::Failed: return QCoreApplication::translate("ResultList", "Failed");
    case RowOutcome::Stopped:
        return QCoreApplication::translate("ResultList", "Not done: the synchronization was stopped first");
    case RowOutcome::Unchecked:
        return QCoreApplication::translate("ResultList", "Not done: it was not checked");
    case RowOutcome::NotThisWay:
        return QCoreApplication::translate("ResultList", "Not done: nothing is copied this way");
    }
    return QString();
}

ResultListModel::Shown ResultListModel::takeShown()
{
    // Braces evaluate from left to right, so the rows leave the model before their owners do. The
    // model thus never lists a row whose storage it no longer holds.
    Shown shown{takeRows(), std::move(m_owners)};
    m_owners.clear();
    // Without this the next append() would add to the store that now belongs to the rows handed
    // out.
    m_own.reset();
    return shown;
}

void ResultListModel::show(Shown shown)
{
    // Owners come in before the rows that point into their storage. The rows then go behind those
    // already listed.
    for (std::shared_ptr<const void>& owner : shown.owners)
        showRowsOf(std::move(owner));
    append(shown.rows);
}

QString ResultListModel::text(int row) const
{
    return row >= 1 && row <= count() ? displayPath(this->row(row).name) : QString();
}

QString ResultListModel::subItem(int row, int k) const
{
    if (row < 1 || row > count())
        return {};
    // The parameter hides the method of the same name, hence this->row.
    const ResultRow& r = this->row(row);
    switch (k) {
    case 1: return displayPath(r.sourceFolder);
    case 2: return displayPath(r.targetFolder);
    case 3: return statusText(r.status);
    case 4: return modifiedText(r.modifiedNs);
    case 5: return GroupedNumberText(r.sizeKB, m_locale);
    case 6: return QString::number(r.copyOrNot);
    default: return {};
    }
}

QString ResultListModel::statusText(ResultStatus status)
{
    switch (status) {
    case ResultStatus::OverWrite: return QCoreApplication::translate("ResultList", "OverWrite");
    case ResultStatus::Conflict: return QCoreApplication::translate("ResultList", "Conflict");
    case ResultStatus::Delete: return QCoreApplication::translate("ResultList", "Delete");
    case ResultStatus::Rename: return QCoreApplication::translate("ResultList", "Rename");
    case ResultStatus::Move: return QCoreApplication::translate("ResultList", "Move");
    // A new file shares the final return, which also catches a value outside the enumeration.
    case ResultStatus::NewFile: break;
    }
    return QCoreApplication::translate("ResultList", "New File");
}

void ResultListModel::setTextFormat(const QLocale& locale, int utcOffsetSeconds)
{
    m_locale = locale;
    m_utcOffsetSeconds = utcOffsetSeconds;
    // Times, sizes and tooltips depend on the format, so every cell is announced as changed. The
    // rows themselves hold raw numbers and need no update.
    if (!m_rows.empty())
        notifyRowsChanged(0, count() - 1);
}

QString ResultListModel::modifiedText(qint64 modifiedNs) const
{
    return ModifiedTimeText(modifiedNs, m_locale, m_utcOffsetSeconds);
}

QString ResultListModel::iconKey(int row0) const
{
    const ListedRow& listed = m_rows[static_cast<size_t>(row0)];
    // An outcome takes precedence over the file's own icon: a copied row gets the outcome prefix
    // followed by "copied", even if it was listed without an icon.
    if (listed.outcome != RowOutcome::None)
        return QLatin1String(OutcomeIconKeyPrefix) + QLatin1String(OutcomeName(listed.outcome));
    return listed.hasIcon ? QLatin1String(FileIconKeyPrefix) + displayPath(listed.row->name) : QString();
}

// Builds the tip from an optional outcome line and one of three bodies: the two paths of a move,
// both sides of an overwrite or conflict, or the plain cell text. Both values go to arg() in one
// call, so a "%1" or "%2" inside a path is not taken for a placeholder.
QString ResultListModel::toolTip(int row0, int column0) const
{
    const ListedRow& listed = m_rows[static_cast<size_t>(row0)];
    const ResultRow& r = *listed.row;
    QString tip;
    if (listed.outcome != RowOutcome::None) {
        tip = outcomeText(listed.outcome);
        if (listed.outcome == RowOutcome::Failed)
            tip += QStringLiteral(": ") + outcomeReason(row0 + 1);
        tip += QLatin1Char('\n');
    }
    // A move names the file it moves, and where it goes.
    if (!r.movedFrom.isEmpty())
        return tip +
               QCoreApplication::translate("ResultList", "Renamed or moved on this side.\nFrom: %1\nTo: %2")
                   .arg(displayPath(r.movedFrom), displayPath(r.targetFolder + '/' + r.name));
    // Other statuses have no second side to compare, so the base class supplies the cell's text.
    if (r.status != ResultStatus::Conflict && r.status != ResultStatus::OverWrite)
        return tip + ListViewModel::toolTip(row0, column0);
    // Both sides, so that the person sees what is replaced by what.
    auto side = [this](qint64 modifiedNs, qint64 sizeBytes) {
        return modifiedText(modifiedNs) + QStringLiteral(", ") + m_locale.formattedDataSize(sizeBytes);
    };
    // ListView2's rows are the target's files.
    const bool fromTarget = name() == QLatin1String("ListView2");
    // The row's own file and its counterpart trade places for ListView2, so that "Source" and
    // "Target" name the same sides in both lists.
    const QString own = side(r.modifiedNs, r.sizeBytes);
    const QString other = side(r.destinationModifiedNs, r.destinationSizeBytes);
    if (r.status == ResultStatus::OverWrite)
        return tip + QCoreApplication::translate("ResultList", "Source: %1\nTarget: %2")
                         .arg(fromTarget ? other : own, fromTarget ? own : other);
    return tip + QCoreApplication::translate(
                     "ResultList", "Changed on both sides since the last run.\nSource: %1\nTarget: %2\n"
                                   "Check it to let the newer one win.")
                     .arg(fromTarget ? other : own, fromTarget ? own : other);
}
