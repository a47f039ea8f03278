#pragma once

#include <QStringView>

#include <optional>
#include <span>

class Session;

// Every command the window offers, by the object name of the control that runs
// it. The menus, the toolbar and the pop-up menus are all built from the tables
// below, so a command is spelled once.
enum class CommandId {
    NewProfileMnu,
    OpenProfileMnu,
    SaveProfileMnu,
    SaveProfileAsMnu,
    ExitMnu,
    ShowFileIconsMnu,
    ShowStatusBarMnu,
    CopySourceFilesMnu,
    CopyTargetFilesMnu,
    ScanCmd,
    SyncCmd,
    ScanSyncMnu,
    STMnu,
    TSMnu,
    ShowErrorsMnu,
    HelpContentsMnu,
    AboutMnu,
    OpenFile,
    DeleteFile,
    DeleteChecked,
    DeleteUnchecked,
    CheckUnCheckFile,
    CheckAll,
    UnCheckAll,
    InvertChecking,
    NewEntryMnu,
    EditEntry,
    DelEntry,
    CreateShortcut,
    ScanOnly,
    ScanSyncOnly,
    STOnlyMnu,
    TSOnlyMnu,
    CancelJob,
    UndoSyncMnu,
    ProfileOptionsMnu,
    ProfileOptions,
    Count
};

struct CommandRow
{
    enum class Kind {
        Plain,
        Mark,       // a menu item with a check mark
        HiddenMark, // a check-mark item that is never shown
    };

    CommandId id;
    const char* objectName;
    const char* caption; // with its access key; "" for a command no menu shows
    // The key, "" for none: a shortcut of the window in the menu bar, a label
    // drawn beside the caption in a pop-up menu (the lists act on those keys).
    const char* shortcut;
    void (*run)(Session&);
    Kind kind = Kind::Plain;
};

// Every command, in the order of CommandId.
std::span<const CommandRow> Commands();
const CommandRow& CommandFor(CommandId id);
// The command of that object name; null for a name no command has.
const CommandRow* FindCommand(QStringView objectName);

// The items of the toolbar tbrMain from the left: thirteen command buttons,
// each known by its key, and the keyless items between them that only make gaps.
struct ToolbarItem
{
    enum class Kind { Button, Placeholder, Separator };
    Kind kind;
    const char* key = "";     // "" for a gap
    const char* tooltip = ""; // "" for a gap
    CommandId command = CommandId::Count;
    // The toolbar's Scan and Sync beep once more after their command.
    bool beepAfter = false;
};

std::span<const ToolbarItem> ToolbarItems();
// The button of that key; null for a key no button has.
const ToolbarItem* FindToolbarButton(QStringView key);

// One item of a menu: a command, or a separator with its name.
struct MenuItem
{
    CommandId command = CommandId::Count;
    const char* separator = nullptr;
};

struct MenuDefinition
{
    enum class Place { MenuBar, ResultListPopUp, EntryListPopUp };
    Place place;
    const char* objectName;
    const char* title;
    std::span<const MenuItem> items;
    // The item drawn in bold as the menu's default.
    std::optional<CommandId> defaultItem;
};

// The menu bar's menus from the left, then the two menus that only pop up.
std::span<const MenuDefinition> Menus();
