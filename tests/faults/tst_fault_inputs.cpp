// The fuzz targets' checks as a regular test: every input of the committed seed
// corpus, and every input that once broke a check (fuzz/regressions), read as
// a profile and as the settings store, in the normal and the sanitizer build.
#include "FuzzChecks.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

class FaultInputsTest : public QObject
{
    Q_OBJECT
public:
    static void initMain() { TestEnvironment::isolate(); }

private:
    static void addInputs(const QString& kind)
    {
        QTest::addColumn<QString>("path");
        int rows = 0;
        for (const QString& folder : {QStringLiteral("corpus/"), QStringLiteral("regressions/")}) {
            const QDir dir(QStringLiteral(VELMORA_FUZZ_DIR "/") + folder + kind);
            for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
                QTest::newRow(qPrintable(folder + name)) << dir.filePath(name);
                ++rows;
            }
        }
        QVERIFY2(rows > 0, "no corpus found");
    }

    static QByteArray contentOf(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The current row's input through check, in a folder of its own.
    static void checkInput(QString (*check)(const QByteArray&, const QString&))
    {
        QFETCH(QString, path);
        QTemporaryDir work;
        const QString failure = check(contentOf(path), work.path());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

private Q_SLOTS:
    void profileInputs_data() { addInputs(QStringLiteral("profile")); }
    void profileInputs() { checkInput(CheckProfileInput); }

    void settingsInputs_data() { addInputs(QStringLiteral("settings")); }
    void settingsInputs() { checkInput(CheckSettingsInput); }
};

QTEST_GUILESS_MAIN(FaultInputsTest)
#include "tst_fault_inputs.moc"
