// The comparison of two file tables into the result lists: the situations it
// tells apart, the form of the rows, the totals, and, on random tables, the
// very rows in the very order of a plain reading of the algorithm; and where
// a sync memory's recorded paths are found in a table.
#include "SessionFixture.h"
#include "TestEnvironment.h"
#include "platform/NativePath.h"
#include "scan/Compare.h"
#include "scan/ScanDriver.h"
#include "session/Session.h"

#include <QRandomGenerator>
#include <QStringDecoder>
#include <QTest>

#include <algorithm>

namespace {

// File times are counted in nanoseconds, so this factor turns seconds into table times; it is
// 64-bit, which keeps products such as 1700000000 * Second from overflowing.
constexpr qint64 Second = 1000000000;

// One file of a test table, kept outside FileTable so that the reference algorithm can work on
// plain lists. The reference sets done itself as it goes, and the tests then compare those flags
// with the real table's.
struct TestFile
{
    QByteArray rel;
    qint64 modifiedNs;
    qint64 sizeBytes;
    qint16 copyOrNot;
    bool done;
};

// Rows are added in list order, so index i of the list and row i of the table are the same file.
// The checks of Done(i) against the list rely on this.
FileTable tableOf(const QList<TestFile>& files)
{
    FileTable table;
    for (const TestFile& s : files) {
        table.addRow(s.rel, s.modifiedNs, s.sizeBytes, s.copyOrNot);
        // Table rows count from zero, so the row just added is count() - 1.
        if (s.done)
            table.setDone(table.count() - 1);
    }
    return table;
}

// "rel@seconds" items, sizes 1 KB.
QList<TestFile> filesOf(const QStringList& items, qint16 copyOrNot = 1)
{
    QList<TestFile> files;
    for (const QString& item : items) {
        const QStringList parts = item.split(QLatin1Char('@'));
        // An item without "@" gets an empty second part, which converts to 0 seconds.
        const double seconds = parts.value(1).toDouble();
        // With 1024 bytes each, a listed file adds exactly 1 KB, which lets situations() expect
        // the KB totals to equal the number of rows.
        files.append({parts[0].toUtf8(), qint64(seconds * Second), 1024, copyOrNot, false});
    }
    return files;
}

// Flattens a list to "name|source folder|target folder|status" strings, so that a whole expected
// list can be written in one line of test data. Rows of ResultListModel count from 1, hence the
// loop bounds.
QStringList shortRows(const ResultListModel& list)
{
    QStringList rows;
    for (int i = 1; i <= list.count(); ++i) {
        const ResultRow& r = list.row(i);
        rows.append(QString::fromUtf8(r.name + '|' + r.sourceFolder + '|' + r.targetFolder + '|') +
                    ResultListModel::statusText(r.status));
    }
    return rows;
}

// A name's key under the matching rule, read plainly: letter by letter, the
// lower case where the two cases map one to one; a name that is not UTF-8
// folds its ASCII letters only.
QByteArray foldKey(const QByteArray& name)
{
    // The decoder is asked afterwards whether the bytes were valid. Names such as "x\xff" are not,
    // and two different bad bytes would both decode to the same replacement character, so such
    // names must not be compared as decoded text.
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(name);
    if (decoder.hasError())
        return name.toLower();
    // Decoding drops a leading byte order mark. It is put back so that a name with the mark and
    // the same name without it keep different keys.
    if (name.startsWith("\xef\xbb\xbf") && !text.startsWith(QChar(0xFEFF)))
        text.prepend(QChar(0xFEFF));
    QString key;
    for (const char32_t c : text.toStdU32String()) {
        // Works on whole code points. É gives é and é gives É back, so the key takes é; the Kelvin
        // sign lowers to k, but k uppers to the plain K, so the sign stays as it is and does not
        // match a k.
        const char32_t lower = QChar::toLower(c);
        const char32_t k = lower != c && QChar::toUpper(lower) == c ? lower : c;
        // A code point above U+FFFF takes two UTF-16 units; the narrowing cast in the other branch
        // would cut it off.
        if (QChar::requiresSurrogates(k)) {
            key += QChar(QChar::highSurrogate(k));
            key += QChar(QChar::lowSurrogate(k));
        } else {
            key += QChar(static_cast<char16_t>(k));
        }
    }
    return key.toUtf8();
}

// The names at one level of a side: those of the files (the last level) or
// folders directly below prefix ("" or "a/b/").
QList<QByteArray> namesBelow(const QList<TestFile>& side, const QByteArray& prefix, bool files)
{
    // Done rows are not left out: a file already dealt with still occupies its name and can still
    // make another name ambiguous.
    QList<QByteArray> names;
    for (const TestFile& f : side) {
        if (!f.rel.startsWith(prefix))
            continue;
        // With prefix "sub/", the path "sub/deep/a.txt" leaves "deep/a.txt": asked for folders it
        // yields "deep", asked for files it yields nothing, because a slash is still left.
        const QByteArray rest = f.rel.mid(prefix.size());
        const qsizetype slash = rest.indexOf('/');
        const QByteArray name =
            files ? (slash < 0 ? rest : QByteArray()) : (slash < 0 ? QByteArray() : rest.left(slash));
        // A folder turns up once for every file beneath it. Listing it once matters, since
        // partnerName counts names and would otherwise take one folder for twins.
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    }
    return names;
}

// The partner of name among the names of the other side: the exact namesake,
// else the one that folds alike when each side holds only one such.
QByteArray partnerName(const QList<QByteArray>& mine, const QList<QByteArray>& others, const QByteArray& name)
{
    // The exact name is tried before any folding, so "a.txt" finds "a.txt" even when "A.TXT" lies
    // beside it.
    if (others.contains(name))
        return name;
    // Names that fold like this one are counted on both sides, the name itself included, so one on
    // its own side means it has no twin there. With "a.txt" here and "A.txt" and "a.TXT" there,
    // the counts are 1 and 2 and no partner results.
    QList<QByteArray> mineAlike, othersAlike;
    for (const QByteArray& n : mine) {
        if (foldKey(n) == foldKey(name))
            mineAlike.append(n);
    }
    for (const QByteArray& n : others) {
        if (foldKey(n) == foldKey(name))
            othersAlike.append(n);
    }
    return mineAlike.size() == 1 && othersAlike.size() == 1 ? othersAlike.front() : QByteArray();
}

// Where rel of A lands in B, name by name from the root: *paired tells
// whether every name found a partner (the path is then B's file).
QByteArray destinationIn(const QList<TestFile>& A, const QList<TestFile>& B, const QByteArray& rel,
                         bool* paired)
{
    const QList<QByteArray> parts = rel.split('/');
    // The two prefixes grow separately because a folder may be spelled differently on each side:
    // for "Sub/a" against "SUB/a" they become "Sub/" and "SUB/", and each side's names are looked
    // up under its own spelling.
    QByteArray prefixA, prefixB;
    *paired = true;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const bool file = i == parts.size() - 1;
        QByteArray partner;
        // After one name without a partner the search stops for good: the folder then does not
        // exist in B, so nothing below it can pair either.
        if (*paired)
            partner = partnerName(namesBelow(A, prefixA, file), namesBelow(B, prefixB, file), parts[i]);
        if (partner.isEmpty())
            *paired = false;
        prefixA += parts[i] + (file ? "" : "/");
        // A partner's spelling wins; without one the name keeps A's spelling. A new file in "Sub/"
        // therefore goes to "SUB/" when B has that folder, while an unmatched folder is carried
        // over under its own name.
        prefixB += (partner.isEmpty() ? parts[i] : partner) + (file ? "" : "/");
    }
    return prefixB;
}

// Avoids a doubled slash for roots such as "/" or "/src/", so "/" and "a" give "/a".
QByteArray joinRoot(const QByteArray& root, const QByteArray& rel)
{
    return root.endsWith('/') ? root + rel : root + '/' + rel;
}

// For a file directly in the file system root, such as "/a", the slash is at 0 and the parent is
// the empty string, not "/". The expected rows of the tests use the same form.
QByteArray parentOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray() : path.left(slash);
}

// The expected content of a result row. The reference fills it by position, so the order of the
// fields must stay as the initialisers in referenceCompare have it; checked is left out there
// except for a conflict, which passes false.
struct RefRow
{
    QByteArray name, source, target;
    ResultStatus status;
    qint64 modifiedNs, sizeBytes;
    qint16 copyOrNot;
    bool destinationExisted;
    qint64 destinationModifiedNs, destinationSizeBytes;
    QByteArray nameAtDestination;
    bool checked = true;
};

// What the plain algorithm has produced so far: lists[0] stands for listView1 and lists[1] for
// listView2. One object may be carried through several entries, since the session's lists and
// totals also go on growing from one comparison to the next.
struct Reference
{
    QList<RefRow> lists[2];
    Session::ScanTotals totals;
    int openRows = 0;  // open rows of A taken up so far, over both calls
    int cancelAt = -1; // the open row at which the cancel arrives
    bool cancelled = false;
};

// Adds only when the result fits in 32 bits and otherwise leaves the total untouched, neither
// clamped nor wrapped. The sum is formed in 64 bits so that the check itself cannot overflow.
void add(qint32& total, qint64 amount)
{
    const qint64 sum = qint64(total) + amount;
    if (sum >= INT32_MIN && sum <= INT32_MAX)
        total = qint32(sum);
}

// The plain comparison: for every open row of A, its partner in B by the
// matching rule, read name by name.
void referenceCompare(Reference& ref, QList<TestFile>& A, QList<TestFile>& B, int listA, int listB,
                      const QByteArray& rootA, const QByteArray& rootB)
{
    // A cancel in the first direction must also keep the reverse direction from listing anything.
    if (ref.cancelled)
        return;
    for (TestFile& a : A) {
        // Rows done beforehand, or paired off by the call in the other direction, give no result
        // and do not count as open rows.
        if (a.done)
            continue;
        // The count is raised before the row is handled: with cancelAt 3, two open rows are
        // finished, and the third stays open and unlisted.
        if (++ref.openRows == ref.cancelAt) {
            ref.cancelled = true;
            return;
        }
        bool paired = false;
        // The destination is worked out from all the names on both sides, done or not; only the
        // search for the file itself, below, asks whether the partner is still open.
        const QByteArray destination = destinationIn(A, B, a.rel, &paired);
        const QByteArray pathA = joinRoot(rootA, a.rel);
        const QByteArray pathB = joinRoot(rootB, destination);
        TestFile* b = nullptr;
        for (TestFile& candidate : B) {
            // A partner that is already done is passed over, so b stays null and the row of A
            // comes out as a New File at that same destination.
            if (paired && !candidate.done && candidate.rel == destination)
                b = &candidate;
        }
        const QByteArray nameA = pathA.mid(pathA.lastIndexOf('/') + 1);
        if (!b) {
            ref.lists[listA].append({nameA, parentOf(pathA), parentOf(pathB), ResultStatus::NewFile,
                                     a.modifiedNs, a.sizeBytes, a.copyOrNot, false, 0, 0, nameA});
            // The totals called source always belong to the side passed as A. A caller running the
            // reverse direction has to swap the counters before and after.
            add(ref.totals.sourceFileCount, 1);
            // Sizes are rounded to the nearest KB for each file before adding: 511 bytes give 0,
            // 512 give 1 and 1536 give 2.
            add(ref.totals.sourceSizeKB, (a.sizeBytes + 512) / 1024);
        } else {
            const QByteArray pathB2 = joinRoot(rootB, b->rel);
            const QByteArray nameB = pathB2.mid(pathB2.lastIndexOf('/') + 1);
            // Equal times with different sizes go to A's list unchecked, yet still count in A's
            // totals. Equal times with equal sizes match none of the branches and leave no row at
            // all.
            if (a.modifiedNs == b->modifiedNs && a.sizeBytes != b->sizeBytes) {
                // Newer wins has no winner: the person chooses.
                ref.lists[listA].append({nameA, parentOf(pathA), parentOf(pathB), ResultStatus::Conflict,
                                         a.modifiedNs, a.sizeBytes, a.copyOrNot, true, b->modifiedNs,
                                         b->sizeBytes, nameB, false});
                add(ref.totals.sourceFileCount, 1);
                add(ref.totals.sourceSizeKB, (a.sizeBytes + 512) / 1024);
            } else if (a.modifiedNs > b->modifiedNs) {
                ref.lists[listA].append({nameA, parentOf(pathA), parentOf(pathB), ResultStatus::OverWrite,
                                         a.modifiedNs, a.sizeBytes, a.copyOrNot, true, b->modifiedNs,
                                         b->sizeBytes, nameB});
                add(ref.totals.sourceFileCount, 1);
                add(ref.totals.sourceSizeKB, (a.sizeBytes + 512) / 1024);
            } else if (a.modifiedNs < b->modifiedNs) {
                // The newer file is B's, so the row goes to the other list with the roles turned
                // round: B's name, time, size and copyOrNot describe the file, and A's file is the
                // destination.
                ref.lists[listB].append({nameB, parentOf(pathB2), parentOf(pathA), ResultStatus::OverWrite,
                                         b->modifiedNs, b->sizeBytes, b->copyOrNot, true, a.modifiedNs,
                                         a.sizeBytes, nameA});
                add(ref.totals.targetFileCount, 1);
                add(ref.totals.targetSizeKB, (b->sizeBytes + 512) / 1024);
            }
            // Marks the partner even when the two files are equal and no row was made; otherwise
            // the reverse direction would report B's file as new.
            b->done = true;
        }
        a.done = true;
    }
}

QList<TestFile> randomTable(QRandomGenerator& random)
{
    // The folders are chosen to collide: spellings that differ only in ASCII or accented case, a
    // nested pair that differs at both levels, and names that are not UTF-8, where "d\xff/" and
    // "D\xff/" fold alike but "d\xfe/" does not.
    static const QList<QByteArray> folders{"",     "sub/", "SUB/",   "sub/deep/", "Sub/Deep/",
                                           "été/", "ÉTÉ/", "d\xff/", "D\xff/",    "d\xfe/"};
    // The same idea for files. "straße" and "STRASSE" must stay two names, since ß does not fold
    // to two letters.
    static const QList<QByteArray> names{"a.txt",  "A.TXT",   "b.doc", "B.Doc", "é.txt", "É.TXT",
                                         "straße", "STRASSE", "x\xff", "X\xff", "x\xfe", "c"};
    QList<TestFile> files;
    // Gives 0 to 59 attempts, so empty tables occur too; repeated paths are skipped, which makes a
    // table shorter than its count.
    const int count = random.bounded(60);
    for (int i = 0; i < count; ++i) {
        TestFile s;
        s.rel = folders[random.bounded(folders.size())] + names[random.bounded(names.size())];
        // A folder holds a name once.
        if (std::any_of(files.begin(), files.end(), [&s](const TestFile& f) { return f.rel == s.rel; }))
            continue;
        // The times lie within four seconds, with random nanoseconds, so both directions of newer
        // come up often and many pairs differ by less than a second.
        s.modifiedNs = (1700000000 + random.bounded(4)) * Second + random.bounded(Second);
        // About one file in four may reach almost 16 GiB, beyond what 32 bits hold. The factor is
        // a qint64 so that the product is computed in 64 bits.
        s.sizeBytes = random.bounded(4) == 0 ? random.bounded(1 << 30) * qint64(16) : random.bounded(5000);
        s.copyOrNot = qint16(random.bounded(2));
        // Roughly one row in ten starts out done, to check that the comparison leaves it alone and
        // what becomes of its partner.
        s.done = random.bounded(10) == 0;
        files.append(s);
    }
    return files;
}

// The other side of a pair mostly in step with files: most of them in the
// same order, some gone, some newer, some of them under a name in another
// case, a few new ones between, and now and then two neighbours swapped.
QList<TestFile> relatedTable(const QList<TestFile>& files, QRandomGenerator& random)
{
    const QList<TestFile> extra = randomTable(random);
    QList<TestFile> related;
    // Keeps paths unique within the table, as randomTable does. It has to be asked at each
    // insertion, because extra files and upper-cased names can both run into a path already
    // present.
    auto has = [&related](const QByteArray& rel) {
        return std::any_of(related.begin(), related.end(),
                           [&rel](const TestFile& f) { return f.rel == rel; });
    };
    qsizetype nextExtra = 0;
    for (const TestFile& file : files) {
        if (random.bounded(8) == 0 && nextExtra < extra.size() && !has(extra[nextExtra].rel))
            related.append(extra[nextExtra++]);
        // About one file in six is missing on this side and should come out as new on the other.
        if (random.bounded(6) == 0)
            continue;
        TestFile copy = file;
        if (random.bounded(8) == 0) {
            const qsizetype slash = copy.rel.lastIndexOf('/');
            // Only the last part of the path changes case, and toUpper on bytes touches ASCII
            // letters only: "é.txt" becomes "é.TXT".
            copy.rel = copy.rel.left(slash + 1) + copy.rel.mid(slash + 1).toUpper();
        }
        // A quarter of the files move two seconds forwards or back. The rest keep their exact time
        // and size, which gives pairs that need no row; independent random tables hardly ever
        // produce those.
        if (random.bounded(4) == 0)
            copy.modifiedNs += (random.bounded(2) == 0 ? 1 : -1) * 2 * Second;
        copy.done = random.bounded(10) == 0;
        if (has(copy.rel))
            continue;
        related.append(copy);
        // Swapping neighbours breaks the common order slightly, so a comparison that expects both
        // sides to run in step has to recover from it.
        if (related.size() >= 2 && random.bounded(10) == 0)
            related.swapItemsAt(related.size() - 1, related.size() - 2);
    }
    return related;
}

} // namespace

// Each test gets a fresh session from init(), fills tables, runs the real comparison and checks
// the session's lists and totals, either against written-out rows or against the reference.
// m_session and m_host come from the fixture; a test sets m_host->onYield to act or look at the
// moments when the comparison gives way.
class CompareTest : public QObject, public SessionFixture
{
    Q_OBJECT
public:
    // Qt Test calls initMain before it creates the application object, so the isolation is in
    // place before anything else of the test runs.
    static void initMain() { TestEnvironment::isolate(); }

private:
    // An entry's comparison, as the scan runs it.
    void compareEntry(FileTable& source, FileTable& target, const QByteArray& sourceRoot,
                      const QByteArray& targetRoot)
    {
        CompareTables(*m_session, source, target, sourceRoot, targetRoot);
    }

    // Checks each field of each row, in order, and then the totals. A failed QCOMPARE returns only
    // from this helper, not from the test calling it, so statements after the call still run.
    void compareWithReference(const Reference& ref)
    {
        ResultListModel* lists[2] = {&m_session->listView1(), &m_session->listView2()};
        for (int l = 0; l < 2; ++l) {
            // The lengths are compared first, so the loop cannot ask for a reference row that is
            // not there.
            QCOMPARE(lists[l]->count(), ref.lists[l].size());
            for (int i = 0; i < lists[l]->count(); ++i) {
                const ResultRow& got = lists[l]->row(i + 1);
                const RefRow& want = ref.lists[l][i];
                QCOMPARE(got.name, want.name);
                QCOMPARE(got.sourceFolder, want.source);
                QCOMPARE(got.targetFolder, want.target);
                QCOMPARE(got.status, want.status);
                QCOMPARE(got.modifiedNs, want.modifiedNs);
                QCOMPARE(got.sizeBytes, want.sizeBytes);
                QCOMPARE(got.sizeKB, (want.sizeBytes + 512) / 1024);
                QCOMPARE(got.copyOrNot, want.copyOrNot);
                QCOMPARE(got.destinationExisted, want.destinationExisted);
                QCOMPARE(got.destinationModifiedNs, want.destinationModifiedNs);
                QCOMPARE(got.destinationSizeBytes, want.destinationSizeBytes);
                QCOMPARE(got.nameAtDestination(), want.nameAtDestination);
                QCOMPARE(got.checked, want.checked);
            }
        }
        const Session::ScanTotals& t = m_session->totals();
        QCOMPARE(t.sourceFileCount, ref.totals.sourceFileCount);
        QCOMPARE(t.sourceSizeKB, ref.totals.sourceSizeKB);
        QCOMPARE(t.targetFileCount, ref.totals.targetFileCount);
        QCOMPARE(t.targetSizeKB, ref.totals.targetSizeKB);
    }

private Q_SLOTS:
    // To the step both file systems keep; on FAT (a 2-second step) times
    // closer than one step are the same, since a copy there keeps its
    // source's time rounded; FAT and exFAT hold 1980 to 2107 only.
    void newerOfTwoTimes_data()
    {
        QTest::addColumn<qint64>("a");
        QTest::addColumn<qint64>("b");
        QTest::addColumn<qint64>("step");
        QTest::addColumn<bool>("dosRange");
        QTest::addColumn<int>("newer");
        constexpr qint64 S = 1000000000;
        // The column newer is the expected sign: 1 when a is newer, -1 when b is, 0 when they
        // count as the same. Here 10.9 s and 10 s share the whole second 10.
        QTest::newRow("same second, to the second") << 10 * S + 900000000 << 10 * S << S << false << 0;
        QTest::newRow("same second, to the nanosecond")
            << 10 * S + 900000000 << 10 * S << qint64(1) << false << 1;
        QTest::newRow("one nanosecond") << 10 * S + 1 << 10 * S << qint64(1) << false << 1;
        // Only one nanosecond lies between the two times, but they fall in different whole
        // seconds, 11 and 10, so a counts as newer.
        QTest::newRow("next second") << 11 * S << 10 * S + 999999999 << S << false << 1;
        QTest::newRow("before 1970, same second") << -S - 1 << -S - 900000000 << S << false << 0;
        // Seconds before 1970 must round down: -1.000000001 s belongs to second -2 and -1 s to
        // second -1. Cutting towards zero would give -1 for both and lose the difference.
        QTest::newRow("before 1970, earlier second") << -S - 1 << -S << S << false << -1;
        // FAT's and exFAT's times: 2020, and the ends of what they hold (1980 to 2107).
        constexpr qint64 T = 1600000000 * S;
        QTest::newRow("exFAT's 10 ms") << T + 19999999 << T + 10000000 << qint64(10000000) << true << 0;
        // One nanosecond apart, but in the next 10 ms step: 20000000 / 10000000 is 2, while
        // 19999999 / 10000000 is 1.
        QTest::newRow("exFAT's next 10 ms") << T + 20000000 << T + 19999999 << qint64(10000000) << true << 1;
        constexpr qint64 FatEarliest = 315619200 * S; // 1980-01-02 00:00 UTC
        // The times differ by 1.55 s, less than the 2-second step, so the copy counts as the same
        // age as its source.
        QTest::newRow("FAT, rounded copy") << T + 11 * S + 550000000 << T + 10 * S << 2 * S << true << 0;
        QTest::newRow("FAT, just under a step") << T + 10 * S << T + 11 * S + 999999999 << 2 * S << true << 0;
        QTest::newRow("FAT, a real change") << T + 13 * S << T + 10 * S << 2 * S << true << 1;
        // Exactly one step of 2 s is already a difference; just under it, as in the row with
        // 1.999999999 s, is not.
        QTest::newRow("FAT, older by a step") << T + 10 * S << T + 12 * S << 2 * S << true << -1;
        QTest::newRow("FAT, a 1975 file and its copy there")
            << 170812800 * S << FatEarliest << 2 * S << true << 0;
        // Both times lie before the earliest the file system can hold, so copies of the two would
        // carry the same time and neither is newer.
        QTest::newRow("FAT, two times before 1980") << qint64(0) << 170812800 * S << 2 * S << true << 0;
        QTest::newRow("FAT, 1975 and a day after FAT's first")
            << 170812800 * S << FatEarliest + 86400 * S << 2 * S << true << -1;
        QTest::newRow("FAT, beyond 2107 and its copy there")
            << 4500000000 * S << 4354646400 * S << 2 * S << true << 0;
        QTest::newRow("exFAT, 1975 and its copy there") << 170812800 * S << FatEarliest << S << true << 0;
        // The same two times as in the FAT row, but without dosRange they are not pulled to a
        // common earliest time, and 1970 is older.
        QTest::newRow("not FAT: 1970 and 1975 stay apart") << qint64(0) << 170812800 * S << S << false << -1;
    }

    void newerOfTwoTimes()
    {
        QFETCH(qint64, a);
        QFETCH(qint64, b);
        QFETCH(qint64, step);
        QFETCH(bool, dosRange);
        QFETCH(int, newer);
        QCOMPARE(NewerOf(a, b, {step, dosRange}), newer);
        // Exchanging the two times must turn the sign round exactly, so that both directions of a
        // comparison agree on which file wins.
        QCOMPARE(NewerOf(b, a, {step, dosRange}), -newer);
    }

    // Runs before each test and each of its data rows, so lists, totals, marks and a cancel
    // request never carry over from one case to the next.
    void init() { startSession(ResultColumns::NotMade); }

    void cleanup() { stopSession(); }

    // The last two columns hold the full expected lists in the form shortRows() gives. The target
    // root is not a column: situations() always uses "/tgt".
    void situations_data()
    {
        QTest::addColumn<QStringList>("source");
        QTest::addColumn<QStringList>("target");
        QTest::addColumn<QByteArray>("sourceRoot");
        QTest::addColumn<QStringList>("listView1");
        QTest::addColumn<QStringList>("listView2");
        QTest::newRow("source only") << QStringList{"a.txt@10"} << QStringList{} << QByteArray("/src")
                                     << QStringList{"a.txt|/src|/tgt|New File"} << QStringList{};
        QTest::newRow("target only") << QStringList{} << QStringList{"a.txt@10"} << QByteArray("/src")
                                     << QStringList{} << QStringList{"a.txt|/tgt|/src|New File"};
        QTest::newRow("source newer")
            << QStringList{"sub/a.txt@11"} << QStringList{"sub/a.txt@10"} << QByteArray("/src")
            << QStringList{"a.txt|/src/sub|/tgt/sub|OverWrite"} << QStringList{};
        QTest::newRow("target newer")
            << QStringList{"sub/a.txt@10"} << QStringList{"sub/a.txt@11"} << QByteArray("/src")
            << QStringList{} << QStringList{"a.txt|/tgt/sub|/src/sub|OverWrite"};
        // Times to the nanosecond (as ext4 keeps them).
        QTest::newRow("same second") << QStringList{"a.txt@10.1"} << QStringList{"a.txt@10.9"}
                                     << QByteArray("/src") << QStringList{}
                                     << QStringList{"a.txt|/tgt|/src|OverWrite"};
        QTest::newRow("same time") << QStringList{"a.txt@10.9"} << QStringList{"a.txt@10.9"}
                                   << QByteArray("/src") << QStringList{} << QStringList{};
        QTest::newRow("one second apart")
            << QStringList{"a.txt@10.9"} << QStringList{"a.txt@11.0"} << QByteArray("/src") << QStringList{}
            << QStringList{"a.txt|/tgt|/src|OverWrite"};
        QTest::newRow("case only, source newer")
            << QStringList{"Report.DOC@11"} << QStringList{"report.doc@10"} << QByteArray("/src")
            << QStringList{"Report.DOC|/src|/tgt|OverWrite"} << QStringList{};
        QTest::newRow("case only, target newer")
            << QStringList{"Report.DOC@10"} << QStringList{"report.doc@11"} << QByteArray("/src")
            << QStringList{} << QStringList{"report.doc|/tgt|/src|OverWrite"};
        // The row goes to the spelling the other side has.
        QTest::newRow("folder case") << QStringList{"Sub/a@11"} << QStringList{"SUB/a@10"}
                                     << QByteArray("/src") << QStringList{"a|/src/Sub|/tgt/SUB|OverWrite"}
                                     << QStringList{};
        QTest::newRow("folder on the source only")
            << QStringList{"new/x@1", "new/deeper/y@1"} << QStringList{"other@1"} << QByteArray("/src")
            << QStringList{"x|/src/new|/tgt/new|New File", "y|/src/new/deeper|/tgt/new/deeper|New File"}
            << QStringList{"other|/tgt|/src|New File"};
        // "a.txt" takes its exact namesake, which is newer (11 against 10), giving the OverWrite
        // in listView2. "A.TXT" folds like it but has a twin on its own side, so it finds no
        // partner and is new.
        QTest::newRow("two source files of one path")
            << QStringList{"a.txt@10", "A.TXT@12"} << QStringList{"a.txt@11"} << QByteArray("/src")
            << QStringList{"A.TXT|/src|/tgt|New File"} << QStringList{"a.txt|/tgt|/src|OverWrite"};
        // Twins pair only with an exact namesake: each travels under its own name.
        QTest::newRow("two target files of one path")
            << QStringList{"a.txt@12"} << QStringList{"A.txt@11", "a.TXT@13"} << QByteArray("/src")
            << QStringList{"a.txt|/src|/tgt|New File"}
            << QStringList{"A.txt|/tgt|/src|New File", "a.TXT|/tgt|/src|New File"};
        // "d" pairs with "d" by exact name, and 12 beats 11. "D" has no exact namesake and folds
        // like two folders on its own side, so its file goes to a new "/src/D" instead of into
        // "/src/d".
        QTest::newRow("twin folders, one exact")
            << QStringList{"d/a@12"} << QStringList{"d/a@11", "D/a@13"} << QByteArray("/src")
            << QStringList{"a|/src/d|/tgt/d|OverWrite"} << QStringList{"a|/tgt/D|/src/D|New File"};
        // Each name here has exactly one look-alike on the other side, so any folding that went
        // further than one-to-one case pairs would join them and show up as missing New File rows.
        QTest::newRow("look-alike names stay apart")
            << QStringList{"straße@1", "ﬁle@1", "sınır@1", "ſun@1"}
            << QStringList{"strasse@2", "file@2", "sinir@2", "sun@2"} << QByteArray("/src")
            << QStringList{"straße|/src|/tgt|New File", "ﬁle|/src|/tgt|New File", "sınır|/src|/tgt|New File",
                           "ſun|/src|/tgt|New File"}
            << QStringList{"strasse|/tgt|/src|New File", "file|/tgt|/src|New File",
                           "sinir|/tgt|/src|New File", "sun|/tgt|/src|New File"};
        // For "/a" the source folder is the empty text before the slash, and "/d/b" must not come
        // out with a doubled slash.
        QTest::newRow("file system root")
            << QStringList{"a@11", "d/b@1"} << QStringList{} << QByteArray("/")
            << QStringList{"a||/tgt|New File", "b|/d|/tgt/d|New File"} << QStringList{};
        QTest::newRow("root with a trailing slash")
            << QStringList{"d/a@11"} << QStringList{} << QByteArray("/src/")
            << QStringList{"a|/src/d|/tgt/d|New File"} << QStringList{};
        // ListView2: newer target copies in the order of their source partners,
        // then the target-only files in target order.
        QTest::newRow("order of the target list")
            << QStringList{"b@10", "a@10", "s@5"} << QStringList{"c@1", "a@11", "b@11", "s@5"}
            << QByteArray("/src") << QStringList{}
            << QStringList{"b|/tgt|/src|OverWrite", "a|/tgt|/src|OverWrite", "c|/tgt|/src|New File"};
        QTest::newRow("empty tables")
            << QStringList{} << QStringList{} << QByteArray("/src") << QStringList{} << QStringList{};
    }

    void situations()
    {
        QFETCH(QStringList, source);
        QFETCH(QStringList, target);
        QFETCH(QByteArray, sourceRoot);
        QFETCH(QStringList, listView1);
        QFETCH(QStringList, listView2);
        FileTable s = tableOf(filesOf(source));
        FileTable t = tableOf(filesOf(target));
        compareEntry(s, t, sourceRoot, "/tgt");
        QCOMPARE(shortRows(m_session->listView1()), listView1);
        QCOMPARE(shortRows(m_session->listView2()), listView2);
        const Session::ScanTotals& totals = m_session->totals();
        // The counts equal the list lengths because each listed file counts once, for the side it
        // comes from; the KB totals do so only because filesOf() makes each file 1 KB.
        QCOMPARE(totals.sourceFileCount, listView1.size());
        QCOMPARE(totals.sourceSizeKB, listView1.size());
        QCOMPARE(totals.targetFileCount, listView2.size());
        QCOMPARE(totals.targetSizeKB, listView2.size());
        // Once a comparison has run to its end, every row of both tables is done, including equal
        // pairs that appear in no list.
        for (size_t i = 0; i < s.count(); ++i)
            QVERIFY(s.Done(i));
        for (size_t i = 0; i < t.count(); ++i)
            QVERIFY(t.Done(i));
    }

    void rowCarriesWhatTheScanSaw()
    {
        // The folder is "d" on one side and "D" on the other, and the two pair by case. copyOrNot
        // is 0 for all source files and 1 for all target files, so a row shows which side its
        // value was taken from.
        FileTable s = tableOf({{"d/new.bin", 20 * Second + 5, 1536, 0, false},
                               {"d/old.bin", 30 * Second + 7, 2048, 0, false},
                               {"d/back.bin", 40 * Second, 511, 0, false}});
        FileTable t =
            tableOf({{"D/old.bin", 29 * Second, 100, 1, false}, {"D/BACK.BIN", 41 * Second, 512, 1, false}});
        compareEntry(s, t, "/s", "/t");
        const ResultListModel& lv1 = m_session->listView1();
        QCOMPARE(lv1.count(), 2);
        const ResultRow& created = lv1.row(1);
        QCOMPARE(created.name, QByteArray("new.bin"));
        QCOMPARE(created.modifiedNs, 20 * Second + 5);
        QCOMPARE(created.sizeBytes, qint64(1536));
        // 1536 bytes are 1.5 KB, and (1536 + 512) / 1024 is 2.
        QCOMPARE(created.sizeKB, qint64(2));
        QCOMPARE(created.copyOrNot, qint16(0));
        QVERIFY(created.checked);
        QVERIFY(!created.destinationExisted);
        const ResultRow& replacing = lv1.row(2);
        QCOMPARE(replacing.status, ResultStatus::OverWrite);
        QVERIFY(replacing.destinationExisted);
        QCOMPARE(replacing.destinationModifiedNs, 29 * Second);
        QCOMPARE(replacing.destinationSizeBytes, qint64(100));
        const ResultRow& back = m_session->listView2().row(1);
        QCOMPARE(back.name, QByteArray("BACK.BIN"));
        // Each folder of the row keeps its own side's spelling, "D" where the file comes from and
        // "d" where it goes.
        QCOMPARE(back.sourceFolder, QByteArray("/t/D"));
        QCOMPARE(back.targetFolder, QByteArray("/s/d"));
        // Paired ignoring case, it goes over the source's own spelling.
        QCOMPARE(back.nameAtDestination(), QByteArray("back.bin"));
        QCOMPARE(back.copyOrNot, qint16(1));
        QCOMPARE(back.sizeKB, qint64(1));
        // The destination of this row is the source's back.bin, so its 40 s and 511 bytes are
        // expected here, not the values of the file being copied.
        QCOMPARE(back.destinationModifiedNs, 40 * Second);
        QCOMPARE(back.destinationSizeBytes, qint64(511));
        // new.bin and old.bin give 2 KB each, as (1536 + 512) / 1024 and (2048 + 512) / 1024 are
        // both 2.
        QCOMPARE(m_session->totals().sourceSizeKB, 2 + 2);
        QCOMPARE(m_session->totals().targetSizeKB, 1);
    }

    void sameAsPlainAlgorithmOnRandomTables_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<bool>("yieldAlways");
        QTest::addColumn<bool>("related");
        for (quint32 seed = 1; seed <= 40; ++seed) {
            // Each seed runs twice, on unrelated and on related tables, and even seeds use the
            // interval that yields as often as possible, since yielding must not change the
            // result.
            QTest::addRow("seed %u", seed) << seed << (seed % 2 == 0) << false;
            QTest::addRow("seed %u, sides mostly in step", seed) << seed << (seed % 2 == 0) << true;
        }
    }

    void sameAsPlainAlgorithmOnRandomTables()
    {
        QFETCH(quint32, seed);
        QFETCH(bool, yieldAlways);
        QFETCH(bool, related);
        m_session->setYieldInterval(yieldAlways ? 0 : 1000000);
        QRandomGenerator random(seed);
        Reference ref;
        // Three entries go through one session and one Reference, so rows and totals have to add
        // up across entries in the right order.
        for (int entry = 0; entry < 3; ++entry) {
            QList<TestFile> a = randomTable(random);
            QList<TestFile> b = related ? relatedTable(a, random) : randomTable(random);
            // The tables must be built before the reference runs, because referenceCompare sets
            // the done flags in a and b.
            FileTable s = tableOf(a);
            FileTable t = tableOf(b);
            // One root ends in a slash and the other does not, which covers both ways of joining
            // paths.
            compareEntry(s, t, "/src/", "/tgt");
            referenceCompare(ref, a, b, 0, 1, "/src/", "/tgt");
            // The reverse call treats b as the source side, so its totals must stand in the source
            // fields meanwhile; the second pair of swaps puts them back.
            std::swap(ref.totals.sourceFileCount, ref.totals.targetFileCount);
            std::swap(ref.totals.sourceSizeKB, ref.totals.targetSizeKB);
            // After the first call every row of a is done, so this one finds no open partner and
            // lists each file of b that is still open as new.
            referenceCompare(ref, b, a, 1, 0, "/tgt", "/src/");
            std::swap(ref.totals.sourceFileCount, ref.totals.targetFileCount);
            std::swap(ref.totals.sourceSizeKB, ref.totals.targetSizeKB);
            for (qsizetype i = 0; i < a.size(); ++i)
                QCOMPARE(s.Done(size_t(i)), a[i].done);
            for (qsizetype i = 0; i < b.size(); ++i)
                QCOMPARE(t.Done(size_t(i)), b[i].done);
        }
        compareWithReference(ref);
    }

    // Each recorded path is found at the row of that very path, whatever the
    // order of the record, and no other row is taken for a recorded file.
    void recordPlacesAreTheRowsOfTheRecordedPaths_data()
    {
        QTest::addColumn<quint32>("seed");
        for (quint32 seed = 1; seed <= 40; ++seed)
            QTest::addRow("seed %u", seed) << seed;
    }

    void recordPlacesAreTheRowsOfTheRecordedPaths()
    {
        QFETCH(quint32, seed);
        QRandomGenerator random(seed);
        const QList<TestFile> files = randomTable(random);
        const FileTable table = tableOf(files);
        // Mostly the table's own order, as a record written after a run.
        QList<TestFile> recorded = relatedTable(files, random);
        // In about one seed in four the record is shuffled, so finding the places may not depend
        // on both sides having the same order.
        if (random.bounded(4) == 0)
            std::shuffle(recorded.begin(), recorded.end(), random);
        // Only the paths matter here, so each record gets the same values. The view passed in
        // points into recorded, which stays unchanged for the rest of the test.
        RecordTable record;
        for (const TestFile& file : recorded)
            record.add(std::string_view(file.rel.constData(), size_t(file.rel.size())), {1, 0}, {1, 0});

        const RecordPlaces places = PlacesInTable(table, record);
        QCOMPARE(places.recordOfRow.size(), size_t(files.size()));
        QCOMPARE(places.found.size(), size_t(recorded.size()));
        for (qsizetype row = 0; row < files.size(); ++row) {
            // The paths must agree byte for byte, unlike in the comparison: a record whose name
            // relatedTable upper-cased does not belong to the old spelling's row. Paths in
            // recorded are unique, so at most one index fits.
            const qsizetype i = std::find_if(recorded.begin(), recorded.end(),
                                             [&](const TestFile& f) { return f.rel == files[row].rel; }) -
                                recorded.begin();
            const uint32_t want = i == recorded.size() ? NoRecord : uint32_t(i);
            QCOMPARE(places.recordOfRow[size_t(row)], want);
        }
        // Looks from the record's side: found must be set for exactly those records whose path has
        // a row, including records of files the table does not hold.
        for (qsizetype i = 0; i < recorded.size(); ++i) {
            const bool inTable = std::any_of(files.begin(), files.end(),
                                             [&](const TestFile& f) { return f.rel == recorded[i].rel; });
            QCOMPARE(bool(places.found[size_t(i)]), inTable);
        }
    }

    void cancelStopsBeforeTheNextOpenRow_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<int>("cancelAt");
        // Cancels come at open rows 3, 6 and so on up to 30. When the tables have fewer open rows,
        // the cancel never arrives and the comparison simply runs to its end.
        for (quint32 seed = 1; seed <= 10; ++seed)
            QTest::addRow("seed %u", seed) << seed << int(seed * 3);
    }

    void cancelStopsBeforeTheNextOpenRow()
    {
        QFETCH(quint32, seed);
        QFETCH(int, cancelAt);
        QRandomGenerator random(seed);
        QList<TestFile> a = randomTable(random);
        QList<TestFile> b = randomTable(random);
        FileTable s = tableOf(a);
        FileTable t = tableOf(b);
        // Every open row of A yields once: the cancel arrives at the given one.
        m_host->onYield = [this, cancelAt](int yields) {
            if (yields == cancelAt)
                m_session->setCancelRequested(true);
        };
        compareEntry(s, t, "/src", "/tgt");
        Reference ref;
        // The reference counts open rows across both directions, as the yields do, so the same
        // number names the same row in both.
        ref.cancelAt = cancelAt;
        referenceCompare(ref, a, b, 0, 1, "/src", "/tgt");
        std::swap(ref.totals.sourceFileCount, ref.totals.targetFileCount);
        std::swap(ref.totals.sourceSizeKB, ref.totals.targetSizeKB);
        referenceCompare(ref, b, a, 1, 0, "/tgt", "/src");
        std::swap(ref.totals.sourceFileCount, ref.totals.targetFileCount);
        std::swap(ref.totals.sourceSizeKB, ref.totals.targetSizeKB);
        compareWithReference(ref);
        // Covers the runs in which the cancel was never reached: the request must then be unset,
        // just as ref.cancelled is still false.
        QCOMPARE(m_session->cancelRequested(), ref.cancelled);
    }

    void cancelledBeforeItStartsDoesNothing()
    {
        FileTable s = tableOf(filesOf({"a@1"}));
        FileTable t = tableOf(filesOf({"a@2"}));
        m_session->setCancelRequested(true);
        compareEntry(s, t, "/s", "/t");
        // Without the cancel, the newer target file (2 against 1) would stand here.
        QCOMPARE(m_session->listView2().count(), 0);
        QVERIFY(!s.Done(0));
        QVERIFY(!t.Done(0));
    }

    void totalsThatWouldOverflowStayAsTheyWere()
    {
        Session::ScanTotals& totals = m_session->totals();
        // The session's own totals are set close to the limit before the comparison, which then
        // adds to them.
        totals.sourceFileCount = INT32_MAX;
        totals.sourceSizeKB = INT32_MAX - 1;
        // "a" adds 2 KB to INT32_MAX - 1 and does not fit, so the total stays. "huge" is 2^42
        // bytes, or 2^32 KB, and is left out as well. "b" rounds to 1 KB, which still fits and
        // gives INT32_MAX exactly.
        FileTable s = tableOf({{"a", Second, 2048, 1, false},
                               {"huge", Second, qint64(1) << 42, 1, false},
                               {"b", Second, 512, 1, false}});
        FileTable t;
        CompareTables(*m_session, s, t, "/s", "/t");
        // A file that no longer fits in the totals must still get its row.
        QCOMPARE(m_session->listView1().count(), 3);
        QCOMPARE(totals.sourceFileCount, INT32_MAX);
        QCOMPARE(totals.sourceSizeKB, INT32_MAX);
    }

    void fileIconsFollowTheMarkRowByRow()
    {
        FileTable s = tableOf(filesOf({"a@1", "b@1", "c@1"}));
        FileTable t;
        m_host->onYield = [this](int yields) {
            // The second yield comes after the first row is made and before the second, so only
            // the first row keeps its icon: the mark has to be read anew for each row.
            if (yields == 2) {
                Session::ViewMarks marks = m_session->marks();
                marks.showFileIcons = false;
                m_session->setMarks(marks);
            }
        };
        CompareTables(*m_session, s, t, "/s", "/t");
        const ResultListModel& lv1 = m_session->listView1();
        QCOMPARE(lv1.count(), 3);
        QVERIFY(lv1.hasIcon(1));
        QVERIFY(!lv1.hasIcon(2));
        QVERIFY(!lv1.hasIcon(3));
    }

    void rowsReachTheListBeforeEachYield()
    {
        FileTable s = tableOf(filesOf({"a@1", "b@1", "c@1"}));
        FileTable t;
        QList<int> seen;
        m_host->onYield = [this, &seen](int) { seen.append(m_session->listView1().count()); };
        CompareTables(*m_session, s, t, "/s", "/t");
        // The yield comes before each row is handled, so the list holds 0, 1 and then 2 rows. Rows
        // gathered and added only at the end would show 0 each time.
        QCOMPARE(seen, (QList<int>{0, 1, 2}));
        QCOMPARE(m_session->listView1().count(), 3);
    }

    // With the window's interval the clock is read every so many rows, not at
    // every row: a long comparison still gives the window its turns, and the
    // rows each turn shows are whole.
    void longComparisonYieldsAtItsInterval()
    {
        FileTable s;
        FileTable t;
        constexpr int Rows = 100000;
        for (int i = 0; i < Rows; ++i) {
            // 1000 folders of 100 files each, with the same paths on both sides, so all files pair
            // up.
            const QByteArray rel = "f" + QByteArray::number(i / 100) + "/n" + QByteArray::number(i);
            s.addRow(rel, 2000 * Second, 1024, 1);
            // Every tenth file is newer on the source side.
            t.addRow(rel, (i % 10 == 0 ? 1000 : 2000) * Second, 1024, 1);
        }
        m_session->setYieldInterval(1);
        QList<int> seen;
        m_host->onYield = [this, &seen](int) { seen.append(m_session->listView1().count()); };
        compareEntry(s, t, "/s", "/t");
        // Only the 10000 files whose target copy is older leave a row; the others agree in time
        // and size.
        QCOMPARE(m_session->listView1().count(), Rows / 10);
        QCOMPARE(m_session->listView2().count(), 0);
        // Ensures seen is not empty before last() is called below.
        QVERIFY2(seen.size() >= 2, qPrintable(QString::number(seen.size())));
        // The list may only grow from one turn to the next.
        QVERIFY(std::is_sorted(seen.begin(), seen.end()));
        // At the last turn rows were still to come, so the turns were given during the work and
        // not just at its end.
        QVERIFY(seen.last() < Rows / 10);
    }

    void parentFolderAndName_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("parent");
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("nested") << QByteArray("/a/b/c.txt") << QByteArray("/a/b") << QByteArray("c.txt");
        // A file in the root has an empty parent, the same as a path without a slash; the empty
        // folder text of the "file system root" case above has this form.
        QTest::newRow("in the root") << QByteArray("/c.txt") << QByteArray() << QByteArray("c.txt");
        QTest::newRow("no slash") << QByteArray("c.txt") << QByteArray() << QByteArray("c.txt");
    }

    void parentFolderAndName()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, parent);
        QFETCH(QByteArray, name);
        QCOMPARE(ParentFolder(path), parent);
        QCOMPARE(NameFromPath(path), name);
    }
};

// The test needs no window, so it runs with a core application only. The generated .moc is
// included below because the Q_OBJECT class is declared in this .cpp and not in a header.
QTEST_GUILESS_MAIN(CompareTest)
#include "tst_compare.moc"
