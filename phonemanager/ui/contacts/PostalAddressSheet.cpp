/*
 * Carries postal addresses between a contact, plain PostalAddress records and the controls of the
 * pages. One table ties each control to its record member and to the contact's two field ids, and
 * loading, storing, showing and reading back all loop over it. The pages edit the caller's records
 * by reference; the contact changes only when SetContactAddress is called with a record.
 */
#include "phonemanager/ui/contacts/PostalAddressSheet.h"

#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/ui/contacts/ContactDialogRules.h"
#include "platform/resources/ResourceTable.h"
#include "platform/ui/ComboBox.h"
#include "ui_PostalAddressPage.h"

namespace dravinsel {
namespace {

using namespace plat::ui;

constexpr int kAddressType = 1314;
// The pointer to member lets one table row reach the same field in any record; `first` and
// `second` name that field in the contact's two addresses.
struct AddressFieldId {
  int control;
  std::string PostalAddress::*field;
  ContactField first;
  ContactField second;
};
// A field without a row here would be neither copied nor shown.
constexpr AddressFieldId kAddressFields[] = {
    {1315, &PostalAddress::street, ContactField::Street, ContactField::Street2},
    {1321, &PostalAddress::extended, ContactField::ExtendedAddress, ContactField::ExtendedAddress2},
    {1323, &PostalAddress::poBox, ContactField::POBox, ContactField::POBox2},
    {1316, &PostalAddress::postcode, ContactField::PostalCode, ContactField::PostalCode2},
    {1318, &PostalAddress::city, ContactField::City, ContactField::City2},
    {1319, &PostalAddress::region, ContactField::Region, ContactField::Region2},
    {1320, &PostalAddress::country, ContactField::Country, ContactField::Country2},
};

}  // namespace

// Any `which` other than 0 means the second address.
PostalAddress ContactAddress(const CContact& contact, int which) {
  PostalAddress a;
  a.type = which == 0 ? contact.GetAddress1Type() : contact.GetAddress2Type();
  for (const AddressFieldId& f : kAddressFields) a.*f.field = contact.GetText(which == 0 ? f.first : f.second);
  return a;
}

// Overwrites the type and all fields of that address; empty strings are passed on as well, not
// skipped.
void SetContactAddress(CContact& contact, int which, const PostalAddress& address) {
  if (which == 0) contact.SetAddress1Type(address.type);
  else contact.SetAddress2Type(address.type);
  for (const AddressFieldId& f : kAddressFields) contact.SetText(which == 0 ? f.first : f.second, address.*f.field);
}

// The record is held by reference and must outlive the page.
CPostalAddressPage::CPostalAddressPage(PostalAddress& address, int pageIndex, bool applyMasks, unsigned maskA,
                                       unsigned maskB)
    : PropertyPage(UiTemplate<Ui::PostalAddressPage>(373)),
      address_(address),
      page_(pageIndex),
      applyMasks_(applyMasks),
      maskA_(maskA),
      maskB_(maskB) {}

bool CPostalAddressPage::OnInitDialog() {
  PropertyPage::OnInitDialog();
  // The list index serves as the type, so a missing string still adds an empty entry to keep later
  // ones in place. A type outside 0 to 2, such as 5, is shown as 0, and OnApply then stores 0.
  auto& types = Item<ComboBox>(kAddressType);
  for (int type = 0; type < 3; ++type) {
    (void)types.AddString(plat::LoadResourceString(900 + static_cast<std::uint32_t>(type)).value_or(std::string()));
  }
  (void)types.SetCurSel(address_.type >= 0 && address_.type < 3 ? address_.type : 0);
  for (const AddressFieldId& f : kAddressFields) SetDlgItemText(f.control, address_.*f.field);
  if (applyMasks_) {
    // Disabled only after the texts are set: the controls still hold their values, and OnApply
    // reads them back like the others.
    for (const int id : contactrules::MaskedAddressFields(page_, maskA_, maskB_)) GetDlgItem(id)->EnableWindow(false);
  }
  return true;
}

bool CPostalAddressPage::OnApply() {
  // Without a window there are no controls to read; the record keeps its values and the page still
  // reports success.
  if (!IsWindow()) return true;
  // No selection gives a negative index, which becomes type 0.
  address_.type = std::max(0, Item<ComboBox>(kAddressType).GetCurSel());
  for (const AddressFieldId& f : kAddressFields) address_.*f.field = GetDlgItemText(f.control);
  return true;
}

CPostalAddressSheet::CPostalAddressSheet(int pages, std::array<PostalAddress, 2>& addresses, bool applyMasks,
                                         unsigned maskA, unsigned maskB, Window* parent)
    : PropertySheet("Contact address", parent) {
  // Anything below 2, even 0, gives one page.
  const int count = pages >= 2 ? 2 : 1;
  for (int i = 0; i < count; ++i) {
    // The array owns the pages; AddPage gets a bare pointer. Each page is bound to the record of
    // the same index.
    pages_[static_cast<std::size_t>(i)] =
        std::make_unique<CPostalAddressPage>(addresses[static_cast<std::size_t>(i)], i, applyMasks, maskA, maskB);
    AddPage(pages_[static_cast<std::size_t>(i)].get(), i == 0 ? "Address" : "Address 2");
  }
}

}  // namespace dravinsel
