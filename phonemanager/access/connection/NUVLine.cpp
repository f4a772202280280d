/*
 * Holds one device line's values in memory and moves them to and from a registry key. The setters
 * raise changed_, and SaveTo uses that flag to decide whether the key's change counter is advanced
 * as well. Which parameter holds the port depends on the device type.
 */
#include "phonemanager/access/connection/NUVLine.h"

namespace dravinsel {
namespace {

std::string Cut(std::string_view text) { return std::string(text.substr(0, nuvline::kTextSize - 1)); }

}  // namespace

void CNUVLine::Reset() {
  values_ = nuvline::LineValues{};
  values_.functions = kDefaultFunctions;
  icon_ = nullptr;
  changed_ = false;
  changeCounter_ = 0;
}

void CNUVLine::Copy(const CNUVLine& source) {
  DestroyIcon();
  changed_ = false;
  values_ = source.values_;
  icon_ = source.icon_;
}

void CNUVLine::Assign(const CNUVLine& source) {
  Reset();
  Copy(source);
}

void CNUVLine::AssignChanged(const CNUVLine& source) {
  // Clear has to run before Assign, whose Reset sets icon_ to null without destroying it. The flag
  // is raised last because Copy lowers it.
  Clear();
  Assign(source);
  changed_ = true;
}

void CNUVLine::Clear() {
  // IsValid is asked before the type is overwritten below; a change noted earlier is kept.
  changed_ = changed_ || IsValid();
  DestroyIcon();
  values_.devType = nuvline::kTypeCleared;
}

void CNUVLine::SetTypeAndName(std::int32_t type, std::string_view name) {
  Clear();
  changed_ = true;
  values_.devType = type;
  values_.devName = Cut(name);
}

std::uint32_t CNUVLine::GetPort() const {
  if (values_.devType == nuvline::kTypeCom) return values_.parameter1;
  if (values_.devType == nuvline::kTypeTapi) return values_.parameter2;
  return 0;
}

void CNUVLine::SetPort(std::uint32_t port) {
  if (values_.devType == nuvline::kTypeCom) values_.parameter1 = port;
  if (values_.devType == nuvline::kTypeTapi) values_.parameter2 = port;
  changed_ = true;
}

// Swaps ports 1 and 2 in the field the type uses; port 5, say, stays 5.
void CNUVLine::TogglePort() {
  std::uint32_t* port = values_.devType == nuvline::kTypeCom    ? &values_.parameter1
                        : values_.devType == nuvline::kTypeTapi ? &values_.parameter2
                                                                 : nullptr;
  if (port == nullptr) return;
  if (*port == 1) {
    *port = 2;
  } else if (*port == 2) {
    *port = 1;
  }
}

void CNUVLine::SetTitle(std::string_view title) {
  // Cut before comparing, so a title that differs only beyond the stored length is no change.
  const std::string cut = Cut(title);
  if (cut != values_.title) changed_ = true;
  values_.title = cut;
}

void CNUVLine::SetFunctions(std::uint32_t functions) {
  if (functions != values_.functions) changed_ = true;
  values_.functions = functions;
}

void CNUVLine::SetParameters(std::uint32_t first, std::uint32_t second) {
  if (first != values_.parameter1 || second != values_.parameter2) changed_ = true;
  values_.parameter1 = first;
  values_.parameter2 = second;
}

plat::ErrorCode CNUVLine::LoadSave(plat::HKey key, bool load) { return load ? LoadFrom(key) : SaveTo(key); }

plat::ErrorCode CNUVLine::LoadFrom(plat::HKey key) {
  std::uint32_t changes = 0;
  if (nuvline::ReadChanges(key, &changes) == plat::err::Success) changeCounter_ = changes;
  // Loading works on a copy, so a load that fails midway never leaves a mix of old and new values;
  // the record is reset to its defaults instead, which also zeroes the counter read above.
  nuvline::LineValues loaded = values_;
  const plat::ErrorCode error = nuvline::LoadValues(key, &loaded);
  if (error != plat::err::Success) {
    DestroyIcon();
    Reset();
    return error;
  }
  values_ = std::move(loaded);
  return plat::err::Success;
}

plat::ErrorCode CNUVLine::SaveTo(plat::HKey key) {
  if (plat::ErrorCode e = nuvline::StoreValues(key, values_)) return e;
  if (!changed_) return plat::err::Success;
  if (plat::ErrorCode e = nuvline::CountChange(key)) return e;
  // Lowered only once the change is counted: if storing or counting fails, the next save counts
  // it.
  changed_ = false;
  return plat::err::Success;
}

}  // namespace dravinsel
