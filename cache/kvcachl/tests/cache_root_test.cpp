// The cache root: the root file made, read and changed, phones added and
// removed, and the paths and identities a root file or a phone may carry.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "cache/kvcachl/CacheManager.h"
#include "cache/kvcachl/CacheXml.h"
#include "cache/kvcachl/CommonDefs.h"
#include "cache/kvcachl/tests/CacheTestSupport.h"
#include "platform/files/PathNames.h"

namespace {

namespace fs = std::filesystem;
using kvcache::CCacheDevice;
using kvcache::CCacheManager;
using kvcache::CCacheRoot;
using kvcache::ICacheDevice;

class CacheRootTest : public kvcachetest::CacheFixture {
 protected:
  // The folders directly below the root folder, but the temporary one.
  int DeviceFolderCount() {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(RootFolder()))
      count += entry.is_directory() && entry.path().filename() != "Temp";
    return count;
  }
};

TEST_F(CacheRootTest, CreateRootWritesTheFileOnce) {
  auto* manager = CCacheManager::Instance();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(CCacheManager::Instance(), manager);
  ASSERT_TRUE(manager->CreateRoot(RootFolder().string(), "root.xml", "Temp"));
  EXPECT_EQ(kvcachetest::CacheFileBytes(RootFile()),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<root protocol-ver=\"0.1\" temp-relpath=\"Temp\\\" />");
  EXPECT_TRUE(fs::is_directory(RootFolder() / "Temp"));

  // Both folders exist now; the root file that lists the phones stays.
  kvcachetest::WriteCacheFile(RootFile(), "phones");
  ClearTraces();
  EXPECT_FALSE(manager->CreateRoot(RootFolder().string(), "root.xml", "Temp"));
  EXPECT_EQ(kvcachetest::CacheFileBytes(RootFile()), "phones");
  EXPECT_EQ(TraceCount(1, "not written"), 1) << AllTraces();
  EXPECT_TRUE(manager->CreateRoot(RootFolder().string(), "second.xml", "Temp"));
}

TEST_F(CacheRootTest, CreateRootRefusals) {
  struct CreateRootCase {
    std::string folder, file, temp;
  };
  const std::string folder = RootFolder().string();
  const CreateRootCase cases[] = {
      {"C:", "root.xml", "Temp"}, {folder, "", "Temp"},          {folder, "root.xml", ""},
      {"ab", "r", "t"},           {folder, "root.xml", "..\\up"}, {folder, "root.xml", "/tmp/x"},
      {folder, "../root.xml", "Temp"}, {folder, "root.xml", "a\\..\\..\\b"},
  };
  for (const auto& c : cases) {
    ClearTraces();
    EXPECT_FALSE(CCacheManager::Instance()->CreateRoot(c.folder, c.file, c.temp)) << c.folder << " " << c.temp;
    EXPECT_EQ(TraceCount(0, "CCacheManager::CreateRoot - Fail - root"), 1) << AllTraces();
  }
  EXPECT_FALSE(fs::exists(RootFolder()));
  EXPECT_FALSE(fs::exists(dir_.path() / "up"));
}

TEST_F(CacheRootTest, AddedPhoneInTheRootFile) {
  auto* root = OpenNewRoot();
  EXPECT_EQ(root->get_ProtocolVersion(), "0.1");
  EXPECT_EQ(root->get_TempFullPath(), RootFolder().string() + "\\Temp\\");
  auto* device = AddPhone(root, "356938035643809", "Anna's phone", 0x45);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(root->GetDeviceCount(), 1u);
  EXPECT_TRUE(device->IsValid());
  const auto etree = kvcachetest::EtreeElements(RootFile(), scratch_.path());
  ASSERT_EQ(etree.exitCode, 0) << etree.err;
  EXPECT_EQ(etree.out,
            "0 root protocol-ver=0.1 temp-relpath=Temp\\\n"
            "1 device imei=356938035643809 model=Model 7 manufacturer=Maker config-file=356938035643809.dev "
            "repository-path=" + device->get_DeviceRepositoryPath() + " screen-name=Anna's phone\n"
            "2 disp-categories \n"
            "3 disp-category value=Pictures sync-point= last-sync-date=0\n"
            "3 disp-category value=Ringtones sync-point= last-sync-date=0\n"
            "3 disp-category value=VTodos sync-point= last-sync-date=0\n");
  EXPECT_TRUE(kvcachetest::XmllintWellFormed(RootFile(), scratch_.path()));

  // The same IMEI again makes nothing.
  ICacheDevice* again = nullptr;
  EXPECT_FALSE(root->AddDevice("356938035643809", "M", "X", "other", 1, again));
  EXPECT_EQ(again, nullptr);
  EXPECT_EQ(DeviceFolderCount(), 1);

  // Identity setters change the entry, found by the IMEI held before.
  device->put_IMEI("356938035643810");
  device->put_ScreenName("Work phone");
  ASSERT_TRUE(root->UpdateConfig());
  const auto changed = kvcachetest::EtreeElements(RootFile(), scratch_.path());
  EXPECT_NE(changed.out.find("imei=356938035643810 "), std::string::npos) << changed.out;
  EXPECT_NE(changed.out.find("screen-name=Work phone\n"), std::string::npos) << changed.out;

  ICacheDevice* found = nullptr;
  EXPECT_TRUE(root->GetDeviceAt(0, found));
  EXPECT_FALSE(root->GetDeviceAt(1, found));
  EXPECT_TRUE(root->GetDeviceByScreenName("Work phone", found));
  EXPECT_FALSE(root->GetDeviceByIMEI("356938035643809", found));
  EXPECT_EQ(found, nullptr);
}

TEST_F(CacheRootTest, HostileImeisMakeNothing) {
  auto* root = OpenNewRoot();
  const std::string file = kvcachetest::CacheFileBytes(RootFile());
  const auto before = kvcachetest::CacheTreeSnapshot(RootFolder());
  const std::string cases[] = {
      "35\"69", "35]69", "../../etc", "a/b", "a\\b", "..", std::string(300, '1'), std::string(64, '2'),
      "35 69", "3569\n", "x\" or @imei=\"1",
  };
  for (const std::string& imei : cases) {
    ClearTraces();
    ICacheDevice* device = nullptr;
    EXPECT_FALSE(root->AddDevice(imei, "Maker", "Model", "Phone", 1, device)) << imei;
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(TraceCount(0, "IMEI refused"), 1) << imei << "\n" << AllTraces();
  }
  EXPECT_EQ(root->GetDeviceCount(), 0u);
  EXPECT_EQ(kvcachetest::CacheFileBytes(RootFile()), file);
  EXPECT_EQ(kvcachetest::CacheTreeSnapshot(RootFolder()), before);
  EXPECT_FALSE(fs::exists(dir_.path() / "etc"));
  EXPECT_NE(AddPhone(root, std::string(63, '9')), nullptr);
}

TEST_F(CacheRootTest, RemoveDeviceTakesItsFolder) {
  auto* root = OpenNewRoot();
  auto* first = AddPhone(root, "111", "First");
  auto* second = AddPhone(root, "222", "Second");
  const fs::path firstFolder = DeviceFolder(first);
  std::shared_ptr<CCacheDevice> held = root->ShareDevice(first);
  ASSERT_NE(held, nullptr);

  EXPECT_TRUE(root->RemoveDevice("First"));
  EXPECT_FALSE(fs::exists(firstFolder));
  EXPECT_TRUE(fs::exists(DeviceFolder(second)));
  EXPECT_EQ(root->GetDeviceCount(), 1u);
  // The holder still has the object, marked invalid and cut off.
  EXPECT_FALSE(held->IsValid());
  EXPECT_EQ(held->get_Parent(), nullptr);
  EXPECT_FALSE(held->UpdateConfig());
  EXPECT_EQ(held->get_ScreenName(), "First");

  // An unknown name still saves the root file and answers the save.
  EXPECT_TRUE(root->RemoveDevice("Nobody"));
  root->put_ConfigFileName((dir_.path() / "missing" / "root.xml").string());
  EXPECT_FALSE(root->RemoveDevice("Nobody"));
  // A folder path that leaves the root (an edited entry) is never deleted.
  root->put_ConfigFileName(RootFile().string());
  auto* third = AddPhone(root, "333", "Third");
  third->put_DeviceRepositoryPath("..\\");
  ClearTraces();
  EXPECT_TRUE(root->RemoveDevice("Third"));
  EXPECT_TRUE(fs::exists(RootFile()));
  EXPECT_EQ(TraceCount(1, "is not below the root folder"), 1) << AllTraces();
  // A device whose entry could not be removed keeps its folder.
  ASSERT_TRUE(root->RemoveDeviceEntry("222"));
  EXPECT_TRUE(root->RemoveDevice("Second"));
  EXPECT_TRUE(fs::exists(DeviceFolder(second)));
  EXPECT_EQ(root->GetDeviceCount(), 1u);
}

TEST_F(CacheRootTest, RootFilesWrittenByHand) {
  OpenNewRoot();
  // Three phones: a good one, one whose device file has protocol 0.2, one
  // whose folder climbs out of the root, and a second entry of the first.
  fs::create_directories(RootFolder() / "AAA");
  fs::create_directories(RootFolder() / "BBB");
  kvcachetest::WriteCacheFile(RootFolder() / "AAA" / "111.dev",
                              "<?xml version=\"1.0\"?><object-list protocol-ver=\"0.1\"/>");
  kvcachetest::WriteCacheFile(RootFolder() / "BBB" / "222.dev",
                              "<?xml version=\"1.0\"?><object-list protocol-ver=\"0.2\"/>");
  kvcachetest::WriteCacheFile(dir_.path() / "333.dev", "<?xml version=\"1.0\"?><object-list protocol-ver=\"0.1\"/>");
  const std::string rootText =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<root protocol-ver=\"0.1\" temp-relpath=\"Temp\">"
      "<device imei=\"111\" model=\"M\" manufacturer=\"F\" config-file=\"111.dev\" repository-path=\"AAA\" "
      "screen-name=\"One\"><disp-categories><disp-category value=\"Sounds\" sync-point=\"p1\" "
      "last-sync-date=\"77\"/></disp-categories></device>"
      "<device imei=\"222\" config-file=\"222.dev\" repository-path=\"BBB\\\" screen-name=\"Two\"/>"
      "<device imei=\"333\" config-file=\"333.dev\" repository-path=\"..\\\" screen-name=\"Three\"/>"
      "<device imei=\"111\" config-file=\"111.dev\" repository-path=\"AAA\\\" screen-name=\"Again\"/>"
      "<other imei=\"444\"/></root>";
  kvcachetest::WriteCacheFile(RootFile(), rootText);
  const auto before = kvcachetest::CacheTreeSnapshot(dir_.path());
  auto* root = OpenRoot();
  EXPECT_EQ(root->GetDeviceCount(), 1u);
  EXPECT_EQ(root->GetUnloadableCount(), 2u);
  EXPECT_EQ(root->get_TempFullPath(), RootFolder().string() + "\\Temp\\");
  ICacheDevice* device = nullptr;
  ASSERT_TRUE(root->GetDeviceByIMEI("111", device));
  EXPECT_EQ(device->get_DeviceRepositoryPath(), "AAA\\");
  EXPECT_EQ(device->get_ScreenName(), "One");
  std::string point;
  std::int64_t date = 0;
  EXPECT_TRUE(device->GetSyncPoint(kvcache::CCommonDefs::Category_SOUNDS, point));
  EXPECT_TRUE(device->GetLastSyncDate(kvcache::CCommonDefs::Category_SOUNDS, date));
  EXPECT_EQ(point, "p1");
  EXPECT_EQ(date, 77);
  EXPECT_EQ(kvcachetest::CacheTreeSnapshot(dir_.path()), before);  // reading changed nothing on disk

  // A phone whose entry names a place outside the root is removed by its
  // name: its entry goes, the file outside the root stays untouched.
  const std::string outside = kvcachetest::CacheFileBytes(dir_.path() / "333.dev");
  EXPECT_TRUE(root->RemoveDevice("Three"));
  EXPECT_EQ(root->GetUnloadableCount(), 1u);
  EXPECT_EQ(kvcachetest::CacheFileBytes(dir_.path() / "333.dev"), outside);
  // A phone whose device file cannot be read comes back: its old folder,
  // the file set aside in it, goes below "set-aside" with a notice that
  // names it (nothing lost, the user told where), its old entry goes and
  // it starts afresh in a folder of its own.
  const std::string unreadable = kvcachetest::CacheFileBytes(RootFolder() / "BBB" / "222.dev");
  kvcachetest::WriteCacheFile(RootFolder() / "BBB" / "O-1.jpg", "a picture only the PC has");
  ICacheDevice* added = nullptr;
  ASSERT_TRUE(root->AddDevice("222", "F", "M", "Two again", 1, added));
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(root->GetUnloadableCount(), 0u);
  EXPECT_FALSE(fs::exists(RootFolder() / "BBB"));
  fs::path aside, notice;
  for (const auto& entry : fs::directory_iterator(RootFolder() / "set-aside"))
    (entry.is_directory() ? aside : notice) = entry.path();
  ASSERT_FALSE(aside.empty());
  EXPECT_EQ(aside.filename().string().rfind("222-", 0), 0u) << aside;
  EXPECT_EQ(kvcachetest::CacheFileBytes(aside / "222.dev.unreadable"), unreadable);
  EXPECT_EQ(kvcachetest::CacheFileBytes(aside / "O-1.jpg"), "a picture only the PC has");
  EXPECT_EQ(kvcachetest::CacheFileBytes(notice),
            "imei=222\nscreen-name=Two\nfolder=" + aside.string() + "\n");
  EXPECT_NE(added->get_DeviceRepositoryPath(), "BBB\\");
  EXPECT_GE(TraceCount(1, "set aside"), 1) << AllTraces();
  ASSERT_TRUE(root->AddDevice("333", "F", "M", "Three again", 1, added));
  EXPECT_EQ(kvcachetest::CacheFileBytes(dir_.path() / "333.dev"), outside);
  // The next start lists all three, each once, and keeps nothing aside.
  root = OpenRoot();
  EXPECT_EQ(root->GetDeviceCount(), 3u);
  EXPECT_EQ(root->GetUnloadableCount(), 0u);
  ASSERT_TRUE(root->GetDeviceByIMEI("222", added));
  EXPECT_EQ(added->get_ScreenName(), "Two again");
  EXPECT_EQ(kvcachetest::CacheFileBytes(aside / "222.dev.unreadable"), unreadable);
}

TEST_F(CacheRootTest, APhoneWhoseDeviceFileCannotBeReadIsRemovedByItsName) {
  auto* root = OpenNewRoot();
  AddPhone(root, "356938035643809", "Anna's phone", 0x45);
  ICacheDevice* anna = nullptr;
  ASSERT_TRUE(root->GetDeviceByIMEI("356938035643809", anna));
  const fs::path folder = RootFolder() / plat::ToSlashes(anna->get_DeviceRepositoryPath());
  kvcachetest::WriteCacheFile(folder / anna->get_ConfigFileName(),
                              "<?xml version=\"1.0\"?><object-list protocol-ver=\"0.2\"/>");  // another version
  root = OpenRoot();
  ASSERT_EQ(root->GetDeviceCount(), 0u);
  ASSERT_EQ(root->GetUnloadableCount(), 1u);
  EXPECT_TRUE(root->RemoveDevice("Anna's phone"));
  EXPECT_EQ(root->GetUnloadableCount(), 0u);
  EXPECT_FALSE(fs::exists(folder));
  root = OpenRoot();
  EXPECT_EQ(root->GetDeviceCount(), 0u);
  EXPECT_EQ(root->GetUnloadableCount(), 0u);
}

TEST_F(CacheRootTest, TemporaryFolderOfTheRootFile) {
  OpenNewRoot();
  struct TempPathCase {
    const char* attribute;  // the whole attribute, or "" for none
    const char* loaded;
  };
  const TempPathCase cases[] = {
      {" temp-relpath=\"Temp\"", "Temp\\"},      {" temp-relpath=\"a\\b\\\"", "a\\b\\"},
      {" temp-relpath=\"\"", "temp\\"},          {"", "temp\\"},
      {" temp-relpath=\"..\"", "temp\\"},        {" temp-relpath=\"x\\..\\..\\\"", "temp\\"},
      {" temp-relpath=\"/tmp\"", "temp\\"},      {" temp-relpath=\"C:\\Temp\"", "temp\\"},
      {" temp-relpath=\"\\\\server\\s\"", "temp\\"}, {" temp-relpath=\".\"", "temp\\"},
  };
  for (const auto& c : cases) {
    kvcachetest::WriteCacheFile(RootFile(), std::string("<root protocol-ver=\"0.1\"") + c.attribute + "/>");
    auto* root = OpenRoot();
    EXPECT_EQ(root->get_TempFullPath(), root->get_RootRepository() + c.loaded) << c.attribute;
  }
}

TEST_F(CacheRootTest, RefusedRootFilesKeepTheDevices) {
  auto* root = OpenNewRoot();
  AddPhone(root);
  const std::string good = kvcachetest::CacheFileBytes(RootFile());
  const std::string cases[] = {"<root protocol-ver=\"0.2\"/>", "<root/>"};
  for (const std::string& text : cases) {
    kvcachetest::WriteCacheFile(RootFile(), text);
    EXPECT_FALSE(root->LoadConfig()) << text;
    EXPECT_EQ(root->GetDeviceCount(), 1u) << text;
    EXPECT_EQ(kvcachetest::CacheFileBytes(RootFile()), text);
  }
  // The root's document is still the good one.
  ASSERT_TRUE(root->UpdateConfig());
  EXPECT_EQ(kvcachetest::EtreeElements(RootFile(), scratch_.path()).exitCode, 0);
}

// A root file that no longer reads comes back from the copy its writer
// keeps; without the copy, from what the file still holds and from the
// phones' folders below the root: every phone is listed again with its
// objects, in its own folder, never as a new repository beside the old.
TEST_F(CacheRootTest, ADamagedRootFileComesBackWithEveryPhone) {
  struct DamagedRootCase {
    const char* name;
    bool keepCopy;
    bool cut;  // cut inside the second phone's entry; else emptied
    bool namesKept;  // both phones keep their names (else the second is named by its IMEI)
  };
  const DamagedRootCase cases[] = {
      {"cut short, with its copy", true, true, true},
      {"emptied, with its copy", true, false, true},
      {"cut short, without its copy", false, true, false},
      {"emptied, without its copy", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(RootFolder());
    auto* root = OpenNewRoot();
    kvcache::CObjectItem* item = nullptr;
    ASSERT_TRUE(AddPhone(root, "111111111111111", "Anna's phone")->AddObject("p1", "holiday", "jpg", 1, 3, 0, item));
    auto* second = AddPhone(root, "222222222222222", "Ben's phone", 0x03);
    ASSERT_TRUE(second->AddObject("s1", "song", "mp3", 2, 3, 0, item));
    ASSERT_TRUE(second->UpdateConfig());
    const std::string secondFolder = second->get_DeviceRepositoryPath();
    ASSERT_TRUE(root->UpdateConfig());
    const std::string good = kvcachetest::CacheFileBytes(RootFile());
    if (!c.keepCopy) fs::remove(kvcache::xml::LastCopyOf(RootFile()));
    const std::string damaged = c.cut ? good.substr(0, good.find("imei=\"222222222222222\"") + 10) : "";
    kvcachetest::WriteCacheFile(RootFile(), damaged);

    root = OpenRoot();
    EXPECT_EQ(root->GetDeviceCount(), 2u) << AllTraces();
    EXPECT_EQ(root->GetUnloadableCount(), 0u);
    ICacheDevice* anna = nullptr;
    ICacheDevice* ben = nullptr;
    ASSERT_TRUE(root->GetDeviceByIMEI("111111111111111", anna));
    ASSERT_TRUE(root->GetDeviceByIMEI("222222222222222", ben));
    EXPECT_EQ(ben->get_DeviceRepositoryPath(), secondFolder);
    EXPECT_EQ(ben->get_ScreenName(), c.namesKept ? "Ben's phone" : "222222222222222");
    EXPECT_EQ(anna->get_ScreenName(), c.cut || c.namesKept ? "Anna's phone" : "111111111111111");
    kvcache::CObjectItem* song = nullptr;
    EXPECT_TRUE(ben->GetObjectByOID("s1", song));
    EXPECT_TRUE(ben->IsCategorySupported(2));
    EXPECT_EQ(kvcachetest::CacheFileBytes(fs::path(RootFile().string() + ".unreadable")), damaged);
    // Only the phones' folders, the temporary folder and nothing new.
    int folders = 0;
    for (const auto& entry : fs::directory_iterator(RootFolder())) folders += entry.is_directory();
    EXPECT_EQ(folders, 3);
    // The root file was written whole again: the next start reads it as it is.
    ClearTraces();
    root = OpenRoot();
    EXPECT_EQ(root->GetDeviceCount(), 2u);
    EXPECT_EQ(TraceCount(0, "not loaded"), 0) << AllTraces();
  }
}

// A root made afresh over phones' folders (its file deleted, or set aside
// for another version) lists those phones again, each in its own folder
// with its objects; an emptied phone folder or a foreign one is left alone.
TEST_F(CacheRootTest, AFreshRootListsThePhonesOfItsFolders) {
  auto* root = OpenNewRoot();
  kvcache::CObjectItem* item = nullptr;
  auto* phone = AddPhone(root, "111111111111111", "Anna's phone", 0x03);
  ASSERT_TRUE(phone->AddObject("s1", "song", "mp3", 2, 3, 0, item));
  ASSERT_TRUE(phone->UpdateConfig());
  const std::string folder = phone->get_DeviceRepositoryPath();
  fs::create_directories(RootFolder() / "photos");
  kvcachetest::WriteCacheFile(RootFolder() / "photos" / "notes.txt", "not a phone");
  fs::remove(RootFile());
  fs::remove(kvcache::xml::LastCopyOf(RootFile()));

  root = OpenNewRoot();
  ASSERT_EQ(root->GetDeviceCount(), 1u) << AllTraces();
  ICacheDevice* found = nullptr;
  ASSERT_TRUE(root->GetDeviceByIMEI("111111111111111", found));
  EXPECT_EQ(found->get_DeviceRepositoryPath(), folder);
  kvcache::CObjectItem* song = nullptr;
  EXPECT_TRUE(found->GetObjectByOID("s1", song));
  EXPECT_TRUE(found->IsCategorySupported(2));
  // Written into the root file: the next start reads the phone from it.
  ClearTraces();
  root = OpenRoot();
  EXPECT_EQ(root->GetDeviceCount(), 1u);
  EXPECT_EQ(AllTraces().find("found again"), std::string::npos) << AllTraces();
  EXPECT_EQ(DeviceFolderCount(), 2);
}

TEST_F(CacheRootTest, ExitCacheCutsOffSharedDevices) {
  auto* root = OpenNewRoot();
  std::shared_ptr<CCacheDevice> held = root->ShareDevice(AddPhone(root));
  kvcache::CObjectItem* item = AddPicture(held.get(), "pic");
  std::shared_ptr<kvcache::CObjectItem> heldItem = item->shared_from_this();
  CCacheManager::Terminate();
  EXPECT_EQ(CCacheManager::instance, nullptr);
  EXPECT_FALSE(held->IsValid());
  EXPECT_FALSE(held->UpdateConfig());
  EXPECT_EQ(heldItem->get_Parent(), held.get());
  held.reset();  // the device goes: its items are cut off, not freed under their holders
  EXPECT_EQ(heldItem->get_Parent(), nullptr);
  heldItem->put_Size(5);
  EXPECT_EQ(heldItem->get_Size(), 5u);
}

}  // namespace
