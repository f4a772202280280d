/*
 * Finds and plays the sound entry of a program event in the current user's registry branch, and
 * can create that entry from a given file. Playing and providing both build their path through
 * AppEventSoundKey, so what one writes is what the other reads. Every failed step ends the call
 * with false.
 */
#include "phonemanager/shell/frame/AppEventSound.h"

#include "platform/core/Errors.h"
#include "platform/registry/RegData.h"
#include "platform/registry/RegKey.h"
#include "platform/sound/WaveFile.h"

namespace dravinsel {
namespace {

std::string_view NameOrDefault(std::string_view name) { return name.empty() ? std::string_view(".Default") : name; }

}  // namespace

std::string AppEventSoundKey(std::string_view event, std::string_view application) {
  std::string key = "AppEvents\\Schemes\\Apps\\";
  key += NameOrDefault(application);
  key += '\\';
  key += NameOrDefault(event);
  key += "\\.Current";
  return key;
}

bool PlayAppEventSound(std::string_view event, std::string_view application, unsigned flags) {
  const plat::RegKey key = plat::RegKey::Open(plat::HKeyCurrentUser, AppEventSoundKey(event, application));
  if (!key) return false;
  std::string value;
  // The length is tested here and again after expansion, because a short value with a variable in
  // it can grow past the limit. 259 bytes is the longest that passes.
  if (key.QueryString("", &value) != plat::err::Success || value.empty() || value.size() >= kEventSoundPathMax) {
    return false;
  }
  const std::string file = plat::regdata::ExpandEnvironmentVariables(value);
  if (file.empty() || file.size() >= kEventSoundPathMax) return false;
  return plat::PlayWaveFile(file, flags);
}

bool ProvideAppEventSound(std::string_view event, std::string_view application, const std::filesystem::path& file) {
  const std::string path = AppEventSoundKey(event, application);
  // Only the presence of the value counts, not its content. An empty one returns true here, while
  // PlayAppEventSound answers false for it.
  if (const plat::RegKey existing = plat::RegKey::Open(plat::HKeyCurrentUser, path); existing && existing.HasValue("")) {
    return true;
  }
  std::error_code error;
  // Tested before Create, so that a missing file leaves no key without a value behind.
  if (!std::filesystem::is_regular_file(file, error)) return false;
  plat::RegKey key = plat::RegKey::Create(plat::HKeyCurrentUser, path);
  return key && key.SetString("", file.string()) == plat::err::Success;
}

}  // namespace dravinsel
