// Detection end to end with the real library stack: the phone simulator
// behind a fake serial port is found by kvcomml, its report reaches the
// detection thread, the new-phone dialog (answered by the test driver)
// names it, and the cache server (registered and made through the
// component model, reached through the cache client) adds it — the root
// file read by xmllint, the phone's folder made, its record connected with
// its model driver's formats, the namespace listing the phone and its
// folders. On virtual time, as the device library's own tests run.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cache/kvcachl/CacheXml.h"
#include "kvcomml/KvsExports.h"
#include "kvcomml/tests/DeviceTestSupport.h"
#include "kvcomml/tests/KvcommlTestSupport.h"
#include "kvshx/shell/DeviceCaps.h"
#include "kvshx/shell/DeviceUpdater.h"
#include "kvshx/shell/EnumIDList.h"
#include "kvshx/shell/KvcCacheClient.h"
#include "kvshx/shell/KvsCommLibrary.h"
#include "kvshx/shell/Module.h"
#include "kvshx/shell/tests/PhoneStackFixture.h"
#include "kvshx/shell/tests/ShellStackFakes.h"
#include "platform/clock/Clock.h"
#include "platform/com/InprocServer.h"
#include "platform/library/Library.h"
#include "platform/ui/MessagePump.h"
#include "testing/OracleProcess.h"
#include "testing/VirtualTime.h"
#include "testing/phonesim/PhoneSim.h"
#include "testing/uidriver/UiDriver.h"

namespace {

constexpr const char* kSimulatedImei = "351234567890123";

class DeviceDetectionPhoneTest : public kvshxtest::PhoneStackFixture {
 protected:
  void SetUp() override { StartStack(kvcommltest::DevicePhoneState(kSimulatedImei)); }

  // Pumps the user-interface thread until the simulated phone is listed as
  // installed (its new-phone dialog opens meanwhile); bounded so that a
  // broken test cannot hang.
  bool WaitInstalled() {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (std::chrono::steady_clock::now() < giveUp) {
      for (const kvshx::DetectedPhoneRow& row : m_Context->GetDeviceUpdater()->DetectedPhones()) {
        if (row.isAdded) return true;
      }
      plat::ui::PumpWaitingMessages();
      plat::Sleep(2);  // a platform wait: virtual time goes on meanwhile
    }
    return false;
  }
};

TEST_F(DeviceDetectionPhoneTest, ASimulatedPhoneIsFoundNamedAndAddedToTheCache) {
  bool installed = false;
  m_Ui.RunModal([&] { return int(installed = WaitInstalled()); }, [&] {
    EXPECT_EQ(m_Ui.Text(1103), "MARVO");
    EXPECT_EQ(m_Ui.Text(1104), "M09 GPRS");
    EXPECT_EQ(m_Ui.Text(1105), kSimulatedImei);
    m_Ui.Retype(1106, "Mon Marvo");
    m_Ui.Click(1);
  });
  ASSERT_TRUE(installed);

  kvcache::ICacheRoot* root = kvcache::CCacheManager::Instance()->GetActiveRoot();
  kvcache::ICacheDevice* device = nullptr;
  ASSERT_TRUE(root->GetDeviceByScreenName("Mon Marvo", device));
  EXPECT_EQ(device->get_IMEI(), kSimulatedImei);
  EXPECT_TRUE(std::filesystem::is_directory(kvcache::xml::FileSystemPath(device->get_DeviceRepositoryFullPath())));
  const std::filesystem::path rootFile = kvcache::xml::FileSystemPath(root->get_RootRepository()) / "CacheRoot.xml";
  const nuvtest::OracleRun run =
      nuvtest::RunOracle({NUV_XMLLINT, "--xpath", "string(//device/@screen-name)", rootFile.string()}, dataRoot());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "Mon Marvo\n");

  kvshx::CDevice* record = m_Context->GetDeviceUpdater()->GetDeviceByScreenName(u"Mon Marvo");
  ASSERT_NE(record, nullptr);
  EXPECT_TRUE(record->IsConnected());
  EXPECT_NE(record->GetDeviceRef(), 0u);
  const kvshx::CDeviceCaps caps(u"Mon Marvo", sizeof(u"Mon Marvo"));
  ASSERT_TRUE(caps.HasDevice());
  EXPECT_GT(caps.FormatCount(), 0);

  // The namespace lists the phone, and below it a folder per category its driver gives.
  kvshx::CPidlMgr pidl;
  auto* phones = new kvshx::CEnumIDList(nullptr, plat::SHCONTF_FOLDERS);
  plat::LPITEMIDLIST item = nullptr;
  ASSERT_EQ(phones->Next(1, &item, nullptr), plat::S_OK);
  EXPECT_EQ(kvshx::CPidlMgr::GetName(item), u"Mon Marvo");
  EXPECT_EQ(kvshx::CPidlMgr::GetKind(item), kvshx::PT_ROOT);
  EXPECT_EQ(phones->Next(1, &item, nullptr), plat::S_FALSE);
  phones->Release();
  auto* folders = new kvshx::CEnumIDList(item, plat::SHCONTF_FOLDERS);
  std::vector<std::u16string> names;
  plat::LPITEMIDLIST folder = nullptr;
  while (folders->Next(1, &folder, nullptr) == plat::S_OK) {
    names.push_back(kvshx::CPidlMgr::GetName(folder));
    pidl.Delete(folder);
  }
  folders->Release();
  pidl.Delete(item);
  EXPECT_FALSE(names.empty());
  for (const std::u16string& name : names) EXPECT_TRUE(name == u"Mes Images" || name == u"Mes Sons" || name == u"Mes Vidéos");
}

}  // namespace
