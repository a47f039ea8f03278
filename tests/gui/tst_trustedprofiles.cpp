// A profile from outside never runs unasked: the window started with a
// profile (as the file manager and a desktop shortcut start it) scans and
// synchronises at once only a profile this user trusts. Any other is listed
// and asked about first, naming the folders it would write into, No the
// default.
#include "GuiHarness.h"
#include "TempTree.h"
#include "TestEnvironment.h"
#include "TreeSnapshot.h"
#include "app/Startup.h"
#include "app/UnattendedRun.h"
#include "profile/DesktopShortcut.h"
#include "profile/ProfileEntry.h"
#include "profile/ProfileFile.h"
#include "profile/ProfileTrust.h"
#include "session/ListViewModel.h"

#include <QFile>
#include <QTest>

namespace {

constexpr qint64 New = 1100000000;

// The profile's bytes as another program (an archive, a download) leaves them.
QByteArray profileBytes(const TempTree& tree, const QString& target)
{
    ProfileEntry entry;
    entry.source = tree.path(QStringLiteral("src"));
    entry.target = tree.path(target);
    return entry.toRecord();
}

void writeFromOutside(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

} // namespace

class TrustedProfilesTest : public QObject
{
    Q_OBJECT
public:
    static void initMain() { TestEnvironment::isolate(); }

private:
    std::unique_ptr<TempTree> m_tree;
    QString m_profile;

    // The window started with the profile, as the file manager opens it; the
    // scripted person answers the questions with answers. The questions asked.
    QStringList openAsTheFileManagerDoes(std::deque<Prompter::Answer> answers = {})
    {
        GuiHarness gui;
        gui.prompter.answers = std::move(answers);
        gui.session.setCommandLine(m_profile);
        StartUp(gui.session, UnattendedRun::Begin(m_profile));
        // Every entry is listed, asked or not.
        if (gui.session.profileList().count() != 1)
            return {QStringLiteral("the entry was not listed")};
        return gui.prompter.questionTexts();
    }

private Q_SLOTS:
    void init()
    {
        m_tree = std::make_unique<TempTree>();
        m_tree->write(QStringLiteral("src/a.txt"), "from the profile's source", New);
        m_tree->makeFolder(QStringLiteral("dst"));
        m_profile = m_tree->path(QStringLiteral("invoice-2027.pfl"));
        QFile::remove(TrustedProfilesFile());
    }
    void cleanup() { m_tree.reset(); }

    // No leaves every folder as it was; the question says what would be
    // written where, and No is its default.
    void profileFromOutsideAsksFirst()
    {
        writeFromOutside(m_profile, profileBytes(*m_tree, QStringLiteral("dst")));
        const Snapshot before = snapshot(QFile::encodeName(m_tree->path()));
        GuiHarness gui;
        gui.prompter.answers = {Prompter::Answer::No};
        gui.session.setCommandLine(m_profile);
        StartUp(gui.session, UnattendedRun::Begin(m_profile));
        QCOMPARE(gui.prompter.questions.size(), size_t(1));
        const Prompter::Question& asked = gui.prompter.questions.front();
        QCOMPARE(asked.defaultButton, Prompter::Answer::No);
        QVERIFY2(asked.text.contains(m_profile) && asked.text.contains(m_tree->path(QStringLiteral("dst"))) &&
                     asked.text.contains(m_tree->path(QStringLiteral("src"))),
                 qPrintable(asked.text));
        QCOMPARE(gui.session.profileList().count(), 1);
        QCOMPARE(gui.session.listView1().count(), 0);
        QCOMPARE(snapshot(QFile::encodeName(m_tree->path())), before);
        QVERIFY(!IsProfileTrusted(m_profile));
    }

    // Yes runs it and trusts it: the next start runs it unasked, until
    // another program changes it.
    void yesRunsAndTrustsUntilAnotherProgramChangesIt()
    {
        writeFromOutside(m_profile, profileBytes(*m_tree, QStringLiteral("dst")));
        QCOMPARE(openAsTheFileManagerDoes({Prompter::Answer::Yes}).size(), 1);
        QCOMPARE(m_tree->read(QStringLiteral("dst/a.txt")), QByteArray("from the profile's source"));
        QVERIFY(IsProfileTrusted(m_profile));

        m_tree->write(QStringLiteral("src/b.txt"), "second", New);
        QCOMPARE(openAsTheFileManagerDoes(), QStringList());
        QCOMPARE(m_tree->read(QStringLiteral("dst/b.txt")), QByteArray("second"));

        // Another program points it elsewhere: asked again, and No writes nothing.
        m_tree->makeFolder(QStringLiteral("elsewhere"));
        writeFromOutside(m_profile, profileBytes(*m_tree, QStringLiteral("elsewhere")));
        QCOMPARE(openAsTheFileManagerDoes({Prompter::Answer::No}).size(), 1);
        QVERIFY(!m_tree->exists(QStringLiteral("elsewhere/a.txt")));
    }

    // Profiles of the person's own run unasked, as ever: one this program
    // saved, and one a desktop shortcut was made for.
    void ownProfilesRunUnasked_data()
    {
        QTest::addColumn<bool>("shortcut");
        QTest::newRow("saved by the program") << false;
        QTest::newRow("a shortcut's profile") << true;
    }

    void ownProfilesRunUnasked()
    {
        QFETCH(bool, shortcut);
        if (shortcut) {
            writeFromOutside(m_profile, profileBytes(*m_tree, QStringLiteral("dst")));
            GuiHarness gui;
            gui.session.setCurrentProfilePath(m_profile);
            CreateShortcut(gui.session);
            QCOMPARE(gui.prompter.notices.size(), size_t(1));
        } else {
            TextListModel list(QStringLiteral("ProfileList"), false);
            ProfileEntry entry;
            entry.source = m_tree->path(QStringLiteral("src"));
            entry.target = m_tree->path(QStringLiteral("dst"));
            entry.appendRow(list);
            QVERIFY(!WriteProfileFile(m_profile, list));
        }
        QCOMPARE(openAsTheFileManagerDoes(), QStringList());
        QCOMPARE(m_tree->read(QStringLiteral("dst/a.txt")), QByteArray("from the profile's source"));
    }
};

QTEST_MAIN(TrustedProfilesTest)
#include "tst_trustedprofiles.moc"
