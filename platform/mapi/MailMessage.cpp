/*
 * Stores the properties of one mail item and hands them back by tag and type. All setters end in
 * SetProperty, which makes the tag's type follow the value, and the typed getters rely on that
 * when they unpack the variant. Named properties first get an identifier in this message and then
 * live in the same map as the others.
 */
#include "platform/mapi/MailMessage.h"

namespace plat::mapi {

namespace {

// The cases follow the order of the alternatives in PropValue, so a change there must be made here
// too.
std::uint16_t TypeOfValue(const PropValue& value) {
  switch (value.index()) {
    case 0: return PT_LONG;
    case 1: return PT_BOOLEAN;
    case 2: return PT_SYSTIME;
    case 3: return PT_STRING8;
    default: return PT_BINARY;
  }
}

}  // namespace

// Setting an identifier again with another kind of value replaces the old entry instead of adding
// a second one.
void MailMessage::SetProperty(PropTag tag, PropValue value) {
  // The value's own type is the tag's: one identifier holds one value.
  const PropTag typed = ChangePropType(tag, TypeOfValue(value));
  for (auto it = properties_.begin(); it != properties_.end();) {
    it = PropIdOf(it->first) == PropIdOf(tag) ? properties_.erase(it) : std::next(it);
  }
  properties_[typed] = std::move(value);
}

// The text is copied into a std::string, the alternative that maps to PT_STRING8.
void MailMessage::SetString(PropTag tag, std::string_view value) { SetProperty(tag, std::string(value)); }
void MailMessage::SetTime(PropTag tag, FileTime utc) { SetProperty(tag, utc); }
void MailMessage::SetLong(PropTag tag, std::int32_t value) { SetProperty(tag, value); }
void MailMessage::SetBool(PropTag tag, bool value) { SetProperty(tag, value); }
void MailMessage::SetBinary(PropTag tag, std::vector<std::uint8_t> value) { SetProperty(tag, std::move(value)); }

// The first new name gets 0x8000, the next 0x8001; a known name keeps its identifier. SetProperty
// puts the value's own type in place of the one passed here.
void MailMessage::SetNamed(const GUID& set, std::uint32_t lid, std::uint16_t type, PropValue value) {
  const NamedKey key{set, lid};
  auto it = named_.find(key);
  if (it == named_.end()) it = named_.emplace(key, nextNamedId_++).first;
  SetProperty(PropTagOf(it->second, type), std::move(value));
}

// Stops at the first matching identifier, since SetProperty leaves one entry for each.
std::optional<PropValue> MailMessage::GetProperty(PropTag tag) const {
  for (const auto& [stored, value] : properties_) {
    if (PropIdOf(stored) != PropIdOf(tag)) continue;
    if (PropTypeOf(tag) != PT_UNSPECIFIED && PropTypeOf(tag) != PropTypeOf(stored)) return std::nullopt;
    return value;
  }
  return std::nullopt;
}

// Forcing the type here lets a tag from GetIDsFromName be used directly, and guarantees that
// std::get finds a string. The getters below work the same way.
std::optional<std::string> MailMessage::GetString(PropTag tag) const {
  const auto value = GetProperty(ChangePropType(tag, PT_STRING8));
  if (!value || std::get<std::string>(*value).empty()) return std::nullopt;
  return std::get<std::string>(*value);
}

std::optional<FileTime> MailMessage::GetTime(PropTag tag) const {
  const auto value = GetProperty(ChangePropType(tag, PT_SYSTIME));
  if (!value) return std::nullopt;
  return std::get<FileTime>(*value);
}

std::optional<std::int32_t> MailMessage::GetLong(PropTag tag) const {
  const auto value = GetProperty(ChangePropType(tag, PT_LONG));
  if (!value) return std::nullopt;
  return std::get<std::int32_t>(*value);
}

std::optional<bool> MailMessage::GetBool(PropTag tag) const {
  const auto value = GetProperty(ChangePropType(tag, PT_BOOLEAN));
  if (!value) return std::nullopt;
  return std::get<bool>(*value);
}

std::optional<PropTag> MailMessage::GetIDsFromName(const GUID& set, std::uint32_t lid) const {
  const auto it = named_.find(NamedKey{set, lid});
  if (it == named_.end()) return std::nullopt;
  return PropTagOf(it->second, PT_UNSPECIFIED);
}

}  // namespace plat::mapi
