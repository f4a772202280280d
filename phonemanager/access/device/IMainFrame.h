#pragma once
// What a device object asks of the phone manager's main window: the
// program's standard message box (edition tokens replaced, the product name
// as caption, always on top), the window the background threads post their
// readings and rings to, the code entry a locked SIM needs, and two view
// flags the threads read, and the operator choice. The main frame (CMainFrame) implements it.
//
// Threads: MessageBoxRes, GetSafeHwnd, ShowPinCodeDialog and ShowOperatorDialog
// are called on the
// main thread. IsCallWindowOpen is read by the poll thread and
// IsEmergencyView by the ring thread's owner while it is set up: an
// implementation keeps both flags in atomics.
#include <cstdint>
#include <vector>

#include "phonemanager/access/info/InfoAnswers.h"
#include "platform/messages/MessageTypes.h"

namespace dravinsel {

class CGSMInfo_Generic;

class IMainFrame {
 public:
  // Message-box types, with the values the main frame's callers pass.
  static constexpr std::uint32_t kOk = 0x00;
  static constexpr std::uint32_t kIconError = 0x10;
  static constexpr std::uint32_t kIconInformation = 0x40;
  // The button that confirms a dialog.
  static constexpr int kIdOk = 1;

  virtual ~IMainFrame() = default;

  // Shows the string with that id; answers the button pressed.
  virtual int MessageBoxRes(std::uint32_t stringId, std::uint32_t type, int helpId) = 0;

  // The window the poll and ring threads post to; none by default.
  [[nodiscard]] virtual plat::WindowHandle GetSafeHwnd() const { return {}; }
  // The code entry dialog for a SIM state that asks a code (info::kSimPin,
  // kSimPuk, ...): the code goes to the phone through the model's
  // information part. Answers kIdOk when the user confirmed it; anything
  // else is a cancel. Without a window nothing can be entered.
  virtual int ShowPinCodeDialog(int simState, CGSMInfo_Generic& model) {
    (void)simState;
    (void)model;
    return 0;
  }
  // The operator choice (dialog 134) over the operators the phone listed
  // (at most 16): kIdOk with *chosen the operator picked, or status
  // OperatorEntry::kAutomatic for automatic selection; anything else is a
  // cancel. Without a window nothing can be chosen.
  virtual int ShowOperatorDialog(const std::vector<OperatorEntry>& operators, OperatorEntry* chosen) {
    (void)operators;
    (void)chosen;
    return 0;
  }
  // True while a call window is open (the poll thread leaves the port alone).
  [[nodiscard]] virtual bool IsCallWindowOpen() const { return false; }
  // True while the window shows its emergency-call view.
  [[nodiscard]] virtual bool IsEmergencyView() const { return false; }
};

}  // namespace dravinsel
