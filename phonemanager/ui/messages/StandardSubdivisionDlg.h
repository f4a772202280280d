#pragma once
// "Standard subdivision" (dialog 372): the three texts of the standard
// subdivision of long messages, as the program's settings sheet edits
// them: the header of the first message, of the next ones and of the last
// one, at most 32 characters each. In the texts "&t" stands for the
// message title, "&p" for the part's number and "&n" for the number of
// parts. OK takes the three edits; Cancel leaves the members as they were.
#include <string>

#include "platform/ui/Dialog.h"

namespace dravinsel {

class CStandardSubdivisionDlg : public plat::ui::Dialog {
 public:
  explicit CStandardSubdivisionDlg(plat::ui::Window* parent = nullptr);

  std::string m_first;
  std::string m_last;
  std::string m_next;

 protected:
  void DoDataExchange(plat::ui::DataExchange& dx) override;
};

}  // namespace dravinsel
