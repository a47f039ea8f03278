#pragma once

#include <QString>

#include <optional>

// Why an operation failed: the system's error number, when the system gave
// one, and the text the person is shown (the system's own message, or the
// program's where the system has none). Operations that can fail return
// std::optional<Failure>, empty on success, or carry one beside their result.
struct Failure
{
    int error = 0; // errno; 0 when the failure is the program's own finding
    QString text;

    // The system's message for error ("No space left on device").
    static Failure fromErrno(int error);
    // A failure with the program's own text.
    static Failure withText(QString text, int error = 0) { return Failure{error, std::move(text)}; }
};

// Empty on success.
using MaybeFailure = std::optional<Failure>;

// The system's message for an errno value.
QString SystemErrorText(int error);
