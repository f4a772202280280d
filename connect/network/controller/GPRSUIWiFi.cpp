// The wireless LAN connection flow of the controller (GPRSUIWiFi.h).
#include "connect/network/controller/GPRSUIWiFi.h"


#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "connect/app/application/AppHost.h"
#include "connect/app/application/AppTexts.h"
#include "connect/app/application/NUVGPRSApp.h"
#include "connect/app/msgbox/MessageBoxes.h"
#include "connect/app/tracelog/LogClient.h"
#include "connect/network/MessagePump.h"
#include "connect/network/controller/ControllerTexts.h"
#include "connect/network/controller/GPRSUI.h"
#include "connect/network/wifi/NDISGeneric.h"
#include "connect/network/wifi/NDISInfos.h"
#include "connect/network/wifi/TCPIPInfos.h"
#include "connect/network/wifi/WIFIDetect.h"
#include "connect/network/wifi/WiFiTexts.h"
#include "connect/network/wifidlg/NDISDlg.h"
#include "connect/network/wifidlg/WEPKeysDlg.h"
#include "connect/network/wifidlg/WiFiDialogHost.h"
#include "platform/files/DesktopApplications.h"
#include "platform/files/ProgramLauncher.h"
#include "platform/messages/Messages.h"
#include "platform/text/Format.h"
#include "platform/ui/UiTypes.h"
#include "platform/wlan/Wlan.h"

namespace nuvgprs {
namespace {

// All bits set, so it can't equal the index of a stored profile. It stands in the settings'
// wifiProfileId while no wireless link is recorded; MarkLinkUp replaces it with a real index.
constexpr std::uint32_t kNoProfileId = 0xFFFFFFFFu;

// The name of the scanned network at `index` of the board's list in use.
std::string ScannedSsid(const CNDIS_Generic& board, std::size_t index) {
  // The extended list wins whenever it has entries, and the plain list counts only when the
  // extended one is empty. An index past the end of the list in use gives an empty name instead of
  // a read out of bounds.
  if (!board.networksEx().empty())
    return index < board.networksEx().size() ? SsidText(board.networksEx()[index].Ssid) : std::string();
  return index < board.networks().size() ? SsidText(board.networks()[index].Ssid) : std::string();
}

// What the wireless dialogs ask of the program: its wireless option and
// automatic detection, and its stop box.
class FlowDialogHost : public IWiFiDialogHost {
 public:
  // Keeps a reference and a pointer, so the application and the parent window must outlive it. The
  // flow makes one on the stack for each dialog it runs.
  FlowDialogHost(CNUVGPRSApp& app, plat::ui::Window* parent) : app_(app), parent_(parent) {}
  void ShowStopBox(const std::string& text) override {
    (void)MessageBoxStr(parent_, text, plat::ui::MB_OK | plat::ui::MB_ICONSTOP);
  }
  bool WiFiOptionInstalled() override { return app_.GetWiFiOption(); }
  bool AutomaticWiFiDetection() override { return app_.IsWiFiDetectOn(); }
  void SetAutomaticWiFiDetection(bool on) override { app_.SetWiFiDetect(on ? 1 : 0); }

 private:
  CNUVGPRSApp& app_;
  plat::ui::Window* parent_;
};

// The text is cut to size - 1 bytes and the rest of the field is zero, so the field stays
// terminated and keeps nothing of a longer earlier value: 40 characters into a 32-byte field leave
// 31 and a NUL. The size must be at least 1, because size - 1 would wrap for 0, and the text must
// not lie in the field itself, which is wiped before the copy.
void CopyWiFiText(char* field, std::size_t size, std::string_view text) {
  const std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), n);
}

// Takes the size from the array type, so a plain pointer, whose size would be wrong, does not
// compile here.
template <std::size_t N>
void SetWiFiField(char (&field)[N], std::string_view text) {
  CopyWiFiText(field, N, text);
}

// A field filled to its last byte has no terminator; strnlen stops at N, so such a field is read
// whole and not beyond.
template <std::size_t N>
std::string WiFiFieldText(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

// The desktop's web browser (the user's default for web pages), else the
// system's choice of browser program; started without an address, so that
// it opens its own start page.
bool LaunchDesktopBrowser() {
  // The fallback names are looked up only while nothing has been found, so the user's default wins
  // and x-www-browser comes before sensible-browser.
  std::optional<std::filesystem::path> browser = plat::DefaultWebBrowser();
  for (const char* name : {"x-www-browser", "sensible-browser"})
    if (!browser) browser = plat::FindProgramOnPath(name);
  // The test of the optional comes first: with no browser found the result is false and nothing is
  // dereferenced or launched.
  return browser && plat::LaunchProgram(browser->string(), {});
}

}  // namespace

std::string ProfileSsid(const CONNPROFILE& profile) { return WiFiFieldText(profile.szSSID); }

// SetHooks with an empty set installs the defaults, so hooks such as detectBoard and askWepKeys
// can be called without a test. The notification hooks (status, statisticsStart, markConnected,
// clearCommandInProgress) get no default and are tested at each use.
CGPRSUIWiFi::CGPRSUIWiFi(CGPRSUI& controller, plat::WindowHandle frame, plat::ui::Window* dialogParent)
    : controller_(controller), app_(controller.app()), log_(controller.log()), frame_(frame),
      dialogParent_(dialogParent) {
  SetHooks({});
}

CGPRSUIWiFi::~CGPRSUIWiFi() {
  // A timer still running would go on sending ticks to the frame for an object that is gone.
  if (timer_ != 0 && frame_ != plat::WindowHandle{}) (void)plat::KillTimer(frame_, kTimerId);
}

// Replaces the whole set: a hook left empty here gets its default, not the one set before. The
// defaults capture this object, so it must stay at its address as long as they can be called.
void CGPRSUIWiFi::SetHooks(Hooks hooks) {
  hooks_ = std::move(hooks);
  if (!hooks_.detectBoard) hooks_.detectBoard = [this] { return app_.WiFiDetect(); };
  if (!hooks_.selectBoard) hooks_.selectBoard = [this](std::string_view model) { return app_.SelectWiFiBoard(model); };
  // The board is asked for anew at each call instead of being kept, since detection or selectBoard
  // can come between two calls. Null means that there is no detection object yet.
  if (!hooks_.board)
    hooks_.board = [this]() -> CNDIS_Generic* {
      CWIFIDetect* detect = app_.GetWiFiDetect();
      return detect != nullptr ? detect->board() : nullptr;
    };
  // Gives the index of the chosen network, or -2 when the dialog is cancelled. WiFiSelectNetwork
  // tells -2 (refused by the user) from other negative values (nothing selected), so the two must
  // stay apart.
  if (!hooks_.selectNetwork)
    hooks_.selectNetwork = [this](CNDIS_Generic& board) {
      FlowDialogHost host(app_, dialogParent_);
      CNDISDlg dlg(log_, host, dialogParent_);
      // The dialog gets the addresses of the board's own lists, so the board must stay alive while
      // the dialog runs, and the index that comes back refers to these same lists.
      dlg.m_pcWiFiNetworkList = &board.networks();
      dlg.m_pcWiFiNetworkListEx = &board.networksEx();
      dlg.m_pcWiFiNetworkSecurity = &board.networksSecurity();
      // The controller is handed the address of a local dialog; it must be popped before any
      // return, which is why PopDialog comes before the result is looked at.
      controller_.PushDialog(&dlg);
      const int result = dlg.DoModal();
      controller_.PopDialog();
      if (result != plat::ui::IDOK) return -2;
      return dlg.selectedIndex();
    };
  // An empty optional means that the user gave no keys, which SetWithAskedKeys treats as a refusal
  // and not as a failure.
  if (!hooks_.askWepKeys)
    hooks_.askWepKeys = [this]() -> std::optional<WiFiWepChoice> {
      FlowDialogHost host(app_, dialogParent_);
      CWEPKeysDlg dlg(host, dialogParent_);
      controller_.PushDialog(&dlg);
      const int result = dlg.DoModal();
      controller_.PopDialog();
      if (result != plat::ui::IDOK) return std::nullopt;
      WiFiWepChoice choice;
      choice.keyLength = dlg.m_dwWepKeyLength;
      choice.transmitKey = dlg.m_dwTransmitKey;
      for (int i = 0; i < 4; ++i) choice.keys[i] = dlg.m_keys[static_cast<std::size_t>(i)];
      // Must follow the copying loop, as the choice needs the keys first. The copy in the choice
      // is overwritten in its turn by SetWithAskedKeys.
      dlg.ForgetKeys();
      return choice;
    };
  if (!hooks_.launchBrowser) hooks_.launchBrowser = LaunchDesktopBrowser;
}

// The log entry names WiFiProcessConnection as the caller whichever method warns; `function` is
// what tells where the failure came from.
void CGPRSUIWiFi::Warn(std::string_view function, std::uint32_t code) {
  LogTraceResError(log_, 'W', 2, wifi_strings::kErrorMethod, code, "CGPRSUI::WiFiProcessConnection", function);
}

// The text is remembered before it is passed on, because Connect looks at the last status after
// the flow has ended to choose the reason it shows.
void CGPRSUIWiFi::Status(std::uint32_t textId) {
  lastStatus_ = textId;
  if (hooks_.status) hooks_.status(textId);
  if (statusSink_) statusSink_(textId);
}

// Used only while connecting a profile that is not wireless. FinishExit resets the recorded link
// and would answer 0, go on with the dial-up; that answer is dropped and kChosenNetworkFailed
// returned instead, so that the caller can tell this end from the others.
int CGPRSUIWiFi::ChosenNetworkFailed(int index, const CONNPROFILE& profile) {
  // The user chose this network to connect with: dialling a paid mobile
  // connection instead, with no word, would be a connection nobody asked
  // for. The network is left (nothing of it stays joined), the user is
  // told, and the request ends; cancelling the network choice next time
  // goes on with the dial-up.
  const std::string ssid = chosenSsid_;
  LogTrace(log_, 'W', 2, "WiFi : The chosen network %s could not be joined, nothing else is started.", ssid);
  CNDIS_Generic* board = Board();
  // The name is cleared before the adapter is told to disassociate, the same order as in
  // WiFiDisconnect. ClearSsid accepts a null board and logs it; the direct call on the next line
  // needs the test.
  ClearSsid(board);
  if (board != nullptr) (void)board->SetOID_802_11_DISASSOCIATE();
  (void)FinishExit(Exit::kDefault, index, profile);
  told_ = true;
  (void)MessageBoxStr(dialogParent_, plat::Format(LoadAppText(ctrltext::kWiFiChosenNotJoined), ssid),
                      plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION);
  // FinishExit clears the command in progress only for a wireless profile, so it has to be done
  // here for the ordinary one.
  ClearCommandInProgress();
  controller_.SetState(CGPRSUI::kStateIdle);
  return kChosenNetworkFailed;
}

void CGPRSUIWiFi::TellNoAdapter(const std::string& profileName) {
  // A wireless profile has nothing to fall back on: without this box the
  // user would see the status window close and nothing else.
  LogTrace(log_, 'W', 1, "WiFi : No wireless LAN adapter for profile %s.", profileName);
  // Keeps Connect from showing a second box about the same failure, since FinishExit is still to
  // set the failed status after this.
  told_ = true;
  (void)MessageBoxStr(dialogParent_, plat::Format(LoadAppText(ctrltext::kWiFiNoAdapter), profileName),
                      plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION);
}

void CGPRSUIWiFi::ClearCommandInProgress() {
  if (hooks_.clearCommandInProgress) hooks_.clearCommandInProgress();
}

// Can be null, when no detection has made a board yet; callers test the result or pass it to a
// method that does.
CNDIS_Generic* CGPRSUIWiFi::Board() { return hooks_.board ? hooks_.board() : nullptr; }

// Makes a profile name from a network name: characters that file names can't hold become
// underscores, the length stays within 63, and a number is added while the name is in use.
// `except` is the index of a profile being renamed, whose own name is no clash; a new profile
// passes -1. "Cafe/Bar" gives "Cafe_Bar", or "Cafe_Bar 2" when that one exists.
std::string CGPRSUIWiFi::FreeProfileName(std::string_view wanted, int except) const {
  std::string base;
  for (char c : wanted.substr(0, 63)) base.push_back(std::strchr("\\/:*?\"<>|", c) != nullptr || c == '\0' ? '_' : c);
  // A network that does not tell its name still needs a name for its profile.
  if (base.empty()) base = "WiFi";
  auto taken = [&](const std::string& name) {
    const int at = app_.FindProfileIndex(name);
    return at >= 0 && at != except;
  };
  if (!taken(base)) return base;
  // Numbering starts at 2, the unnumbered name being the first. The loop ends because each round
  // tries another name and the number of profiles is finite.
  for (int n = 2;; ++n) {
    const std::string suffix = " " + std::to_string(n);
    // The base is shortened by the length of the suffix, so the number is never cut off: with "
    // 10" at most 60 characters of the base remain, 63 in all.
    const std::string candidate = base.substr(0, 63 - suffix.size()) + suffix;
    if (!taken(candidate)) return candidate;
  }
}

// Runs the flow for one stored profile. The result is 1 when connected, 2 when a link was already
// up, 0 when the caller goes on with the dial-up, -2 when a wireless profile failed and its
// fallback may be tried, -1 when it ends there or the index is invalid, and kChosenNetworkFailed
// when the network the user picked could not be used.
int CGPRSUIWiFi::Connect(int profileIndex) {
  if (profileIndex < 0 || profileIndex >= app_.GetProfileCount()) {
    LogTrace(log_, 'W', 2, "WiFi : Invalid parms (%s:%d).", "GPRSUIWiFi.cpp", __LINE__);
    return -1;
  }
  // A copy: what the flow writes into it reaches the stored profile only where the flow copies it
  // back.
  CONNPROFILE profile = app_.GetProfile(profileIndex);
  const std::string name = WiFiFieldText(profile.szName);
  int index = profileIndex;
  // These three belong to one request. A value left from the last one would hide the message below
  // or show the wrong reason.
  told_ = false;
  userRefused_ = false;
  lastStatus_ = 0;
  // The flow may move `index` to another profile, such as one made for the chosen network. The
  // caller does not get that index back; MarkLinkUp records it in the settings.
  const int result = WiFiProcessConnection(index, profile, name);
  // A wireless profile that failed with nothing to fall back on ends here:
  // the status window that showed why is closed by now, so the reason is
  // told once more where it stays until read.
  // (-2 goes on to the fallback dialog, which names the failed connection
  // but not a NetworkManager that is not running.)
  // A refusal of the user's own (the network list, the key) needs no word.
  if (profile.dwType == kProfileWlan && !told_ && !userRefused_ &&
      ((result == -1 && lastStatus_ == ctrltext::kWiFiFailed) ||
       ((result == -1 || result == -2) && lastStatus_ == ctrltext::kWiFiWithoutNetworkManager))) {
    // The text is the last status itself. When DetectMac fails without NetworkManager, for
    // example, the result is -2 and the last status is kWiFiWithoutNetworkManager, so that reason
    // is shown; a -2 with kWiFiFailed stays silent here.
    told_ = true;
    (void)MessageBoxRes(dialogParent_, lastStatus_, plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION);
  }
  return result;
}

// The common end of a failed attempt. For a wireless profile the failure exit gives -2 and keeps
// the recorded link settings, while the default exit resets them and gives -1. A profile that is
// not wireless gets 0, which lets the dial-up go on.
int CGPRSUIWiFi::FinishExit(Exit exit, int index, const CONNPROFILE& profile) {
  const bool wireless = profile.dwType == kProfileWlan;
  Status(ctrltext::kWiFiFailed);
  if (exit == Exit::kFailure) {
    std::string fallback;
    // Read only for the log, and the index is checked because it may no longer name a stored
    // profile.
    if (index >= 0 && index < app_.GetProfileCount()) fallback = WiFiFieldText(app_.GetProfile(index).szFallback);
    LogTrace(log_, 'T', 2, "WiFi : Reach 'ErrorMessageBeforeProcessConnection' label : Profile #%d - Fallback %s.",
             index, fallback);
    if (wireless) {
      ClearCommandInProgress();
      controller_.SetState(CGPRSUI::kStateIdle);
      return -2;
    }
  } else {
    LogTrace(log_, 'T', 2, "WiFi : Reach 'ProcessDefaultConnection' label.");
    LogTrace(log_, 'T', 2, "WiFi : Reset WiFi Settings.");
    // firstConnectionDone_ is left as it is: with the name cleared, a named profile no longer
    // equals the recorded one, so the next connection takes the full path anyway.
    app_.Settings().wifiProfileId = kNoProfileId;
    linkUp_ = false;
    app_.Settings().wifiProfileName.clear();
    app_.SetSettingsChanged();
    app_.SaveSettings();
    if (wireless) {
      LogTrace(log_, 'T', 2, "WiFi : WiFi profile, do nothing !.");
      ClearCommandInProgress();
      controller_.SetState(CGPRSUI::kStateIdle);
      return -1;
    }
  }
  LogTrace(log_, 'T', 2, "WiFi : Continue with default non WiFi profile.");
  // The flow may have set the busy state on its way, and the dial-up must start from idle.
  controller_.SetState(CGPRSUI::kStateIdle);
  return 0;
}

// Records the link in memory and in the settings. linkUp_ makes later requests answer 2 until
// WiFiDisconnect, and firstConnectionDone_ together with the stored name sends a later connection
// of the same profile down the shorter path for a link that is re-established. The index must not
// be negative, as it is stored unsigned.
void CGPRSUIWiFi::MarkLinkUp(int index, const std::string& name) {
  app_.Settings().wifiProfileId = static_cast<std::uint32_t>(index);
  linkUp_ = true;
  firstConnectionDone_ = true;
  app_.Settings().wifiProfileName = name.substr(0, 255);
  app_.SetSettingsChanged();
  app_.SaveSettings();
}

// Both callers have checked that the key has exactly keyLength bytes and that transmitKey is at
// most 3; a new caller must do the same.
int CGPRSUIWiFi::SetWithKeys(CNDIS_Generic& board, const std::string& adapterName, int networkIndex,
                             std::uint32_t keyLength, const std::string& key, std::uint32_t transmitKey) {
  LogTrace(log_, 'T', 2, "WiFi : Set WEP keys (length %lu).", static_cast<unsigned long>(keyLength));
  const std::vector<std::uint8_t> bytes(key.begin(), key.end());
  // An empty key is passed as a null pointer, since the data pointer of an empty vector has no
  // defined value.
  const int r = board.SetNDISInfos(adapterName, networkIndex, true, keyLength, bytes.empty() ? nullptr : bytes.data(),
                                   transmitKey);
  return r;
}

// The keys asked of the user, checked and set; -1 when they can't be used,
// `cancelled` when the user gave none.
int CGPRSUIWiFi::SetWithAskedKeys(CNDIS_Generic& board, const std::string& adapterName, int networkIndex,
                                  bool& cancelled) {
  std::optional<WiFiWepChoice> choice = hooks_.askWepKeys();
  if (!choice) {
    LogTrace(log_, 'T', 2, "WiFi : User does not set WEP keys.");
    // Makes Connect stay silent, and `cancelled` lets the caller take the exit for a refusal
    // instead of the one for a failure.
    userRefused_ = true;
    cancelled = true;
    return -1;
  }
  int r = -1;
  // Tested before the length, because the value indexes the array of four keys in the next
  // condition. With a key length of 13, a 5-character key in the chosen slot is refused and the
  // result stays -1.
  if (choice->transmitKey > 3) {
    LogTrace(log_, 'W', 2, "WiFi : Invalid transmit key value (%d)", static_cast<int>(choice->transmitKey));
  } else if (choice->keys[choice->transmitKey].size() != choice->keyLength) {
    LogTrace(log_, 'W', 2, "WiFi : The WEP key does not have the key length (%lu).",
             static_cast<unsigned long>(choice->keyLength));
  } else {
    r = SetWithKeys(board, adapterName, networkIndex, choice->keyLength, choice->keys[choice->transmitKey],
                    choice->transmitKey);
  }
  // Reached by the refused choices as well as the accepted one, so the four keys are overwritten
  // whether or not the adapter was set.
  for (std::string& k : choice->keys) std::fill(k.begin(), k.end(), '\0');
  return r;
}

// Sets the adapter up for the network; `failed` tells a failure exit from
// the user's refusal (default exit). 0 when the adapter is set.
int CGPRSUIWiFi::SetUpAdapter(CNDIS_Generic& board, const std::string& adapterName, int networkIndex,
                              CONNPROFILE& profile, bool& failed) {
  // True unless the user cancels the key dialog, so the early returns below count as failures
  // without setting it again.
  failed = true;
  const bool isPrivate = profile.wlan.bUserDefined != 0;
  int r = 0;
  // Three cases: a private profile with WEP brings its own key, a private one without WEP is tried
  // without a key and never asks, and a public one is tried without a key and asks only if the
  // board wants one.
  if (isPrivate && profile.wlan.bWepEnabled != 0) {
    const std::uint32_t transmit = profile.wlan.dwWepKeyIndex;
    if (transmit > 3) {
      LogTrace(log_, 'W', 2, "WiFi : Invalid transmit key value (%d)", static_cast<int>(transmit));
      return -1;
    }
    const char* fields[4] = {profile.wlan.szWepKey1, profile.wlan.szWepKey2, profile.wlan.szWepKey3,
                             profile.wlan.szWepKey4};
    // The read stops at 32 bytes, so a field without a terminator in that range does not run on
    // into its neighbour.
    const std::string key(fields[transmit], strnlen(fields[transmit], 32));
    // The adapter reads exactly the key length's bytes: a shorter or longer
    // text is refused rather than read past or cut.
    if (key.size() != profile.wlan.dwWepKeyLength) {
      LogTrace(log_, 'W', 2, "WiFi : The WEP key does not have the key length (%lu).",
               static_cast<unsigned long>(profile.wlan.dwWepKeyLength));
      return -1;
    }
    r = SetWithKeys(board, adapterName, networkIndex, profile.wlan.dwWepKeyLength, key, transmit);
  } else {
    // The first try without a key doubles as the question whether one is needed: WepKeyNeeded is
    // the answer that leads to the dialog, and other codes are final.
    r = board.SetNDISInfos(adapterName, networkIndex, false, 0, nullptr, 0);
    if (!isPrivate && r == wifierr::WepKeyNeeded) {
      bool cancelled = false;
      r = SetWithAskedKeys(board, adapterName, networkIndex, cancelled);
      if (cancelled) {
        // The caller turns this into the default exit, -1 with the recorded link reset, instead of
        // the failure exit that offers the fallback.
        failed = false;
        return -1;
      }
    }
  }
  if (r != 0) {
    Warn("SetNDISInfos", static_cast<std::uint32_t>(r));
    return r;
  }
  return 0;
}

// The checks that can end the attempt early come first, then the board and its networks are
// detected, and then the path splits. An ordinary profile lets the user choose a network and finds
// or creates the profile for it; a wireless one looks for its own network. `index` and `profile`
// are changed on the way, so that the caller sees the profile really connected.
int CGPRSUIWiFi::WiFiProcessConnection(int& index, CONNPROFILE& profile, std::string_view name) {
  const std::string profileName(name.substr(0, 63));
  const bool wireless = profile.dwType == kProfileWlan;
  LogTrace(log_, 'T', 2, "WiFi : Connection profile : %s - %d.", profileName, index);
  if (!app_.GetWiFiOption()) {
    LogTrace(log_, 'T', 2, "WiFi : WiFi option not allowed.");
    return FinishExit(Exit::kDefault, index, profile);
  }
  Status(ctrltext::kWiFiInitializing);
  // Must come before the detection and its status texts: a link in use is reported as 2 and left
  // untouched.
  if (linkUp_) {
    LogTrace(log_, 'T', 2, "WiFi : A WiFi connexion is already connected.");
    ClearCommandInProgress();
    controller_.SetState(CGPRSUI::kStateIdle);
    return 2;
  }
  // Returns 0 directly instead of through FinishExit, so an ordinary connection with detection off
  // shows no failed status and leaves the recorded link settings alone.
  if (!app_.IsWiFiDetectOn() && !wireless) {
    LogTrace(log_, 'T', 2, "WiFi : WiFi detection is not allowed.");
    return 0;
  }
  // Failures before the split share this exit: an ordinary profile goes on with the dial-up, while
  // a wireless one returns -2 so that its fallback can be used.
  const Exit failure = wireless ? Exit::kFailure : Exit::kDefault;
  Status(ctrltext::kWiFiSearching);
  LogTrace(log_, 'T', 2, "WiFi : Launch media detection for %s.", ProfileSsid(profile));
  if (!hooks_.detectBoard()) {
    Warn("WiFiDetect");
    if (wireless) TellNoAdapter(profileName);
    return FinishExit(failure, index, profile);
  }
  CNDIS_Generic* board = Board();
  std::optional<CNDISInfos> adapter = GetWiFiDeviceInfos();
  // Both are needed further on: the board does the work and the adapter gives the name it is asked
  // to work on. After this test neither needs checking again until the adapter is read anew.
  if (board == nullptr || !adapter) {
    Warn("GetWiFiDeviceInfos");
    if (wireless) TellNoAdapter(profileName);
    return FinishExit(failure, index, profile);
  }
  controller_.SetState(CGPRSUI::kStateBusy);
  LogTrace(log_, 'T', 2, "WiFi : Launch mac detection for %s.", adapter->m_szNdisName);
  // Has to come before the network lists are used, by WiFiSelectNetwork on one path and
  // WiFiNetworkListFind on the other.
  if (const int r = board->DetectMac(adapter->m_szNdisName); r != 0) {
    Warn("DetectMac", static_cast<std::uint32_t>(r));
    // Called before the NetworkManager status is set, because FinishExit sets the general failed
    // status and Connect looks at the last one.
    const int result = FinishExit(failure, index, profile);
    // Without NetworkManager the adapters can only be read: the user is told
    // why no network came, not only that the connection failed.
    if (!plat::wlan::CanScanAndJoin()) {
      LogTrace(log_, 'W', 2, "WiFi : NetworkManager is not running: no network list, no join.");
      Status(ctrltext::kWiFiWithoutNetworkManager);
    }
    return result;
  }

  if (!wireless) {
    LogTrace(log_, 'T', 2, "WiFi : Profile %s isn't a WiFi profile.", profileName);
    controller_.SetState(CGPRSUI::kStateBusy);
    // A 0 covers two ends. If a picked network could not be set up, chosenFailed_ is true and the
    // request stops; if nothing was picked or the user declined, the dial-up goes on.
    if (WiFiSelectNetwork(board) == 0) {
      Warn("WiFiSelectNetwork");
      if (chosenFailed_) return ChosenNetworkFailed(index, profile);
      return FinishExit(Exit::kDefault, index, profile);
    }
    controller_.SetState(CGPRSUI::kStateBusy);
    // The record from before the choice is out of date. A connect status of 0 means connected; any
    // other value is treated as a network not joined.
    adapter = GetWiFiDeviceInfos();
    if (!adapter || adapter->m_lConnectStatus != 0) {
      LogTrace(log_, 'T', 2, "WiFi : Current WiFi network isn't connected (%s:%d).", "GPRSUIWiFi.cpp", __LINE__);
      return ChosenNetworkFailed(index, profile);
    }
    // The address can take half a minute to come: the status says so
    // rather than "Searching..." from before the network was chosen.
    Status(ctrltext::kWiFiChecking);
    const std::string ssid = adapter->SsidText();
    int match = -1;
    if (WiFiFindMatchingProfile(ssid, 0, match) == 1) {
      LogTrace(log_, 'T', 2, "WiFi : The profile %s is matching, new index : %d.",
               WiFiFieldText(app_.GetProfile(match).szName), match);
      // A reference to the stored profile, so the update changes the list itself and SaveProfiles
      // writes that change.
      CONNPROFILE& found = app_.GetProfile(match);
      (void)WiFiCreateUpdateProfile(false, found);
      (void)app_.SaveProfiles();
      // Taken after the update, which may have renamed a public profile; the comparison below
      // needs the new name, and the update carries the recorded name along with it.
      CONNPROFILE copy = app_.GetProfile(match);
      const std::string matchName = WiFiFieldText(copy.szName);
      if (matchName == app_.Settings().wifiProfileName && firstConnectionDone_) {
        LogTrace(log_, 'T', 2, "WiFi : Profile %s already connected.", matchName);
        if (WiFiCheckNetworkAddress(adapter->m_szNdisName, adapter->m_szFriendlyName, app_.GetProfile(match)) == 0)
          return ChosenNetworkFailed(index, profile);
        // A browser that does not start is only logged, as the link itself is up.
        if (WiFiLaunchIE() == 0) Warn("WiFiLaunchIE");
        MarkLinkUp(match, matchName);
        StartWiFiTimer(matchName);
        LogTrace(log_, 'T', 2, "WiFi : Connection is re-established.");
        index = match;
        return 1;
      }
      // Writes the addresses straight into the stored profile, which is why the profiles are saved
      // again afterwards.
      if (WiFiCheckNetworkAddress(adapter->m_szNdisName, adapter->m_szFriendlyName, app_.GetProfile(match)) == 0)
        return ChosenNetworkFailed(index, profile);
      (void)app_.SaveProfiles();
      index = match;
      if (WiFiConnect(app_.GetProfile(match), index) == 0) {
        Warn("WiFiConnect");
        return ChosenNetworkFailed(index, profile);
      }
      return 1;
    }
    CONNPROFILE created{};
    if (WiFiCreateUpdateProfile(true, created) == 0) return ChosenNetworkFailed(index, profile);
    // The position of the new profile is found through its name, which FreeProfileName made
    // unique; a negative index means that it is not in the list.
    const int at = app_.FindProfileIndex(WiFiFieldText(created.szName));
    LogTrace(log_, 'T', 2, "WiFi : New profile %s created.", WiFiFieldText(created.szName));
    if (at < 0 ||
        WiFiCheckNetworkAddress(adapter->m_szNdisName, adapter->m_szFriendlyName, app_.GetProfile(at)) == 0)
      return ChosenNetworkFailed(index, profile);
    (void)app_.SaveProfiles();
    index = at;
    if (WiFiConnect(app_.GetProfile(at), index) == 0) {
      Warn("WiFiConnect");
      return ChosenNetworkFailed(index, profile);
    }
    return 1;
  }

  // A wireless profile.
  LogTrace(log_, 'T', 2, "WiFi : Profile %s is a WiFi profile.", profileName);
  const bool isPublic = profile.wlan.bUserDefined == 0;
  int networkIndex = -1;
  // A result other than 0 means that the profile's network is not in the list. On success
  // networkIndex is the entry SetUpAdapter works on.
  if (board->WiFiNetworkListFind(ProfileSsid(profile), networkIndex) != 0) {
    // A public profile follows the network the user picks: updateStored later gives it that
    // network's name and values. A private profile is bound to its own network and can't take
    // another one.
    if (isPublic) {
      LogTrace(log_, 'T', 2, "WiFi : Profile %s is a public profile ==> we can modify it.", profileName);
      controller_.SetState(CGPRSUI::kStateBusy);
      if (WiFiSelectNetwork(board) == 0) {
        Warn("WiFiSelectNetwork");
        return FinishExit(Exit::kDefault, index, profile);
      }
      // WiFiSelectNetwork has already set up the adapter, so this branch skips SetUpAdapter and
      // only checks that the network now reported is in the list.
      adapter = GetWiFiDeviceInfos();
      const std::string selected = adapter ? adapter->SsidText() : std::string();
      if (selected.empty() || board->WiFiNetworkListFind(selected, networkIndex) != 0) {
        Warn("WiFiNetworkListFind");
        return FinishExit(Exit::kFailure, index, profile);
      }
    } else {
      Warn("WiFiNetworkListFind");
      // Without a named fallback there is nothing to offer, so the default exit ends with -1; with
      // one, -2 lets the caller go on to it.
      return FinishExit(WiFiFieldText(profile.szFallback).empty() ? Exit::kDefault : Exit::kFailure, index, profile);
    }
  } else {
    Status(ctrltext::kWiFiSetting);
    LogTrace(log_, 'T', 2, "WiFi : Update NDIS infos for item %d, adapter %s.", networkIndex, adapter->m_szNdisName);
    bool failed = true;
    // `failed` is false only after the user cancelled the key dialog, which ends the request
    // without offering the fallback.
    if (SetUpAdapter(*board, adapter->m_szNdisName, networkIndex, profile, failed) != 0)
      return FinishExit(failed ? Exit::kFailure : Exit::kDefault, index, profile);
  }
  // Both branches meet here, and the adapter is read again because setting it up has changed its
  // connect status.
  adapter = GetWiFiDeviceInfos();
  if (!adapter || adapter->m_lConnectStatus != 0) {
    Warn("GetHardwareConnexionB");
    return FinishExit(Exit::kFailure, index, profile);
  }
  Status(ctrltext::kWiFiChecking);
  if (WiFiCheckNetworkAddress(adapter->m_szNdisName, adapter->m_szFriendlyName, profile) == 0) {
    Warn("WiFiCheckNetworkAddress");
    return FinishExit(Exit::kFailure, index, profile);
  }
  // The profile as this connection found it (a public one takes the network's name and values).
  auto updateStored = [&] {
    // The copy being connected may not belong to a stored profile; then there is nothing to write
    // back.
    if (index < 0 || index >= app_.GetProfileCount()) return;
    // Only the address values are copied over, not the whole record, so the rest of the stored
    // profile stays as it is. WiFiCreateUpdateProfile then brings the network values of a public
    // one up to date.
    CONNPROFILE& stored = app_.GetProfile(index);
    stored.wlan.bIpSettings = profile.wlan.bIpSettings;
    stored.wlan.bDhcp = profile.wlan.bDhcp;
    std::memcpy(stored.wlan.szIpAddress, profile.wlan.szIpAddress, sizeof stored.wlan.szIpAddress);
    std::memcpy(stored.wlan.szSubnetMask, profile.wlan.szSubnetMask, sizeof stored.wlan.szSubnetMask);
    std::memcpy(stored.wlan.szDns, profile.wlan.szDns, sizeof stored.wlan.szDns);
    std::memcpy(stored.wlan.szGateway, profile.wlan.szGateway, sizeof stored.wlan.szGateway);
    (void)WiFiCreateUpdateProfile(false, stored);
    (void)app_.SaveProfiles();
  };
  // A first connection goes through WiFiConnect, which looks up the profile by name. A repeated
  // one, same name and firstConnectionDone_ set, goes on directly below.
  if (!firstConnectionDone_ || WiFiFieldText(profile.szName) != app_.Settings().wifiProfileName) {
    LogTrace(log_, 'T', 2, "WiFi : First connexion for Profile %s.", profileName);
    updateStored();
    // Read again after updateStored, which may have renamed a public profile. WiFiConnect searches
    // by name and would not find the old one.
    const CONNPROFILE current = index >= 0 && index < app_.GetProfileCount() ? app_.GetProfile(index) : profile;
    if (WiFiConnect(current, index) == 0) {
      Warn("WiFiConnect");
      return FinishExit(Exit::kFailure, index, profile);
    }
    return 1;
  }
  LogTrace(log_, 'T', 2, "WiFi : Profile %s already connected.", profileName);
  if (WiFiLaunchIE() == 0) Warn("WiFiLaunchIE");
  MarkLinkUp(index, profileName);
  StartWiFiTimer(profileName);
  LogTrace(log_, 'T', 2, "WiFi : Connection is re-established.");
  // Comes after MarkLinkUp, so that if the update renames a public profile, the recorded name
  // equals the old one and is changed with it.
  updateStored();
  return 1;
}

// Lets the user pick a network and sets the adapter up for it. Returns 1 when the board accepted
// it and 0 otherwise; chosenFailed_ is set only when a picked network could not be set up, so that
// a caller can tell this from a refusal or an empty list. Both markers are cleared first because
// the last attempt may have left them set.
int CGPRSUIWiFi::WiFiSelectNetwork(CNDIS_Generic* board) {
  chosenFailed_ = false;
  chosenSsid_.clear();
  if (board == nullptr) {
    Warn("Invalid parms");
    return 0;
  }
  if (board->networks().empty() && board->networksEx().empty()) {
    LogTrace(log_, 'T', 2, "WiFi : No WiFi network available (%s:%d).", "GPRSUIWiFi.cpp", __LINE__);
    return 0;
  }
  // The item is an index into the board's lists, valid as long as no new detection replaces them.
  // It may also be -2 for a refusal or another negative value for no selection.
  const int item = hooks_.selectNetwork(*board);
  if (item == -2) {
    LogTrace(log_, 'T', 2, "WiFi : The user has refused the WiFi connection (%s:%d).", "GPRSUIWiFi.cpp", __LINE__);
    userRefused_ = true;
    return 0;
  }
  LogTrace(log_, 'T', 2, "WiFi : User select item %d.", item);
  if (item < 0) {
    LogTrace(log_, 'T', 2, "WiFi : No AP/Hotspots selected (%s:%d).", "GPRSUIWiFi.cpp", __LINE__);
    return 0;
  }
  // A WEP key can't open a WPA network: the user is told so rather than asked one.
  if (const NetworkSecurity security = board->networkSecurity(static_cast<std::size_t>(item));
      security == NetworkSecurity::Wpa || security == NetworkSecurity::Wpa2) {
    LogTrace(log_, 'W', 2, "WiFi : Item %d is protected by WPA, not joined.", item);
    (void)MessageBoxRes(dialogParent_, ctrltext::kWiFiWpaNotJoined, plat::ui::MB_OK | plat::ui::MB_ICONSTOP);
    // chosenFailed_ stays false here, so an ordinary profile goes on with the dial-up after the
    // box.
    return 0;
  }
  const std::optional<CNDISInfos> adapter = GetWiFiDeviceInfos();
  if (!adapter) {
    Warn("GetWiFiDeviceInfos");
    return 0;
  }
  // Recorded before the attempt, so that ChosenNetworkFailed can name the network even if the
  // adapter never joined it.
  chosenSsid_ = ScannedSsid(*board, static_cast<std::size_t>(item));
  LogTrace(log_, 'T', 2, "WiFi : Update NDIS infos for item %d, adapter %s.", item, adapter->m_szNdisName);
  // Tried without a key first; WepKeyNeeded leads to the key dialog and a second attempt on the
  // same item.
  int r = board->SetNDISInfos(adapter->m_szNdisName, item, false, 0, nullptr, 0);
  if (r == wifierr::WepKeyNeeded) {
    bool cancelled = false;
    r = SetWithAskedKeys(*board, adapter->m_szNdisName, item, cancelled);
    // The user changed their mind at the key, which counts as a refusal: chosenFailed_ stays false
    // and an ordinary profile can still dial.
    if (cancelled) return 0;
  }
  if (r != 0) {
    Warn("SetNDISInfos", static_cast<std::uint32_t>(r));
    chosenFailed_ = true;
    return 0;
  }
  return 1;
}

// Gives 1 and the index of the first wireless profile whose network name matches, or 0 and -1.
// Case is ignored, so "CafeNet" finds a profile for "CAFENET".
int CGPRSUIWiFi::WiFiFindMatchingProfile(std::string_view ssid, std::uint32_t mode, int& index) {
  index = -1;
  if (ssid.empty()) {
    Warn("Invalid parms");
    return 0;
  }
  // The wanted name is cut to the longest length a network name can have, before it is compared.
  const std::string wanted(ssid.substr(0, kMaxSsidLength));
  auto sameNoCase = [](const std::string& a, const std::string& b) {
    // The sizes are compared first because std::equal reads as many characters from the second
    // string as the first one has. The casts to unsigned char keep bytes above 127 from reaching
    // tolower as negative values, which is undefined.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
  };
  // Public or private, a profile matches the network it names; a public one
  // no longer stands for any network, which would turn the profile recorded
  // for one network into another's.
  (void)mode;
  for (int i = 0; i < app_.GetProfileCount(); ++i) {
    const CONNPROFILE& p = app_.GetProfile(i);
    if (p.dwType != kProfileWlan) continue;
    if (sameNoCase(ProfileSsid(p), wanted)) {
      index = i;
      return 1;
    }
  }
  return 0;
}

// Fills a profile from the network the adapter is on now, so it must be called while joined.
// Creating adds a new public profile to the list; updating refreshes a public one and leaves a
// private one as it is. Returns 0 only when there is no adapter.
int CGPRSUIWiFi::WiFiCreateUpdateProfile(bool create, CONNPROFILE& profile) {
  const std::optional<CNDISInfos> adapter = GetWiFiDeviceInfos();
  if (!adapter) {
    Warn("Invalid parms");
    return 0;
  }
  const std::string ssid = adapter->SsidText();
  auto copyNetwork = [&](CONNPROFILE& p) {
    SetWiFiField(p.szSSID, ssid);
    // Eight bytes of the address field go raw into two 32-bit values, so the numbers they show
    // depend on the byte order of the machine.
    std::memcpy(&p.wlan.dwNetAttr1, adapter->m_Bssid, 4);
    std::memcpy(&p.wlan.dwNetAttr2, adapter->m_Bssid + 4, 4);
    // A negative speed would become a huge number in the unsigned field, so it is stored as 0.
    p.wlan.dwLinkSpeed = static_cast<std::uint32_t>(adapter->m_lLinkSpeed < 0 ? 0 : adapter->m_lLinkSpeed);
    p.wlan.dwChannel = adapter->GetChannel();
  };
  if (create) {
    profile = CONNPROFILE{};
    profile.dwType = kProfileWlan;
    // No profile is excepted here, since the new one is not in the list yet.
    SetWiFiField(profile.szName, FreeProfileName(ssid, -1));
    SetWiFiField(profile.szComment, "These are the comments for this WiFi profile.");
    profile.bReadOnly = 1;
    copyNetwork(profile);
    profile.wlan.bDhcp = 1;
    // Marks the profile as public, which lets later connections rename it and update its network
    // values.
    profile.wlan.bUserDefined = 0;
    LogTrace(log_, 'T', 2, "WiFi : Create the profile %s - Type %d - Attr %d.", WiFiFieldText(profile.szName), 3, 0);
    app_.AddProfile(profile);
    (void)app_.SaveProfiles();
    if (IAppHost* host = app_.GetHost()) host->RefreshConnections();
    LogTrace(log_, 'T', 2, "WiFi : New profile index : %d.", app_.FindProfileIndex(WiFiFieldText(profile.szName)));
    return 1;
  }
  // Tested before bReadOnly: profiles created above have that flag set and must still follow their
  // network.
  if (profile.wlan.bUserDefined == 0) {
    LogTrace(log_, 'T', 2, "WiFi : Update the public profile %s.", WiFiFieldText(profile.szName));
    copyNetwork(profile);
    const std::string oldName = WiFiFieldText(profile.szName);
    // The profile's own index is passed on, so keeping its name is no clash. Without it a profile
    // "Cafe" would be renamed to "Cafe 2" on an update.
    const int self = app_.FindProfileIndex(oldName);
    const std::string newName = FreeProfileName(ssid, self);
    if (newName != oldName) {
      LogTrace(log_, 'T', 2, "WiFi : Change name of public profil %s to %s.", oldName, newName);
      SetWiFiField(profile.szName, newName);
      // The recorded name must follow, or the next connection of this profile would not be
      // recognized as a repeated one.
      if (app_.Settings().wifiProfileName == oldName) app_.Settings().wifiProfileName = newName;
    }
    (void)app_.SaveProfiles();
    return 1;
  }
  if (profile.bReadOnly != 0)
    LogTrace(log_, 'T', 2, "WiFi : Can't update profile %s beacause 'ro' mode is set.", WiFiFieldText(profile.szName));
  return 1;
}

// Finishes a first connection: starts the browser, finds the profile's present index by name,
// starts the link timer and records the link. The index passed in is only logged before it is
// replaced. A profile that can't be found resets the record and gives 0.
int CGPRSUIWiFi::WiFiConnect(CONNPROFILE profile, int& index) {
  // The network is joined whether or not a browser comes up: a desktop
  // without one still has the connection.
  if (WiFiLaunchIE() == 0) Warn("WiFiLaunchIE");
  const std::string name = WiFiFieldText(profile.szName);
  LogTrace(log_, 'T', 2, "WiFi : Update index %d for profile '%s'.", index, name);
  const int found = app_.FindProfileIndex(name);
  if (found < 0) {
    LogTrace(log_, 'T', 2, "WiFi : Failed to retrieve profile '%s'.", name);
    app_.Settings().wifiProfileId = kNoProfileId;
    linkUp_ = false;
    // Reset along with the name, so that the next attempt counts as a first connection.
    firstConnectionDone_ = false;
    app_.Settings().wifiProfileName.clear();
    app_.SetSettingsChanged();
    app_.SaveSettings();
    return 0;  // the link is not recorded: a failure, not a connection
  }
  index = found;
  LogTrace(log_, 'T', 2, "WiFi : Current profile '%s - %d'.", name, index);
  StartWiFiTimer(name);
  LogTrace(log_, 'T', 2, "WiFi : Connection is established.");
  MarkLinkUp(index, name);
  return 1;
}

int CGPRSUIWiFi::WiFiLaunchIE() {
  // Each caller is held up for these three seconds, even when no browser can be started; messages
  // are handled meanwhile, so other commands may run before this returns.
  WaitPumping(3000);
  LogTrace(log_, 'T', 2, "WiFi : Start the web browser.");
  if (!hooks_.launchBrowser()) {
    Warn("ShellExecute");
    return 0;
  }
  return 1;
}

// Waits until the joined adapter has a usable address and writes it into the profile. It polls
// once a second up to the limit, then asks for one renewal. On failure bIpSettings becomes 0,
// which marks the address fields as not valid; their old contents may remain. Once the adapter
// name has passed, a failure also clears the network name, so that the network is not left joined.
int CGPRSUIWiFi::WiFiCheckNetworkAddress(std::string_view adapterName, std::string_view secondName,
                                         CONNPROFILE& profile) {
  if (adapterName.empty()) {
    Warn("Invalid parms");
    profile.wlan.bIpSettings = 0;
    return 0;
  }
  LogTrace(log_, 'T', 2, "WiFi : Adapter name : %s - profile : %s", adapterName, WiFiFieldText(profile.szName));
  CTCP_IPInfos ip(log_, ipHelper_);
  ip.SetErrorBox([this](const std::string& text) {
    (void)MessageBoxStr(dialogParent_, text, plat::ui::MB_OK | plat::ui::MB_ICONSTOP);
  });
  // The lookup takes two names; without a friendly name the adapter's own name serves for both.
  const std::string second = secondName.empty() ? std::string(adapterName) : std::string(secondName);
  if (const int r = ip.GetNdisAdapterInfos(adapterName, second); r != 0) {
    Warn("GetNdisAdapterInfos", static_cast<std::uint32_t>(r));
    // A network joined that the machine gives no address to (no interface
    // of that adapter) is no connection: it is not left joined.
    ClearSsid(Board());
    profile.wlan.bIpSettings = 0;
    return 0;
  }
  auto noAddress = [&] { return ip.GetFirstIpAddress() == "0.0.0.0" || ip.GetFirstGateway() == "0.0.0.0"; };
  LogTrace(log_, 'T', 2, "WiFi : Counter limit : %d", kAddressCounterLimit);
  int count = 0;
  while (count < kAddressCounterLimit && noAddress()) {
    LogTrace(log_, 'T', 2, "WiFi : Waiting for new IP config. : %s/%s", ip.GetFirstIpAddress(), ip.GetFirstGateway());
    WaitPumping(1000);
    ++count;
    // A failed query ends the wait early. The count is then usually below the limit, the renewal
    // is skipped, and the address check further down decides.
    if (ip.GetNdisAdapterInfos(adapterName, second) != 0) break;
  }
  // Returns 0 so that a failing step can log, leave the network and return in one statement.
  auto giveUp = [&](std::string_view function) {
    Warn(function);
    ClearSsid(Board());
    profile.wlan.bIpSettings = 0;
    return 0;
  };
  if (count >= kAddressCounterLimit && noAddress()) {
    if (ip.RenewAddress() != 0) return giveUp("IpRenewAddress");
    // Kept for WiFiDisconnect, which releases the address on this interface. It is set only when
    // this flow did the renewal; a lease obtained otherwise is not released.
    renewed_ = ip.interfaceEntry();
    // The lease renewed: what the adapter holds now counts, not the last query.
    if (ip.GetNdisAdapterInfos(adapterName, second) != 0 || ip.GetFirstIpAddress() == "0.0.0.0")
      return giveUp("DHCP address not attributed");
  }
  const std::string address = ip.GetFirstIpAddress();
  LogTrace(log_, 'T', 2, "WiFi : Attributed addresses: %s/%s", address, ip.GetFirstGateway());
  // Addresses beginning with 169.254. are link-local: a machine gives itself one when no DHCP
  // server answers, so having one is no proof of a working network. The search from position 0
  // tests the beginning of the text only.
  if (address == "0.0.0.0" || address.rfind("169.254.", 0) == 0) return giveUp("DHCP address not attributed");
  profile.wlan.bDhcp = ip.IsDhcpEnabled() ? 1 : 0;
  SetWiFiField(profile.wlan.szIpAddress, address);
  if (ip.IsDhcpEnabled()) {
    SetWiFiField(profile.wlan.szSubnetMask, ip.GetFirstGateway());
  } else {
    SetWiFiField(profile.wlan.szSubnetMask, ip.GetFirstIpMask());
    SetWiFiField(profile.wlan.szDns, ip.GetFirstDnsServer());
    SetWiFiField(profile.wlan.szGateway, ip.GetFirstGateway());
  }
  // Set last, when the address fields have been written.
  profile.wlan.bIpSettings = 1;
  return 1;
}

// A null board is logged like a failed call. Nothing is returned, so callers go on with their
// cleanup either way.
void CGPRSUIWiFi::ClearSsid(CNDIS_Generic* board) {
  if (board == nullptr || board->SetNullSSID() != 0)
    LogTraceResError(log_, 'W', 2, wifi_strings::kErrorMethod, 0, "CGPRSUI::WiFiProcessConnection",
                     "CNDIS_Generic::SetOID_802_11_SSID");
}

// Announces the link to the controller and the hooks and starts the timer that drives OnLinkTimer.
// An empty name starts none of this, but the pause of the wireless service below does not depend
// on the name.
void CGPRSUIWiFi::StartWiFiTimer(std::string_view profileName) {
  if (profileName.empty()) {
    LogTrace(log_, 'T', 2, "WiFi : Invalid parms (%s:%d).", "GPRSUIWiFi.cpp", __LINE__);
  } else {
    const std::string name(profileName.substr(0, 63));
    controller_.SetWiFiConnected(true, name);
    if (hooks_.statisticsStart) hooks_.statisticsStart(name);
    LogTrace(log_, 'T', 2, "WiFi : Start WiFi timer 0x%08x.", static_cast<unsigned>(kTimerId));
    // Without a frame no timer can run and timer_ stays 0, so OnLinkTimer returns at once and a
    // lost link is not noticed.
    timer_ = frame_ != plat::WindowHandle{} ? plat::SetTimer(frame_, kTimerId, kTimerPeriodMs) : 0;
    if (hooks_.markConnected) hooks_.markConnected(name, true);
    ClearCommandInProgress();
    controller_.SetState(CGPRSUI::kStateConnected);
  }
  // The pause of the wireless service, where there is one to pause:
  // NetworkManager carries the link, it is never stopped.
  if (GetWindowsVersionCode() == 6 && plat::wlan::HasPausableWirelessService()) {
    // The counterpart is in WiFiDisconnect, which starts the service again under the same
    // condition; the two conditions must stay alike, or the service could remain stopped.
    WaitPumping(5000);
    const std::optional<CNDISInfos> adapter = GetWiFiDeviceInfos();
    LogTrace(log_, 'W', 2, "WiFi : Disable WZC for adapter %s.", adapter ? adapter->m_szNdisName : std::string());
    if (CNDIS_Generic* board = Board()) (void)board->StopWZC();
  }
}

// Ends the link on the user's command or on the one OnLinkTimer posts after a loss. Failures of
// the adapter calls are logged and the rest is still done, so the state ends idle and the result
// is 1 in either case.
int CGPRSUIWiFi::WiFiDisconnect(std::string_view profileName) {
  LogTrace(log_, 'T', 2, "WiFi : Stop WiFi timer.");
  if (timer_ != 0 && frame_ != plat::WindowHandle{}) (void)plat::KillTimer(frame_, kTimerId);
  // Cleared before the message box, which handles messages: a tick already queued then finds 0 in
  // OnLinkTimer and does nothing.
  timer_ = 0;
  // After a loss the user has had the one message it deserves.
  if (!std::exchange(linkLost_, false)) {
    // Shown only when no loss came before. The exchange also clears linkLost_, so the next
    // disconnect by the user shows its message again.
    const std::string text =
        wifi_strings::ExpandInserts(LoadAppText(ctrltext::kWiFiAlreadyInitiated), {app_.Settings().wifiProfileName});
    (void)MessageBoxStr(dialogParent_, text, plat::ui::MB_OK | plat::ui::MB_ICONINFORMATION);
  }
  CNDIS_Generic* board = Board();
  ClearSsid(board);
  if (board == nullptr || board->SetOID_802_11_DISASSOCIATE() != 0)
    LogTraceResError(log_, 'W', 2, wifi_strings::kErrorMethod, 0, "CGPRSUI::WiFiDisconnect",
                     "CNDIS_Generic::SetOID_802_11_DISASSOCIATE");
  // A lease the flow's own renewal took keeps its client running with the
  // address, the default route and the name servers of a network left.
  if (renewed_) {
    // An injected helper has priority, the same one that was given to CTCP_IPInfos for the
    // renewal.
    plat::net::IpHelper& helper = ipHelper_ != nullptr ? *ipHelper_ : plat::net::CurrentIpHelper();
    LogTrace(log_, 'T', 2, "WiFi : Release the address renewed on %s.", renewed_->name);
    (void)helper.IpReleaseAddress(*renewed_);
    // Emptied so that another disconnect does not release the same lease twice.
    renewed_.reset();
  }
  // The recorded name and firstConnectionDone_ are kept, so connecting the same profile again is
  // treated as a link re-established.
  linkUp_ = false;
  app_.SetSettingsChanged();
  app_.SaveSettings();
  const std::string name(profileName.substr(0, 63));
  controller_.SetWiFiConnected(false, name);
  if (hooks_.markConnected) hooks_.markConnected(name, false);
  controller_.SetState(CGPRSUI::kStateIdle);
  // Undoes the pause made in StartWiFiTimer, after the link has been taken down, and then waits
  // three seconds before returning.
  if (GetWindowsVersionCode() == 6 && plat::wlan::HasPausableWirelessService()) {
    const std::optional<CNDISInfos> adapter = GetWiFiDeviceInfos();
    LogTrace(log_, 'W', 2, "WiFi : Enable WZC for adapter %s.", adapter ? adapter->m_szNdisName : std::string());
    if (board != nullptr) (void)board->StartWZC();
    WaitPumping(3000);
  }
  return 1;
}

void CGPRSUIWiFi::OnLinkTimer() {
  // The refresh waits on an adapter that is not ready while the windows
  // run, so the next tick (or a second one queued meanwhile) can come in
  // here again: one look at a time, and a link ended meanwhile (the user's
  // Disconnect during the wait) is no loss to tell.
  if (checkingLink_ || timer_ == 0) return;
  checkingLink_ = true;
  // Resets the flag on each of the returns below. It stays set while the loss message is open, so
  // ticks that arrive in that time are dropped.
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{checkingLink_};
  std::optional<CNDISInfos> adapter = GetWiFiDeviceInfos();
  CNDIS_Generic* board = Board();
  // Nothing to look at is not taken as a loss: the timer keeps running and the next tick tries
  // again.
  if (!adapter || board == nullptr) return;
  CNDISInfos record = *adapter;
  // An adapter that no longer answers (unplugged, its driver gone) has lost
  // the link as surely as one that says so.
  const int refreshed = board->RefreshWiFiStatus(record.m_szNdisName, record);
  // The link was ended while the refresh waited, so its result no longer matters.
  if (timer_ == 0) return;
  if (refreshed == wifierr::Success && record.m_lConnectStatus == 0) return;
  if (refreshed != wifierr::Success) Warn("RefreshWiFiStatus", static_cast<std::uint32_t>(refreshed));
  LogTrace(log_, 'T', 2, "WiFi : Stop WiFi timer on connection lost.");
  if (frame_ != plat::WindowHandle{}) (void)plat::KillTimer(frame_, kTimerId);
  // Both are set before the box opens: a disconnect that runs while it is open must find no timer
  // to stop and must know that the loss has been told.
  timer_ = 0;
  linkLost_ = true;
  (void)MessageBoxRes(dialogParent_, ctrltext::kWiFiLost, plat::ui::MB_OK);
  // Posted, not called: the disconnect runs from the message queue rather than inside this tick.
  if (frame_ != plat::WindowHandle{}) (void)plat::PostMessage(frame_, plat::WM_COMMAND, kDisconnectCommand, 0);
}

// Selects a board by model and tries it out: the user picks a network, a profile is created if
// none names it, and the network name is cleared again. True means that the trial went through,
// not that a link is up; no timer is started and nothing is recorded as connected.
bool CGPRSUIWiFi::DetectWiFiBoard(std::string_view model) {
  LogTrace(log_, 'T', 2, "WiFi : Model %s.", model);
  (void)hooks_.selectBoard(model);
  LogTrace(log_, 'T', 2, "WiFi : Launch board detection for board %s.", model);
  CNDIS_Generic* board = Board();
  const std::optional<CNDISInfos> adapter = GetWiFiDeviceInfos();
  if (board == nullptr || !adapter) return false;
  // The choice is offered only if the detection succeeded, as it works on the networks found.
  // Either failure clears the network name, because an attempt may have left it set.
  if (board->DetectMac(adapter->m_szNdisName) != 0 || WiFiSelectNetwork(board) == 0) {
    Warn("WiFiSelectNetwork");
    ClearSsid(board);
    return false;
  }
  // The adapter is read again, since the record from before the choice does not hold the network
  // just joined.
  const std::optional<CNDISInfos> joined = GetWiFiDeviceInfos();
  const std::string ssid = joined ? joined->SsidText() : std::string();
  LogTrace(log_, 'T', 2, "WiFi : HP %s was selected.", ssid);
  int match = -1;
  if (WiFiFindMatchingProfile(ssid, 0, match) == 0) {
    CONNPROFILE created{};
    (void)WiFiCreateUpdateProfile(true, created);
  }
  // Comes after the profile is created, which needs the adapter still to report the network.
  ClearSsid(board);
  return true;
}

}  // namespace nuvgprs
