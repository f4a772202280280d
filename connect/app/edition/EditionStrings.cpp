/*
 * Holds two constant id sets and one table of default names, and hands them out through plain
 * lookups. The id sets are positional: the index of an id is the slot its text fills, so both must
 * keep the same order. They differ in slot 7 alone, 21326 against 21314.
 */
#include "connect/app/edition/EditionStrings.h"

#include <utility>

namespace nuvedition {
namespace {

// Slot order: group, desktop shortcut, connection manager, SMS-only phone
// manager, phone manager, multimedia program, diagnostic tool, installer,
// deployment tool, the three user guides, web address, maker.
constexpr EditionStringIds kPhoneManagerIds{21102, 21104, 21105, 21650, 21106, 21107, 21108,
                                            21326, 21109, 21110, 21111, 21112, 21101, 21100};
constexpr EditionStringIds kConnectionManagerIds{21102, 21104, 21105, 21650, 21106, 21107, 21108,
                                                 21314, 21109, 21110, 21111, 21112, 21101, 21100};

constexpr std::pair<std::uint32_t, const char*> kDefaultEdition[] = {
    {21100, "NUV"},
    {21101, ""},
    {21102, "NUV Mobile Suite"},
    {21104, "NUV Mobile Suite"},
    {21105, "NUV Connection Manager"},
    {21106, "NUV Phone Manager"},
    {21107, "NUV Media Explorer"},
    {21108, "NUV Diagnostic Wizard"},
    {21109, "NUV Handheld Deployer"},
    {21110, "NUV Connection Manager User Guide"},
    {21111, "NUV Phone Manager User Guide"},
    {21112, "NUV Media Explorer User Guide"},
    {21314, "NUV Setup"},
    {21326, "NUV Setup"},
    {21650, "NUV SMS Manager"},
};

}  // namespace

const EditionStringIds& PhoneManagerEditionIds() { return kPhoneManagerIds; }
const EditionStringIds& ConnectionManagerEditionIds() { return kConnectionManagerIds; }

// Scans the rows from the top, so the first row with the id would win if one were entered twice.
// An unknown id such as 21103 gives the same empty text as 21101, so callers cannot tell the two
// apart.
std::string EditionDefaultString(std::uint32_t id) {
  for (const auto& [rowId, text] : kDefaultEdition) {
    if (rowId == id) return text;
  }
  return {};
}

}  // namespace nuvedition
