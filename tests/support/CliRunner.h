#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

// The real velmora-cli, run as a script runs it: without a terminal, so that no
// question is asked and no progress drawn; its exit code, stdout and stderr
// collected.

// The build folder the tests run from (ctest sets VELMORA_BUILD_DIR).
QString buildFolder();
QString cliPath();

struct CliRun
{
    bool finished = false; // false: it hung and was killed
    int exitCode = -1;     // -1 also when it crashed
    QByteArray out;
    QByteArray err;
    QJsonObject json() const;
};

// Every member has an initialiser, so that a test names only those it sets:
// runCli(arguments, {.workingFolder = folder}).
struct CliOptions
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Runs in the child between fork and exec.
    std::function<void()> childSetup = {};
    QString workingFolder = {}; // empty: the test's own
    int timeoutMs = 120000;
};

CliRun runCli(const QStringList& arguments, const CliOptions& options = {});
void startCli(QProcess& process, const QStringList& arguments, const CliOptions& options = {});

// Appends an entry to a profile (making the profile when missing) with
// velmora-cli add-entry, which must succeed.
void addEntry(const QString& profile, const QString& source, const QString& target,
              const QStringList& options = {});
