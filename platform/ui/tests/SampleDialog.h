#pragma once
// The dialog the layer's tests drive: template 100 (templates/SampleDlg.ui),
// members exchanged with its controls, and a record of the notifications
// its message map received.
#include <string>
#include <vector>

#include "platform/ui/DataExchange.h"
#include "platform/ui/Dialog.h"

namespace uitest {

class SampleDialog : public plat::ui::Dialog {
 public:
  explicit SampleDialog(plat::ui::DialogTemplate dialogTemplate, plat::ui::Window* parent = nullptr);

  std::string name = "initial";
  int number = 7;
  int keep = 1;
  int mode = 1;
  bool endInInit = false;
  int initCalls = 0;
  std::vector<std::string> events;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(plat::ui::DataExchange& dx) override;
};

[[nodiscard]] plat::ui::DialogTemplate SampleTemplate();
[[nodiscard]] plat::ui::DialogTemplate MissingControlTemplate();
[[nodiscard]] plat::ui::DialogTemplate WrongIdTemplate();

}  // namespace uitest
