/*
 * Turns the comma-separated include and exclude texts of an entry into item lists, and the include
 * list into wildcard patterns. Each read method resets its list, settles the case that needs no
 * list, makes one empty slot per item and lets SplitList fill the slots.
 */
#include "scan/ExtensionFilter.h"

#include "profile/ProfileEntry.h"

int CountListItems(const QString& text)
{
    return static_cast<int>(text.count(QLatin1Char(','))) + 1;
}

QString TrimmedMid(const QString& text, int start, int length)
{
    if (text.isEmpty() || start < 1 || length <= 0)
        return {};
    return TrimBlanks(text.mid(start - 1, length));
}

void SplitList(QStringList& list, const QString& text)
{
    const int length = static_cast<int>(text.size());
    int start = 1;
    int k = 0;
    for (;;) {
        int p = static_cast<int>(text.indexOf(QLatin1Char(','), start - 1)) + 1;
        if (p == 0)
            p = length + 1;
        if (k < list.size())
            list[k] = TrimmedMid(text, start, p - start);
        // p is the comma's position counted from 1, or length + 1 after the last item. For "doc,"
        // it is 4, the length itself, so the loop ends here and slot 1 stays empty.
        if (p >= length)
            return;
        start = p + 1;
        ++k;
    }
}

void ExtensionFilter::readIncludeText(const QString& text)
{
    IncludeExts.clear();
    // A blank text is not "*": it gives one empty item, and so the pattern "*.".
    IncludeAll = TrimBlanks(text) == QLatin1String("*");
    if (IncludeAll)
        return;
    for (int i = CountListItems(text); i > 0; --i)
        IncludeExts.append(QString());
    SplitList(IncludeExts, text);
}

void ExtensionFilter::readExcludeText(const QString& text)
{
    ExcludeExts.clear();
    ExcludeNone = TrimBlanks(text).isEmpty();
    if (ExcludeNone)
        return;
    for (int i = CountListItems(text); i > 0; --i)
        ExcludeExts.append(QString());
    SplitList(ExcludeExts, text);
}

QStringList ExtensionFilter::searchPatterns() const
{
    if (IncludeAll)
        return {QStringLiteral("*.*")};
    QStringList patterns;
    patterns.reserve(IncludeExts.size());
    for (const QString& item : IncludeExts)
        patterns.append(QStringLiteral("*.") + item);
    return patterns;
}
