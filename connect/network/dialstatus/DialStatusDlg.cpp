/*
 * Drives the window that shows how a dial is going. WindowProc hands each dial notification to
 * OnRasMsg, which turns the state into a step text, records whether the line is connected and, on
 * an error, ends the wait. Meanwhile WaitForEnd keeps taking messages from the queue until stop_
 * is set by OnCancel, by an error or by its own countdown. What ending means hangs on connected_:
 * a connected line is left up, while any other is closed through the host.
 */
#include "connect/network/dialstatus/DialStatusDlg.h"

#include <QWidget>

#include "connect/app/tracelog/LogClient.h"
#include "connect/network/MessagePump.h"
#include "platform/messages/RegisteredMessages.h"
#include "platform/resources/ResourceTable.h"
#include "platform/text/Format.h"
#include "platform/ui/UiTypes.h"
#include "ui_DialStatusDlg.h"

namespace nuvgprs {
namespace {

constexpr std::uint32_t kDialEventFallback = 0xCCCD;
constexpr std::uint32_t kConnectionError = 1038;
constexpr std::uint32_t kContinue = 1039;
constexpr std::uint32_t kClosesIn = 1054;
constexpr std::uint32_t kClosingLine = 3004;
constexpr std::uint32_t kSpeedPauseMs = 4000;
constexpr int kCountdownSeconds = 4;

std::string DialStatusString(std::uint32_t id) { return plat::LoadResourceString(id).value_or(""); }

std::uint32_t StateString(std::uint32_t state) {
  switch (state) {
    case 0: return 3001;
    case 1: return 3002;
    case 2: return 3003;
    case 3:
    case 4: return 3005;
    case 5: return 3006;
    case 14: return 3007;
    case 0x2000: return 3008;
    case 0x2001: return 3009;
    // A state without a step text, such as 6, gives 0: OnRasMsg then leaves the window's text as
    // it was but still passes the 0 on to the host.
    default: return 0;
  }
}

std::uint32_t RegisterDialEvent() {
  const plat::MessageId id = plat::RegisterWindowMessage("RasDialEvent");
  // A failed registration returns 0, which would match an ordinary message numbered 0, so a fixed
  // id takes its place.
  return id != 0 ? id : kDialEventFallback;
}

}  // namespace

CDialStatusDlg::CDialStatusDlg(IDialStatusHost& host, plat::ui::Window* parent)
    : Dialog(plat::ui::UiTemplate<Ui::DialStatusDlg>(kTemplateId), parent), host_(host), dialEvent_(RegisterDialEvent()) {
  messageMap().OnCommand(kAutoClose, [this] { OnAutoCloseClicked(); });
}

CDialStatusDlg::~CDialStatusDlg() {
  // Runs even when OnCancel has already called CloseConnection, so a cancelled dial reaches the
  // host twice. The host must outlive the window.
  if (connected_ == 0) host_.HangUpAndWait();
}

bool CDialStatusDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  if (plat::ui::Window* parent = host_.DialogParent()) CenterWindow(parent);
  // Unless dialogs are skinned, the window ends below the button: the check
  // box shows only when the countdown needs it.
  if (!host_.SkinnedDialogs()) {
    if (QWidget* self = widget()) {
      const QWidget& cancel = Control(plat::ui::IDCANCEL);
      self->setFixedHeight(cancel.y() + cancel.height() + 6);
    }
  }
  // Either way the check box waits, hidden, for the countdown's text: an
  // empty box under the button would mean nothing to the user.
  Control(kAutoClose).hide();
  return true;
}

void CDialStatusDlg::SetStatusText(std::uint32_t stringId) {
  const std::string text = DialStatusString(stringId);
  // What the user was shown, for the support's reading of a failed dial.
  LogTrace(host_.TraceLog(), 'I', 2, "Dial status : %s", text);
  if (FindControl(kStatusText) != nullptr) SetDlgItemText(kStatusText, text);
}

plat::LResult CDialStatusDlg::WindowProc(plat::MessageId message, plat::WParam wParam, plat::LParam lParam) {
  if (message == dialEvent_) {
    OnRasMsg(static_cast<std::uint32_t>(wParam), static_cast<std::uint32_t>(lParam));
  }
  return Dialog::WindowProc(message, wParam, lParam);
}

void CDialStatusDlg::OnRasMsg(std::uint32_t state, std::uint32_t error) {
  if (error == 0) {
    LogTrace(host_.TraceLog(), 'I', 2, "OnRasMsg : Step %d", static_cast<int>(state));
  } else {
    const std::string description = host_.DialErrorText(error).value_or("");
    LogTrace(host_.TraceLog(), 'W', 2, "OnRasMsg : Step %d Error %lu : %s", static_cast<int>(state),
             static_cast<unsigned long>(error), description);
  }
  // The trace comes before this check, so a notification that arrives after the stop is still
  // logged but changes no text, flag or button.
  if (stop_ != 0) return;
  const std::uint32_t text = StateString(state);
  if ((state == 0 || state == 1) && host_.SpeedConnexion() == 0) PumpMessagesFor(kSpeedPauseMs);
  if (state == 0x2000) {
    connected_ = 1;
    if (FindControl(plat::ui::IDCANCEL) != nullptr) {
      SetDlgItemText(plat::ui::IDCANCEL, DialStatusString(kContinue));
      Control(plat::ui::IDCANCEL).setEnabled(true);
    }
    if (autoClose_ != 0) countdown_.Start();
    // No remaining second equals -1, so the next pass of WaitForEnd is sure to write the countdown
    // text.
    lastShown_ = -1;
  } else if (state == 0x2001) {
    // With the flag cleared, WaitForEnd stops counting down and the destructor hangs up again.
    connected_ = 0;
  }
  // A state that comes with an error did not succeed: its text ("Authenticated
  // successfully.") would say the opposite of the error box under it.
  if (error == 0) {
    if (text != 0) SetStatusText(text);
    host_.SetStatusText(text);
  }
  if (error != 0) {
    failed_ = 1;
    // Takes the same path as the button: stop_ is set and an unconnected line is closed before the
    // error box comes up.
    OnCancel();
    const std::string description = host_.DialErrorText(error).value_or("?");
    host_.ShowErrorBox(plat::Format(DialStatusString(kConnectionError), static_cast<unsigned long>(error), description));
  }
}

void CDialStatusDlg::OnCancel() {
  // Set ahead of the connected check, so that Continue also ends WaitForEnd.
  stop_ = 1;
  if (connected_ != 0) return;
  SetStatusText(kClosingLine);
  if (FindControl(plat::ui::IDCANCEL) != nullptr) Control(plat::ui::IDCANCEL).setEnabled(false);
  host_.CloseConnection();
}

void CDialStatusDlg::OnAutoCloseClicked() {
  autoClose_ = IsDlgButtonChecked(kAutoClose) != 0 ? 1 : 0;
  // Once hidden, the box stays hidden, because WaitForEnd shows it only while autoClose_ is set.
  if (autoClose_ == 0 && FindControl(kAutoClose) != nullptr) Control(kAutoClose).hide();
}

void CDialStatusDlg::WaitForEnd() {
  while (stop_ == 0) {
    if (autoClose_ != 0 && connected_ != 0) {
      // Whole seconds count: 999 ms still gives 4, 4000 ms gives 0, and 5000 ms gives -1, which
      // ends the wait.
      int remaining = kCountdownSeconds - static_cast<int>(countdown_.GetElapsed() / 1000);
      if (remaining < 0) {
        stop_ = 1;
        remaining = 0;
      }
      if (remaining != lastShown_) {
        lastShown_ = remaining;
        if (FindControl(kAutoClose) != nullptr) {
          SetDlgItemText(kAutoClose, plat::Format(DialStatusString(kClosesIn), static_cast<unsigned>(remaining)));
          Control(kAutoClose).show();
        }
      }
    }
    if (stop_ != 0) break;
    // Waits on the queue for the next notification or the next second.
    (void)PumpWaitingMessage(100);
  }
}

}  // namespace nuvgprs
