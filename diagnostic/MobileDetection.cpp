// The sheet's mobile detection: the chosen line opened, the phone
// identified, its SIM asked for the code it needs, and what the tests
// need of it recorded in the sheet's device record.
#include <QGuiApplication>
#include <algorithm>
#include <cstring>
#include <optional>

#include "connect/app/tracelog/LogClient.h"
#include "connect/device/DeviceConnection.h"
#include "connect/device/DeviceIdentifier.h"
#include "connect/device/GPRSGeneric.h"
#include "connect/device/GSMInfoAnswers.h"
#include "connect/network/wifi/NDISInfos.h"
#include "diagnostic/DiagDialogs.h"
#include "diagnostic/PSheetWiz.h"
#include "platform/ui/UiTypes.h"

namespace nuvdiag {
namespace {

constexpr std::uint32_t kMobileDetection = 20003;  // "Mobile detection :"
constexpr std::uint32_t kDetectErrorMethod = 10000;      // "Error Method %s / Function %s"
// All bits set, 0xFFFFFFFF; passed where the log call wants an error code and there is none to
// give.
constexpr std::uint32_t kNoErrorCode = static_cast<std::uint32_t>(-1);
constexpr std::uint32_t kSimUnreadable = 1510;
constexpr std::uint32_t kSimBlocked = 1511;
constexpr std::uint32_t kStartUpMode = 328;
constexpr std::uint32_t kPinAnswerTimeoutMs = 20000;

// Puts the channel's answer time-out back on every way out.
class AnswerTimeoutScope {
 public:
  // SetTimeout's return value is kept as the value to put back, so the new time-out is set while
  // `previous_` is being initialized.
  AnswerTimeoutScope(nuvgprs::CATChannel& channel, std::uint32_t ms)
      : channel_(channel), previous_(channel.SetTimeout(ms)) {}
  ~AnswerTimeoutScope() { (void)channel_.SetTimeout(previous_); }
  AnswerTimeoutScope(const AnswerTimeoutScope&) = delete;
  AnswerTimeoutScope& operator=(const AnswerTimeoutScope&) = delete;

 private:
  nuvgprs::CATChannel& channel_;
  std::uint32_t previous_;
};

// "Initializing cell phone..." for as long as the scope lives.
class InitPhoneWindow {
 public:
  explicit InitPhoneWindow(plat::ui::Window* parent) : window_(parent) {
    // A window that could not be created leaves `shown_` false, so the destructor does not destroy
    // it; the detection goes on without it.
    if (!window_.Create(parent)) return;
    window_.ShowWindow(plat::ui::SW_SHOW);
    shown_ = true;
  }
  ~InitPhoneWindow() {
    if (shown_) window_.DestroyWindow();
  }
  InitPhoneWindow(const InitPhoneWindow&) = delete;
  InitPhoneWindow& operator=(const InitPhoneWindow&) = delete;

 private:
  CInitPhoneDlg window_;
  bool shown_ = false;
};

// Cuts the text to fit and always ends it with a NUL: with size 128 a text of 200 characters keeps
// 127. `size` must be at least 1, or `size - 1` wraps around.
void CopyText(std::string_view text, char* out, std::size_t size) {
  const std::size_t n = std::min(text.size(), size - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

}  // namespace

// Qt stacks override cursors, so each one set needs exactly one restore, which the destructor
// gives. Without a Qt application object both do nothing.
DiagWaitCursor::DiagWaitCursor() {
  if (QGuiApplication::instance() != nullptr) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

DiagWaitCursor::~DiagWaitCursor() {
  if (QGuiApplication::instance() != nullptr) QGuiApplication::restoreOverrideCursor();
}

// A wireless LAN line delivers only the two names in `text`; it leaves `out` untouched and returns
// false. For other lines the result tells whether the port opened, not whether the phone was
// identified.
bool CPSheetWiz::DetectMobile(CDiagDevice& out, CDiagText& text) {
  nuvgprs::CLogClient* log = GetLogClient();
  nuvgprs::LogTraceRes(log, 'T', 1, kMobileDetection);
  CDiagDevice found;
  found.Reset();
  text.fill('\0');

  if (m_line.devType() == nuvgprs::CNUVLine::kTypeWirelessLan) {
    if (wlanHost_ != nullptr && wlanHost_->EnsureWlanDetector()) {
      detectOk = false;
      const std::optional<nuvgprs::CNDISInfos> adapter = nuvgprs::GetWiFiDeviceInfos(m_line.devName());
      const std::string manufacturer = adapter ? adapter->m_szDescription : std::string();
      const std::string model = adapter ? adapter->m_szFriendlyName : std::string();
      CopyText(manufacturer, text.data(), 128);
      CopyText(model, text.data() + 128, 128);
      nuvgprs::LogTrace(log, 'T', 1, "WiFi : Manuf: %s - Model: %s", text.data(), text.data() + 128);
    } else {
      nuvgprs::LogTraceResError(log, 'W', 2, kDetectErrorMethod, kNoErrorCode, "CPSheetWiz::DetectMobile", "WiFiDetect");
    }
    return false;
  }

  // Locals are destroyed in reverse order, so the connection goes before the wait window and the
  // cursor.
  DiagWaitCursor cursor;
  InitPhoneWindow wait(this);
  bool result = false;
  nuvgprs::CDeviceConnection connection(log, m_line);
  std::uint32_t code = 0;
  if (nuvgprs::IPortChannel* channel = connection.Open(&code); channel != nullptr) {
    // Set before the identification: a port that opens with an unidentified phone still counts as
    // detected, with the line recorded, the numbers 0 and the names empty.
    result = true;
    found.line = m_line;
    nuvgprs::CDeviceIdentifier identifier(channel);
    if (nuvgprs::GPRS_Generic* driver = identifier.IdentifyAndCreateDevice(true); driver != nullptr) {
      nuvgprs::CGSMInfo_Generic& gsm = driver->Gsm();
      nuvgprs::GPRSInfo_Generic& gprs = driver->Gprs();
      // Comes before the capability queries, since a phone may refuse commands while its SIM waits
      // for a code.
      CheckPin(gsm);
      found.manufacturer = identifier.manufacturer().substr(0, CDiagDevice::kTextChars);
      found.model = identifier.model().substr(0, CDiagDevice::kTextChars);
      // Only the answer 1 counts as yes; whatever else the driver returns is recorded as 0.
      found.gprs = gprs.IsPdpContextSupported() == 1 ? 1 : 0;
      found.autobauds = gsm.IsAutoBaudSupported() == 1 ? 1 : 0;
      nuvgprs::LogTrace(log, 'T', 1, "Mobile : GPRS = %u ; Autobauds = %u", found.gprs, found.autobauds);
      // The phone is asked for its maximum speed at most once, and only if needed. If both speeds
      // read 0 and the maximum is 115200, both become 115200 with a single query; even a maximum
      // of 0 is remembered.
      std::optional<std::uint32_t> fallback;
      const auto fallbackSpeed = [&] {
        if (!fallback) fallback = gsm.GetMaxSpeed();
        return *fallback;
      };
      found.gsmDteSpeed = gsm.GetDefaultSpeed();
      if (found.gsmDteSpeed == 0) found.gsmDteSpeed = fallbackSpeed();
      nuvgprs::LogTrace(log, 'T', 1, "Mobile : GSM DTE Speed  = %lu bps", static_cast<unsigned long>(found.gsmDteSpeed));
      if (found.gprs != 0) {
        found.gprsDteSpeed = gprs.GetDataSpeed();
        if (found.gprsDteSpeed == 0) found.gprsDteSpeed = fallbackSpeed();
        nuvgprs::LogTrace(log, 'T', 1, "Mobile : GPRS DTE Speed = %lu bps",
                          static_cast<unsigned long>(found.gprsDteSpeed));
      }
      (void)identifier.IdentifyAndCreateDevice(false);
    }
  }
  // Also written when the port did not open, which replaces an earlier device with the empty
  // record.
  out = found;
  detectOk = result;
  connection.Close();
  return result;
}

// Repeats reading the PIN state and asking for the matching code until the SIM is ready, is
// blocked, stays unreadable or the user cancels. Nothing is returned: the detection carries on in
// each case.
void CPSheetWiz::CheckPin(nuvgprs::CGSMInfo_Generic& gsm) {
  // Holds until this method returns, so it also covers the code that the dialog sends through
  // `gsm`.
  AnswerTimeoutScope timeout(gsm, kPinAnswerTimeoutMs);
  if (gsm.IsPinQuerySupported() != 1) return;
  int state = gsm.GetPinState();
  if (state == nuvgprs::gsminfo::kPinReady) return;
  bool asked = false;
  bool followUp = false;
  for (;;) {
    if (state == nuvgprs::gsminfo::kPinUnknown) {
      (void)MessageBoxId(kSimUnreadable, plat::ui::MB_OK);
      state = gsm.GetPinState();
      // One new reading follows the message. Ready or still unknown ends the loop; another state
      // goes round again and is handled there.
      if (state == nuvgprs::gsminfo::kPinReady || state == nuvgprs::gsminfo::kPinUnknown) {
        // The start-up check is due only if a code was asked for earlier. Unknown at first and
        // then ready skips it; a code entered, then unknown, then ready runs it.
        followUp = asked;
        break;
      }
      continue;
    }
    asked = true;
    if (state == nuvgprs::gsminfo::kPinBlocked) {
      (void)MessageBoxId(kSimBlocked, plat::ui::MB_OK);
      break;
    }
    // Made anew on each pass because the state picks the kind: when wrong PINs have made the SIM
    // demand its PUK, the next dialog asks for the PUK and a new PIN.
    CPinCodeDlg pin(state, &gsm, this);
    // Cancel ends the check: asking again would leave the user only wrong
    // codes as a way out, and those block the SIM.
    if (pin.DoModal() != plat::ui::IDOK) break;
    // IDOK does not say that the code was right; only this new reading does. A wrong code leaves a
    // state other than ready and leads to another pass.
    state = gsm.GetPinState();
    if (state == nuvgprs::gsminfo::kPinReady) {
      followUp = true;
      break;
    }
  }
  if (!followUp) return;
  // Results 1 and 2 bring the message; others pass silently.
  const int startUp = gsm.CheckSimReady();
  if (startUp == 1 || startUp == 2) (void)MessageBoxId(kStartUpMode, plat::ui::MB_OK | plat::ui::MB_ICONINFORMATION);
}

}  // namespace nuvdiag
