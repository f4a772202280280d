/*
 * Turns command identifiers into commands, and facts about a selection into menu entries, without
 * touching a window or keeping anything between calls. The object menu rests on totals: Add takes
 * one selected object at a time, and the sums are then compared with each other and with
 * `selected`, so both must describe the same selection. Each command placed in a menu has its case
 * in ViewCommandOf; a new entry without one would come out as None.
 */
#include "kvshx/shell/view/ViewMenus.h"

#include "kvshx/shell/LibraryStack.h"

namespace kvshx {

ViewCommand ViewCommandOf(std::uint32_t id) {
  switch (id) {
    case kCmdCopy: return ViewCommand::Copy;
    case kCmdPaste: return ViewCommand::Paste;
    case kCmdToolbar1014: return ViewCommand::Pane1014;
    case kCmdToolbar1025: return ViewCommand::Pane1025;
    case kCmdToolbarExport:
    case kCmdExport: return ViewCommand::PaneExport;
    case kCmdLanguage: return ViewCommand::Language;
    case kCmdAddMobile: return ViewCommand::AddMobile;
    case kCmdRemoveMobile: return ViewCommand::RemoveMobile;
    case kCmdDelete: return ViewCommand::Delete;
    case kCmdSynchronize: return ViewCommand::Synchronize;
    case kCmdExplore:
    case kCmdOpen: return ViewCommand::ExploreOrOpen;
    case kCmdUndoDelete: return ViewCommand::UndoDelete;
    case kCmdUndoAll: return ViewCommand::UndoAll;
    case kCmdSave: return ViewCommand::PaneSave;
    case kCmdSaveAs: return ViewCommand::PaneSaveAs;
    case kCmdRename: return ViewCommand::Rename;
    case kCmdStoreInPhone: return ViewCommand::StoreInPhone;
    case kCmdPreferences: return ViewCommand::Preferences;
    default: return ViewCommand::None;
  }
}

// The bits are tested independently, so one object can raise several counters and their sum may
// exceed the number selected.
void SelectionCounts::Add(std::uint32_t cacheState, std::uint32_t syncState) {
  if ((cacheState & kCacheStateToDelete) != 0) ++toDelete;
  if ((cacheState & kCacheStateModified) != 0) ++modified;
  if ((cacheState & 8u) != 0) ++downloaded;
  if ((cacheState & kCacheStateNotDownloaded) != 0) ++notDownloaded;
  if ((cacheState & kCacheStateNew) != 0) ++isNew;
  if ((syncState & kSyncStateArchived) != 0) ++archived;
}

std::vector<ViewMenuEntry> ObjectMenuEntries(const ObjectMenuFacts& f) {
  const SelectionCounts& c = f.counts;
  const bool some = f.selected > 0;
  const bool noneToDelete = c.toDelete == 0;
  const ViewMenuEntry separator{};
  std::vector<ViewMenuEntry> menu;
  if (f.hasPane) {
    // canSave and canExport start out true, so an empty selection would pass them; `some` is what
    // disables the entry then.
    menu.push_back({kTextSave, kCmdSave, f.paneSave && f.canSave && noneToDelete && some});
    menu.push_back({kTextSaveAs, kCmdSaveAs, f.paneSaveAs && noneToDelete && some});
    menu.push_back(separator);
  }
  menu.push_back({kTextExport, kCmdExport, f.hasPane && f.paneExport && f.canExport && noneToDelete && some});
  menu.push_back(separator);
  menu.push_back({kTextCopy, kCmdCopy, f.items >= 1 && some && c.notDownloaded == 0 && noneToDelete});
  menu.push_back({kTextPaste, kCmdPaste, f.clipboardHasFiles});
  menu.push_back(separator);
  // Enabled while at least one selected object is unmarked: with 3 selected and 1 marked, 1 != 3
  // offers Delete but not Undo delete. With nothing selected 0 != 0 is false, so it is disabled.
  menu.push_back({kTextDelete, kCmdDelete, c.toDelete != f.selected});
  menu.push_back({kTextRename, kCmdRename, f.hasPane && f.paneSaveAs && some && noneToDelete});
  menu.push_back({kTextUndoDelete, kCmdUndoDelete, c.toDelete == f.selected && f.items > 0 && some});
  menu.push_back(separator);
  menu.push_back({kTextUndoAll, kCmdUndoAll, c.modified > 0 || (f.hasPane && f.paneUnsaved)});
  menu.push_back(separator);
  // Left out, not greyed, when it does not apply. Two archived objects that are both downloaded
  // give 2 == 2; one more that is downloaded but not archived gives 3 != 2 and drops the entry.
  if (c.archived > 0 && c.toDelete == 0 && c.notDownloaded == 0 && c.isNew == 0 && c.downloaded == c.archived) {
    menu.push_back({kTextStoreInPhone, kCmdStoreInPhone, true});
    menu.push_back(separator);
  }
  menu.push_back({kTextSynchronize, kCmdSynchronize, f.connected});
  return menu;
}

std::vector<ViewMenuEntry> PhoneMenuEntries(const PhoneMenuFacts& f) {
  // Without a pane one phone in the list is enough to enable removal; with a pane, a phone must
  // also be selected there. The empty braces make a separator, since their command is 0.
  return {{kTextAddMobile, kCmdAddMobile, true},
          {kTextRemoveMobile, kCmdRemoveMobile, !(f.items == 0 || (f.hasPane && !f.panePhoneSelected))},
          {},
          {kTextExplore, kCmdExplore, true},
          {kTextOpen, kCmdOpen, true}};
}

EditMenuState EditMenuStateOf(const EditMenuFacts& f) {
  EditMenuState state;
  state.paste = f.clipboardHasFiles && f.mediaView;
  // Without a pane the edit flags count as set.
  const bool editing = !f.hasPane || f.paneEditing;
  // `editing` is true without a pane, so Copy needs a pane that is not being edited, while Paste
  // ignores the pane.
  state.copy = f.selected > 0 && f.mediaView && !editing;
  return state;
}

}  // namespace kvshx
