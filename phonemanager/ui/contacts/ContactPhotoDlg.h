#pragma once
// "Photo of contact" (dialog 7702): shows the contact's photo (or why it
// cannot be shown), lets the user pick another file or delete it, and on OK
// writes the photo, its type and the phone's picture references back into
// the contact. A file that does not meet the limits (ContactPhoto.h) leaves
// the contact without photo and shows the limit message.
//
// DrawContactPhoto is the frame's drawing, shared with the contact editor:
// a black one-pixel border and the picture scaled into it with its aspect
// kept, centred; or the state's text.
#include <string>

#include "phonemanager/ui/contacts/ContactDialogContext.h"
#include "platform/ui/Dialog.h"

namespace dravinsel {

class CContact;

void DrawContactPhoto(plat::ui::Window& frame, std::string_view base64, int type, bool hasFurtherTexts);

class CContactPhotoDlg : public plat::ui::Dialog {
 public:
  CContactPhotoDlg(CContact& contact, const ContactPhoneFormat& phone, plat::ui::Window* parent = nullptr);

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  void Show();
  void OnChange();
  void OnDelete();

  CContact& contact_;
  ContactPhoneFormat phone_;
  std::string base64_;
  int type_ = -1;
  std::string reference_;
  std::string picture_;
};

}  // namespace dravinsel
