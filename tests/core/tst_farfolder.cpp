// How the text of an entry's folder is read: a folder here, a folder on
// another computer (user, host, port and path), or a text that means one and
// names none.
#include "TempTree.h"
#include "TestEnvironment.h"
#include "remote/FarFolder.h"

#include <QDir>
#include <QTest>

// Feeds a table of folder texts to ParseFolderText and checks the kind of each reading, then the
// members that belong to that kind. The rows and the test share their columns by name, so both
// have to change together. Two rows depend on the current folder, which initTestCase sets before
// the rows run. A last test checks how a parsed user and host are joined again for ssh. The kind
// is declared as a metatype so that a table column can carry it.
Q_DECLARE_METATYPE(FolderText::Kind)

class FarFolderTest : public QObject
{
    Q_OBJECT
public:
    // Qt Test runs this before it makes the application and the test object, so m_tree, a member,
    // is already built in the isolated environment.
    static void initMain() { TestEnvironment::isolate(); }

private Q_SLOTS:
    void initTestCase()
    {
        // Relative texts are looked up from the current folder: one with a
        // folder whose name holds a ':'.
        m_tree.makeFolder(QStringLiteral("music:old"));
        // An existing file counts as much as an existing folder: without it, this text has the
        // shape of host "notes" and path "2020.txt".
        m_tree.write(QStringLiteral("notes:2020.txt"), "x");
        QVERIFY(QDir::setCurrent(m_tree.path()));
    }

    void readsTheText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<FolderText::Kind>("kind");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        // The path is held as bytes, not as text, and so is compared byte for byte.
        QTest::addColumn<QByteArray>("path");
        using K = FolderText::Kind;
        // In a local row the user, host and port columns are fillers: the Local branch compares
        // the path alone.
        QTest::newRow("absolute local") << "/home/ann/Documents" << K::Local << ""
                                        << "" << 0 << QByteArray("/home/ann/Documents");
        QTest::newRow("relative local") << "photos/2020" << K::Local << ""
                                        << "" << 0 << QByteArray("photos/2020");
        QTest::newRow("host and absolute path") << "backup:/srv/ann" << K::Far << ""
                                                << "backup" << 0 << QByteArray("/srv/ann");
        QTest::newRow("user, host, relative path") << "ann@nas.local:photos" << K::Far << "ann"
                                                   << "nas.local" << 0 << QByteArray("photos");
        // Nothing after the colon becomes ".", so a far reading has a path to work with even here.
        QTest::newRow("host alone is the far home") << "nas:" << K::Far << ""
                                                    << "nas" << 0 << QByteArray(".");
        // The first colon splits: "nas" is the host, and the second colon stays in the path.
        QTest::newRow("path with ':' after the first") << "nas:/a:b" << K::Far << ""
                                                       << "nas" << 0 << QByteArray("/a:b");
        // No such folder is made here, so it is the slash before the colon that makes the text
        // local, not a look at the disk.
        QTest::newRow("slash before the colon") << "./a:b" << K::Local << ""
                                                << "" << 0 << QByteArray("./a:b");
        QTest::newRow("absolute path with a colon") << "/mnt/a:b" << K::Local << ""
                                                    << "" << 0 << QByteArray("/mnt/a:b");
        QTest::newRow("existing folder with a colon") << "music:old" << K::Local << ""
                                                      << "" << 0 << QByteArray("music:old");
        QTest::newRow("existing file with a colon") << "notes:2020.txt" << K::Local << ""
                                                    << "" << 0 << QByteArray("notes:2020.txt");
        // A colon in front leaves no host to name, and the text is read as a local name, not as
        // Invalid.
        QTest::newRow("leading colon") << ":x" << K::Local << ""
                                       << "" << 0 << QByteArray(":x");
        // The brackets keep the address's own colons from ending the host, and are not part of the
        // host that is stored.
        QTest::newRow("IPv6 in brackets") << "[fe80::1]:/data" << K::Far << ""
                                          << "fe80::1" << 0 << QByteArray("/data");
        QTest::newRow("user and IPv6 in brackets") << "ann@[::1]:data" << K::Far << "ann"
                                                   << "::1" << 0 << QByteArray("data");
        QTest::newRow("url") << "ssh://nas/srv/backup" << K::Far << ""
                             << "nas" << 0 << QByteArray("/srv/backup");
        QTest::newRow("url with user and port") << "ssh://ann@nas:2222/srv/backup" << K::Far << "ann"
                                                << "nas" << 2222 << QByteArray("/srv/backup");
        QTest::newRow("url with IPv6 and port") << "ssh://[::1]:22/x" << K::Far << ""
                                                << "::1" << 22 << QByteArray("/x");
        // The slash before "~" is dropped: "/~/photos" in the url becomes "~/photos", while
        // "/srv/backup" keeps its slash.
        QTest::newRow("url into the far home") << "ssh://nas/~/photos" << K::Far << ""
                                               << "nas" << 0 << QByteArray("~/photos");
        QTest::newRow("url of the far root") << "ssh://nas/" << K::Far << ""
                                             << "nas" << 0 << QByteArray("/");
        QTest::newRow("url path keeps a colon") << "ssh://nas/a:b" << K::Far << ""
                                                << "nas" << 0 << QByteArray("/a:b");
        QTest::newRow("url path beyond ASCII")
            << QString::fromUtf8("ssh://nas/Fotos/M\xc3\xbcnchen") << K::Far << ""
            << "nas" << 0 << QByteArray("/Fotos/M\xc3\xbcnchen");
        // A url needs a path, if only "/", unlike "nas:", which stands for the far home. In the
        // Invalid rows the last four columns are fillers that are not compared.
        QTest::newRow("url without a path") << "ssh://nas" << K::Invalid << ""
                                            << "" << 0 << QByteArray();
        // Port 0 in a reading means that none was given, so a 0 written out is refused instead of
        // passing for that.
        QTest::newRow("url with port 0") << "ssh://nas:0/x" << K::Invalid << ""
                                         << "" << 0 << QByteArray();
        QTest::newRow("url with port text") << "ssh://nas:ssh/x" << K::Invalid << ""
                                            << "" << 0 << QByteArray();
        // 65535 is the highest port there is; this is one more.
        QTest::newRow("url port too large") << "ssh://nas:65536/x" << K::Invalid << ""
                                            << "" << 0 << QByteArray();
        QTest::newRow("url without a host") << "ssh:///x" << K::Invalid << ""
                                            << "" << 0 << QByteArray();
        QTest::newRow("empty user") << "@nas:/x" << K::Invalid << ""
                                    << "" << 0 << QByteArray();
        // ssh would take these as its options.
        QTest::newRow("host like an option") << "-oProxyCommand=x:/y" << K::Invalid << ""
                                             << "" << 0 << QByteArray();
        QTest::newRow("url host like an option") << "ssh://-oProxyCommand=x/y" << K::Invalid << ""
                                                 << "" << 0 << QByteArray();
        // The user comes first in the destination, "-l@nas", so a dash there would lead the word
        // just as a dash before a lone host does.
        QTest::newRow("user like an option") << "-l@nas:/y" << K::Invalid << ""
                                             << "" << 0 << QByteArray();
    }

    void readsTheText()
    {
        QFETCH(QString, text);
        QFETCH(FolderText::Kind, kind);
        QFETCH(QString, user);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QByteArray, path);
        const FolderText read = ParseFolderText(text);
        QCOMPARE(read.kind, kind);
        // QCOMPARE leaves the function on a mismatch, so the switch on the expected kind runs only
        // when the reading has that kind too.
        switch (kind) {
        case FolderText::Kind::Local:
            QCOMPARE(read.localPath, path);
            QVERIFY(!read.problem);
            break;
        case FolderText::Kind::Far:
            QCOMPARE(read.far.user, user);
            QCOMPARE(read.far.host, host);
            QCOMPARE(read.far.port, port);
            QCOMPARE(read.far.path, path);
            QVERIFY(!read.problem);
            break;
        case FolderText::Kind::Invalid:
            QVERIFY(read.problem);
            // The message has to quote the text as it was given, so that the user can tell which
            // folder is meant.
            QVERIFY2(read.problem->text.contains(text), qPrintable(read.problem->text));
            break;
        }
    }

    void destinationNamesTheUserWhenGiven()
    {
        QCOMPARE(ParseFolderText(QStringLiteral("ann@nas:/x")).far.destination(), QStringLiteral("ann@nas"));
        QCOMPARE(ParseFolderText(QStringLiteral("nas:/x")).far.destination(), QStringLiteral("nas"));
    }

private:
    TempTree m_tree;
};

QTEST_GUILESS_MAIN(FarFolderTest)
#include "tst_farfolder.moc"
