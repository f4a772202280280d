/*
 * Shows a message box from either a text id or a ready text. The two functions differ only in how
 * the edition object produces the text, and both hand back the result of the platform's MessageBox
 * unchanged.
 */
#include "phonemanager/shell/dialogs/StandardMessageBox.h"

#include <string>

#include "connect/app/edition/EditionTexts.h"
#include "platform/ui/MessageBox.h"

namespace dravinsel {
namespace {

constexpr std::size_t kProductNameSlot = 4;

std::string Caption(const nuvedition::CEditionTexts& edition) {
  // An edition without a text in this slot gives an empty caption.
  return std::string(edition.GetText(kProductNameSlot).value_or(""));
}

}  // namespace

int StandardMessageBoxRes(plat::ui::Window* owner, const nuvedition::CEditionTexts& edition, std::uint32_t textId,
                          unsigned type) {
  return plat::ui::MessageBox(owner, edition.LoadString(textId), Caption(edition), type | plat::ui::MB_TOPMOST);
}

int StandardMessageBoxStr(plat::ui::Window* owner, const nuvedition::CEditionTexts& edition, std::string_view text,
                          unsigned type) {
  return plat::ui::MessageBox(owner, edition.SubstituteString(text), Caption(edition), type | plat::ui::MB_TOPMOST);
}

}  // namespace dravinsel
