#pragma once
// What the device detection reaches of the add-device wizard: its page
// (dialog 140: the check boxes 1001 TAPI, 1004 COM, 1003 infrared and the
// status text 1007) and its progress bar. The access layer links no
// windows, so the wizard implements these; either may be absent.
#include <string_view>

#include "platform/messages/Messages.h"

namespace dravinsel {

class IDetectView {
 public:
  virtual ~IDetectView() = default;
  virtual void SetItemText(int id, std::string_view text) = 0;
  virtual void EnableItem(int id, bool enable) = 0;
  // A message the detection took from the thread's queue while it waits:
  // true when the page handled it as one of its dialog's messages (so it is
  // not dispatched again).
  virtual bool HandleDialogMessage(const plat::Message& message) = 0;
};

class IDetectProgress {
 public:
  virtual ~IDetectProgress() = default;
  virtual void SetRange(int low, int high) = 0;
  virtual void SetPos(int position) = 0;
  virtual void Show() = 0;
};

}  // namespace dravinsel
