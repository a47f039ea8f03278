/*
 * Holds every command of the window as constant data and answers lookups into it. One table gives
 * each command its object name, caption, key and function; the toolbar and the menus refer to
 * commands by id alone, so a caption or function is changed in one place. Ids lead to rows by
 * plain indexing, which a compile-time check of the order makes valid, while object names and
 * toolbar keys are found by a walk through the rows. What the functions return are views of and
 * pointers into these tables, so they stay valid while the program runs and nobody frees them.
 */
#include "app/CommandTable.h"

#include "app/EditProfileOptions.h"
#include "app/ScanAndSync.h"
#include "app/WindowCommands.h"
#include "listcmds/CheckAndDelete.h"
#include "listcmds/OpenAndSort.h"
#include "profile/DesktopShortcut.h"
#include "profile/EntryCommands.h"
#include "profile/ProfileCommands.h"
#include "scan/ScanDriver.h"
#include "sync/CopyAll.h"
#include "sync/Synchronize.h"
#include "sync/Undo.h"

#include <QCoreApplication>

#include <array>

namespace {

using Id = CommandId;
using Kind = CommandRow::Kind;

// A row's position must equal the value of its id, because CommandFor indexes with it. The array's
// size comes from Id::Count, so a new command needs its id in CommandId and its row here at the
// same place. QT_TRANSLATE_NOOP leaves the caption as the untranslated literal and only marks it
// for the translation tools; whoever shows it has to translate it in the context "Commands".
constexpr std::array<CommandRow, static_cast<size_t>(Id::Count)> Table = {{
    {Id::NewProfileMnu, "NewProfileMnu", QT_TRANSLATE_NOOP("Commands", "&New Profile"), "Ctrl+N", NewProfile},
    {Id::OpenProfileMnu, "OpenProfileMnu", QT_TRANSLATE_NOOP("Commands", "&Open Profile"), "Ctrl+O",
     OpenProfile},
    {Id::SaveProfileMnu, "SaveProfileMnu", QT_TRANSLATE_NOOP("Commands", "&Save Profile"), "Ctrl+S",
     SaveProfile},
    {Id::SaveProfileAsMnu, "SaveProfileAsMnu", QT_TRANSLATE_NOOP("Commands", "Save Profile &As"),
     "Ctrl+Shift+S", SaveProfileAs},
    {Id::ExitMnu, "ExitMnu", QT_TRANSLATE_NOOP("Commands", "E&xit"), "Ctrl+Q", ExitProgram},
    {Id::ShowFileIconsMnu, "ShowFileIconsMnu", QT_TRANSLATE_NOOP("Commands", "Show File &Icons"), "",
     ToggleShowFileIcons, Kind::Mark},
    {Id::ShowStatusBarMnu, "ShowStatusBarMnu", QT_TRANSLATE_NOOP("Commands", "Show Sta&tus Bar"), "",
     ToggleShowStatusBar, Kind::Mark},
    {Id::CopySourceFilesMnu, "CopySourceFilesMnu", QT_TRANSLATE_NOOP("Commands", "Copy &Source Files"), "",
     ToggleCopySourceFiles, Kind::HiddenMark},
    {Id::CopyTargetFilesMnu, "CopyTargetFilesMnu", QT_TRANSLATE_NOOP("Commands", "Copy &Target Files"), "",
     ToggleCopyTargetFiles, Kind::HiddenMark},
    {Id::ScanCmd, "ScanCmd", QT_TRANSLATE_NOOP("Commands", "&Scan Updated Files"), "F5", ScanUpdatedFiles},
    {Id::SyncCmd, "SyncCmd", QT_TRANSLATE_NOOP("Commands", "Synchronize &Updated Files"), "",
     SynchronizeUpdatedFiles},
    {Id::ScanSyncMnu, "ScanSyncMnu", QT_TRANSLATE_NOOP("Commands", "Scan and Synchronize Updated &Files"), "",
     ScanAndSynchronize},
    {Id::STMnu, "STMnu", QT_TRANSLATE_NOOP("Commands", "Copy All &Source Files to Target"), "",
     CopyAllSourcesToTargets},
    {Id::TSMnu, "TSMnu", QT_TRANSLATE_NOOP("Commands", "Copy All &Target Files to Source"), "",
     CopyAllTargetsToSources},
    {Id::ShowErrorsMnu, "ShowErrorsMnu", QT_TRANSLATE_NOOP("Commands", "Show &Errors"), "", ShowErrors},
    {Id::HelpContentsMnu, "HelpContentsMnu", QT_TRANSLATE_NOOP("Commands", "Help &Contents"), "F1",
     ShowHelpContents},
    {Id::AboutMnu, "AboutMnu", QT_TRANSLATE_NOOP("Commands", "&About"), "", ShowAbout},
    {Id::OpenFile, "OpenFile", QT_TRANSLATE_NOOP("Commands", "&Open File"), "", OpenFile},
    {Id::DeleteFile, "DeleteFile", QT_TRANSLATE_NOOP("Commands", "&Delete File"), "Del", DeleteFile},
    {Id::DeleteChecked, "DeleteChecked", QT_TRANSLATE_NOOP("Commands", "Delete &Checked Files  "), "",
     DeleteChecked},
    {Id::DeleteUnchecked, "DeleteUnchecked", QT_TRANSLATE_NOOP("Commands", "Delete &UnChecked Files"),
     "Shift+Del", DeleteUnchecked},
    {Id::CheckUnCheckFile, "CheckUnCheckFile", QT_TRANSLATE_NOOP("Commands", "Check / UnCheck &File"), "",
     CheckUnCheckFile},
    {Id::CheckAll, "CheckAll", QT_TRANSLATE_NOOP("Commands", "Check &All Files"), "Ctrl+A", CheckAll},
    {Id::UnCheckAll, "UnCheckAll", QT_TRANSLATE_NOOP("Commands", "UnChec&k All Files"), "Ctrl+U", UnCheckAll},
    {Id::InvertChecking, "InvertChecking", QT_TRANSLATE_NOOP("Commands", "&Invert Checking of All Files"),
     "Ctrl+I", InvertChecking},
    {Id::NewEntryMnu, "NewEntryMnu", QT_TRANSLATE_NOOP("Commands", "&New Entry"), "", NewEntry},
    {Id::EditEntry, "EditEntry", QT_TRANSLATE_NOOP("Commands", "&Properties"), "", EditEntry},
    {Id::DelEntry, "DelEntry", QT_TRANSLATE_NOOP("Commands", "&Delete Entry"), "", DeleteEntry},
    {Id::CreateShortcut, "CreateShortcut", QT_TRANSLATE_NOOP("Commands", "&Create Shortcut"), "",
     CreateShortcut},
    {Id::ScanOnly, "ScanOnly", QT_TRANSLATE_NOOP("Commands", "Scan Files of this &Entry "), "",
     ScanSelectedEntries},
    {Id::ScanSyncOnly, "ScanSyncOnly",
     QT_TRANSLATE_NOOP("Commands", "&Scan and Synchronize Files of this Entry "), "",
     ScanAndSynchronizeSelectedEntries},
    {Id::STOnlyMnu, "STOnlyMnu",
     QT_TRANSLATE_NOOP("Commands", "Copy All &Source Files to Target of this Entry "), "",
     CopyAllSourceToTargetOfSelectedEntries},
    {Id::TSOnlyMnu, "TSOnlyMnu",
     QT_TRANSLATE_NOOP("Commands", "Copy All &Target Files to Source of this Entry "), "",
     CopyAllTargetToSourceOfSelectedEntries},
    // The toolbar's Cancel button; no menu shows it.
    {Id::CancelJob, "CancelJob", "", "", CancelJob},
    {Id::UndoSyncMnu, "UndoSyncMnu", QT_TRANSLATE_NOOP("Commands", "Undo &Last Synchronization"), "",
     UndoLastSynchronization},
    {Id::ProfileOptionsMnu, "ProfileOptionsMnu", QT_TRANSLATE_NOOP("Commands", "Profile &Options..."), "",
     EditProfileOptions},
    // The same, in the entry list's pop-up menu.
    {Id::ProfileOptions, "ProfileOptions", QT_TRANSLATE_NOOP("Commands", "Profile &Options..."), "",
     EditProfileOptions},
}};

// Evaluated by the compiler through the static_assert below, so a misplaced row stops the build
// and costs nothing at run time.
constexpr bool inIdOrder()
{
    for (size_t i = 0; i < Table.size(); ++i) {
        // This catches a forgotten row too. The array is then filled up with a zeroed row, whose
        // id is 0, NewProfileMnu: without the last row, index 36 would hold id 0 and the check
        // fails.
        if (static_cast<size_t>(Table[i].id) != i)
            return false;
    }
    return true;
}
static_assert(inIdOrder(), "the command table is indexed by CommandId");

// Builds a button item. The tooltip is wrapped in QT_TRANSLATE_NOOP by the caller and not here,
// since the translation tools need to see the literal itself.
constexpr ToolbarItem button(const char* key, const char* tooltip, Id command, bool beepAfter = false)
{
    return {ToolbarItem::Kind::Button, key, tooltip, command, beepAfter};
}
// Both kinds of gap keep the default command, Id::Count, which is one past the last row of Table.
// Test the kind of an item before passing its command to CommandFor.
constexpr ToolbarItem Gap{ToolbarItem::Kind::Placeholder};
constexpr ToolbarItem Bar{ToolbarItem::Kind::Separator};

// The size is written by hand and must match the items. Too small a number does not compile, but
// too large a one does: it fills the end with zeroed items, whose kind is Button, with an empty
// key and no command. The keys are separate from the object names of the commands: "Scan" runs
// ScanCmd, and "CreateShortCut" runs CreateShortcut.
constexpr std::array<ToolbarItem, 27> Toolbar = {{
    button("NewProfile", QT_TRANSLATE_NOOP("Toolbar", "New Profile"), Id::NewProfileMnu),
    button("OpenProfile", QT_TRANSLATE_NOOP("Toolbar", "Open Profile"), Id::OpenProfileMnu),
    button("SaveProfile", QT_TRANSLATE_NOOP("Toolbar", "Save Profile"), Id::SaveProfileMnu),
    Gap,
    Gap,
    button("Scan", QT_TRANSLATE_NOOP("Toolbar", "Scan Updated Files in Source and Target"), Id::ScanCmd,
           true),
    button("Sync", QT_TRANSLATE_NOOP("Toolbar", "Synchronize Updated Files in Sources and Targets"),
           Id::SyncCmd, true),
    Bar,
    button("ScanSync", QT_TRANSLATE_NOOP("Toolbar", "Scan and Synchronize Files in Sources and Targets"),
           Id::ScanSyncMnu),
    Bar,
    Bar,
    button("ST", QT_TRANSLATE_NOOP("Toolbar", "Copy All Files From Sources to Targets"), Id::STMnu),
    button("TS", QT_TRANSLATE_NOOP("Toolbar", "Copy All Files From  Targets to Sources "), Id::TSMnu),
    Bar,
    Bar,
    button("ShowErrors", QT_TRANSLATE_NOOP("Toolbar", "ShowErrors"), Id::ShowErrorsMnu),
    Bar,
    Bar,
    button("Cancel", QT_TRANSLATE_NOOP("Toolbar", "Stop Current Job"), Id::CancelJob),
    Bar,
    button("CreateShortCut", QT_TRANSLATE_NOOP("Toolbar", "Create ShortCut"), Id::CreateShortcut),
    Bar,
    Bar,
    button("Help", QT_TRANSLATE_NOOP("Toolbar", "Help"), Id::HelpContentsMnu),
    button("About", QT_TRANSLATE_NOOP("Toolbar", "About Velmora"), Id::AboutMnu),
    Bar,
    Bar,
}};

// Id::Count stands for "no command" here, and the name is what sets a separator apart: a command
// item leaves that pointer null.
constexpr MenuItem separator(const char* name)
{
    return {Id::Count, name};
}

// The item lists are named arrays because a MenuDefinition holds only a span of its items; the
// arrays have to outlive MenuTable.
constexpr MenuItem FileItems[] = {
    {Id::NewProfileMnu}, {Id::OpenProfileMnu}, {Id::SaveProfileMnu}, {Id::SaveProfileAsMnu}, {Id::ExitMnu},
};
// The last two are HiddenMark rows of Table, so they belong to the menu without being shown.
constexpr MenuItem ViewItems[] = {
    {Id::ShowFileIconsMnu},
    {Id::ShowStatusBarMnu},
    {Id::CopySourceFilesMnu},
    {Id::CopyTargetFilesMnu},
};
constexpr MenuItem SynchronizationItems[] = {
    {Id::ScanCmd},   {Id::SyncCmd},     {Id::ScanSyncMnu},       separator("AA"),
    {Id::STMnu},     {Id::TSMnu},       separator("BB"),         {Id::ShowErrorsMnu},
    separator("CC"), {Id::UndoSyncMnu}, {Id::ProfileOptionsMnu},
};
constexpr MenuItem HelpItems[] = {{Id::HelpContentsMnu}, {Id::AboutMnu}};
constexpr MenuItem ResultListItems[] = {
    {Id::OpenFile},         {Id::DeleteFile}, {Id::DeleteChecked}, {Id::DeleteUnchecked},
    {Id::CheckUnCheckFile}, {Id::CheckAll},   {Id::UnCheckAll},    {Id::InvertChecking},
};
// The last item is ProfileOptions, not the menu bar's ProfileOptionsMnu. Both run
// EditProfileOptions, but each has its own id and so its own object name.
constexpr MenuItem EntryListItems[] = {
    {Id::NewEntryMnu}, {Id::EditEntry}, {Id::DelEntry},     {Id::CreateShortcut},
    separator("A"),    {Id::ScanOnly},  {Id::ScanSyncOnly}, separator("B"),
    {Id::STOnlyMnu},   {Id::TSOnlyMnu}, separator("C"),     {Id::ProfileOptions},
};

using Place = MenuDefinition::Place;
// The menu bar's menus come first, in their order from the left. Only the entry list's pop-up has
// a default item, and that id is also one of its items.
const MenuDefinition MenuTable[] = {
    {Place::MenuBar, "ProfileMenu", QT_TRANSLATE_NOOP("Menus", "&File"), FileItems, std::nullopt},
    {Place::MenuBar, "ViewMnu", QT_TRANSLATE_NOOP("Menus", "&View"), ViewItems, std::nullopt},
    {Place::MenuBar, "SynchronizationMnu", QT_TRANSLATE_NOOP("Menus", "&Synchronization"),
     SynchronizationItems, std::nullopt},
    {Place::MenuBar, "Help", QT_TRANSLATE_NOOP("Menus", "&Help"), HelpItems, std::nullopt},
    {Place::ResultListPopUp, "FileMenu", QT_TRANSLATE_NOOP("Menus", "Menu"), ResultListItems, std::nullopt},
    {Place::EntryListPopUp, "ProfileMnu", QT_TRANSLATE_NOOP("Menus", "ProfileMnu"), EntryListItems,
     Id::EditEntry},
};

} // namespace

std::span<const CommandRow> Commands()
{
    return Table;
}

// The id must be a real command: Id::Count, as gaps and separators carry it, would read past the
// end of the table, and nothing checks for it here.
const CommandRow& CommandFor(CommandId id)
{
    return Table[static_cast<size_t>(id)];
}

// The comparison is exact, including case. No row has an empty object name, so an empty text gives
// null.
const CommandRow* FindCommand(QStringView objectName)
{
    for (const CommandRow& row : Table) {
        if (objectName == QLatin1String(row.objectName))
            return &row;
    }
    return nullptr;
}

std::span<const ToolbarItem> ToolbarItems()
{
    return Toolbar;
}

const ToolbarItem* FindToolbarButton(QStringView key)
{
    for (const ToolbarItem& item : Toolbar) {
        // The kind is tested as well because gaps have the key "": without it an empty key would
        // return the first gap instead of null.
        if (item.kind == ToolbarItem::Kind::Button && key == QLatin1String(item.key))
            return &item;
    }
    return nullptr;
}

// The spans inside the returned definitions point at the item arrays above, so a caller may keep
// them.
std::span<const MenuDefinition> Menus()
{
    return MenuTable;
}
