/*
 * Starts velmora-cli as a child process and collects what it leaves behind. runCli() starts it
 * through startCli() and blocks until it ends or the time is up; a test that must act on the
 * running process calls startCli() with a QProcess of its own.
 */
#include "CliRunner.h"

#include <QJsonDocument>
#include <QTest>

QString buildFolder()
{
    return qEnvironmentVariable("VELMORA_BUILD_DIR");
}

QString cliPath()
{
    return buildFolder() + QStringLiteral("/src/velmora-cli");
}

QJsonObject CliRun::json() const
{
    // Output that is not a JSON object gives an empty object, not an error.
    return QJsonDocument::fromJson(out).object();
}

void startCli(QProcess& process, const QStringList& arguments, const CliOptions& options)
{
    process.setProcessEnvironment(options.environment);
    if (!options.workingFolder.isEmpty())
        process.setWorkingDirectory(options.workingFolder);
    // Reading stdin meets the end of file at once, so the program cannot wait for input.
    process.setStandardInputFile(QProcess::nullDevice());
    if (options.childSetup)
        process.setChildProcessModifier(options.childSetup);
    process.start(cliPath(), arguments);
}

CliRun runCli(const QStringList& arguments, const CliOptions& options)
{
    QProcess process;
    startCli(process, arguments, options);
    CliRun run;
    run.finished = process.waitForFinished(options.timeoutMs);
    if (!run.finished) {
        process.kill();
        // Waits for the killed process to end before its output is read.
        process.waitForFinished();
    } else if (process.exitStatus() == QProcess::NormalExit) {
        run.exitCode = process.exitCode();
    }
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

void addEntry(const QString& profile, const QString& source, const QString& target,
              const QStringList& options)
{
    const CliRun run = runCli(QStringList{QStringLiteral("add-entry"), profile, QStringLiteral("--source"),
                                          source, QStringLiteral("--target"), target} +
                              options);
    QVERIFY2(run.exitCode == 0, run.err.constData());
}
