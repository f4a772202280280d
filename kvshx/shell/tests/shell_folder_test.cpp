// The namespace folder over a real cache: levels enumerated and bound,
// attributes, display names, the order of items and their icons as tables;
// the per-item objects it hands out; the context menu's identifiers and
// verbs, with the navigation the shell received.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cache/kvcachl/ObjectItem.h"
#include "kvshx/shell/ContextMenu.h"
#include "kvshx/shell/Device.h"
#include "kvshx/shell/DeviceUpdater.h"
#include "kvshx/shell/EnumIDList.h"
#include "kvshx/shell/ExtensionRegistration.h"
#include "kvshx/shell/ExtractIcon.h"
#include "kvshx/shell/IconIndex.h"
#include "kvshx/shell/PidlMgr.h"
#include "kvshx/shell/ShellFolder.h"
#include "kvshx/shell/tests/DetectionFixture.h"
#include "kvshx/shell/tests/PidlTestList.h"
#include "platform/image/Bitmap.h"
#include "platform/shell/ShellApi.h"
#include "platform/ui/Menu.h"
#include "platform/ui/UiTypes.h"
#include "testing/uidriver/UiDriver.h"

namespace {

using kvshx::CPidlMgr;

using ItemList = kvshxtest::PidlTestList;

// The junction's absolute list as the host gives it: one item of the host's own.
ItemList JunctionList() {
  auto* item = static_cast<plat::LPITEMIDLIST>(plat::CoTaskMemAlloc(8));
  // cb is 6: its own two bytes, J, X and two zeros; the last two bytes are the list's terminator.
  // That is far shorter than an item of the extension, so the path readers pass over it and
  // GetFullPath gives only the names that follow.
  const std::uint8_t bytes[8] = {6, 0, 'J', 'X', 0, 0, 0, 0};
  std::memcpy(item, bytes, sizeof bytes);
  return ItemList({item});
}

class ShellFolderTest : public kvshxtest::DetectionFixture {
 protected:
  // The base fixture comes first, since the folder needs the extension's module in place.
  // Initialize hands the folder the junction's list, with which the absolute lists of the folders
  // bound below it begin.
  void SetUp() override {
    DetectionFixture::SetUp();
    root_ = plat::ComPtr<kvshx::CShellFolder>::Adopt(new kvshx::CShellFolder(nullptr, nullptr));
    ASSERT_EQ(root_->Initialize(junction_.get()), plat::S_OK);
  }
  void TearDown() override {
    // Released before the base fixture goes down, in the reverse order of SetUp. The navigator is
    // cleared as well, because the one ContextMenuTest installs holds a pointer to the fixture.
    root_.Reset();
    (void)plat::SetShellNavigator({});
    DetectionFixture::TearDown();
  }

  void AddPhone(const std::string& imei, const std::string& screenName, std::uint32_t categories,
                const std::vector<std::pair<std::string, std::string>>& objects = {}) {
    kvcache::ICacheDevice* device = nullptr;
    ASSERT_TRUE(CacheRoot()->AddDevice(imei, "MARVO", "M09 GPRS", screenName, categories, device));
    int n = 0;
    for (const auto& [name, extension] : objects) {
      kvcache::CObjectItem* item = nullptr;
      // The category follows the extension: 2 for .wav, 8 for .3gp and 1 for anything else, so
      // .jpg and .png both land among the images. The values are the same bits as in the phone's
      // mask.
      const std::uint32_t category = extension == ".wav" ? 2 : extension == ".3gp" ? 8 : 1;
      ++n;
      // Sizes grow with the number, 1000 for OBJ1 and 2000 for OBJ2, so no two objects of a phone
      // are alike.
      ASSERT_TRUE(device->AddObject("OBJ" + std::to_string(n), name, extension, category, 1000u * n, 0, item));
    }
  }
  // The names of what `folder` lists with those flags, in the folder's own order (CompareIDs).
  static std::vector<std::string> Listed(plat::IShellFolder* folder, std::uint32_t flags) {
    // Stays empty if EnumObjects fails; the loop below tests it, so a failure is reported instead
    // of crashing the test.
    plat::ComPtr<plat::IEnumIDList> list;
    EXPECT_EQ(folder->EnumObjects({}, flags, list.Put()), plat::S_OK);
    std::vector<plat::LPITEMIDLIST> items;
    plat::LPITEMIDLIST item = nullptr;
    while (list && list->Next(1, &item, nullptr) == plat::S_OK) items.push_back(item);
    // CompareIDs packs the order into a success code, and CompareResultOf takes it out again.
    // Sorting by "less than zero" makes the result depend on the folder's order alone, not on the
    // order of the cache.
    std::sort(items.begin(), items.end(), [&](plat::LPITEMIDLIST a, plat::LPITEMIDLIST b) {
      return plat::CompareResultOf(folder->CompareIDs(0, a, b)) < 0;
    });
    std::vector<std::string> names;
    for (plat::LPITEMIDLIST got : items) {
      // Both the text and the item are the caller's to free. The items have to live until here
      // because the sort and the naming still read them.
      plat::STRRET name;
      EXPECT_EQ(folder->GetDisplayNameOf(got, plat::SHGDN_INFOLDER, &name), plat::S_OK);
      names.push_back(plat::WideToUtf8(name.pOleStr));
      plat::CoTaskMemFree(name.pOleStr);
      plat::CoTaskMemFree(got);
    }
    return names;
  }
  plat::ComPtr<plat::IShellFolder> Bind(plat::IShellFolder* from, plat::LPCITEMIDLIST pidl) {
    plat::ComPtr<plat::IShellFolder> folder;
    // EXPECT and not ASSERT, which cannot be used in a function that returns a value. On failure
    // the pointer comes back empty, so callers check it before they use it.
    EXPECT_EQ(from->BindToObject(pidl, nullptr, plat::IShellFolder::kIid, folder.PutVoid()), plat::S_OK);
    return folder;
  }

  ItemList junction_ = JunctionList();
  plat::ComPtr<kvshx::CShellFolder> root_;
  CPidlMgr pidl_;
  nuvtest::UiDriver ui_;
};

TEST_F(ShellFolderTest, LevelsEnumeratedAndBoundFromTheRootAndFromEachFolder) {
  // Added out of order and in mixed case on purpose: a plain comparison of character codes would
  // put Plage before abri, while the expected list starts with abri. The .wav goes to another
  // category and must not show among the images.
  AddPhone("351000000000001", "Anna", 0x0B, {{"Zèbre", ".jpg"}, {"abri", ".png"}, {"Plage", ".jpg"}, {"air", ".wav"}});
  AddPhone("351000000000002", "Bert", 0x02, {{"bip", ".wav"}});
  const std::uint32_t all = plat::SHCONTF_FOLDERS | plat::SHCONTF_NONFOLDERS;
  EXPECT_EQ(Listed(root_.Get(), all), (std::vector<std::string>{"Anna", "Bert"}));

  const ItemList anna({pidl_.CreatePhoneItem(u"Anna")});
  plat::ComPtr<plat::IShellFolder> phone = Bind(root_.Get(), anna.get());
  ASSERT_TRUE(phone);
  EXPECT_EQ(Listed(phone.Get(), all), (std::vector<std::string>{"Mes Images", "Mes Sons", "Mes Vidéos"}));

  struct BindCase {
    const char* what;
    plat::IShellFolder* from;
    std::vector<std::u16string> path;  // the phone first when it has two items
    std::vector<std::string> objects;
  };
  // The same category can be reached in one step from the phone's folder or in two from the root.
  // The last row's phone has the videos bit in 0x0B but no .3gp object: the folder still binds and
  // lists nothing.
  const std::vector<BindCase> cases = {
      {"a category bound from its phone's folder", phone.Get(), {u"Mes Images"}, {"abri.png", "Plage.jpg", "Zèbre.jpg"}},
      {"a category bound from the root with both items", root_.Get(), {u"Anna", u"Mes Sons"}, {"air.wav"}},
      {"a category the phone has no objects of", phone.Get(), {u"Mes Vidéos"}, {}},
  };
  for (const BindCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<plat::LPITEMIDLIST> items;
    // A path of two starts with the phone; a path of one is a category, read relative to a folder
    // that already knows its phone.
    for (std::size_t i = 0; i < c.path.size(); ++i)
      items.push_back(c.path.size() == 2 && i == 0 ? pidl_.CreatePhoneItem(c.path[i]) : pidl_.CreateFolderItem(c.path[i], {}));
    const ItemList path(items);
    plat::ComPtr<plat::IShellFolder> folder = Bind(c.from, path.get());
    ASSERT_TRUE(folder);
    EXPECT_EQ(Listed(folder.Get(), plat::SHCONTF_NONFOLDERS), c.objects);
    // The bound folder's absolute list: the junction, the phone, the category.
    auto* bound = static_cast<kvshx::CShellFolder*>(folder.Get());
    // Whichever way the folder was reached, its own list names the phone and then the category;
    // without the phone a category could not be looked up in the cache.
    EXPECT_EQ(CPidlMgr::GetFullPath(bound->OwnList()), plat::Utf8ToWide("Anna\\" + plat::WideToUtf8(c.path.back())));
    // Three bytes are taken off in all, 2 and 1: joining two lists leaves a single ending.
    EXPECT_EQ(CPidlMgr::GetSize(bound->AbsoluteList()), CPidlMgr::GetSize(junction_.get()) - 2 + CPidlMgr::GetSize(bound->OwnList()) - 1);
  }
  // A non-null start value shows that the refused call clears the pointer; other tests in this
  // file do the same.
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(root_->BindToStorage(anna.get(), nullptr, plat::IShellFolder::kIid, &none), plat::E_NOTIMPL);
  EXPECT_EQ(none, nullptr);
}

TEST_F(ShellFolderTest, AttributesAreWhatEveryItemOfTheSelectionHas) {
  const ItemList phone({pidl_.CreatePhoneItem(u"Anna")});
  const ItemList folder({pidl_.CreatePhoneItem(u"Anna"), pidl_.CreateFolderItem(u"Mes Images", {})});
  const ItemList object({pidl_.CreateItem(kvshx::PT_FILE, u"a.jpg", {}, u"1")});
  // Takes in the 16-bit terminator, so the damaged copy is still a complete list. The vector has
  // to outlive the table, which only points into it.
  std::vector<std::uint8_t> damagedBytes(reinterpret_cast<const std::uint8_t*>(object.get()),
                                         reinterpret_cast<const std::uint8_t*>(object.get()) + object.get()->mkid.cb + 2);
  damagedBytes[10] = 7;  // an unknown kind
  const auto* damaged = reinterpret_cast<plat::LPCITEMIDLIST>(damagedBytes.data());
  struct AttributeCase {
    const char* what;
    std::vector<plat::LPCITEMIDLIST> items;
    std::uint32_t asked;
    std::uint32_t expected;
  };
  // The answer is the bitwise AND over the selection: 0x20000100 for the folder with 0xA0000100
  // for the phone leaves 0x20000100, and with the object's 0x100 only 0x100. A list of several
  // items is judged by its last one. An empty selection asks about the folder itself.
  const std::vector<AttributeCase> cases = {
      {"the folder itself", {}, 0xFFFFFFFFu, 0xA0000100u},
      {"a phone", {phone.get()}, 0xFFFFFFFFu, 0xA0000100u},
      {"a category folder (its last item)", {folder.get()}, 0xFFFFFFFFu, 0x20000100u},
      {"a media object", {object.get()}, 0xFFFFFFFFu, 0x100u},
      {"an object and a folder: only what both have", {object.get(), folder.get()}, 0xFFFFFFFFu, 0x100u},
      {"a folder and a phone", {folder.get(), phone.get()}, 0xFFFFFFFFu, 0x20000100u},
      {"an item of another kind reads as a phone", {damaged}, 0xFFFFFFFFu, 0xA0000100u},
      {"only what was asked", {phone.get()}, plat::SFGAO_FOLDER | plat::SFGAO_CANCOPY, plat::SFGAO_FOLDER},
  };
  for (const AttributeCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The mask goes both ways: it holds the attributes asked for on entry and those present on
    // return, so it is set again for each case.
    std::uint32_t value = c.asked;
    std::vector<plat::LPCITEMIDLIST> items = c.items;
    EXPECT_EQ(root_->GetAttributesOf(std::uint32_t(items.size()), items.data(), &value), plat::S_OK);
    EXPECT_EQ(value, c.expected);
  }
}

TEST_F(ShellFolderTest, DisplayNamesByTheirFlags) {
  const ItemList path({pidl_.CreatePhoneItem(u"Anna"), pidl_.CreateFolderItem(u"Mes Images", {}),
                       pidl_.CreateItem(kvshx::PT_FILE, u"plage.jpg", {}, u"1")});
  struct NameCase {
    std::uint32_t flags;
    plat::HRESULT result;
    const char* text;
  };
  // Inside the folder only the last item's name is given; the normal and address bar forms give
  // the whole path without the junction. Parsing is accepted together with the in-folder flag but
  // not with the address bar one, and an unlisted value such as 2 is refused.
  const std::vector<NameCase> cases = {
      {plat::SHGDN_NORMAL, plat::S_OK, "Anna\\Mes Images\\plage.jpg"},
      {plat::SHGDN_INFOLDER, plat::S_OK, "plage.jpg"},
      {plat::SHGDN_FORPARSING | plat::SHGDN_INFOLDER, plat::S_OK, "plage.jpg"},
      {plat::SHGDN_FORADDRESSBAR, plat::S_OK, "Anna\\Mes Images\\plage.jpg"},
      {plat::SHGDN_FOREDITING, plat::E_INVALIDARG, ""},
      {plat::SHGDN_FORPARSING | plat::SHGDN_FORADDRESSBAR, plat::E_INVALIDARG, ""},
      {2, plat::E_INVALIDARG, ""},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.flags);
    plat::STRRET name;
    EXPECT_EQ(root_->GetDisplayNameOf(path.get(), c.flags, &name), c.result);
    // After a refusal there is no text to read or to free.
    if (c.result != plat::S_OK) continue;
    // Checked before the text is used, because uType tells which member of the record holds it.
    EXPECT_EQ(name.uType, plat::STRRET_WSTR);
    EXPECT_EQ(plat::WideToUtf8(name.pOleStr), c.text);
    plat::CoTaskMemFree(name.pOleStr);
  }
  EXPECT_EQ(root_->GetDisplayNameOf(path.get(), 0, nullptr), plat::E_INVALIDARG);
}

TEST_F(ShellFolderTest, OrderIsASuccessCodeFoldersFirstThenNamesWithoutCase) {
  // Zoo sorts after Alpha by name, so the first two rows pass only if the kind is compared before
  // the name.
  const ItemList folderZ({pidl_.CreateFolderItem(u"Zoo", {})});
  const ItemList folderA({pidl_.CreateFolderItem(u"abc", {})});
  const ItemList fileA({pidl_.CreateItem(kvshx::PT_FILE, u"Alpha.jpg", {}, u"1")});
  const ItemList fileB({pidl_.CreateItem(kvshx::PT_FILE, u"beta.jpg", {}, u"2")});
  const ItemList fileBUpper({pidl_.CreateItem(kvshx::PT_FILE, u"BETA.JPG", {}, u"3")});
  struct OrderCase {
    const char* what;
    plat::LPCITEMIDLIST a;
    plat::LPCITEMIDLIST b;
    int order;
  };
  // beta.jpg and BETA.JPG compare equal although their identifiers are 2 and 3: the identifier
  // plays no part in the order. A missing first list gives 1, which places it after the other.
  const std::vector<OrderCase> cases = {
      {"a folder before a file, whatever the names", folderZ.get(), fileA.get(), -1},
      {"a file after a folder", fileA.get(), folderZ.get(), 1},
      {"names without case", fileA.get(), fileB.get(), -1},
      {"names without case, the other way", fileB.get(), fileA.get(), 1},
      {"the same name in other case", fileB.get(), fileBUpper.get(), 0},
      {"two folders by name", folderA.get(), folderZ.get(), -1},
      {"a missing list", nullptr, fileA.get(), 1},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.what);
    const plat::HRESULT hr = root_->CompareIDs(0, c.a, c.b);
    // Returned bare, -1 would be 0xFFFFFFFF, an HRESULT with its top bit set, and a caller would
    // take "before" for an error.
    EXPECT_TRUE(plat::Succeeded(hr));  // "before" is no failure
    EXPECT_EQ(plat::CompareResultOf(hr), c.order);
  }
}

TEST_F(ShellFolderTest, IconsOfPhonesFoldersAndObjects) {
  AddPhone("351000000000001", "Anna", 0x0B);
  AddPhone("351000000000002", "Bert", 0x0B);
  // Makes the device records from the cache; the lookup of Anna below needs one before a
  // connection can be set on it.
  context_->LoadCacheDevices();
  kvshx::CDeviceUpdater* updater = context_->GetDeviceUpdater();
  ASSERT_NE(updater->GetDeviceByScreenName(u"Anna"), nullptr);
  updater->GetDeviceByScreenName(u"Anna")->SetConnection(7, kvshx::kDeviceConnected);
  struct IconCase {
    const char* what;
    std::vector<plat::LPITEMIDLIST> items;
    std::uint32_t flags;
    int index;
  };
  // Only Anna has been marked as connected. Bert has a record without a connection and Zoé has no
  // record, and both fall back to the plain phone. The open flag changes the icon of a folder. For
  // objects the table asks with an upper-case extension while the items carry a lower-case one, so
  // case must not matter.
  const std::vector<IconCase> cases = {
      {"a connected phone", {pidl_.CreatePhoneItem(u"Anna")}, 0, kvshx::kIconPhoneConnected},
      {"a phone not connected", {pidl_.CreatePhoneItem(u"Bert")}, 0, kvshx::kIconPhone},
      {"a phone detection never saw", {pidl_.CreatePhoneItem(u"Zoé")}, 0, kvshx::kIconPhone},
      {"a folder", {pidl_.CreateFolderItem(u"Mes Images", {})}, 0, kvshx::kIconFolderClosed},
      {"an open folder", {pidl_.CreateFolderItem(u"Mes Images", {})}, plat::GIL_OPENICON, kvshx::kIconFolderOpen},
      {"a picture", {pidl_.CreateItem(kvshx::PT_FILE, u"a.jpg", {}, u"1")}, 0, kvshx::GetIconIndexForExtension(u".JPG")},
      {"an object of no known type", {pidl_.CreateItem(kvshx::PT_FILE, u"a.zzq", {}, u"1")}, 0,
       kvshx::GetIconIndexForExtension(u".ZZQ")},
      {"an object without extension", {pidl_.CreateItem(kvshx::PT_FILE, u"clip", {}, u"1")}, 0, kvshx::kIconUnknownObject},
  };
  for (const IconCase& c : cases) {
    SCOPED_TRACE(c.what);
    const ItemList item(c.items);
    plat::LPCITEMIDLIST items[] = {item.get()};
    plat::ComPtr<plat::IExtractIconW> icon;
    ASSERT_EQ(root_->GetUIObjectOf({}, 1, items, plat::IExtractIconW::kIid, nullptr, icon.PutVoid()), plat::S_OK);
    // -1 is none of the expected indexes, so a call that wrote nothing would be noticed.
    int index = -1;
    std::uint32_t flags = 0;
    // No buffer is passed because there is no file name to return: the flag GIL_NOTFILENAME sends
    // the caller to Extract with the index.
    EXPECT_EQ(icon->GetIconLocation(c.flags, nullptr, 0, &index, &flags), plat::S_OK);
    EXPECT_EQ(index, c.index);
    EXPECT_EQ(flags, plat::GIL_NOTFILENAME);
    plat::HICON large = nullptr, small = nullptr;
    // A size of 0 leaves the choice to the handler, which gives 32 pixels for the large icon and
    // 16 for the small. Both belong to the caller and are destroyed below.
    EXPECT_EQ(icon->Extract(nullptr, std::uint32_t(index), &large, &small, 0), plat::S_OK);
    ASSERT_NE(large, nullptr);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(large->Width(), 32u);
    EXPECT_EQ(small->Width(), 16u);
    plat::DestroyIcon(large);
    plat::DestroyIcon(small);
  }
  // Ties the computed row of the table to a fixed value: an extension without a known type ends at
  // the same icon as no extension at all.
  EXPECT_EQ(kvshx::GetIconIndexForExtension(u".ZZQ"), kvshx::kIconUnknownObject);
  // Only the wide face on this system.
  const ItemList item({pidl_.CreatePhoneItem(u"Anna")});
  plat::LPCITEMIDLIST items[] = {item.get()};
  void* ansi = reinterpret_cast<void*>(1);
  EXPECT_EQ(root_->GetUIObjectOf({}, 1, items, plat::IExtractIconA::kIid, nullptr, &ansi), plat::E_NOINTERFACE);
  EXPECT_EQ(ansi, nullptr);
}

TEST_F(ShellFolderTest, DropTargetsNameTheImportPhoneAndNoneDuringASynchronisation) {
  AddPhone("351000000000001", "Anna", 0x0B);
  const ItemList anna({pidl_.CreatePhoneItem(u"Anna")});
  plat::LPCITEMIDLIST items[] = {anna.get()};
  plat::ComPtr<plat::IDropTarget> target;
  // Asking for the drop target has a side effect: it stores the phone's name in the context as the
  // target of an import.
  EXPECT_EQ(root_->GetUIObjectOf({}, 1, items, plat::IDropTarget::kIid, nullptr, target.PutVoid()), plat::S_OK);
  EXPECT_TRUE(target);
  EXPECT_EQ(context_->GetImportTargetName(), u"Anna");

  // A category of a phone's folder: the phone's folder's own list names the phone.
  plat::ComPtr<plat::IShellFolder> phone = Bind(root_.Get(), anna.get());
  const ItemList sounds({pidl_.CreateFolderItem(u"Mes Sons", {})});
  // Cleared first, so that the next check passes only if the call below sets the name again. The
  // item passed there holds only the category.
  context_->SetImportTargetName(u"");
  plat::LPCITEMIDLIST folderItems[] = {sounds.get()};
  plat::ComPtr<plat::IDropTarget> folderTarget;
  EXPECT_EQ(phone->GetUIObjectOf({}, 1, folderItems, plat::IDropTarget::kIid, nullptr, folderTarget.PutVoid()), plat::S_OK);
  EXPECT_EQ(context_->GetImportTargetName(), u"Anna");

  // While this is set the drop target is refused, with a null pointer, for the same phone that got
  // one above. It is set back further down, after the check that the menu is still given.
  context_->put_SynchroRunning(true);
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(root_->GetUIObjectOf({}, 1, items, plat::IDropTarget::kIid, nullptr, &none), plat::E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  // The menu and the data object are still given.
  plat::ComPtr<plat::IContextMenu> menu;
  EXPECT_EQ(root_->GetUIObjectOf({}, 1, items, plat::IContextMenu::kIid, nullptr, menu.PutVoid()), plat::S_OK);
  context_->put_SynchroRunning(false);

  // The folder's own objects: its background menu and drop target; no view until one is made.
  plat::ComPtr<plat::IContextMenu> background;
  EXPECT_EQ(root_->CreateViewObject({}, plat::IContextMenu::kIid, background.PutVoid()), plat::S_OK);
  plat::ComPtr<plat::IDropTarget> own;
  EXPECT_EQ(root_->CreateViewObject({}, plat::IDropTarget::kIid, own.PutVoid()), plat::S_OK);
  void* view = reinterpret_cast<void*>(1);
  EXPECT_EQ(root_->CreateViewObject({}, plat::IShellView::kIid, &view), plat::E_NOTIMPL);
  EXPECT_EQ(view, nullptr);
  // The pointer is null from the call before; a data object is given for items but not for the
  // folder's background.
  EXPECT_EQ(root_->CreateViewObject({}, plat::IDataObject::kIid, &view), plat::E_NOTIMPL);
}

TEST_F(ShellFolderTest, NoViewWithoutACacheAndTheUserIsTold) {
  // The module is attached again with an empty host, so the folder made below works with the new
  // module and not with the fixture's.
  kvshx::ModuleDetach();
  kvshx::ModuleHost host;  // no library stack: the cache cannot start
  ASSERT_TRUE(kvshx::ModuleAttach(host));
  auto* folder = new kvshx::CShellFolder(nullptr, nullptr);
  // The answer has to be waiting before the call, since the message box comes up inside
  // CreateViewObject.
  ui_.AnswerNextMessageBox(plat::ui::IDOK);
  void* view = reinterpret_cast<void*>(1);
  EXPECT_EQ(folder->CreateViewObject({}, plat::IShellView::kIid, &view), plat::E_NOTIMPL);
  EXPECT_EQ(view, nullptr);
  // Exactly one box: the failure is reported once. ASSERT guards the reads of the first element
  // below.
  ASSERT_EQ(ui_.MessageBoxes().size(), 1u);
  EXPECT_EQ(ui_.MessageBoxes()[0].caption, "Dravinsel Multimedia");
  EXPECT_NE(ui_.MessageBoxes()[0].text.find("inexploitable"), std::string::npos);
  folder->Release();
}

TEST_F(ShellFolderTest, TheObjectCountFollowsEveryObject) {
  // Taken with the fixture's root folder already alive, so only the difference matters.
  const std::uint32_t before = context_->get_ObjectCount();
  const ItemList anna({pidl_.CreatePhoneItem(u"Anna")});
  plat::LPCITEMIDLIST items[] = {anna.get()};
  {
    // These live in an inner block: its end releases all five, and the count must then be back
    // where it started.
    plat::ComPtr<plat::IContextMenu> menu;
    plat::ComPtr<plat::IExtractIconW> icon;
    plat::ComPtr<plat::IDataObject> data;
    plat::ComPtr<plat::IEnumIDList> list;
    plat::ComPtr<plat::IShellFolder> child;
    ASSERT_EQ(root_->GetUIObjectOf({}, 1, items, plat::IContextMenu::kIid, nullptr, menu.PutVoid()), plat::S_OK);
    ASSERT_EQ(root_->GetUIObjectOf({}, 1, items, plat::IExtractIconW::kIid, nullptr, icon.PutVoid()), plat::S_OK);
    ASSERT_EQ(root_->GetUIObjectOf({}, 1, items, plat::IDataObject::kIid, nullptr, data.PutVoid()), plat::S_OK);
    ASSERT_EQ(root_->EnumObjects({}, plat::SHCONTF_FOLDERS, list.Put()), plat::S_OK);
    child = Bind(root_.Get(), anna.get());
    // Menu, icon, data object, enumerator and bound folder add one each. While the count is above
    // zero the library must stay loaded, which the next check asks for.
    EXPECT_EQ(context_->get_ObjectCount(), before + 5);
    EXPECT_EQ(kvshx::ExtensionCanUnloadNow(), plat::S_FALSE);
  }
  EXPECT_EQ(context_->get_ObjectCount(), before);
}

// --- the context menu ----------------------------------------------------------

class ContextMenuTest : public ShellFolderTest {
 protected:
  // Replaces the shell's navigation with a recorder, so commands leave a line of text instead of
  // opening a window. The base SetUp runs first because MenuOf takes its menus from the root
  // folder.
  void SetUp() override {
    ShellFolderTest::SetUp();
    (void)plat::SetShellNavigator([this](std::u16string_view verb, plat::LPCITEMIDLIST list) {
      // The absolute list: the junction's item, then ours.
      const bool fromJunction = list != nullptr && list->mkid.cb == 6 && list->mkid.abID[0] == 'J';
      navigated_.push_back(plat::WideToUtf8(verb) + (fromJunction ? " JX\\" : " ") +
                           plat::WideToUtf8(CPidlMgr::GetFullPath(list)));
      return true;
    });
  }
  plat::ComPtr<plat::IContextMenu> MenuOf(const ItemList& item) {
    plat::LPCITEMIDLIST items[] = {item.get()};
    plat::ComPtr<plat::IContextMenu> menu;
    EXPECT_EQ(root_->GetUIObjectOf({}, 1, items, plat::IContextMenu::kIid, nullptr, menu.PutVoid()), plat::S_OK);
    return menu;
  }
  // Only the size and the verb are filled in. 36 is accepted and CommandsByOffsetAndByVerb shows
  // that 35 is refused.
  static plat::HRESULT Invoke(plat::IContextMenu* menu, const char* verb, std::uint32_t size = 36) {
    plat::CMINVOKECOMMANDINFO info;
    info.cbSize = size;
    info.lpVerb = verb;
    return menu->InvokeCommand(&info);
  }
  std::vector<std::string> navigated_;
};

TEST_F(ContextMenuTest, IdentifiersAreOffsetsWithinTheCallersRangeAndTheDefaultFollowsTheTree) {
  const ItemList phone({pidl_.CreatePhoneItem(u"Anna")});
  struct MenuCase {
    const char* what;
    std::uint32_t first, last, flags;
    plat::HRESULT result;
    std::vector<std::string> items;  // "id text", the default marked *
  };
  // The result is the number of identifiers used, which tells the host where its next ones can
  // start. Explorer takes the first and Ouvrir the one after it: 100 and 101 from a first of 100.
  // With 7 to 7 only Explorer fits and no default is set, as Ouvrir would have been it; a first
  // above the last leaves no room.
  const std::vector<MenuCase> cases = {
      {"in the tree", 100, 200, plat::CMF_EXPLORE, 2, {"100 &Explorer*", "101 &Ouvrir"}},
      {"in the right pane", 1, 100, plat::CMF_NORMAL, 2, {"1 &Explorer", "2 &Ouvrir*"}},
      {"room for one identifier", 7, 7, plat::CMF_NORMAL, 1, {"7 &Explorer"}},
      {"no room", 8, 7, plat::CMF_NORMAL, 0, {}},
  };
  for (const MenuCase& c : cases) {
    SCOPED_TRACE(c.what);
    plat::ComPtr<plat::IContextMenu> menu = MenuOf(phone);
    plat::ui::Menu popup;
    ASSERT_TRUE(popup.CreatePopupMenu());
    // The host's item stands at position 0 before the call; inserting ours at 0 has to push it to
    // the end.
    popup.AppendMenu(plat::ui::MF_STRING, 5000, "Host's own");
    EXPECT_EQ(menu->QueryContextMenu(&popup, 0, c.first, c.last, c.flags), c.result);
    std::vector<std::string> items;
    // Stops one short of the end to leave out the host's item, which is checked separately below.
    for (int i = 0; i + 1 < popup.GetMenuItemCount(); ++i) {
      const unsigned id = popup.GetMenuItemID(i);
      items.push_back(std::to_string(id) + " " + popup.GetMenuString(unsigned(i), plat::ui::MF_BYPOSITION) +
                      (popup.GetDefaultItem() == id ? "*" : ""));
    }
    EXPECT_EQ(items, c.items);
    EXPECT_EQ(popup.GetMenuItemID(popup.GetMenuItemCount() - 1), 5000u);  // the host's item after ours
  }
}

TEST_F(ContextMenuTest, CommandsByOffsetAndByVerb) {
  const ItemList phone({pidl_.CreatePhoneItem(u"Anna")});
  const ItemList object({pidl_.CreateItem(kvshx::PT_FILE, u"plage.jpg", {}, u"1")});
  struct VerbCase {
    const char* what;
    const ItemList* item;
    const char* verb;
    std::uint32_t cbSize;
    plat::HRESULT result;
    std::vector<std::string> navigated;
  };
  // A verb is either a small number stored in the pointer itself or a text, and the menu has to
  // tell them apart before reading any text. Numbers count from the start of the caller's range,
  // so 0 is explore and 1 is open. On a media object open succeeds without navigating.
  const std::vector<VerbCase> cases = {
      {"offset 0: explore", &phone, plat::MakeIntVerb(0), 36, plat::S_OK, {"explore JX\\Anna"}},
      {"offset 1: open", &phone, plat::MakeIntVerb(1), 36, plat::S_OK, {"open JX\\Anna"}},
      {"an offset the menu did not give", &phone, plat::MakeIntVerb(2), 36, plat::E_FAIL, {}},
      {"the verb explore", &phone, "explore", 36, plat::S_OK, {"explore JX\\Anna"}},
      {"the verb open", &phone, "open", 36, plat::S_OK, {"open JX\\Anna"}},
      {"another verb", &phone, "delete", 36, plat::E_FAIL, {}},
      {"open on a media object does nothing", &object, "open", 36, plat::S_OK, {}},
      {"a record too short", &phone, "open", 35, plat::E_INVALIDARG, {}},
  };
  for (const VerbCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The recorder is shared by the whole test, so each case starts it empty.
    navigated_.clear();
    // A fresh menu for each case, and the popup is filled before the command because the offsets
    // refer to the entries QueryContextMenu gave.
    plat::ComPtr<plat::IContextMenu> menu = MenuOf(*c.item);
    plat::ui::Menu popup;
    ASSERT_TRUE(popup.CreatePopupMenu());
    (void)menu->QueryContextMenu(&popup, 0, 0, 100, plat::CMF_NORMAL);
    EXPECT_EQ(Invoke(menu.Get(), c.verb, c.cbSize), c.result);
    EXPECT_EQ(navigated_, c.navigated);
  }
  // The folder's background: nothing of ours.
  plat::ComPtr<plat::IContextMenu> background;
  ASSERT_EQ(root_->CreateViewObject({}, plat::IContextMenu::kIid, background.PutVoid()), plat::S_OK);
  plat::ui::Menu popup;
  ASSERT_TRUE(popup.CreatePopupMenu());
  // The background menu adds nothing, and a verb that works on a phone fails here because there is
  // no item to explore.
  EXPECT_EQ(background->QueryContextMenu(&popup, 0, 0, 100, plat::CMF_NORMAL), 0);
  EXPECT_EQ(popup.GetMenuItemCount(), 0);
  EXPECT_EQ(Invoke(background.Get(), "explore"), plat::E_FAIL);
}

TEST_F(ContextMenuTest, TheIconsHandlerOffersTheLanguageWhileAViewIsOpen) {
  // Made without items or a folder, as a handler of its own; what it offers then depends on the
  // context's view window instead of a selection.
  plat::ComPtr<kvshx::CContextMenu> handler =
      plat::ComPtr<kvshx::CContextMenu>::Adopt(new kvshx::CContextMenu(nullptr, 0, nullptr));
  plat::ui::Menu popup;
  ASSERT_TRUE(popup.CreatePopupMenu());
  EXPECT_EQ(handler->QueryContextMenu(&popup, 0, 10, 20, plat::CMF_NORMAL), 0);  // no view: nothing
  EXPECT_EQ(popup.GetMenuItemCount(), 0);

  // From here the context knows a view window, so the same handler now adds its entry. The running
  // synchronisation does not remove that entry, it only greys it.
  context_->put_ShellViewWindow(view_);
  context_->put_SynchroRunning(true);
  EXPECT_EQ(handler->QueryContextMenu(&popup, 0, 10, 20, plat::CMF_NORMAL), 1);
  ASSERT_EQ(popup.GetMenuItemCount(), 1);
  EXPECT_EQ(popup.GetMenuString(0, plat::ui::MF_BYPOSITION), "&Changer de langue...");
  EXPECT_EQ(popup.GetMenuItemID(0), 10u);
  // The state is a set of bits, so the grey one is masked out and not compared as a whole.
  EXPECT_NE(popup.GetMenuState(0, plat::ui::MF_BYPOSITION) & plat::ui::MF_GRAYED, 0u);
  char help[64] = {};
  // The command is named by its offset, 0, and not by the identifier 10 it has in the menu. Offset
  // 1 was never given and is refused.
  EXPECT_EQ(handler->GetCommandString(0, plat::GCS_HELPTEXTA, nullptr, help, sizeof help), plat::S_OK);
  EXPECT_STREQ(help, "Changement de la langue");
  EXPECT_EQ(handler->GetCommandString(1, plat::GCS_HELPTEXTA, nullptr, help, sizeof help), plat::E_NOTIMPL);
  // Chosen: the view is asked to offer the language choice.
  EXPECT_EQ(Invoke(handler.Get(), plat::MakeIntVerb(0)), plat::S_OK);
  plat::Message message;
  // PeekMessage finds only messages waiting in the queue, so the command must be posted to the
  // view and not carried out within the call. It goes out even though the synchronisation flag is
  // still set: greying is left to the menu.
  ASSERT_TRUE(plat::PeekMessage(message, view_, plat::WM_COMMAND, plat::WM_COMMAND, plat::PM_REMOVE));
  EXPECT_EQ(message.wParam, kvshx::IDC_VIEW_CHANGE_LANGUAGE);
  // Both settings are put back before the fixture is torn down, so that the context no longer
  // refers to the view.
  context_->put_SynchroRunning(false);
  context_->put_ShellViewWindow({});
}

}  // namespace
