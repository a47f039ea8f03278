#include "session/ResultListModel.h"

#include "platform/NativePath.h"
#include "session/DateTimeText.h"

#include <QCoreApplication>

ResultListModel::ResultListModel(const QString& name, QObject* parent)
    : StoredRowsModel(name, true, parent), m_locale(QLocale::system())
{}

void ResultListModel::showRowsOf(std::shared_ptr<const void> owner)
{
    if (m_owners.empty() || m_owners.back() != owner)
        m_owners.push_back(std::move(owner));
}

void ResultListModel::append(ResultRow row, bool hasIcon)
{
    if (!m_own) {
        m_own = std::make_shared<std::deque<ResultRow>>();
        m_owners.push_back(m_own);
    }
    m_own->push_back(std::move(row));
    beginAppend(1);
    m_rows.push_back({&m_own->back(), -1, m_own->back().checked, hasIcon});
    endAppend();
}

void ResultListModel::clear()
{
    ListViewModel::clear();
    m_owners.clear();
    m_own.reset();
}

ResultListModel::Shown ResultListModel::takeShown()
{
    Shown shown{takeRows(), std::move(m_owners)};
    m_owners.clear();
    m_own.reset();
    return shown;
}

void ResultListModel::show(Shown shown)
{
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
    case ResultStatus::NewFile: break;
    }
    return QCoreApplication::translate("ResultList", "New File");
}

void ResultListModel::setTextFormat(const QLocale& locale, int utcOffsetSeconds)
{
    m_locale = locale;
    m_utcOffsetSeconds = utcOffsetSeconds;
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
    return listed.hasIcon ? QLatin1String(FileIconKeyPrefix) + displayPath(listed.row->name) : QString();
}

QString ResultListModel::toolTip(int row0, int column0) const
{
    const ResultRow& r = *m_rows[static_cast<size_t>(row0)].row;
    if (r.status != ResultStatus::Conflict)
        return ListViewModel::toolTip(row0, column0);
    // Both sides changed since the last run: the person chooses by what each holds.
    auto side = [this](qint64 modifiedNs, qint64 sizeBytes) {
        return modifiedText(modifiedNs) + QStringLiteral(", ") + m_locale.formattedDataSize(sizeBytes);
    };
    // ListView2's rows are the target's files.
    const bool fromTarget = name() == QLatin1String("ListView2");
    const QString own = side(r.modifiedNs, r.sizeBytes);
    const QString other = side(r.destinationModifiedNs, r.destinationSizeBytes);
    return QCoreApplication::translate("ResultList",
                                       "Changed on both sides since the last run.\nSource: %1\nTarget: %2\n"
                                       "Check it to let the newer one win.")
        .arg(fromTarget ? other : own, fromTarget ? own : other);
}
