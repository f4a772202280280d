// The modem list window over the modems platform/setup declared and one
// written by hand: what it lists, a modem moved to another port (which TAPI
// then gives), and modems removed with their devices.
#include <gtest/gtest.h>

#include <QWidget>
#include <filesystem>
#include <string>
#include <vector>

#include "connect/device/TAPISerialDev.h"
#include "connect/device/tests/DeviceFixture.h"
#include "connect/device/wizard/ModemListDlg.h"
#include "phonemanager/access/tests/ATTestLine.h"
#include "phonemanager/access/tests/TapiTestLines.h"
#include "platform/registry/RegKey.h"
#include "platform/setup/SetupDevices.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/ReportList.h"
#include "testing/uidriver/UiDriver.h"

namespace nuvgprs {
namespace {

class ModemListTest : public devicetest::DeviceFixture {
 protected:
  void TearDown() override {
    tapi_.Reset();
    DeviceFixture::TearDown();
  }
  // A modem as the installer declares it: a root device with its driver key.
  static std::string DeclareModem(const std::string& name, const std::string& port) {
    // Three steps make a modem: the root device, its port, and the friendly name in its driver
    // key. The returned driver key is a path below the device class key.
    plat::SetupDevice device;
    EXPECT_EQ(plat::CreateRootDevice(plat::kModemClassGuid, "Modem", "NUV Generic Mobile", {"NUV\\Test"}, &device), 0u);
    EXPECT_EQ(plat::AttachDevice(device, port), 0u);
    plat::RegKey key = plat::OpenDriverKey(device, false);
    EXPECT_EQ(key.SetString("FriendlyName", name), 0u);
    return device.driverKey;
  }
  static std::size_t RootDevices() {
    std::size_t n = 0;
    // Counts the devices whose instance id starts with ROOT\, the kind that DeclareModem creates.
    for (const plat::SetupDevice& d : plat::PresentDevices()) n += d.instanceId.rfind("ROOT\\", 0) == 0 ? 1 : 0;
    return n;
  }
  plat::ui::ReportList& Modems() { return ui.Active().Item<plat::ui::ReportList>(CModemListDlg::kModemList); }
  std::vector<std::string> Row(int row) { return {Modems().GetItemText(row, 0), Modems().GetItemText(row, 1)}; }

  nuvtest::UiDriver ui;
  dravinsel::tapitest::ScopedTapiLines tapi_;
};

TEST_F(ModemListTest, ListsMovesAndRemovesTheDeclaredModems) {
  // The two fake ports must exist before the dialog opens, because its port box lists the ports
  // present: COM3 in row 0 and COM5 in row 1.
  attest::PhoneOnCom com3(3);
  attest::PhoneOnCom com5(5);
  const std::string declared = DeclareModem("Mobile 115200", "COM5");
  {
    // This modem is a driver key alone, with no device behind it, so the list has to work from the
    // records.
    plat::RegKey hand = plat::RegKey::Create(plat::HKeyLocalMachine,
                                             std::string(plat::kDeviceClassKey) + "\\" +
                                                 std::string(plat::kModemClassGuid) + "\\0007");
    ASSERT_EQ(hand.SetString("FriendlyName", "Velmoran USB Modem"), 0u);
    // Lower case on purpose to show that the list gives the port as it was written: the row below
    // reads "com3".
    ASSERT_EQ(hand.SetString("AttachedTo", "com3"), 0u);
  }
  CModemListDlg dlg;
  (void)ui.RunModal([&] { return dlg.DoModal(); }, [&] {
    ASSERT_EQ(Modems().GetItemCount(), 2);
    EXPECT_EQ(Row(0), (std::vector<std::string>{"Mobile 115200", "COM5"}));
    EXPECT_EQ(Row(1), (std::vector<std::string>{"Velmoran USB Modem", "com3"}));
    auto& ports = ui.Active().Item<plat::ui::ComboBox>(CModemListDlg::kPorts);
    ASSERT_EQ(ports.GetCount(), 2);
    EXPECT_EQ(ports.GetLBText(0), "COM3");
    EXPECT_TRUE(nuvtest::UiDriver::Screenshot(*ui.Active().widget(),
                                              std::filesystem::path(NUV_SCREENSHOT_DIR) / "cm_modem_list.png"));
    // Move the declared modem to COM3.
    ui.SelectRow(CModemListDlg::kModemList, 0);
    ui.SelectRow(CModemListDlg::kPorts, 0);
    // Move needs both selections made above. The new port is then shown in the same row.
    ui.Click(CModemListDlg::kMove);
    EXPECT_EQ(Row(0), (std::vector<std::string>{"Mobile 115200", "COM3"}));
    {
      // A fresh TAPI client reads the modems after the move, so port 3 here proves that the change
      // reached the stored record and not just the window.
      CTAPISerialDev app(log());
      ASSERT_EQ(app.Initialize(), 1);
      std::vector<std::int32_t> modems;
      ASSERT_EQ(app.ListModems(&modems), 2u);
      EXPECT_EQ(app.GetCommPort(static_cast<std::uint32_t>(modems[0])), 3u);
      app.ShutDown();
    }
    // Remove it: its device goes with it.
    ui.SelectRow(CModemListDlg::kModemList, 0);
    ui.Click(CModemListDlg::kRemove);
    ASSERT_EQ(Modems().GetItemCount(), 1);
    EXPECT_EQ(Row(0)[0], "Velmoran USB Modem");
    // Zero is right although one modem is still listed, since the handwritten one had no device.
    EXPECT_EQ(RootDevices(), 0u);
    // The driver key must be gone as well, or the removed modem would still have a record.
    EXPECT_FALSE(plat::RegKey::Open(plat::HKeyLocalMachine, std::string(plat::kDeviceClassKey) + "\\" + declared).valid());
    // The one written by hand goes too; then there is nothing to remove.
    ui.SelectRow(CModemListDlg::kModemList, 0);
    ui.Click(CModemListDlg::kRemove);
    EXPECT_EQ(Modems().GetItemCount(), 0);
    // With an empty list there is no modem to act on, so both buttons are off.
    EXPECT_FALSE(ui.IsEnabled(CModemListDlg::kRemove));
    EXPECT_FALSE(ui.IsEnabled(CModemListDlg::kMove));
    ui.Click(plat::ui::IDCANCEL);
  });
  // Asked of platform/setup and not of the window, this confirms that both records are really
  // gone.
  EXPECT_TRUE(plat::ListDeclaredModems().empty());
}

}  // namespace
}  // namespace nuvgprs
