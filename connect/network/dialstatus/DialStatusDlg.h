#pragma once
// CDialStatusDlg: the modeless window (template 148) that follows a dial:
// each "RasDialEvent" notification (wParam the connection state, lParam
// the error) shows its step in the status text 1002 and on the main
// window's status bar; Cancel stops the wait and, while the line is not
// connected, hangs up; once connected the button reads "Continue" and the
// window closes itself about five seconds later unless the user clears the
// check box 1003. An error ends the wait, hangs up when not connected, and
// is shown as string 1038 with the dial-up error text.
//
// The flow creates it, passes its window to the dial, calls WaitForEnd and
// reads IsConnected / IsFailed afterwards; the window's destruction hangs
// up the current connection when it did not connect.
//
// UI thread only; the notifications arrive as window messages.
#include <cstdint>

#include "connect/network/DialStatusHost.h"
#include "connect/network/TickTimer.h"
#include "platform/ui/Dialog.h"

namespace nuvgprs {

class CDialStatusDlg : public plat::ui::Dialog {
 public:
  static constexpr int kTemplateId = 148;
  static constexpr int kStatusText = 1002;
  static constexpr int kAutoClose = 1003;

  CDialStatusDlg(IDialStatusHost& host, plat::ui::Window* parent);
  ~CDialStatusDlg() override;

  void SetStatusText(std::uint32_t stringId);
  void OnRasMsg(std::uint32_t state, std::uint32_t error);
  void WaitForEnd();
  void OnCancel() override;

  [[nodiscard]] std::uint32_t DialEventMessage() const { return dialEvent_; }
  [[nodiscard]] bool IsConnected() const { return connected_ != 0; }
  [[nodiscard]] bool IsFailed() const { return failed_ != 0; }
  [[nodiscard]] bool IsStopped() const { return stop_ != 0; }
  [[nodiscard]] bool AutoClose() const { return autoClose_ != 0; }

  plat::LResult WindowProc(plat::MessageId message, plat::WParam wParam, plat::LParam lParam) override;

 protected:
  bool OnInitDialog() override;

 private:
  void OnAutoCloseClicked();

  IDialStatusHost& host_;
  std::uint32_t dialEvent_;
  std::uint32_t autoClose_ = 1;
  std::uint32_t stop_ = 0;
  std::uint32_t failed_ = 0;
  std::uint32_t connected_ = 0;
  CTickTimer countdown_;
  int lastShown_ = -1;
};

}  // namespace nuvgprs
