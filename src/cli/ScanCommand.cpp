/*
 * Scans a profile for files to copy either way and, for a synchronisation, goes on to copy them,
 * telling the result as text or as one JSON document. execute() wraps scanAndCopy(), which sets
 * the notification flag, the profile path and the synchronised flag on its way; notifyFailure()
 * reads the last two afterwards to word its message. The order inside scanAndCopy() matters:
 * options are checked before the profile is opened, the lock is taken before the scan, and the
 * lists are read and conflicts settled before the copy job runs. The session carries the lists,
 * the lock and the counters from one step to the next.
 */
#include "cli/ScanCommand.h"

#include "app/Startup.h"
#include "desktop/DesktopNotification.h"
#include "memory/RunLock.h"
#include "platform/NativePath.h"
#include "platform/UserSchedule.h"
#include "reconcile/Plan.h"
#include "scan/ScanDriver.h"
#include "session/DateTimeText.h"
#include "session/Session.h"
#include "sync/Synchronize.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

ScanCommand::ScanCommand(const QStringList& arguments, Then then) : Command(arguments), m_then(then) {}

int ScanCommand::execute()
{
    // This has to run before m_notifyErrors is looked at, because the option is read inside it. A
    // command line that does not parse returns with the flag still false, so it brings no
    // notification.
    const int exit = scanAndCopy();
    // A stop asked for (Ctrl-C, systemctl stop) is no failure to be told of.
    if (m_notifyErrors && exit != ExitDone && !interrupted())
        notifyFailure(exit);
    return exit;
}

// Builds the message in three layers: a summary, up to three lines of what was passed over or
// warned of, and last a line with the exit code. That last line is added in every case, so the
// body is not empty even when the run told nothing.
void ScanCommand::notifyFailure(int exit)
{
    RunEndedMessage message;
    // True once the copy job has returned. A busy lock, a refused option or a failure in a dry run
    // leaves it false, and the session then has no synchronisation to tell of.
    if (m_synchronised) {
        message = RunEndedText(m_session);
    } else {
        // Takes off the last suffix only: a profile file named photos.old.abc is told as
        // photos.old.
        const QString profile = QFileInfo(m_profile).completeBaseName();
        message.summary =
            QCoreApplication::translate("velmora-cli", "Velmora Backup: %1 not synchronised").arg(profile);
    }
    // What the terminal would have shown on stderr: the entries passed over
    // and the warnings, the first few of them.
    QStringList told;
    // Refused questions go in ahead of the notices, so they take the three places first when there
    // are more messages than fit.
    for (const QString& question : m_host.refusedQuestions())
        told << QCoreApplication::translate("velmora-cli", "skipped: %1").arg(question);
    told << m_host.notices();
    constexpr int Shown = 3;
    // RunEndedText() may already have filled the body, so the line break depends on the body being
    // empty and not on i being 0.
    for (int i = 0; i < told.size() && i < Shown; ++i)
        message.body += (message.body.isEmpty() ? QString() : QStringLiteral("\n")) + told[i];
    // With five messages the first three are shown and this line says that 2 more follow. The
    // translated text brings its own line break.
    if (told.size() > Shown)
        message.body +=
            QCoreApplication::translate("velmora-cli", "\n… and %1 more").arg(told.size() - Shown);
    QString detail =
        QCoreApplication::translate("velmora-cli", "velmora-cli sync ended with exit code %1.").arg(exit);
    // Where its messages went: a run that systemd started logs into the journal.
    if (!ScheduleUnitFiles(m_profile).isEmpty())
        detail += QCoreApplication::translate("velmora-cli", " Its messages: journalctl --user -u %1.service")
                      .arg(ScheduleUnitName(m_profile));
    message.body = message.body.isEmpty() ? detail : message.body + QLatin1Char('\n') + detail;
    // Without a session bus (cron, a console login) nobody is there to see it.
    SendDesktopNotification(message.summary, message.body, NotificationDelivery::Awaited);
}

// Up to the scan, each failure returns its exit code at once. From the scan on there is no early
// return: the steps run through to finish(), so that lists, conflicts and errors are still
// reported when something went wrong.
int ScanCommand::scanAndCopy()
{
    const bool sync = m_then == Then::Synchronize;
    QCommandLineParser parser;
    addProfileArgument(parser);
    addEntryOption(parser);
    addJsonOption(parser);
    addOutputOptions(parser);
    parser.addOption({QStringLiteral("create-missing"),
                      QCoreApplication::translate(
                          "velmora-cli", "Create a missing source or target folder without asking.")});
    parser.addOption({QStringLiteral("no-create-missing"),
                      QCoreApplication::translate(
                          "velmora-cli", "Skip an entry whose folder is missing without asking (the answer "
                                         "without a terminal).")});
    // These three options exist for a synchronisation only. Code below must therefore test sync
    // before it asks the parser for one of them, since Qt warns about an option that was not
    // defined.
    if (sync) {
        parser.addOption(
            {QStringLiteral("dry-run"),
             QCoreApplication::translate(
                 "velmora-cli", "Stop after the scan: nothing is copied and no folder is created.")});
        parser.addOption(
            {QStringLiteral("conflicts"),
             QCoreApplication::translate("velmora-cli",
                                         "With sync memory, a file changed on both sides is left as it is "
                                         "(keep, the default, and the exit code is 1) or the newer one wins "
                                         "(newer)."),
             QStringLiteral("keep|newer"), QStringLiteral("keep")});
        parser.addOption({QStringLiteral("notify-errors"),
                          QCoreApplication::translate(
                              "velmora-cli", "When the run ends with errors or cannot run, say so in a "
                                             "desktop notification (for scheduled runs).")});
    }
    const QString synopsis =
        sync ? QCoreApplication::translate("velmora-cli",
                                           "Scans, then copies every listed file whose entry allows "
                                           "its direction.")
             : QCoreApplication::translate("velmora-cli",
                                           "Lists the files that are new or newer on either side.");
    if (!parse(parser, synopsis, 1))
        return m_exit;
    // Set right after parsing, together with the profile path, so that each failure from here on
    // can be notified and can name its profile. That includes the clash of the two folder options
    // just below.
    m_notifyErrors = sync && parser.isSet(QStringLiteral("notify-errors"));
    m_profile = profilePath(parser);
    if (parser.isSet(QStringLiteral("create-missing")) && parser.isSet(QStringLiteral("no-create-missing")))
        return fail(QCoreApplication::translate(
            "velmora-cli", "--create-missing and --no-create-missing exclude each other"));
    const bool json = parser.isSet(QStringLiteral("json"));
    if (json)
        m_host.setShowProgress(false);
    const bool dryRun = sync && parser.isSet(QStringLiteral("dry-run"));
    // A plain scan has no such option and gets the default, which passes the check that follows.
    const QString conflicts = sync ? parser.value(QStringLiteral("conflicts")) : QStringLiteral("keep");
    // The parser takes any text as the value, so the two allowed words are checked here, before
    // the profile is opened: --conflicts=older ends the run at this point.
    if (conflicts != QLatin1String("keep") && conflicts != QLatin1String("newer"))
        return fail(QCoreApplication::translate("velmora-cli", "--conflicts takes keep or newer, not '%1'")
                        .arg(conflicts));
    // The answers to questions must be settled before the profile is opened and the jobs run, as a
    // question may come up in either.
    setQuestionPolicy(parser, dryRun);
    if (!openProfile(parser))
        return m_exit;
    // Refused before the scan where another run of the profile goes on: the
    // lock is held until the synchronisation has ended.
    if (sync && !dryRun) {
        // A plain scan and a dry run do not come here: they take no lock and are not turned away
        // while another run holds it.
        std::unique_ptr<RunLock> lock;
        if (MaybeFailure busy = RunLock::take(m_session.currentProfilePath(), &lock)) {
            print(stderr, QStringLiteral("velmora-cli: %1\n").arg(busy->text));
            return ExitFailures;
        }
        // The session takes over ownership. Left in the local pointer, the lock would be destroyed
        // at the end of this block, before the scan had begun.
        m_session.setRunLock(std::move(lock));
    }

    runJob(ScanFiles);
    QJsonObject document;
    // Asked after the scan on purpose: a stop that came during it turns the synchronisation into a
    // mere listing. Nothing is copied, m_synchronised stays false, and the scan's problems and
    // lists are shown as for a run that copies nothing.
    const bool copy = sync && !dryRun && !interrupted();
    // What the scan passed over is told here when nothing is copied; a
    // synchronisation lists it among its errors.
    if (!copy) {
        for (const Session::ScanProblem& problem : m_session.scanProblems()) {
            // A problem without a name concerns the source itself. Otherwise the two are joined:
            // source /data/a and name b.txt give /data/a/b.txt.
            const QString where =
                problem.name.isEmpty() ? problem.source : problem.source + QLatin1Char('/') + problem.name;
            m_host.showNotice(
                {where + QStringLiteral(": ") + problem.text, QString(), Prompter::Icon::Warning});
        }
    }
    // JSON is tested before the verbosity, so the document is filled in a quiet run too. It is
    // handed to finish() as a whole at the end.
    if (json) {
        // The rows go in before the copy block below, so they show the lists as the scan left
        // them, with conflicts not yet checked by --conflicts newer.
        document.insert(QStringLiteral("sourceFiles"), rowsJson(m_session.listView1()));
        document.insert(QStringLiteral("targetFiles"), rowsJson(m_session.listView2()));
        document.insert(QStringLiteral("totals"), totalsJson(m_session));
    } else if (verbosity() != Verbosity::Quiet) {
        m_host.endProgress();
        // The lists are what a run that copies nothing is for; a
        // synchronisation shows them with --verbose only.
        const bool lists = copy ? verbosity() == Verbosity::Verbose : true;
        // The count is printed even when it is 0; the rows follow only if there are some.
        print(stdout, QCoreApplication::translate("velmora-cli", "Source Files (source to target): %1\n")
                          .arg(m_session.listView1().count()));
        if (lists && m_session.listView1().count() > 0)
            print(stdout, rowsText(m_session.listView1()));
        print(stdout, QCoreApplication::translate("velmora-cli", "Target Files (target to source): %1\n")
                          .arg(m_session.listView2().count()));
        if (lists && m_session.listView2().count() > 0)
            print(stdout, rowsText(m_session.listView2()));
        print(stdout, totalsText(m_session));
        // A dry run's last line says what it did not do, so that its output
        // is never read as a synchronisation's.
        if (dryRun)
            print(stdout, QCoreApplication::translate(
                              "velmora-cli", "Dry run: nothing was written (no file copied or deleted, no "
                                             "folder created), %1\n")
                              .arg(elapsedText()));
    }
    // Only a synchronisation's document has this key, true or false; a plain scan's leaves it out.
    if (json && sync)
        document.insert(QStringLiteral("dryRun"), dryRun);
    if (copy) {
        // Conflicts are listed unchecked: left as they are unless the newer may win.
        std::vector<QString> keptConflicts;
        // Runs in step with keptConflicts and folderInTheWay: the three grow together below, so
        // index i means the same conflict in each. The raw bytes go into the JSON, the display
        // text to the terminal.
        std::vector<QByteArray> conflictPaths;
        std::vector<bool> folderInTheWay;
        // A rename is told as a copy, of the file's size: the byte count leaves it out.
        QSet<QByteArray> renamedFrom;
        const ScanPlan* plan = m_session.plan();
        for (ResultListModel* list : {&m_session.listView1(), &m_session.listView2()}) {
            // Rows are numbered from 1, so the last one is count() itself.
            for (int i = 1; i <= list->count(); ++i) {
                if (list->row(i).status == ResultStatus::Rename || list->row(i).status == ResultStatus::Move)
                    renamedFrom.insert(list->row(i).sourceFolder + '/' + list->row(i).name);
                if (list->row(i).status != ResultStatus::Conflict)
                    continue;
                if (conflicts == QLatin1String("newer")) {
                    // Checking the row is what lets the newer file win. The row is not noted as
                    // kept, so it does not turn the exit code into a failure.
                    list->setChecked(i, true);
                    continue;
                }
                conflictPaths.push_back(list->row(i).sourceFolder + '/' + list->row(i).name);
                keptConflicts.push_back(displayPath(conflictPaths.back()));
                // Without a plan, or with a negative index for a row that has no planned file, the
                // conflict is told as an ordinary change on both sides. Index 0 is a valid plan
                // file.
                const qint32 planned = list->planFile(i);
                folderInTheWay.push_back(plan && planned >= 0 &&
                                         plan->files[size_t(planned)].decision.reason ==
                                             Reason::FolderInTheWay);
            }
        }
        // The loop above must be finished by now, as the job has to find the conflict rows already
        // checked or left unchecked.
        runJob(SynchronizeUpdatedFiles);
        m_synchronised = true;
        // Goes to stderr whatever the verbosity, which keeps stdout free for the JSON document.
        for (size_t i = 0; i < keptConflicts.size(); ++i)
            print(stderr,
                  (folderInTheWay[i] ? QStringLiteral("velmora-cli: conflict, a folder holding files has "
                                                      "this name on the other side, left as it is: %1\n")
                                     : QStringLiteral("velmora-cli: conflict, changed on both sides, left "
                                                      "as it is: %1\n"))
                      .arg(keptConflicts[i]));
        // Noted rather than returned, so that the counts and copies below are still reported.
        if (!keptConflicts.empty())
            m_exit = ExitFailures;
        if (json) {
            insertPathList(document, QStringLiteral("conflictsLeft"), conflictPaths);
            insertPathList(document, QStringLiteral("deleted"), m_log.deleted);
            // Inserted even when nothing was moved, so a run that reached the copies has this key
            // with an empty array.
            QJsonArray moved;
            for (const auto& [from, to] : m_log.moved) {
                QJsonObject object;
                insertPath(object, QStringLiteral("from"), from);
                insertPath(object, QStringLiteral("to"), to);
                moved.append(object);
            }
            document.insert(QStringLiteral("moved"), moved);
        }
        m_host.endProgress();
        const Session::SyncCounters& c = m_session.counters();
        if (json) {
            document.insert(QStringLiteral("filesCopied"), c.filesCopied);
            document.insert(QStringLiteral("filesDeleted"), c.filesDeleted);
            document.insert(QStringLiteral("kbCopied"), c.kbCopied);
            // The KB figure above is the session's own counter, while this one is worked out from
            // the log of copies without the renamed files, so the two need not agree.
            document.insert(QStringLiteral("bytesCopied"), bytesCopied(m_log.copies, renamedFrom));
            document.insert(QStringLiteral("errorCount"), c.syncErrorCount);
        }
        reportCopies(json, document, QStringLiteral("\nSynchronisation:\n"));
        if (!json && verbosity() != Verbosity::Quiet) {
            // Three files of 12 KB with two errors and no deletion read "3 files copied, 12 KB, 2
            // errors" and then the elapsed time.
            QStringList summary{counted(c.filesCopied,
                                        QCoreApplication::translate("velmora-cli", "%1 file copied"),
                                        QCoreApplication::translate("velmora-cli", "%1 files copied")),
                                QCoreApplication::translate("velmora-cli", "%1 KB")
                                    .arg(GroupedNumberText(c.kbCopied, m_session.locale()))};
            // Deletions travel with sync memory only; without them the line
            // keeps the shape it had.
            if (c.filesDeleted > 0)
                summary << counted(c.filesDeleted,
                                   QCoreApplication::translate("velmora-cli", "%1 file deleted"),
                                   QCoreApplication::translate("velmora-cli", "%1 files deleted"));
            summary << counted(c.syncErrorCount, QCoreApplication::translate("velmora-cli", "%1 error"),
                               QCoreApplication::translate("velmora-cli", "%1 errors"))
                    << elapsedText();
            print(stdout, summary.join(QStringLiteral(", ")) + QLatin1Char('\n'));
        }
    }
    return finish(document, json);
}
