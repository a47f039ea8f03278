#pragma once

#include <QString>
#include <QStringList>

// The include and exclude lists of a profile entry: extensions without their
// dots, separated by commas ("doc,xls,ppt"). Blanks around an item are
// dropped, its case is kept (the matching ignores case), and an empty item
// keeps its place in the list.

// The number of items of a list text: its commas plus one (an empty text has one).
int CountListItems(const QString& text);

// Fills list, which holds at least CountListItems(text) items, all empty, with
// the items of text in order. The item after a trailing comma is not cut and
// stays empty.
void SplitList(QStringList& list, const QString& text);

// The length characters of text from position start (counted from 1), with the
// blanks at both ends removed.
QString TrimmedMid(const QString& text, int start, int length);

// The filters of the entry being scanned, read from its include and exclude texts.
struct ExtensionFilter
{
    bool IncludeAll = true;
    QStringList IncludeExts;
    bool ExcludeNone = true;
    QStringList ExcludeExts;

    void readIncludeText(const QString& text);
    void readExcludeText(const QString& text);

    // The wildcard patterns of the include list, in list order: "*.*" when every
    // file is included, otherwise "*." followed by each item.
    QStringList searchPatterns() const;
};
