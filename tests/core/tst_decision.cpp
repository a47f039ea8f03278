// The two-way rule as a table: (what the record knows, the source, the
// target, the guards) -> the action and its reason, each row checked as it
// stands and with source and target swapped, which must give the mirrored
// action. No disk, no session. Then what the next record keeps of a file,
// listed or not, done or not.
#include "reconcile/Decision.h"
#include "reconcile/Plan.h"
#include "reconcile/RecordUpdate.h"

#include <QTest>

#include <optional>

namespace {

constexpr qint64 Second = 1000000000;
// Times are seconds after this one (in 2020), within what FAT can hold.
constexpr qint64 Base = 1600000000 * Second;

// "-" for no file, "10@1000" for 10 bytes last written 1000 s after Base,
// "10@1000.3" within that second, "10@=170812800" at that many seconds after
// 1970, "L10@1000" for a link to such a file, "~10@1000" for a file whose
// name this side now spells in other letter cases than the record, and
// "10@1000#7" for one whose number (inode) on its file system is 7.
SideState side(QString text)
{
    if (text == QLatin1String("-"))
        return SideState::absent();
    quint64 inode = 0;
    if (const qsizetype hash = text.indexOf(QLatin1Char('#')); hash >= 0) {
        inode = text.mid(hash + 1).toULongLong();
        text.truncate(hash);
    }
    const bool renamed = text.startsWith(QLatin1Char('~'));
    if (renamed)
        text.remove(0, 1);
    const bool link = text.startsWith(QLatin1Char('L'));
    const QStringList parts = text.mid(link ? 1 : 0).split(QLatin1Char('@'));
    const bool sinceBase = !parts[1].startsWith(QLatin1Char('='));
    const double seconds = parts[1].mid(sinceBase ? 0 : 1).toDouble();
    const qint64 ns = (sinceBase ? Base : 0) + qint64(seconds * 1000) * (Second / 1000);
    SideState state = SideState::file(parts[0].toLongLong(), ns, link, inode);
    state.spelledAsRecorded = !renamed;
    return state;
}

// How the two sides keep times: "ns" to the nanosecond (ext4), "s" whole
// seconds, "fat" FAT's 2 s, "exfat" exFAT's 10 ms; FAT and exFAT hold only
// 1980 to 2107.
TimeRule timeRule(const QString& text)
{
    if (text == QLatin1String("s"))
        return {Second, false};
    if (text == QLatin1String("fat"))
        return {2 * Second, true};
    if (text == QLatin1String("exfat"))
        return {10000000, true};
    return {1, false};
}

// "-" where the record does not know the path, else "source|target" as above.
std::optional<KnownState> record(const QString& text)
{
    if (text == QLatin1String("-"))
        return std::nullopt;
    const QStringList sides = text.split(QLatin1Char('|'));
    return KnownState{side(sides[0]).recorded(), side(sides[1]).recorded()};
}

// Words for the guards that hold: "recorded" (a run recorded the entry),
// "source-unseen", "target-unseen", "source-vanished", "target-vanished",
// "source-blind", "target-blind" (below a folder whose entries the walk could
// not all examine), "not-mounted", "folder-on-source", "folder-on-target" (a
// folder holding files stands where the file would go), and the directions the entry does not let files
// travel, "no-source-to-target", "no-target-to-source".
PathGuards guards(const QString& text)
{
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    PathGuards g;
    g.entryRecorded = words.contains(QLatin1String("recorded"));
    g.sourceUnseen = words.contains(QLatin1String("source-unseen"));
    g.targetUnseen = words.contains(QLatin1String("target-unseen"));
    g.sourceVanished = words.contains(QLatin1String("source-vanished"));
    g.targetVanished = words.contains(QLatin1String("target-vanished"));
    g.sourceBlind = words.contains(QLatin1String("source-blind"));
    g.targetBlind = words.contains(QLatin1String("target-blind"));
    g.notMountedNow = words.contains(QLatin1String("not-mounted"));
    g.folderOnSource = words.contains(QLatin1String("folder-on-source"));
    g.folderOnTarget = words.contains(QLatin1String("folder-on-target"));
    g.sourceToTarget = !words.contains(QLatin1String("no-source-to-target"));
    g.targetToSource = !words.contains(QLatin1String("no-target-to-source"));
    return g;
}

PathGuards swapped(const PathGuards& g)
{
    PathGuards s = g;
    std::swap(s.sourceUnseen, s.targetUnseen);
    std::swap(s.sourceVanished, s.targetVanished);
    std::swap(s.sourceBlind, s.targetBlind);
    std::swap(s.folderOnSource, s.folderOnTarget);
    std::swap(s.sourceToTarget, s.targetToSource);
    return s;
}

QString text(const Decision& d)
{
    QString t =
        QLatin1String(ActionName(d.action)) + QStringLiteral(", ") + QLatin1String(ReasonName(d.reason));
    if (d.action == Action::Conflict)
        t += d.fromSource ? QStringLiteral(", the source's wins") : QStringLiteral(", the target's wins");
    return t;
}

struct Mirror
{
    // A tie that the rule breaks for the source, whichever side it is on.
    bool tie = false;
};

PlannedFile listed(Decision decision, const QString& source, const QString& target, uint32_t recorded)
{
    PlannedFile file;
    file.decision = decision;
    file.source = side(source);
    file.target = side(target);
    file.recorded = recorded;
    file.relPath = "a.txt";
    return file;
}

QString recordText(const std::optional<RecordedFile>& file)
{
    if (!file)
        return QStringLiteral("nothing");
    auto state = [](const FileState& s) {
        return s.present()
                   ? QStringLiteral("%1@%2").arg(s.sizeBytes).arg(double(s.modifiedNs - Base) / Second)
                   : QStringLiteral("-");
    };
    return QString::fromUtf8(file->relPath) + QLatin1Char(' ') + state(file->source) + QLatin1Char('|') +
           state(file->target);
}

} // namespace

Q_DECLARE_METATYPE(Decision)

class DecisionTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decide_data()
    {
        QTest::addColumn<QString>("known");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("guardWords");
        QTest::addColumn<QString>("times");
        QTest::addColumn<Decision>("expected");
        QTest::addColumn<bool>("tie");
        const char* s = "s";
        const char* ns = "ns";
        const char* FatStep = "fat";
        auto row = [](const char* name, const char* known, const char* source, const char* target,
                      const char* guardWords, const char* times, Action action, Reason reason,
                      bool fromSource = true, bool tie = false) {
            QTest::newRow(name) << QString::fromLatin1(known) << QString::fromLatin1(source)
                                << QString::fromLatin1(target) << QString::fromLatin1(guardWords)
                                << QString::fromLatin1(times) << Decision{action, reason, fromSource} << tie;
        };
        using A = Action;
        using R = Reason;

        // Newer wins: what the record does not know (and everything without memory).
        row("new on the source", "-", "10@1000", "-", "", s, A::CopyToTarget, R::NewOnOneSide);
        row("source newer", "-", "10@1001", "10@1000", "", s, A::CopyToTarget, R::Newer);
        row("source older", "-", "10@999", "10@1000", "", s, A::CopyToSource, R::Newer, false);
        row("the same file", "-", "10@1000", "10@1000", "", s, A::InStep, R::SameFile);
        row("same second, kept to the second", "-", "10@1000.3", "10@1000", "", s, A::InStep, R::SameFile);
        row("same second, kept to the nanosecond", "-", "10@1000.3", "10@1000", "", ns, A::CopyToTarget,
            R::Newer);
        row("same second and size, kept to the nanosecond", "-", "10@1000.3", "10@1000.3", "", ns, A::InStep,
            R::SameFile);
        row("same second, other size", "-", "20@1000.3", "10@1000", "", s, A::Conflict, R::SameTimeOtherSize);
        row("same nanosecond, other size", "-", "20@1000.3", "10@1000.3", "", ns, A::Conflict,
            R::SameTimeOtherSize, true, true);
        row("exFAT: a 10 ms step", "-", "10@1000.305", "10@1000.3", "", "exfat", A::InStep, R::SameFile);
        row("exFAT: 1975 and its copy there, dated 1980", "-", "10@=170812800", "10@=315619200", "", "exfat",
            A::InStep, R::SameFile);
        row("not exFAT: 1975 and 1980 stay apart", "-", "10@=170812800", "10@=315619200", "", ns,
            A::CopyToSource, R::Newer, false);
        row("a link to a file is the file", "-", "L10@1000", "10@1000", "", s, A::InStep, R::SameFile);
        row("FAT: closer than a step", "-", "10@1001.5", "10@1000", "", FatStep, A::InStep, R::SameFile);
        row("FAT: a step apart", "-", "10@1002", "10@1000", "", FatStep, A::CopyToTarget, R::Newer);
        row("new, where the target has a folder of files of its name", "-", "10@1000", "-",
            "folder-on-target", s, A::Conflict, R::FolderInTheWay);
        row("a folder of files on the side it would not go to", "-", "10@1000", "-", "folder-on-source", s,
            A::CopyToTarget, R::NewOnOneSide);
        row("new below a folder not mounted now", "-", "10@1000", "-", "not-mounted", s, A::LeaveAlone,
            R::NotMountedNow);
        row("new, into a folder the target could not see", "-", "10@1000", "-", "target-blind", s,
            A::LeaveAlone, R::NotSeen);
        row("new, from a folder the source could not fully see", "-", "10@1000", "-", "source-blind", s,
            A::CopyToTarget, R::NewOnOneSide);
        row("newer, into a folder not fully seen", "-", "10@1001", "10@1000", "target-blind", s,
            A::CopyToTarget, R::Newer);
        // The entry has a record: a file new on both sides was made on both since.
        row("new on both, alike", "-", "10@1000", "10@1000", "recorded", s, A::InStep, R::SameFile);
        row("new on both, differing", "-", "10@1000", "12@1001", "recorded", s, A::Conflict,
            R::NewOnBothSides, false);
        row("new on both, same time, other size", "-", "20@1000", "10@1000", "recorded", s, A::Conflict,
            R::NewOnBothSides, true, true);
        row("new on both, same second: the later nanosecond", "-", "20@1000.2", "10@1000.7", "recorded", s,
            A::Conflict, R::NewOnBothSides, false);
        row("new on one side of a recorded entry", "-", "10@1000", "-", "recorded", s, A::CopyToTarget,
            R::NewOnOneSide);

        // By the record of the last run.
        const char* both = "10@1000|10@1000";
        row("unchanged", both, "10@1000", "10@1000", "recorded", s, A::InStep, R::SameFile);
        row("changed on the source", both, "12@2000", "10@1000", "recorded", s, A::CopyToTarget,
            R::ChangedOnOneSide);
        row("an older version put back on the source", "10@2000|10@2000", "10@1000", "10@2000", "recorded", s,
            A::CopyToTarget, R::ChangedOnOneSide);
        row("changed within the second, by its nanoseconds", both, "10@1000.3", "10@1000", "recorded", s,
            A::CopyToTarget, R::ChangedOnOneSide);
        row("FAT: a copy's time rounded to the step is no change", both, "10@1001", "10@1000", "recorded",
            FatStep, A::InStep, R::SameFile);
        row("FAT: changed within a step, by its size", both, "12@1001", "10@1000", "recorded", FatStep,
            A::CopyToTarget, R::ChangedOnOneSide);
        row("deleted on the source", both, "-", "10@1000", "recorded", s, A::DeleteOnTarget,
            R::DeletedOnOneSide);
        row("deleted on a source that vanished", both, "-", "10@1000", "recorded source-vanished", s,
            A::LeaveAlone, R::SideVanished);
        row("deleted on the source, the target vanished", both, "-", "10@1000", "recorded target-vanished", s,
            A::DeleteOnTarget, R::DeletedOnOneSide);
        row("deleted where the source could not be seen", both, "-", "10@1000", "recorded source-unseen", s,
            A::LeaveAlone, R::NotSeen);
        row("deleted on the target, into a folder it could not examine", both, "12@2000", "-",
            "recorded target-blind", s, A::LeaveAlone, R::NotSeen);
        row("changed where the source could not be seen", both, "12@2000", "10@1000",
            "recorded source-unseen", s, A::CopyToTarget, R::ChangedOnOneSide);
        row("deleted on the source, changed on the target", both, "-", "12@2000", "recorded", s,
            A::CopyToSource, R::ChangedWhereDeleted, false);
        row("changed on both", both, "12@2000", "14@2001", "recorded", s, A::Conflict, R::ChangedOnBothSides,
            false);
        row("changed on both, same time, other size", both, "12@2000", "14@2000", "recorded", s, A::Conflict,
            R::ChangedOnBothSides, true, true);
        row("changed on both alike", both, "12@2000", "12@2000", "recorded", s, A::InStep, R::SameFile);
        row("changed on both, alike but for the nanoseconds", both, "12@2000", "12@2000.4", "recorded", s,
            A::InStep, R::SameFile);
        row("renamed in letter case on the source", both, "~10@1000", "10@1000", "recorded", s,
            A::RenameOnTarget, R::RenamedOnOneSide);
        row("renamed in case and changed: the content travels", both, "~12@2000", "10@1000", "recorded", s,
            A::CopyToTarget, R::ChangedOnOneSide);
        row("renamed in case on the source, changed on the target", both, "~10@1000", "12@2000", "recorded",
            s, A::CopyToSource, R::ChangedOnOneSide, false);
        row("changed on the target, a folder of files in its place on the source", both, "-", "12@2000",
            "recorded folder-on-source", s, A::Conflict, R::FolderInTheWay, false);
        row("deleted on the source, a folder in its place there", both, "-", "10@1000",
            "recorded folder-on-source", s, A::DeleteOnTarget, R::DeletedOnOneSide);
        row("gone from both", both, "-", "-", "recorded", s, A::InStep, R::GoneFromBoth);
        row("gone from both, one side not seen", both, "-", "-", "recorded target-unseen", s, A::LeaveAlone,
            R::NotSeen);
        // The last run left the two sides apart (a row left undone), and neither changed since.
        row("left out of step: newer wins", "10@1000|12@2000", "10@1000", "12@2000", "recorded", s,
            A::CopyToSource, R::LeftOutOfStep, false);
        row("left out of step on one side only", "10@1000|-", "10@1000", "-", "recorded", s, A::CopyToTarget,
            R::LeftOutOfStep);
        row("left out of step, no newer one", "20@1000|10@1000", "20@1000", "10@1000", "recorded", s,
            A::Conflict, R::SameTimeOtherSize, true, true);
        row("made on a side the record had without it", "10@1000|-", "10@1000", "12@2000", "recorded", s,
            A::CopyToSource, R::ChangedOnOneSide, false);
        // One-way entries: a copy lost from the side they copy to is made again.
        row("one way: lost from the backup", both, "10@1000", "-", "recorded no-target-to-source", s,
            A::CopyToTarget, R::RestoredOneWay);
        row("one way: deleted on the side it copies from", both, "-", "10@1000",
            "recorded no-target-to-source", s, A::DeleteOnTarget, R::DeletedOnOneSide);
        row("one way: lost from a backup that vanished", both, "10@1000", "-",
            "recorded no-target-to-source target-vanished", s, A::LeaveAlone, R::SideVanished);
        row("no way: the deletion is listed, and goes nowhere", both, "10@1000", "-",
            "recorded no-target-to-source no-source-to-target", s, A::DeleteOnSource, R::DeletedOnOneSide,
            false);
    }

    void decide()
    {
        QFETCH(QString, known);
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(QString, guardWords);
        QFETCH(QString, times);
        const TimeRule step = timeRule(times);
        QFETCH(Decision, expected);
        QFETCH(bool, tie);
        const std::optional<KnownState> rec = record(known);
        const PathGuards g = guards(guardWords);
        const Decision got = Decide(rec ? &*rec : nullptr, side(source), side(target), g, step);
        QCOMPARE(text(got), text(expected));
        QCOMPARE(got, expected);

        // The other way round.
        std::optional<KnownState> swappedRecord;
        if (rec)
            swappedRecord = KnownState{rec->target, rec->source};
        Decision mirrored = Mirrored(expected);
        if (tie)
            mirrored.fromSource = expected.fromSource;
        const Decision back =
            Decide(swappedRecord ? &*swappedRecord : nullptr, side(target), side(source), swapped(g), step);
        QCOMPARE(text(back), text(mirrored));
        QCOMPARE(back, mirrored);
    }

    // The rename rule: a recorded file that the moving side (here the
    // source; each row also runs the other way round) no longer holds at
    // its old path, and a file of its number at a new path. A case-only
    // rename is no move: the decision's own table has it (renamed on one
    // side), as the two spellings pair as one path.
    void decideMove_data()
    {
        QTest::addColumn<QString>("known");
        QTest::addColumn<QString>("found");
        QTest::addColumn<bool>("newPathKnown");
        QTest::addColumn<QString>("otherAtOld");
        QTest::addColumn<QString>("otherAtNew");
        QTest::addColumn<bool>("otherMovedToo");
        QTest::addColumn<QString>("guardWords");
        QTest::addColumn<QString>("times");
        QTest::addColumn<QString>("expected");
        const char* both = "10@1000#7|10@1000#9";
        auto row = [](const char* name, const char* known, const char* found, bool newPathKnown,
                      const char* otherAtOld, const char* otherAtNew, bool otherMovedToo,
                      const char* guardWords, const char* times, const char* expected) {
            QTest::newRow(name) << QString::fromLatin1(known) << QString::fromLatin1(found) << newPathKnown
                                << QString::fromLatin1(otherAtOld) << QString::fromLatin1(otherAtNew)
                                << otherMovedToo << QString::fromLatin1(guardWords)
                                << QString::fromLatin1(times) << QString::fromLatin1(expected);
        };
        row("renamed or moved on one side", both, "10@1000#7", false, "10@1000#9", "-", false, "", "ns",
            "move on target, moved on one side");
        row("the other side on a stick, its time to 2 s", "10@1000.5#7|10@1000#9", "10@1000.5#7", false,
            "10@1001", "-", false, "", "fat", "move on target, moved on one side");
        row("renamed while edited", both, "12@1005#7", false, "10@1000#9", "-", false, "", "ns", "no move");
        row("renamed on both sides to other paths", both, "10@1000#7", false, "-", "-", true, "", "ns",
            "conflict, moved on both sides");
        row("renamed over another recorded file", both, "10@1000#7", true, "10@1000#9", "10@900#4", false, "",
            "ns", "no move");
        row("the other side has a file at the new path", both, "10@1000#7", false, "10@1000#9", "10@1000#4",
            false, "", "ns", "no move");
        row("changed at its old path on the other side", both, "10@1000#7", false, "11@1200#9", "-", false,
            "", "ns", "no move");
        row("deleted at its old path on the other side", both, "10@1000#7", false, "-", "-", false, "", "ns",
            "no move");
        row("another file of the same size and time", both, "10@1000#8", false, "10@1000#9", "-", false, "",
            "ns", "no move");
        row("no numbers kept (a stick)", "10@1000|10@1000", "10@1000", false, "10@1000", "-", false, "",
            "fat", "no move");
        row("the entry copies nothing that way", both, "10@1000#7", false, "10@1000#9", "-", false,
            "no-source-to-target", "ns", "no move");
        row("the other side's old path not seen", both, "10@1000#7", false, "10@1000#9", "-", false,
            "target-unseen", "ns", "no move");
        row("the new path below a folder not mounted", both, "10@1000#7", false, "10@1000#9", "-", false,
            "not-mounted", "ns", "no move");
    }

    void decideMove()
    {
        QFETCH(QString, known);
        QFETCH(QString, found);
        QFETCH(bool, newPathKnown);
        QFETCH(QString, otherAtOld);
        QFETCH(QString, otherAtNew);
        QFETCH(bool, otherMovedToo);
        QFETCH(QString, guardWords);
        QFETCH(QString, times);
        QFETCH(QString, expected);
        const KnownState rec = *record(known);
        for (const bool onSource : {true, false}) {
            MoveCase move;
            move.movedOnSource = onSource;
            move.record = onSource ? rec : KnownState{rec.target, rec.source};
            move.found = side(found);
            move.newPathKnown = newPathKnown;
            move.otherAtOld = side(otherAtOld);
            move.otherAtNew = side(otherAtNew);
            move.otherMovedToo = otherMovedToo;
            move.atOld = onSource ? guards(guardWords) : swapped(guards(guardWords));
            move.atNew = move.atOld;
            const std::optional<Decision> got = DecideMove(move, timeRule(times));
            QString want = expected;
            if (!onSource)
                want.replace(QLatin1String("on target"), QLatin1String("on source"));
            QString gotText = got ? text(*got) : QStringLiteral("no move");
            // Which side's file wins a conflict is not the rule's here: both are listed.
            gotText.remove(QStringLiteral(", the source's wins"))
                .remove(QStringLiteral(", the target's wins"));
            QCOMPARE(gotText, want);
            if (got && IsMove(*got))
                QCOMPARE(TravelsFromSource(*got), onSource);
        }
    }

    // A move done is recorded under its new path, with both sides' files
    // (the other side's as the move left it, its number too); one left
    // undone keeps its old path's record.
    void recordOfAMove()
    {
        EntryPlan entry;
        RecordTable table;
        table.add("old/a.txt", side("10@1000#7").recorded(), side("10@1000#9").recorded());
        entry.recorded = std::make_shared<const RecordTable>(table);
        PlannedFile file =
            listed({Action::MoveOnTarget, Reason::MovedOnOneSide, true}, "10@1000#7", "10@1000#9", 0);
        file.relPath = "new/a.txt";
        QCOMPARE(recordText(RecordOfListed(entry, file)), QStringLiteral("old/a.txt 10@1000|10@1000"));
        CopyStep step;
        step.kind = CopyStep::Kind::Renamed;
        step.sizeBytes = 10;
        step.modifiedNs = Base + 1000 * Second;
        step.inode = 9;
        MarkDone(file, step);
        const std::optional<RecordedFile> after = RecordOfListed(entry, file);
        QCOMPARE(recordText(after), QStringLiteral("new/a.txt 10@1000|10@1000"));
        QCOMPARE(after->source.inode, quint64(7));
        QCOMPARE(after->target.inode, quint64(9));
    }

    // Which list a decision puts its file in, and which are deletions.
    void listsAndDirections()
    {
        const Decision copyOver{Action::CopyToTarget, Reason::Newer, true};
        const Decision copyBack{Action::CopyToSource, Reason::Newer, false};
        const Decision deleteThere{Action::DeleteOnTarget, Reason::DeletedOnOneSide, true};
        const Decision conflictBack{Action::Conflict, Reason::ChangedOnBothSides, false};
        QVERIFY(IsListed(copyOver) && IsListed(deleteThere) && IsListed(conflictBack));
        QVERIFY(!IsListed({Action::InStep, Reason::SameFile, true}));
        QVERIFY(!IsListed({Action::LeaveAlone, Reason::NotSeen, true}));
        QVERIFY(TravelsFromSource(copyOver) && TravelsFromSource(deleteThere));
        QVERIFY(!TravelsFromSource(copyBack) && !TravelsFromSource(conflictBack));
        QVERIFY(IsDeletion(deleteThere) && !IsDeletion(copyOver) && !IsDeletion(conflictBack));
        QCOMPARE(StatusOf(copyOver, side("10@1000")), ResultStatus::OverWrite);
        QCOMPARE(StatusOf(copyOver, side("-")), ResultStatus::NewFile);
        QCOMPARE(StatusOf(deleteThere, side("10@1000")), ResultStatus::Delete);
        QCOMPARE(StatusOf(conflictBack, side("10@1000")), ResultStatus::Conflict);
    }

    // What the next record keeps of a file not listed: as found (in step), as
    // recorded (not known to be gone, or a tie), or nothing.
    void recordOfUnlistedFiles_data()
    {
        QTest::addColumn<Decision>("decision");
        QTest::addColumn<bool>("recorded");
        QTest::addColumn<bool>("recordStays");
        QTest::addColumn<int>("kept");
        const int asFound = int(RecordKept::AsFound);
        const int asRecorded = int(RecordKept::AsRecorded);
        const int nothing = int(RecordKept::Nothing);
        const Decision inStep{Action::InStep, Reason::SameFile, true};
        const Decision gone{Action::InStep, Reason::GoneFromBoth, true};
        const Decision notSeen{Action::LeaveAlone, Reason::NotSeen, true};
        const Decision vanished{Action::LeaveAlone, Reason::SideVanished, true};
        const Decision notMounted{Action::LeaveAlone, Reason::NotMountedNow, true};
        QTest::newRow("in step") << inStep << true << false << asFound;
        QTest::newRow("in step, new") << inStep << false << false << asFound;
        QTest::newRow("in step below a disk that hides recorded files")
            << inStep << true << true << asRecorded;
        QTest::newRow("new and in step below such a disk") << inStep << false << true << nothing;
        QTest::newRow("gone from both") << gone << true << false << nothing;
        QTest::newRow("not seen") << notSeen << true << false << asRecorded;
        QTest::newRow("on a vanished side") << vanished << true << false << asRecorded;
        QTest::newRow("new where nothing is mounted") << notMounted << false << false << nothing;
    }

    void recordOfUnlistedFiles()
    {
        QFETCH(Decision, decision);
        QFETCH(bool, recorded);
        QFETCH(bool, recordStays);
        QFETCH(int, kept);
        QCOMPARE(int(RecordOfUnlisted(decision, recorded, recordStays)), kept);
    }

    // What the next record keeps of a listed file, by what the run did with it.
    void recordOfListedFiles()
    {
        EntryPlan entry;
        auto table = std::make_shared<RecordTable>();
        table->add("a.txt", {10, Base + 1000 * Second}, {10, Base + 1000 * Second});
        entry.recorded = table;
        const Decision copyOver{Action::CopyToTarget, Reason::ChangedOnOneSide, true};
        const Decision copyBack{Action::CopyToSource, Reason::Newer, false};
        const Decision deletion{Action::DeleteOnTarget, Reason::DeletedOnOneSide, true};
        const Decision conflict{Action::Conflict, Reason::NewOnBothSides, false};

        // Done: both sides hold the copy, the side written as the copy is (a
        // stick keeps coarser times than its source).
        PlannedFile file = listed(copyOver, "12@2000.5", "10@1000", 0);
        CopyStep step{CopyStep::Kind::Replaced, "/t/a.txt", {}, 12, Base + 2000 * Second, 2};
        MarkDone(file, step);
        QCOMPARE(recordText(RecordOfListed(entry, file)), QStringLiteral("a.txt 12@2000.5|12@2000"));
        // Not done: the record as it was.
        file = listed(copyOver, "12@2000", "10@1000", 0);
        QCOMPARE(recordText(RecordOfListed(entry, file)), QStringLiteral("a.txt 10@1000|10@1000"));
        // A deletion done leaves the record; one not done keeps it.
        file = listed(deletion, "-", "10@1000", 0);
        QCOMPARE(recordText(RecordOfListed(entry, file)), QStringLiteral("a.txt 10@1000|10@1000"));
        MarkDone(file, {CopyStep::Kind::Removed, "/t/a.txt", {}, 10, Base + 1000 * Second, 2});
        QCOMPARE(recordText(RecordOfListed(entry, file)), QStringLiteral("nothing"));
        // Below a disk that hides recorded files the record stays, done or not.
        file = listed(copyOver, "12@2000", "10@1000", 0);
        file.recordStays = true;
        MarkDone(file, step);
        QCOMPARE(recordText(RecordOfListed(entry, file)), QStringLiteral("a.txt 10@1000|10@1000"));
        // A file the record did not know, listed by newer wins and left undone,
        // is recorded as the scan found it, so that it is proposed again.
        file = listed(copyBack, "10@1000", "12@2000", NoRecord);
        QCOMPARE(recordText(RecordOfListed(entry, file)), QStringLiteral("a.txt 10@1000|12@2000"));
        bool had = true;
        QCOMPARE(recordText(RecordBefore(entry, file, &had)), QStringLiteral("a.txt -|-"));
        QVERIFY(!had);
        // ... but a conflict left undone is not: it stays a conflict.
        file = listed(conflict, "10@1000", "12@2000", NoRecord);
        QCOMPARE(recordText(RecordOfListed(entry, file)), QStringLiteral("nothing"));
        // Checked and done, the newer side's file is on both.
        MarkDone(file, {CopyStep::Kind::Replaced, "/s/a.txt", {}, 12, Base + 2000 * Second, 2});
        QCOMPARE(recordText(RecordOfListed(entry, file)), QStringLiteral("a.txt 12@2000|12@2000"));
        QCOMPARE(recordText(RecordBefore(entry, listed(copyOver, "12@2000", "10@1000", 0), &had)),
                 QStringLiteral("a.txt 10@1000|10@1000"));
        QVERIFY(had);
    }
};

QTEST_GUILESS_MAIN(DecisionTest)
#include "tst_decision.moc"
