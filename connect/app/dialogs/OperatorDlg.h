#pragma once
// COperatorDlg ("Selection of the active operator", dialog 134): how the
// mobile chooses its network, automatically or by hand from the operators
// it reported. The list (1010, report view, sorted by name) shows each
// operator's long name with the picture of its status, its short name and
// its status text; "&Select" (1) takes an available or the current
// operator in manual mode (1202) and always in automatic mode (1201).
// After OK `m_Choice` holds the entry, status -1 for the automatic mode.
#include <cstdint>
#include <vector>

#include "connect/device/GSMInfoAnswers.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/ImageList.h"

namespace nuvgprs {

class COperatorDlg : public plat::ui::Dialog {
 public:
  static constexpr int kTemplateId = 134;
  static constexpr int kList = 1010;
  static constexpr int kAutomatic = 1201;
  static constexpr int kManual = 1202;
  static constexpr std::int32_t kAutomaticStatus = -1;

  COperatorDlg(std::vector<gsminfo::OperatorRecord> entries, plat::ui::Window* parent = nullptr);

  // 0 automatic, 1 manual.
  int m_nMode = 0;
  gsminfo::OperatorRecord m_Choice;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  void OnModeChanged();
  void UpdateSelectButton();
  [[nodiscard]] int SelectedEntry();
  std::vector<gsminfo::OperatorRecord> entries_;
  plat::ui::ImageList images_;
};

}  // namespace nuvgprs
