/*
 * Derives the window caption from a profile path by way of its bare file name.
 */
#include "session/Captions.h"

QString FileNameFromPath(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

std::optional<QString> ProfileCaption(const QString& path)
{
    const QString name = FileNameFromPath(path);
    // A name of exactly four characters passes and gives empty brackets.
    if (name.size() < 4)
        return std::nullopt;
    return AppTitle + QStringLiteral(" [") + name.chopped(4) + QLatin1Char(']');
}
