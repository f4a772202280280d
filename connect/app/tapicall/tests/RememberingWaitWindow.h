#pragma once
// A wait window for the tests of the pass-through call and of both
// programs' modem channels: it remembers each enable and disable it was told.
#include <vector>

#include "connect/app/tapicall/PassThroughCall.h"

namespace nuvtapi::test {

class RememberingWaitWindow : public IWaitWindow {
 public:
  explicit RememberingWaitWindow(bool enabled) : enabled_(enabled) {}
  [[nodiscard]] bool IsWindowEnabled() const override { return enabled_; }
  void EnableWindow(bool enable) override {
    enabled_ = enable;
    changes.push_back(enable);
  }
  std::vector<bool> changes;

 private:
  bool enabled_;
};

}  // namespace nuvtapi::test
