#pragma once
// "Fallback connection" (dialog 1181): after a profile failed, which other
// profile should serve as its fallback. The list (1180) offers "<No
// fallback>" and, for a failed wireless profile, the packet-data and
// circuit-switched profiles, for any other only the circuit-switched ones,
// beside the pictures of a connection (145) and of a circuit-switched
// profile (183). Choosing "<No fallback>" in the list disables OK; at
// opening OK is enabled whatever is selected, so that a fallback whose
// profile is gone can be confirmed away. `m_bAnswer` TRUE after OK, with the
// choice in `m_strFallback` (empty for none); `m_bLocked` keeps the list as
// it is.
#include <cstdint>
#include <string>

#include "platform/ui/Dialog.h"

namespace nuvgprs {

class CNUVGPRSApp;

class CFallbackDlg : public plat::ui::Dialog {
 public:
  static constexpr int kTemplateId = 1181;
  static constexpr int kFailedText = 1178;
  static constexpr int kFallbackFor = 1179;
  static constexpr int kList = 1180;

  CFallbackDlg(CNUVGPRSApp& app, plat::ui::Window* parent = nullptr);

  bool m_bAnswer = true;
  bool m_bLocked = false;
  std::string m_strFallback;
  std::string m_strProfileName;
  std::uint32_t m_dwProfileKind = 0;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  void OnSelectionChange();
  CNUVGPRSApp& app_;
};

}  // namespace nuvgprs
