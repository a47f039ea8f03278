/*
 * Lays out the whole toolbar as one compile-time table, so moving, adding or dropping an item
 * means editing a row here. Each row pairs a kind with a key and a tooltip. Gaps carry empty texts
 * instead of null pointers, so code that walks the table can read both texts of a row without
 * testing them first.
 */
#pragma once

#include <QString>

#include <array>

// The items of the toolbar tbrMain from the left: thirteen command buttons,
// each known by its key, and the keyless items between them that only make gaps.
struct ToolbarItem
{
    enum class Kind { Button, Placeholder, Separator };
    Kind kind;
    const char* key;     // "" for a gap
    const char* tooltip; // "" for a gap
};

// The size is 13 buttons, 2 placeholders and 12 separators, 27 in all, and must change with the
// rows. One row too many does not compile, but a missing one would be filled with zeros: a Button
// whose key and tooltip are null pointers.
inline constexpr std::array<ToolbarItem, 27> ToolbarItems = {{
    {ToolbarItem::Kind::Button, "NewProfile", "New Profile"},
    {ToolbarItem::Kind::Button, "OpenProfile", "Open Profile"},
    {ToolbarItem::Kind::Button, "SaveProfile", "Save Profile"},
    {ToolbarItem::Kind::Placeholder, "", ""},
    {ToolbarItem::Kind::Placeholder, "", ""},
    {ToolbarItem::Kind::Button, "Scan", "Scan Updated Files in Source and Target"},
    {ToolbarItem::Kind::Button, "Sync", "Synchronize Updated Files in Sources and Targets"},
    {ToolbarItem::Kind::Separator, "", ""},
    {ToolbarItem::Kind::Button, "ScanSync", "Scan and Synchronize Files in Sources and Targets"},
    {ToolbarItem::Kind::Separator, "", ""},
    {ToolbarItem::Kind::Separator, "", ""},
    {ToolbarItem::Kind::Button, "ST", "Copy All Files From Sources to Targets"},
    {ToolbarItem::Kind::Button, "TS", "Copy All Files From  Targets to Sources "},
    {ToolbarItem::Kind::Separator, "", ""},
    {ToolbarItem::Kind::Separator, "", ""},
    {ToolbarItem::Kind::Button, "ShowErrors", "ShowErrors"},
    {ToolbarItem::Kind::Separator, "", ""},
    {ToolbarItem::Kind::Separator, "", ""},
    {ToolbarItem::Kind::Button, "Cancel", "Stop Current Job"},
    {ToolbarItem::Kind::Separator, "", ""},
    {ToolbarItem::Kind::Button, "CreateShortCut", "Create ShortCut"},
    {ToolbarItem::Kind::Separator, "", ""},
    {ToolbarItem::Kind::Separator, "", ""},
    {ToolbarItem::Kind::Button, "Help", "Help"},
    {ToolbarItem::Kind::Button, "About", "About Velmora"},
    {ToolbarItem::Kind::Separator, "", ""},
    {ToolbarItem::Kind::Separator, "", ""},
}};
