// The application context's start and stop against the real cache library:
// the root file made once and readable by xmllint, the registry values of
// the first start, the order of the library calls, and the failures that
// must leave the context clean for the next try.
#include <gtest/gtest.h>

#include <fstream>

#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/DeviceUpdater.h"
#include "kvshx/shell/Module.h"
#include "kvshx/shell/RegistryAccess.h"
#include "kvshx/shell/tests/ShellTestHost.h"
#include "testing/OracleProcess.h"
#include "testing/TempDir.h"
#include "testing/uidriver/UiDriver.h"

namespace {

using kvshxtest::ShellHostFixture;

class AppStartTest : public ShellHostFixture {
 protected:
  AppStartTest() : ShellHostFixture(nuvtest::RegistryKind::Files) {}
  nuvtest::TempDir scratch_;

  // `regtool export` of the user's key, run as a separate process on the
  // hive files.
  std::string ExportUserKey() {
    const auto run = nuvtest::RunOracle({NUV_REGTOOL, "export", "HKEY_CURRENT_USER\\Software\\Velmoran"},
                                        scratch_.path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out;
  }
};

TEST_F(AppStartTest, FirstStartMakesTheRootOnceAndRecordsIt) {
  Install();
  kvshx::CAppDatas* context = Attach();
  ASSERT_TRUE(context->InitCache()) << context->get_LastErrorId();
  EXPECT_EQ(context->get_LastErrorId(), 0u);
  EXPECT_EQ(calls_.Take(), (std::vector<std::string>{"KvsInit", "KvsInitSession", "KvcInit", "KvcCreateRoot",
                                                     "KvcOpenCacheRoot"}));
  const std::filesystem::path rootFile = CacheFolder() / "CacheRoot.xml";
  ASSERT_TRUE(std::filesystem::exists(rootFile));
  const auto lint = nuvtest::RunOracle({NUV_XMLLINT, "--xpath", "string(/root/@temp-relpath)", rootFile.string()},
                                       scratch_.path());
  EXPECT_EQ(lint.exitCode, 0) << lint.err;
  EXPECT_EQ(lint.out, "temp\\\n");

  const std::string exported = ExportUserKey();
  EXPECT_NE(exported.find("\"Init\"=dword:1"), std::string::npos) << exported;
  const std::string appData =
      "\"AppData\"=sz:\"" + (dataRoot() / "user" / "data").string() + "\\\\Velmoran\\\\Multimedia\\\\\"";
  EXPECT_NE(exported.find(appData), std::string::npos) << exported;

  // The window classes, in the order the framework registers them.
  const std::vector<std::string> classes = RegisteredClasses();
  ASSERT_EQ(classes.size(), 15u);
  EXPECT_EQ(classes.front(), "Button_NSClass 32649 5 0");
  EXPECT_EQ(classes[9], "Splitter_NSClass 32645 15 1");
  EXPECT_EQ(classes.back(), "Panel_NSClass 32512 5 0");

  // A second try of the same context changes nothing.
  EXPECT_TRUE(context->InitCache());
  EXPECT_TRUE(calls_.Take().empty());

  ASSERT_TRUE(context->StartDetection());
  EXPECT_EQ(calls_.Take(), std::vector<std::string>{"KvsStartDetection"});
  kvshx::ModuleDetach();
  // Detection stops before anything else: no report may reach the detection object once it is gone.
  EXPECT_EQ(calls_.Take(), (std::vector<std::string>{"KvsStopDetection", "KvcCloseCacheRoot", "KvcDispose",
                                                     "KvsTerminateSession", "KvsDispose"}));
  EXPECT_EQ(RegisteredClasses().at(15), "-Splitter_NSClass");
}

TEST_F(AppStartTest, SecondProcessStartWritesNothing) {
  Install();
  ASSERT_TRUE(Attach()->InitCache());
  kvshx::ModuleDetach();
  const std::string before = ExportUserKey();
  ASSERT_TRUE(kvshx::RegWriteString(plat::HKeyCurrentUser, kvshx::kUserPathKey, "AppData", u"kept"));
  calls_.Take();

  ASSERT_TRUE(Attach()->InitCache());
  EXPECT_EQ(calls_.Take(), (std::vector<std::string>{"KvsInit", "KvsInitSession", "KvcInit", "KvcOpenCacheRoot"}));
  std::u16string appData;
  ASSERT_TRUE(kvshx::RegReadString(plat::HKeyCurrentUser, kvshx::kUserPathKey, "AppData", appData));
  EXPECT_EQ(appData, u"kept");
  EXPECT_NE(before.find("\"Init\"=dword:1"), std::string::npos);
}

// Each failure: the error id, the calls made and undone, and a context that
// is neither ready nor holding a session or a root.
TEST_F(AppStartTest, FailedStartsLeaveTheContextClean) {
  struct StartFailureCase {
    const char* name;
    std::function<void(kvshxtest::RecordingCommLibrary&, kvshxtest::CacheLibraryClient&, ShellHostFixture&)> arrange;
    std::uint32_t errorId;
    std::vector<std::string> calls;
  };
  const StartFailureCase cases[] = {
      {"no session",
       [](auto& comm, auto&, auto&) { comm.session = 0; },
       kvshx::kErrorInstallation,
       {"KvsInit", "KvsInitSession", "KvcDispose", "KvsDispose"}},
      {"communication library refuses",
       [](auto& comm, auto&, auto&) { comm.initOk = false; },
       kvshx::kErrorInstallation,
       {"KvsInit", "KvcDispose", "KvsDispose"}},
      {"cache root cannot be made",
       [](auto&, auto& cache, auto&) { cache.createOk = false; },
       kvshx::kErrorCacheFolder,
       {"KvsInit", "KvsInitSession", "KvcInit", "KvcCreateRoot", "KvcDispose", "KvsStopDetection",
        "KvsTerminateSession", "KvsDispose"}},
  };
  for (const StartFailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    Install();
    comm_.initOk = true;
    comm_.session = 7;
    cache_.createOk = true;
    c.arrange(comm_, cache_, *this);
    kvshx::CAppDatas* context = Attach();
    EXPECT_FALSE(context->InitCache());
    EXPECT_EQ(context->get_LastErrorId(), c.errorId);
    EXPECT_FALSE(context->IsCacheReady());
    EXPECT_EQ(context->get_Session(), 0u);
    EXPECT_EQ(context->get_CacheRoot(), 0u);
    EXPECT_FALSE(context->StartDetection());
    EXPECT_EQ(calls_.Take(), c.calls);
    for (const std::string& entry : RegisteredClasses()) EXPECT_EQ(entry.front(), '-') << entry;
    // The libraries were stopped already: detaching stops nothing twice.
    kvshx::ModuleDetach();
    EXPECT_TRUE(calls_.Take().empty());
  }
}

TEST_F(AppStartTest, UnwritableCacheFolderGives9014) {
  Install();
  // Where the maker's folder belongs lies a file: no cache folder can be made.
  const std::filesystem::path maker = dataRoot() / "user" / "data" / "Velmoran";
  std::filesystem::create_directories(maker.parent_path());
  std::ofstream(maker) << "not a folder";
  kvshx::CAppDatas* context = Attach();
  EXPECT_FALSE(context->InitCache());
  EXPECT_EQ(context->get_LastErrorId(), kvshx::kErrorCacheFolder);
  EXPECT_EQ(context->get_CacheRoot(), 0u);
  std::filesystem::remove(maker);
  // Once the folder can be written, the next try starts.
  EXPECT_TRUE(context->InitCache());
  EXPECT_EQ(context->get_LastErrorId(), 0u);
}

// A root file that is there but cannot be read (cut off by a power cut,
// damaged, of another version) is set aside: the cache comes back from
// what is left (here no phone's folder), or a fresh root is made for a
// file of another version; the extension starts, and the old file is kept
// beside it.
TEST_F(AppStartTest, AnUnreadableRootFileIsSetAsideAndTheCacheStartsAfresh) {
  const std::string cases[] = {"<root protocol-ver=\"0.1\"", "", "<root protocol-ver=\"9.9\"/>"};
  for (const std::string& content : cases) {
    SCOPED_TRACE(content);
    Install();
    const std::filesystem::path rootFile = CacheFolder() / "CacheRoot.xml";
    std::filesystem::remove_all(CacheFolder());
    std::filesystem::create_directories(CacheFolder());
    std::ofstream(rootFile, std::ios::binary) << content;
    kvshx::CAppDatas* context = Attach();
    ASSERT_TRUE(context->InitCache()) << context->get_LastErrorId();
    EXPECT_EQ(context->get_LastErrorId(), 0u);
    EXPECT_NE(context->get_CacheRoot(), 0u);
    EXPECT_EQ(nuvtest::ReadWholeFile(CacheFolder() / "CacheRoot.xml.unreadable"), content);
    const auto lint = nuvtest::RunOracle({NUV_XMLLINT, "--xpath", "string(/root/@protocol-ver)", rootFile.string()},
                                         scratch_.path());
    EXPECT_EQ(lint.exitCode, 0) << lint.err;
    EXPECT_EQ(lint.out, "0.1\n");
    kvshx::ModuleDetach();
    // The next start opens the new root at once.
    ASSERT_TRUE(Attach()->InitCache());
    EXPECT_FALSE(std::filesystem::exists(CacheFolder() / "CacheRoot.xml.unreadable-1"));
    kvshx::ModuleDetach();
    calls_.Take();
  }
}

// A root file of another version is set aside and a fresh root made; the
// phones whose folders lie below it are listed again (named by their serial
// number until the user renames them), with their objects: never offered as
// new beside their own folders.
TEST_F(AppStartTest, ARootOfAnotherVersionGivesBackThePhonesOfItsFolders) {
  Install();
  const std::filesystem::path folder = CacheFolder() / "00A-1";
  std::filesystem::create_directories(folder);
  const std::string oldRoot = "<root protocol-ver=\"9.9\"><phone serial=\"351234567890123\"/></root>";
  std::ofstream(CacheFolder() / "CacheRoot.xml", std::ios::binary) << oldRoot;
  std::ofstream(folder / "351234567890123.dev", std::ios::binary)
      << "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<object-list protocol-ver=\"0.1\"><object ID=\"p1\" "
         "category=\"Pictures\"><file-info extension=\"jpg\" orginal-filename=\"O-00B-2.jpg\" "
         "screen-name=\"holiday\"/></object></object-list>";
  std::ofstream(folder / "O-00B-2.jpg", std::ios::binary) << "a picture only the PC has";
  kvshx::CAppDatas* context = Attach();
  ASSERT_TRUE(context->InitCache()) << context->get_LastErrorId();
  EXPECT_EQ(nuvtest::ReadWholeFile(CacheFolder() / "CacheRoot.xml.unreadable"), oldRoot);
  ASSERT_NE(context->GetDeviceUpdater()->GetDeviceByIMEI(u"351234567890123"), nullptr);
  EXPECT_EQ(context->GetDeviceUpdater()->DeviceCount(), 1u);
  std::shared_ptr<kvshx::IDeviceRepositoryLink> phone =
      context->GetCacheClient()->KvcGetDevicePtr(context->get_CacheRoot(), "351234567890123");
  ASSERT_NE(phone, nullptr);
  EXPECT_NE(phone->GetObjectByOID(u"p1"), nullptr);
  phone.reset();
  const auto lint = nuvtest::RunOracle(
      {NUV_XMLLINT, "--xpath", "string(//device/@repository-path)", (CacheFolder() / "CacheRoot.xml").string()},
      scratch_.path());
  EXPECT_EQ(lint.exitCode, 0) << lint.err;
  EXPECT_EQ(lint.out, "00A-1\\\n");
  EXPECT_EQ(nuvtest::ReadWholeFile(folder / "O-00B-2.jpg"), "a picture only the PC has");
  kvshx::ModuleDetach();
}

// A phone whose device file was cut short, with no copy of it left: the
// cache keeps its repository and sets aside the files it can no longer
// list; the start tells the user once which phone and where they are.
TEST_F(AppStartTest, FilesSetAsideByTheCacheAreToldOnce) {
  Install();
  const std::filesystem::path folder = CacheFolder() / "00A-1";
  std::filesystem::create_directories(folder);
  std::ofstream(CacheFolder() / "CacheRoot.xml", std::ios::binary)
      << "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<root protocol-ver=\"0.1\" temp-relpath=\"temp\\\">"
         "<device imei=\"351234567890123\" model=\"M09\" manufacturer=\"MARVO\" config-file=\"351234567890123.dev\" "
         "repository-path=\"00A-1\\\" screen-name=\"Mon M09\"><disp-categories><disp-category value=\"Pictures\" "
         "sync-point=\"\" last-sync-date=\"0\"/></disp-categories></device></root>";
  std::ofstream(folder / "351234567890123.dev", std::ios::binary) << "<?xml version=\"1.0\"?>\r\n<object-list protoc";
  std::ofstream(folder / "O-00B-2.jpg", std::ios::binary) << "a picture only the PC has";
  nuvtest::UiDriver ui;
  ui.AnswerNextMessageBox(plat::ui::IDOK);
  kvshx::CAppDatas* context = Attach();
  ASSERT_TRUE(context->InitCache()) << context->get_LastErrorId();
  ASSERT_EQ(ui.MessageBoxes().size(), 1u);
  const std::string text = ui.MessageBoxes()[0].text;
  EXPECT_NE(text.find("« Mon M09 »"), std::string::npos) << text;
  const std::size_t at = text.find(":\n");
  ASSERT_NE(at, std::string::npos) << text;
  const std::filesystem::path aside(text.substr(at + 2));
  EXPECT_EQ(aside.parent_path(), CacheFolder() / "set-aside") << text;
  EXPECT_EQ(nuvtest::ReadWholeFile(aside / "O-00B-2.jpg"), "a picture only the PC has");
  // The phone is still the one repository, in its own folder.
  EXPECT_NE(context->GetDeviceUpdater()->GetDeviceByIMEI(u"351234567890123"), nullptr);
  EXPECT_EQ(context->GetDeviceUpdater()->DeviceCount(), 1u);
  kvshx::ModuleDetach();
  ASSERT_TRUE(Attach()->InitCache());
  EXPECT_EQ(ui.MessageBoxes().size(), 1u);
  kvshx::ModuleDetach();
}

TEST_F(AppStartTest, DetectionThatCannotStartGives9007AndStaysReady) {
  Install();
  comm_.detectionOk = false;
  kvshx::CAppDatas* context = Attach();
  ASSERT_TRUE(context->InitCache());
  EXPECT_FALSE(context->StartDetection());
  EXPECT_EQ(context->get_LastErrorId(), kvshx::kErrorInstallation);
  EXPECT_TRUE(context->IsCacheReady());
}

TEST_F(AppStartTest, MissingPictureShowsOneBoxAndKeepsTheOthers) {
  Install({u"teskor.png"});
  nuvtest::UiDriver ui;
  ui.AnswerNextMessageBox(plat::ui::IDOK);
  kvshx::CAppDatas* context = Attach();
  ASSERT_TRUE(context->InitCache());
  EXPECT_TRUE(context->InitGDIPlus());
  ASSERT_EQ(ui.MessageBoxes().size(), 1u);
  EXPECT_EQ(ui.MessageBoxes()[0].caption, "Dravinsel Multimedia");
  EXPECT_EQ(ui.MessageBoxes()[0].text,
            "Attention !\nSuite à un problème d'installation, quelques ressources sont manquantes.\n"
            "Veuillez le ré-installer !");
  EXPECT_TRUE(ui.MessageBoxes()[0].topmost);
  EXPECT_EQ(context->get_LastErrorId(), kvshx::kErrorMissingResources);
  EXPECT_FALSE(context->AreImagesLoaded());
  EXPECT_EQ(context->GetInterfaceImage(u"teskor.png"), nullptr);
  EXPECT_NE(context->GetInterfaceImage(u"oem.png"), nullptr);
  // The two slots of "bandbas.png" hold pictures of their own.
  EXPECT_NE(context->GetInterfaceImageAt(5), context->GetInterfaceImageAt(6));
  EXPECT_NE(context->GetInterfaceImageAt(6), nullptr);
  // Asking again loads nothing a second time and shows no second box.
  EXPECT_TRUE(context->InitGDIPlus());
  EXPECT_EQ(ui.MessageBoxes().size(), 1u);
}

TEST_F(AppStartTest, AllPicturesLoaded) {
  Install();
  kvshx::CAppDatas* context = Attach();
  ASSERT_TRUE(context->InitCache());
  EXPECT_TRUE(context->InitGDIPlus());
  EXPECT_TRUE(context->AreImagesLoaded());
  for (int slot = 0; slot < kvshx::kInterfaceImageCount; ++slot) {
    ASSERT_NE(context->GetInterfaceImageAt(slot), nullptr) << slot;
    EXPECT_EQ(context->GetInterfaceImageAt(slot)->Width(), 24u);
  }
  EXPECT_EQ(context->get_LastErrorId(), 0u);
}

TEST_F(AppStartTest, IconListsHoldEveryIconInItsPlace) {
  kvshx::CAppDatas* context = Attach();
  EXPECT_EQ(context->SmallIcons().Count(), 28);
  EXPECT_EQ(context->LargeIcons().Count(), 28);
  EXPECT_EQ(context->SmallIcons().width(), 16u);
  EXPECT_EQ(context->LargeIcons().width(), 32u);
  // The header marks: two 8 x 8 cells, the magenta background transparent.
  ASSERT_EQ(context->StateImages().Count(), 2);
  EXPECT_EQ(context->StateImages().Image(0)->PixelArgb(0, 0) >> 24, 0u);
  EXPECT_EQ(context->StateImages().Image(0)->PixelArgb(3, 5), 0xFF404040u);
}

}  // namespace
