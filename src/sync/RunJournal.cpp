/*
 * Gathers what a run has to remember and writes it when the run ends. The constructor settles the
 * profile's options and the version keeper, attach hands that keeper to the copier, and begin goes
 * before the first change. rowDone and farRowDone then mark files in the session's plan as rows
 * succeed, and finish builds the records from those marks and pairs the copier's steps with the
 * data rowDone saved.
 */
#include "sync/RunJournal.h"

#include "platform/NativePath.h"
#include "platform/RootMarker.h"
#include "profile/ProfileEntry.h"
#include "reconcile/Plan.h"
#include "reconcile/RecordUpdate.h"
#include "scan/FarWalkSource.h"
#include "session/Session.h"

#include <QFile>

#include <set>

// Emptying *held first releases any lock still in it. Without a failure, a null *held means that
// no new lock was needed.
MaybeFailure LockProfileRun(Session& session, std::unique_ptr<RunLock>* held)
{
    held->reset();
    if (session.runLock() || session.currentProfilePath().isEmpty())
        return std::nullopt;
    return RunLock::take(session.currentProfilePath(), held);
}

RunJournal::RunJournal(Session& session) : m_session(session), m_profile(session.currentProfilePath())
{
    if (m_profile.isEmpty())
        return;
    // The session's plan may belong to another profile, so its options count only when the
    // profiles match.
    if (const ScanPlan* plan = session.plan(); plan && plan->profile == m_profile) {
        m_options = plan->options;
    } else if (QFile::exists(SyncMemory::defaultFile())) {
        SyncMemory memory;
        // Options that cannot be read may be any: nothing goes for good.
        if (memory.options(m_profile, &m_options))
            m_options = {true, ProfileOptions::DefaultKeepDays};
    }
    if (m_options.keepsVersions())
        keepVersions();
}

void RunJournal::keepVersions()
{
    m_versions.emplace(ProfileVersionsTag(m_profile));
    TextListModel& entries = m_session.profileList();
    for (int i = 1; i <= entries.count(); ++i) {
        for (const QString& text : {entries.text(i), entries.subItem(i, 1)}) {
            // A folder on another computer keeps no versions yet.
            if (IsFarFolderText(text))
                continue;
            const QByteArray root = nativePath(EntryFolder(text));
            // A path with a NUL inside would be cut there by system calls and name another folder.
            if (!root.isEmpty() && !root.contains('\0')) {
                m_versions->keepUnder(root);
                m_roots.push_back(root);
            }
        }
    }
}

// A keeper that exists is left alone, as the copier may already point to it; emplacing a new one
// would destroy it. The days are set along with the keeper because finish expires versions by
// them.
void RunJournal::keepVersionsAnyway(FileCopier& copier)
{
    if (!m_versions) {
        m_options.keepVersionsDays = ProfileOptions::DefaultKeepDays;
        keepVersions();
    }
    attach(copier);
}

// The copier gets a pointer into this journal, which must outlive the copier's work with versions.
void RunJournal::attach(FileCopier& copier)
{
    if (m_versions)
        copier.setVersions(&*m_versions);
}

void RunJournal::farRowDone(qint32 planFile, const CopyStep& step)
{
    ScanPlan* plan = m_session.plan();
    if (plan && plan->recordingEntryOf(planFile))
        MarkDone(plan->files[size_t(planFile)], step);
}

// Call it right after the row's own step, since it reads the last one. The empty check also keeps
// size() - 1 from wrapping round. After a third step the data is filed under index 2, where finish
// looks it up.
void RunJournal::rowDone(qint32 planFile, const FileCopier& copier)
{
    ScanPlan* plan = m_session.plan();
    EntryPlan* entry = plan ? plan->recordingEntryOf(planFile) : nullptr;
    if (!entry || copier.steps().empty())
        return;
    PlannedFile& file = plan->files[size_t(planFile)];
    MarkDone(file, copier.steps().back());
    RunStep step;
    step.hasEntry = true;
    step.entry = entry->key;
    step.before = RecordBefore(*entry, file, &step.hadRecord);
    m_rowSteps[copier.steps().size() - 1] = std::move(step);
}

// The disks an entry's record keeps, with a mark put at the top of each
// folder that held none (where one cannot be put, a folder on a read-only
// medium say, it goes unmarked, as before).
EntryDisks RunJournal::markedDisks(const EntryPlan& entry)
{
    EntryDisks disks = entry.disks;
    if (entry.markSource)
        MakeRootMarker(entry.sourceRoot, &disks.sourceMark);
    if (entry.markTarget)
        MakeRootMarker(entry.targetRoot, &disks.targetMark);
    return disks;
}

// A second call changes nothing, and an inactive journal reports no failure, so only begun() tells
// whether a run was opened.
MaybeFailure RunJournal::begin(bool appendToLast)
{
    if (!active() || m_run >= 0)
        return std::nullopt;
    return SyncMemory().beginRun(m_profile, appendToLast, &m_run);
}

MaybeFailure RunJournal::finish(const FileCopier& copier, bool writeRecord, bool appendToLast)
{
    if (!active())
        return std::nullopt;
    std::vector<SyncMemory::EntryRecord> records;
    const ScanPlan* plan = m_session.plan();
    if (writeRecord && m_options.memory && plan && plan->profile == m_profile) {
        for (const EntryPlan& entry : plan->entries) {
            // An in-step entry's record is not written again, every run.
            if (entry.memory && entry.complete && !entry.recordAsStored)
                records.push_back({entry.key, RecordAfterRun(*plan, entry), markedDisks(entry)});
        }
    }
    std::vector<RunStep> steps;
    steps.reserve(copier.steps().size());
    for (size_t i = 0; i < copier.steps().size(); ++i) {
        // Steps that no row claimed are saved too, with a blank RunStep around them: with data for
        // 0 and 2 only, step 1 goes in without an entry.
        const auto it = m_rowSteps.find(i);
        RunStep step = it != m_rowSteps.end() ? it->second : RunStep{};
        step.step = copier.steps()[i];
        steps.push_back(std::move(step));
    }
    MaybeFailure failure;
    // A run already begun is saved even with no records and no steps, as this is what ends it; one
    // not begun is written only if it has something to hold.
    if (m_run >= 0)
        failure = SyncMemory().saveRun(m_profile, m_run, records, steps);
    else if (!records.empty() || !steps.empty())
        failure = SyncMemory().saveRun(m_profile, records, steps, appendToLast);
    // Old versions are expired even if saving failed. One time serves all tops, and the set visits
    // a folder shared by several entries once.
    if (m_versions) {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // The roots, and the tops of file systems mounted inside them that took versions.
        std::set<QByteArray> tops(m_roots.begin(), m_roots.end());
        tops.insert(copier.versionTops().begin(), copier.versionTops().end());
        for (const QByteArray& top : tops)
            ExpireVersions(top, m_options.keepVersionsDays, now, ProfileVersionsTag(m_profile));
    }
    return failure;
}
