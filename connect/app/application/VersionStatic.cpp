/*
 * Holds the program's product version in one process-wide slot and writes it out as text.
 * GetVersionText takes a copy of the slot under the lock for module 0, and gives "?" for another
 * module or while the slot is empty.
 */
#include "connect/app/application/VersionStatic.h"

#include <mutex>

#include "platform/text/Format.h"

namespace nuvgprs {
namespace {

// A function-local static is built at first use, so the lock is ready even for a call made during
// static initialisation.
std::mutex& ProgramVersionLock() {
  static std::mutex lock;
  return lock;
}

std::optional<ProductVersion>& ProgramVersionSlot() {
  static std::optional<ProductVersion> version;
  return version;
}

}  // namespace

void SetProgramVersion(std::optional<ProductVersion> version) {
  const std::lock_guard lock(ProgramVersionLock());
  ProgramVersionSlot() = version;
}

std::optional<ProductVersion> GetProgramVersion() {
  const std::lock_guard lock(ProgramVersionLock());
  return ProgramVersionSlot();
}

std::string CVersionStatic::GetVersionText(bool twoPartsOnly, bool withPrefix, bool dotted) const {
  const std::optional<ProductVersion> version = module_ == 0 ? GetProgramVersion() : std::nullopt;
  if (!version) return "?";
  // %hd as the version block's words are written: a part above 32767 shows
  // as the negative number the signed short gives.
  const auto part = [&](std::size_t i) { return static_cast<short>(version->parts[i]); };
  const char* prefix = withPrefix ? "Version " : "";
  if (twoPartsOnly) {
    // Without dots the parts simply run together, so 5.10 and 51.0 both give "510".
    return plat::Format(dotted ? "%s%hd.%hd" : "%s%hd%hd", prefix, part(0), part(1));
  }
  return plat::Format(dotted ? "%s%hd.%hd.%hd.%hd" : "%s%hd%hd%hd%hd", prefix, part(0), part(1), part(2), part(3));
}

void CVersionStatic::SetVersionText(bool twoPartsOnly) {
  if (!IsWindow()) return;
  SetWindowText(GetVersionText(twoPartsOnly, true, true));
}

}  // namespace nuvgprs
