#pragma once
// "Contact address" (CPostalAddressSheet): one page (dialog 373) for the
// contact's first postal address and, when contacts carry two, a second.
// Each page holds the address type ("<Not defined>", "Work", "Home") and the
// fields; with a phone that keeps contacts as vCards the fields the phone
// does not keep are disabled (ContactDialogRules.h: MaskedAddressFields).
// On OK every page writes its type and fields back into its record.
#include <array>
#include <memory>
#include <string>

#include "platform/ui/PropertySheet.h"

namespace dravinsel {

class CContact;

struct PostalAddress {
  int type = 0;
  std::string poBox, extended, street, postcode, city, region, country;
  friend bool operator==(const PostalAddress&, const PostalAddress&) = default;
};

// The contact's first (0) or second (1) address, and back.
[[nodiscard]] PostalAddress ContactAddress(const CContact& contact, int which);
void SetContactAddress(CContact& contact, int which, const PostalAddress& address);

class CPostalAddressPage : public plat::ui::PropertyPage {
 public:
  CPostalAddressPage(PostalAddress& address, int pageIndex, bool applyMasks, unsigned maskA, unsigned maskB);
  bool OnApply() override;

 protected:
  bool OnInitDialog() override;

 private:
  PostalAddress& address_;
  int page_;
  bool applyMasks_;
  unsigned maskA_;
  unsigned maskB_;
};

class CPostalAddressSheet : public plat::ui::PropertySheet {
 public:
  CPostalAddressSheet(int pages, std::array<PostalAddress, 2>& addresses, bool applyMasks, unsigned maskA,
                      unsigned maskB, plat::ui::Window* parent = nullptr);

 private:
  std::array<std::unique_ptr<CPostalAddressPage>, 2> pages_;
};

}  // namespace dravinsel
