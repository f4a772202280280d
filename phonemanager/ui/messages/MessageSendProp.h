#pragma once
// CMessageSendProp: the SMS composer, a sheet of two pages - the message
// (dialog 191: text, title, recipients, class, what to do with it,
// counters, insertion field) and its options (dialog 192: validity,
// service centre, delivery report, storage, subdivision). The sheet fills
// one message record from both; on OK the caller hands the record and the
// recipients to the document (AddSentMessage), which queues one copy per
// recipient.
//
//   CMessageSendProp sheet("New message", services);
//   sheet.mainPage().m_text = preset;
//   if (sheet.Run(&document) == 1) document.AddSentMessage(sheet.message(), sheet.RecipientNumbers());
//
// Run gives 1 for OK, 2 for Cancel and -1 when there is no document. The
// sheet owns its recipients (copies of number entries).
//
// The settings (section Settings: SMS_Ack, SMS_SaveMemory, SMS_SaveNumber,
// SMS_Concatenate, SMS_CutMode and the three subdivision texts) and the
// profile's ProfileValidity, ProfileServer and ProfileServerString are read
// at Run; the composer writes none of them.
//
// OK is refused while the text is in excess and the message would be sent
// or stored: what cannot go whole never reaches the queue (it may still be
// saved on the computer).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "phonemanager/data/messages/MessageRecord.h"
#include "phonemanager/ui/messages/EmsMediaLibraries.h"
#include "phonemanager/ui/messages/InsertionFieldKeys.h"
#include "phonemanager/ui/messages/MessagePageMain.h"
#include "phonemanager/ui/messages/MessagePageSettings.h"
#include "phonemanager/ui/messages/ServiceCentreFile.h"
#include "platform/ui/PropertySheet.h"

namespace dravinsel {

class CAppProfile;
class CContactNumber;
class CGSMSyncDoc;
class CPhoneProfile;

// What the composer needs beyond the document; every part may be absent.
struct SmsComposerServices {
  // Whether the memory (1 SIM, 2 phone) has a free SMS slot or an unknown
  // capacity; none: room everywhere.
  std::function<bool(int memory)> hasFreeSmsSlot;
  // The connected phone's EMS ability (1 or 2: it takes standard
  // subdivision only); none: 0.
  std::function<int()> emsAbility;
  // The insertion fields dialog, with the first recipient's number (empty
  // without one): true with the text and kind chosen.
  std::function<bool(const std::string& number, std::string& text, int& kind)> chooseInsertionField;
  // The correspondents chooser (dialog 194): true when the user confirmed;
  // the numbers it marked selected in the document are added.
  std::function<bool(CGSMSyncDoc& document)> chooseCorrespondents;
  // The application's insertion-field display flags, which the fields
  // dialog keeps in step; none: the registry's alone.
  InsertionFieldFlags* fieldFlags = nullptr;
  // The EMS composer: the frame's media, and the main window's drop target
  // its editor stands in for (none: the editor is no drop target).
  EmsMediaLibraries emsMedia;
  IMainDropTargetHolder* dropTargetHolder = nullptr;
  CAppProfile* settings = nullptr;   // the program's settings
  CPhoneProfile* profile = nullptr;  // the current phone profile
  // The service centres' files; none: the program's and the user's own.
  std::optional<CServiceCentreFile> centreFile;
};

class CMessageSendProp : public plat::ui::PropertySheet {
 public:
  CMessageSendProp(std::string_view caption, SmsComposerServices services, plat::ui::Window* parent = nullptr);
  ~CMessageSendProp() override;

  // Takes the entry; its index.
  int AddRecipient(std::unique_ptr<CContactNumber> entry);
  // Removes (and deletes) every occurrence; true when it was there.
  bool RemoveRecipient(const CContactNumber* entry);
  [[nodiscard]] CContactNumber* GetRecipient(int index) const;
  [[nodiscard]] CContactNumber* FindRecipient(std::string_view number) const;
  [[nodiscard]] int GetRecipientCount() const { return static_cast<int>(recipients_.size()); }
  [[nodiscard]] std::vector<std::string> RecipientNumbers() const;

  int Run(CGSMSyncDoc* document);

  [[nodiscard]] CMessageRecord& message() { return message_; }
  [[nodiscard]] CMessagePageMain& mainPage() { return *mainPage_; }
  [[nodiscard]] CMessagePageSettings& settingsPage() { return *settingsPage_; }
  [[nodiscard]] CGSMSyncDoc* document() const { return document_; }
  [[nodiscard]] const SmsComposerServices& services() const { return services_; }

  bool m_ems = false;
  bool m_modify = false;

 protected:
  // The EMS composer's sheet: its own pages, given with SetPages.
  struct WithoutPages {};
  CMessageSendProp(std::string_view caption, SmsComposerServices services, plat::ui::Window* parent, WithoutPages);
  void SetPages(std::unique_ptr<CMessagePageMain> main, std::unique_ptr<CMessagePageSettings> settings);
  bool OnInitDialog() override;

 private:
  void LoadSettings();

  std::vector<std::unique_ptr<CContactNumber>> recipients_;
  CGSMSyncDoc* document_ = nullptr;
  SmsComposerServices services_;
  CMessageRecord message_;
  std::unique_ptr<CMessagePageMain> mainPage_;
  std::unique_ptr<CMessagePageSettings> settingsPage_;
  std::string caption_;
};

}  // namespace dravinsel
