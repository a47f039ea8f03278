/*
 * Sets up the Qt core application, its translations, name and version, then returns the result of
 * RunCommandLineTool as exit code.
 */
#include "app/Translations.h"
#include "cli/CommandLineTool.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    InstallTranslations(app);
    QCoreApplication::setApplicationName(QStringLiteral("velmora-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));
    return RunCommandLineTool(QCoreApplication::arguments());
}
