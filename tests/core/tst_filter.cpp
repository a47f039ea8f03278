// Include and exclude lists: how a list text is cut into items, the search
// patterns an include text gives, and how a pattern matches a name.
#include "TestEnvironment.h"
#include "scan/Enumeration.h"
#include "scan/ExtensionFilter.h"
#include "scan/NameMatch.h"

#include <QTest>

// The tests share no state: each builds its filters and patterns from the row's data, so the rows
// can run alone and in any order.
class FilterTest : public QObject
{
    Q_OBJECT
public:
    static void initMain() { TestEnvironment::isolate(); }

private Q_SLOTS:
    void patternsOfIncludeText_data()
    {
        // A star alone, with or without blanks, includes everything. In every other text each
        // comma starts a new item, and each item becomes a pattern with "*." in front.
        QTest::addColumn<QString>("include");
        QTest::addColumn<bool>("includeAll");
        QTest::addColumn<QStringList>("patterns");
        QTest::newRow("star") << "*" << true << QStringList{"*.*"};
        QTest::newRow("star with blanks") << "  *  " << true << QStringList{"*.*"};
        QTest::newRow("three items") << "doc,xls,ppt" << false << QStringList{"*.doc", "*.xls", "*.ppt"};
        QTest::newRow("blanks around items") << "doc , xls" << false << QStringList{"*.doc", "*.xls"};
        // An empty item is kept and not skipped. It gives the pattern "*.", which stands for names
        // without an extension.
        QTest::newRow("trailing comma") << "doc," << false << QStringList{"*.doc", "*."};
        QTest::newRow("two commas in a row") << "doc,,xls" << false << QStringList{"*.doc", "*.", "*.xls"};
        QTest::newRow("leading comma") << ",doc" << false << QStringList{"*.", "*.doc"};
        QTest::newRow("empty") << "" << false << QStringList{"*."};
        QTest::newRow("blanks only") << "   " << false << QStringList{"*."};
        // Beside another item the star is an ordinary one: the include-all flag stays off,
        // although the pattern "*.*" still takes every name.
        QTest::newRow("star beside an item") << "*,doc" << false << QStringList{"*.*", "*.doc"};
        QTest::newRow("case kept") << "DOC,Xls" << false << QStringList{"*.DOC", "*.Xls"};
        QTest::newRow("wildcards kept") << "d?c,x*" << false << QStringList{"*.d?c", "*.x*"};
    }

    void patternsOfIncludeText()
    {
        QFETCH(QString, include);
        QFETCH(bool, includeAll);
        QFETCH(QStringList, patterns);
        ExtensionFilter filter;
        filter.readIncludeText(include);
        QCOMPARE(filter.IncludeAll, includeAll);
        QCOMPARE(filter.searchPatterns(), patterns);
        // The number of items is compared just for real lists: "doc,,xls" has two commas and must
        // give three items, the empty one included.
        if (!includeAll)
            QCOMPARE(filter.IncludeExts.size(), CountListItems(include));
    }

    void excludeText_data()
    {
        // A blank exclude text means that nothing is excluded, while a blank include text means
        // one empty item. The two readers must not be made alike in this.
        QTest::addColumn<QString>("exclude");
        QTest::addColumn<bool>("excludeNone");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("empty") << "" << true << QStringList{};
        QTest::newRow("blanks only") << "  " << true << QStringList{};
        QTest::newRow("two items") << "tmp, bak" << false << QStringList{"tmp", "bak"};
        QTest::newRow("trailing comma") << "tmp," << false << QStringList{"tmp", ""};
        // The star has no special meaning as an exclude text; it is stored like other items.
        QTest::newRow("star is an item") << "*" << false << QStringList{"*"};
    }

    void excludeText()
    {
        QFETCH(QString, exclude);
        QFETCH(bool, excludeNone);
        QFETCH(QStringList, items);
        ExtensionFilter filter;
        filter.readExcludeText(exclude);
        QCOMPARE(filter.ExcludeNone, excludeNone);
        QCOMPARE(filter.ExcludeExts, items);
    }

    // Blanks at the ends of a list text change neither the patterns nor the
    // excluded items, which is why a profile may lose them and the entry dialog
    // accepts them.
    void blanksAtTheEndsOfAListChangeNothing_data()
    {
        QTest::addColumn<QString>("text");
        // The empty text gets a row name of its own, as it would otherwise have none. The last
        // text, a comma alone, stands for two empty items.
        for (const char* text : {"*", "doc", "doc,xls,ppt", "doc , xls", "doc,", ",doc", "doc,,xls", "",
                                 "*,doc", "d?c,x*", "tmp, bak", ","})
            QTest::newRow(*text ? text : "empty") << QString::fromUtf8(text);
    }

    void blanksAtTheEndsOfAListChangeNothing()
    {
        QFETCH(QString, text);
        for (const QString& padded : {QStringLiteral(" ") + text, text + QStringLiteral("  "),
                                      QStringLiteral("  ") + text + QStringLiteral(" ")}) {
            // New filters for each padding, so that nothing read in one round can hide a
            // difference in the next.
            ExtensionFilter plain;
            ExtensionFilter blanks;
            plain.readIncludeText(text);
            blanks.readIncludeText(padded);
            QCOMPARE(blanks.IncludeAll, plain.IncludeAll);
            QCOMPARE(blanks.searchPatterns(), plain.searchPatterns());
            plain.readExcludeText(text);
            blanks.readExcludeText(padded);
            QCOMPARE(blanks.ExcludeNone, plain.ExcludeNone);
            QCOMPARE(blanks.ExcludeExts, plain.ExcludeExts);
        }
    }

    void countListItemsIsCommasPlusOne_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::newRow("empty") << "" << 1;
        QTest::newRow("one item") << "doc" << 1;
        // Four commas give five items, and the blank or empty ones among them count as well.
        QTest::newRow("three commas") << "a, ,b,," << 5;
        QTest::newRow("only commas") << ",,," << 4;
    }

    void countListItemsIsCommasPlusOne()
    {
        QFETCH(QString, text);
        QFETCH(int, count);
        QCOMPARE(CountListItems(text), count);
    }

    void splitListLeavesUncutItemsAsTheyWere()
    {
        // The item after a trailing comma is not cut: whatever the list held there stays.
        QStringList list{"x", "y", "z"};
        // The text has three items and the list three places. "a" and "b" are trimmed and stored,
        // and the empty third item leaves "z" in its place.
        SplitList(list, QStringLiteral(" a ,b,"));
        QCOMPARE(list, (QStringList{"a", "b", "z"}));
    }

    void trimmedMidCountsFromOne()
    {
        // Position 4, counted from one, is the blank after the comma. Four characters from there
        // are " cd ", and trimming leaves "cd".
        QCOMPARE(TrimmedMid(QStringLiteral("ab, cd ,e"), 4, 4), QStringLiteral("cd"));
        QCOMPARE(TrimmedMid(QStringLiteral("abc"), 1, 0), QString());
        // A length beyond the end of the text is allowed and simply gives what is there.
        QCOMPARE(TrimmedMid(QString(), 1, 5), QString());
        // Just blanks are cut off, not other white space: the tab stays.
        QCOMPARE(TrimmedMid(QStringLiteral("\tx "), 1, 3), QStringLiteral("\tx"));
    }

    void wildcardMatching_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("matches");
        // "*.*" takes names without a dot too, so it really means every name, while "*." takes the
        // names that have no dot at all.
        QTest::newRow("every name") << "*.*" << QByteArray("README") << true;
        QTest::newRow("every name with dots") << "*.*" << QByteArray("a.b.c") << true;
        QTest::newRow("no dot wanted, none") << "*." << QByteArray("Makefile") << true;
        QTest::newRow("no dot wanted, one") << "*." << QByteArray("a.txt") << false;
        QTest::newRow("no dot wanted, hidden") << "*." << QByteArray(".profile") << false;
        QTest::newRow("extension") << "*.doc" << QByteArray("report.doc") << true;
        QTest::newRow("extension, other case") << "*.DOC" << QByteArray("Report.doc") << true;
        QTest::newRow("extension, longer") << "*.doc" << QByteArray("report.docx") << false;
        QTest::newRow("extension, no dot") << "*.doc" << QByteArray("doc") << false;
        // The star may stand for nothing, so a name that is just the extension matches.
        QTest::newRow("extension, dot only") << "*.doc" << QByteArray(".doc") << true;
        QTest::newRow("two-part extension") << "*.tar.gz" << QByteArray("x.TAR.GZ") << true;
        QTest::newRow("question mark") << "*.d?c" << QByteArray("a.dxc") << true;
        QTest::newRow("question mark is one character") << "*.d?c" << QByteArray("a.dc") << false;
        QTest::newRow("star inside") << "*.x*z" << QByteArray("a.xyyz") << true;
        QTest::newRow("star inside, no end") << "*.x*z" << QByteArray("a.xyy") << false;
        QTest::newRow("accented, other case") << "*.été" << QByteArray("a.ÉTÉ") << true;
        // The accented letter takes two bytes in UTF-8 but counts as one character for the
        // question mark.
        QTest::newRow("accented question mark") << "*.?" << QByteArray("a.é") << true;
        QTest::newRow("not UTF-8, ASCII case ignored") << "*.TXT" << QByteArray("caf\xe9.txt") << true;
        // A name that is not valid UTF-8 is matched byte by byte, so the single byte e9 fills one
        // question mark and not two.
        QTest::newRow("not UTF-8, question mark is one byte") << "*.?" << QByteArray("a.\xe9") << true;
        QTest::newRow("not UTF-8, two question marks") << "*.??" << QByteArray("a.\xe9") << false;
    }

    void wildcardMatching()
    {
        QFETCH(QString, pattern);
        QFETCH(QByteArray, name);
        QFETCH(bool, matches);
        // The name is passed with its length in bytes, not in characters: the accented name
        // "a.ÉTÉ" has 5 characters but 7 bytes.
        QCOMPARE(WildcardPattern(pattern).matches(name.constData(), static_cast<size_t>(name.size())),
                 matches);
    }

    void foldedNames_data()
    {
        QTest::addColumn<QByteArray>("a");
        QTest::addColumn<QByteArray>("b");
        QTest::addColumn<bool>("equal");
        QTest::newRow("ASCII case") << QByteArray("Report.DOC") << QByteArray("report.doc") << true;
        QTest::newRow("different") << QByteArray("a.doc") << QByteArray("b.doc") << false;
        QTest::newRow("accented case") << QByteArray("Été.txt") << QByteArray("éTÉ.TXT") << true;
        // Folding goes letter by letter and does not turn the sharp s into two letters, so these
        // stay two names.
        QTest::newRow("sharp s stays itself") << QByteArray("straße") << QByteArray("STRASSE") << false;
        QTest::newRow("invalid, ASCII case") << QByteArray("A\xff") << QByteArray("a\xff") << true;
        QTest::newRow("two invalid names") << QByteArray("a\xff") << QByteArray("a\xfe") << false;
        // The bytes ef bf bd are the replacement character that decoding puts in for a broken
        // byte. Comparing decoded text would make these two different files one.
        QTest::newRow("invalid against its replacement")
            << QByteArray("a\xff") << QByteArray("a\xef\xbf\xbd") << false;
    }

    void foldedNames()
    {
        QFETCH(QByteArray, a);
        QFETCH(QByteArray, b);
        QFETCH(bool, equal);
        const size_t la = static_cast<size_t>(a.size());
        const size_t lb = static_cast<size_t>(b.size());
        QCOMPARE(FoldedNamesEqual(a.constData(), la, b.constData(), lb), equal);
        // Equal names must have equal hashes, or a hash table would miss the match. The reverse is
        // not checked, since different names may share a hash.
        if (equal)
            QCOMPARE(FoldedNameHash(a.constData(), la), FoldedNameHash(b.constData(), lb));
    }

    void firstMatchingPatternWins()
    {
        // "*" beside an extension and a repeated extension catch no file twice.
        const SearchPatterns patterns({"*.doc", "*.DOC", "*.*", "*.doc", "*.txt"});
        // "*.DOC" and the second "*.doc" are repeats of the first pattern and are dropped. The
        // numbers below count what remains: "*.doc" is 0, "*.*" is 1 and "*.txt" is 2.
        QCOMPARE(patterns.count(), 3);
        QCOMPARE(patterns.firstMatch("a.Doc", 5), 0);
        // "*.*" stands before "*.txt" and takes the file first, so the result is 1 and not 2. The
        // order of the list decides, not the closest fit.
        QCOMPARE(patterns.firstMatch("a.txt", 5), 1);
        QCOMPARE(patterns.firstMatch("noext", 5), 1);
        // No match gives -1, which cannot be mistaken for the number of a pattern.
        QCOMPARE(SearchPatterns({"*.doc"}).firstMatch("a.xls", 5), -1);
    }
};

QTEST_GUILESS_MAIN(FilterTest)
#include "tst_filter.moc"
