#include "cli/CommandLineTool.h"

#include "app/Startup.h"
#include "cli/TerminalHost.h"
#include "platform/NativePath.h"
#include "profile/ProfileEntry.h"
#include "profile/ProfileFile.h"
#include "scan/ScanDriver.h"
#include "session/Session.h"
#include "sync/CopyAll.h"
#include "sync/Synchronize.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <vector>

namespace {

constexpr int ExitDone = 0;
constexpr int ExitFailures = 1;
constexpr int ExitUsage = 2;
constexpr int ExitCancelled = 130;

const char ToolUsage[] = "Usage: velmora-cli COMMAND [OPTIONS]\n"
                         "\n"
                         "Scans and synchronises the folder pairs of a Velmora Backup profile (.pfl)\n"
                         "without a window, for scripts, cron jobs and systemd timers.\n"
                         "\n"
                         "Commands:\n"
                         "  scan PROFILE          list what would travel each way\n"
                         "  sync PROFILE          scan, then copy every listed file the entry allows\n"
                         "  copy-all PROFILE      copy whole folders one way, without comparing\n"
                         "  entries PROFILE       list the profile's entries\n"
                         "  add-entry PROFILE     append an entry (creates the profile when missing)\n"
                         "  remove-entry PROFILE N  remove entry N\n"
                         "\n"
                         "Options:\n"
                         "  -h, --help            this help; COMMAND --help for a command's own\n"
                         "  --version             the program's version\n"
                         "\n"
                         "Exit codes: 0 all done, 1 some copies failed or an entry was skipped,\n"
                         "2 bad usage or an unreadable profile, 130 cancelled (Ctrl-C).\n";

std::atomic<Session*> g_session{nullptr};
std::atomic<bool> g_interrupted{false};

extern "C" void onInterrupt(int)
{
    g_interrupted.store(true);
    if (Session* session = g_session.load())
        session->setCancelRequested(true);
}

void print(FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
}

int fail(const QString& message)
{
    print(stderr, QStringLiteral("velmora-cli: %1\n").arg(message));
    return ExitUsage;
}

QString isoTime(qint64 ns)
{
    qint64 seconds = ns / 1000000000;
    if (ns % 1000000000 < 0)
        --seconds;
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(Qt::ISODate);
}

QString yesNo(bool on)
{
    return on ? QStringLiteral("yes") : QStringLiteral("no");
}

// A plain-text table: columns as wide as their widest cell, two blanks apart.
QString table(const QStringList& header, const std::vector<QStringList>& rows)
{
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
            out += c + 1 < cells.size() ? cells[c].leftJustified(widths[size_t(c)] + 2) : cells[c];
        }
        return out + QLatin1Char('\n');
    };
    QString out = line(header);
    for (const QStringList& row : rows)
        out += line(row);
    return out;
}

// What a run did beyond the lists: copies and failures, one by one.
struct CopyLog
{
    struct Copy
    {
        QByteArray from;
        QByteArray to;
        qint64 sizeBytes;
    };
    struct Failure
    {
        QByteArray from;
        QByteArray to;
        QString reason;
    };
    std::vector<Copy> copies;
    std::vector<Failure> failures;
};

class Tool
{
public:
    explicit Tool(const QStringList& arguments) : m_arguments(arguments)
    {
        m_session.setHost(&m_host);
        m_session.setYieldInterval(100);
        CreateListColumns(m_session);
        QObject::connect(&m_session, &Session::fileCopied,
                         [this](const QByteArray& from, const QByteArray& to, qint64 size) {
                             m_log.copies.push_back({from, to, size});
                         });
        QObject::connect(&m_session, &Session::copyFailed,
                         [this](const QByteArray& from, const QByteArray& to, const QString& reason) {
                             m_log.failures.push_back({from, to, reason});
                         });
    }

    int run();

private:
    // Parses the command's options; false with the exit code set when the run ends here.
    bool parse(QCommandLineParser& parser, const QString& synopsis, int positionals);
    bool readProfile(const QString& path);
    bool selectEntries(const QStringList& numbers);
    int writeProfile(const QString& path);
    void setQuestionPolicy(const QCommandLineParser& parser);

    int scanOrSync(bool sync);
    int copyAll();
    int entries();
    int addEntry();
    int removeEntry();

    QJsonArray rowsJson(ResultListModel& list) const;
    QString rowsText(ResultListModel& list) const;
    QJsonObject totalsJson();
    QString totalsText();
    void printCopyReport(bool json, QJsonObject& document, const QString& heading);
    int finish(QJsonObject& document, bool json);

    QStringList m_arguments;
    TerminalHost m_host;
    Session m_session;
    CopyLog m_log;
    QString m_command;
    int m_exit = ExitDone;
};

bool Tool::parse(QCommandLineParser& parser, const QString& synopsis, int positionals)
{
    parser.setApplicationDescription(synopsis);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Shows this help."));
    parser.addOption(help);
    QStringList args = m_arguments;
    args.removeFirst(); // the program
    args.front() = QStringLiteral("velmora-cli ") + args.front();
    if (!parser.parse(args)) {
        m_exit = fail(parser.errorText() + QStringLiteral("\nTry 'velmora-cli %1 --help'.").arg(m_command));
        return false;
    }
    if (parser.isSet(help)) {
        // The parser names the program by its full path; a command's usage reads better.
        QString text = parser.helpText();
        const qsizetype options = text.indexOf(QStringLiteral("[options]"));
        if (text.startsWith(QStringLiteral("Usage: ")) && options > 0)
            text.replace(7, options - 7, QStringLiteral("velmora-cli %1 ").arg(m_command));
        print(stdout, text);
        m_exit = ExitDone;
        return false;
    }
    if (parser.positionalArguments().size() != positionals) {
        m_exit = fail(QStringLiteral("'%1' takes %2 argument%3; try 'velmora-cli %1 --help'.")
                          .arg(m_command)
                          .arg(positionals)
                          .arg(positionals == 1 ? QString() : QStringLiteral("s")));
        return false;
    }
    return true;
}

bool Tool::readProfile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        m_exit = fail(QStringLiteral("cannot open profile '%1': No such file or directory").arg(path));
        return false;
    }
    if (info.isDir()) {
        m_exit = fail(QStringLiteral("cannot open profile '%1': it is a folder").arg(path));
        return false;
    }
    m_session.setCurrentProfilePath(info.absoluteFilePath());
    const ProfileReadResult result = ReadProfileFile(m_session);
    if (!result.opened) {
        m_exit = fail(QStringLiteral("cannot read profile '%1': %2").arg(path, result.error));
        return false;
    }
    if (result.trailingBytes > 0)
        print(stderr, QStringLiteral("velmora-cli: warning: '%1' ends with %2 bytes that are not a whole "
                                     "entry (entries are %3 bytes); they are ignored\n")
                          .arg(path)
                          .arg(result.trailingBytes)
                          .arg(ProfileEntry::RecordLength));
    return true;
}

bool Tool::selectEntries(const QStringList& numbers)
{
    TextListModel& list = m_session.profileList();
    for (const QString& number : numbers) {
        bool ok = false;
        const int n = number.toInt(&ok);
        if (!ok || n < 1 || n > list.count()) {
            m_exit = fail(QStringLiteral("no entry %1: the profile has %2 entr%3")
                              .arg(number)
                              .arg(list.count())
                              .arg(list.count() == 1 ? QStringLiteral("y") : QStringLiteral("ies")));
            return false;
        }
        list.setSelected(n, true);
    }
    m_session.setSelectedEntriesOnly(!numbers.isEmpty());
    return true;
}

void Tool::setQuestionPolicy(const QCommandLineParser& parser)
{
    if (parser.isSet(QStringLiteral("create-missing")))
        m_host.setNoTerminalAnswer(TerminalHost::NoTerminalAnswer::Yes);
}

int Tool::writeProfile(const QString& path)
{
    const ProfileWriteResult result = WriteProfileFile(path, m_session.profileList());
    if (!result.written)
        return fail(QStringLiteral("cannot write profile '%1': %2").arg(path, result.error));
    return ExitDone;
}

QJsonArray Tool::rowsJson(ResultListModel& list) const
{
    QJsonArray rows;
    for (int i = 1; i <= list.count(); ++i) {
        const ResultRow& row = list.row(i);
        rows.append(QJsonObject{
            {QStringLiteral("status"), list.subItem(i, 3)},
            {QStringLiteral("name"), list.text(i)},
            {QStringLiteral("from"), list.subItem(i, 1)},
            {QStringLiteral("to"), list.subItem(i, 2)},
            {QStringLiteral("modified"), isoTime(row.modifiedNs)},
            {QStringLiteral("sizeBytes"), row.sizeBytes},
            {QStringLiteral("sizeKB"), row.sizeKB},
            {QStringLiteral("copy"), row.copyOrNot == 1},
        });
    }
    return rows;
}

QString Tool::rowsText(ResultListModel& list) const
{
    std::vector<QStringList> rows;
    for (int i = 1; i <= list.count(); ++i) {
        rows.push_back({list.subItem(i, 3), list.text(i), list.subItem(i, 1), list.subItem(i, 2),
                        list.subItem(i, 4), list.subItem(i, 5), yesNo(list.row(i).copyOrNot == 1)});
    }
    return table({QStringLiteral("STATUS"), QStringLiteral("NAME"), QStringLiteral("FROM"),
                  QStringLiteral("TO"), QStringLiteral("LAST MODIFIED"), QStringLiteral("SIZE(KB)"),
                  QStringLiteral("COPIES")},
                 rows);
}

QJsonObject Tool::totalsJson()
{
    const Session::ScanTotals& t = m_session.totals();
    return {{QStringLiteral("sourceFileCount"), t.sourceFileCount},
            {QStringLiteral("sourceSizeKB"), t.sourceSizeKB},
            {QStringLiteral("targetFileCount"), t.targetFileCount},
            {QStringLiteral("targetSizeKB"), t.targetSizeKB}};
}

QString Tool::totalsText()
{
    // The same totals the window's status bar shows after a scan.
    return QStringLiteral("%1  %2  %3  %4\n")
        .arg(m_session.panel(2), m_session.panel(3), m_session.panel(4), m_session.panel(5));
}

void Tool::printCopyReport(bool json, QJsonObject& document, const QString& heading)
{
    // The error list is where a synchronisation keeps its failures; a Copy All
    // reports them one by one.
    std::vector<CopyLog::Failure> failures = m_log.failures;
    if (failures.empty()) {
        const TextListModel& errors = m_session.errorsList();
        for (int i = 1; i <= errors.count(); ++i)
            failures.push_back({nativePath(errors.subItem(i, 1) + QLatin1Char('/') + errors.text(i)),
                                nativePath(errors.subItem(i, 2) + QLatin1Char('/') + errors.text(i)),
                                errors.subItem(i, 3)});
    }
    if (!failures.empty())
        m_exit = ExitFailures;
    if (json) {
        QJsonArray copied;
        for (const auto& copy : m_log.copies)
            copied.append(QJsonObject{{QStringLiteral("from"), displayPath(copy.from)},
                                      {QStringLiteral("to"), displayPath(copy.to)},
                                      {QStringLiteral("sizeBytes"), copy.sizeBytes}});
        QJsonArray errors;
        for (const auto& failure : failures)
            errors.append(QJsonObject{{QStringLiteral("from"), displayPath(failure.from)},
                                      {QStringLiteral("to"), displayPath(failure.to)},
                                      {QStringLiteral("error"), failure.reason}});
        document.insert(QStringLiteral("copied"), copied);
        document.insert(QStringLiteral("errors"), errors);
        return;
    }
    print(stdout, heading);
    for (const auto& copy : m_log.copies)
        print(stdout, QStringLiteral("copied  %1 -> %2\n").arg(displayPath(copy.from), displayPath(copy.to)));
    for (const auto& failure : failures)
        print(stdout, QStringLiteral("FAILED  %1 -> %2: %3\n")
                          .arg(displayPath(failure.from), displayPath(failure.to), failure.reason));
}

int Tool::finish(QJsonObject& document, bool json)
{
    m_host.endProgress();
    const bool cancelled = g_interrupted.load();
    // A skipped entry (a folder not made, folders that overlap) is work not done.
    if ((!m_host.refusedQuestions().isEmpty() || !m_host.notices().isEmpty()) && m_exit == ExitDone)
        m_exit = ExitFailures;
    if (cancelled)
        m_exit = ExitCancelled;
    if (json) {
        QJsonArray skipped;
        for (const QString& question : m_host.refusedQuestions())
            skipped.append(question);
        document.insert(QStringLiteral("command"), m_command);
        document.insert(QStringLiteral("profile"), m_session.currentProfilePath());
        document.insert(QStringLiteral("cancelled"), cancelled);
        document.insert(QStringLiteral("skipped"), skipped);
        document.insert(QStringLiteral("notices"), QJsonArray::fromStringList(m_host.notices()));
        document.insert(QStringLiteral("exitCode"), m_exit);
        print(stdout, QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Indented)));
    } else {
        for (const QString& question : m_host.refusedQuestions())
            print(stderr, QStringLiteral("velmora-cli: skipped: %1\n").arg(question));
        if (cancelled)
            print(stderr, QStringLiteral("velmora-cli: cancelled\n"));
    }
    return m_exit;
}

int Tool::scanOrSync(bool sync)
{
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("PROFILE"), QStringLiteral("The profile file (.pfl)."));
    parser.addOption({QStringLiteral("entry"), QStringLiteral("Only entry N (from 1); may be repeated."),
                      QStringLiteral("N")});
    parser.addOption({QStringLiteral("json"), QStringLiteral("One JSON document on stdout.")});
    parser.addOption({QStringLiteral("create-missing"),
                      QStringLiteral("Without a terminal, create a missing source or target folder.")});
    parser.addOption(
        {QStringLiteral("no-create-missing"),
         QStringLiteral("Without a terminal, skip an entry whose folder is missing (default).")});
    if (sync)
        parser.addOption({QStringLiteral("dry-run"), QStringLiteral("Stop after the scan.")});
    const QString synopsis = sync ? QStringLiteral("Scans, then copies every listed file whose entry allows "
                                                   "its direction.")
                                  : QStringLiteral("Lists the files that are new or newer on either side.");
    if (!parse(parser, synopsis, 1))
        return m_exit;
    if (parser.isSet(QStringLiteral("create-missing")) && parser.isSet(QStringLiteral("no-create-missing")))
        return fail(QStringLiteral("--create-missing and --no-create-missing exclude each other"));
    const bool json = parser.isSet(QStringLiteral("json"));
    if (json)
        m_host.setShowProgress(false);
    setQuestionPolicy(parser);
    if (!readProfile(parser.positionalArguments().front()) ||
        !selectEntries(parser.values(QStringLiteral("entry"))))
        return m_exit;

    ScanFiles(m_session);
    QJsonObject document;
    const bool copy = sync && !parser.isSet(QStringLiteral("dry-run")) && !g_interrupted.load();
    if (json) {
        document.insert(QStringLiteral("sourceFiles"), rowsJson(m_session.listView1()));
        document.insert(QStringLiteral("targetFiles"), rowsJson(m_session.listView2()));
        document.insert(QStringLiteral("totals"), totalsJson());
    } else {
        m_host.endProgress();
        print(stdout,
              QStringLiteral("Source Files (source to target): %1\n").arg(m_session.listView1().count()));
        if (m_session.listView1().count() > 0)
            print(stdout, rowsText(m_session.listView1()));
        print(stdout,
              QStringLiteral("Target Files (target to source): %1\n").arg(m_session.listView2().count()));
        if (m_session.listView2().count() > 0)
            print(stdout, rowsText(m_session.listView2()));
        print(stdout, totalsText());
    }
    if (copy) {
        SynchronizeUpdatedFiles(m_session);
        m_host.endProgress();
        const Session::SyncCounters& c = m_session.counters();
        if (json) {
            document.insert(QStringLiteral("filesCopied"), c.filesCopied);
            document.insert(QStringLiteral("kbCopied"), c.kbCopied);
            document.insert(QStringLiteral("errorCount"), c.syncErrorCount);
        }
        printCopyReport(json, document, QStringLiteral("\nSynchronisation:\n"));
        if (!json)
            print(stdout, QStringLiteral("%1 files copied, %2 KB, %3 errors\n")
                              .arg(c.filesCopied)
                              .arg(c.kbCopied)
                              .arg(c.syncErrorCount));
    }
    return finish(document, json);
}

int Tool::copyAll()
{
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("PROFILE"), QStringLiteral("The profile file (.pfl)."));
    parser.addOption(
        {QStringLiteral("to-target"), QStringLiteral("Copy each source folder into its target.")});
    parser.addOption(
        {QStringLiteral("to-source"), QStringLiteral("Copy each target folder into its source.")});
    parser.addOption({QStringLiteral("entry"), QStringLiteral("Only entry N (from 1); may be repeated."),
                      QStringLiteral("N")});
    parser.addOption({QStringLiteral("json"), QStringLiteral("One JSON document on stdout.")});
    if (!parse(parser, QStringLiteral("Copies whole folders one way, without comparing; nothing is deleted."),
               1))
        return m_exit;
    const bool toTarget = parser.isSet(QStringLiteral("to-target"));
    const bool toSource = parser.isSet(QStringLiteral("to-source"));
    if (toTarget == toSource)
        return fail(QStringLiteral("copy-all needs exactly one of --to-target and --to-source"));
    const bool json = parser.isSet(QStringLiteral("json"));
    if (json)
        m_host.setShowProgress(false);
    if (!readProfile(parser.positionalArguments().front()) ||
        !selectEntries(parser.values(QStringLiteral("entry"))))
        return m_exit;
    CopyAllFolders(m_session, toTarget ? QStringLiteral("ST") : QStringLiteral("TS"));
    m_host.endProgress();
    QJsonObject document;
    if (json)
        document.insert(QStringLiteral("direction"),
                        toTarget ? QStringLiteral("to-target") : QStringLiteral("to-source"));
    printCopyReport(json, document, QString());
    if (!json)
        print(stdout, QStringLiteral("%1 files copied, %2 failed\n")
                          .arg(m_log.copies.size())
                          .arg(m_log.failures.size()));
    return finish(document, json);
}

int Tool::entries()
{
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("PROFILE"), QStringLiteral("The profile file (.pfl)."));
    parser.addOption({QStringLiteral("json"), QStringLiteral("One JSON document on stdout.")});
    if (!parse(parser, QStringLiteral("Lists the entries of a profile."), 1))
        return m_exit;
    if (!readProfile(parser.positionalArguments().front()))
        return m_exit;
    const TextListModel& list = m_session.profileList();
    if (parser.isSet(QStringLiteral("json"))) {
        QJsonArray rows;
        for (int i = 1; i <= list.count(); ++i) {
            const ProfileEntry e = ProfileEntry::fromRow(list, i);
            rows.append(QJsonObject{{QStringLiteral("number"), i},
                                    {QStringLiteral("source"), e.source},
                                    {QStringLiteral("target"), e.target},
                                    {QStringLiteral("include"), e.include},
                                    {QStringLiteral("exclude"), e.exclude},
                                    {QStringLiteral("includeSubfolders"), e.includeSubDirs != 0},
                                    {QStringLiteral("sourceToTarget"), e.sourceTarget == 1},
                                    {QStringLiteral("targetToSource"), e.targetSource == 1}});
        }
        print(stdout, QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("entries"), rows}})
                                            .toJson(QJsonDocument::Indented)));
        return ExitDone;
    }
    std::vector<QStringList> rows;
    for (int i = 1; i <= list.count(); ++i) {
        const ProfileEntry e = ProfileEntry::fromRow(list, i);
        rows.push_back({QString::number(i), e.source, e.target, e.include, e.exclude,
                        yesNo(e.includeSubDirs != 0), yesNo(e.sourceTarget == 1),
                        yesNo(e.targetSource == 1)});
    }
    print(stdout, table({QStringLiteral("N"), QStringLiteral("SOURCE"), QStringLiteral("TARGET"),
                         QStringLiteral("INCLUDE"), QStringLiteral("EXCLUDE"), QStringLiteral("SUBFOLDERS"),
                         QStringLiteral("TO TARGET"), QStringLiteral("TO SOURCE")},
                        rows));
    return ExitDone;
}

int Tool::addEntry()
{
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("PROFILE"), QStringLiteral("The profile file (.pfl)."));
    parser.addOption({QStringLiteral("source"), QStringLiteral("The source folder."), QStringLiteral("DIR")});
    parser.addOption({QStringLiteral("target"), QStringLiteral("The target folder."), QStringLiteral("DIR")});
    parser.addOption({QStringLiteral("include"),
                      QStringLiteral("Extensions to include, comma-separated (default * for all)."),
                      QStringLiteral("LIST"), QStringLiteral("*")});
    parser.addOption({QStringLiteral("exclude"), QStringLiteral("Extensions to exclude, comma-separated."),
                      QStringLiteral("LIST")});
    parser.addOption(
        {QStringLiteral("no-subfolders"), QStringLiteral("Only the folders themselves take part.")});
    parser.addOption(
        {QStringLiteral("no-source-to-target"), QStringLiteral("Never copy from source to target.")});
    parser.addOption(
        {QStringLiteral("no-target-to-source"), QStringLiteral("Never copy from target to source.")});
    if (!parse(parser, QStringLiteral("Appends an entry to a profile, creating the profile when missing."),
               1))
        return m_exit;
    const QString source = parser.value(QStringLiteral("source"));
    const QString target = parser.value(QStringLiteral("target"));
    if (source.isEmpty() || target.isEmpty())
        return fail(QStringLiteral("add-entry needs --source DIR and --target DIR"));
    const QString path = parser.positionalArguments().front();
    if (QFileInfo::exists(path) && !readProfile(path))
        return m_exit;

    ProfileEntry entry;
    // A profile keeps full paths, so that it works from any current folder.
    entry.source = QFileInfo(source).absoluteFilePath();
    entry.target = QFileInfo(target).absoluteFilePath();
    entry.include = parser.value(QStringLiteral("include"));
    entry.exclude = parser.value(QStringLiteral("exclude"));
    entry.includeSubDirs = parser.isSet(QStringLiteral("no-subfolders")) ? 0 : 1;
    entry.sourceTarget = parser.isSet(QStringLiteral("no-source-to-target")) ? 0 : 1;
    entry.targetSource = parser.isSet(QStringLiteral("no-target-to-source")) ? 0 : 1;
    for (const QString* text : {&entry.source, &entry.target, &entry.include, &entry.exclude}) {
        if (text->size() > ProfileEntry::TextWidth)
            return fail(QStringLiteral("'%1' is longer than the %2 characters a profile holds")
                            .arg(*text)
                            .arg(ProfileEntry::TextWidth));
    }
    entry.appendRow(m_session.profileList());
    if (const int code = writeProfile(path); code != ExitDone)
        return code;
    print(stdout, QStringLiteral("Added entry %1: %2 <-> %3\n")
                      .arg(m_session.profileList().count())
                      .arg(entry.source, entry.target));
    return ExitDone;
}

int Tool::removeEntry()
{
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("PROFILE"), QStringLiteral("The profile file (.pfl)."));
    parser.addPositionalArgument(QStringLiteral("N"), QStringLiteral("The entry's number, from 1."));
    if (!parse(parser, QStringLiteral("Removes one entry from a profile."), 2))
        return m_exit;
    const QString path = parser.positionalArguments().at(0);
    if (!readProfile(path))
        return m_exit;
    bool ok = false;
    const QString number = parser.positionalArguments().at(1);
    const int n = number.toInt(&ok);
    TextListModel& list = m_session.profileList();
    if (!ok || n < 1 || n > list.count())
        return fail(QStringLiteral("no entry %1: the profile has %2 entr%3")
                        .arg(number)
                        .arg(list.count())
                        .arg(list.count() == 1 ? QStringLiteral("y") : QStringLiteral("ies")));
    const QString source = list.text(n);
    list.remove(n);
    if (const int code = writeProfile(path); code != ExitDone)
        return code;
    print(stdout, QStringLiteral("Removed entry %1 (%2)\n").arg(n).arg(source));
    return ExitDone;
}

int Tool::run()
{
    if (m_arguments.size() < 2) {
        print(stderr, QString::fromLatin1(ToolUsage));
        return ExitUsage;
    }
    m_command = m_arguments.at(1);
    if (m_command == QLatin1String("--help") || m_command == QLatin1String("-h") ||
        m_command == QLatin1String("help")) {
        print(stdout, QString::fromLatin1(ToolUsage));
        return ExitDone;
    }
    if (m_command == QLatin1String("--version")) {
        print(stdout, QStringLiteral("velmora-cli %1\n").arg(QStringLiteral(VELMORA_VERSION)));
        return ExitDone;
    }

    g_session.store(&m_session);
    struct sigaction action
    {
    };
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    int code;
    if (m_command == QLatin1String("scan"))
        code = scanOrSync(false);
    else if (m_command == QLatin1String("sync"))
        code = scanOrSync(true);
    else if (m_command == QLatin1String("copy-all"))
        code = copyAll();
    else if (m_command == QLatin1String("entries"))
        code = entries();
    else if (m_command == QLatin1String("add-entry"))
        code = addEntry();
    else if (m_command == QLatin1String("remove-entry"))
        code = removeEntry();
    else
        code = fail(QStringLiteral("unknown command '%1'; try 'velmora-cli --help'").arg(m_command));
    g_session.store(nullptr);
    return code;
}

} // namespace

int RunCommandLineTool(const QStringList& arguments)
{
    Tool tool(arguments);
    return tool.run();
}
