#include "app/SessionEnd.h"

#include "app/Startup.h"
#include "profile/ProfileEntry.h"
#include "profile/ProfileFile.h"
#include "session/Captions.h"
#include "session/ListViewModel.h"
#include "session/Session.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace {

// The profile's entries as the file would hold them: two equal texts are the
// same entries.
QByteArray entryRecords(Session& session)
{
    const TextListModel& list = session.profileList();
    QByteArray records;
    for (int row = 1; row <= list.count(); ++row)
        records += ProfileEntry::fromRow(list, row).toRecord();
    return records;
}

void tell(Session& session, const QString& text)
{
    Prompter::Notice notice;
    notice.text = text;
    notice.icon = Prompter::Icon::Warning;
    session.host().showNotice(notice);
}

} // namespace

QString RecoveryCopyPath(const QString& profilePath)
{
    return profilePath + QStringLiteral(".recovered");
}

void OfferRecoveredChanges(Session& session)
{
    const QString& profile = session.currentProfilePath();
    if (profile.isEmpty())
        return;
    const QString copy = RecoveryCopyPath(profile);
    if (!QFileInfo(copy).isFile())
        return;
    const Prompter::Question question{
        QStringLiteral("The profile\n%1\nhad changes that were not saved when Velmora Backup was ended; they "
                       "were kept in\n%2\n\nOpen the recovered changes?\n\nYes opens them as unsaved changes "
                       "of the profile, No keeps the profile as it was saved. Either way the kept copy is "
                       "removed.")
            .arg(profile, copy),
        AppTitle, Prompter::Icon::Question, Prompter::Answer::Yes};
    const Prompter::Answer answer = session.host().askYesNo(question);
    // The program ended while it asked: nobody answered, and the copy stays
    // for the next start to offer.
    if (session.ending())
        return;
    if (answer == Prompter::Answer::Yes) {
        // Read apart first: a copy that cannot be read leaves the profile as it was.
        TextListModel entries(QStringLiteral("ProfileList"), false);
        const ProfileReadResult read = ReadProfileFile(copy, entries);
        if (!read.opened()) {
            tell(session, QStringLiteral("The recovered changes could not be opened:\n%1\n\n%2\n\nThe copy "
                                         "was left where it is.")
                              .arg(copy, read.failure->text));
            return;
        }
        TextListModel& list = session.profileList();
        list.clear();
        for (int row = 1; row <= entries.count(); ++row)
            ProfileEntry::fromRow(entries, row).appendRow(list);
        session.setProfileChanged(true);
    }
    if (!QFile::remove(copy) && QFileInfo::exists(copy))
        tell(session, QCoreApplication::translate(
                          "SessionEnd", "The copy of the recovered changes could not be removed:\n%1")
                          .arg(copy));
}

void SessionEnd::run(Interaction interaction)
{
    if (settled()) {
        // Asked already, or kept already: only the settings may have changed.
        WriteSettings(m_session);
        return;
    }
    if (interaction == Interaction::Allowed) {
        m_asking = true;
        m_overtaken = false;
        ShutDown(m_session);
        m_asking = false;
        // The end without interaction that came meanwhile settled the changes.
        if (m_overtaken)
            return;
        // The program's end took the question away unanswered (a logout that
        // asked for nothing to be saved first): the changes are kept as when
        // nobody may be asked.
        if (m_session.ending()) {
            run(Interaction::NotAllowed);
            return;
        }
        // Saved, or the person chose to drop them: a kept copy is not wanted.
        removeOwnRecoveryCopy();
    } else {
        m_overtaken = m_asking;
        const QString& profile = m_session.currentProfilePath();
        if (!m_session.profileChanged()) {
            removeOwnRecoveryCopy();
        } else if (profile.isEmpty()) {
            qWarning("velmora: the entries of the new profile were not kept: it was never saved to a file");
        } else {
            const QString copy = RecoveryCopyPath(profile);
            // The copy of another profile, opened before this one, is out of date.
            if (copy != m_recoveryCopy)
                removeOwnRecoveryCopy();
            // The profile file itself is what the person saved last, and stays so.
            if (const MaybeFailure failure = WriteProfileFile(copy, m_session.profileList()))
                qWarning("velmora: the unsaved changes of %s could not be kept in %s: %s",
                         qPrintable(profile), qPrintable(copy), qPrintable(failure->text));
            else
                m_recoveryCopy = copy;
        }
        WriteSettings(m_session);
    }
    m_hasSettled = m_session.profileChanged();
    m_settledPath = m_session.currentProfilePath();
    m_settledEntries = m_hasSettled ? entryRecords(m_session) : QByteArray();
}

bool SessionEnd::settled() const
{
    return m_hasSettled && m_session.profileChanged() && m_session.currentProfilePath() == m_settledPath &&
           entryRecords(m_session) == m_settledEntries;
}

void SessionEnd::removeOwnRecoveryCopy()
{
    if (m_recoveryCopy.isEmpty())
        return;
    QFile::remove(m_recoveryCopy);
    m_recoveryCopy.clear();
}
