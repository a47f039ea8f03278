#pragma once

#include "cli/CommandOutput.h"
#include "cli/TerminalHost.h"
#include "session/Session.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <functional>

class QCommandLineParser;
struct ProfileReadResult;

constexpr int ExitDone = 0;
constexpr int ExitFailures = 1;
constexpr int ExitUsage = 2;
// A run ended by a signal exits 128 and the signal's number (StopSignals).

// One subcommand of velmora-cli, over what they all share: a session shown
// through the terminal, its options parsed, the profile read and written, the
// entries chosen with --entry, the copies logged, Ctrl-C turned into a stop at
// the next file, and the exit code.
class Command
{
public:
    // arguments: the whole command line, the program and the command's name first.
    explicit Command(const QStringList& arguments);
    virtual ~Command();
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    // Runs the command with SIGINT and SIGTERM asking it to stop; returns the exit code.
    int run();

    // Tells of bad usage or an unusable profile on stderr; returns ExitUsage.
    static int fail(const QString& message);

protected:
    virtual int execute() = 0;

    static void addProfileArgument(QCommandLineParser& parser);
    static void addEntryOption(QCommandLineParser& parser);
    static void addJsonOption(QCommandLineParser& parser);
    // --quiet and --verbose, for the commands that scan or copy.
    static void addOutputOptions(QCommandLineParser& parser);
    // Parses the command's options; false with the exit code set when the run ends here.
    bool parse(QCommandLineParser& parser, const QString& synopsis, int positionals);
    // How much a run prints on stdout: with --quiet nothing, by default its
    // summary, with --verbose every file too. Failures and skipped entries go
    // to stderr whatever it is.
    enum class Verbosity { Quiet, Normal, Verbose };
    Verbosity verbosity() const { return m_verbosity; }
    // What a command does with its profile. One that changes it (add-entry,
    // remove-entry) takes only what reads as whole entries, so that it never
    // rewrites a file that is not a profile.
    enum class ProfileUse { Read, Change };
    // Reads the profile at path (a full path) into the session. A folder, a
    // pipe, a device or a socket is refused before anything opens it, so
    // nothing can block. What is left after the last whole entry is a notice.
    bool readProfile(const QString& path, ProfileUse use = ProfileUse::Read);
    // The profile named on the command line (the first argument), as a full path.
    static QString profilePath(const QCommandLineParser& parser);
    // The profile named on the command line, limited to the entries of --entry.
    bool openProfile(const QCommandLineParser& parser);
    // Refuses, with the exit code set, a file that read as no profile at all.
    bool isProfile(const QString& path, const ProfileReadResult& result);
    // The number of an entry of the profile (from 1); 0 with the exit code set when there is none.
    int entryNumber(const QString& text);
    int writeProfile(const QString& path);
    void setQuestionPolicy(const QCommandLineParser& parser, bool dryRun);
    // Runs a job that polls CancelRequested: only while one runs does SIGINT or
    // SIGTERM ask for a stop at the next file instead of ending the tool.
    void runJob(const std::function<void(Session&)>& job);
    // The copies and failures of the run, into document or on stdout; a failure
    // sets the exit code.
    void reportCopies(bool json, QJsonObject& document, const QString& heading);
    // Ends a run that scanned or copied: what was skipped or cancelled, and the exit code.
    int finish(QJsonObject& document, bool json);
    static bool interrupted();
    // The time the command has taken so far, for the end of a summary: "2.1 s".
    QString elapsedText() const;

    QStringList m_arguments;
    QString m_command;
    TerminalHost m_host;
    Session m_session;
    CopyLog m_log;
    int m_exit = ExitDone;
    Verbosity m_verbosity = Verbosity::Normal;
    QElapsedTimer m_clock;
};
