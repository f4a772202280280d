// The view's menus and commands: the menus' rules as tables, then the
// commands on a phone's objects in the real cache (the device file read
// back by Python's xml.etree after each change), renaming, removing a
// phone, the column widths and the browser's Edit menu.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QListWidget>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "cache/kvcachl/ICacheDevice.h"
#include "cache/kvcachl/ObjectItem.h"
#include "kvshx/media/picture/editor/PreviewBase.h"
#include "kvshx/shell/CacheLookups.h"
#include "kvshx/shell/Device.h"
#include "kvshx/shell/DeviceCaps.h"
#include "kvshx/shell/ImportWizardHost.h"
#include "kvshx/shell/ShellFiles.h"
#include "kvshx/shell/view/ListViewFace.h"
#include "kvshx/shell/view/ViewDropTarget.h"
#include "kvshx/shell/view/ViewMenus.h"
#include "kvshx/shell/view/tests/ViewFixture.h"
#include "kvshx/shell/RegistryAccess.h"
#include "kvshx/shell/window/LanguageDialogs.h"
#include "kvshx/shell/window/NSWindow.h"
#include "platform/ui/Cursor.h"
#include "platform/files/DropFileList.h"
#include "platform/shell/FileListData.h"
#include "platform/shell/ShellApi.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/DataObject.h"
#include "platform/ui/Menu.h"
#include "testing/OracleProcess.h"
#include "testing/uidriver/UiDriver.h"

namespace {

using kvshx::CShellView;
using kvshx::ObjectMenuFacts;
using kvshx::ViewMenuEntry;

// --- the rules -------------------------------------------------------------------

// The entries as "text+" (enabled), "text-" (greyed) and "|" (separator).
std::string Shape(const std::vector<ViewMenuEntry>& entries) {
  std::string out;
  // The space goes in front of an entry once something precedes it, so there is none at either
  // end. Three entries, 3302 enabled, a separator and 3160 greyed, come out as "3302+ | 3160-".
  // One string comparison therefore checks order, grouping and enabled state together.
  for (const ViewMenuEntry& e : entries) {
    if (!out.empty()) out += ' ';
    out += e.IsSeparator() ? "|" : std::to_string(e.text) + (e.enabled ? "+" : "-");
  }
  return out;
}

// Each case hands a set of facts to ObjectMenuEntries and compares the whole menu as one string.
// The numbers are text ids, not command ids: the command ids appear in the context menu test
// further down.
TEST(ViewMenuRules, TheObjectMenuFollowsTheSelection) {
  struct Case {
    const char* what;
    ObjectMenuFacts facts;
    std::string shape;
  };
  // The common ground of the cases: a pane that allows saving, saving as and exporting, and a
  // detected phone. canSave and clipboardHasFiles keep the defaults of the struct, so a case shows
  // just what it changes.
  const auto facts = [](int selected, int items, kvshx::SelectionCounts counts) {
    ObjectMenuFacts f;
    f.selected = selected;
    f.items = items;
    f.counts = counts;
    f.hasPane = true;
    f.paneSave = f.paneSaveAs = f.paneExport = true;
    f.connected = true;
    return f;
  };
  std::vector<Case> cases;
  {
    // With selected at 0 the three items in the list do not count: 3120 alone stays enabled,
    // because it depends on the phone being connected and not on the selection.
    ObjectMenuFacts f = facts(0, 3, {});
    cases.push_back({"background, nothing selected, no file list", f,
                     "3302- 3303- | 3160- | 3305- 3306- | 3100- 3301- 3130- | 3140- | 3120+"});
    // The same facts are reused with one flag turned, so the only difference between the two
    // expected strings is 3306, the paste entry.
    f.clipboardHasFiles = true;
    cases.push_back({"background with a file list", f,
                     "3302- 3303- | 3160- | 3305- 3306+ | 3100- 3301- 3130- | 3140- | 3120+"});
  }
  // toDelete equals selected (2 of 2), which turns the menu round: 3130 becomes available while
  // delete, copy and the save entries go grey, although both objects are downloaded.
  cases.push_back({"two objects both to delete", facts(2, 3, {.toDelete = 2, .downloaded = 2}),
                   "3302- 3303- | 3160- | 3305- 3306- | 3100- 3301- 3130+ | 3140- | 3120+"});
  // Text 3175 and its separator are not greyed but absent unless the selection qualifies: here
  // archived is 1 and selected is 1. In the next case archived is still 1 but selected is 2, and
  // the entry disappears.
  cases.push_back({"one archived downloaded object", facts(1, 3, {.downloaded = 1, .archived = 1}),
                   "3302+ 3303+ | 3160+ | 3305+ 3306- | 3100+ 3301+ 3130- | 3140- | 3175+ | 3120+"});
  cases.push_back({"and a new one beside it", facts(2, 3, {.downloaded = 1, .isNew = 1, .archived = 1}),
                   "3302+ 3303+ | 3160+ | 3305+ 3306- | 3100+ 3301+ 3130- | 3140- | 3120+"});
  {
    // These facts are carried through two cases. canSave off greys 3302 and leaves 3303 and 3301
    // alone, so a selection that cannot be saved as it stands can still be saved under another
    // form or exported.
    ObjectMenuFacts f = facts(1, 3, {.downloaded = 1});
    f.canSave = false;  // an MP3 in the selection: not saved as it stands, but exported
    cases.push_back({"an MP3 among the selection", f,
                     "3302- 3303+ | 3160+ | 3305+ 3306- | 3100+ 3301+ 3130- | 3140- | 3120+"});
    // Two independent changes in one case: losing the connection greys 3120, and the one modified
    // object enables 3140. The greyed 3302 comes from canSave, still off from the case before.
    f.connected = false;
    f.counts.modified = 1;
    cases.push_back({"phone not detected, a modified object", f,
                     "3302- 3303+ | 3160+ | 3305+ 3306- | 3100+ 3301+ 3130- | 3140+ | 3120-"});
  }
  // Copying needs the object's file on this computer, so 3305 is grey when nothing selected is
  // downloaded, while delete (3100) and the others stay available.
  cases.push_back({"an object not downloaded", facts(1, 1, {.notDownloaded = 1}),
                   "3302+ 3303+ | 3160+ | 3305- 3306- | 3100+ 3301+ 3130- | 3140- | 3120+"});
  {
    // Without a pane the first group is left out together with its separator, so the menu starts
    // at 3160. 3301 stays in its place but grey, even though paneExport is still set in the facts.
    ObjectMenuFacts f = facts(1, 1, {.downloaded = 1});
    f.hasPane = false;
    cases.push_back({"no pane: no save items, no export", f, "3160- | 3305+ 3306- | 3100+ 3301- 3130- | 3140- | 3120+"});
  }
  for (const Case& c : cases) EXPECT_EQ(Shape(kvshx::ObjectMenuEntries(c.facts)), c.shape) << c.what;
}

TEST(ViewMenuRules, ThePhoneMenuAndTheEditMenu) {
  struct PhoneCase {
    kvshx::PhoneMenuFacts facts;
    bool remove;
  };
  // The four rows pin down when 3055 is available. It is grey when the first fact is 0, and grey
  // when the second is true while the third is false. With the first at 2, {true, true} and
  // {false, false} both enable it. The other entries do not vary.
  const PhoneCase phones[] = {{{0, true, true}, false}, {{2, true, false}, false}, {{2, true, true}, true}, {{2, false, false}, true}};
  for (const PhoneCase& c : phones) {
    const std::vector<ViewMenuEntry> menu = kvshx::PhoneMenuEntries(c.facts);
    EXPECT_EQ(Shape(menu), std::string("3050+ 3055") + (c.remove ? "+" : "-") + " | 3012+ 2900+");
  }
  struct EditCase {
    const char* what;
    kvshx::EditMenuFacts facts;
    kvshx::EditMenuState state;
  };
  // The state is the pair copy, paste. Copy needs the media view, a selection, a pane and an
  // editor that is not editing; the rows each take one of these away. Paste follows the last fact
  // but stays off outside the media view, as the first row shows with that fact true.
  const EditCase edits[] = {
      {"root or phone view", {false, 1, true, false, true}, {false, false}},
      {"media view, one selected", {true, 1, true, false, false}, {true, false}},
      {"media view, the editor editing", {true, 1, true, true, true}, {false, true}},
      {"media view without a pane", {true, 1, false, false, true}, {false, true}},
      {"media view, nothing selected, text on the clipboard", {true, 0, true, false, false}, {false, false}},
  };
  for (const EditCase& c : edits) EXPECT_EQ(kvshx::EditMenuStateOf(c.facts), c.state) << c.what;
}

TEST(ViewMenuRules, TheCommandTable) {
  using kvshx::ViewCommand;
  // Several ids share a command: 2029 and 2040 both export, 2035 and 2036 both explore or open.
  // The ids 10, 2039 and 0xA041 must give None. The table is a std::map, which silently keeps the
  // first of two equal keys, so a second row for an id would not be tested.
  const std::map<std::uint32_t, ViewCommand> table = {
      {9, ViewCommand::Copy},           {10, ViewCommand::None},           {11, ViewCommand::Paste},
      {2026, ViewCommand::Pane1014},    {2027, ViewCommand::Pane1025},     {2029, ViewCommand::PaneExport},
      {2030, ViewCommand::Language},    {2031, ViewCommand::AddMobile},    {2032, ViewCommand::RemoveMobile},
      {2033, ViewCommand::Delete},      {2034, ViewCommand::Synchronize},  {2035, ViewCommand::ExploreOrOpen},
      {2036, ViewCommand::ExploreOrOpen}, {2037, ViewCommand::UndoDelete}, {2038, ViewCommand::UndoAll},
      {2040, ViewCommand::PaneExport},  {2046, ViewCommand::PaneSave},     {2048, ViewCommand::PaneSaveAs},
      {2052, ViewCommand::Rename},      {2054, ViewCommand::StoreInPhone}, {2055, ViewCommand::Preferences},
      {2039, ViewCommand::None},        {0xA041, ViewCommand::None},
  };
  for (const auto& [id, command] : table) EXPECT_EQ(kvshx::ViewCommandOf(id), command) << id;
}

// --- the commands on the cache -------------------------------------------------------

struct CachedObject {
  // The name is held without its extension; a row's label is built as name + "." + extension, for
  // example "plage.jpg".
  std::string id, name, extension;
  // Raw values as the cache stores them. cacheState is a set of bits and can be combined, as in 8
  // | kCacheStateModified; the device file spells the pair out in words, such as
  // "Downloaded|Sync".
  std::uint32_t cacheState, syncState;
};

// The common stage of the command tests: one connected phone called "Mon M09" in the real cache,
// objects added with AddObject, a view opened on them, rows chosen with Select, and the outcome
// read back through DeviceFile or the files on disk rather than through the view. The objects are
// normally added before the view is opened; RowOf covers the ones added later.
class ViewCommandsTest : public kvshxtest::ViewFixture {
 protected:
  void SetUp() override {
    ViewFixture::SetUp();
    AddConnectedPhone("Mon M09");
    ASSERT_TRUE(CacheRoot()->GetDeviceByScreenName("Mon M09", device_));
    // A static flag, shared by the tests of the process, so it is set at both ends: a test that
    // makes saving fail must not affect the next one.
    kvshxtest::CacheLibraryDevice::saveOk = true;
    // Deleting asks no question by default, so the tests can call it without a modal loop. A test
    // that wants the question puts this back to 0.
    context_->m_bNoDeleteConfirmation = 1;
  }
  void TearDown() override {
    // The statics are reset here and not in the test bodies, because TearDown also runs after an
    // ASSERT has left a body early. A menu tracker that captured a test's locals by reference
    // would otherwise outlive them.
    kvshxtest::CacheLibraryDevice::saveOk = true;
    (void)CShellView::SetMenuTracker({});
    ViewFixture::TearDown();
  }

  // An object of the phone with its four files ("work" and "original" differ).
  void AddObject(const CachedObject& o) {
    kvcache::CObjectItem* item = nullptr;
    // An ASSERT inside a helper leaves the helper alone and not the test that called it; the
    // failure is recorded and the test body goes on with the object missing.
    ASSERT_TRUE(device_->AddObject(o.id, o.name, o.extension, o.extension == "mp3" ? 2 : 1, 4, 0, item));
    // The states are set on the item before UpdateConfig below writes the device file, so that the
    // file starts with them.
    item->put_CacheState(o.cacheState);
    item->put_SyncState(o.syncState);
    // The folder must exist before the streams below open their files: an std::ofstream does not
    // create folders, and a failed open would pass without a word here.
    const std::filesystem::path folder = kvshx::ShellPath(plat::Utf8ToWide(item->get_RepositoryFullPath()));
    std::filesystem::create_directories(folder);
    // Work file, transferred file and preview start with the same text, "work of D1" for the
    // object D1, and the original differs. A test can thus tell from the content alone whether the
    // original was copied back.
    for (const std::string& name : {item->get_WorkFileName(), item->get_TransferedFileName(),
                                    item->get_TransferedPreviewFileName()})
      std::ofstream(folder / name, std::ios::binary) << "work of " << o.id;
    std::ofstream(folder / item->get_OriginalFileName(), std::ios::binary) << "original of " << o.id;
    ASSERT_TRUE(device_->UpdateConfig());
  }
  // Maps a letter to one of the object's four files: O the original, W the work file, T the
  // transferred file, and any other letter, M by custom, the transferred preview. An object no
  // longer in the cache gives an empty path, so the paths must be taken before a step that removes
  // the object.
  std::filesystem::path FileOf(const std::string& id, char letter) {
    kvcache::CObjectItem* item = nullptr;
    if (!device_->GetObjectByOID(id, item)) return {};
    const std::string name = letter == 'O'   ? item->get_OriginalFileName()
                             : letter == 'W' ? item->get_WorkFileName()
                             : letter == 'T' ? item->get_TransferedFileName()
                                             : item->get_TransferedPreviewFileName();
    return kvshx::ShellPath(plat::Utf8ToWide(item->get_RepositoryFullPath())) / name;
  }
  static std::string Content(const std::filesystem::path& file) {
    // A file that cannot be opened reads as an empty string and raises no failure of its own.
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // The device file as Python reads it: id → "cache|sync|screen name".
  std::map<std::string, std::string> DeviceFile() {
    // The path is asked of the device every time, and the file is parsed afresh on each call, so
    // the map is a snapshot: a test keeps one from before a command to compare with one from after
    // it.
    const std::filesystem::path file =
        kvshx::ShellPath(plat::Utf8ToWide(device_->get_DeviceRepositoryFullPath() + device_->get_ConfigFileName()));
    const auto run = nuvtest::RunOracle(
        {"/usr/bin/python3", "-c",
         "import sys, xml.etree.ElementTree as ET\n"
         "for o in ET.parse(sys.argv[1]).getroot().iter('object'):\n"
         "  c = o.find('cache-state'); s = o.find('sync-state'); f = o.find('file-info')\n"
         "  print(o.get('ID') + '=' + c.get('value') + '|' + s.get('value') + '|' + f.get('screen-name'))",
         file.string()},
        dataRoot());
    // A failed run is recorded but does not stop the function; the map then holds whatever was
    // printed. Callers that use at() on a missing id get an std::out_of_range.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::map<std::string, std::string> objects;
    std::size_t at = 0;
    while (at < run.out.size()) {
      // When the last line has no newline, end is npos; substr then stops at the end of the text,
      // and the last statement of the loop moves to the end of the output so that the loop
      // finishes.
      const std::size_t end = run.out.find('\n', at);
      const std::string line = run.out.substr(at, end - at);
      // The line is cut at its first '=': "D1=Downloaded|Sync|plage" gives the key "D1" and the
      // value "Downloaded|Sync|plage". A line without '=' is skipped.
      if (const std::size_t eq = line.find('='); eq != std::string::npos) objects[line.substr(0, eq)] = line.substr(eq + 1);
      at = end == std::string::npos ? run.out.size() : end + 1;
    }
    return objects;
  }

  // The row of an object (or, kind PT_ROOT, a phone) in the view's list;
  // added, the list owning its item, when the list has none for it (an
  // object put into the cache after the list was filled).
  int RowOf(CShellView* view, const std::string& id, const std::string& name, std::uint32_t kind = kvshx::PT_FILE) {
    const plat::WindowHandle list = view->ListWindow();
    const int count = int(plat::SendMessage(list, kvshx::LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row) {
      const plat::LPCITEMIDLIST at = view->RowList(row);
      if (at == nullptr) continue;
      const plat::LPCITEMIDLIST last = kvshx::CPidlMgr::GetLastItem(at);
      // Phones are matched by name and objects by id, both on the last item of the row's list. The
      // name passed for an object therefore matters only if a row has to be added.
      if (kind == kvshx::PT_ROOT ? kvshx::CPidlMgr::GetName(last) == plat::Utf8ToWide(name)
                                 : kvshx::CPidlMgr::GetObjectId(last) == plat::Utf8ToWide(id))
        return row;
    }
    // The new list is given to the row through lParam below and is not deleted here, since the row
    // takes it over.
    plat::LPITEMIDLIST item = kind == kvshx::PT_ROOT
                                  ? pidl_.CreatePhoneItem(plat::Utf8ToWide(name))
                                  : pidl_.CreateItem(kvshx::PT_FILE, plat::Utf8ToWide(name), {}, plat::Utf8ToWide(id));
    kvshx::LVITEMW row;
    row.mask = kvshx::LVIF_TEXT | kvshx::LVIF_PARAM;
    row.iItem = count;
    // pszText points into this local string, so it has to stay alive until SendMessage returns;
    // text and row are declared in the same scope for that.
    std::u16string text = plat::Utf8ToWide(name);
    row.pszText = text.data();
    row.lParam = reinterpret_cast<plat::LParam>(item);
    // The index comes from the list's answer and is not assumed to be count; the Win32 message
    // returns -1 when the insertion fails.
    return int(plat::SendMessage(list, kvshx::LVM_INSERTITEMW, 0, reinterpret_cast<plat::LParam>(&row)));
  }
  // Selects exactly those rows.
  static void Select(CShellView* view, const std::vector<int>& rows) {
    const plat::WindowHandle list = view->ListWindow();
    const int count = int(plat::SendMessage(list, kvshx::LVM_GETITEMCOUNT, 0, 0));
    // Each row is visited, so rows missing from the argument are deselected as well. stateMask
    // names the selected bit alone, which leaves the other states, such as the focus, as they
    // were. An index outside the list, -1 included, is simply not met.
    for (int row = 0; row < count; ++row) {
      kvshx::LVITEMW state;
      state.stateMask = kvshx::LVIS_SELECTED;
      state.state = std::find(rows.begin(), rows.end(), row) != rows.end() ? kvshx::LVIS_SELECTED : 0;
      (void)plat::SendMessage(list, kvshx::LVM_SETITEMSTATE, plat::WParam(row), reinterpret_cast<plat::LParam>(&state));
    }
  }
  // The list made by FolderList is handed over: ViewOf, called by Open, deletes it after binding.
  // The view returned is kept alive by the fixture's views_.
  CShellView* OpenPictures() { return Open(FolderList(u"Mon M09", u"Mes Images"), 800, 600); }

  // Looked up in the cache and not owned here. A test that removes "Mon M09" itself must not use
  // it afterwards.
  kvcache::ICacheDevice* device_ = nullptr;
  nuvtest::UiDriver ui_;
};

// Runs deletion, undoing and storing one after the other on five objects in different states, and
// checks the device file after each. The steps build on each other: the second undoes what the
// first did to D1.
TEST_F(ViewCommandsTest, EachStateChangeIsRecordedInTheDeviceFile) {
  const CachedObject objects[] = {
      {"N1", "nouveau", "jpg", kvshx::kCacheStateNew, kvshx::kSyncStateToSync},
      {"D1", "plage", "jpg", 8, 4},
      {"M1", "retouche", "jpg", 8 | kvshx::kCacheStateModified, 2},
      {"A1", "ancien", "jpg", 8, kvshx::kSyncStateArchived},
      {"A2", "archive", "jpg", 8, kvshx::kSyncStateArchived},
  };
  for (const CachedObject& o : objects) AddObject(o);
  CShellView* view = OpenPictures();
  ASSERT_NE(view, nullptr);
  std::map<std::string, int> row;
  // RowOf is called for its effect too: each object gets a row under its real label now. The steps
  // below pass the id in place of the name, which is harmless only because the rows are already
  // there to be found by id.
  for (const CachedObject& o : objects) row[o.id] = RowOf(view, o.id, o.name + "." + o.extension);
  // Taken while the objects exist. After the deletion FileOf would return an empty path, which
  // does not exist either, and the checks at the end would hold without proving anything.
  const std::vector<std::filesystem::path> newFiles = {FileOf("N1", 'O'), FileOf("N1", 'W'), FileOf("N1", 'T'), FileOf("N1", 'M')};
  const std::vector<std::filesystem::path> archivedFiles = {FileOf("A2", 'O'), FileOf("A2", 'W'), FileOf("A2", 'T'),
                                                            FileOf("A2", 'M')};
  struct Step {
    const char* what;
    // The argument of ModifyStateObjects: 0 deletes, 1 undoes a deletion, 2 undoes all changes, 3
    // stores in the phone.
    int mode;
    std::vector<std::string> selected;
    std::map<std::string, std::string> after;  // "" : gone
  };
  // Deletion has two outcomes. The new object and the archived one leave the device file at once,
  // while the synchronised one stays in it, marked "To Delete", and can be brought back by mode 1.
  // Storing an archived object makes it "New" and "To Sync" again.
  const Step steps[] = {
      {"delete a new and a synchronised object", 0, {"N1", "D1"},
       {{"N1", ""}, {"D1", "To Delete|Sync|plage"}}},
      {"undo the deletion", 1, {"D1"}, {{"D1", "Downloaded|Sync|plage"}}},
      {"store an archived object in the phone", 3, {"A1"}, {{"A1", "New|To Sync|ancien"}}},
      {"delete an archived object", 0, {"A2"}, {{"A2", ""}}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    std::vector<int> rows;
    for (const std::string& id : s.selected) rows.push_back(RowOf(view, id, id));
    Select(view, rows);
    EXPECT_EQ(view->ModifyStateObjects(s.mode), 1);
    const std::map<std::string, std::string> file = DeviceFile();
    for (const auto& [id, expected] : s.after) {
      if (expected.empty()) {
        EXPECT_EQ(file.count(id), 0u) << id;
      } else {
        // The ASSERT guards the at() that follows, which would throw for a missing id.
        ASSERT_EQ(file.count(id), 1u) << id;
        std::string shown = file.at(id);
        EXPECT_EQ(shown, expected) << id;
      }
    }
  }
  for (const std::filesystem::path& gone : newFiles) EXPECT_FALSE(std::filesystem::exists(gone)) << gone;
  for (const std::filesystem::path& gone : archivedFiles) EXPECT_FALSE(std::filesystem::exists(gone)) << gone;


  // Undo all changes asks first (answered Yes): the work file is the original again.
  Select(view, {RowOf(view, "M1", "retouche.jpg")});
  // The first function runs the command, which blocks in its question; the second acts while that
  // dialog is open. The result is the command's own return value. Mode 2 asks here although
  // m_bNoDeleteConfirmation is 1: that setting covers deletion alone.
  const int result = ui_.RunModal([&] { return view->ModifyStateObjects(2); }, [&] { ui_.Click(1); });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(Content(FileOf("M1", 'W')), "original of M1");
  // The transferred file is put back as well as the work file; both read "work of M1" before.
  EXPECT_EQ(Content(FileOf("M1", 'T')), "original of M1");
  EXPECT_EQ(DeviceFile().at("M1"), "Downloaded|Sync|retouche");

  // The objects are changed under the wait cursor: a message the pass lets
  // through between two objects sees it; the arrow comes back after.
  static std::vector<plat::ui::CursorShape> seen;
  // The window procedure below captures nothing, so the list it fills is static, and a static
  // keeps its content when the test is repeated in the same process.
  seen.clear();
  plat::WindowClass probe;
  probe.name = "StateChangeCursorProbe";
  // Notes the cursor shown at the moment the probe's message is handled. The other messages are
  // ignored.
  probe.proc = [](plat::WindowHandle, plat::MessageId message, plat::WParam, plat::LParam) {
    if (message == plat::WM_USER + 7) seen.push_back(plat::ui::GetCursor());
    return plat::LResult(0);
  };
  ASSERT_TRUE(plat::RegisterClass(probe));
  const plat::WindowHandle probeWindow = plat::CreateWindow("StateChangeCursorProbe");
  (void)plat::ui::SetCursor(plat::ui::CursorShape::Arrow);
  // Two objects are needed for there to be a moment between two objects. Neither is marked for
  // deletion any more, yet the pass goes over both and still returns 1.
  Select(view, {RowOf(view, "D1", "plage.jpg"), RowOf(view, "M1", "retouche.jpg")});
  ui_.Pump();  // nothing else waiting before the probe's message
  // Posted and not sent: it waits in the queue until the pass inside ModifyStateObjects lets
  // messages through. Sent, it would be handled here and would see the arrow.
  ASSERT_TRUE(plat::PostMessage(probeWindow, plat::WM_USER + 7, 0, 0));
  EXPECT_EQ(view->ModifyStateObjects(1), 1);
  EXPECT_EQ(seen, (std::vector<plat::ui::CursorShape>{plat::ui::CursorShape::Wait}));
  EXPECT_EQ(plat::ui::GetCursor(), plat::ui::CursorShape::Arrow);
  // The window goes before its class, as Win32 requires of a class about to be unregistered.
  plat::DestroyWindow(probeWindow);
  plat::UnregisterClass("StateChangeCursorProbe");
}

// Covers three ways a command can end without effect on the device file: the user answers No, the
// file cannot be written, or a label is being edited. The snapshot taken first is compared after
// each.
TEST_F(ViewCommandsTest, QuestionsAnsweredNoAndAFailedSaveChangeNothing) {
  AddObject({"D1", "plage", "jpg", 8, 4});
  CShellView* view = OpenPictures();
  ASSERT_NE(view, nullptr);
  Select(view, {RowOf(view, "D1", "plage.jpg")});
  const std::string before = DeviceFile().at("D1");
  // With the setting at 0 deletion asks too, so both questions can be refused. Click(2) is the
  // negative button, and a refused command returns 0.
  context_->m_bNoDeleteConfirmation = 0;
  EXPECT_EQ(ui_.RunModal([&] { return view->ModifyStateObjects(0); }, [&] { ui_.Click(2); }), 0);
  EXPECT_EQ(ui_.RunModal([&] { return view->ModifyStateObjects(2); }, [&] { ui_.Click(2); }), 0);
  EXPECT_EQ(DeviceFile().at("D1"), before);

  // A device file that cannot be written: the box 9015.
  kvshxtest::CacheLibraryDevice::saveOk = false;
  context_->m_bNoDeleteConfirmation = 1;
  // The answer is prepared before the command, since the box appears inside the call and the test
  // could not reach it then.
  ui_.AnswerNextMessageBox(plat::ui::IDOK);
  // The return value is 1 although nothing was saved: it says that the command was carried
  // through, and the failure is reported by the box alone.
  EXPECT_EQ(view->ModifyStateObjects(0), 1);
  ASSERT_EQ(ui_.MessageBoxes().size(), 1u);
  EXPECT_EQ(ui_.MessageBoxes()[0].text, "Attention !\nUne erreur est survenue lors de l'écriture dans le cache.");
  EXPECT_TRUE(ui_.MessageBoxes()[0].topmost);
  EXPECT_EQ(DeviceFile().at("D1"), before);  // nothing reached the file

  // A command while a label is edited is dropped.
  kvshxtest::CacheLibraryDevice::saveOk = true;
  // Saving was allowed again just before, so an unchanged file now means that the command was
  // dropped and not that the write failed.
  view->SetEditingLabel(true);
  EXPECT_EQ(view->OnCommand(0, 0, kvshx::kCmdStoreInPhone), 0);
  view->SetEditingLabel(false);
  EXPECT_EQ(DeviceFile().at("D1"), before);
}

// Goes through what OnEndEditLabel may answer: false makes the list restore the old label, true
// lets the new one stand. The name typed carries no extension, so a name with a dot is refused.
TEST_F(ViewCommandsTest, RenamingStoresTheScreenNameOrRefusesTheName) {
  AddObject({"D1", "plage", "jpg", 8, 4});
  CShellView* view = OpenPictures();
  ASSERT_NE(view, nullptr);
  const int row = RowOf(view, "D1", "plage.jpg");
  ui_.AnswerNextMessageBox(plat::ui::IDOK);
  EXPECT_FALSE(view->OnEndEditLabel(row, u"holiday.jpg"));
  ASSERT_EQ(ui_.MessageBoxes().size(), 1u);
  // rfind with position 0 can match at the start alone, which makes this a test for a beginning:
  // the list of forbidden characters that follows in the text is not compared.
  EXPECT_EQ(ui_.MessageBoxes()[0].text.rfind("Un nom de fichier ne peut pas contenir", 0), 0u);
  // An empty name, a null text (what a list view reports when the edit is cancelled) and a row of
  // -1 are all refused. No answer is prepared for a box here.
  EXPECT_FALSE(view->OnEndEditLabel(row, u""));
  EXPECT_FALSE(view->OnEndEditLabel(row, nullptr));
  EXPECT_FALSE(view->OnEndEditLabel(-1, u"holiday"));
  // The name it has: accepted, and nothing to send again.
  const std::string unchanged = DeviceFile().at("D1");
  EXPECT_TRUE(view->OnEndEditLabel(row, u"plage"));
  EXPECT_EQ(DeviceFile().at("D1"), unchanged);
  EXPECT_TRUE(view->OnEndEditLabel(row, u"holiday"));
  // Several cache states are joined by semicolons. Renaming adds Modified and Renamed to
  // Downloaded, and turns the synchronisation state from "Sync" into "To Sync", whereas the
  // unchanged name above altered neither.
  EXPECT_EQ(DeviceFile().at("D1"), "Downloaded;Modified;Renamed|To Sync|holiday");

  // With changes the pane has not saved: the name is stored first, the pane saves after.
  view->Pane()->m_bUnsavedChanges = 1;
  // The pane must learn the new name as well, because its later save uses m_szSaveName; both the
  // pane and the device file are checked.
  EXPECT_TRUE(view->OnEndEditLabel(row, u"vacances"));
  EXPECT_EQ(view->Pane()->m_szSaveName, u"vacances");
  EXPECT_NE(DeviceFile().at("D1").find("|vacances"), std::string::npos);
  // When the cache cannot store it, the list puts the old label back.
  kvshxtest::CacheLibraryDevice::saveOk = false;
  ui_.AnswerNextMessageBox(plat::ui::IDOK);
  EXPECT_FALSE(view->OnEndEditLabel(row, u"ete"));
  // The pane's name moves only with a successful store: after the failed one it still agrees with
  // the name the object kept.
  EXPECT_EQ(view->Pane()->m_szSaveName, u"vacances");
}

TEST_F(ViewCommandsTest, RemovingAPhone) {
  // The second phone has the same maker and model as the first and differs in its number and its
  // long identifier, so the two can be told apart in the cache.
  AddConnectedPhone("Autre", kvshxtest::ScriptedPhone{22, "MARVO", "M09 GPRS", "351234567890999", 3});
  CShellView* root = Open(nullptr, 800, 600);
  ASSERT_NE(root, nullptr);
  const int row = RowOf(root, "", "Autre", kvshx::PT_ROOT);
  Select(root, {row});
  kvcache::ICacheDevice* found = nullptr;

  // Refused while a synchronisation runs and while another view shows the phone.
  context_->put_SynchroRunning(true);
  // Both refusals return 0 before any question is asked. No answer is prepared, and the empty list
  // of boxes checked below confirms the silence.
  EXPECT_EQ(root->OnClick_RemoveMobile(), 0);
  context_->put_SynchroRunning(false);
  CShellView* other = Open(PhoneList(u"Autre"), 800, 600);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(root->OnClick_RemoveMobile(), 0);
  // The other view has to be closed before the questions below, or the command would go on being
  // refused without asking.
  Close(other);
  EXPECT_TRUE(ui_.MessageBoxes().empty());
  EXPECT_TRUE(CacheRoot()->GetDeviceByScreenName("Autre", found));

  // Answered No, then Yes.
  ui_.AnswerNextMessageBox(plat::ui::IDNO);
  EXPECT_EQ(root->OnClick_RemoveMobile(), 0);
  EXPECT_TRUE(CacheRoot()->GetDeviceByScreenName("Autre", found));
  ui_.AnswerNextMessageBox(plat::ui::IDYES);
  EXPECT_EQ(root->OnClick_RemoveMobile(), 1);
  // The boxes are counted from the start of the test: index 0 is the one answered No, index 1 the
  // one answered Yes.
  ASSERT_EQ(ui_.MessageBoxes().size(), 2u);
  EXPECT_EQ(ui_.MessageBoxes()[1].text,
            "Voulez-vous vraiment supprimer les données du mobile Autre de cet ordinateur ?");
  EXPECT_FALSE(CacheRoot()->GetDeviceByScreenName("Autre", found));
  EXPECT_TRUE(CacheRoot()->GetDeviceByScreenName("Mon M09", found));
}

// The status bar says what the root's list holds after each phone
// removed, down to none: the focus counted two rows before, and a refill
// tells no row change of its own.
TEST_F(ViewCommandsTest, TheStatusBarFollowsThePhonesRemoved) {
  AddConnectedPhone("Autre", kvshxtest::ScriptedPhone{22, "MARVO", "M09 GPRS", "351234567890999", 3});
  CShellView* root = Open(nullptr, 800, 600);
  ASSERT_NE(root, nullptr);
  (void)root->OnSetFocus();
  // Taking the focus writes the count in one wording, "élément(s).", and the refill after a
  // removal in another, "objet(s)". The different ending shows below that the text was written
  // anew.
  EXPECT_EQ(plat::WideToUtf8(browser_->statusTexts[0]), "2 élément(s).");
  for (const char* phone : {"Autre", "Mon M09"}) {
    SCOPED_TRACE(phone);
    // Removal works on the selected row, and the selection must be made again in each round
    // because the list is refilled after a phone has gone.
    Select(root, {RowOf(root, "", phone, kvshx::PT_ROOT)});
    (void)root->OnSetFocus();  // the question's box gone, the list has the focus again
    ui_.AnswerNextMessageBox(plat::ui::IDYES);
    ASSERT_EQ(root->OnClick_RemoveMobile(), 1);
    plat::ui::PumpWaitingMessages();
    // The expected text is worked out from the list as it is now. If the refill left a row
    // selected, the bar must speak of the selection, otherwise of the total; the test accepts
    // either but requires the bar to agree with the list.
    const int rows = int(plat::SendMessage(root->ListWindow(), kvshx::LVM_GETITEMCOUNT, 0, 0));
    const int selected = int(plat::SendMessage(root->ListWindow(), kvshx::LVM_GETSELECTEDCOUNT, 0, 0));
    EXPECT_EQ(plat::WideToUtf8(browser_->statusTexts[0]),
              selected > 0 ? std::to_string(selected) + " élément(s) sélectionné(s)." : std::to_string(rows) + " objet(s)");
  }
  EXPECT_EQ(plat::WideToUtf8(browser_->statusTexts[0]), "0 objet(s)");
  EXPECT_EQ(plat::WideToUtf8(browser_->statusTexts[1]), "");
}

TEST_F(ViewCommandsTest, TheContextMenuTheEditMenuAndTheColumns) {
  AddObject({"J1", "photo", "jpg", 8, 4});
  AddObject({"S1", "air", "mp3", 8, 4});
  CShellView* view = OpenPictures();
  ASSERT_NE(view, nullptr);
  // The rights normally come from what the pane shows. They are set by hand so that the grey entry
  // in the expected menu can come from the selection and not from the pane.
  view->Pane()->m_bSaveAllowed = view->Pane()->m_bSaveAsAllowed = view->Pane()->m_bExportAllowed = 1;
  context_->m_bDirectXUsable = 1;
  Select(view, {RowOf(view, "J1", "photo.jpg"), RowOf(view, "S1", "air.mp3")});
  (void)plat::ui::EmptyClipboard();
  std::string shown;
  (void)CShellView::SetMenuTracker([&](plat::ui::Menu& menu, plat::WindowHandle, int, int) -> std::uint32_t {
    // The tracker stands in for the popup: it writes the menu down by position, in the notation of
    // Shape but with command ids, then returns an id as if the user had chosen it.
    for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
      const unsigned state = menu.GetMenuState(unsigned(i), plat::ui::MF_BYPOSITION);
      if (!shown.empty()) shown += ' ';
      shown += (state & plat::ui::MF_SEPARATOR) != 0 ? "|" : std::to_string(menu.GetMenuItemID(i)) +
                                                                ((state & plat::ui::MF_GRAYED) != 0 ? "-" : "+");
    }
    return kvshx::kCmdStoreInPhone;
  });
  // The MP3 cannot be saved as it stands: save is grey for the whole selection, export is offered.
  EXPECT_EQ(view->ShowContextMenu(view->GetViewWindow(), 10, 10, 2), kvshx::kCmdStoreInPhone);
  // Pasting (11) is grey because the clipboard was emptied above, and the two undo entries (2037,
  // 2038) because neither object is deleted or modified. Storing in the phone is absent, as
  // neither is archived, yet the tracker's answer is passed on as it is.
  EXPECT_EQ(shown, "2046- 2048+ | 2040+ | 9+ 11- | 2033+ 2052+ 2037- | 2038- | 2034+");
  EXPECT_EQ(std::string(view->LastContextMenu()->GetMenuString(0, plat::ui::MF_BYPOSITION)), "&Enregistrer\tCtrl+S");

  // The browser's Edit menu gets Copy and Paste; Copy follows the selection.
  EXPECT_EQ(view->UIActivate(plat::SVUIA_ACTIVATE_FOCUS), plat::S_OK);
  plat::ui::Menu* shared = view->SharedMenu();
  EXPECT_EQ(browser_->menuShown, shared);
  ASSERT_NE(shared, nullptr);
  // The second submenu is the browser's Edit menu. It ends up with three items, with the view's
  // Copy and Paste at positions 1 and 2.
  plat::ui::Menu* edit = shared->GetSubMenu(1);
  ASSERT_NE(edit, nullptr);
  ASSERT_EQ(edit->GetMenuItemCount(), 3);
  EXPECT_EQ(edit->GetMenuItemID(1), kvshx::kCmdCopy);
  EXPECT_EQ(edit->GetMenuString(2, plat::ui::MF_BYPOSITION), "Coller\tCtrl+V");
  (void)plat::SendMessage(view->GetViewWindow(), kvshx::WM_NS_INITMENUPOPUP, reinterpret_cast<plat::WParam>(edit), 1);
  // A flag of 0 looks the item up by command id, where MF_BYPOSITION above took an index.
  EXPECT_EQ(edit->GetMenuState(kvshx::kCmdCopy, 0) & plat::ui::MF_GRAYED, 0u);
  // While the pane's editor is editing, Copy is withdrawn although the selection has not changed:
  // the same rule as in the table of EditMenuStateOf.
  view->Pane()->m_bEditorEditing = 1;
  (void)view->OnInitMenuPopup(edit);
  EXPECT_NE(edit->GetMenuState(kvshx::kCmdCopy, 0) & plat::ui::MF_GRAYED, 0u);

  // A column dragged below 20 pixels comes back to 20, which the settings keep.
  kvshx::LVCOLUMNW column;
  column.cx = 120;
  (void)plat::SendMessage(view->ListWindow(), kvshx::LVM_INSERTCOLUMNW, 0, reinterpret_cast<plat::LParam>(&column));
  (void)plat::SendMessage(view->ListWindow(), kvshx::LVM_SETCOLUMNWIDTH, 0, 7);
  (void)plat::SendMessage(view->GetViewWindow(), kvshx::WM_SV_COLUMN_RESIZED, 0, 0);
  // Setting the width to 7 succeeds in the list itself; it is the view that corrects it on the
  // resize message, and then stores the corrected value in the settings for its kind of pane.
  EXPECT_EQ(plat::SendMessage(view->ListWindow(), kvshx::LVM_GETCOLUMNWIDTH, 0, 0), 20);
  kvshx::CViewSettings settings;
  ASSERT_TRUE(context_->GetViewSettings(view->PaneKind(), &settings));
  EXPECT_EQ(settings.m_nColumnWidths[0], 20);
}

// The names of the list's rows, top to bottom.
std::vector<std::string> ViewCommandsShownNames(CShellView& view) {
  // The names are read from the item lists behind the rows and not from the label texts. A row
  // without a list is passed over, so the result can be shorter than the row count.
  std::vector<std::string> shown;
  const int count = int(plat::SendMessage(view.ListWindow(), kvshx::LVM_GETITEMCOUNT, 0, 0));
  for (int row = 0; row < count; ++row)
    if (const plat::LPCITEMIDLIST list = view.RowList(row))
      shown.push_back(plat::WideToUtf8(kvshx::CPidlMgr::GetName(kvshx::CPidlMgr::GetLastItem(list))));
  return shown;
}

TEST_F(ViewCommandsTest, ALanguageChangeShowsTheSecondBundlesTexts) {
  std::filesystem::create_directories(LanguageFolder());
  {
    // The inner block closes the stream, and so writes the bundle out, before the view is opened.
    // The number in the file name, 1033, is the language id asked for later.
    std::ofstream out(LanguageFolder() / "shx_1033.Dll", std::ios::binary);
    // One line per text, the id followed by the quoted string. The doubled backslash puts the two
    // characters \t into the file, and the check of kTextCopy below shows that the reader turns
    // them into a real tab.
    out << "SHXLANG 1\nversion 2.1.0.7 2.1.0.7\n"
        << "3502 \"My Pictures\"\n3503 \"My Sounds\"\n3505 \"My Videos\"\n5260 \"Name\"\n5261 \"Type\"\n"
        << "5262 \"Phone\"\n5263 \"Folder\"\n3305 \"Copy\\tCtrl+C\"\n3306 \"Paste\\tCtrl+V\"\n"
        << "5017 \"Maker:\"\n5018 \"Model:\"\n5019 \"IMEI:\"\n";
  }
  CShellView* view = Open(PhoneList(u"Mon M09"), 800, 600);
  ASSERT_NE(view, nullptr);
  const auto names = [&] { return ViewCommandsShownNames(*view); };
  EXPECT_EQ(names(), (std::vector<std::string>{"Mes Images", "Mes Sons", "Mes Vidéos"}));
  view->Change_Current_Language(1033);
  // Lets messages waiting after the change be handled before the rows are read again.
  plat::ui::PumpWaitingMessages();
  EXPECT_EQ(names(), (std::vector<std::string>{"My Pictures", "My Sounds", "My Videos"}));
  EXPECT_EQ(plat::WideToUtf8(context_->LoadString(kvshx::kTextCopy)), "Copy\tCtrl+C");
  const plat::WindowHandle header{std::uint64_t(plat::SendMessage(view->ListWindow(), kvshx::LVM_GETHEADER, 0, 0))};
  // The header copies the title into this buffer, and cchTextMax gives it the room available, 64
  // characters with the terminator.
  char16_t title[64] = {};
  kvshx::HDITEMW column;
  column.mask = kvshx::HDI_TEXT;
  column.pszText = title;
  column.cchTextMax = 64;
  ASSERT_NE(plat::SendMessage(header, kvshx::HDM_GETITEMW, 0, reinterpret_cast<plat::LParam>(&column)), 0);
  EXPECT_EQ(plat::WideToUtf8(title), "Name");
  Screenshot(view->GetViewWindow(), "view_language_en");
  // The open view's panes keep their cursors and backgrounds: every class
  // is registered again, those with live windows included.
  for (const char* name : {"Button_NSClass", "Label_NSClass", "Image_NSClass", "Mobile_NSClass", "Info_NSClass",
                           "Splitter_NSClass", "Panel_NSClass"}) {
    std::uint32_t cursor = 0, brush = 0, colour = 0;
    EXPECT_TRUE(kvshx::GetNSClassLook(name, cursor, brush, colour)) << name;
  }
  std::uint32_t cursor = 0, brush = 0, colour = 0;
  ASSERT_TRUE(kvshx::GetNSClassLook("Button_NSClass", cursor, brush, colour));
  EXPECT_EQ(cursor, kvshx::kCursorHand);
  // Back to the extension's own texts.
  view->Change_Current_Language(1036);
  EXPECT_EQ(names(), (std::vector<std::string>{"Mes Images", "Mes Sons", "Mes Vidéos"}));
}

// The preferences command: the dialog shows the context's values; Annuler
// keeps them; OK takes the user's choices back into the context, and a
// second language chosen there is the view's at once.
TEST_F(ViewCommandsTest, ThePreferencesCommandShowsAndTakesBackTheSettings) {
  std::filesystem::create_directories(LanguageFolder());
  {
    std::ofstream out(LanguageFolder() / "shx_1033.Dll", std::ios::binary);
    out << "SHXLANG 1\nversion 2.1.0.7 2.1.0.7\n"
        << "3502 \"My Pictures\"\n3503 \"My Sounds\"\n3505 \"My Videos\"\n5260 \"Name\"\n";
  }
  context_->m_wLangId = 1036;  // the extension's own French texts
  CShellView* view = Open(PhoneList(u"Mon M09"), 800, 600);
  ASSERT_NE(view, nullptr);
  const auto names = [&] { return ViewCommandsShownNames(*view); };
  // Values chosen so that the controls differ from one another. The two confirmations are stored
  // as "do not ask", the reverse of the ticks: 0 for saving shows as a ticked first row, 1 for
  // deleting as an unticked second row.
  context_->m_bNoSaveConfirmation = 0;
  context_->m_bNoDeleteConfirmation = 1;
  context_->m_nArbitration = 2;
  context_->m_bArchive = 1;
  const std::uint16_t language = context_->m_wLangId;
  QListWidget* confirmations = nullptr;
  // Annuler: the dialog showed the values, nothing changes.
  EXPECT_EQ(ui_.RunModal([&] { return view->ShowPreferences(); },
                         [&] {
                           ASSERT_NE(ui_.ActiveDialog(), nullptr);
                           EXPECT_EQ(ui_.ActiveDialog()->templateId(), kvshx::IDD_NS_PREFERENCES);
                           confirmations = qobject_cast<QListWidget*>(&ui_.Control(kvshx::IDC_NS_PREFS_CONFIRMATIONS));
                           ASSERT_NE(confirmations, nullptr);
                           ASSERT_EQ(confirmations->count(), 2);
                           EXPECT_EQ(confirmations->item(0)->checkState(), Qt::Checked);
                           EXPECT_EQ(confirmations->item(1)->checkState(), Qt::Unchecked);
                           EXPECT_EQ(ui_.SelectedRow(kvshx::IDC_NS_PREFS_ARBITRATION), 2);
                           EXPECT_TRUE(ui_.IsChecked(kvshx::IDC_NS_PREFS_ARCHIVE));
                           // Built-in serial ports are not searched by default.
                           EXPECT_FALSE(ui_.IsChecked(kvshx::IDC_NS_PREFS_BUILTIN_PORTS));
                           // Changes made before cancelling, so that the checks after the dialog
                           // prove they were dropped and not merely that nothing had been touched.
                           // The command returns 1 for Annuler as for OK.
                           ui_.SelectRow(kvshx::IDC_NS_PREFS_ARBITRATION, 0);
                           ui_.SetCheck(kvshx::IDC_NS_PREFS_BUILTIN_PORTS, true);
                           ui_.Click(2);
                         }),
            1);
  EXPECT_EQ(context_->m_nArbitration, 2);
  EXPECT_EQ(context_->m_wLangId, language);
  EXPECT_FALSE(kvshx::ProbesBuiltInPorts());
  EXPECT_EQ(names(), (std::vector<std::string>{"Mes Images", "Mes Sons", "Mes Vidéos"}));

  // OK with the other language, the PC's version in a conflict, no archive
  // and no question before a save.
  EXPECT_EQ(ui_.RunModal([&] { return view->ShowPreferences(); },
                         [&] {
                           // Looked up again: this is a new dialog, and the pointer kept from the
                           // first one is no longer valid.
                           confirmations = qobject_cast<QListWidget*>(&ui_.Control(kvshx::IDC_NS_PREFS_CONFIRMATIONS));
                           ASSERT_NE(confirmations, nullptr);
                           confirmations->item(0)->setCheckState(Qt::Unchecked);
                           ui_.SelectRow(kvshx::IDC_NS_PREFS_ARBITRATION, 0);
                           ui_.SetCheck(kvshx::IDC_NS_PREFS_ARCHIVE, false);
                           ui_.SetCheck(kvshx::IDC_NS_PREFS_BUILTIN_PORTS, true);
                           auto* languages = qobject_cast<QComboBox*>(&ui_.Control(kvshx::IDC_NS_LANGUAGE_LIST));
                           ASSERT_NE(languages, nullptr);
                           // The English bundle is the one listed (French is the extension's own).
                           ASSERT_EQ(languages->count(), 1);
                           ui_.SelectRow(kvshx::IDC_NS_LANGUAGE_LIST, 0);
                           ui_.Click(1);
                         }),
            1);
  plat::ui::PumpWaitingMessages();
  // Unticking the first row sets the "no question" flag to 1, and the second flag keeps its 1
  // because that row was left alone.
  EXPECT_EQ(context_->m_bNoSaveConfirmation, 1);
  EXPECT_EQ(context_->m_bNoDeleteConfirmation, 1);
  EXPECT_EQ(context_->m_nArbitration, 0);
  EXPECT_EQ(context_->m_bArchive, 0);
  EXPECT_EQ(context_->m_wLangId, 1033);
  // The device library's machine value: USB, Bluetooth, built-in and IrDA.
  std::uint32_t kinds = 0;
  // The choice of ports is kept in the machine's registry and not in the context, so it is read
  // from there.
  EXPECT_TRUE(kvshx::RegReadDword(plat::HKeyLocalMachine, kvshx::kMachineSuiteKey, kvshx::kProbedKindsValue, kinds));
  EXPECT_EQ(kinds, 0x1010012u);
  EXPECT_EQ(names(), (std::vector<std::string>{"My Pictures", "My Sounds", "My Videos"}));
  view->Change_Current_Language(1036);
}

TEST_F(ViewCommandsTest, ExploreAndOpenGoThroughTheFoldersMenu) {
  CShellView* root = Open(nullptr, 800, 600);
  ASSERT_NE(root, nullptr);
  std::vector<std::string> navigated;
  // Replaces the shell's navigation and records the verb and the path, as in "open " followed by
  // the path of the phone. Returning true reports the navigation as done.
  const plat::ShellNavigator previous = plat::SetShellNavigator([&](std::u16string_view verb, plat::LPCITEMIDLIST list) {
    navigated.push_back(plat::WideToUtf8(verb) + " " + plat::WideToUtf8(kvshx::CPidlMgr::GetFullPath(list)));
    return true;
  });
  Select(root, {RowOf(root, "", "Mon M09", kvshx::PT_ROOT)});
  (void)root->OnCommand(0, 0, kvshx::kCmdOpen);
  (void)root->OnCommand(0, 0, kvshx::kCmdExplore);
  // With two phones selected neither does anything.
  AddConnectedPhone("Autre", kvshxtest::ScriptedPhone{23, "MARVO", "M09 GPRS", "351234567890777", 3});
  Select(root, {RowOf(root, "", "Mon M09", kvshx::PT_ROOT), RowOf(root, "", "Autre", kvshx::PT_ROOT)});
  (void)root->OnCommand(0, 0, kvshx::kCmdOpen);
  (void)plat::SetShellNavigator(previous);
  // The navigator was put back first: it holds a reference to a local, and this ASSERT may leave
  // the test. Two records for three commands: the one given with two phones selected added
  // nothing.
  ASSERT_EQ(navigated.size(), 2u);
  EXPECT_EQ(navigated[0].substr(0, 5), "open ");
  EXPECT_EQ(navigated[1].substr(0, 8), "explore ");
  EXPECT_NE(navigated[0].find("Mon M09"), std::string::npos) << navigated[0];
}

// --- objects leaving and files entering ------------------------------------------------

class ViewTransferTest : public ViewCommandsTest {
 protected:
  // Adds to the command tests what transfers need: the cache's temporary folder, created if
  // absent, and a wizard that shows no window, so that the test itself decides when and how an
  // import ends through onCloseWizard.
  void SetUp() override {
    ViewCommandsTest::SetUp();
    std::u16string temp;
    ASSERT_TRUE(kvshx::GetCacheTempPath(temp, 520));
    temp_ = kvshx::ShellPath(temp);
    std::filesystem::create_directories(temp_);
    // The wizard accepts everything and stays open until the test ends it.
    context_->SetImportWizardMaker([] { return std::make_unique<kvshx::CStandInImportWizard>(false); });
  }
  void TearDown() override {
    context_->SetImportWizardMaker({});
    ViewCommandsTest::TearDown();
  }
  std::vector<std::filesystem::path> ClipboardFiles() {
    // A clipboard without a file list and a block that cannot be parsed both give an empty result,
    // so callers check the size before they index.
    const std::optional<plat::ui::DataBlock> block = plat::ui::GetClipboardData().GetData(plat::ui::CF_HDROP);
    std::vector<std::filesystem::path> files;
    if (!block) return files;
    const std::optional<plat::DropFileList> list = plat::ParseDropFileBlock(*block);
    if (list)
      for (const std::string& path : list->paths) files.emplace_back(path);
    return files;
  }
  static void PutFilesOnClipboard(const std::vector<std::filesystem::path>& files) {
    // Goes through the same block format that a copied file selection has, so the view meets a
    // real CF_HDROP block.
    plat::DropFileList list;
    for (const auto& file : files) list.paths.push_back(file.string());
    plat::ui::DataObject data;
    data.SetData(plat::ui::CF_HDROP, plat::BuildDropFileBlock(list));
    ASSERT_TRUE(plat::ui::SetClipboardData(data));
  }
  std::filesystem::path Source(const std::string& name, const std::string& content) {
    // Writes the file under the test's own data folder. Using a name twice replaces the content
    // and gives the same path.
    const std::filesystem::path folder = dataRoot() / "sources";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary) << content;
    return folder / name;
  }
  // The import's files in the cache's temporary folder (not the picture
  // pane's private copy of the picture it shows, the new object selected).
  std::size_t TempFileCount() const {
    std::size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(temp_))
      n += entry.is_regular_file() && entry.path().extension() != ".Tmp" ? 1 : 0;
    return n;
  }
  std::filesystem::path temp_;
};

// Copies three selections and then prepares two drags. Copying takes the work files, gives them
// the objects' screen names in the temporary folder and lists them on the clipboard; a selection
// that would give two files of one name is refused as a whole.
TEST_F(ViewTransferTest, ACopyPutsTheObjectsWorkFilesOnTheClipboard) {
  AddObject({"J1", "photo", "jpg", 8, 4});
  AddObject({"X1", "x:y?", "jpg", 8, 4});
  AddObject({"N1", "absent", "jpg", kvshx::kCacheStateNotDownloaded, 4});
  AddObject({"X2", "xy", "jpg", 8, 4});
  AddObject({"P1", "Photo", "jpg", 8, 4});
  CShellView* view = OpenPictures();
  ASSERT_NE(view, nullptr);
  Select(view, {RowOf(view, "J1", "photo.jpg"), RowOf(view, "X1", "x:y?.jpg"), RowOf(view, "N1", "absent.jpg")});
  ASSERT_TRUE(view->CopyObjects());
  const std::vector<std::filesystem::path> files = ClipboardFiles();
  ASSERT_EQ(files.size(), 2u);  // the object not downloaded is left out
  EXPECT_EQ(files[0].filename(), "photo.jpg");
  // The characters that a file name cannot hold are dropped: "x:y?" becomes "xy". That is what
  // makes X1 and X2 collide further down.
  EXPECT_EQ(files[1].filename(), "xy.jpg");
  EXPECT_EQ(Content(files[0]), Content(FileOf("J1", 'W')));
  EXPECT_EQ(Content(files[1]), Content(FileOf("X1", 'W')));
  EXPECT_TRUE(std::filesystem::equivalent(files[0].parent_path(), temp_));

  // "photo.jpg" and "Photo.jpg" are two files: both leave.
  Select(view, {RowOf(view, "J1", "photo.jpg"), RowOf(view, "P1", "Photo.jpg")});
  ASSERT_TRUE(view->CopyObjects());
  const std::vector<std::filesystem::path> cased = ClipboardFiles();
  ASSERT_EQ(cased.size(), 2u);
  // The order is not assumed: each file is traced to its object by its name, and the contents
  // "work of J1" and "work of P1" show that neither copy overwrote the other.
  for (const std::filesystem::path& file : cased)
    EXPECT_EQ(Content(file), Content(FileOf(file.filename() == "Photo.jpg" ? "P1" : "J1", 'W'))) << file;
  EXPECT_NE(cased[0].filename(), cased[1].filename());
  EXPECT_TRUE(ui_.MessageBoxes().empty());

  // "x:y?.jpg" and "xy.jpg" would be one file: refused, with 9004.
  Select(view, {RowOf(view, "X1", "x:y?.jpg"), RowOf(view, "X2", "xy.jpg")});
  ui_.AnswerNextMessageBox(plat::ui::IDOK);
  EXPECT_FALSE(view->CopyObjects());
  ASSERT_EQ(ui_.MessageBoxes().size(), 1u);
  EXPECT_EQ(ui_.MessageBoxes()[0].text, "Cette opération n'est pas autorisée.\nPlusieurs fichiers ont le même nom !");
  EXPECT_EQ(ClipboardFiles().size(), 2u) << "the clipboard kept the last copy";
  // A drag checks the same, and refuses a selection with an object not downloaded silently.
  Select(view, {RowOf(view, "N1", "absent.jpg")});
  // A copy leaves out an object that is not downloaded; a drag gives nothing at all. The number of
  // boxes stays at 1, so no message was shown.
  EXPECT_TRUE(view->PrepareDrag().empty());
  EXPECT_EQ(ui_.MessageBoxes().size(), 1u);
  Select(view, {RowOf(view, "J1", "photo.jpg")});
  const std::vector<std::u16string> dragged = view->PrepareDrag();
  ASSERT_EQ(dragged.size(), 1u);
  EXPECT_EQ(kvshx::ShellPath(dragged[0]).filename(), "photo.jpg");
}

TEST_F(ViewTransferTest, APhoneSoundInItsOwnCodecLeavesAsAWave) {
  AddObject({"S1", "sonnerie", "amr", 8, 4});
  // The phone takes AMR sounds; the media engine says this one is in the phones' ADPCM.
  KvsDrvInfoRecord driver{};
  // The record states its own size before it is passed on. It was zeroed at its declaration, so
  // the extension copied with one byte less than its room is terminated.
  driver.cbSize = sizeof driver;
  driver.FormatCount = 1;
  driver.Formats[0].FormatId = 200;
  driver.Formats[0].Category = 2;
  std::strncpy(driver.Formats[0].Extension, ".AMR", sizeof driver.Formats[0].Extension - 1);
  kvshx::CDevice phone;
  phone.FillFromDriver(driver);
  // From here three global hooks are replaced, and this one refers to the local phone. They are
  // put back in reverse order before the results are checked.
  const kvshx::DeviceLookup previousLookup = kvshx::SetDeviceLookup(
      [&](std::u16string_view name) -> const kvshx::CDevice* { return name == u"Mon M09" ? &phone : nullptr; });
  // Answers for whatever file is asked about, so the real content, a few bytes of text, is not
  // examined. The codec it reports is what makes the sound leave by way of the converter.
  const kvshx::MediaFileProbe previousProbe = kvshx::SetMediaFileProbe([](std::u16string_view, kvshx::CMediaFileFacts& facts) {
    facts.decodable = facts.hasInfo = true;
    facts.audioCodec = 27;
    return true;
  });
  std::vector<std::string> conversions;
  (void)CShellView::SetExportSoundConverter([&](plat::WindowHandle, std::u16string_view, const std::filesystem::path& from,
                                                const std::filesystem::path& to, std::uint32_t rate, std::uint32_t bits,
                                                std::uint32_t channels) {
    conversions.push_back(to.filename().string() + " " + std::to_string(rate) + "/" + std::to_string(bits) + "/" +
                          std::to_string(channels));
    // The conversion runs under the wait cursor.
    conversions.push_back(plat::ui::GetCursor() == plat::ui::CursorShape::Wait ? "wait cursor" : "no wait cursor");
    // A plain copy stands in for the conversion. copy_file throws when the target exists, so the
    // name handed over must be a free one.
    std::filesystem::copy_file(from, to);
    return true;
  });
  CShellView* view = OpenPictures();
  ASSERT_NE(view, nullptr);
  Select(view, {RowOf(view, "S1", "sonnerie.amr")});
  (void)plat::ui::SetCursor(plat::ui::CursorShape::Arrow);
  EXPECT_TRUE(view->CopyObjects());
  EXPECT_EQ(plat::ui::GetCursor(), plat::ui::CursorShape::Arrow);
  (void)CShellView::SetExportSoundConverter({});
  (void)kvshx::SetMediaFileProbe(previousProbe);
  (void)kvshx::SetDeviceLookup(previousLookup);
  // One conversion gives two records: the target name, with its extension changed to WAV, and
  // rate/bits/channels, 11025 Hz, 8 bits, one channel; then the cursor seen during the call.
  EXPECT_EQ(conversions, (std::vector<std::string>{"sonnerie.WAV 11025/8/1", "wait cursor"}));
  const std::vector<std::filesystem::path> files = ClipboardFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].filename(), "sonnerie.WAV");
}

TEST_F(ViewTransferTest, PastedFilesBecomeObjectsUnderTheNamesRegistered) {
  CShellView* view = OpenPictures();
  ASSERT_NE(view, nullptr);
  const std::filesystem::path photo = Source("Plage.JPG", "jpeg bytes");
  const std::filesystem::path other = Source("Soir.png", "png bytes");
  const std::filesystem::path album = dataRoot() / "sources" / "album";
  std::filesystem::create_directories(album);
  // The folder sits between the two files, so leaving it out must not end the reading of the list
  // early.
  PutFilesOnClipboard({photo, album, other});
  // The phone already chosen is the wizard's: the paste chooses none.
  context_->SetImportTargetName(u"Sons de Bert");
  view->PasteFiles();
  ASSERT_TRUE(context_->IsImportWizardOpen());
  EXPECT_EQ(context_->GetImportTargetName(), u"Sons de Bert");
  EXPECT_EQ(plat::ui::GetCursor(), plat::ui::CursorShape::Arrow) << "the wait cursor taken away";
  // Reason 2 ends the wizard without storing and returns 0. It has to be ended, because a paste
  // while it is open does nothing.
  ASSERT_EQ(context_->onCloseWizard(view->GetViewWindow(), 2), 0);
  // None chosen yet (a first paste into an empty folder): the view's phone.
  context_->SetImportTargetName(u"");
  view->PasteFiles();
  ASSERT_TRUE(context_->IsImportWizardOpen());
  EXPECT_EQ(context_->GetImportTargetName(), u"Mon M09");
  ASSERT_EQ(context_->GetImportList().size(), 2u);  // the folder is left out
  std::vector<std::u16string> keys;
  // The keys are copied out now: after the wizard has closed they are what finds the objects in
  // the device file.
  for (const auto& item : context_->GetImportList()) keys.push_back(item->m_szKey);

  // While the wizard is open nothing touches its list or the temporary folder.
  const std::size_t tempFiles = TempFileCount();
  // From here to the drop, each way in or out is tried while the wizard is open. The unchanged
  // first key shows that the list was not rebuilt with equal content, and the file count that
  // nothing new was written to the temporary folder.
  view->PasteFiles();
  EXPECT_EQ(context_->GetImportList().size(), 2u);
  EXPECT_EQ(context_->GetImportList()[0]->m_szKey, keys[0]);
  AddObject({"J1", "photo", "jpg", 8, 4});
  Select(view, {RowOf(view, "J1", "photo.jpg")});
  EXPECT_FALSE(view->CopyObjects());
  plat::ComPtr<plat::IDropTarget> target;
  ASSERT_EQ(root_->CreateViewObject({}, plat::IDropTarget::kIid, target.PutVoid()), plat::S_OK);
  const plat::ComPtr<plat::IDataObject> dropped = plat::MakeFileListDataObject(plat::BuildDropFileBlock(plat::DropFileList{{photo.string()}}));
  // The effect is both input and output, so it is set to copy again before each call; otherwise a
  // NONE left by the previous call could pass for an answer.
  std::uint32_t effect = plat::DROPEFFECT_COPY;
  (void)target->DragEnter(dropped.Get(), plat::MK_LBUTTON, {1, 1}, &effect);
  effect = plat::DROPEFFECT_COPY;
  EXPECT_EQ(target->DragOver(plat::MK_LBUTTON, {1, 1}, &effect), plat::E_FAIL);
  EXPECT_EQ(effect, plat::DROPEFFECT_NONE);
  effect = plat::DROPEFFECT_COPY;
  EXPECT_EQ(target->Drop(dropped.Get(), 0, {1, 1}, &effect), plat::E_FAIL);
  EXPECT_EQ(TempFileCount(), tempFiles);

  // The wizard ends: each item is an object of the phone, its four files under the names registered.
  EXPECT_EQ(context_->onCloseWizard(view->GetViewWindow(), 1), 1);
  EXPECT_FALSE(context_->IsImportWizardOpen());
  // Storing empties the temporary folder of the import's files.
  EXPECT_EQ(TempFileCount(), 0u);
  const std::map<std::string, std::string> file = DeviceFile();
  const std::string titles[] = {"Plage", "Soir"};
  for (std::size_t i = 0; i < 2; ++i) {
    const std::string key = plat::WideToUtf8(keys[i]);
    SCOPED_TRACE(key);
    ASSERT_EQ(file.count(key), 1u);
    EXPECT_NE(file.at(key).find("|" + titles[i]), std::string::npos) << file.at(key);
    for (char letter : {'O', 'W', 'T', 'M'}) {
      const std::filesystem::path registered = FileOf(key, letter);
      // A registered name is the letter, the key and the extension in lower case: the work file of
      // "Plage.JPG" is 'W' + key + ".jpg". The title shown comes from the source's name.
      EXPECT_EQ(registered.filename().string(), letter + key + (i == 0 ? ".jpg" : ".png"));
      EXPECT_TRUE(std::filesystem::exists(registered)) << registered;
    }
    EXPECT_EQ(Content(FileOf(key, 'W')), i == 0 ? "jpeg bytes" : "png bytes");
  }
}

TEST_F(ViewTransferTest, AHundredAndOneFilesGiveOneWarningAndAHundredObjects) {
  CShellView* view = OpenPictures();
  ASSERT_NE(view, nullptr);
  std::vector<std::filesystem::path> files;
  // f0.jpg to f100.jpg, one more than an import takes. A single answer is prepared, for the single
  // warning expected.
  for (int i = 0; i < 101; ++i) files.push_back(Source("f" + std::to_string(i) + ".jpg", "x"));
  PutFilesOnClipboard(files);
  ui_.AnswerNextMessageBox(plat::ui::IDOK);
  view->PasteFiles();
  ASSERT_EQ(ui_.MessageBoxes().size(), 1u);
  EXPECT_NE(ui_.MessageBoxes()[0].text.find("plus de 100 fichiers"), std::string::npos);
  EXPECT_EQ(context_->GetImportList().size(), 100u);
  EXPECT_EQ(context_->onCloseWizard(view->GetViewWindow(), 1), 1);
  EXPECT_EQ(DeviceFile().size(), 100u);
  // Still the one box from the paste: storing the hundred objects gave no further message.
  EXPECT_EQ(ui_.MessageBoxes().size(), 1u);
}

TEST_F(ViewTransferTest, AnItemWhoseFilesCannotBeCopiedLeavesNoObject) {
  CShellView* view = OpenPictures();
  ASSERT_NE(view, nullptr);
  PutFilesOnClipboard({Source("a.jpg", "a"), Source("b.jpg", "b")});
  view->PasteFiles();
  ASSERT_EQ(context_->GetImportList().size(), 2u);
  const kvshx::CImportItem& broken = *context_->GetImportList()[0];
  // Copied as text before the wizard closes, because the checks come after the import has ended.
  const std::string brokenKey = plat::WideToUtf8(broken.m_szKey), goodKey = plat::WideToUtf8(context_->GetImportList()[1]->m_szKey);
  // In the temporary folder the extension is still in upper case. With the transferred file gone,
  // the first item can be copied only in part, while the second is whole.
  std::filesystem::remove(temp_ / ("T" + brokenKey + ".JPG"));
  ui_.AnswerNextMessageBox(plat::ui::IDOK);
  // The result is 1 although one item failed: the failure is told by a box, and the remaining item
  // is stored all the same.
  EXPECT_EQ(context_->onCloseWizard(view->GetViewWindow(), 1), 1);
  ASSERT_EQ(ui_.MessageBoxes().size(), 1u);
  EXPECT_EQ(ui_.MessageBoxes()[0].text, "Attention !\nUne erreur est survenue lors de l'écriture dans le cache.");
  const std::map<std::string, std::string> file = DeviceFile();
  EXPECT_EQ(file.count(brokenKey), 0u);
  EXPECT_EQ(file.count(goodKey), 1u);
  const std::filesystem::path folder = kvshx::ShellPath(plat::Utf8ToWide(device_->get_DeviceRepositoryFullPath()));
  // No file of the failed item may be left in the phone's folder, including those that could have
  // been copied before the missing one was reached.
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    EXPECT_EQ(entry.path().filename().string().find(brokenKey), std::string::npos) << entry.path();
  // Closing with nothing to store (reason 2) only ends it.
  PutFilesOnClipboard({Source("c.jpg", "c")});
  view->PasteFiles();
  EXPECT_EQ(context_->onCloseWizard(view->GetViewWindow(), 2), 0);
  EXPECT_EQ(DeviceFile().size(), 1u);
  // The same reason, 1, that stored the items above gives 0 when there is no wizard to close.
  EXPECT_EQ(context_->onCloseWizard(view->GetViewWindow(), 1), 0) << "no wizard is open";
}

TEST_F(ViewTransferTest, FilesDroppedOnTheViewBecomeAnImportForItsPhone) {
  CShellView* view = OpenPictures();
  ASSERT_NE(view, nullptr);
  plat::ComPtr<plat::IDropTarget> folderTarget;
  ASSERT_EQ(root_->CreateViewObject({}, plat::IDropTarget::kIid, folderTarget.PutVoid()), plat::S_OK);
  // The surface a host shows the view's windows on, with the view's drop
  // target, and the browser's window shown (drops are judged by the windows seen).
  (void)plat::ShowWindow(browser_->window, true);
  QWidget surface;
  surface.resize(800, 600);
  // Declared after the surface it is attached to, so it is destroyed before it. The surface has
  // the size of the view, which was opened at 0, 0, and so a point on it is the same point in the
  // view.
  kvshx::CViewDropTarget drop(view->GetViewWindow(), folderTarget);
  ASSERT_TRUE(drop.Attach(&surface));
  QMimeData files;
  files.setUrls({QUrl::fromLocalFile(QString::fromStdString(Source("Plage.jpg", "jpeg").string()))});
  // Over the list: the phone's import, the wizard opens.
  const plat::WindowRect list = Placement(view->ListWindow());
  // Ten pixels above the lower edge of the list, halfway across. The second point of each drag is
  // slightly off the first, so that there is a move between entering and dropping.
  const QPoint overList((list.left + list.right) / 2, list.bottom - 10);
  const nuvtest::UiDriver::DragResult first = ui_.Drag(surface, files, {overList, overList + QPoint(2, 2)});
  EXPECT_TRUE(first.enterAccepted) << int(first.lastAction);
  EXPECT_TRUE(first.dropAccepted);
  EXPECT_TRUE(context_->IsImportWizardOpen());
  EXPECT_EQ(context_->GetImportTargetName(), u"Mon M09");
  ASSERT_EQ(context_->GetImportList().size(), 1u);
  // A second drop while the wizard is open is refused and changes nothing.
  const std::u16string key = context_->GetImportList()[0]->m_szKey;
  const std::size_t tempFiles = TempFileCount();
  const nuvtest::UiDriver::DragResult second = ui_.Drag(surface, files, {overList, overList + QPoint(2, 2)});
  EXPECT_FALSE(second.dropAccepted);
  EXPECT_EQ(second.lastAction, Qt::IgnoreAction);
  ASSERT_EQ(context_->GetImportList().size(), 1u);
  // An unchanged key means that the list is still the first import and not a new one of the same
  // file.
  EXPECT_EQ(context_->GetImportList()[0]->m_szKey, key);
  EXPECT_EQ(TempFileCount(), tempFiles);
  // The wizard is closed before the next drag: a refusal there must come from the place of the
  // drop and not from an open wizard.
  EXPECT_EQ(context_->onCloseWizard(view->GetViewWindow(), 2), 0);
  // Over the side panel (a pane of the view): refused.
  const plat::WindowRect pane = Placement(view->SidePanel().m_hWnd);
  const QPoint overPane((pane.left + pane.right) / 2, (pane.top + pane.bottom) / 2);
  EXPECT_FALSE(ui_.Drag(surface, files, {overPane, overPane + QPoint(1, 1)}).dropAccepted);
  EXPECT_FALSE(context_->IsImportWizardOpen());
}

}  // namespace
