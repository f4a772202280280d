#pragma once
// "Configuring the mail number" (CVoiceMailDlg, dialog 256): the number the
// call window's voice-mail key dials. It is the current profile's value
// "VoiceMail"; without one, key "Number" of section "VMSD" of the program
// folder's "logo.inf" (the operator's default); else empty. OK stores the
// typed number as the profile's "VoiceMail", or removes that value when
// the number is empty (the operator's default then holds again).
//
// Failure modes: without a profile (no synchronisation manager) the number
// reads as the operator's default and OK stores nothing; a profile that
// refuses the write is reported in a message box (the dialog still ends
// with OK, so the typed number is dialled); a missing or unreadable
// "logo.inf" is no default.
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/ui/Dialog.h"

namespace dravinsel {

class SyncManagerServices;

class CVoiceMailDlg : public plat::ui::Dialog {
 public:
  static constexpr std::uint32_t kTemplate = 256;
  static constexpr int kNumberEdit = 1186;
  static constexpr char kProfileValue[] = "VoiceMail";

  explicit CVoiceMailDlg(SyncManagerServices* profile, plat::ui::Window* parent = nullptr);

  // "logo.inf" of the program folder.
  [[nodiscard]] static std::filesystem::path DefaultLogoFile();
  [[nodiscard]] static std::string GetVoiceMailNumber(SyncManagerServices* profile,
                                                      const std::filesystem::path& logoFile = DefaultLogoFile());
  // True when the profile holds the number afterwards (or, for an empty
  // one, no value).
  static bool SetVoiceMailNumber(SyncManagerServices* profile, std::string_view number);

  // Read from the program folder's "logo.inf" unless set before DoModal.
  std::filesystem::path m_logoFile;
  std::string m_number;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(plat::ui::DataExchange& dx) override;
  void OnOK() override;

 private:
  SyncManagerServices* profile_;
};

}  // namespace dravinsel
