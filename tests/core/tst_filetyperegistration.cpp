// The per-start registration of profile files next to an installed copy of the
// program: the user's own entry follows the running program, and gives way to
// the installed entry when that one already starts this very program.
#include "DesktopEntryParser.h"
#include "TestEnvironment.h"
#include "platform/DesktopEntry.h"
#include "platform/Shell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>

namespace {

// The blank in the path is deliberate: an Exec line must quote such a path, and splitting at
// blanks would cut it in two.
const QString ProgramFolder = QStringLiteral("/opt/velmora app/bin");

// The folder is asked for on each call, so it follows the isolated environment set up in initMain
// and not the value at program load.
QString userDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

// The user's entry has another file name than the installed one, so one does not replace the other
// merely by its name.
QString userEntryPath()
{
    return userDataFolder() + QStringLiteral("/applications/velmora-profile.desktop");
}

QString userMimePackagePath()
{
    return userDataFolder() + QStringLiteral("/mime/packages/velmora-profile.xml");
}

// The system data folder that the test environment puts in XDG_DATA_DIRS.
QString systemDataFolder()
{
    // Splitting gives at least one part even for an empty text, so there is a first one to take.
    // The installed files of the tests go there.
    return QFile::decodeName(qgetenv("XDG_DATA_DIRS")).split(QLatin1Char(':')).first();
}

// Creates the missing folders above the file first. A failed check in here leaves just this
// helper: the test is marked as failed but its caller runs on.
void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

} // namespace

class FileTypeRegistrationTest : public QObject
{
    Q_OBJECT
public:
    static void initMain() { TestEnvironment::isolate(); }

private:
    // Plays the part of a package installation: the desktop entry in the system folder and, if
    // wanted, the description of the file type that belongs to it.
    void install(const QByteArray& entry, bool withMimePackage)
    {
        writeFile(systemDataFolder() + QStringLiteral("/applications/com.korvane.Velmora.desktop"), entry);
        if (withMimePackage)
            writeFile(systemDataFolder() + QStringLiteral("/mime/packages/com.korvane.Velmora.xml"),
                      "<mime-info/>\n");
    }

private Q_SLOTS:
    void init()
    {
        // Both folders are removed whole before each row, so an entry left by the row before
        // cannot decide the next one. This relies on initMain having pointed both at test folders.
        QDir(systemDataFolder()).removeRecursively();
        QDir(userDataFolder()).removeRecursively();
    }

    void userEntryStartsTheRunningProgram()
    {
        RegisterProfileFileType(ProgramFolder);
        const QMap<QString, QString> keys = ReadDesktopEntry(userEntryPath());
        // The parsed line must give two arguments, the path with its blank in one piece and the
        // placeholder for the file. Comparing the raw text would tie the test to one way of
        // quoting.
        QCOMPARE(ParseDesktopExec(keys.value(QStringLiteral("Exec"))),
                 QStringList({ProgramFolder + QStringLiteral("/velmora"), QStringLiteral("%f")}));
        // Lists in a desktop entry end each item with a semicolon, also when there is just one.
        QCOMPARE(keys.value(QStringLiteral("MimeType")), ProfileMimeType + QLatin1Char(';'));
        QCOMPARE(keys.value(QStringLiteral("Icon")), ApplicationId);
        QCOMPARE(keys.value(QStringLiteral("NoDisplay")), QStringLiteral("true"));

        QFile mime(userMimePackagePath());
        QVERIFY(mime.open(QIODevice::ReadOnly));
        const QByteArray package = mime.readAll();
        // A plain search in the text and not an XML parse, so the quotes and spacing must be
        // exactly these.
        QVERIFY(package.contains("<mime-type type=\"application/x-velmora-profile\">"));
        QVERIFY(package.contains("<glob pattern=\"*.pfl\"/>"));
    }

    // An earlier start of another copy (say a build folder) left the user's
    // entry behind; what the installed files say decides whether it stays.
    void installedEntryDecidesWhetherTheUsersOwnStays_data()
    {
        QTest::addColumn<QByteArray>("installedEntry");
        QTest::addColumn<bool>("withMimePackage");
        QTest::addColumn<bool>("userEntryStays");

        const QByteArray thisProgram = "Exec=\"/opt/velmora app/bin/velmora\" %f\n";
        const QByteArray mimeType = "MimeType=application/x-velmora-profile;\n";
        // An empty entry stands for "nothing installed": the test then skips the installation.
        QTest::newRow("none installed") << QByteArray() << false << true;
        QTest::newRow("installed for this program")
            << "[Desktop Entry]\nType=Application\n" + thisProgram + mimeType << true << false;
        // The format ignores blanks around the equals sign, so this entry counts like the one
        // before it.
        QTest::newRow("blanks around the equals sign")
            << "[Desktop Entry]\nExec = \"/opt/velmora app/bin/velmora\" %f\n" + mimeType << true << false;
        QTest::newRow("installed for another program")
            << "[Desktop Entry]\nExec=/usr/bin/velmora %f\n" + mimeType << true << true;
        // The entry fits, but without the type description beside it the user's own files are
        // still needed.
        QTest::newRow("installed without its file type")
            << "[Desktop Entry]\n" + thisProgram + mimeType << false << true;
        QTest::newRow("installed entry hidden by the user")
            << "[Desktop Entry]\n" + thisProgram + mimeType + "Hidden=true\n"
            << true << true;
        QTest::newRow("installed entry for other files")
            << "[Desktop Entry]\n" + thisProgram + "MimeType=text/plain;\n"
            << true << true;
        // The Exec line comes after a second group header and so belongs to that action; the main
        // group has no command to compare.
        QTest::newRow("Exec only in an action group")
            << "[Desktop Entry]\n" + mimeType + "[Desktop Action Run]\n" + thisProgram << true << true;
    }

    void installedEntryDecidesWhetherTheUsersOwnStays()
    {
        QFETCH(QByteArray, installedEntry);
        QFETCH(bool, withMimePackage);
        QFETCH(bool, userEntryStays);

        // The first registration comes from another folder. The check after it makes sure there is
        // an entry to remove, since otherwise its absence later would prove nothing.
        RegisterProfileFileType(QStringLiteral("/old/build"));
        QVERIFY(QFileInfo::exists(userEntryPath()));
        if (!installedEntry.isEmpty())
            install(installedEntry, withMimePackage);

        RegisterProfileFileType(ProgramFolder);
        // Entry and type description stay or go together.
        QCOMPARE(QFileInfo::exists(userEntryPath()), userEntryStays);
        QCOMPARE(QFileInfo::exists(userMimePackagePath()), userEntryStays);
        if (userEntryStays) {
            const QMap<QString, QString> keys = ReadDesktopEntry(userEntryPath());
            // An entry that stays must also have been rewritten: its command now names the running
            // program and no longer "/old/build".
            QCOMPARE(ParseDesktopExec(keys.value(QStringLiteral("Exec"))).first(),
                     ProgramFolder + QStringLiteral("/velmora"));
        }
    }

    // Started from the build folder after the installed copy, the user's entry
    // comes back and points at the build.
    void userEntryReturnsForAnotherCopy()
    {
        install("[Desktop Entry]\nExec=\"/opt/velmora app/bin/velmora\" %f\n"
                "MimeType=application/x-velmora-profile;\n",
                true);
        RegisterProfileFileType(ProgramFolder);
        // With a fitting installed entry no user entry is made in the first place, so the entry
        // read below must come from the second registration.
        QVERIFY(!QFileInfo::exists(userEntryPath()));
        // The same installed entry now names a program in another folder, so it no longer fits the
        // one that is running.
        RegisterProfileFileType(QStringLiteral("/home/ann/src/velmora/build/src"));
        const QMap<QString, QString> keys = ReadDesktopEntry(userEntryPath());
        QCOMPARE(ParseDesktopExec(keys.value(QStringLiteral("Exec"))).first(),
                 QStringLiteral("/home/ann/src/velmora/build/src/velmora"));
    }
};

QTEST_GUILESS_MAIN(FileTypeRegistrationTest)
#include "tst_filetyperegistration.moc"
