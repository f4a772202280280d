#pragma once
// CNumberRowList: the rows of the number dialogs' lists (the contact
// editor's numbers, the incoming numbers' review, the correspondents
// picker) drawn as the address book draws its rows. Each row's item data is
// its CContactNumber; the dialog inserts the rows with their texts as
// before (they serve GetItemText and the keyboard search), and the list
// draws them:
//  - the position column: the storage picture of the row (the dialog's
//    rule) and the position, red when anything of the row is;
//  - the number column: the type picture (type + 10 for a number of the
//    phone's contact memory whose type the phone lacks) and the number, the
//    characters beyond what its memory keeps in red;
//  - the name column: the phone-book name (the dialog may leave it empty,
//    the contact editor does for contact-memory numbers), its excess in red.
// A contact-memory number of a type the phone lacks is drawn wholly red.
//
// Take() attaches it to the dialog's template list; it must go before the
// dialog's window (a member of the dialog, declared after nothing that
// outlives the window).
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/ui/ImageList.h"
#include "platform/ui/OwnerDrawnRows.h"
#include "platform/ui/ReportList.h"

namespace dravinsel {

class CContactNumber;

class CNumberRowList : public plat::ui::ReportList {
 public:
  enum class Column { Position, Name, Number };
  static constexpr std::uint32_t kTypeBitmap = 149;
  static constexpr int kUnsupportedTypeImage = 10;  // added to the type's picture

  struct Rules {
    std::vector<Column> columns;                           // by header index
    std::function<int(const CContactNumber&)> image;       // the storage picture
    std::function<bool(const CContactNumber&)> positioned;  // shows its position
    std::function<bool(const CContactNumber&)> nameShown;   // none: always
    std::function<bool(int type)> typeMapped;               // none: every type
  };

  CNumberRowList() = default;
  ~CNumberRowList() override;

  // Takes the dialog's list `id`; its storage pictures are `storageImages`
  // (kept by the caller). False when the dialog has no such list.
  bool Take(plat::ui::Window& dialog, int id, const plat::ui::ImageList& storageImages, Rules rules);
  // The row's entry (none past the rows).
  [[nodiscard]] const CContactNumber* EntryAt(int row) const;
  // Whether the entry is a contact-memory number of a type the phone lacks.
  [[nodiscard]] bool IsTypeUnsupported(const CContactNumber& entry) const;

  void DrawItem(plat::ui::DrawItemStruct& item) override;

 private:
  void DrawNumberCell(plat::ui::DeviceContext& dc, const plat::ui::Rect& cell, Column column,
                      const CContactNumber& entry, bool unsupported);

  Rules rules_;
  const plat::ui::ImageList* storageImages_ = nullptr;
  plat::ui::ImageList typeImages_;
  plat::ui::OwnerDrawnRows painter_;
};

}  // namespace dravinsel
