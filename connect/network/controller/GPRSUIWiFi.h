#pragma once
// CGPRSUIWiFi: the controller's wireless LAN side. The connection request
// comes here first (IWiFiFlow::Connect): a wireless profile is connected
// here; for a dial-up profile the flow may still find a network, connect it
// and match or create a public wireless profile for it, or tell the caller
// to go on with dial-up. It selects the network (CNDISDlg), sets the
// adapter up, asks for WEP keys when the network wants them (CWEPKeysDlg),
// waits for the adapter's address (CTCP_IPInfos), starts the browser and
// supervises the link with a 10 s timer on the main frame.
//
//   CGPRSUIWiFi flow(controller, frame.handle(), &frame);
//   controller.SetWiFiFlow(&flow);
//   ...the frame's WM_TIMER for CGPRSUIWiFi::kTimerId: flow.OnLinkTimer();
//
// Results of WiFiProcessConnection (and Connect): 1 connected, 2 a wireless
// link is already up, 0 not a wireless matter (dial-up profiles only: the
// caller dials), -1 the wireless profile failed, -2 it failed and its
// fallback may be offered. A wireless profile never answers 0.
//
// Safety: WEP keys never reach a trace line or a message; a key whose text
// is not exactly the key length long is refused (nothing is sent to the
// adapter); SSIDs are read bounded to 32 characters; a profile made or
// renamed after a network takes a name no other profile holds, without the
// characters profile names may not hold.
//
// Waits (3000 ms before the browser, 1000 ms between address queries, the
// XP service pauses) run on the platform clock with the thread's messages
// dispatched, so commands and ticks can arrive meanwhile.
//
// Threads: the user-interface thread only.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "connect/app/records/ProfileRecord.h"
#include "connect/network/WiFiFlow.h"
#include "platform/net/IpHelper.h"
#include "platform/messages/MessageTypes.h"

namespace plat::net {
class IpHelper;
}
namespace plat::ui {
class Window;
}

namespace nuvgprs {

class CGPRSUI;
class CLogClient;
class CNDIS_Generic;
class CNUVGPRSApp;

// The keys the WEP keys dialog gave (secrets).
struct WiFiWepChoice {
  std::uint32_t keyLength = 0;
  std::string keys[4];
  std::uint32_t transmitKey = 0;
};

class CGPRSUIWiFi : public IWiFiFlow {
 public:
  static constexpr std::uintptr_t kTimerId = 0xCAFEDECA;
  static constexpr std::uint32_t kTimerPeriodMs = 10000;
  static constexpr int kAddressCounterLimit = 30;
  static constexpr unsigned kDisconnectCommand = 32804;
  // Connect's result when the network the user chose for a dial-up request
  // could not be joined: the user was told, nothing else is started.
  static constexpr int kChosenNetworkFailed = -4;

  // What the flow asks of the program and of the user. Each has a default:
  // the application's board detection and board, the dialogs, the desktop's
  // web browser; the others do nothing by default.
  struct Hooks {
    std::function<bool()> detectBoard;
    // The board of the adapter a detection named made the current one.
    std::function<bool(std::string_view model)> selectBoard;
    std::function<CNDIS_Generic*()> board;
    // The network chosen among the board's scan: its index, -1 none marked,
    // -2 the user refused.
    std::function<int(CNDIS_Generic& board)> selectNetwork;
    std::function<std::optional<WiFiWepChoice>()> askWepKeys;
    // True when the browser was started.
    std::function<bool()> launchBrowser;
    std::function<void()> clearCommandInProgress;
    std::function<void(const std::string& name, bool connected)> markConnected;
    std::function<void(const std::string& name)> statisticsStart;
    // A status line of the dial status window (the text's id).
    std::function<void(std::uint32_t textId)> status;
  };

  CGPRSUIWiFi(CGPRSUI& controller, plat::WindowHandle frame, plat::ui::Window* dialogParent = nullptr);
  ~CGPRSUIWiFi() override;

  void SetHooks(Hooks hooks);
  [[nodiscard]] Hooks& hooks() { return hooks_; }
  // The TCP/IP tables the address check reads (by default the machine's).
  void SetIpHelper(plat::net::IpHelper* helper) { ipHelper_ = helper; }

  // ---- IWiFiFlow ----
  int Connect(int profileIndex) override;
  int Disconnect(std::string_view profileName) override { return WiFiDisconnect(profileName); }
  void OnLinkTimer() override;
  [[nodiscard]] bool LinkLost() const override { return linkLost_; }
  void SetStatusSink(std::function<void(std::uint32_t textId)> sink) override { statusSink_ = std::move(sink); }
  [[nodiscard]] std::uint32_t SupervisionTimer() const override { return timer_ != 0 ? static_cast<std::uint32_t>(kTimerId) : 0; }

  // ---- the flow ----
  int WiFiProcessConnection(int& index, CONNPROFILE& profile, std::string_view name);
  int WiFiSelectNetwork(CNDIS_Generic* board);
  int WiFiFindMatchingProfile(std::string_view ssid, std::uint32_t mode, int& index);
  int WiFiCreateUpdateProfile(bool create, CONNPROFILE& profile);
  int WiFiConnect(CONNPROFILE profile, int& index);
  int WiFiLaunchIE();
  int WiFiCheckNetworkAddress(std::string_view adapterName, std::string_view secondName, CONNPROFILE& profile);
  void StartWiFiTimer(std::string_view profileName);
  int WiFiDisconnect(std::string_view profileName);
  // "Detect the mobile phone" naming a wireless board: the network found is
  // recorded as a profile without staying connected. True when one was.
  bool DetectWiFiBoard(std::string_view model);

  [[nodiscard]] bool linkUp() const { return linkUp_; }
  [[nodiscard]] bool firstConnectionDone() const { return firstConnectionDone_; }
  [[nodiscard]] bool timerRunning() const { return timer_ != 0; }

 private:
  enum class Exit { kFailure, kDefault };
  int FinishExit(Exit exit, int index, const CONNPROFILE& profile);
  int ChosenNetworkFailed(int index, const CONNPROFILE& profile);
  int SetUpAdapter(CNDIS_Generic& board, const std::string& adapterName, int networkIndex, CONNPROFILE& profile,
                   bool& failed);
  int SetWithKeys(CNDIS_Generic& board, const std::string& adapterName, int networkIndex, std::uint32_t keyLength,
                  const std::string& key, std::uint32_t transmitKey);
  int SetWithAskedKeys(CNDIS_Generic& board, const std::string& adapterName, int networkIndex, bool& cancelled);
  void MarkLinkUp(int index, const std::string& name);
  void ClearSsid(CNDIS_Generic* board);
  void Status(std::uint32_t textId);
  void Warn(std::string_view function, std::uint32_t code = 0);
  void ClearCommandInProgress();
  // The message of a wireless profile that found no adapter.
  void TellNoAdapter(const std::string& profileName);
  [[nodiscard]] CNDIS_Generic* Board();
  [[nodiscard]] std::string FreeProfileName(std::string_view wanted, int except) const;

  CGPRSUI& controller_;
  CNUVGPRSApp& app_;
  CLogClient* log_;
  plat::WindowHandle frame_;
  plat::ui::Window* dialogParent_;
  Hooks hooks_;
  plat::net::IpHelper* ipHelper_ = nullptr;
  bool linkUp_ = false;
  bool checkingLink_ = false;  // a link timer tick is being handled
  bool linkLost_ = false;      // the watch told the loss; the disconnection follows
  // This request: a box told the user already; the last status line; the
  // network the user chose in the selection dialog and whether setting
  // the adapter up for it failed.
  bool told_ = false;
  bool userRefused_ = false;
  std::uint32_t lastStatus_ = 0;
  std::string chosenSsid_;
  bool chosenFailed_ = false;
  std::function<void(std::uint32_t)> statusSink_;
  // The interface whose DHCP lease the flow renewed (its client is ours).
  std::optional<plat::net::InterfaceEntry> renewed_;
  bool firstConnectionDone_ = false;
  std::atomic<std::uintptr_t> timer_{0};  // the status poller reads it
};

// The profile's SSID, bounded to its 32 characters.
[[nodiscard]] std::string ProfileSsid(const CONNPROFILE& profile);

}  // namespace nuvgprs
