/*
 * Keeps one program-wide version behind a lock and turns it into text for the label.
 */
#include "phonemanager/shell/frame/VersionLabel.h"

#include <mutex>

#include "platform/text/Format.h"

namespace dravinsel {
namespace {

std::mutex versionLock;
std::optional<ModuleVersion> programVersion;

}  // namespace

void SetProgramVersion(std::optional<ModuleVersion> version) {
  const std::lock_guard lock(versionLock);
  programVersion = version;
}

std::optional<ModuleVersion> GetProgramVersion() {
  const std::lock_guard lock(versionLock);
  return programVersion;
}

std::string CVersionLabel::GetVersionText(bool shortForm, bool prefix, bool dotted) const {
  // Only module 0 has a version to look up; another handle gives "?", without the prefix even if
  // one was asked for.
  const std::optional<ModuleVersion> version = module_ == 0 ? GetProgramVersion() : std::nullopt;
  if (!version) return "?";
  const auto& v = version->parts;
  const char* format = nullptr;
  if (dotted) {
    format = shortForm ? "%hd.%hd" : "%hd.%hd.%hd.%hd";
  } else {
    format = shortForm ? "%hd%hd" : "%hd%hd%hd%hd";
  }
  std::string text = shortForm ? plat::Format(format, v[0], v[1]) : plat::Format(format, v[0], v[1], v[2], v[3]);
  return prefix ? "Version " + text : text;
}

void CVersionLabel::ShowVersion(bool shortForm) {
  if (!IsWindow()) return;
  std::string text = GetVersionText(shortForm, true, true);
  if (text.size() > kMaxText) text.resize(kMaxText);
  SetWindowText(text);
}

}  // namespace dravinsel
