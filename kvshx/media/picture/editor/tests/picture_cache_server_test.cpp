// The picture pane end to end over the real cache server: the application
// context started with the cache client over the Kvc functions (the
// server registered and made through the component model), a phone added
// with its model driver's record from the device library, a picture in its
// repository; the pane opens it, the user turns it and fits the frame, the
// save writes the three files PIL reads and the record the server keeps,
// and a new pane reopens the picture with the stored view.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "cache/kvcachc/CacheClient.h"
#include "kvcomml/KvsExports.h"
#include "kvshx/media/picture/editor/Pictures.h"
#include "kvshx/media/picture/editor/tests/EditorTestUi.h"
#include "kvshx/media/picture/editor/tests/PaneHostFakes.h"
#include "kvshx/shell/DeviceCaps.h"
#include "kvshx/shell/KvcCacheClient.h"
#include "kvshx/shell/ShellFiles.h"
#include "kvshx/shell/tests/ShellTestHost.h"
#include "platform/com/Bstr.h"
#include "platform/com/InprocServer.h"
#include "platform/com/Unknown.h"
#include "platform/library/Library.h"
#include "platform/messages/Messages.h"
#include "platform/messages/WindowState.h"
#include "platform/text/Unicode.h"
#include "testing/OracleProcess.h"

namespace {

// Takes over the string: the characters are copied by their stored length, then the BSTR is freed,
// so callers must not use or free it afterwards. A null BSTR gives an empty text.
std::u16string ServerText(plat::BSTR text) {
  std::u16string out = text != nullptr ? std::u16string(text, plat::SysStringLen(text)) : std::u16string();
  plat::SysFreeString(text);
  return out;
}

// Describes an image file as PIL sees it in one line: format, mode, width, height, horizontal dpi
// ("-" when the file has none) and, for palette pictures, whether 256 colours suffice. A JPEG
// gives "JPEG RGB 600 800 96", a GIF "GIF P 240 320 - True". When Python fails, the result starts
// with "error: ", so a comparison fails and shows the reason.
std::string ServerPil(const std::filesystem::path& file, const std::filesystem::path& scratch) {
  const auto run = nuvtest::RunOracle(
      {"/usr/bin/python3", "-c",
       "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
       "c = '' if im.mode != 'P' else ' ' + str(len(im.getcolors(256)) <= 256)\n"
       "print(im.format, im.mode, im.size[0], im.size[1], str(im.info.get('dpi', ('-',))[0]) + c)",
       file.string()},
      scratch);
  std::string out = run.out;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return run.exitCode == 0 ? out : "error: " + run.err;
}

// A phone whose pictures go up to 1280 × 1024, JPEG by default, 240 × 320 screen.
std::unique_ptr<KvsDrvInfoRecord> ServerPhoneDriver() {
  auto d = std::make_unique<KvsDrvInfoRecord>();
  // Everything not set below must read as zero, including the last byte of each Extension, which
  // the strncpy below leaves alone and which ends the text.
  std::memset(d.get(), 0, sizeof(KvsDrvInfoRecord));
  d->cbSize = sizeof(KvsDrvInfoRecord);
  // The screen is given by its edges: 270 - 30 = 240 wide and 380 - 60 = 320 high, the size the
  // preview file is checked against.
  d->ScreenLeft = 30;
  d->ScreenTop = 60;
  d->ScreenRight = 270;
  d->ScreenBottom = 380;
  d->SizeCount = 2;
  d->SizeWidths[0] = 240, d->SizeHeights[0] = 320;
  d->SizeWidths[1] = 1280, d->SizeHeights[1] = 1024;
  d->SizeIndexes[3] = 1;
  d->FormatCount = 2;
  const char* extensions[] = {".JPG;.JPEG", ".GIF"};
  for (int i = 0; i < 2; ++i) {
    KvsFormatRecord& f = d->Formats[i];
    f.FormatId = i == 0 ? 100 : 104;
    f.Category = 1;
    std::strncpy(f.Extension, extensions[i], sizeof f.Extension - 1);
    f.MaxBytes = 400000;
    f.MaxWidth = 1280;
    f.MaxHeight = 1024;
    f.IsDefault = i == 0 ? 1 : 0;
    f.Convertible = 1;
  }
  return d;
}

// Holds what one test needs: the started application context, a device library session, the phone
// in the cache and the last picture added. AddServerPicture() fills the picture members and
// Selection() turns them into the notification that a pane opens, so the first must run before the
// second.
class PictureCacheServerTest : public kvshxtest::ShellHostFixture {
 protected:
  // The order matters: the server is registered before the context starts the cache, the cache
  // root exists before a device is added to it, and NewDevice needs an open session with a driver
  // found in it. Each ASSERT stops the set-up, and the test body is then skipped.
  void SetUp() override {
    ShellHostFixture::SetUp();
    (void)kvshxtest::EditorTestUi();
    plat::Library server;
    ASSERT_TRUE(server.Load(KVCACHS_LIBRARY_PATH));
    const auto registerServer = server.EntryAs<plat::DllRegisterServerProc>("DllRegisterServer");
    ASSERT_NE(registerServer, nullptr);
    ASSERT_EQ(registerServer(), plat::S_OK);
    Install();
    kvshx::ModuleHost host;
    host.comm = &comm_;
    host.cache = &client_;
    ASSERT_TRUE(kvshx::ModuleAttach(host));
    context_ = kvshx::CAppDatas::PeekInstance();
    ASSERT_TRUE(context_->InitCache()) << context_->get_LastErrorId();

    // The phone's repository, its categories from the device library's driver.
    KvsErrorRecord error{};
    // The record carries its own size, set before it is handed to the library.
    error.cbSize = sizeof error;
    ASSERT_TRUE(KvsInit(nullptr, &error));
    session_ = KvsInitSession(&error);
    ASSERT_NE(session_, 0u);
    const unsigned driver = KvsFindDriver(session_, "MARVO", "M09 GPRS", &error);
    ASSERT_NE(driver, 0u);
    plat::ComPtr<kvcache::IRootRepository> root;
    ASSERT_TRUE(::KvcGetCachePtr(context_->get_CacheRoot(), root.Put()));
    plat::BSTR texts[] = {plat::SysAllocString(u"351234567890123"), plat::SysAllocString(u"MARVO"),
                          plat::SysAllocString(u"M09 GPRS"), plat::SysAllocString(u"My phone")};
    plat::VARIANT_BOOL added = plat::VARIANT_FALSE;
    // An EXPECT, so that the four strings are still freed when the call fails. The call's status
    // and the `added` flag are separate results, and both must be good.
    EXPECT_EQ(root->NewDevice(texts[0], texts[1], texts[2], texts[3], session_, driver, &added), plat::S_OK);
    for (plat::BSTR t : texts) plat::SysFreeString(t);
    ASSERT_EQ(added, plat::VARIANT_TRUE);
    // The device is found by the display name it was just given, the same name that Selection()
    // and the lookup below use.
    ASSERT_TRUE(::KvcGetDevicePtr(context_->get_CacheRoot(), "My phone", device_.Put()));

    // The pane's view of the phone comes from the hand-made record, while the device in the cache
    // was made with the library's M09 driver. A test can therefore change phone_ without touching
    // the repository.
    driver_ = ServerPhoneDriver();
    phone_.FillFromDriver(*driver_);
    // The lookup hands out the address of phone_ and captures this fixture, so it must be taken
    // out again before the fixture goes. Other names find no device.
    previous_ = kvshx::SetDeviceLookup(
        [this](std::u16string_view name) -> const kvshx::CDevice* { return name == u"My phone" ? &phone_ : nullptr; });
  }
  // Undoes the set-up backwards: the lookup first, then the repository pointers while the module
  // is still attached, then the session before the library it belongs to. GoogleTest also runs
  // this after a failed SetUp.
  void TearDown() override {
    kvshx::SetDeviceLookup(previous_);
    object_.Reset();
    device_.Reset();
    kvshx::ModuleDetach();
    KvsErrorRecord error{};
    error.cbSize = sizeof error;
    // Zero means that the set-up stopped before a session was opened.
    if (session_ != 0) KvsTerminateSession(session_, &error);
    KvsDispose();
    ShellHostFixture::TearDown();
  }

  // A picture of the phone in the cache: the record and its work file, a PIL photo.
  void AddServerPicture(const std::u16string& objectId, std::uint32_t syncState, const std::u16string& extension = u".jpg",
                        const char* pilFormat = "JPEG", int width = 800, int height = 600) {
    // The picture members are overwritten with each call, so Selection() describes the last
    // picture added.
    id_ = objectId;
    screenName_ = u"photo" + extension;
    plat::BSTR id = plat::SysAllocString(objectId.c_str()), name = plat::SysAllocString(u"photo"),
               ext = plat::SysAllocString(extension.c_str());
    ASSERT_EQ(device_->AddMultimediaObject(id, name, ext, 1, 1000, object_.Put()), plat::S_OK);
    for (plat::BSTR t : {id, name, ext}) plat::SysFreeString(t);
    ASSERT_TRUE(object_);
    ASSERT_EQ(object_->put_SyncState(syncState), plat::S_OK);
    plat::BSTR text = nullptr;
    // One variable serves three calls because ServerText() frees each string before the next is
    // fetched.
    ASSERT_EQ(object_->get_WorkFileFullPath(&text), plat::S_OK);
    workText_ = ServerText(text);
    ASSERT_EQ(object_->get_TransferedFileName(&text), plat::S_OK);
    transferredName_ = ServerText(text);
    ASSERT_EQ(object_->get_TransferedPreviewFileFullPath(&text), plat::S_OK);
    previewText_ = ServerText(text);
    ASSERT_FALSE(workText_.empty());
    work_ = kvshx::ShellPath(workText_);
    // PIL does not make missing directories when it saves, so the work file's folder must exist
    // first.
    std::filesystem::create_directories(work_.parent_path());
    // Red grows to the right, green downwards and blue along the diagonal. The quality option is
    // passed for JPEG alone.
    const auto run = nuvtest::RunOracle(
        {"/usr/bin/python3", "-c",
         "import sys\nfrom PIL import Image\nw, h = int(sys.argv[3]), int(sys.argv[4])\nim = Image.new('RGB', (w, h))\n"
         "im.putdata([(x * 255 // w, y * 255 // h, (x + y) % 256) for y in range(h) for x in range(w)])\n"
         "im.save(sys.argv[1], sys.argv[2], **({'quality': 60} if sys.argv[2] == 'JPEG' else {}))",
         work_.string(), pilFormat, std::to_string(width), std::to_string(height)},
        dataRoot());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    plat::VARIANT_BOOL saved = plat::VARIANT_FALSE;
    ASSERT_EQ(device_->UpdateConfig(&saved), plat::S_OK);
  }
  // The texts go by position: work file path, transferred file name, preview path, object id,
  // device name, screen name. The device name must be the one the lookup answers to.
  kvshx::CViewNotification Selection() const {
    kvshx::CViewNotification n;
    n.m_Texts = {workText_, transferredName_, previewText_, id_, u"My phone", screenName_};
    n.m_nCode = kvshx::CPictures::kNotifySelect;
    return n;
  }

  kvshx::CKvcCacheClient client_;
  // Borrowed from the module, not owned here: it is fetched with PeekInstance() after
  // ModuleAttach().
  kvshx::CAppDatas* context_ = nullptr;
  unsigned session_ = 0;
  plat::ComPtr<kvcache::IDeviceRepository> device_;
  plat::ComPtr<kvcache::IMultimediaObjectRepository> object_;
  std::unique_ptr<KvsDrvInfoRecord> driver_;
  kvshx::CDevice phone_;
  kvshx::DeviceLookup previous_;
  std::u16string id_, workText_, transferredName_, previewText_, screenName_;
  std::filesystem::path work_;
};

TEST_F(PictureCacheServerTest, APictureOfTheCacheIsOpenedEditedSavedAndReopenedWithItsView) {
  // `cacheBits` is a mask whose bits must be set after the save, whatever other bits are there;
  // `syncAfter` must match exactly.
  struct ServerCase {
    const char* name;
    const char16_t* id;
    std::uint32_t syncBefore;
    std::uint32_t cacheBits, syncAfter;
  };
  const ServerCase cases[] = {
      {"cached: marked modified", u"OID7", 0, kvshx::kCacheStateModified, 0},
      {"archived: back to TO_SYNC and NEW", u"OID8", kvshx::kSyncStateArchived, kvshx::kCacheStateNew,
       kvshx::kSyncStateToSync},
  };
  for (const ServerCase& c : cases) {
    SCOPED_TRACE(c.name);
    AddServerPicture(c.id, c.syncBefore);
    kvshxtest::FakeViewHost host;
    // Kept outside the pane's scope, because the files, the record and the second pane are
    // compared with these values after the first pane is gone.
    int frameW = 0, frameH = 0;
    double zoom = 0;
    {
      kvshx::CPictures pane(&host, 0);
      pane.SetEditWindowSize(560, 300);
      host.Notify(Selection());
      ASSERT_TRUE(pane.IsPictureShown());
      ASSERT_TRUE(pane.IsEditable()) << plat::WideToUtf8(workText_);
      EXPECT_EQ(pane.IsArchived(), c.syncBefore != 0);
      // The turn makes the 800 × 600 photo 600 × 800, which the work file shows after the save.
      pane.RotateRight();
      pane.ToggleAutoFit();
      pane.SetZoomLevel(6);  // 0.5
      // The frame size follows from the fitting, so it is read back rather than assumed, and cut
      // to whole pixels as files and record hold it.
      frameW = int(pane.GetCanvas().GetFrame().GetWidth());
      frameH = int(pane.GetCanvas().GetFrame().GetHeight());
      zoom = pane.GetZoomValue();
      ASSERT_EQ(pane.Save_Picture(true, false, true), 1);
      EXPECT_EQ(host.cacheErrors, 0);
      pane.SetModified(false, false);
    }
    // The server gives a bare name for this file; it lies in the work file's folder.
    const std::filesystem::path transferred = work_.parent_path() / plat::WideToUtf8(transferredName_);
    // The work file keeps the whole turned picture, while the transferred file has just the
    // frame's size.
    EXPECT_EQ(ServerPil(work_, dataRoot()), "JPEG RGB 600 800 96");
    EXPECT_EQ(ServerPil(transferred, dataRoot()),
              "JPEG RGB " + std::to_string(frameW) + " " + std::to_string(frameH) + " 96");
    const std::string preview = ServerPil(kvshx::ShellPath(previewText_), dataRoot());
    // Two forms are accepted, both at the phone's 240 × 320 screen size: a JPEG with any
    // resolution, or a palette GIF without one.
    EXPECT_TRUE(preview.rfind("JPEG RGB 240 320", 0) == 0 || preview == "GIF P 240 320 - True") << preview;

    std::uint32_t state = 0, sync = 0, size = 0;
    ASSERT_EQ(object_->get_CacheState(&state), plat::S_OK);
    ASSERT_EQ(object_->get_SyncState(&sync), plat::S_OK);
    ASSERT_EQ(object_->get_FileSize(&size), plat::S_OK);
    EXPECT_EQ(state & c.cacheBits, c.cacheBits);
    EXPECT_EQ(sync, c.syncAfter);
    // The recorded size is that of the file sent to the phone, not of the work file.
    EXPECT_EQ(size, std::filesystem::file_size(transferred));
    plat::ComPtr<kvcache::IImageObjectProperties> view;
    ASSERT_EQ(object_->GetImageProperties(view.Put()), plat::S_OK);
    ASSERT_TRUE(view);
    double storedZoom = 0;
    std::uint32_t w = 0, h = 0;
    plat::VARIANT_BOOL extra = plat::VARIANT_FALSE;
    EXPECT_EQ(view->get_ZoomFactor(&storedZoom), plat::S_OK);
    EXPECT_EQ(view->get_SelectionSizeWidth(&w), plat::S_OK);
    EXPECT_EQ(view->get_SelectionSizeHeight(&h), plat::S_OK);
    EXPECT_EQ(view->IsExtraInfos(&extra), plat::S_OK);
    EXPECT_DOUBLE_EQ(storedZoom, zoom);
    EXPECT_EQ(w, std::uint32_t(frameW));
    EXPECT_EQ(h, std::uint32_t(frameH));
    EXPECT_EQ(extra, plat::VARIANT_TRUE);

    // Modified now: a new pane shows the stored view (once the record says
    // MODIFIED, as the next save of an archived picture would leave it).
    std::uint32_t marked = 0;
    ASSERT_EQ(object_->SetModified(&marked), plat::S_OK);
    kvshx::CPictures again(&host, 0);
    again.SetEditWindowSize(560, 300);
    host.Notify(Selection());
    EXPECT_FLOAT_EQ(again.GetZoomValue(), float(zoom));
    EXPECT_FLOAT_EQ(again.GetCanvas().GetFrame().GetWidth(), float(frameW));
    EXPECT_FLOAT_EQ(again.GetCanvas().GetFrame().GetHeight(), float(frameH));
  }
}

// GIF and PNG pictures of the phone, with the capabilities its model's
// driver gives. A model that lists both formats (M10) edits them like its
// JPEGs: turned and saved back in their own format, which PIL reads. One
// that lists neither (M09, whose pictures must become JPEGs) shows them
// without editing: with their own size (never another picture's, nor "0 x
// 0") and, over the preview, the reason.
TEST_F(PictureCacheServerTest, GifAndPngPicturesAreEditedInTheirOwnFormatWhereThePhoneTakesThem) {
  struct FormatCase {
    const char* model;
    const char16_t* id;
    const char16_t* extension;
    const char* pil;
    bool editable;
    const char* saved;
    const char* reason;  // shown over the preview; empty: none
  };
  // In English: "This phone takes this type of picture only once converted: it cannot be edited
  // here."
  const char* const converted =
      "Ce mobile ne prend ce type d'image qu'une fois convertie : elle ne peut pas être modifiée ici.";
  // The pictures are made 48 × 36. An editable one is turned and must be saved as 36 × 48; the
  // others must still be 48 × 36 in the work file.
  const FormatCase cases[] = {
      {"M10 GPRS", u"OIDG", u".gif", "GIF", true, "GIF P 36 48", ""},
      {"M10 GPRS", u"OIDP", u".png", "PNG", true, "PNG RGB 36 48", ""},
      {"M09 GPRS", u"OIDH", u".gif", "GIF", false, "GIF P 48 36", converted},
      {"M09 GPRS", u"OIDQ", u".png", "PNG", false, "PNG RGB 48 36", converted},
  };
  // One pane for all, with its window: each picture opens where the last one was shown.
  plat::EnsureMessageQueue();
  (void)plat::RegisterClass(plat::WindowClass{"PaneServerProbe", [](plat::WindowHandle, plat::MessageId, plat::WParam,
                                                                     plat::LParam) -> plat::LResult { return 0; },
                                              false});
  kvshxtest::FakeViewHost host;
  // The host has a real window here because the test asks whether the pane's message control is
  // visible.
  host.window = plat::CreateWindow("PaneServerProbe");
  // Declared before the pane, so it is destroyed after it: the window outlives the pane's use of
  // it, also when an ASSERT leaves the test early.
  struct WindowGone {
    plat::WindowHandle window;
    ~WindowGone() { plat::DestroyWindow(window); }
  } gone{host.window};
  kvshx::CPictures pane(&host, 0);
  pane.SetEditWindowSize(560, 300);
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + c.pil);
    KvsErrorRecord error{};
    error.cbSize = sizeof error;
    const unsigned driver = KvsFindDriver(session_, "MARVO", c.model, &error);
    ASSERT_NE(driver, 0u);
    // The hand-made record gives way to the library's own for this model. phone_ is refilled in
    // place, so the pointer the lookup returns stays valid.
    std::memset(driver_.get(), 0, sizeof(KvsDrvInfoRecord));
    driver_->cbSize = sizeof(KvsDrvInfoRecord);
    ASSERT_TRUE(KvsGetDriverInfo(session_, driver, driver_.get(), &error));
    phone_.FillFromDriver(*driver_);
    AddServerPicture(c.id, 0, c.extension, c.pil, 48, 36);
    host.Notify(Selection());
    ASSERT_TRUE(pane.IsPictureShown());
    EXPECT_EQ(pane.IsEditable(), c.editable);
    EXPECT_EQ(pane.GetEnableStates().rotateRight, c.editable);
    pane.UpdateStatusTexts(-1, -1);
    EXPECT_EQ(pane.GetPictureSizeText(), ": 48 x 36 ");
    const kvshx::NSWindowHandle message = pane.GetControlWindow(kvshx::CPictures::kMessageText);
    ASSERT_TRUE(bool(message));
    // Since the pane is reused, this also catches a message left over from the picture before.
    EXPECT_EQ(plat::IsWindowVisible(message), *c.reason != 0);
    if (*c.reason != 0) EXPECT_EQ(plat::WideToUtf8(pane.GetControlText(kvshx::CPictures::kMessageText)), c.reason);
    if (c.editable) {
      pane.RotateRight();
      ASSERT_EQ(pane.Save_Picture(true, false, true), 1);
      EXPECT_EQ(host.cacheErrors, 0);
      pane.SetModified(false, false);
    }
    // Compared by its beginning: the resolution and the colour flag that ServerPil() adds after
    // the size are left out.
    const std::string saved = ServerPil(work_, dataRoot());
    EXPECT_EQ(saved.substr(0, std::string(c.saved).size()), c.saved) << saved;
  }
}

}  // namespace
