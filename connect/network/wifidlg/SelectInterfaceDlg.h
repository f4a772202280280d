#pragma once
// CSelectInterfaceDlg: "Select wireless interface (WLAN)" (template 228),
// the choice of the network interface whose TCP/IP settings belong to the
// wireless adapter, when the program can't find it by its name. The caller
// appends the names; OK takes the selected row's name (at most 64
// characters), or none without a selection; closing the window takes none.
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Dialog.h"

namespace nuvgprs {

class CSelectInterfaceDlg : public plat::ui::Dialog {
 public:
  static constexpr int kTemplateId = 228;
  static constexpr int kInterfaceList = 1097;
  static constexpr std::size_t kMaxName = 64;

  explicit CSelectInterfaceDlg(plat::ui::Window* parent = nullptr);

  void AddInterface(std::string_view name) { names_.emplace_back(name); }
  // 1 and the name when one was chosen, else 0 and an empty name.
  int GetSelection(std::string& name) const;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  std::vector<std::string> names_;
  std::string selected_;
};

}  // namespace nuvgprs
