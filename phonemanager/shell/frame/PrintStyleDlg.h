#pragma once
// "Printing options" (CPrintStyleDlg, dialog 298): the style of a print job
// (table or notepad) and its range (all lines or the selected ones).
//
//   CPrintStyleDlg dlg(nullptr, list.GetSelectedCount() > 0);
//   if (dlg.DoModal() == IDOK) job.Print(dlg.m_notepad, dlg.m_printAll);
//
// The results start clear: with a selection and no click the job prints
// the selected lines in table style. A click on a range button sets
// m_printAll to whether "All lines" is chosen, a click on a style button
// m_notepad to whether "Notepad mode" is. Without a selection only "All
// lines" is offered (the range group and both range buttons are disabled)
// and the job prints every line.
#include "platform/ui/Dialog.h"

namespace dravinsel {

class CPrintStyleDlg : public plat::ui::Dialog {
 public:
  static constexpr std::uint32_t kTemplate = 298;
  static constexpr int kRangeGroup = 1205;
  static constexpr int kAllLines = 1201;
  static constexpr int kSelectedLines = 1202;
  static constexpr int kTableMode = 1206;
  static constexpr int kNotepadMode = 1207;

  CPrintStyleDlg(plat::ui::Window* parent, bool selectionAvailable);

  bool m_selectionAvailable;
  int m_range = 1;  // 0 all lines, 1 selected lines
  int m_style = 0;  // 0 table, 1 notepad
  bool m_printAll = false;
  bool m_notepad = false;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(plat::ui::DataExchange& dx) override;

 private:
  void OnRangeClicked();
  void OnStyleClicked();
};

}  // namespace dravinsel
