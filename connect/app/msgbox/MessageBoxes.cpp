/*
 * Both functions end in one call: a resource id is first turned into text, then the text version
 * adds caption and style.
 */
#include "connect/app/msgbox/MessageBoxes.h"

#include <string>

#include "connect/app/edition/EditionTexts.h"
#include "platform/resources/ResourceTable.h"
#include "platform/ui/MessageBox.h"

namespace nuvgprs {
namespace {

constexpr std::size_t kProductNameSlot = 2;

// Looked up again for each box; a slot without text gives an empty caption.
std::string Caption() {
  return std::string(nuvedition::GetEditionTexts().GetText(kProductNameSlot).value_or(""));
}

}  // namespace

int MessageBoxRes(plat::ui::Window* window, std::uint32_t textId, unsigned style) {
  return MessageBoxStr(window, plat::LoadResourceString(textId).value_or(""), style);
}

int MessageBoxStr(plat::ui::Window* window, std::string_view text, unsigned style) {
  return plat::ui::MessageBox(window, text, Caption(), style | plat::ui::MB_TOPMOST);
}

}  // namespace nuvgprs
