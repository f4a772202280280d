#pragma once
// CMessagePageSettings: the SMS composer's options page (dialog 192):
// validity, service centre ("Default server" then "Name [number]" per
// entry of csca.inf; a typed "Name [number]" is stored for next time),
// delivery report, where storing in the phone puts the message, whether
// the first recipient's number goes with it, and the subdivision of long
// messages (concatenated, or separate messages with header texts).
//
// The phone's EMS ability 1 or 2 hides the subdivision choice and forces
// standard subdivision. The header texts are enabled only while
// concatenation is allowed in standard subdivision.
#include <string>

#include "phonemanager/ui/messages/ComposerCounts.h"
#include "phonemanager/ui/messages/ServiceCentreFile.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/PropertySheet.h"

namespace dravinsel {

class CMessageSendProp;

class CMessagePageSettings : public plat::ui::PropertyPage {
 public:
  explicit CMessagePageSettings(CMessageSendProp& sheet);

  int m_validity = 0;
  int m_server = 0;             // the profile's index of the chosen centre
  std::string m_serverText;     // the profile's text of the chosen centre
  bool m_report = false;
  bool m_concatenate = true;
  int m_mode = 0;               // 0 standardised, 1 standard subdivision
  std::string m_first;
  std::string m_next;
  std::string m_last;
  int m_storage = 0;
  bool m_saveNumber = false;

  // The subdivision as the controls show it (the members before the page is built).
  [[nodiscard]] ComposerSubdivision CurrentSubdivision();
  // The main page switched the mode (a text that needs UCS-2).
  void ShowMode(int mode);
  void EnableStandardised(bool enable);

  bool OnApply() override;
  bool OnKillActive() override;

 protected:
  // A page of another template with the same validity, centre and report
  // controls (the EMS composer's).
  CMessagePageSettings(CMessageSendProp& sheet, plat::ui::DialogTemplate dialogTemplate);
  bool OnInitDialog() override;
  // "Default server", then the centres of csca.inf; the profile's choice selected.
  void FillCentres();
  // The centre typed or chosen; a typed "Name [number]" is stored in
  // csca.inf for next time.
  ServiceCentre ApplyCentre();
  [[nodiscard]] CMessageSendProp& sheet() { return sheet_; }

 private:
  void FillStorage();
  void UpdateSubdivisionControls();
  void ReadControls();
  [[nodiscard]] bool PhoneForcesStandard() const;

  CMessageSendProp& sheet_;
  plat::ui::ImageList images_;
};

}  // namespace dravinsel
