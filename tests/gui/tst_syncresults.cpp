// What a synchronisation did, as the window shows it: each row of the lists
// gets an icon and a tooltip for its outcome (copied, failed with the
// reason, not done), an OverWrite row's tooltip shows both sides, and the
// progress bar moves within a large file, its tooltip telling the bytes,
// the speed and the time left. With VELMORA_SCREENSHOTS set to a folder, the
// window after the run and the bar's tooltip are saved there as pictures.
#include "GuiHarness.h"
#include "TempTree.h"
#include "TestEnvironment.h"
#include "app/Startup.h"
#include "profile/ProfileEntry.h"
#include "ui/ErrorsForm.h"
#include "ui/ListViews.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolTip>

namespace {

constexpr qint64 Old = 1000000000;
constexpr qint64 New = 1100000000;

QString screenshotFolder()
{
    return qEnvironmentVariable("VELMORA_SCREENSHOTS");
}

} // namespace

class SyncResultsTest : public QObject
{
    Q_OBJECT
public:
    static void initMain()
    {
        TestEnvironment::isolate();
        QLocale::setDefault(QLocale::c());
    }

private:
    std::unique_ptr<TempTree> m_tree;
    std::unique_ptr<GuiHarness> m_gui;

    void trigger(const char* name)
    {
        QAction* action = m_gui->window.action(QLatin1String(name));
        QVERIFY2(action, name);
        action->trigger();
    }

    // The row of the source list whose file has that name.
    int rowNamed(const QString& name)
    {
        ResultListModel& list = m_gui->session.listView1();
        for (int r = 1; r <= list.count(); ++r) {
            if (list.text(r) == name)
                return r;
        }
        return 0;
    }

    QVariant cell(int row, int role)
    {
        ResultListModel& list = m_gui->session.listView1();
        return list.data(list.index(row - 1, 0), role);
    }

private Q_SLOTS:
    void init()
    {
        m_tree = std::make_unique<TempTree>();
        m_tree->makeFolder(QStringLiteral("src"));
        m_tree->makeFolder(QStringLiteral("dst"));
        m_gui = std::make_unique<GuiHarness>();
        CreateListColumns(m_gui->session);
        ProfileEntry entry;
        entry.source = m_tree->path(QStringLiteral("src"));
        entry.target = m_tree->path(QStringLiteral("dst"));
        entry.appendRow(m_gui->session.profileList());
        m_gui->window.resize(1100, 700);
        m_gui->window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_gui->window, WindowWaitMs));
    }

    void cleanup()
    {
        m_gui.reset();
        m_tree.reset();
    }

    // One row copied, one failed (a read-only destination), one left
    // unchecked: each tells its outcome by its icon and tooltip.
    void eachRowTellsWhatTheRunDidWithIt()
    {
        m_tree->write(QStringLiteral("src/copied.txt"), "copied", New);
        m_tree->write(QStringLiteral("src/unchecked.txt"), "left", New);
        m_tree->write(QStringLiteral("src/over.txt"), "newer", New);
        m_tree->write(QStringLiteral("dst/over.txt"), "old", Old);
        QVERIFY(QFile::setPermissions(m_tree->path(QStringLiteral("dst/over.txt")), QFileDevice::ReadOwner));
        trigger("ScanCmd");
        QCOMPARE(m_gui->session.listView1().count(), 3);
        // Before the run: an OverWrite row shows both sides.
        const QString overTip = cell(rowNamed(QStringLiteral("over.txt")), Qt::ToolTipRole).toString();
        QVERIFY2(
            overTip.contains(QStringLiteral("Source: ")) && overTip.contains(QStringLiteral("Target: ")) &&
                overTip.contains(QStringLiteral("5 bytes")) && overTip.contains(QStringLiteral("3 bytes")),
            qPrintable(overTip));
        m_gui->session.listView1().setChecked(rowNamed(QStringLiteral("unchecked.txt")), false);

        onNextModal([](QWidget* modal) {
            auto* form = qobject_cast<ErrorsForm*>(modal);
            QVERIFY(form);
            form->okCommand()->click();
        });
        trigger("SyncCmd");

        const struct
        {
            const char* name;
            const char* icon;
            const char* tip;
        } expected[] = {
            {"copied.txt", "outcome:copied", "Copied"},
            {"over.txt", "outcome:failed", "Failed: "},
            {"unchecked.txt", "outcome:unchecked", "Not done: it was not checked"},
        };
        auto* view = requireChild<ReportListView>(&m_gui->window, QStringLiteral("ListView1"));
        auto* delegate = qobject_cast<IconDelegate*>(view->itemDelegate());
        QVERIFY(delegate);
        for (const auto& row : expected) {
            const int r = rowNamed(QLatin1String(row.name));
            QVERIFY2(r > 0, row.name);
            QCOMPARE(cell(r, ListViewModel::IconKeyRole).toString(), QLatin1String(row.icon));
            QVERIFY(!delegate->iconFor(QLatin1String(row.icon)).isNull());
            const QString tip = cell(r, Qt::ToolTipRole).toString();
            QVERIFY2(tip.startsWith(QLatin1String(row.tip)), qPrintable(tip));
        }
        const QString failed = cell(rowNamed(QStringLiteral("over.txt")), Qt::ToolTipRole).toString();
        QVERIFY2(failed.startsWith(QStringLiteral("Failed: Permission denied\nSource: ")),
                 qPrintable(failed));
        if (!screenshotFolder().isEmpty())
            QVERIFY(m_gui->window.grab().save(screenshotFolder() +
                                              QStringLiteral("/after-a-synchronization.png")));
    }

    // A large file: the bar stands between empty and full while it is
    // copied, and its tooltip tells the bytes done of the bytes to do.
    void barMovesWithinALargeFile()
    {
        const QByteArray block(1 << 20, 'x');
        QFile big(m_tree->path(QStringLiteral("src/big.bin")));
        QVERIFY(big.open(QIODevice::WriteOnly));
        for (int i = 0; i < 64; ++i)
            QCOMPARE(big.write(block), qint64(block.size()));
        big.close();
        trigger("ScanCmd");
        QCOMPARE(m_gui->session.listView1().count(), 1);
        auto* bar = requireChild<QProgressBar>(&m_gui->window, QStringLiteral("ProgressBar1"));
        QList<int> within;
        QString tip;
        connect(bar, &QProgressBar::valueChanged, this, [&](int value) {
            if (value > bar->minimum() && value < bar->maximum() &&
                m_gui->session.counters().filesCopied == 0) {
                within << value;
                tip = bar->toolTip();
                if (!screenshotFolder().isEmpty() && within.size() == 1) {
                    m_gui->window.grab().save(screenshotFolder() + QStringLiteral("/progress-bar.png"));
                    // The tooltip as the desktop draws it, with the tooltip's own look.
                    QLabel shown(tip);
                    shown.setPalette(QToolTip::palette());
                    shown.setFont(QToolTip::font());
                    shown.setMargin(4);
                    shown.setFrameStyle(QFrame::Box | QFrame::Plain);
                    shown.setAutoFillBackground(true);
                    shown.adjustSize();
                    shown.grab().save(screenshotFolder() + QStringLiteral("/progress-tooltip.png"));
                }
            }
        });
        trigger("SyncCmd");
        QCOMPARE(m_tree->read(QStringLiteral("dst/big.bin")).size(), 64 << 20);
        QVERIFY2(!within.isEmpty(), "the bar did not move within the file");
        QVERIFY2(tip.contains(QStringLiteral(" of 67.1 MB, ")) && tip.contains(QLatin1Char('%')),
                 qPrintable(tip));
        // The run over, the tooltip goes.
        QVERIFY(bar->toolTip().isEmpty());
    }
};

QTEST_MAIN(SyncResultsTest)
#include "tst_syncresults.moc"
