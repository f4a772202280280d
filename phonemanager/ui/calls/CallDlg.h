#pragma once
// CCallDlg (dialog 129 "Call a voice correspondent"): the simple call
// window for phones that cannot run the voice call window. It places one
// outgoing voice call on the model object it is lent, or answers the
// ringing one, and follows it in the model's dial or answer loop, which
// calls back with the call's progress; the callback keeps the window
// alive (it passes every pending window message on), so Hang up and Cancel
// reach the dialog during the call. The Call button becomes Hang up while
// the call runs; the duration runs from the connection on.
//
//   CCallDlg dlg(poll, model, mainWindow);
//   dlg.m_number = "+4930111222";
//   dlg.DoModal();
//
// The poll thread is suspended (when it was running) from the set-up to
// the end of the dialog. Failure modes: no model: "Cannot communicate with
// the modem." and the dialog ends; a dial error and a busy number are
// reported and the dialog stays for another try. Numbers reach the phone as
// dial characters only (the model's dial loop refuses anything else).
#include <cstdint>
#include <string>
#include <string_view>

#include "phonemanager/access/threads/TickTimer.h"
#include "platform/ui/Dialog.h"

namespace dravinsel {

class CBackGSMInfo;
class CContactNumber;
class CGSMSyncDoc;
class CGSMInfo_Generic;

namespace calldlg {
inline constexpr std::uint32_t kTemplate = 129;
inline constexpr int kName = 1096;
inline constexpr int kNumberLabel = 1025;
inline constexpr int kNumber = 1005;
inline constexpr int kHandsFree = 1008;
inline constexpr int kStatus = 1009;
inline constexpr int kProgress = 1100;
inline constexpr int kDuration = 1007;
inline constexpr int kHangUpButton = 3;
inline constexpr unsigned kSetUpCommand = 102;
}  // namespace calldlg

// A call's duration as the call windows show it: hours, minutes and
// seconds in the 24-hour form of the user's time format ("01:02:03").
[[nodiscard]] std::string CallDurationText(std::uint32_t seconds);

// The address-book entry a typed key calls: the entry of that name, else
// the first entry with that number; none for an empty key.
[[nodiscard]] const CContactNumber* FindCallEntry(const CGSMSyncDoc& document, std::string_view key);

class CCallDlg : public plat::ui::Dialog {
 public:
  CCallDlg(CBackGSMInfo* poll, CGSMInfo_Generic* model, plat::ui::Window* parent = nullptr);
  ~CCallDlg() override;

  // The name lookup of the number at each call (none: the name stays).
  void SetDocument(CGSMSyncDoc* document) { document_ = document; }

  std::string m_number;
  std::string m_name;
  // Answers the ringing call instead of dialling, and closes 2 s after its end.
  bool m_answer = false;

  [[nodiscard]] bool InCall() const { return inCall_; }
  // The model's loops call back here (event, text).
  int OnCallEvent(int event, const char* text);

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(plat::ui::DataExchange& dx) override;
  void OnOK() override;
  void OnCancel() override;
  bool OnCommand(unsigned id, unsigned code) override;

 private:
  void SetUp();
  void RunCall();
  void SetStatus(const std::string& text);
  void StepProgress();
  void ShowDuration();
  void EnableCallButton();
  void EndAfterCall();

  CBackGSMInfo* poll_;
  CGSMInfo_Generic* model_;
  CGSMSyncDoc* document_ = nullptr;
  bool wasPolling_ = false;
  bool handsFree_ = false;
  bool inCall_ = false;
  bool hangUpRequest_ = false;
  bool closing_ = false;
  bool setUpDone_ = false;
  CTickTimer stopwatch_;
  std::int64_t lastSecond_ = -1;
  std::string callCaption_;
};

}  // namespace dravinsel
