/*
 * Finds, shows and stores the number that the voice-mail key dials. The profile's value wins over
 * the one in the logo file, and the dialog reads through GetVoiceMailNumber when it opens and
 * writes through SetVoiceMailNumber on OK. Both are static, so the number can be had without
 * opening the dialog.
 */
#include "phonemanager/ui/calls/VoiceMailDlg.h"

#include "connect/app/edition/EditionTexts.h"
#include "phonemanager/data/ini/IniFile.h"
#include "phonemanager/shell/dialogs/StandardMessageBox.h"
#include "phonemanager/shell/dialogs/SyncManagerServices.h"
#include "phonemanager/shell/settings/ProgramFolder.h"
#include "platform/ui/DataExchange.h"
#include "ui_VoiceMailDlg.h"

namespace dravinsel {
namespace {

constexpr const char* kNotSavedText = "The voice mail number could not be saved in the synchronisation profile.";

}  // namespace

CVoiceMailDlg::CVoiceMailDlg(SyncManagerServices* profile, plat::ui::Window* parent)
    : Dialog(plat::ui::UiTemplate<Ui::VoiceMailDlg>(kTemplate), parent), profile_(profile) {}

std::filesystem::path CVoiceMailDlg::DefaultLogoFile() {
  return ProgramFilesFolder() / "logo.inf";
}

std::string CVoiceMailDlg::GetVoiceMailNumber(SyncManagerServices* profile, const std::filesystem::path& logoFile) {
  if (profile != nullptr) {
    std::string number = profile->GetProfileText(kProfileValue);
    // An empty profile value counts as none, so the lookup goes on to the logo file.
    if (!number.empty()) return number;
  }
  CIniFile logo(logoFile);
  if (!logo.Open(false)) return {};
  return logo.GetString("VMSD", "Number", "");
}

bool CVoiceMailDlg::SetVoiceMailNumber(SyncManagerServices* profile, std::string_view number) {
  if (profile == nullptr) return false;
  // Removing the value, rather than storing an empty one, leaves the profile without a number of
  // its own.
  if (number.empty()) return profile->DeleteProfileValue(kProfileValue);
  return profile->WriteProfileText(kProfileValue, number);
}

bool CVoiceMailDlg::OnInitDialog() {
  // Replaces whatever a caller put into m_number before DoModal; only m_logoFile can be preset.
  m_number = GetVoiceMailNumber(profile_, m_logoFile.empty() ? DefaultLogoFile() : m_logoFile);
  return Dialog::OnInitDialog();
}

void CVoiceMailDlg::DoDataExchange(plat::ui::DataExchange& dx) { plat::ui::DDX_Text(dx, kNumberEdit, m_number); }

void CVoiceMailDlg::OnOK() {
  // Brings the typed text into m_number through DoDataExchange; if that fails, the dialog stays
  // open and nothing is stored.
  if (!UpdateData(true)) return;
  // The call window dials the typed number either way; the user is told
  // when the profile refused it, since it will not be offered next time.
  if (profile_ != nullptr && !SetVoiceMailNumber(profile_, m_number)) {
    (void)StandardMessageBoxStr(this, nuvedition::GetEditionTexts(), kNotSavedText, plat::ui::MB_ICONEXCLAMATION);
  }
  EndDialog(plat::ui::IDOK);
}

}  // namespace dravinsel
