/*
 * Loads Qt's translator and then the program's own for the user's locale. Qt searches the
 * translator installed last first, so the program's texts win where both have one.
 */
#include "app/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

void InstallTranslations(QCoreApplication& application)
{
    const QLocale locale;
    auto* qt = new QTranslator(&application);
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    const QString folder = QCoreApplication::applicationDirPath();
    auto* own = new QTranslator(&application);
    // The first folder with a fitting file ends the search, so a copy beside the program hides the
    // installed one.
    for (const QString& where : {folder + QStringLiteral("/translations"),
                                 folder + QStringLiteral("/../share/velmora/translations")}) {
        if (own->load(locale, QStringLiteral("velmora"), QStringLiteral("_"), where)) {
            QCoreApplication::installTranslator(own);
            break;
        }
    }
}
