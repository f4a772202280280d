#pragma once
// CVersionLabel: a static text that shows the product version of a module,
// and the version texts the start-up trace uses.
//
// A module's version is its version resource; on this system the program
// registers its own at start-up (SetProgramVersion, from the build's
// version number). A module without one gives "?".
//
// Forms of GetVersionText (short: two numbers, long: four; dotted or run
// together; with or without the "Version " prefix):
//   dotted  short "Version %hd.%hd"   long "Version %hd.%hd.%hd.%hd"
//   plain   short "Version %hd%hd"    long "Version %hd%hd%hd%hd"
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/ui/StaticControl.h"

namespace dravinsel {

struct ModuleVersion {
  std::array<std::int16_t, 4> parts{};  // major, minor, build, revision
};

// The program file's version resource (none until set).
void SetProgramVersion(std::optional<ModuleVersion> version);
[[nodiscard]] std::optional<ModuleVersion> GetProgramVersion();

class CVersionLabel : public plat::ui::StaticControl {
 public:
  static constexpr std::size_t kMaxText = 127;

  // `module` 0: the program file.
  explicit CVersionLabel(std::uintptr_t module = 0) : module_(module) {}

  [[nodiscard]] std::string GetVersionText(bool shortForm, bool prefix, bool dotted) const;
  void ShowVersion(bool shortForm);

 private:
  std::uintptr_t module_;
};

}  // namespace dravinsel
