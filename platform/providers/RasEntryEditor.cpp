/*
 * Builds the editor dialog for one phone-book entry and moves values between its controls and the
 * caller's RASENTRYA. EditorTemplate lays out the controls and tags them with numbers;
 * OnInitDialog fills them from the record by those numbers, and OnOK writes them back before it
 * ends the dialog. The kOptions table drives layout, filling and writing back, so a check box, its
 * number and its bit stay matched by position. The record's dwSize decides whether the encryption
 * and multilink fields may be touched.
 */
#include "platform/providers/RasEntryEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <array>
#include <cstring>
#include <string>

#include "platform/ui/QtConvert.h"

namespace plat::ras {
namespace {

constexpr char kControlId[] = "ctrlId";

// The options the editor shows, in control order (the phone-book's RASEO_ bits).
constexpr std::array<std::pair<std::uint32_t, const char*>, 9> kOptions = {{
    {0x00100000, "Custom authentication"},
    {0x00001000, "Require data encryption"},
    {0x00020000, "Require EAP"},
    {0x00040000, "Allow PAP"},
    {0x00080000, "Allow SPAP"},
    {0x08000000, "Allow CHAP"},
    {0x10000000, "Allow MS-CHAP"},
    {0x20000000, "Allow MS-CHAP v2"},
    {0x40000000, "Allow MS-CHAP for Windows 95 servers"},
}};
// The sense is inverted against the check box: a set bit in dwfOptions2 means the multilink box is
// shown unchecked.
constexpr std::uint32_t kDontNegotiateMultilink = 0x00000004;

// The title is captured by value because the returned template holds the lambda after this
// function's argument may be gone. The widgets get the dialog as parent, so Qt deletes them with
// it.
plat::ui::DialogTemplate EditorTemplate(const std::string& title) {
  return plat::ui::DialogTemplate{EntryEditor::kTemplateId, [title](QDialog& dialog) {
    dialog.setWindowTitle(plat::ui::ToQString(title));
    dialog.setProperty(plat::ui::kTemplateIdProperty, EntryEditor::kTemplateId);
    dialog.resize(420, 420);
    auto* label = new QLabel("Phone number:", &dialog);
    label->setGeometry(12, 14, 120, 20);
    auto* number = new QLineEdit(&dialog);
    number->setGeometry(140, 12, 268, 24);
    number->setMaxLength(static_cast<int>(kMaxPhoneNumber));
    number->setProperty(kControlId, EntryEditor::kNumber);
    for (std::size_t i = 0; i < kOptions.size(); ++i) {
      auto* box = new QCheckBox(kOptions[i].second, &dialog);
      box->setGeometry(12, 48 + static_cast<int>(i) * 26, 396, 22);
      // Index 8, the last option, gets 101 + 8 = 109. A tenth row would take 110, which is
      // kEncryption.
      box->setProperty(kControlId, EntryEditor::kFirstOption + static_cast<int>(i));
    }
    auto* encryptionLabel = new QLabel("Data encryption:", &dialog);
    encryptionLabel->setGeometry(12, 290, 120, 20);
    auto* encryption = new QComboBox(&dialog);
    encryption->setGeometry(140, 288, 268, 24);
    // The item order is the stored value: index 0 to 3 is read from and written to
    // dwEncryptionType directly.
    encryption->addItems({"None", "Required", "Maximum strength", "When available"});
    encryption->setProperty(kControlId, EntryEditor::kEncryption);
    auto* multilink = new QCheckBox("Negotiate multi-link for single-link connections", &dialog);
    multilink->setGeometry(12, 324, 396, 22);
    multilink->setProperty(kControlId, EntryEditor::kMultilink);
    auto* ok = new QPushButton("OK", &dialog);
    ok->setGeometry(212, 378, 94, 28);
    ok->setDefault(true);
    ok->setProperty(kControlId, 1);
    auto* cancel = new QPushButton("Cancel", &dialog);
    cancel->setGeometry(314, 378, 94, 28);
    cancel->setProperty(kControlId, 2);
  }};
}

}  // namespace

// The record is held by reference, so it must outlive the dialog. The name must not be null, as it
// goes straight into a std::string.
EntryEditor::EntryEditor(const char* name, RASENTRYA& entry, plat::ui::Window* parent)
    : Dialog(EditorTemplate(std::string(name)), parent), entry_(entry) {}

bool EntryEditor::OnInitDialog() {
  Dialog::OnInitDialog();
  SetDlgItemText(kNumber, std::string(entry_.szLocalPhoneNumber, strnlen(entry_.szLocalPhoneNumber, kMaxPhoneNumber)));
  for (std::size_t i = 0; i < kOptions.size(); ++i) {
    CheckDlgButton(kFirstOption + static_cast<int>(i), (entry_.dwfOptions & kOptions[i].first) != 0 ? 1 : 0);
  }
  // A record with a smaller dwSize is taken to end before the later fields, so they are not read
  // and their controls are disabled.
  const bool has2000 = entry_.dwSize >= kEntrySize2000;
  const bool hasXp = entry_.dwSize >= kEntrySizeXp;
  if (auto* encryption = qobject_cast<QComboBox*>(FindControl(kEncryption))) {
    // A stored 2 selects "Maximum strength"; a value above 3 has no item and shows as "None".
    encryption->setCurrentIndex(has2000 && entry_.dwEncryptionType <= 3 ? static_cast<int>(entry_.dwEncryptionType) : 0);
    encryption->setEnabled(has2000);
  }
  CheckDlgButton(kMultilink, hasXp && (entry_.dwfOptions2 & kDontNegotiateMultilink) == 0 ? 1 : 0);
  if (QWidget* multilink = FindControl(kMultilink)) multilink->setEnabled(hasXp);
  GetDlgItem(kNumber)->SetFocus();
  return false;
}

// The number is checked before the first write, so a refused one leaves the record untouched and
// the dialog open.
void EntryEditor::OnOK() {
  const std::string number = GetDlgItemText(kNumber);
  for (const char c : number) {
    // The number goes to the modem as it is: no control character.
    if (static_cast<unsigned char>(c) < 0x20) return;
  }
  // Clearing comes first because the copy adds no terminator: "911" over "5551234" would otherwise
  // read "9111234".
  std::memset(entry_.szLocalPhoneNumber, 0, sizeof entry_.szLocalPhoneNumber);
  std::memcpy(entry_.szLocalPhoneNumber, number.data(), std::min(number.size(), kMaxPhoneNumber));
  // Bits outside kOptions keep the value the entry came with.
  for (std::size_t i = 0; i < kOptions.size(); ++i) {
    if (IsDlgButtonChecked(kFirstOption + static_cast<int>(i)) != 0) {
      entry_.dwfOptions |= kOptions[i].first;
    } else {
      entry_.dwfOptions &= ~kOptions[i].first;
    }
  }
  if (entry_.dwSize >= kEntrySize2000) {
    if (auto* encryption = qobject_cast<QComboBox*>(FindControl(kEncryption))) {
      // A combo box with no selection reports -1, which is stored as 0.
      entry_.dwEncryptionType = static_cast<std::uint32_t>(std::max(0, encryption->currentIndex()));
    }
  }
  if (entry_.dwSize >= kEntrySizeXp) {
    if (IsDlgButtonChecked(kMultilink) != 0) {
      entry_.dwfOptions2 &= ~kDontNegotiateMultilink;
    } else {
      entry_.dwfOptions2 |= kDontNegotiateMultilink;
    }
  }
  EndDialog(plat::ui::IDOK);
}

}  // namespace plat::ras
