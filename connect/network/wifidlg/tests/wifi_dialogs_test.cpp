// The wireless LAN dialogs through the UI driver on real widgets: the
// network list and its choice, the interface choice, the WEP keys (typing
// cleaned, lengths checked, the keys masked and never traced) and the
// wireless IP settings.
#include <gtest/gtest.h>

#include <QLineEdit>

#include "connect/network/wifi/NDISTypes.h"
#include "connect/network/wifidlg/NDISDlg.h"
#include "connect/network/wifidlg/SelectInterfaceDlg.h"
#include "connect/network/wifidlg/WEPKeysDlg.h"
#include "connect/network/wifidlg/WiFiSettingsDlg.h"
#include "platform/ui/MessagePump.h"
#include "platform/ui/ReportList.h"
#include "testing/DataRootFixture.h"
#include "testing/TraceCapture.h"
#include "platform/ui/UiTypes.h"
#include "testing/uidriver/UiDriver.h"

namespace nuvgprs {
namespace {

// Stands in for the application: it keeps the stop box texts instead of showing them, so no second
// window blocks a test. The counter tells a setting that was never written from one written with
// the same value.
class RecordingWiFiHost : public IWiFiDialogHost {
 public:
  std::vector<std::string> boxes;
  bool installed = true;
  bool automatic = true;
  int settingChanges = 0;

  void ShowStopBox(const std::string& text) override { boxes.push_back(text); }
  bool WiFiOptionInstalled() override { return installed; }
  bool AutomaticWiFiDetection() override { return automatic; }
  void SetAutomaticWiFiDetection(bool on) override {
    automatic = on;
    ++settingChanges;
  }
};

// Shared ground for the dialog tests. Qt widgets need an application object, so SetUp makes sure
// of one before any test builds a dialog. Each test gets its own fixture, hence a fresh host and
// data root.
class WiFiDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override { (void)plat::ui::EnsureQtApplication(); }

  // The SSID's length goes into the last MAC byte, which lets a trace line be matched to its
  // network. The first rate, 0x82, is 1 Mbit/s once the top bit is masked, so a higher rate
  // argument decides the speed shown.
  static NDIS_WLAN_BSSID Network(const std::string& ssid, std::int32_t rssi, std::uint32_t privacy,
                                 std::uint8_t rate) {
    NDIS_WLAN_BSSID n{};
    n.Length = sizeof n;
    n.MacAddress[5] = static_cast<std::uint8_t>(ssid.size());
    n.Ssid = MakeSsid(ssid);
    n.Rssi = rssi;
    n.Privacy = privacy;
    n.InfrastructureMode = 1;
    n.SupportedRates[0] = 0x82;
    n.SupportedRates[1] = rate;
    return n;
  }

  nuvtest::ScopedDataRoot root_;
  nuvtest::UiDriver ui_;
  RecordingWiFiHost host_;
};

// Follows a two-network scan from opening to OK and checks the cells, the check box, the returned
// index and the trace.
TEST_F(WiFiDialogsTest, TheNetworkListShowsTheScanAndGivesTheChosenIndex) {
  nuvtest::TraceCapture trace(root_.root());
  // 0x16 is 22 units of 500 kbit/s, or 11 Mbit/s, and 0x6C is 108 units, or 54 Mbit/s.
  const std::vector<NDIS_WLAN_BSSID> networks = {Network("HomeNet", -48, 0, 0x16), Network("Office", -60, 1, 0x6C)};
  CNDISDlg dlg(trace.client(), host_);
  dlg.m_pcWiFiNetworkList = &networks;
  // The first callable runs the modal dialog and the second acts on it while it is open, so the
  // second must end with a click that closes it.
  const int result = ui_.RunModal([&] { return dlg.DoModal(); }, [&] {
    auto& list = ui_.Active().Item<plat::ui::ReportList>(CNDISDlg::kNetworkList);
    ASSERT_EQ(list.GetItemCount(), 2);
    EXPECT_EQ(list.GetColumnText(0), "Link name (SSID)");
    EXPECT_EQ(list.GetColumnText(3), "WEP");
    EXPECT_EQ(list.GetItemText(0, 0), "HomeNet");
    EXPECT_EQ(list.GetItemText(0, 1), "-48");
    EXPECT_EQ(list.GetItemText(0, 2), "11 MBPS");
    EXPECT_EQ(list.GetItemText(0, 3), "No");
    EXPECT_EQ(list.GetItemText(1, 2), "54 MBPS");
    EXPECT_EQ(list.GetItemText(1, 3), "Yes");
    // With two rows nothing is preselected, unlike the single-row case.
    EXPECT_EQ(ui_.SelectedRow(CNDISDlg::kNetworkList), -1);
    EXPECT_EQ(ui_.Text(CNDISDlg::kWarning),
              "If you choose a new WiFi network, you will lose your current WiFi connections.");
    EXPECT_TRUE(ui_.IsEnabled(CNDISDlg::kNoAutomatic));
    // Automatic detection is on in the host, so the "no automatic" box starts clear.
    EXPECT_FALSE(ui_.IsChecked(CNDISDlg::kNoAutomatic));
    ui_.SetCheck(CNDISDlg::kNoAutomatic, true);
    ui_.SelectRow(CNDISDlg::kNetworkList, 1);
    ui_.Click(plat::ui::IDOK);
  });
  EXPECT_EQ(result, plat::ui::IDOK);
  EXPECT_EQ(dlg.selectedIndex(), 1);
  // The setting was changed by the click on the box, through the host, and not by OK.
  EXPECT_FALSE(host_.automatic);
  EXPECT_TRUE(trace.Has("WiFi : CNDISDlg uses m_pcWiFiNetworkList : 2 items."));
  // "Office" has six letters, hence the final 06.
  EXPECT_TRUE(trace.Has("WiFi : Add Access Point 00.00.00.00.00.06 to the list."));
  EXPECT_TRUE(trace.Has("Automatic WiFi was disabled by user."));
  EXPECT_TRUE(trace.Has("WiFi : CNDISDlg::m_iSelectedItem : 1."));
}

// Covers the edges of the list's size: one network is preselected, while an empty list or none at
// all ends the dialog as cancelled.
TEST_F(WiFiDialogsTest, ALoneNetworkIsSelectedAndNoNetworkClosesTheList) {
  const std::vector<NDIS_WLAN_BSSID> none;
  std::vector<NDIS_WLAN_BSSID_EX> one(1);
  one[0].Ssid = MakeSsid("Only");
  host_.installed = false;
  host_.automatic = false;
  {
    CNDISDlg dlg(nullptr, host_);
    // An empty basic list counts as absent, so the extended one is shown.
    dlg.m_pcWiFiNetworkList = &none;
    dlg.m_pcWiFiNetworkListEx = &one;
    const int result = ui_.RunModal([&] { return dlg.DoModal(); }, [&] {
      EXPECT_EQ(ui_.SelectedRow(CNDISDlg::kNetworkList), 0);
      // The record's rates are all zero, which leaves no best rate to show.
      EXPECT_EQ(ui_.Active().Item<plat::ui::ReportList>(CNDISDlg::kNetworkList).GetItemText(0, 2), "N/A");
      EXPECT_FALSE(ui_.IsEnabled(CNDISDlg::kNoAutomatic));
      // The box is disabled but still reflects the host's setting, which is off here.
      EXPECT_TRUE(ui_.IsChecked(CNDISDlg::kNoAutomatic));
      ui_.Click(plat::ui::IDOK);
    });
    EXPECT_EQ(result, plat::ui::IDOK);
    EXPECT_EQ(dlg.selectedIndex(), 0);
    // Setting the box while opening must not be reported to the host as a user's change.
    EXPECT_EQ(host_.settingChanges, 0);
  }
  CNDISDlg empty(nullptr, host_);
  empty.m_pcWiFiNetworkList = &none;
  // No driver is needed here, because the dialog ends itself during OnInitDialog.
  EXPECT_EQ(empty.DoModal(), plat::ui::IDCANCEL);
  CNDISDlg unset(nullptr, host_);
  EXPECT_EQ(unset.DoModal(), plat::ui::IDCANCEL);
}

TEST_F(WiFiDialogsTest, SpeedsAreShownInMegabitsFromOneMegabitOn) {
  // The cases cover no rates, the masked top bit (0x84 is 4 units, so 2 Mbit/s), the exact 1
  // Mbit/s limit, a value just below it (1 unit is 500000 bit/s) and a maximum that isn't the
  // first rate.
  const std::pair<std::vector<std::uint8_t>, const char*> cases[] = {
      {{}, "N/A"}, {{0x82, 0x84}, "2 MBPS"}, {{0x02}, "1 MBPS"}, {{0x01}, "500000 BPS"}, {{0x0B, 0x96, 0x6C}, "54 MBPS"}};
  for (const auto& [rates, text] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(NetworkSpeedText(rates.data(), rates.size()), text);
  }
}

// Runs the dialog once per outcome: OK with a row, OK without one, and cancel with a row marked.
TEST_F(WiFiDialogsTest, TheInterfaceChoiceGivesTheSelectedNameOrNone) {
  struct InterfaceCase {
    int row;  // -1: nothing selected
    bool cancel;
    int selection;
    const char* name;
  };
  // The last case selects row 0 and then cancels, which shows that a mere selection isn't taken as
  // a choice.
  const InterfaceCase cases[] = {{1, false, 1, "wlan0"}, {-1, false, 0, ""}, {0, true, 0, ""}};
  for (const InterfaceCase& c : cases) {
    SCOPED_TRACE(c.row);
    CSelectInterfaceDlg dlg;
    dlg.AddInterface("eth0");
    dlg.AddInterface("wlan0");
    const int result = ui_.RunModal([&] { return dlg.DoModal(); }, [&] {
      EXPECT_EQ(ui_.Active().Item<plat::ui::ReportList>(CSelectInterfaceDlg::kInterfaceList).GetColumnText(0),
                "List of network interfaces");
      if (c.row >= 0) ui_.SelectRow(CSelectInterfaceDlg::kInterfaceList, c.row);
      ui_.Click(c.cancel ? plat::ui::IDCANCEL : plat::ui::IDOK);
    });
    EXPECT_EQ(result, c.cancel ? plat::ui::IDCANCEL : plat::ui::IDOK);
    // The preset text shows that GetSelection overwrites the caller's string even when nothing was
    // chosen.
    std::string name = "left over";
    EXPECT_EQ(dlg.GetSelection(name), c.selection);
    EXPECT_EQ(name, c.name);
  }
}

// Checks the filter on typed characters and the masking of the edits; the dialog is cancelled, so
// no key is ever accepted.
TEST_F(WiFiDialogsTest, TypedKeysKeepLettersAndDigitsOnlyAndAreMasked) {
  CWEPKeysDlg dlg(host_);
  const int result = ui_.RunModal([&] { return dlg.DoModal(); }, [&] {
    EXPECT_EQ(ui_.Active().GetWindowText(), "Connexion WiFi sécurisée");
    EXPECT_TRUE(ui_.IsChecked(CWEPKeysDlg::kFirstRadio));
    EXPECT_EQ(ui_.SelectedRow(CWEPKeysDlg::kLengthList), 0);
    ui_.Type(1106, "ab-12");
    EXPECT_EQ(ui_.Text(1106), "ab12");
    // Only the hyphen was refused, so there is one beep; putting the cleaned text back doesn't
    // cause another.
    EXPECT_EQ(ui_.Beeps().size(), 1u);
    auto* edit = qobject_cast<QLineEdit*>(&ui_.Control(1106));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    // Replacing the text must leave the cursor at the end of "ab12", so typing goes on where it
    // was.
    EXPECT_EQ(edit->cursorPosition(), 4);
    ui_.SetCheck(CWEPKeysDlg::kShowKeys, true);
    EXPECT_EQ(edit->echoMode(), QLineEdit::Normal);
    ui_.SetCheck(CWEPKeysDlg::kShowKeys, false);
    // Clearing the box masks the key again, so the echo mode follows it both ways.
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    ui_.Click(plat::ui::IDCANCEL);
  });
  EXPECT_EQ(result, plat::ui::IDCANCEL);
}

// Runs OK against different keys and lengths, checking either the message and the open dialog or
// the accepted values.
TEST_F(WiFiDialogsTest, KeyLengthsAreCheckedAgainstTheChosenLength) {
  struct KeysCase {
    int lengthRow;
    std::array<const char*, 4> keys;
    int transmitRadio;
    const char* box;  // nullptr: the dialog closes with OK
    std::uint32_t keyLength;
  };
  // Row 0 asks for 5 characters and row 1 for 13, so the five of "abcde" fail in the first case
  // and pass in the second. The third case has no key and is reported as key 1; the fourth passes
  // key 1 and stops at key 2. The last shows that a key in the fourth slot alone is enough.
  const KeysCase cases[] = {
      {1, {"abcde", "", "", ""}, 1122, "WEP key 1 must be 13 alphanumeric characters.", 0},
      {0, {"abcde", "", "12345", ""}, 1124, nullptr, 5},
      {0, {"", "", "", ""}, 1122, "WEP key 1 must be 5 alphanumeric characters.", 0},
      {0, {"abcde", "abc", "", ""}, 1122, "WEP key 2 must be 5 alphanumeric characters.", 0},
      {1, {"", "", "", "0123456789abc"}, 1125, nullptr, 13},
  };
  for (const KeysCase& c : cases) {
    SCOPED_TRACE(c.keys[0]);
    // A new host for each case keeps its box texts apart from those of the others.
    RecordingWiFiHost host;
    CWEPKeysDlg dlg(host);
    const int result = ui_.RunModal([&] { return dlg.DoModal(); }, [&] {
      ui_.SelectRow(CWEPKeysDlg::kLengthList, c.lengthRow);
      for (int i = 0; i < 4; ++i) ui_.Type(CWEPKeysDlg::kKeyEdits[i], c.keys[i]);
      ui_.ChooseRadio(c.transmitRadio);
      ui_.Click(plat::ui::IDOK);
      if (c.box != nullptr) {
        EXPECT_NE(ui_.ActiveDialog(), nullptr);  // still open
        // A refused OK leaves the dialog running, so the case has to cancel it for RunModal to
        // return.
        ui_.Click(plat::ui::IDCANCEL);
      }
    });
    if (c.box != nullptr) {
      EXPECT_EQ(result, plat::ui::IDCANCEL);
      EXPECT_EQ(host.boxes, std::vector<std::string>{c.box});
      continue;
    }
    EXPECT_EQ(result, plat::ui::IDOK);
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_EQ(dlg.m_dwWepKeyLength, c.keyLength);
    // The first radio's id is 1122, so choosing 1124 gives transmit key 2.
    EXPECT_EQ(dlg.m_dwTransmitKey, static_cast<std::uint32_t>(c.transmitRadio - 1122));
    // Keys stay in the slots they were typed in; the empty ones aren't closed up.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(dlg.m_keys[i], c.keys[i]);
    dlg.ForgetKeys();
    EXPECT_EQ(dlg.m_keys[0], "");
  }
}

// Opens the same dialog object twice, first choosing static addresses and then DHCP, so the second
// run also checks what the first left in the members.
TEST_F(WiFiDialogsTest, TheSettingsOpenAsDhcpAndGiveTheChosenAddresses) {
  CWiFiSettingsDlg dlg;
  dlg.m_dwDHCPGateway = 0xC0A80001;  // 192.168.0.1
  int result = ui_.RunModal([&] { return dlg.DoModal(); }, [&] {
    EXPECT_TRUE(ui_.IsChecked(CWiFiSettingsDlg::kUseDhcp));
    EXPECT_TRUE(ui_.IsEnabled(CWiFiSettingsDlg::kDhcpGateway));
    EXPECT_FALSE(ui_.IsEnabled(CWiFiSettingsDlg::kAddress));
    EXPECT_EQ(ui_.Text(CWiFiSettingsDlg::kDhcpGateway), "192.168.0.1");
    ui_.ChooseRadio(CWiFiSettingsDlg::kUseStatic);
    EXPECT_FALSE(ui_.IsEnabled(CWiFiSettingsDlg::kDhcpGateway));
    EXPECT_TRUE(ui_.IsEnabled(CWiFiSettingsDlg::kAddress));
    ui_.Type(CWiFiSettingsDlg::kAddress, "10.0.0.20");
    ui_.Type(CWiFiSettingsDlg::kMask, "255.255.255.0");
    // The text after the address makes the field unparsable as a whole; it isn't cut down to its
    // valid start.
    ui_.Type(CWiFiSettingsDlg::kGateway, "10.0.0.1;set");
    ui_.Click(plat::ui::IDOK);
    EXPECT_NE(ui_.ActiveDialog(), nullptr);  // the gateway is no address
    // Address and mask were read first and passed, so the focus lands on the gateway.
    EXPECT_TRUE(ui_.HasFocus(CWiFiSettingsDlg::kGateway));
    ui_.Retype(CWiFiSettingsDlg::kGateway, "10.0.0.1");
    ui_.Click(plat::ui::IDOK);
  });
  ASSERT_EQ(result, plat::ui::IDOK);
  EXPECT_EQ(dlg.m_bDHCP, 0u);
  EXPECT_EQ(dlg.m_dwIPAddress, 0x0A000014u);
  EXPECT_EQ(dlg.m_dwSubnetMask, 0xFFFFFF00u);
  EXPECT_EQ(dlg.m_dwDefaultGateway, 0x0A000001u);
  // The DNS field was never filled in, and an empty field reads as 0.
  EXPECT_EQ(dlg.m_dwDNS, 0u);

  // Reopened: the DHCP state again, the static addresses shown but disabled.
  result = ui_.RunModal([&] { return dlg.DoModal(); }, [&] {
    // The radio returns to DHCP although the first run left m_bDHCP at 0.
    EXPECT_TRUE(ui_.IsChecked(CWiFiSettingsDlg::kUseDhcp));
    EXPECT_FALSE(ui_.IsEnabled(CWiFiSettingsDlg::kAddress));
    EXPECT_EQ(ui_.Text(CWiFiSettingsDlg::kAddress), "10.0.0.20");
    ui_.Click(plat::ui::IDOK);
  });
  ASSERT_EQ(result, plat::ui::IDOK);
  EXPECT_EQ(dlg.m_bDHCP, 1u);
  // The static OK left the DHCP gateway member alone, so it is shown again and read back
  // unchanged.
  EXPECT_EQ(dlg.m_dwDHCPGateway, 0xC0A80001u);
  // Choosing DHCP replaces the static addresses stored by the first run with all ones.
  EXPECT_EQ(dlg.m_dwIPAddress, 0xFFFFFFFFu);
  EXPECT_EQ(dlg.m_dwDNS, 0xFFFFFFFFu);
}

}  // namespace
}  // namespace nuvgprs
