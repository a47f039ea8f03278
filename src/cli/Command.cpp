/*
 * Carries out what the subcommands have in common, around an execute() that each one supplies. The
 * constructor ties the session to the terminal host and logs its copy, delete and move signals;
 * run() starts the clock and holds the stop signals in place while execute() works. A command
 * declares its options, calls parse(), reads its profile, runs its job through runJob(), and ends
 * with reportCopies() and finish(). Helpers that return false or 0 leave the reason on stderr and
 * the code in m_exit, which the command then returns.
 */
#include "cli/Command.h"

#include "app/Startup.h"
#include "cli/StopSignals.h"
#include "platform/NativePath.h"
#include "profile/ProfileEntry.h"
#include "profile/ProfileFile.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace {

// What a file that is not a regular file is, for the message that refuses it.
QString kindOfFile(mode_t mode)
{
    // readProfile() calls this after ruling out folders and regular files, so the last text serves
    // whatever the tests here do not name.
    if (S_ISFIFO(mode))
        return QCoreApplication::translate("velmora-cli", "a named pipe (FIFO)");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QCoreApplication::translate("velmora-cli", "a device");
    if (S_ISSOCK(mode))
        return QCoreApplication::translate("velmora-cli", "a socket");
    return QCoreApplication::translate("velmora-cli", "not a regular file");
}

// An argument that reads as a file's name more than as an option: a profile
// whose name begins with a dash.
bool namesAFile(const QString& argument)
{
    // The dot and the slash are judged by spelling, so "-odd.pfl" counts even when no such file
    // exists; the look at the disk adds names such as "-odd" that do exist.
    return argument.contains(QLatin1Char('.')) || argument.contains(QLatin1Char('/')) ||
           QFileInfo::exists(argument);
}

// What the parser refused, in the tool's words and naming the argument as it
// was typed: the parser itself names the letters of "-odd.pfl" one by one as
// unknown short options. arguments: as the parser got them, the command first.
QString parserError(const QCommandLineParser& parser, const QStringList& arguments, const QString& command)
{
    const QString help =
        QCoreApplication::translate("velmora-cli", "try 'velmora-cli %1 --help'").arg(command);
    // Everything after "--" is an argument, whatever it begins with.
    const qsizetype end =
        arguments.contains(QStringLiteral("--")) ? arguments.indexOf(QStringLiteral("--")) : arguments.size();
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        QString typed;
        // Finds the first typed word that holds an unknown name. It starts at 1 because word 0 is
        // the command, and stops at "--".
        for (qsizetype i = 1; i < end && typed.isEmpty(); ++i) {
            const QString& argument = arguments.at(i);
            if (argument.size() < 2 || !argument.startsWith(QLatin1Char('-')))
                continue;
            if (argument.startsWith(QStringLiteral("--"))) {
                // The value is cut off for the comparison but kept for the message: "--foo=3" is
                // looked up as "foo" and reported as typed.
                if (unknown.contains(argument.mid(2).section(QLatin1Char('='), 0, 0)))
                    typed = argument;
                // Without this, the letters of a long option would be compared as short options
                // below.
                continue;
            }
            // Short options may be run together: "-qv".
            for (const QChar letter : QStringView(argument).mid(1)) {
                // One unknown letter names the whole word: in "-qx" with x unknown, the message
                // shows "-qx".
                if (unknown.contains(QString(letter)))
                    typed = argument;
            }
        }
        // When no typed word matched, the option is rebuilt from the parser's first unknown name:
        // one dash for a single letter, two for a longer name.
        if (typed.isEmpty())
            typed =
                (unknown.front().size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + unknown.front();
        if (namesAFile(typed))
            return QCoreApplication::translate(
                       "velmora-cli",
                       "unknown option '%1'; a profile whose name begins with a dash goes after --")
                .arg(typed);
        return QCoreApplication::translate("velmora-cli", "unknown option '%1'; %2").arg(typed, help);
    }
    // Otherwise an option was given a value it does not take ("--json=yes"),
    // or one that takes a value ended the line ("--entry"). The parser quotes
    // the option in either case.
    const QString text = parser.errorText();
    const qsizetype open = text.indexOf(QLatin1Char('\''));
    const qsizetype close = text.lastIndexOf(QLatin1Char('\''));
    // Both quotes must be there and differ, or the parser's own text is passed on at the end.
    if (open >= 0 && close > open) {
        const QString option = text.mid(open + 1, close - open - 1);
        for (qsizetype i = 1; i < end; ++i) {
            // The "=" is part of the comparison, so that "--json" does not match a longer option
            // that merely begins the same way.
            if (arguments.at(i).startsWith(option + QLatin1Char('=')))
                return QCoreApplication::translate("velmora-cli", "option '%1' takes no value; %2")
                    .arg(option, help);
        }
        if (arguments.back() == option)
            return QCoreApplication::translate("velmora-cli", "option '%1' needs a value; %2")
                .arg(option, help);
    }
    return QCoreApplication::translate("velmora-cli", "cannot read the options: %1; %2").arg(text, help);
}

} // namespace

// The list must hold at least two words, the program and the command, since at(1) does not check
// for the caller.
Command::Command(const QStringList& arguments) : m_arguments(arguments), m_command(arguments.at(1))
{
    // The session holds a pointer to m_host. As m_host is declared before m_session, it is
    // destroyed after it; keep that order.
    m_session.setHost(&m_host);
    m_session.setYieldInterval(100);
    CreateListColumns(m_session);
    // The handlers capture this, which stays valid because a Command can be neither copied nor
    // moved. They only collect; reportCopies() reads the copies and failures once the job is over.
    QObject::connect(&m_session, &Session::fileCopied,
                     [this](const QByteArray& from, const QByteArray& to, qint64 size) {
                         m_log.copies.push_back({from, to, size});
                     });
    QObject::connect(&m_session, &Session::copyFailed,
                     [this](const QByteArray& from, const QByteArray& to, const QString& reason) {
                         m_log.failures.push_back({from, to, reason});
                     });
    QObject::connect(&m_session, &Session::fileDeleted,
                     [this](const QByteArray& path) { m_log.deleted.push_back(path); });
    QObject::connect(&m_session, &Session::fileMoved, [this](const QByteArray& from, const QByteArray& to) {
        m_log.moved.emplace_back(from, to);
    });
}

Command::~Command() = default;

int Command::run()
{
    // Started before execute(), so elapsedText() counts the parsing and the reading of the profile
    // too.
    m_clock.start();
    StopSignals::install(&m_session);
    const int code = execute();
    // Withdraws the pointer to m_session before run() returns, so that none is left behind when
    // this object is destroyed.
    StopSignals::install(nullptr);
    return code;
}

// Being static, it cannot set m_exit. A helper that returns bool has to store the result there
// itself, or the command would end with ExitDone.
int Command::fail(const QString& message)
{
    print(stderr, QStringLiteral("velmora-cli: %1\n").arg(message));
    return ExitUsage;
}

bool Command::interrupted()
{
    return StopSignals::requested();
}

void Command::addProfileArgument(QCommandLineParser& parser)
{
    parser.addPositionalArgument(QStringLiteral("PROFILE"),
                                 QCoreApplication::translate("velmora-cli", "The profile file (.pfl)."));
}

void Command::addEntryOption(QCommandLineParser& parser)
{
    // Repeated uses are gathered by values() in openProfile().
    parser.addOption({QStringLiteral("entry"),
                      QCoreApplication::translate("velmora-cli", "Only entry N (from 1); may be repeated."),
                      QStringLiteral("N")});
}

void Command::addJsonOption(QCommandLineParser& parser)
{
    parser.addOption(
        {QStringLiteral("json"), QCoreApplication::translate("velmora-cli", "One JSON document on stdout.")});
}

void Command::addOutputOptions(QCommandLineParser& parser)
{
    // The short and the long name are one option to the parser, but parse() looks for either
    // spelling.
    parser.addOption({{QStringLiteral("q"), QStringLiteral("quiet")},
                      QCoreApplication::translate(
                          "velmora-cli", "Print nothing on stdout; failures and skipped entries still go to "
                                         "stderr.")});
    parser.addOption(
        {{QStringLiteral("v"), QStringLiteral("verbose")},
         QCoreApplication::translate("velmora-cli", "Also print every file: the lists and each copy.")});
}

// Help is answered before the arguments are counted, so "--help" works without a PROFILE. The
// caller adds its own options first, as parsing happens here.
bool Command::parse(QCommandLineParser& parser, const QString& synopsis, int positionals)
{
    parser.setApplicationDescription(synopsis);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QCoreApplication::translate("velmora-cli", "Shows this help."));
    parser.addOption(help);
    QStringList args = m_arguments;
    args.removeFirst(); // the program
    // The parser takes the first word as the program's name. For "velmora-cli list a.pfl" it gets
    // "velmora-cli list" and "a.pfl", so the command is not counted as an argument.
    args.front() = QStringLiteral("velmora-cli ") + args.front();
    if (!parser.parse(args)) {
        m_exit = fail(parserError(parser, args, m_command));
        return false;
    }
    if (parser.isSet(help)) {
        // The parser names the program by its full path; a command's usage reads better.
        QString text = parser.helpText();
        const qsizetype options = text.indexOf(QStringLiteral("[options]"));
        // "Usage: " is 7 characters long; what stands between it and "[options]" is replaced,
        // giving "Usage: velmora-cli list [options] PROFILE". If the text has another form, it is
        // printed unchanged.
        if (text.startsWith(QStringLiteral("Usage: ")) && options > 0)
            text.replace(7, options - 7, QStringLiteral("velmora-cli %1 ").arg(m_command));
        print(stdout, text);
        // The caller still gets false, as there is nothing left to run, but the exit code is
        // success.
        m_exit = ExitDone;
        return false;
    }
    // Names come back as typed, hence the tests for both spellings. Not every command declares
    // these options, and isSet() would print a warning for an undeclared one.
    const QStringList names = parser.optionNames();
    if (names.contains(QStringLiteral("quiet")) || names.contains(QStringLiteral("q"))) {
        if (names.contains(QStringLiteral("verbose")) || names.contains(QStringLiteral("v"))) {
            m_exit =
                fail(QCoreApplication::translate("velmora-cli", "--quiet and --verbose exclude each other"));
            return false;
        }
        m_verbosity = Verbosity::Quiet;
        // Quiet is quiet on a terminal too: no progress line.
        m_host.setShowProgress(false);
    } else if (names.contains(QStringLiteral("verbose")) || names.contains(QStringLiteral("v"))) {
        m_verbosity = Verbosity::Verbose;
    }
    // The number must match exactly; surplus arguments are refused, not ignored.
    if (parser.positionalArguments().size() != positionals) {
        m_exit = fail(QStringLiteral("'%1' takes %2 argument%3; try 'velmora-cli %1 --help'.")
                          .arg(m_command)
                          .arg(positionals)
                          .arg(positionals == 1 ? QString() : QStringLiteral("s")));
        return false;
    }
    return true;
}

bool Command::readProfile(const QString& path, ProfileUse use)
{
    // The file's kind first: opening a pipe or a device to read it could wait
    // for ever, and a profile that is changed is written over.
    struct stat status;
    // stat() follows links, so a link to a regular file is accepted as a profile.
    if (::stat(nativePath(path).constData(), &status) != 0) {
        // Saved at once, because later calls may overwrite errno.
        const int error = errno;
        if (error == ENOENT)
            m_exit = fail(QCoreApplication::translate("velmora-cli",
                                                      "cannot open profile '%1': No such file or directory")
                              .arg(path));
        else
            m_exit = fail(QCoreApplication::translate("velmora-cli", "cannot open profile '%1': %2")
                              .arg(path, SystemErrorText(error)));
        return false;
    }
    if (S_ISDIR(status.st_mode)) {
        m_exit = fail(
            QCoreApplication::translate("velmora-cli", "cannot open profile '%1': it is a folder").arg(path));
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        m_exit = fail(QCoreApplication::translate(
                          "velmora-cli", "cannot open profile '%1': it is %2, not a file; give the path of a "
                                         "profile file (.pfl)")
                          .arg(path, kindOfFile(status.st_mode)));
        return false;
    }
    // A file of two entries and 5 bytes is refused here when it is to be changed; when only read,
    // it goes on and the 5 bytes become a notice below. An empty file leaves no remainder and
    // passes.
    if (use == ProfileUse::Change && status.st_size % ProfileEntry::RecordLength != 0) {
        m_exit =
            fail(QCoreApplication::translate(
                     "velmora-cli", "will not change '%1': its size, %2 bytes, is not a whole number of "
                                    "%3-byte entries, so it is not a profile or it is damaged; the file was "
                                    "left as it is. Check the path")
                     .arg(path)
                     .arg(status.st_size)
                     .arg(ProfileEntry::RecordLength));
        return false;
    }
    // ReadProfileFile() is given the session and no path, so the path has to be set first.
    // finish() reports it from there too.
    m_session.setCurrentProfilePath(path);
    const ProfileReadResult result = ReadProfileFile(m_session);
    // m_exit is already set by isProfile() when it returns false.
    if (!isProfile(path, result))
        return false;
    // A run over what is left of a damaged profile is not a run that went
    // well: the notice makes the exit code 1.
    if (result.trailingBytes > 0)
        m_host.showNotice(
            {QCoreApplication::translate("velmora-cli",
                                         "The profile '%1' is damaged or cut short: it ends with %2 bytes "
                                         "that are not a whole entry (entries are %3 bytes); they are "
                                         "ignored")
                 .arg(path)
                 .arg(result.trailingBytes)
                 .arg(ProfileEntry::RecordLength),
             QString(), Prompter::Icon::Warning});
    return true;
}

bool Command::isProfile(const QString& path, const ProfileReadResult& result)
{
    // Comes first because failure is there to be read only when the file could not be opened.
    if (!result.opened()) {
        m_exit = fail(QCoreApplication::translate("velmora-cli", "cannot read profile '%1': %2")
                          .arg(path, result.failure->text));
        return false;
    }
    if (result.isProfile())
        return true;
    // Read as a profile, its lines would be taken for folders: refused whole.
    const qint64 first = qint64(result.notAnEntry - 1) * ProfileEntry::RecordLength;
    // The multiplication is done in 64 bits, so a long file does not overflow an int.
    const qint64 size = qint64(result.records) * ProfileEntry::RecordLength + result.trailingBytes;
    // notAnEntry counts from 1 and byte positions from 0. With entries of 100 bytes, entry 3 spans
    // bytes 200 to 299; if the file held only 250 bytes, min() would make the last one 249.
    const qint64 last = std::min(first + ProfileEntry::RecordLength, size) - 1;
    m_exit = fail(QCoreApplication::translate("velmora-cli",
                                              "'%1' is not a profile: its bytes %2 to %3 do not read as a "
                                              "profile entry (entries are %4 bytes); nothing was done. Check "
                                              "the path")
                      .arg(path)
                      .arg(first)
                      .arg(last)
                      .arg(ProfileEntry::RecordLength));
    return false;
}

// Call it after parse() has accepted at least one argument, since front() needs a list that is not
// empty.
QString Command::profilePath(const QCommandLineParser& parser)
{
    // Messages and documents name the profile by its full path, as a script's
    // log must make sense whatever folder the script ran in. Links are not
    // resolved: the path stays the one the person gave.
    return QFileInfo(parser.positionalArguments().front()).absoluteFilePath();
}

bool Command::openProfile(const QCommandLineParser& parser)
{
    // The profile has to be read before the numbers are checked, as entryNumber() compares them
    // with its count.
    if (!readProfile(profilePath(parser)))
        return false;
    const QStringList numbers = parser.values(QStringLiteral("entry"));
    for (const QString& number : numbers) {
        const int n = entryNumber(number);
        if (n == 0)
            return false;
        // Naming an entry twice selects it once.
        m_session.profileList().setSelected(n, true);
    }
    // Without --entry the list of numbers is empty, the limit is off and the whole profile takes
    // part.
    m_session.setSelectedEntriesOnly(!numbers.isEmpty());
    return true;
}

int Command::entryNumber(const QString& text)
{
    const int count = m_session.profileList().count();
    bool ok = false;
    const int n = text.toInt(&ok);
    // Text that is no number, or too large for an int, leaves ok false. In a profile of three, "3"
    // gives 3, while "0", "4" and "2x" are refused.
    if (ok && n >= 1 && n <= count)
        return n;
    m_exit = fail(QCoreApplication::translate("velmora-cli", "no entry %1: the profile has %2 entr%3")
                      .arg(text)
                      .arg(count)
                      .arg(count == 1 ? QStringLiteral("y") : QStringLiteral("ies")));
    return 0;
}

int Command::writeProfile(const QString& path)
{
    // A failed write returns ExitUsage and leaves m_exit alone, so the caller must pass on the
    // returned code.
    if (const MaybeFailure failure = WriteProfileFile(path, m_session.profileList()))
        return fail(QCoreApplication::translate("velmora-cli", "cannot write profile '%1': %2")
                        .arg(path, failure->text));
    return ExitDone;
}

// The order of the tests sets the precedence: a dry run beats both options, and --create-missing
// wins if both are given. With none of the three, the host's own way of answering stays.
void Command::setQuestionPolicy(const QCommandLineParser& parser, bool dryRun)
{
    // --create-missing and --no-create-missing answer without asking, on a
    // terminal too. A dry run creates nothing: its answer is always No.
    if (dryRun)
        m_host.answerWithoutAsking(Prompter::Answer::No);
    else if (parser.isSet(QStringLiteral("create-missing")))
        m_host.answerWithoutAsking(Prompter::Answer::Yes);
    else if (parser.isSet(QStringLiteral("no-create-missing")))
        m_host.answerWithoutAsking(Prompter::Answer::No);
}

void Command::runJob(const std::function<void(Session&)>& job)
{
    // Lasts until the job returns. It needs its name: an unnamed temporary would be destroyed
    // before the job began.
    const StopSignals::Seen seen(true);
    job(m_session);
}

void Command::reportCopies(bool json, QJsonObject& document, const QString& heading)
{
    // Joins the failures logged from signals with the session's list of errors, so this belongs
    // after the job.
    const std::vector<CopyLog::Failure> failures = failuresOf(m_log, m_session.errorsList());
    if (!failures.empty())
        m_exit = ExitFailures;
    // With JSON the report only goes into the document, which finish() prints; the listing is for
    // verbose runs without JSON.
    if (json)
        insertCopyReport(document, m_log.copies, failures);
    else if (m_verbosity == Verbosity::Verbose)
        printCopies(heading, m_log);
    // A script that keeps only stderr still sees every failure.
    printFailures(failures);
}

QString Command::elapsedText() const
{
    // Milliseconds become seconds with one decimal, 2140 giving "2.1 s", with the decimal sign of
    // the session's locale.
    return QCoreApplication::translate("velmora-cli", "%1 s")
        .arg(m_session.locale().toString(double(m_clock.elapsed()) / 1000, 'f', 1));
}

int Command::finish(QJsonObject& document, bool json)
{
    m_host.endProgress();
    // Read once, so that the exit code and the document's "cancelled" agree even if a signal
    // arrives in between.
    const bool cancelled = interrupted();
    // A skipped entry (a folder not made, folders that overlap) is work not done.
    if ((!m_host.refusedQuestions().isEmpty() || m_host.warned()) && m_exit == ExitDone)
        m_exit = ExitFailures;
    // Cancelling overrides the other codes: a run with failures that is stopped by SIGINT exits
    // 130, not 1. Skipped entries and warnings, above, only raise a code that was still ExitDone.
    if (cancelled)
        m_exit = StopSignals::exitCode();
    if (json) {
        QJsonArray skipped;
        for (const QString& question : m_host.refusedQuestions())
            skipped.append(question);
        // insert() replaces a key that is already present, so a command should not use these names
        // for its own data. m_exit must be final by now, as it is written into the document.
        document.insert(QStringLiteral("command"), m_command);
        document.insert(QStringLiteral("profile"), m_session.currentProfilePath());
        document.insert(QStringLiteral("cancelled"), cancelled);
        document.insert(QStringLiteral("skipped"), skipped);
        document.insert(QStringLiteral("notices"), QJsonArray::fromStringList(m_host.notices()));
        document.insert(QStringLiteral("exitCode"), m_exit);
        document.insert(QStringLiteral("schemaVersion"), JsonSchemaVersion);
    }
    // Skipped entries on stderr, in every mode: they are work not done.
    for (const QString& question : m_host.refusedQuestions())
        print(stderr, QStringLiteral("velmora-cli: skipped: %1\n").arg(question));
    // With JSON a cancelled run is told by the document alone; the line on stderr is for the other
    // modes.
    if (json)
        print(stdout, QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Indented)));
    else if (cancelled)
        print(stderr, QStringLiteral("velmora-cli: cancelled\n"));
    return m_exit;
}
