#include "app/CommandTable.h"

#include "app/ProfileOptions.h"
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

#include <array>

namespace {

using Id = CommandId;
using Kind = CommandRow::Kind;

constexpr std::array<CommandRow, static_cast<size_t>(Id::Count)> Table = {{
    {Id::NewProfileMnu, "NewProfileMnu", "&New Profile", "Ctrl+N", NewProfile},
    {Id::OpenProfileMnu, "OpenProfileMnu", "&Open Profile", "Ctrl+O", OpenProfile},
    {Id::SaveProfileMnu, "SaveProfileMnu", "&Save Profile", "Ctrl+S", SaveProfile},
    {Id::SaveProfileAsMnu, "SaveProfileAsMnu", "Save Profile &As", "Ctrl+Shift+S", SaveProfileAs},
    {Id::ExitMnu, "ExitMnu", "E&xit", "Ctrl+Q", ExitProgram},
    {Id::ShowFileIconsMnu, "ShowFileIconsMnu", "Show File &Icons", "", ToggleShowFileIcons, Kind::Mark},
    {Id::ShowStatusBarMnu, "ShowStatusBarMnu", "Show Sta&tus Bar", "", ToggleShowStatusBar, Kind::Mark},
    {Id::CopySourceFilesMnu, "CopySourceFilesMnu", "Copy &Source Files", "", ToggleCopySourceFiles,
     Kind::HiddenMark},
    {Id::CopyTargetFilesMnu, "CopyTargetFilesMnu", "Copy &Target Files", "", ToggleCopyTargetFiles,
     Kind::HiddenMark},
    {Id::ScanCmd, "ScanCmd", "&Scan Updated Files", "F5", ScanUpdatedFiles},
    {Id::SyncCmd, "SyncCmd", "Synchronize &Updated Files", "", SynchronizeUpdatedFiles},
    {Id::ScanSyncMnu, "ScanSyncMnu", "Scan and Synchronize Updated &Files", "", ScanAndSynchronize},
    {Id::STMnu, "STMnu", "Copy All &Source Files to Target", "", CopyAllSourcesToTargets},
    {Id::TSMnu, "TSMnu", "Copy All &Target Files to Source", "", CopyAllTargetsToSources},
    {Id::ShowErrorsMnu, "ShowErrorsMnu", "Show &Errors", "", ShowErrors},
    {Id::HelpContentsMnu, "HelpContentsMnu", "Help &Contents", "F1", ShowHelpContents},
    {Id::AboutMnu, "AboutMnu", "&About", "", ShowAbout},
    {Id::OpenFile, "OpenFile", "&Open File", "", OpenFile},
    {Id::DeleteFile, "DeleteFile", "&Delete File", "Del", DeleteFile},
    {Id::DeleteChecked, "DeleteChecked", "Delete &Checked Files  ", "", DeleteChecked},
    {Id::DeleteUnchecked, "DeleteUnchecked", "Delete &UnChecked Files", "Shift+Del", DeleteUnchecked},
    {Id::CheckUnCheckFile, "CheckUnCheckFile", "Check / UnCheck &File", "", CheckUnCheckFile},
    {Id::CheckAll, "CheckAll", "Check &All Files", "Ctrl+A", CheckAll},
    {Id::UnCheckAll, "UnCheckAll", "UnChec&k All Files", "Ctrl+U", UnCheckAll},
    {Id::InvertChecking, "InvertChecking", "&Invert Checking of All Files", "Ctrl+I", InvertChecking},
    {Id::NewEntryMnu, "NewEntryMnu", "&New Entry", "", NewEntry},
    {Id::EditEntry, "EditEntry", "&Properties", "", EditEntry},
    {Id::DelEntry, "DelEntry", "&Delete Entry", "", DeleteEntry},
    {Id::CreateShortcut, "CreateShortcut", "&Create Shortcut", "", CreateShortcut},
    {Id::ScanOnly, "ScanOnly", "Scan Files of this &Entry ", "", ScanSelectedEntries},
    {Id::ScanSyncOnly, "ScanSyncOnly", "&Scan and Synchronize Files of this Entry ", "",
     ScanAndSynchronizeSelectedEntries},
    {Id::STOnlyMnu, "STOnlyMnu", "Copy All &Source Files to Target of this Entry ", "",
     CopyAllSourceToTargetOfSelectedEntries},
    {Id::TSOnlyMnu, "TSOnlyMnu", "Copy All &Target Files to Source of this Entry ", "",
     CopyAllTargetToSourceOfSelectedEntries},
    // The toolbar's Cancel button; no menu shows it.
    {Id::CancelJob, "CancelJob", "", "", CancelJob},
    {Id::UndoSyncMnu, "UndoSyncMnu", "Undo &Last Synchronization", "", UndoLastSynchronization},
    {Id::ProfileOptionsMnu, "ProfileOptionsMnu", "Profile &Options...", "", EditProfileOptions},
}};

constexpr bool inIdOrder()
{
    for (size_t i = 0; i < Table.size(); ++i) {
        if (static_cast<size_t>(Table[i].id) != i)
            return false;
    }
    return true;
}
static_assert(inIdOrder(), "the command table is indexed by CommandId");

constexpr ToolbarItem button(const char* key, const char* tooltip, Id command, bool beepAfter = false)
{
    return {ToolbarItem::Kind::Button, key, tooltip, command, beepAfter};
}
constexpr ToolbarItem Gap{ToolbarItem::Kind::Placeholder};
constexpr ToolbarItem Bar{ToolbarItem::Kind::Separator};

constexpr std::array<ToolbarItem, 27> Toolbar = {{
    button("NewProfile", "New Profile", Id::NewProfileMnu),
    button("OpenProfile", "Open Profile", Id::OpenProfileMnu),
    button("SaveProfile", "Save Profile", Id::SaveProfileMnu),
    Gap,
    Gap,
    button("Scan", "Scan Updated Files in Source and Target", Id::ScanCmd, true),
    button("Sync", "Synchronize Updated Files in Sources and Targets", Id::SyncCmd, true),
    Bar,
    button("ScanSync", "Scan and Synchronize Files in Sources and Targets", Id::ScanSyncMnu),
    Bar,
    Bar,
    button("ST", "Copy All Files From Sources to Targets", Id::STMnu),
    button("TS", "Copy All Files From  Targets to Sources ", Id::TSMnu),
    Bar,
    Bar,
    button("ShowErrors", "ShowErrors", Id::ShowErrorsMnu),
    Bar,
    Bar,
    button("Cancel", "Stop Current Job", Id::CancelJob),
    Bar,
    button("CreateShortCut", "Create ShortCut", Id::CreateShortcut),
    Bar,
    Bar,
    button("Help", "Help", Id::HelpContentsMnu),
    button("About", "About Velmora", Id::AboutMnu),
    Bar,
    Bar,
}};

constexpr MenuItem separator(const char* name)
{
    return {Id::Count, name};
}

constexpr MenuItem FileItems[] = {
    {Id::NewProfileMnu}, {Id::OpenProfileMnu}, {Id::SaveProfileMnu}, {Id::SaveProfileAsMnu}, {Id::ExitMnu},
};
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
constexpr MenuItem EntryListItems[] = {
    {Id::NewEntryMnu}, {Id::EditEntry}, {Id::DelEntry},     {Id::CreateShortcut},
    separator("A"),    {Id::ScanOnly},  {Id::ScanSyncOnly}, separator("B"),
    {Id::STOnlyMnu},   {Id::TSOnlyMnu}, separator("C"),     {Id::ProfileOptionsMnu},
};

using Place = MenuDefinition::Place;
const MenuDefinition MenuTable[] = {
    {Place::MenuBar, "ProfileMenu", "&File", FileItems, std::nullopt},
    {Place::MenuBar, "ViewMnu", "&View", ViewItems, std::nullopt},
    {Place::MenuBar, "SynchronizationMnu", "&Synchronization", SynchronizationItems, std::nullopt},
    {Place::MenuBar, "Help", "&Help", HelpItems, std::nullopt},
    {Place::ResultListPopUp, "FileMenu", "Menu", ResultListItems, std::nullopt},
    {Place::EntryListPopUp, "ProfileMnu", "ProfileMnu", EntryListItems, Id::EditEntry},
};

} // namespace

std::span<const CommandRow> Commands()
{
    return Table;
}

const CommandRow& CommandFor(CommandId id)
{
    return Table[static_cast<size_t>(id)];
}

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
        if (item.kind == ToolbarItem::Kind::Button && key == QLatin1String(item.key))
            return &item;
    }
    return nullptr;
}

std::span<const MenuDefinition> Menus()
{
    return MenuTable;
}
