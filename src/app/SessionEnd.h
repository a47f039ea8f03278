#pragma once

#include <QByteArray>
#include <QString>

class Session;

// The end of the window program, which can come more than once and not
// always with a person to ask: the window closes, the desktop's session
// manager asks the program to save its data before a logout (and may log out
// or carry on), or SIGTERM comes.

// Whether the end may ask the person anything.
enum class Interaction { Allowed, NotAllowed };

// Where the unsaved entries of the profile at profilePath are kept when they
// cannot be saved or asked about: "<profile>.recovered", beside the profile.
QString RecoveryCopyPath(const QString& profilePath);

// At start-up, when the open profile has a recovery copy: asks whether to open
// the recovered changes. Yes puts the copy's entries in the profile's place as
// unsaved changes; either answer removes the copy. A copy that cannot be read
// is told of and left where it is, and so is the copy whose question the end
// of the program took away (Session::ending).
void OfferRecoveredChanges(Session& session);

// Runs the shutdown each time the end comes, and remembers what it settled, so
// that a later end asks nothing again about the same entries.
class SessionEnd
{
public:
    explicit SessionEnd(Session& session) : m_session(session) {}

    // With interaction, the shutdown of the window (ShutDown): a changed
    // profile is offered for saving, then the settings are written. Without,
    // nobody can answer: the settings are written and a changed profile is kept
    // as its recovery copy, while the profile file stays as it was saved. The
    // session goes on either way; the caller closes the window if it must.
    // An end without interaction may come while the save question of one
    // with it waits (SIGTERM during the question): the changes are then kept,
    // and the answer the closing window gives that question is not taken as
    // the person's. So too when the program's end (Session::ending) took the
    // question away without one.
    void run(Interaction interaction);

private:
    // Whether the person, or a recovery copy, already took care of the
    // profile's unsaved entries as they are now.
    bool settled() const;
    void removeOwnRecoveryCopy();

    Session& m_session;
    // The unsaved entries the last end settled, as profile records, and whose.
    QString m_settledPath;
    QByteArray m_settledEntries;
    bool m_hasSettled = false;
    // The recovery copy this program wrote, "" when none.
    QString m_recoveryCopy;
    // An end with interaction is waiting for the person, and one without came.
    bool m_asking = false;
    bool m_overtaken = false;
};
