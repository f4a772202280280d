#pragma once
// CInitCommandsDlg: "Supplementary mobile phone parameters" (template 170),
// the commands sent to the phone at every connection of a profile (edit
// 1072, 255 characters at most; "\r" separates two commands). OK takes the
// text, Cancel leaves it as it was.
#include <string>

#include "platform/ui/Dialog.h"

namespace nuvgprs {

class CInitCommandsDlg : public plat::ui::Dialog {
 public:
  static constexpr int kTemplateId = 170;
  static constexpr int kCommands = 1072;
  static constexpr int kMaxCommands = 255;

  explicit CInitCommandsDlg(plat::ui::Window* parent = nullptr);

  std::string m_strCommands;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(plat::ui::DataExchange& dx) override;
};

}  // namespace nuvgprs
