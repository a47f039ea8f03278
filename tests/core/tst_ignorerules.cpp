// The patterns of .velmoraignore, by the cases the .gitignore rules are
// known by: what each pattern leaves out and what it lets through.
#include "profile/IgnoreRules.h"

#include <QTest>

class IgnoreRulesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rules_data()
    {
        QTest::addColumn<QByteArray>("patterns");
        // "path" a file, "path/" a folder; each with whether it is left out.
        QTest::addColumn<QStringList>("ignored");
        QTest::addColumn<QStringList>("kept");
        auto row = [](const char* name, const char* patterns, QStringList ignored, QStringList kept) {
            QTest::newRow(name) << QByteArray(patterns) << ignored << kept;
        };
        row("a name at any depth", "node_modules\n", {"node_modules/", "a/b/node_modules/", "node_modules"},
            {"node_modules2/", "a/xnode_modules"});
        row("an end of a name", "*.swp\n", {"a.swp", "deep/er/.a.swp"}, {"a.swp.txt", "swp"});
        row("a glob of a name", "~$*\n", {"~$report.docx", "d/~$x"}, {"report~$.docx"});
        row("folders only", "build/\n", {"build/", "src/build/"}, {"build", "src/build"});
        row("anchored at the top", "/TODO\n", {"TODO"}, {"sub/TODO"});
        row("a slash in the middle anchors", "doc/frotz\n", {"doc/frotz", "doc/frotz/"}, {"a/doc/frotz"});
        row("anchored folders only", "doc/frotz/\n", {"doc/frotz/"}, {"doc/frotz"});
        row("a star stays within a name", "foo/*\n", {"foo/test.json", "foo/bar/"},
            {"foo/bar/hello.c", "foo"});
        row("two stars first: at any depth", "**/foo\n", {"foo", "a/foo", "a/b/foo/"}, {"foox"});
        row("two stars first, then a path", "**/foo/bar\n", {"foo/bar", "x/foo/bar"}, {"bar", "foo/x/bar"});
        row("two stars last: all inside", "abc/**\n", {"abc/x", "abc/x/y"}, {"abc", "abcd/x"});
        row("two stars between: any folders", "a/**/b\n", {"a/b", "a/x/b", "a/x/y/b"}, {"a/xb", "b"});
        row("a question mark", "?.o\n", {"a.o"}, {"ab.o", ".o"});
        row("a class", "[abc].txt\n", {"a.txt", "c.txt"}, {"d.txt"});
        row("a range", "file[0-9]\n", {"file0", "file7"}, {"filex", "file10"});
        row("a class taken back", "x[!0-9]\n", {"xa"}, {"x1"});
        row("a named class", "v[[:digit:]]\n", {"v3"}, {"vx"});
        row("a match taken back", "*.log\n!keep.log\n", {"a.log", "d/b.log"}, {"keep.log", "d/keep.log"});
        row("taken back, then left out again", "*.log\n!keep*.log\nkeep-not.log\n", {"keep-not.log"},
            {"keep-me.log"});
        row("comments and blank lines", "# a comment\n\n   \n*.tmp\n", {"a.tmp"}, {"# a comment", "   "});
        row("an escaped hash and bang", "\\#hash\n\\!bang\n", {"#hash", "!bang"}, {"hash", "bang"});
        row("blanks at the end go", "trail   \n", {"trail"}, {"trail   "});
        row("an escaped blank stays", "lead\\ \n", {"lead "}, {"lead"});
        row("letter case counts", "Thumbs.db\n", {"Thumbs.db"}, {"thumbs.db"});
        row("lines ending in a carriage return", "*.bak\r\n", {"x.bak"}, {"x.bak\r"});
    }

    void rules()
    {
        QFETCH(QByteArray, patterns);
        QFETCH(QStringList, ignored);
        QFETCH(QStringList, kept);
        IgnoreRules rules;
        QVERIFY(!rules.add(patterns));
        auto decide = [&rules](const QString& entry) {
            const bool folder = entry.endsWith(QLatin1Char('/'));
            const std::string path = (folder ? entry.chopped(1) : entry).toStdString();
            const size_t slash = path.rfind('/');
            const std::string_view parent =
                slash == std::string::npos ? std::string_view() : std::string_view(path).substr(0, slash);
            const std::string_view name = slash == std::string::npos
                                              ? std::string_view(path)
                                              : std::string_view(path).substr(slash + 1);
            return rules.ignores(parent, name, folder);
        };
        for (const QString& entry : ignored)
            QVERIFY2(decide(entry), qPrintable(entry + QStringLiteral(" should be left out")));
        for (const QString& entry : kept)
            QVERIFY2(!decide(entry), qPrintable(entry + QStringLiteral(" should be kept")));
    }

    // A file below a folder left out is left out, whatever else matches it.
    void pathsBelowAFolderLeftOut()
    {
        IgnoreRules rules;
        QVERIFY(!rules.add("build/\n!*.keep\n"));
        QVERIFY(rules.ignoresPath("build/a.keep"));
        QVERIFY(rules.ignoresPath("x/build/deep/file"));
        QVERIFY(!rules.ignoresPath("x/a.keep"));
        QVERIFY(!rules.ignoresPath("x/buildings/file"));
    }

    // Two files' patterns: the later file's can take the earlier's back.
    void twoFilesTogether()
    {
        IgnoreRules rules;
        QVERIFY(!rules.add("*.log\n"));
        QVERIFY(!rules.add("!server.log\n"));
        QVERIFY(rules.ignores({}, "a.log", false));
        QVERIFY(!rules.ignores({}, "server.log", false));
    }

    void unclosedClassIsTold_data()
    {
        QTest::addColumn<QByteArray>("patterns");
        QTest::addColumn<int>("line");
        QTest::newRow("on the first line") << QByteArray("[abc\n") << 1;
        QTest::newRow("after good lines") << QByteArray("*.o\n# c\n!x[ab\n") << 3;
        QTest::newRow("an unclosed named class") << QByteArray("ok\nv[[:digit\n") << 2;
    }

    void unclosedClassIsTold()
    {
        QFETCH(QByteArray, patterns);
        QFETCH(int, line);
        IgnoreRules rules;
        const std::optional<IgnoreRules::Problem> problem = rules.add(patterns);
        QVERIFY(problem);
        QCOMPARE(problem->line, line);
        QVERIFY2(problem->text.contains(QStringLiteral("never closed")), qPrintable(problem->text));
        // Nothing of that file is used.
        QVERIFY(rules.empty());
    }
};

QTEST_GUILESS_MAIN(IgnoreRulesTest)
#include "tst_ignorerules.moc"
