#include "ui/ApplicationIcon.h"

#include "platform/Shell.h"

QIcon ApplicationIcon()
{
    QIcon themed = QIcon::fromTheme(ApplicationId);
    if (!themed.isNull() && !themed.availableSizes().isEmpty())
        return themed;
    // Decoded only when the theme has none: every size at once, and with Qt's
    // image plugins loaded to read them, which costs the start-up its time.
    Q_INIT_RESOURCE(appicon);
    QIcon builtIn;
    for (const char* size : {"32", "64", "256"})
        builtIn.addFile(QStringLiteral(":/icons/velmora-%1.png").arg(QLatin1String(size)));
    return builtIn;
}
