#include "scan/ScanHeadStart.h"

#include "platform/MountTable.h"
#include "platform/NativePath.h"
#include "profile/ProfileEntry.h"
#include "scan/ExtensionFilter.h"
#include "scan/FarWalkSource.h"
#include "session/ListViewModel.h"

#include <QCoreApplication>
#include <QFile>

#include <tuple>

EntryWalkPlan PlanEntryWalk(const TextListModel& profiles, int row)
{
    EntryWalkPlan plan;
    plan.sourceFar = IsFarFolderText(profiles.text(row));
    plan.targetFar = IsFarFolderText(profiles.subItem(row, 1));
    plan.sourceRoot =
        plan.sourceFar ? profiles.text(row).toUtf8() : nativePath(EntryFolder(profiles.text(row)));
    plan.targetRoot = plan.targetFar ? profiles.subItem(row, 1).toUtf8()
                                     : nativePath(EntryFolder(profiles.subItem(row, 1)));
    plan.includeSubDirs = FlagValue(profiles.subItem(row, 4)) != 0;
    ExtensionFilter filter;
    filter.readIncludeText(profiles.subItem(row, 2));
    filter.readExcludeText(profiles.subItem(row, 3));
    plan.patterns = filter.searchPatterns();
    if (!filter.ExcludeNone)
        plan.excludes = filter.ExcludeExts;
    plan.sourceToTarget = FlagValue(profiles.subItem(row, 5));
    plan.targetToSource = FlagValue(profiles.subItem(row, 6));
    // A folder can also lie inside the other by a path that no parent chain
    // shows (a bind mount): the walks look out for the other folder itself.
    if (plan.includeSubDirs) {
        if (!plan.sourceFar)
            plan.sourceId = IdentityOf(plan.sourceRoot);
        if (!plan.targetFar)
            plan.targetId = IdentityOf(plan.targetRoot);
    }
    // The .velmoraignore of a far folder is not read (it would take a
    // request of its own before the walk); the local side's patterns still
    // apply to both sides' paths.
    for (auto [root, text, far] : {std::tuple{&plan.sourceRoot, &plan.sourceIgnore, plan.sourceFar},
                                   std::tuple{&plan.targetRoot, &plan.targetIgnore, plan.targetFar}}) {
        if (far)
            continue;
        QFile file(QFile::decodeName(*root + '/' + IgnoreFileName));
        if (!file.exists())
            continue;
        if (!file.open(QIODevice::ReadOnly)) {
            plan.ignoreUnreadable = QCoreApplication::translate("ScanHeadStart", "%1 cannot be read (%2)")
                                        .arg(file.fileName(), file.errorString());
            continue;
        }
        *text = file.readAll();
    }
    return plan;
}

std::shared_ptr<const IgnoreRules> IgnoreRulesOf(const EntryWalkPlan& plan, QString* problem)
{
    problem->clear();
    if (!plan.ignoreUnreadable.isEmpty()) {
        *problem = plan.ignoreUnreadable;
        return nullptr;
    }
    auto rules = std::make_shared<IgnoreRules>();
    for (auto [root, text] :
         {std::pair{&plan.sourceRoot, &plan.sourceIgnore}, std::pair{&plan.targetRoot, &plan.targetIgnore}}) {
        if (const std::optional<IgnoreRules::Problem> bad = rules->add(*text)) {
            *problem = QCoreApplication::translate("ScanHeadStart", "%1, line %2: %3")
                           .arg(QFile::decodeName(*root + '/' + IgnoreFileName))
                           .arg(bad->line)
                           .arg(bad->text);
            return nullptr;
        }
    }
    return rules;
}

bool EntryFoldersOverlap(const EntryWalkPlan& plan)
{
    // A tree compared with a copy of itself inside it would copy into itself;
    // without sub-folders only the very same folder would. A folder on
    // another computer is not one of this computer's.
    if (plan.sourceFar || plan.targetFar)
        return false;
    return plan.includeSubDirs ? FoldersOverlap(plan.sourceRoot, plan.targetRoot)
                               : SameFolder(plan.sourceRoot, plan.targetRoot);
}

std::unique_ptr<ScanHeadStart> ScanHeadStart::Begin(const TextListModel& profiles)
{
    for (int row = 1; row <= profiles.count(); ++row) {
        if (IsDamagedEntry(profiles.text(row), profiles.subItem(row, 1)))
            continue;
        // A far folder is walked by the scan itself, over its own connection.
        if (IsFarFolderText(profiles.text(row)) || IsFarFolderText(profiles.subItem(row, 1)))
            continue;
        const QString source = EntryFolder(profiles.text(row));
        const QString target = EntryFolder(profiles.subItem(row, 1));
        // An entry the scan would ask about, or pass over, is left to it.
        if (!FolderCanBeEntered(nativePath(source)) || !FolderCanBeEntered(nativePath(target)) ||
            !UnmountedMountPoint(nativePath(source)).isEmpty() ||
            !UnmountedMountPoint(nativePath(target)).isEmpty())
            continue;
        EntryWalkPlan plan = PlanEntryWalk(profiles, row);
        QString problem;
        if (EntryFoldersOverlap(plan) || !IgnoreRulesOf(plan, &problem))
            continue;
        return std::unique_ptr<ScanHeadStart>(new ScanHeadStart(std::move(plan)));
    }
    return nullptr;
}

ScanHeadStart::ScanHeadStart(EntryWalkPlan plan) : m_plan(std::move(plan))
{
    m_source.setWalkStyle(m_plan.style);
    m_target.setWalkStyle(m_plan.style);
    m_walks = std::make_unique<EntryWalks>(
        nullptr, SideToFill{m_plan.sourceRoot, &m_source, m_plan.sourceToTarget, m_plan.targetId},
        SideToFill{m_plan.targetRoot, &m_target, m_plan.targetToSource, m_plan.sourceId}, m_plan.patterns,
        m_plan.includeSubDirs, ExcludeList(m_plan.excludes, IgnoreRulesOf(m_plan, &m_ignoreProblem)));
}

ScanHeadStart::~ScanHeadStart() = default;

bool ScanHeadStart::waitFor(std::chrono::milliseconds time)
{
    // Once take has released the walks there is nothing to wait for, and the answer is true at
    // once.
    return !m_walks || m_walks->waitFor(time);
}

bool ScanHeadStart::waitForFirstWalk(std::chrono::milliseconds time)
{
    return !m_walks || m_walks->waitForFirst(time);
}

std::optional<EntryReports> ScanHeadStart::take(Session& session, const EntryWalkPlan& plan,
                                                FileTable& source, FileTable& target)
{
    // A refusal leaves source, target and the walks untouched; a second take ends here too.
    if (!m_walks || !(plan == m_plan))
        return std::nullopt;
    EntryReports reports = m_walks->waitWhileYielding(session);
    // The walks hold pointers to the tables, so they go before the tables are moved out.
    m_walks.reset();
    source = std::move(m_source);
    target = std::move(m_target);
    return reports;
}
