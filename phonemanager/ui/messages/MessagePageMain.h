#pragma once
// CMessagePageMain: the SMS composer's message page (dialog 191): the text
// in the message editor, the title of a subdivided message, the
// recipients, the message class, what becomes of the message (send, save
// on the computer, store in the phone) and the part and character
// counters, recounted at every keystroke (ComposerCounts.h).
//
// Recipients typed in the field: a name of the address book adds that
// entry; otherwise the text's dial characters make the number (the
// address book's entry for it when there is one); a text without any
// beeps and stays; a recipient already listed is selected, not added
// again. Enter in the field adds; Enter in the empty field presses OK.
//
// Leaving the page (OK) refuses "Send" without a recipient (message 290)
// and a text in excess that would be sent or stored.
#include <string>

#include "phonemanager/ui/messages/ComposerCounts.h"
#include "phonemanager/ui/messages/ComposerRules.h"
#include "phonemanager/ui/messages/MessageEdit.h"
#include "platform/ui/PropertySheet.h"

namespace dravinsel {

class CContactNumber;
class CMessageSendProp;

class CMessagePageMain : public plat::ui::PropertyPage, public IMessageEditOwner {
 public:
  explicit CMessagePageMain(CMessageSendProp& sheet);
  ~CMessagePageMain() override;

  std::string m_text;   // ANSI, CR LF line ends
  std::string m_title;
  int m_class = 4;
  bool m_send = false;
  bool m_save = true;
  bool m_store = false;

  // Recounts the text into the message and updates counters and buttons.
  virtual void Recount();
  [[nodiscard]] const ComposerCounts& counts() const { return counts_; }
  [[nodiscard]] CMessageEdit& editor() { return editor_; }
  // Adds the typing field's text as a recipient (see above); false when
  // nothing was added or selected.
  bool AddTypedRecipient();

  bool OnSetActive() override;
  bool OnApply() override;

  // IMessageEditOwner
  plat::ui::Edit* InsertionTarget(bool emsMode) override;
  bool ChooseInsertionField(std::string& text, int& kind) override;

 protected:
  // A page of another template with the same recipient, class, disposition
  // and insertion-field controls (the EMS composer's); `hasTitle` false: no
  // title of subdivided messages.
  CMessagePageMain(CMessageSendProp& sheet, plat::ui::DialogTemplate dialogTemplate, bool hasTitle);
  bool OnInitDialog() override;
  std::optional<plat::ui::StaticColors> OnCtlColorStatic(int controlId) override;
  // The disposition rules' "several parts" (storing then saves the message
  // on the computer too), and whether OK is refused as things stand.
  [[nodiscard]] virtual bool DispositionMultiPart() const { return counts_.multiPart; }
  [[nodiscard]] virtual bool RefusesOk() const { return RefusesExcess(); }
  void UpdateSendButton();
  // What leaving the page does for the recipients: a typed recipient added,
  // the disposition and class read, message 290 for Send without one
  // (false: the page stays).
  bool ApplyRecipients();
  [[nodiscard]] CMessageSendProp& sheet() { return sheet_; }
  [[nodiscard]] const ComposerDisposition& disposition() const { return disposition_; }

 private:
  void FillRecipients(const CContactNumber* select = nullptr);
  void AddRecipientCopy(const CContactNumber& entry);
  void OnAddressBook();
  void OnDeleteRecipients();
  void OnInsertField();
  void UpdateCounters();
  void ReadDisposition();
  void WriteDisposition();
  [[nodiscard]] bool HasRecipients();
  [[nodiscard]] bool RefusesExcess() const;

  CMessageSendProp& sheet_;
  CMessageEdit editor_;
  ComposerCounts counts_;
  ComposerDisposition disposition_;
  int hasRecipients_ = -1;
  bool phoneCanStore_ = true;
  bool firstActivation_ = true;
  bool hasTitle_ = true;
  class RecipientFieldKeys;
  RecipientFieldKeys* fieldKeys_ = nullptr;
};

}  // namespace dravinsel
