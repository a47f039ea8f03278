// The letter-case rule the scan pairs names by and the copy finds an existing
// destination by: which names are the same whatever their case, and which are
// not, for both at once.
#include "TestEnvironment.h"
#include "platform/CaseIndex.h"
#include "platform/NameFolding.h"

#include <QTest>

namespace {

size_t lengthOf(const QByteArray& name)
{
    return static_cast<size_t>(name.size());
}

QByteArray folded(const QByteArray& name)
{
    return QByteArray::fromStdString(FoldedName(name.constData(), lengthOf(name)));
}

} // namespace

class NameFoldingTest : public QObject
{
    Q_OBJECT
public:
    static void initMain() { TestEnvironment::isolate(); }

private Q_SLOTS:
    void sameNameWhateverTheCase_data()
    {
        QTest::addColumn<QByteArray>("a");
        QTest::addColumn<QByteArray>("b");
        QTest::addColumn<bool>("same");

        QTest::newRow("ASCII") << QByteArray("Report.DOC") << QByteArray("report.doc") << true;
        QTest::newRow("ASCII, digits and signs")
            << QByteArray("A-1_x (2).txt") << QByteArray("a-1_X (2).TXT") << true;
        QTest::newRow("ASCII, another letter") << QByteArray("a.doc") << QByteArray("b.doc") << false;
        QTest::newRow("ASCII, one letter more") << QByteArray("abc") << QByteArray("ABCD") << false;
        // Each pair lies 32 apart, as a capital and its small letter do.
        QTest::newRow("ASCII signs are not letters") << QByteArray("@[\\]^") << QByteArray("`{|}~") << false;

        QTest::newRow("é and É") << QByteArray("é") << QByteArray("É") << true;
        QTest::newRow("accented Latin") << QByteArray("Été.txt") << QByteArray("éTÉ.TXT") << true;
        QTest::newRow("ÿ and Ÿ, outside Latin-1") << QByteArray("ÿ") << QByteArray("Ÿ") << true;
        QTest::newRow("accent kept") << QByteArray("é") << QByteArray("E") << false;
        QTest::newRow("composed and decomposed é")
            << QByteArray("\xc3\xa9") << QByteArray("e\xcc\x81") << false;

        QTest::newRow("Cyrillic") << QByteArray("Привет.txt") << QByteArray("пРИВЕТ.TXT") << true;
        QTest::newRow("Cyrillic ё and Ё") << QByteArray("ёж") << QByteArray("ЁЖ") << true;
        QTest::newRow("Cyrillic е against Latin e") << QByteArray("\xd0\xb5") << QByteArray("e") << false;

        QTest::newRow("Greek") << QByteArray("Αθήνα") << QByteArray("αθΉΝΑ") << true;
        QTest::newRow("Greek sigma") << QByteArray("σοφόσ") << QByteArray("ΣΟΦΌΣ") << true;
        QTest::newRow("Greek accent kept") << QByteArray("ή") << QByteArray("Η") << false;
        QTest::newRow("Greek Α against Latin A") << QByteArray("\xce\x91") << QByteArray("A") << false;

        // Letter for letter, and only where the two cases map one to one:
        // names that merely look alike stay apart.
        QTest::newRow("sharp s") << QByteArray("straße.txt") << QByteArray("strasse.txt") << false;
        QTest::newRow("sharp s, capitals") << QByteArray("straße") << QByteArray("STRASSE") << false;
        QTest::newRow("ligature fi") << QByteArray("\xef\xac\x81le") << QByteArray("file") << false;
        QTest::newRow("dotless ı and i") << QByteArray("sınır") << QByteArray("sinir") << false;
        QTest::newRow("dotted İ and i") << QByteArray("\xc4\xb0") << QByteArray("i") << false;
        QTest::newRow("capital I and i") << QByteArray("SINIR") << QByteArray("sinir") << true;
        QTest::newRow("long s") << QByteArray("\xc5\xbfun") << QByteArray("sun") << false;
        QTest::newRow("Greek final sigma") << QByteArray("σοφός") << QByteArray("ΣΟΦΌΣ") << false;
        QTest::newRow("Kelvin sign and k") << QByteArray("\xe2\x84\xaa") << QByteArray("k") << false;
        QTest::newRow("leading byte-order mark")
            << QByteArray("\xef\xbb\xbfReport.txt") << QByteArray("REPORT.TXT") << false;
        QTest::newRow("byte-order mark inside")
            << QByteArray("Report\xef\xbb\xbf.txt") << QByteArray("REPORT.TXT") << false;

        QTest::newRow("not UTF-8, ASCII letters")
            << QByteArray("A\xff.txt") << QByteArray("a\xff.TXT") << true;
        QTest::newRow("not UTF-8, other bytes") << QByteArray("a\xff") << QByteArray("a\xfe") << false;
        QTest::newRow("not UTF-8, Latin-1 letters")
            << QByteArray("caf\xe9") << QByteArray("CAF\xc9") << false;
        QTest::newRow("not UTF-8, UTF-8 letters in it")
            << QByteArray("é\xff") << QByteArray("É\xff") << false;
        QTest::newRow("not UTF-8 against UTF-8") << QByteArray("caf\xe9") << QByteArray("café") << false;
        QTest::newRow("not UTF-8 against its replacement")
            << QByteArray("a\xff") << QByteArray("a\xef\xbf\xbd") << false;
    }

    void sameNameWhateverTheCase()
    {
        QFETCH(QByteArray, a);
        QFETCH(QByteArray, b);
        QFETCH(bool, same);

        // The scan's comparison, either way round.
        QCOMPARE(FoldedNamesEqual(a.constData(), lengthOf(a), b.constData(), lengthOf(b)), same);
        QCOMPARE(FoldedNamesEqual(b.constData(), lengthOf(b), a.constData(), lengthOf(a)), same);
        QCOMPARE(folded(a) == folded(b), same);
        if (same)
            QCOMPARE(FoldedNameHash(a.constData(), lengthOf(a)), FoldedNameHash(b.constData(), lengthOf(b)));

        // The copy's key is the scan's folded name, so the two agree on every name.
        QCOMPARE(CaseKey(a), folded(a));
        QCOMPARE(CaseKey(b), folded(b));
        QCOMPARE(CaseKey(a) == CaseKey(b), same);
    }

    // The hash folds eight bytes at a time: every ASCII byte, at every place
    // of a word and of a short last word, hashes as its folded self, and a
    // sign 32 away from a letter (as @ is from `) hashes apart.
    void hashFoldsAsciiLettersOnly()
    {
        auto hashOf = [](const QByteArray& name) { return FoldedNameHash(name.constData(), lengthOf(name)); };
        for (int length = 1; length <= 19; ++length) {
            for (int at = 0; at < length; ++at) {
                for (int c = 1; c < 0x80; ++c) {
                    QByteArray name(length, 'q');
                    name[at] = char(c);
                    QByteArray folded = name;
                    folded[at] = FoldAsciiLetter(char(c));
                    QCOMPARE(hashOf(name), hashOf(folded));
                    QByteArray other = name;
                    other[at] = char(c ^ 0x20);
                    const bool sameLetter = FoldAsciiLetter(char(c)) == FoldAsciiLetter(char(c ^ 0x20));
                    if (!sameLetter && hashOf(name) == hashOf(other))
                        QFAIL(qPrintable(QStringLiteral("%1 and %2 hash alike").arg(name, other)));
                }
            }
        }
    }

    // A letter beyond ASCII is seen at every place of a word and of a short
    // last word: the name is folded as text, so É and é hash alike there.
    void hashFindsLettersBeyondAsciiAnywhere()
    {
        for (int length = 2; length <= 20; ++length) {
            for (int at = 0; at + 2 <= length; ++at) {
                QByteArray upper(length, 'q');
                upper.replace(at, 2, "\xc3\x89");
                QByteArray lower = upper;
                lower.replace(at, 2, "\xc3\xa9");
                QVERIFY(!IsAscii(upper.constData(), lengthOf(upper)));
                QCOMPARE(FoldedNameHash(upper.constData(), lengthOf(upper)),
                         FoldedNameHash(lower.constData(), lengthOf(lower)));
            }
            const QByteArray ascii(length, 'q');
            QVERIFY(IsAscii(ascii.constData(), lengthOf(ascii)));
        }
    }

    // Exact names pair first; a name pairs ignoring case only when it is the
    // one name of its kind on both sides.
    void pairingKeepsTwinsApart_data()
    {
        QTest::addColumn<QStringList>("mine");
        QTest::addColumn<QStringList>("others");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("partner");

        QTest::newRow("exact") << QStringList{"readme"} << QStringList{"readme"} << "readme" << 0;
        QTest::newRow("other case, alone on both sides")
            << QStringList{"readme"} << QStringList{"README"} << "readme" << 0;
        QTest::newRow("twins here, the exact one pairs")
            << QStringList{"readme", "README"} << QStringList{"README"} << "README" << 0;
        QTest::newRow("twins here, the other travels")
            << QStringList{"readme", "README"} << QStringList{"README"} << "readme" << -1;
        QTest::newRow("twins here, a third spelling there")
            << QStringList{"readme", "README"} << QStringList{"Readme"} << "readme" << -1;
        QTest::newRow("twins there, exact namesake")
            << QStringList{"readme"} << QStringList{"README", "readme"} << "readme" << 1;
        QTest::newRow("twins there, no exact namesake")
            << QStringList{"Readme"} << QStringList{"README", "readme"} << "Readme" << -1;
        QTest::newRow("nothing there") << QStringList{"readme"} << QStringList{} << "readme" << -1;
    }

    void pairingKeepsTwinsApart()
    {
        QFETCH(QStringList, mine);
        QFETCH(QStringList, others);
        QFETCH(QString, name);
        QFETCH(int, partner);
        const std::vector<QString> mineNames(mine.begin(), mine.end());
        const std::vector<QString> otherNames(others.begin(), others.end());
        QCOMPARE(PairedName(mineNames, otherNames, name), long(partner));
    }
};

QTEST_GUILESS_MAIN(NameFoldingTest)
#include "tst_namefolding.moc"
