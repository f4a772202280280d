/*
 * Lets the user pick the profile that stands in for a failed one. The caller sets the public
 * members before DoModal; OnInitDialog builds the list from the application's profiles and selects
 * the present fallback, and OnOK or OnCancel writes the answer back. Item 0 is the entry for no
 * fallback, and the other methods rely on that position.
 */
#include "connect/app/dialogs/FallbackDlg.h"

#include "connect/app/application/AppTexts.h"
#include "connect/app/application/NUVGPRSApp.h"
#include "connect/app/records/ProfileRecord.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/Format.h"
#include "platform/ui/ComboBox.h"
#include "ui_FallbackDlg.h"

namespace nuvgprs {
namespace {

constexpr std::uint32_t kNoFallback = 8000;

}  // namespace

CFallbackDlg::CFallbackDlg(CNUVGPRSApp& app, plat::ui::Window* parent)
    : Dialog(plat::ui::UiTemplate<Ui::FallbackDlg>(kTemplateId), parent), app_(app) {
  messageMap().OnControl(plat::ui::CBN_SELCHANGE, kList, [this] { OnSelectionChange(); });
}

bool CFallbackDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  // The texts in the template are themselves the format patterns, with a place for the profile
  // name.
  for (const int id : {kFailedText, kFallbackFor}) SetDlgItemText(id, plat::Format(GetDlgItemText(id), m_strProfileName));
  auto& list = Item<plat::ui::ComboBox>(kList);
  list.AddString(LoadAppText(kNoFallback));
  for (int i = 0; i < app_.GetProfileCount(); ++i) {
    const CONNPROFILE& profile = app_.GetProfile(i);
    const bool offered = m_dwProfileKind == kProfileWlan ? (profile.dwType == 0 || profile.dwType == 1) : profile.dwType == 1;
    if (offered) list.AddString(ProfileText(profile.szName));
  }
  int selected = 0;
  if (!m_strFallback.empty()) {
    // Starts after the entry for no fallback and takes the first item that begins with the stored
    // name, ignoring case. When none matches, item 0 stays selected.
    for (int i = 1; i < list.GetCount() && selected == 0; ++i) {
      const std::string text = list.GetLBText(i);
      if (text.size() >= m_strFallback.size() &&
          plat::AnsiCompareNoCase(std::string_view(text).substr(0, m_strFallback.size()), m_strFallback) == 0) {
        selected = i;
      }
    }
  }
  (void)list.SetCurSel(selected);
  if (m_bLocked) (void)GetDlgItem(kList)->EnableWindow(false);
  // OK stays enabled whatever the first selection: "<No fallback>" confirmed
  // then is the way to clear a fallback whose profile is gone, which would
  // otherwise be asked about after every failure.
  return true;
}

void CFallbackDlg::OnSelectionChange() {
  (void)GetDlgItem(plat::ui::IDOK)->EnableWindow(Item<plat::ui::ComboBox>(kList).GetCurSel() > 0);
}

void CFallbackDlg::OnOK() {
  auto& list = Item<plat::ui::ComboBox>(kList);
  const int selected = list.GetCurSel();
  // Item 0 and an index of -1 for no selection both give an empty fallback.
  m_strFallback = selected > 0 && selected < list.GetCount() ? list.GetLBText(selected) : std::string();
  m_bAnswer = true;
  EndDialog(plat::ui::IDOK);
}

// m_bAnswer starts as true, so it must be cleared here; m_strFallback keeps the value the caller
// gave.
void CFallbackDlg::OnCancel() {
  m_bAnswer = false;
  EndDialog(plat::ui::IDCANCEL);
}

}  // namespace nuvgprs
