// Files leaving and entering the namespace: the data object's dropped-file
// list decoded by Python's struct module (a path of 260 characters
// included), its formats; files dropped on a phone becoming "O" and "W"
// copies and import items, and the drops that are refused.
#include <gtest/gtest.h>


#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "cache/kvcachl/ObjectItem.h"
#include "kvshx/shell/CacheLookups.h"
#include "kvshx/shell/DataObject.h"
#include "kvshx/shell/DropSource.h"
#include "kvshx/shell/DropTarget.h"
#include "kvshx/shell/PidlMgr.h"
#include "kvshx/shell/ShellFiles.h"
#include "kvshx/shell/ShellFolder.h"
#include "kvshx/shell/tests/DetectionFixture.h"
#include "platform/files/DropFileList.h"
#include "platform/ui/Cursor.h"
#include "platform/ui/DataObject.h"
#include "testing/OracleProcess.h"
#include "testing/uidriver/UiDriver.h"

namespace {

using kvshx::CPidlMgr;

// What another program drops: a CF_HDROP block of its paths, or text only.
class DroppedFiles final : public plat::RefCounted<plat::IDataObject> {
 public:
  // Pass false for files to get a source that has no file list at all: QueryGetData then refuses
  // CF_HDROP whatever the paths say.
  explicit DroppedFiles(std::vector<std::string> paths, bool files = true) : paths_(std::move(paths)), files_(files) {}
  plat::HRESULT QueryInterface(const plat::IID& iid, void** out) override { return QueryOneOf<plat::IDataObject>(iid, out); }
  // Each call builds a fresh block, so the caller owns what it gets and must release the medium. A
  // refused format leaves the medium untouched.
  plat::HRESULT GetData(const plat::FORMATETC* format, plat::STGMEDIUM* medium) override {
    if (QueryGetData(format) != plat::S_OK) return plat::DV_E_FORMATETC;
    const std::vector<std::uint8_t> block = plat::BuildDropFileBlock(paths_);
    medium->hGlobal = plat::GlobalAlloc(plat::GMEM_MOVEABLE, block.size());
    std::copy(block.begin(), block.end(), plat::GlobalLock(medium->hGlobal));
    medium->tymed = plat::TYMED_HGLOBAL;
    return plat::S_OK;
  }
  plat::HRESULT QueryGetData(const plat::FORMATETC* format) override {
    // tymed is a set of bits, so a caller that accepts several media is served as long as global
    // memory is among them.
    return files_ && format->cfFormat == plat::CF_HDROP && (format->tymed & plat::TYMED_HGLOBAL) ? plat::S_OK
                                                                                                : plat::DV_E_FORMATETC;
  }
  plat::HRESULT GetDataHere(const plat::FORMATETC*, plat::STGMEDIUM*) override { return plat::E_NOTIMPL; }
  plat::HRESULT GetCanonicalFormatEtc(const plat::FORMATETC*, plat::FORMATETC*) override { return plat::E_NOTIMPL; }
  plat::HRESULT SetData(const plat::FORMATETC*, plat::STGMEDIUM*, bool) override { return plat::E_NOTIMPL; }
  plat::HRESULT EnumFormatEtc(std::uint32_t, plat::IEnumFORMATETC**) override { return plat::E_NOTIMPL; }
  plat::HRESULT DAdvise(const plat::FORMATETC*, std::uint32_t, plat::IUnknown*, std::uint32_t*) override { return plat::E_NOTIMPL; }
  plat::HRESULT DUnadvise(std::uint32_t) override { return plat::E_NOTIMPL; }
  plat::HRESULT EnumDAdvise(plat::IUnknown**) override { return plat::E_NOTIMPL; }

 private:
  // Private, so an instance can't live on the stack or be deleted directly. The tests create it
  // with new and give up their reference with Release.
  ~DroppedFiles() override = default;
  std::vector<std::string> paths_;
  bool files_;
};

class NotingWizard final : public kvshx::IImportWizard {
 public:
  // Both vectors belong to the test and must outlive the wizard, because the wizard itself may be
  // gone by the time they are checked. Leave cursors null when the pointer's shape doesn't matter.
  explicit NotingWizard(std::vector<std::string>& opened, std::vector<plat::ui::CursorShape>* cursors = nullptr)
      : opened_(opened), cursors_(cursors) {}
  void SetImportList(kvshx::CImportList* list) override { list_ = list; }
  void SetPictures(plat::Bitmap*, plat::Bitmap*, plat::Bitmap*) override {}
  void SetPhoneName(std::u16string_view name) override { phone_ = name; }
  bool Show(plat::WindowHandle) override {
    // One entry per opening, as phone name, colon and item count: two items for Anna give
    // "Anna:2". The count is read here rather than in SetImportList, so it is the list's size at
    // the moment of showing. A list that was never set counts as 0.
    opened_.push_back(plat::WideToUtf8(phone_) + ":" + std::to_string(list_ != nullptr ? list_->size() : 0));
    if (cursors_ != nullptr) cursors_->push_back(plat::ui::GetCursor());
    return false;
  }
  plat::WindowHandle GetWindow() const override { return {}; }
  std::u16string GetPhoneName() const override { return phone_; }

 private:
  std::vector<std::string>& opened_;
  std::vector<plat::ui::CursorShape>* cursors_;
  // Borrowed from the caller of SetImportList and never freed here.
  kvshx::CImportList* list_ = nullptr;
  std::u16string phone_;
};

// Gives each test a cache with one phone called Anna, a root shell folder, the temporary folder
// that receives the copies and a separate folder for the files being dropped. Drops go through
// PhoneTarget and DragAndDrop; their results are read from the context's import list, from opened_
// and from TempFiles.
class ShellTransferTest : public kvshxtest::DetectionFixture {
 protected:
  void SetUp() override {
    DetectionFixture::SetUp();
    kvcache::ICacheDevice* device = nullptr;
    // PhoneTarget later asks for a phone item by the name given here, so the two must stay the
    // same.
    ASSERT_TRUE(CacheRoot()->AddDevice("351000000000001", "MARVO", "M09 GPRS", "Anna", 0x0B, device));
    root_ = plat::ComPtr<kvshx::CShellFolder>::Adopt(new kvshx::CShellFolder(nullptr, nullptr));
    // A minimal item ID list: a 16-bit size of 4, which counts its own two bytes and the two
    // letters after it, then a zero size that ends the list.
    const std::uint8_t junction[] = {4, 0, 'J', 'X', 0, 0};
    ASSERT_EQ(root_->Initialize(reinterpret_cast<plat::LPCITEMIDLIST>(junction)), plat::S_OK);
    std::u16string temp;
    ASSERT_TRUE(kvshx::GetCacheTempPath(temp, 520));
    temp_ = kvshx::ShellPath(temp);
    // TempFiles iterates over this folder and some tests write into it directly, so it has to
    // exist before any drop has made a copy.
    std::filesystem::create_directories(temp_);
    // The wizard notes what it was opened on and does not stay open, so
    // that each drop of a test finds the context idle again.
    context_->SetImportWizardMaker([this] { return std::make_unique<NotingWizard>(opened_); });
  }
  void TearDown() override {
    // The folder is let go while the fixture's environment is still up. Left to the member's
    // destructor, it would go only after the base class had torn that down.
    root_.Reset();
    DetectionFixture::TearDown();
  }
  // Writes in binary so that the size on disk is exactly the length of content, which the tests
  // compare with the item's file size. The stream is a temporary, so the file is closed and
  // complete before the path is returned.
  std::filesystem::path Source(const std::string& name, const std::string& content) {
    const std::filesystem::path path = sources_.path() / name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  // The drop target of the phone "Anna" (which it makes the import phone).
  plat::ComPtr<plat::IDropTarget> PhoneTarget() {
    plat::LPITEMIDLIST phone = pidl_.CreatePhoneItem(u"Anna");
    plat::LPCITEMIDLIST items[] = {phone};
    plat::ComPtr<plat::IDropTarget> target;
    EXPECT_EQ(root_->GetUIObjectOf({}, 1, items, plat::IDropTarget::kIid, nullptr, target.PutVoid()), plat::S_OK);
    // The target has to work without this item from here on, as every caller uses it after the
    // deletion.
    pidl_.Delete(phone);
    return target;
  }
  // Enter, move and drop; the effect the target left.
  static plat::HRESULT DragAndDrop(plat::IDropTarget* target, plat::IDataObject* data, std::uint32_t& effect) {
    // The effect is both input and output: each call reads what the source offers and overwrites
    // it with its answer. The offer is therefore restored before DragOver and before Drop, or a
    // later step would see the previous answer instead of the offer. The caller ends up with
    // Drop's answer only.
    const std::uint32_t offered = effect;
    (void)target->DragEnter(data, plat::MK_LBUTTON, {5, 5}, &effect);
    effect = offered;
    (void)target->DragOver(plat::MK_LBUTTON, {6, 6}, &effect);
    effect = offered;
    return target->Drop(data, 0, {6, 6}, &effect);
  }
  std::vector<std::string> TempFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(temp_)) names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted to make the result
    // repeatable.
    std::sort(names.begin(), names.end());
    return names;
  }

  plat::ComPtr<kvshx::CShellFolder> root_;
  CPidlMgr pidl_;
  std::filesystem::path temp_;
  // Kept apart from temp_, so that TempFiles counts the copies made by a drop and not the files
  // the test itself prepared.
  nuvtest::TempDir sources_{"kvshx-drop-sources"};
  // Filled by each NotingWizard that is shown; empty means no wizard was opened.
  std::vector<std::string> opened_;
  nuvtest::UiDriver ui_;
};

TEST_F(ShellTransferTest, TheDropListNamesTheObjectsWorkingCopiesAsPythonReadsIt) {
  // A name that makes the copy's path exactly 260 characters.
  std::string folder = temp_.string();
  while (folder.ends_with('/')) folder.pop_back();
  // Counted in wide characters, the unit of the drop list, because a UTF-8 byte count would be too
  // high for a folder with accented letters.
  const std::size_t folderChars = plat::Utf8ToWide(folder).size();
  // The subtraction below is unsigned and would wrap round to a huge length if the folder's path
  // were too long. At 199 characters there are still 55 left for the x's.
  ASSERT_LT(folderChars, 200u);
  // The 1 is the slash and the 4 is ".jpg". With a folder of 100 characters this makes 155 x's, a
  // name of 159, and a path of 100 + 1 + 159 = 260.
  const std::string longName = std::string(260 - folderChars - 1 - 4, 'x') + ".jpg";
  // A name with characters no file name holds: the copy is named without them.
  for (const std::string& name : {std::string("plage été.jpg"), longName, std::string("ab.png")})
    std::ofstream(temp_ / name) << "picture";
  // Five items, of which three should reach the list. The folder and absent.jpg, which has no copy
  // on disk, must be left out, while "a:b.png" must be found as "ab.png", its name without the
  // colon.
  const std::vector<plat::LPITEMIDLIST> selection = {
      pidl_.CreateFolderItem(u"Mes Images", {}), pidl_.CreateItem(kvshx::PT_FILE, u"plage été.jpg", {}, u"1"),
      pidl_.CreateItem(kvshx::PT_FILE, plat::Utf8ToWide(longName), {}, u"2"),
      pidl_.CreateItem(kvshx::PT_FILE, u"a:b.png", {}, u"3"),
      pidl_.CreateItem(kvshx::PT_FILE, u"absent.jpg", {}, u"4")};
  std::vector<plat::LPCITEMIDLIST> items(selection.begin(), selection.end());
  plat::ComPtr<plat::IDataObject> data;
  ASSERT_EQ(root_->GetUIObjectOf({}, std::uint32_t(items.size()), items.data(), plat::IDataObject::kIid, nullptr,
                                 data.PutVoid()),
            plat::S_OK);
  // Deleted before any data is asked for, so the data object can't rely on the caller's item lists
  // staying alive.
  for (plat::LPITEMIDLIST item : selection) pidl_.Delete(item);

  const plat::FORMATETC drop{plat::CF_HDROP, nullptr, plat::DVASPECT_CONTENT, -1, plat::TYMED_HGLOBAL};
  plat::STGMEDIUM medium;
  ASSERT_EQ(data->GetData(&drop, &medium), plat::S_OK);
  EXPECT_EQ(medium.tymed, plat::TYMED_HGLOBAL);
  const std::filesystem::path blockFile = sources_.path() / "drop.bin";
  {
    std::ofstream out(blockFile, std::ios::binary);
    // The script checks the block's length exactly, so the size reported for the handle must not
    // include any padding. The enclosing braces close the stream, so that Python finds all the
    // bytes on disk.
    out.write(reinterpret_cast<const char*>(plat::GlobalLock(medium.hGlobal)), std::streamsize(plat::GlobalSize(medium.hGlobal)));
  }
  plat::ReleaseStgMedium(&medium);
  const char* script =
      "import struct,sys\n"
      "b=open(sys.argv[1],'rb').read()\n"
      "pfiles,x,y,nc,wide=struct.unpack_from('<5I',b,0)\n"
      "assert (pfiles,x,y,nc,wide)==(20,0,0,0,1),(pfiles,x,y,nc,wide)\n"
      "names=b[20:].decode('utf-16-le')\n"
      "assert names.endswith('\\0\\0') and len(b)==20+2*len(names),(len(b),len(names))\n"
      "for n in names[:-2].split('\\0'): print(len(n), n.rsplit('/',1)[1])\n";
  const nuvtest::OracleRun run = nuvtest::RunOracle({"/usr/bin/python3", "-c", script, blockFile.string()}, sources_.path());
  // A failed assert in the script gives a non-zero exit code, and the values it saw are printed
  // from the error output.
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // Each line holds the full path's length and the bare file name. "plage été.jpg" has 13
  // characters, so a folder of 100 gives 100 + 1 + 13 = 114; "ab.png" has 6 and gives 107. The
  // order is that of the selection.
  const std::string expected = std::to_string(folderChars + 1 + 13) + " plage été.jpg\n260 " + longName + "\n" +
                               std::to_string(folderChars + 1 + 6) + " ab.png\n";
  EXPECT_EQ(run.out, expected);

  // The drag-loop mark.
  const plat::FORMATETC loop{plat::ui::RegisterClipboardFormat("InShellDragLoop"), nullptr, plat::DVASPECT_CONTENT, -1,
                             plat::TYMED_HGLOBAL};
  ASSERT_EQ(data->GetData(&loop, &medium), plat::S_OK);
  ASSERT_EQ(plat::GlobalSize(medium.hGlobal), 4u);
  // The value is four bytes wide, and its lowest byte comes first in memory.
  EXPECT_EQ(plat::GlobalLock(medium.hGlobal)[0], 1);
  plat::ReleaseStgMedium(&medium);
}

TEST_F(ShellTransferTest, FormatsTheDataObjectOffers) {
  plat::LPITEMIDLIST object = pidl_.CreateItem(kvshx::PT_FILE, u"a.jpg", {}, u"1");
  plat::LPCITEMIDLIST items[] = {object};
  plat::ComPtr<plat::IDataObject> data;
  ASSERT_EQ(root_->GetUIObjectOf({}, 1, items, plat::IDataObject::kIid, nullptr, data.PutVoid()), plat::S_OK);
  pidl_.Delete(object);
  const std::uint32_t loop = plat::ui::RegisterClipboardFormat("InShellDragLoop");
  struct FormatCase {
    const char* what;
    std::uint32_t format, tymed;
    plat::HRESULT query;
  };
  // A known format in the wrong medium and an unknown format get different error codes. The third
  // row shows that one acceptable medium among several is enough.
  const std::vector<FormatCase> cases = {
      {"files in global memory", plat::CF_HDROP, plat::TYMED_HGLOBAL, plat::S_OK},
      {"files in a stream only", plat::CF_HDROP, plat::TYMED_ISTREAM, plat::DV_E_TYMED},
      {"files in either", plat::CF_HDROP, plat::TYMED_ISTREAM | plat::TYMED_HGLOBAL, plat::S_OK},
      {"the drag-loop mark", loop, plat::TYMED_HGLOBAL, plat::S_OK},
      {"text", 1, plat::TYMED_HGLOBAL, plat::DV_E_FORMATETC},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.what);
    const plat::FORMATETC format{c.format, nullptr, plat::DVASPECT_CONTENT, -1, c.tymed};
    EXPECT_EQ(data->QueryGetData(&format), c.query);
  }
  plat::STGMEDIUM medium;
  const plat::FORMATETC text{1, nullptr, plat::DVASPECT_CONTENT, -1, plat::TYMED_HGLOBAL};
  // GetData answers an unknown format with a different code from QueryGetData, which returns
  // DV_E_FORMATETC for the same request.
  EXPECT_EQ(data->GetData(&text, &medium), plat::E_INVALIDARG);
  plat::ComPtr<plat::IEnumFORMATETC> formats;
  EXPECT_EQ(data->EnumFormatEtc(plat::DATADIR_SET, formats.Put()), plat::E_NOTIMPL);
  ASSERT_EQ(data->EnumFormatEtc(plat::DATADIR_GET, formats.Put()), plat::S_OK);
  // One slot more than there are formats, so that Next has to stop early: it returns S_FALSE and
  // reports 2 fetched.
  plat::FORMATETC got[3];
  std::uint32_t fetched = 0;
  EXPECT_EQ(formats->Next(3, got, &fetched), plat::S_FALSE);
  ASSERT_EQ(fetched, 2u);
  EXPECT_EQ(got[0].cfFormat, plat::CF_HDROP);
  EXPECT_EQ(got[1].cfFormat, loop);
  plat::FORMATETC canonical;
  // Set to a non-null value first, so that the null check below proves the call cleared the field.
  canonical.ptd = reinterpret_cast<void*>(1);
  EXPECT_EQ(data->GetCanonicalFormatEtc(&text, &canonical), plat::DATA_S_SAMEFORMATETC);
  EXPECT_EQ(canonical.ptd, nullptr);
}

// The wizard opens under the wait cursor, however the list came (a paste
// sends it with no drop target's cursor around it), and the cursor is the
// arrow again afterwards.
TEST_F(ShellTransferTest, TheWizardOpensUnderTheWaitCursor) {
  std::vector<plat::ui::CursorShape> cursors;
  // Replaces the maker installed by SetUp with one whose wizard also records the pointer's shape
  // while it is being shown.
  context_->SetImportWizardMaker([&] { return std::make_unique<NotingWizard>(opened_, &cursors); });
  (void)plat::ui::SetCursor(plat::ui::CursorShape::Arrow);
  context_->SetImportTargetName(u"Anna");
  // The list is sent in steps: begin, one call per item, then end. The target name is set
  // beforehand, and it is the name the wizard reports.
  EXPECT_EQ(context_->OnImportListEvent({}, kvshx::kImportListBegin), 1);
  auto item = std::make_unique<kvshx::CImportItem>();
  item->m_szTitle = u"Plage";
  EXPECT_EQ(context_->OnImportListEvent({}, kvshx::kImportListAddItem, std::move(item)), 1);
  (void)context_->OnImportListEvent({}, kvshx::kImportListEnd);
  EXPECT_EQ(opened_, (std::vector<std::string>{"Anna:1"}));
  // A single entry shows both that the wizard was shown once and that the wait cursor was already
  // set by then.
  EXPECT_EQ(cursors, (std::vector<plat::ui::CursorShape>{plat::ui::CursorShape::Wait}));
  EXPECT_EQ(plat::ui::GetCursor(), plat::ui::CursorShape::Arrow);
}

TEST_F(ShellTransferTest, DroppedFilesBecomeCopiesAndImportItemsForThePhone) {
  const std::filesystem::path photo = Source("Plage.jpg", "jpeg bytes");
  // The mixed-case extension is deliberate: the item is expected to carry it in capitals, as
  // ".WAV", while the title "air" keeps its case.
  const std::filesystem::path tune = Source("air.WaV", "wave bytes!");
  std::filesystem::create_directories(sources_.path() / "album");
  plat::ComPtr<plat::IDropTarget> target = PhoneTarget();
  ASSERT_TRUE(target);
  // The folder stands between the two files to show that it is skipped without ending the drop or
  // shifting the items after it.
  auto* data = new DroppedFiles({photo.string(), (sources_.path() / "album").string(), tune.string()});
  std::uint32_t effect = plat::DROPEFFECT_COPY | plat::DROPEFFECT_MOVE;
  EXPECT_EQ(DragAndDrop(target.Get(), data, effect), plat::S_OK);
  // The source offered copy and move, but must be told copy alone, since a source told "move" may
  // delete its originals.
  EXPECT_EQ(effect, plat::DROPEFFECT_COPY);
  EXPECT_EQ(opened_, (std::vector<std::string>{"Anna:2"}));
  const kvshx::CImportList& list = context_->GetImportList();
  ASSERT_EQ(list.size(), 2u);
  // A counter of at least three hex digits, a hyphen, then the time in hex.
  const std::regex key("[0-9A-F]{3,}-[0-9A-F]+");
  struct ItemCase {
    const char* title;
    const char* extension;
    std::int32_t size;
    const char* content;
  };
  const ItemCase expected[] = {{"Plage", ".JPG", 10, "jpeg bytes"}, {"air", ".WAV", 11, "wave bytes!"}};
  std::set<std::u16string> keys;
  for (std::size_t i = 0; i < 2; ++i) {
    const kvshx::CImportItem& item = *list[i];
    SCOPED_TRACE(expected[i].title);
    EXPECT_EQ(plat::WideToUtf8(item.m_szTitle), expected[i].title);
    EXPECT_EQ(plat::WideToUtf8(item.m_szExtension), expected[i].extension);
    EXPECT_TRUE(std::regex_match(plat::WideToUtf8(item.m_szKey), key)) << plat::WideToUtf8(item.m_szKey);
    EXPECT_EQ(item.m_szSourceName, u"O" + item.m_szKey + item.m_szExtension);
    EXPECT_EQ(item.m_szWorkName, u"W" + item.m_szKey + item.m_szExtension);
    EXPECT_EQ(item.m_nFileSize, expected[i].size);
    EXPECT_EQ(item.m_nMaxTitleLength, 255);
    EXPECT_EQ(item.m_bAccepted, 0);
    EXPECT_EQ(item.m_nCategory, 0);
    EXPECT_EQ(item.m_fZoom, 1.0f);
    // The folder as it stands is a path of this system: the import
    // wizard's readers open the item's files by it.
    EXPECT_EQ(std::filesystem::path(plat::WideToUtf8(item.m_szFolder)), temp_ / "");
    // Both copies must hold the source's bytes unchanged.
    for (const std::u16string& name : {item.m_szSourceName, item.m_szWorkName}) {
      std::ifstream in(plat::WideToUtf8(item.m_szFolder + name), std::ios::binary);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), expected[i].content);
    }
    keys.insert(item.m_szKey);
  }
  EXPECT_EQ(keys.size(), 2u);
  // Two files with an "O" and a "W" copy each make 4.
  EXPECT_EQ(TempFiles().size(), 4u);  // the folder was not copied

  // The same file again through another target, within the same second: other names.
  plat::ComPtr<plat::IDropTarget> again = PhoneTarget();
  auto* same = new DroppedFiles({photo.string()});
  effect = plat::DROPEFFECT_COPY;
  EXPECT_EQ(DragAndDrop(again.Get(), same, effect), plat::S_OK);
  // The new drop replaces the earlier list instead of adding to it, which would have given 3
  // items.
  ASSERT_EQ(context_->GetImportList().size(), 1u);
  EXPECT_EQ(keys.count(context_->GetImportList()[0]->m_szKey), 0u);
  // The 4 earlier copies are still there, and the new file adds 2.
  EXPECT_EQ(TempFiles().size(), 6u);
  data->Release();
  same->Release();
}

TEST_F(ShellTransferTest, RefusedDrops) {
  const std::filesystem::path photo = Source("photo.jpg", "jpeg");
  std::filesystem::create_directories(sources_.path() / "album");
  // One drop that must be turned away: the paths, whether the source has a file list, the effect
  // it offers, and whether a synchronisation is running meanwhile.
  struct RefusalCase {
    const char* what;
    std::vector<std::string> paths;
    bool files;
    std::uint32_t offered;
    bool synchronising;
    plat::HRESULT result;
  };
  const std::vector<RefusalCase> cases = {
      {"a folder alone", {(sources_.path() / "album").string()}, true, plat::DROPEFFECT_COPY, false, plat::E_FAIL},
      {"a name without its folder", {"photo.jpg"}, true, plat::DROPEFFECT_COPY, false, plat::E_FAIL},
      {"a file that is not there", {(sources_.path() / "gone.jpg").string()}, true, plat::DROPEFFECT_COPY, false,
       plat::E_FAIL},
      {"a source that only moves", {photo.string()}, true, plat::DROPEFFECT_MOVE, false, plat::E_FAIL},
      {"data without files", {}, false, plat::DROPEFFECT_COPY, false, plat::E_FAIL},
      {"during a synchronisation", {photo.string()}, true, plat::DROPEFFECT_COPY, true, plat::E_FAIL},
  };
  // All the rows share this one target, so anything a refused drop left behind in it would show up
  // in the next row.
  plat::ComPtr<plat::IDropTarget> target = PhoneTarget();
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.what);
    context_->put_SynchroRunning(c.synchronising);
    auto* data = new DroppedFiles(c.paths, c.files);
    std::uint32_t effect = c.offered;
    EXPECT_EQ(DragAndDrop(target.Get(), data, effect), c.result);
    if (c.result != plat::S_OK) EXPECT_EQ(effect, plat::DROPEFFECT_NONE);
    data->Release();
    EXPECT_TRUE(context_->GetImportList().empty());
    EXPECT_TRUE(opened_.empty());  // no wizard
    EXPECT_TRUE(TempFiles().empty());
  }
  // The last row leaves the flag set, and the drags below would be refused because of it.
  context_->put_SynchroRunning(false);
  {
    // A file there while dragged and gone at the drop: nothing taken, and the
    // source is not told "copy".
    const std::filesystem::path brief = Source("brief.jpg", "jpeg");
    auto* data = new DroppedFiles({brief.string()});
    std::uint32_t effect = plat::DROPEFFECT_COPY;
    // The steps are called one by one here because the file has to vanish between entering and
    // dropping, which DragAndDrop leaves no room for.
    ASSERT_EQ(target->DragEnter(data, plat::MK_LBUTTON, {5, 5}, &effect), plat::S_OK);
    EXPECT_EQ(effect, plat::DROPEFFECT_COPY);
    std::filesystem::remove(brief);
    effect = plat::DROPEFFECT_COPY;
    // The drop itself still succeeds, so the effect is the only sign to the source that nothing
    // was taken.
    EXPECT_EQ(target->Drop(data, 0, {6, 6}, &effect), plat::S_OK);
    EXPECT_EQ(effect, plat::DROPEFFECT_NONE);
    EXPECT_TRUE(TempFiles().empty());
    data->Release();
  }
  // Leaving clears what entering found.
  auto* data = new DroppedFiles({photo.string()});
  std::uint32_t effect = plat::DROPEFFECT_COPY;
  EXPECT_EQ(target->DragEnter(data, plat::MK_LBUTTON, {1, 1}, &effect), plat::S_OK);
  EXPECT_EQ(effect, plat::DROPEFFECT_COPY);
  EXPECT_EQ(target->DragLeave(), plat::S_OK);
  effect = plat::DROPEFFECT_COPY;
  // The same data is handed over again, yet without a new DragEnter the target has no files to
  // take and fails.
  EXPECT_EQ(target->Drop(data, 0, {1, 1}, &effect), plat::E_FAIL);
  data->Release();
}

TEST_F(ShellTransferTest, AFailedWorkingCopyLeavesNoOriginalBehind) {
  const std::filesystem::path photo = Source("photo.jpg", "jpeg");
  // The next key's working copy cannot be written: a folder stands at its
  // name (for this second and the next, the key's time being either).
  const std::string last = plat::WideToUtf8(kvshx::GenerateUniqueKey());
  // The key is split at its hyphen and both halves are read as hex. After a key "01F-5A" the
  // counter is 31 and the time 0x5A, so the next key begins with 020 and the folders made below
  // are "W020-5A.JPG" and "W020-5B.JPG".
  const unsigned counter = std::stoul(last.substr(0, last.find('-')), nullptr, 16);
  const unsigned seconds = std::stoul(last.substr(last.find('-') + 1), nullptr, 16);
  for (unsigned t : {seconds, seconds + 1}) {
    char name[64];
    // This must match the name the drop will build, three-digit padding and capital extension
    // included. Otherwise the folder would block nothing and the copy would succeed.
    std::snprintf(name, sizeof name, "W%03X-%X.JPG", counter + 1, t);
    std::filesystem::create_directories(temp_ / name);
  }
  plat::ComPtr<plat::IDropTarget> target = PhoneTarget();
  auto* data = new DroppedFiles({photo.string()});
  std::uint32_t effect = plat::DROPEFFECT_COPY;
  // As with a file that vanished, a copy that fails doesn't make the drop fail; the file is just
  // missing from the import list.
  EXPECT_EQ(DragAndDrop(target.Get(), data, effect), plat::S_OK);
  data->Release();
  EXPECT_TRUE(context_->GetImportList().empty());
  // The two blocking folders are listed here as well, and they are the "W" names this allows.
  for (const std::string& name : TempFiles()) EXPECT_EQ(name.front(), 'W') << name;  // no "O" copy stayed
}

TEST_F(ShellTransferTest, AtMostAHundredFilesAndTheUserIsTold) {
  std::vector<std::string> paths;
  // Three more than the limit, so a list of 100 shows that the rest was cut off and the drop not
  // refused.
  for (int i = 0; i < 103; ++i) paths.push_back(Source("f" + std::to_string(i) + ".jpg", "x").string());
  plat::ComPtr<plat::IDropTarget> target = PhoneTarget();
  auto* data = new DroppedFiles(paths);
  std::uint32_t effect = plat::DROPEFFECT_COPY;
  // The answer is queued in advance because the box appears inside Drop, before control returns to
  // the test.
  ui_.AnswerNextMessageBox(plat::ui::IDOK);
  // The warning comes with the pointer as it was before the drop.
  const plat::ui::CursorShape before = plat::ui::GetCursor();
  EXPECT_EQ(DragAndDrop(target.Get(), data, effect), plat::S_OK);
  EXPECT_EQ(plat::ui::GetCursor(), before);
  data->Release();
  EXPECT_EQ(context_->GetImportList().size(), 100u);
  EXPECT_EQ(opened_, (std::vector<std::string>{"Anna:100"}));
  // One warning for the whole drop, not one for each of the three files left out.
  ASSERT_EQ(ui_.MessageBoxes().size(), 1u);
  EXPECT_NE(ui_.MessageBoxes()[0].text.find("plus de 100 fichiers"), std::string::npos) << ui_.MessageBoxes()[0].text;
}

TEST(DropSourceTest, TheDragGoesOnWhileTheButtonIsDown) {
  auto* source = new kvshx::CDropSource;
  EXPECT_EQ(source->QueryContinueDrag(false, plat::MK_LBUTTON), plat::S_OK);
  EXPECT_EQ(source->QueryContinueDrag(false, 0), plat::DRAGDROP_S_DROP);
  // Escape cancels even though the button is still held, so it takes precedence over the button's
  // state.
  EXPECT_EQ(source->QueryContinueDrag(true, plat::MK_LBUTTON), plat::DRAGDROP_S_CANCEL);
  EXPECT_EQ(source->GiveFeedback(plat::DROPEFFECT_COPY), plat::DRAGDROP_S_USEDEFAULTCURSORS);
  source->Release();
}

}  // namespace
