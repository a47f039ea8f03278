// The two-way rule against a model of what a person does. A seeded generator
// makes random edits on both sides of a pair with sync memory on and versions
// kept (create, edit later or within the same second, delete, rename a file
// or a folder, change only the letter case of a name, put a folder where a
// file was, touch without change), then synchronises through velmora-cli, run
// after run. After each run:
//   - every file content either side held before the run is still on a side
//     or among the versions;
//   - the exit code says whether anything was left (errors, conflicts,
//     skipped entries, notices), and the counts and lists of the report
//     match the files the run created, replaced, renamed and removed;
//   - a run that left nothing leaves both sides equal, and a scan right
//     after it lists nothing.
// VELMORA_MODEL_SEEDS (300), VELMORA_MODEL_FIRST_SEED (1) and
// VELMORA_MODEL_ROUNDS (5) set the campaign; every fault names its seed and
// round, and the seed alone makes it again.
#include "TempTree.h"
#include "TestEnvironment.h"
#include "cli/CommandLineTool.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <cstdio>
#include <fcntl.h>
#include <map>
#include <random>
#include <set>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 Second = 1000000000;
constexpr qint64 Start = qint64(1577836800) * Second; // 2020-01-01

struct Facts
{
    QByteArray content;
    qint64 modifiedNs = 0;
    bool operator==(const Facts&) const = default;
};
using Files = std::map<QByteArray, Facts>; // by path below the side

int environmentNumber(const char* name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

bool isDirectory(const QByteArray& path)
{
    struct stat st
    {
    };
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const QByteArray& path)
{
    struct stat st
    {
    };
    return ::lstat(path.constData(), &st) == 0;
}

// The files below folder, by path below root; with skipOwn, the program's own
// versions folder and mark at the top are left out.
void collect(const QByteArray& root, const QByteArray& relative, bool skipOwn, Files* files)
{
    const QByteArray folder = relative.isEmpty() ? root : root + '/' + relative;
    const QStringList names =
        QDir(QFile::decodeName(folder))
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString& text : names) {
        const QByteArray name = QFile::encodeName(text);
        if (skipOwn && relative.isEmpty() && (name == ".velmora-versions" || name == ".velmora-root"))
            continue;
        const QByteArray path = relative.isEmpty() ? name : relative + '/' + name;
        const QByteArray full = root + '/' + path;
        if (isDirectory(full)) {
            collect(root, path, skipOwn, files);
            continue;
        }
        struct stat st
        {
        };
        QFile file(QFile::decodeName(full));
        if (::lstat(full.constData(), &st) != 0 || !file.open(QIODevice::ReadOnly))
            continue;
        (*files)[path] = {file.readAll(), qint64(st.st_mtim.tv_sec) * Second + st.st_mtim.tv_nsec};
    }
}

Files filesOf(const QByteArray& side)
{
    Files files;
    collect(side, {}, true, &files);
    return files;
}

std::multiset<QByteArray> versionsOf(const QByteArray& side)
{
    Files kept;
    if (isDirectory(side + "/.velmora-versions"))
        collect(side + "/.velmora-versions", {}, false, &kept);
    std::multiset<QByteArray> contents;
    for (const auto& [path, facts] : kept)
        contents.insert(facts.content);
    return contents;
}

// The command-line tool in this process, its output caught: the exit code
// and the JSON document it printed.
struct ToolRun
{
    int exitCode = -1;
    QJsonObject json;
    QByteArray err;
};

QByteArray readAll(int fd)
{
    QByteArray all;
    ::lseek(fd, 0, SEEK_SET);
    char buffer[65536];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        all.append(buffer, n);
    return all;
}

ToolRun runTool(const QStringList& arguments)
{
    std::fflush(stdout);
    std::fflush(stderr);
    const int out = ::memfd_create("out", MFD_CLOEXEC);
    const int err = ::memfd_create("err", MFD_CLOEXEC);
    const int savedOut = ::dup(1);
    const int savedErr = ::dup(2);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ToolRun run;
    run.exitCode = RunCommandLineTool(QStringList{QStringLiteral("velmora-cli")} + arguments);
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(savedOut, 1);
    ::dup2(savedErr, 2);
    ::close(savedOut);
    ::close(savedErr);
    run.json = QJsonDocument::fromJson(readAll(out)).object();
    run.err = readAll(err);
    ::close(out);
    ::close(err);
    return run;
}

QStringList texts(const QJsonObject& json, const char* key)
{
    QStringList found;
    for (const QJsonValue& value : json.value(QLatin1String(key)).toArray())
        found << (value.isString() ? value.toString()
                                   : QString::fromUtf8(QJsonDocument(value.toObject()).toJson()));
    return found;
}

QByteArray folded(const QByteArray& path)
{
    return path.toLower();
}

// One seed's pair and the person editing it.
class Person
{
public:
    Person(quint64 seed, const QByteArray& root) : m_random(seed), m_seed(seed), m_root(root) {}

    // One to four edits, each on a side picked at random.
    void edit(int round)
    {
        m_round = round;
        m_log.clear();
        m_clock = Start + qint64(round) * 100 * Second;
        const int edits = pick(1, 4);
        for (int i = 0; i < edits; ++i)
            editSide(pick(0, 1) == 0 ? "src" : "dst");
    }

    QString log() const { return m_log.join(QStringLiteral("; ")); }

private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    template <typename T> const T& any(const std::vector<T>& items)
    {
        return items[size_t(pick(0, int(items.size()) - 1))];
    }

    QByteArray content()
    {
        // Unique, and of a length of its own, so a change of content is one of size too, mostly.
        return "seed " + QByteArray::number(m_seed) + " round " + QByteArray::number(m_round) + " edit " +
               QByteArray::number(++m_made) + ' ' + QByteArray(pick(0, 40), 'x');
    }

    bool write(const QByteArray& path, const QByteArray& data, qint64 modifiedNs)
    {
        const qsizetype slash = path.lastIndexOf('/');
        if (!QDir().mkpath(QFile::decodeName(path.left(slash))))
            return false;
        QFile file(QFile::decodeName(path));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size())
            return false;
        file.close();
        return setTime(path, modifiedNs);
    }

    static bool setTime(const QByteArray& path, qint64 modifiedNs)
    {
        const struct timespec times[2] = {{modifiedNs / Second, modifiedNs % Second},
                                          {modifiedNs / Second, modifiedNs % Second}};
        return ::utimensat(AT_FDCWD, path.constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
    }

    // Whether name (spelled in any case) is free in the side's folder, and
    // the folder's path holds no file on the way.
    bool freeAt(const QByteArray& side, const QByteArray& relative) const
    {
        const qsizetype slash = relative.lastIndexOf('/');
        QByteArray folder = side;
        for (const QByteArray& part : relative.left(slash < 0 ? 0 : slash).split('/')) {
            if (part.isEmpty())
                continue;
            folder += '/' + part;
            if (exists(folder) && !isDirectory(folder))
                return false;
        }
        if (!isDirectory(folder))
            return true;
        const QByteArray name = relative.mid(slash + 1);
        for (const QString& there : QDir(QFile::decodeName(folder))
                                        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
            if (folded(QFile::encodeName(there)) == folded(name))
                return false;
        }
        return true;
    }

    QByteArray newPath()
    {
        static const std::vector<QByteArray> folders{"", "F/", "G/", "F/H/"};
        static const std::vector<QByteArray> names{"a.txt", "b.txt", "c.md", "d", "e.txt"};
        return any(folders) + any(names);
    }

    void note(const char* side, const QString& what)
    {
        m_log << QStringLiteral("%1 %2").arg(QLatin1String(side), what);
    }

    void editSide(const char* sideName)
    {
        const QByteArray side = m_root + '/' + sideName;
        std::vector<QByteArray> files;
        for (const auto& [path, facts] : filesOf(side)) {
            if (!path.startsWith("keep/"))
                files.push_back(path);
        }
        const int kind = files.empty() ? 0 : pick(0, 9);
        if (kind == 0 || kind == 9) {
            const QByteArray path = newPath();
            if (freeAt(side, path) && write(side + '/' + path, content(), m_clock + pick(0, 9) * Second))
                note(sideName, QStringLiteral("creates %1").arg(QString::fromUtf8(path)));
            return;
        }
        const QByteArray file = any(files);
        const QByteArray full = side + '/' + file;
        struct stat st
        {
        };
        ::lstat(full.constData(), &st);
        const qint64 modifiedNs = qint64(st.st_mtim.tv_sec) * Second + st.st_mtim.tv_nsec;
        const QString name = QString::fromUtf8(file);
        switch (kind) {
        case 1:
            write(full, content(), m_clock + pick(10, 60) * Second);
            note(sideName, QStringLiteral("edits %1").arg(name));
            break;
        case 2: {
            // Within the same second as the version before, another size. (Two
            // edits of one size at the very same nanosecond would be one file
            // by the rule of size and time, as they would be to any person's
            // tool: the nanosecond is drawn at random.)
            qint64 within = modifiedNs;
            while (within == modifiedNs)
                within = modifiedNs - modifiedNs % Second + pick(0, int(Second - 1));
            QFile old(QFile::decodeName(full));
            old.open(QIODevice::ReadOnly);
            const QByteArray before = old.readAll();
            old.close();
            write(full, before + "+" + content(), within);
            note(sideName, QStringLiteral("edits %1 within its second").arg(name));
            break;
        }
        case 3:
            ::unlink(full.constData());
            note(sideName, QStringLiteral("deletes %1").arg(name));
            break;
        case 4: {
            const QByteArray to = newPath();
            if (!freeAt(side, to))
                break;
            QDir().mkpath(QFile::decodeName(side + '/' + to.left(qMax<qsizetype>(0, to.lastIndexOf('/')))));
            if (::rename(full.constData(), (side + '/' + to).constData()) == 0)
                note(sideName, QStringLiteral("renames %1 to %2").arg(name, QString::fromUtf8(to)));
            break;
        }
        case 5: {
            // A folder of the file, renamed at the top.
            const qsizetype slash = file.indexOf('/');
            const QByteArray from = slash < 0 ? QByteArray() : file.left(slash);
            const QByteArray to = pick(0, 1) == 0 ? "K" : (from == "F" ? "G" : "F");
            if (from.isEmpty() || !freeAt(side, to))
                break;
            if (::rename((side + '/' + from).constData(), (side + '/' + to).constData()) == 0)
                note(sideName, QStringLiteral("renames folder %1 to %2")
                                   .arg(QString::fromUtf8(from), QString::fromUtf8(to)));
            break;
        }
        case 6: {
            // Only the letter case of the name.
            const qsizetype slash = file.lastIndexOf('/');
            const QByteArray base = file.mid(slash + 1);
            const QByteArray other = base == base.toLower() ? base.toUpper() : base.toLower();
            const QByteArray to = file.left(slash + 1) + other;
            if (other == base || exists(side + '/' + to))
                break;
            if (::rename(full.constData(), (side + '/' + to).constData()) == 0)
                note(sideName, QStringLiteral("renames %1 to %2").arg(name, QString::fromUtf8(to)));
            break;
        }
        case 7:
            // A folder where the file was, with a file in it.
            ::unlink(full.constData());
            if (write(full + "/inner.txt", content(), m_clock + pick(0, 9) * Second))
                note(sideName, QStringLiteral("puts a folder where %1 was").arg(name));
            break;
        case 8:
            setTime(full, m_clock + pick(61, 90) * Second);
            note(sideName, QStringLiteral("touches %1").arg(name));
            break;
        default: break;
        }
    }

    std::mt19937_64 m_random;
    quint64 m_seed;
    QByteArray m_root;
    int m_round = 0;
    qint64 m_clock = Start;
    int m_made = 0;
    QStringList m_log;
};

Files byFoldedPath(const Files& files)
{
    Files alike;
    for (const auto& [path, facts] : files)
        alike[folded(path)] = facts;
    return alike;
}

// What a side's files became in a run: files made or replaced, and removed;
// a file removed and one made of the same content under a name that folds
// alike is one rename.
struct SideChange
{
    int copies = 0;
    QStringList removed;
};

SideChange changeOf(const Files& before, const Files& after, const QByteArray& side)
{
    SideChange change;
    std::vector<QByteArray> made;
    for (const auto& [path, facts] : after) {
        const auto was = before.find(path);
        if (was == before.end())
            made.push_back(path);
        else if (!(was->second == facts))
            ++change.copies;
    }
    for (const auto& [path, facts] : before) {
        if (after.count(path))
            continue;
        const auto renamed = std::find_if(made.begin(), made.end(), [&](const QByteArray& to) {
            return folded(to) == folded(path) && after.at(to).content == facts.content;
        });
        if (renamed != made.end()) {
            made.erase(renamed);
            ++change.copies;
        } else {
            change.removed << QFile::decodeName(side + '/' + path);
        }
    }
    change.copies += int(made.size());
    return change;
}

} // namespace

class TwoWayModelTest : public QObject
{
    Q_OBJECT
public:
    static void initMain() { TestEnvironment::isolate(); }

private:
    // The faults one seed's campaign found, each naming seed and round.
    QStringList runSeed(quint64 seed, int rounds)
    {
        QStringList faults;
        TempTree tree;
        const QByteArray root = QFile::encodeName(tree.path());
        const QString profile = tree.path(QStringLiteral("model.pfl"));
        const QByteArray src = root + "/src";
        const QByteArray dst = root + "/dst";
        // Files no edit touches, so that no side ever loses most of its files.
        for (int i = 0; i < 12; ++i) {
            for (const char* side : {"src", "dst"}) {
                tree.write(QStringLiteral("%1/keep/k%2.txt").arg(QLatin1String(side)).arg(i), "kept",
                           Start / Second);
            }
        }
        if (runTool({QStringLiteral("add-entry"), profile, QStringLiteral("--source"), QFile::decodeName(src),
                     QStringLiteral("--target"), QFile::decodeName(dst)})
                    .exitCode != 0 ||
            runTool({QStringLiteral("options"), profile, QStringLiteral("--memory"), QStringLiteral("on"),
                     QStringLiteral("--keep-versions"), QStringLiteral("30")})
                    .exitCode != 0)
            return {QStringLiteral("seed %1: the profile could not be made").arg(seed)};
        Person person(seed, root);
        for (int round = 0; round < rounds; ++round) {
            person.edit(round);
            const QString where =
                QStringLiteral("seed %1 round %2 (%3)").arg(seed).arg(round).arg(person.log());
            const Files sourceBefore = filesOf(src);
            const Files targetBefore = filesOf(dst);
            const ToolRun run = runTool({QStringLiteral("sync"), profile, QStringLiteral("--json")});
            const Files sourceAfter = filesOf(src);
            const Files targetAfter = filesOf(dst);
            const QJsonObject& json = run.json;
            auto fault = [&](const QString& what) { faults << where + QStringLiteral(": ") + what; };
            if (json.isEmpty()) {
                fault(QStringLiteral("no report: ") + QString::fromUtf8(run.err));
                break;
            }

            // Nothing that was there is gone for good.
            std::multiset<QByteArray> kept = versionsOf(src);
            kept.merge(versionsOf(dst));
            for (const Files* after : {&sourceAfter, &targetAfter}) {
                for (const auto& [path, facts] : *after)
                    kept.insert(facts.content);
            }
            for (const Files* before : {&sourceBefore, &targetBefore}) {
                for (const auto& [path, facts] : *before) {
                    if (!kept.count(facts.content))
                        fault(QStringLiteral("the content of %1 is lost").arg(QString::fromUtf8(path)));
                }
            }

            // The exit code tells whether anything was left.
            const QStringList errors = texts(json, "errors");
            const QStringList conflicts = texts(json, "conflictsLeft");
            const QStringList left = errors + conflicts + texts(json, "skipped") + texts(json, "notices");
            const int expectedExit = left.isEmpty() ? 0 : 1;
            if (run.exitCode != expectedExit ||
                json.value(QStringLiteral("exitCode")).toInt() != expectedExit)
                fault(QStringLiteral("exit code %1, expected %2 (left: %3)")
                          .arg(run.exitCode)
                          .arg(expectedExit)
                          .arg(left.join(QStringLiteral(" | "))));
            if (json.value(QStringLiteral("errorCount")).toInt() != errors.size())
                fault(QStringLiteral("errorCount %1 for %2 errors")
                          .arg(json.value(QStringLiteral("errorCount")).toInt())
                          .arg(errors.size()));

            // The report counts what the run did to the files.
            const SideChange toSource = changeOf(sourceBefore, sourceAfter, src);
            const SideChange toTarget = changeOf(targetBefore, targetAfter, dst);
            const int copies = toSource.copies + toTarget.copies;
            QStringList removed = toSource.removed + toTarget.removed;
            // A file moved as its counterpart was is no deletion: it lives on at its new path.
            for (const QJsonValue& move : json.value(QStringLiteral("moved")).toArray())
                removed.removeOne(move.toObject().value(QStringLiteral("from")).toString());
            QStringList deleted = texts(json, "deleted");
            removed.sort();
            deleted.sort();
            if (json.value(QStringLiteral("filesCopied")).toInt() != copies ||
                texts(json, "copied").size() != copies)
                fault(QStringLiteral("%1 files copied said, %2 made or replaced")
                          .arg(json.value(QStringLiteral("filesCopied")).toInt())
                          .arg(copies));
            if (deleted != removed || json.value(QStringLiteral("filesDeleted")).toInt() != removed.size())
                fault(QStringLiteral("deleted %1 said, %2 removed")
                          .arg(deleted.join(u','), removed.join(u',')));

            // A run that left nothing leaves the two sides alike, and nothing to
            // do. (A name renamed in case on one side while its file changed on
            // the other keeps each side's spelling: the content travels.)
            if (left.isEmpty()) {
                const Files sourceAlike = byFoldedPath(sourceAfter);
                const Files targetAlike = byFoldedPath(targetAfter);
                if (sourceAlike != targetAlike) {
                    QStringList apart;
                    for (const auto& [path, facts] : sourceAlike) {
                        if (!targetAlike.count(path) || !(targetAlike.at(path) == facts))
                            apart << QString::fromUtf8(path);
                    }
                    for (const auto& [path, facts] : targetAlike) {
                        if (!sourceAlike.count(path))
                            apart << QString::fromUtf8(path);
                    }
                    fault(QStringLiteral("the sides differ after a clean run: ") + apart.join(u','));
                }
                const ToolRun again = runTool({QStringLiteral("scan"), profile, QStringLiteral("--json")});
                const int listed = int(again.json.value(QStringLiteral("sourceFiles")).toArray().size() +
                                       again.json.value(QStringLiteral("targetFiles")).toArray().size());
                if (listed != 0 || again.exitCode != 0)
                    fault(QStringLiteral("a scan after a clean run lists %1 files, exit %2")
                              .arg(listed)
                              .arg(again.exitCode));
            }
        }
        return faults;
    }

private Q_SLOTS:
    void randomEditsOnBothSidesLoseNothing()
    {
        const int seeds = environmentNumber("VELMORA_MODEL_SEEDS", 300);
        const int first = environmentNumber("VELMORA_MODEL_FIRST_SEED", 1);
        const int rounds = environmentNumber("VELMORA_MODEL_ROUNDS", 5);
        QStringList faults;
        QList<int> faultySeeds;
        for (int seed = first; seed < first + seeds; ++seed) {
            const QStringList found = runSeed(quint64(seed), rounds);
            if (!found.isEmpty())
                faultySeeds << seed;
            faults += found;
        }
        QStringList seedTexts;
        for (const int seed : faultySeeds)
            seedTexts << QString::number(seed);
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 of %2 seeds found faults (%3):\n")
                                                  .arg(faultySeeds.size())
                                                  .arg(seeds)
                                                  .arg(seedTexts.join(u' ')) +
                                              faults.mid(0, 40).join(u'\n')));
    }
};

QTEST_GUILESS_MAIN(TwoWayModelTest)
#include "tst_twoway_model.moc"
