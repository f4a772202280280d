#pragma once
// A command's enabled state asked before the command runs (a key, a
// button): an update item with no menu, enabled unless an update handler
// disables it, as the framework tests a command before routing it.
#include "platform/ui/CmdUI.h"

namespace plat::ui {

class CommandProbe final : public CmdUI {
 public:
  explicit CommandProbe(unsigned id) : CmdUI(id, nullptr, 0) {}
  void Enable(bool on) override {
    CmdUI::Enable(on);
    enabled_ = on;
  }
  [[nodiscard]] bool enabled() const { return enabled_; }

 private:
  bool enabled_ = true;
};

}  // namespace plat::ui
