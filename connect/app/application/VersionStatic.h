#pragma once
// CVersionStatic: a static text showing the product version of a module's
// file, and the version texts the start-up trace writes.
//
// A module's version is its version resource. This system has none in its
// files, so the program registers its own at start (SetProgramVersion, from
// the build's version number); a module without one - and the program
// before it registered - gives "?".
//
// The eight forms of GetVersionText (four parts: major, minor, third,
// fourth; two parts: major, minor):
//   dotted  four "Version %hd.%hd.%hd.%hd" / "%hd.%hd.%hd.%hd"
//           two  "Version %hd.%hd"         / "%hd.%hd"
//   plain   four "Version %hd%hd%hd%hd"    / "%hd%hd%hd%hd"
//           two  "Version %hd%hd"          / "%hd%hd"
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/ui/StaticControl.h"

namespace nuvgprs {

struct ProductVersion {
  std::array<std::uint16_t, 4> parts{};  // major, minor, third, fourth
};

// The program file's version resource (none until set). Any thread.
void SetProgramVersion(std::optional<ProductVersion> version);
[[nodiscard]] std::optional<ProductVersion> GetProgramVersion();

class CVersionStatic : public plat::ui::StaticControl {
 public:
  // `module` 0: the program's own file (the only one the program shows).
  explicit CVersionStatic(std::uintptr_t module = 0) : module_(module) {}

  [[nodiscard]] std::string GetVersionText(bool twoPartsOnly, bool withPrefix, bool dotted) const;
  // With the prefix and the dots; nothing without a window.
  void SetVersionText(bool twoPartsOnly);

 private:
  std::uintptr_t module_;
};

}  // namespace nuvgprs
