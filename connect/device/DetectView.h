#pragma once
// What the connection manager's device search reaches of the page that
// started it (the add-device wizard's device-type page: its caption check
// boxes and status text) and of its progress bar. The device layer has no
// windows, so the wizard implements these; either may be absent.
#include <string_view>

#include "platform/messages/Messages.h"

namespace nuvgprs {

class IDetectView {
 public:
  virtual ~IDetectView() = default;
  // Both do nothing for a control the page does not have.
  virtual void SetItemText(int id, std::string_view text) = 0;
  virtual void EnableItem(int id, bool enable) = 0;
  // A message taken from the thread's queue while the search waits: true
  // when the page handled it as one of its dialog's messages.
  virtual bool HandleDialogMessage(const plat::Message& message) = 0;
};

class IDetectProgress {
 public:
  virtual ~IDetectProgress() = default;
  virtual void SetRange(int low, int high) = 0;
  virtual void SetPos(int position) = 0;
  virtual void Show() = 0;
};

}  // namespace nuvgprs
