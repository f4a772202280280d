/*
 * Shows one address book entry in a pane and lets the user step through the numbers of the same
 * owner. ShowEntry is the way in: it stores the entry, has FillTexts copy its texts into the
 * string members, rebuilds both combo boxes and has TransferTexts write the strings to the
 * controls. A choice in either combo box runs through OnComboChoice to SelectNumber and then to
 * the document. The location button is painted from storage_ and position_, so code that changes
 * these must also repaint it. The entry is a plain pointer that the panel does not own.
 */
#include "phonemanager/ui/lists/ContactInfoPanel.h"

#include <QComboBox>
#include <QEvent>
#include <QPainter>
#include <QPushButton>

#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/contacts/ContactNumber.h"
#include "phonemanager/data/contacts/PhonebookLimits.h"
#include "phonemanager/data/document/GSMSyncDoc.h"
#include "phonemanager/ui/lists/ui_ContactInfoPanel.h"
#include "platform/resources/ResourceTable.h"
#include "platform/text/Conversion.h"
#include "platform/text/Format.h"
#include "platform/text/Unicode.h"
#include "platform/ui/ComboBoxEx.h"
#include "platform/ui/DeviceContext.h"
#include "platform/ui/SystemColors.h"

namespace dravinsel {
namespace {

using namespace infopanel;

constexpr plat::ui::Color kContactInfoPanelMagenta = plat::ui::RGB(255, 0, 255);
constexpr std::uint32_t kStorageBitmap = 131;
constexpr std::uint32_t kTypeBitmap = 149;
constexpr int kMaxNumberChars = 31;
constexpr std::uint32_t kAddressTypeText = 900;  // + type: "<Not defined>", "Work", "Home"
// Shown and hidden as a group; kNoNumber is left out because it takes the opposite state.
constexpr int kNumberControls[] = {1029, kDirectory, 1031, kNumber, 1030, kLocation};
constexpr int kUserControls[] = {1033, kLastName, 1034, kFirstName, 1037, kFullName, 1035, kCompany, 1036, kEmail,
                                 1042, kEmail2, 1038, kAddress, 1039, kComment, 1282, kComment2};

std::string ContactInfoPanelUtf8(const std::string& ansi) { return plat::AnsiToUtf8(ansi); }

// The type is added to the base id, so type 2 loads string 902. A string that cannot be loaded
// gives an empty text.
std::string AddressTypeText(int type) {
  const std::optional<std::string> text = plat::LoadResourceString(kAddressTypeText + static_cast<std::uint32_t>(type));
  return text.value_or(std::string());
}

// The location button paints its face through the panel.
class LocationFace : public QObject {
 public:
  explicit LocationFace(const CContactInfoPanel& panel, QObject* parent) : QObject(parent), panel_(panel) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // False leaves other events to the button; true at the end of a paint keeps the button from
    // drawing its own face over this one.
    if (event->type() != QEvent::Paint) return false;
    auto* button = static_cast<QWidget*>(watched);
    QPainter painter(button);
    plat::ui::DeviceContext dc(painter);
    dc.SelectFont(plat::ui::Font(button->font()));
    panel_.DrawLocation(dc, plat::ui::Rect{0, 0, button->width(), button->height()});
    return true;
  }

 private:
  const CContactInfoPanel& panel_;
};

}  // namespace

CContactInfoPanel::CContactInfoPanel() : Dialog(plat::ui::UiTemplate<Ui::ContactInfoPanel>(kTemplate)) {
  // Both boxes share one handler; the id tells it which box changed, and so which one has to
  // follow.
  messageMap().OnControl(plat::ui::CBN_SELCHANGE, kDirectory, [this] { OnComboChoice(kDirectory); });
  messageMap().OnControl(plat::ui::CBN_SELCHANGE, kNumber, [this] { OnComboChoice(kNumber); });
}

CContactInfoPanel::~CContactInfoPanel() = default;

bool CContactInfoPanel::Create(plat::ui::Window& parent, IInfoPanelHost* host, CGSMSyncDoc* document) {
  // Stored before the dialog is created, because OnInitDialog ends in ShowEntry, which already
  // reports to the host.
  host_ = host;
  document_ = document;
  if (!Dialog::Create(&parent)) return false;
  QDialog* widget = dialogWidget();
  // A child of the information panel, not a window of its own.
  widget->setWindowFlags(Qt::Widget);
  widget->setParent(parent.widget());
  // A Qt child widget does not fill its background by default, so the parent would show through.
  widget->setAutoFillBackground(true);
  return true;
}

bool CContactInfoPanel::OnInitDialog() {
  Dialog::OnInitDialog();
  (void)storageImages_.Create(kStorageBitmap, 16, 1, kContactInfoPanelMagenta);
  (void)typeImages_.Create(kTypeBitmap, 24, 1, kContactInfoPanelMagenta);
  Item<plat::ui::ComboBoxEx>(kNumber).SetImageList(&typeImages_);
  // The button is the filter's parent and deletes it; the filter holds a reference to this panel,
  // so the panel must live as long as the button can paint.
  Control(kLocation).installEventFilter(new LocationFace(*this, &Control(kLocation)));
  // Must be set before ShowEntry, which otherwise returns before it touches a control.
  initialised_ = true;
  ShowEntry(nullptr);
  return true;
}

// A missing document, sync manager or device counts as vCards being off.
bool CContactInfoPanel::IsVCardEnabled() const {
  const IDocumentSync* sync = document_ != nullptr ? document_->GetSyncManager() : nullptr;
  const IContactDevice* device = sync != nullptr ? sync->GetContactDevice() : nullptr;
  return device != nullptr && device->IsVCardEnabled();
}

// Swaps the number controls with the message that replaces them, so exactly one of the two is
// meant to be seen. Controls that are not found are skipped.
void CContactInfoPanel::ShowNumberControls(bool show) {
  for (const int id : kNumberControls) {
    if (QWidget* w = FindControl(id)) w->setVisible(show);
  }
  if (QWidget* w = FindControl(kNoNumber)) w->setVisible(!show);
}

void CContactInfoPanel::ShowUserControls(bool show) {
  for (const int id : kUserControls) {
    if (QWidget* w = FindControl(id)) w->setVisible(show);
  }
  if (QWidget* w = FindControl(kNoUser)) w->setVisible(!show);
}

void CContactInfoPanel::ShowEntry(CContactNumber* entry) {
  entry_ = entry;
  const bool unassigned = entry != nullptr && (entry->GetOwner() == nullptr || entry->GetOwner()->IsUnnamedGroup());
  // The focus range follows what will be visible: a placeholder starts at kFullName because its
  // combo boxes are hidden, and an unassigned number ends at kNumber because its user fields are
  // hidden.
  if (host_ != nullptr && initialised_) {
    if (entry == nullptr) host_->SetInfoViewLinks(-1, -1);
    else if (entry->IsPlaceholder()) host_->SetInfoViewLinks(kFullName, kComment);
    else if (unassigned) host_->SetInfoViewLinks(kDirectory, kNumber);
    else host_->SetInfoViewLinks(kDirectory, kComment);
  }
  if (!initialised_) return;
  if (entry == nullptr) {
    storage_ = -1;
    position_ = -1;
    // Hidden one by one, since ShowNumberControls(false) and ShowUserControls(false) would bring
    // up their messages, and with no entry neither message applies.
    for (const int id : kNumberControls) FindControl(id)->setVisible(false);
    for (const int id : kUserControls) FindControl(id)->setVisible(false);
    FindControl(kNoNumber)->setVisible(false);
    FindControl(kNoUser)->setVisible(false);
    return;
  }
  storage_ = entry->GetStorage();
  position_ = entry->GetPosition();
  FillTexts();
  auto& names = Item<plat::ui::ComboBox>(kDirectory);
  auto& numbers = Item<plat::ui::ComboBoxEx>(kNumber);
  // Keeps OnComboChoice from treating the refill and the selections below as choices by the user.
  choosing_ = true;
  names.ResetContent();
  numbers.ResetContent();
  if (entry->IsPlaceholder()) {
    ShowNumberControls(false);
    ShowUserControls(true);
  } else {
    ShowNumberControls(true);
    // Adds one item to each box, so the same index means the same number in both; OnComboChoice
    // relies on this.
    const auto addNumber = [&](const CContactNumber& e) {
      int image = e.GetNumberType();
      // A vCard number whose type has no mapping takes the picture ten places further on: type 3
      // uses image 13 instead of 3.
      if (IsVCardEnabled() && e.GetStorage() == storage::kVCard && document_ != nullptr &&
          document_->GetSyncManager() != nullptr && !document_->GetSyncManager()->IsNumberTypeMapped(e.GetNumberType())) {
        image += 10;
      }
      std::u16string wide = plat::AnsiToWide(e.GetDisplayNumber());
      // Cut on the wide text, so the limit counts UTF-16 units and not UTF-8 bytes: a number of 40
      // digits keeps its first 31.
      if (wide.size() > kMaxNumberChars) wide.resize(kMaxNumberChars);
      (void)numbers.InsertItem(-1, plat::WideToUtf8(wide), image);
      (void)names.AddString(ContactInfoPanelUtf8(e.GetName()));
    };
    if (unassigned) {
      ShowUserControls(false);
      addNumber(*entry);
      (void)names.SetCurSel(0);
      (void)numbers.SetCurSel(0);
    } else {
      ShowUserControls(true);
      const CContact& owner = *entry->GetOwner();
      // Found by address, not by value, so two equal numbers of one owner stay distinct. It
      // remains -1, no selection, when the owner does not list the entry.
      int current = -1;
      for (int i = 0; i < owner.GetNumberCount(); ++i) {
        addNumber(owner.GetNumber(i));
        if (&owner.GetNumber(i) == entry) current = i;
      }
      (void)names.SetCurSel(current);
      (void)numbers.SetCurSel(current);
    }
  }
  choosing_ = false;
  FindControl(kLocation)->update();
  TransferTexts();
}

// Needs a non-null entry_. Changes only the string members; TransferTexts must follow for the
// controls to show them.
void CContactInfoPanel::FillTexts() {
  const CContactNumber& e = *entry_;
  const bool unassigned = e.GetOwner() == nullptr || e.GetOwner()->IsUnnamedGroup();
  address_.clear();
  if (!unassigned) {
    const CContact& c = *e.GetOwner();
    // The first address gets a heading only when its type is above 0: type 1 with text "X" gives
    // string 901, then ": ", a line break and "X".
    if (c.GetAddress1Type() > 0) address_ = AddressTypeText(c.GetAddress1Type()) + ": \r\n";
    address_ += e.GetAddress1Text();
    const bool twoAddresses = GetPhonebookLimits().addressMode == 2;
    // The second address has its heading even for type 0, after a blank line that separates it
    // from the first.
    if (twoAddresses) address_ += "\r\n\r\n" + AddressTypeText(c.GetAddress2Type()) + ": \r\n" + e.GetAddress2Text();
  }
  // Without a named owner the user fields are emptied, so nothing of the entry shown before
  // remains in them.
  const auto owned = [&](const std::string& text) { return unassigned ? std::string() : text; };
  comment_ = owned(e.GetComment());
  company_ = owned(e.GetCompany());
  email_ = owned(e.GetEmail());
  firstName_ = owned(e.GetFirstName());
  lastName_ = owned(e.GetLastName());
  fullName_ = owned(e.GetFullName());
  email2_ = owned(e.GetEmail2());
  comment2_ = owned(e.GetComment2());
}

void CContactInfoPanel::TransferTexts() {
  SetDlgItemText(kLastName, ContactInfoPanelUtf8(lastName_));
  SetDlgItemText(kFirstName, ContactInfoPanelUtf8(firstName_));
  SetDlgItemText(kFullName, ContactInfoPanelUtf8(fullName_));
  SetDlgItemText(kCompany, ContactInfoPanelUtf8(company_));
  SetDlgItemText(kEmail, ContactInfoPanelUtf8(email_));
  SetDlgItemText(kEmail2, ContactInfoPanelUtf8(email2_));
  SetDlgItemText(kAddress, ContactInfoPanelUtf8(address_));
  SetDlgItemText(kComment, ContactInfoPanelUtf8(comment_));
  SetDlgItemText(kComment2, ContactInfoPanelUtf8(comment2_));
}

void CContactInfoPanel::SelectNumber(int index) {
  if (entry_ == nullptr || entry_->GetOwner() == nullptr) return;
  CContact& owner = *entry_->GetOwner();
  // The index counts the owner's numbers, in the order ShowEntry filled the boxes; one out of
  // range leaves the current entry as it is.
  if (index < 0 || index >= owner.GetNumberCount()) return;
  entry_ = &owner.GetNumber(index);
  storage_ = entry_->GetStorage();
  position_ = entry_->GetPosition();
  FindControl(kLocation)->update();
  TransferTexts();
}

void CContactInfoPanel::OnComboChoice(int id) {
  if (choosing_ || entry_ == nullptr) return;
  const int index = Item<plat::ui::ComboBox>(id).GetCurSel();
  if (index < 0) return;
  // The other box follows to the same index, under the guard so that this does not come back here
  // as a new choice.
  choosing_ = true;
  (void)Item<plat::ui::ComboBox>(id == kDirectory ? kNumber : kDirectory).SetCurSel(index);
  choosing_ = false;
  const bool unassigned = entry_->GetOwner() == nullptr || entry_->GetOwner()->IsUnnamedGroup();
  // An unassigned number is the one item in its boxes, so there is no other number to move to.
  if (unassigned) return;
  SelectNumber(index);
  // Comes after SelectNumber, which has made entry_ the chosen number.
  if (document_ != nullptr) document_->SelectInAddressList(*entry_);
}

// Storage 1 at position 12 gives "[12] SIM card", and at position -1 just "SIM card". The
// computer's entries show no position, and an unknown storage gives an empty text.
std::string CContactInfoPanel::LocationText() const {
  static const char* const kNames[] = {"Computer only", "SIM card", "Phone memory"};
  const char* name = nullptr;
  if (storage_ >= 0 && storage_ <= 2) name = kNames[storage_];
  if (storage_ == storage::kVCard) name = "Mobile contact memory";
  if (name == nullptr) return {};
  if (storage_ == storage::kComputer) return name;
  if (position_ >= 0) return plat::Format("[%d] %s", position_, name);
  return name;
}

void CContactInfoPanel::DrawLocation(plat::ui::DeviceContext& dc, const plat::ui::Rect& rect) const {
  // Filled before the storage is checked, so an unknown storage leaves a blank face and not the
  // previous text.
  dc.FillSolidRect(rect, plat::ui::GetSysColor(plat::ui::COLOR_BTNFACE));
  const bool known = storage_ == 0 || storage_ == 1 || storage_ == 2 || storage_ == storage::kVCard;
  if (!known) return;
  const int image = storage_ == storage::kVCard ? 20 : storage_;
  // The picture is centred by its height: one 16 high in a face 22 high starts 3 pixels down. The
  // text begins 4 pixels to the right of it.
  const plat::ui::Size size = storageImages_.ImageSize();
  (void)storageImages_.Draw(dc, image, {rect.left, rect.top + (rect.Height() - size.cy) / 2}, plat::ui::ILD_TRANSPARENT);
  (void)dc.SetBkMode(plat::ui::TRANSPARENT);
  (void)dc.SetTextColor(plat::ui::GetSysColor(plat::ui::COLOR_BTNTEXT));
  dc.DrawText(LocationText(), plat::ui::Rect{rect.left + size.cx + 4, rect.top, rect.right, rect.bottom},
              plat::ui::DT_SINGLELINE | plat::ui::DT_VCENTER | plat::ui::DT_NOPREFIX);
}

}  // namespace dravinsel
