// The one table of the window's commands: every row complete and findable by
// its name, every menu and toolbar item naming a row, and no name used twice.
#include "TestEnvironment.h"
#include "app/CommandTable.h"

#include <QSet>
#include <QTest>

// Holds the lists from Commands(), Menus() and ToolbarItems() against each other and against the
// lookups by name, id and toolbar key. CommandId::Count does double duty: it is the number of
// commands, and a menu separator carries it in place of a command. The slots share no state, since
// each fills its own sets and counters, so they can run in any order.
class CommandTableTest : public QObject
{
    Q_OBJECT
public:
    static void initMain() { TestEnvironment::isolate(); }

private Q_SLOTS:
    void everyRowIsCompleteAndFoundByItsName()
    {
        // A new CommandId needs its row in the same change, or the two sizes part.
        QCOMPARE(Commands().size(), static_cast<size_t>(CommandId::Count));
        QSet<QString> names;
        for (const CommandRow& row : Commands()) {
            const QString name = QLatin1String(row.objectName);
            QVERIFY2(row.run, row.objectName);
            QVERIFY2(!names.contains(name), row.objectName);
            names.insert(name);
            // Addresses are compared, not contents: both lookups must lead to this very row, so a
            // second row with the same id fails here.
            QCOMPARE(FindCommand(name), &row);
            QCOMPARE(&CommandFor(row.id), &row);
        }
    }

    void unknownNamesAndKeysFindNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << "";
        QTest::newRow("other case") << "scancmd";
        QTest::newRow("a toolbar key") << "ScanSync";
        QTest::newRow("a separator") << "AA";
        QTest::newRow("a trailing blank") << "ScanCmd ";
    }

    void unknownNamesAndKeysFindNothing()
    {
        QFETCH(QString, name);
        QCOMPARE(FindCommand(name), nullptr);
        // ScanSync is a real toolbar key, so only the command lookup has to miss it.
        if (name != QLatin1String("ScanSync"))
            QCOMPARE(FindToolbarButton(name), nullptr);
    }

    // Each command with a caption sits in exactly one menu; the toolbar-only
    // Cancel sits in none.
    void menusHoldEveryCaptionedCommandOnce()
    {
        QHash<CommandId, int> seen;
        QSet<QString> menuNames;
        for (const MenuDefinition& menu : Menus()) {
            QVERIFY(!menuNames.contains(QLatin1String(menu.objectName)));
            menuNames.insert(QLatin1String(menu.objectName));
            for (const MenuItem& item : menu.items) {
                if (item.separator) {
                    QCOMPARE(item.command, CommandId::Count);
                    continue;
                }
                QVERIFY(item.command < CommandId::Count);
                ++seen[item.command];
            }
            // A menu may go without a default item; one that has it must list it among its own
            // items.
            if (menu.defaultItem)
                QVERIFY(std::any_of(menu.items.begin(), menu.items.end(), [&menu](const MenuItem& item) {
                    return item.command == *menu.defaultItem;
                }));
        }
        for (const CommandRow& row : Commands()) {
            // An empty caption marks a command outside the menus. value() gives 0 for an id that
            // was not met.
            const bool captioned = *row.caption != '\0';
            QVERIFY2(seen.value(row.id) == (captioned ? 1 : 0), row.objectName);
        }
    }

    void toolbarButtonsNameCommandsByUniqueKeys()
    {
        QSet<QString> keys;
        int buttons = 0;
        for (const ToolbarItem& item : ToolbarItems()) {
            if (item.kind != ToolbarItem::Kind::Button) {
                QCOMPARE(QLatin1String(item.key), QLatin1String(""));
                continue;
            }
            ++buttons;
            const QString key = QLatin1String(item.key);
            QVERIFY2(!keys.contains(key), item.key);
            keys.insert(key);
            QVERIFY(item.command < CommandId::Count);
            QCOMPARE(FindToolbarButton(key), &item);
        }
        // Adding or removing a toolbar item means changing these two counts as well.
        QCOMPARE(buttons, 13);
        QCOMPARE(ToolbarItems().size(), size_t(27));
    }
};

QTEST_GUILESS_MAIN(CommandTableTest)
#include "tst_commandtable.moc"
