#pragma once
// CContactInfoPanel: the detail pane of the address book's list (dialog
// 104), a read-only child dialog in the tab's information panel. It shows
// the focused number entry: the names and numbers of its user's numbers in
// two combo boxes, where the number is kept ("Location"), and the user's
// names, company, e-mails, postal addresses and comments. Choosing another
// number in a combo box makes it the current one and has the document
// select it in the list.
//
// A placeholder entry (a user without numbers) hides the number controls
// ("There is no phone number assigned to this user"); an unassigned entry
// hides the user controls ("This phone number is not assigned to any
// users"); no entry hides both. The panel tells its host which of its
// controls take and give back the keyboard focus.
#include <string>

#include "platform/ui/Dialog.h"
#include "platform/ui/ImageList.h"

namespace dravinsel {

class CContactNumber;
class CGSMSyncDoc;

// The window that hosts an information panel: the first and the last
// control of the panel for the keyboard (-1, -1: none).
class IInfoPanelHost {
 public:
  virtual ~IInfoPanelHost() = default;
  virtual void SetInfoViewLinks(int first, int last) = 0;
};

namespace infopanel {
inline constexpr int kTemplate = 104;
inline constexpr int kDirectory = 1026;
inline constexpr int kNumber = 1025;
inline constexpr int kLocation = 1000;
inline constexpr int kNoNumber = 1040;
inline constexpr int kNoUser = 1041;
inline constexpr int kLastName = 1005;
inline constexpr int kFirstName = 1006;
inline constexpr int kFullName = 1023;
inline constexpr int kCompany = 1007;
inline constexpr int kEmail = 1008;
inline constexpr int kEmail2 = 1010;
inline constexpr int kAddress = 1009;
inline constexpr int kComment = 1021;
inline constexpr int kComment2 = 1022;
}  // namespace infopanel

class CContactInfoPanel : public plat::ui::Dialog {
 public:
  CContactInfoPanel();
  ~CContactInfoPanel() override;

  using plat::ui::Dialog::Create;
  // Builds the panel as a child of `parent` (shown with it) and remembers
  // the host and the document it selects entries in.
  bool Create(plat::ui::Window& parent, IInfoPanelHost* host, CGSMSyncDoc* document);
  void SetDocument(CGSMSyncDoc* document) { document_ = document; }
  void ShowEntry(CContactNumber* entry);
  void SelectNumber(int index);

  [[nodiscard]] CContactNumber* GetEntry() const { return entry_; }
  [[nodiscard]] int GetStorage() const { return storage_; }
  [[nodiscard]] int GetPosition() const { return position_; }
  [[nodiscard]] const std::string& GetAddressText() const { return address_; }
  // The location line as the button shows it ("[12] SIM card").
  [[nodiscard]] std::string LocationText() const;
  // Paints the location button's face.
  void DrawLocation(plat::ui::DeviceContext& dc, const plat::ui::Rect& rect) const;

 protected:
  bool OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}

 private:
  void ShowNumberControls(bool show);
  void ShowUserControls(bool show);
  void FillTexts();
  void TransferTexts();
  void OnComboChoice(int id);
  [[nodiscard]] bool IsVCardEnabled() const;

  IInfoPanelHost* host_ = nullptr;
  CGSMSyncDoc* document_ = nullptr;
  CContactNumber* entry_ = nullptr;
  int storage_ = -1;
  int position_ = -1;
  std::string lastName_, firstName_, fullName_, company_, email_, email2_, address_, comment_, comment2_;
  plat::ui::ImageList storageImages_;
  plat::ui::ImageList typeImages_;
  bool initialised_ = false;
  bool choosing_ = false;
};

}  // namespace dravinsel
