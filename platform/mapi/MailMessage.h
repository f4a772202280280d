#pragma once
// One item of the mail client (a contact, an appointment, a task) as the
// Extended MAPI message object presents it: properties by tag, named
// properties mapped to tags of this message (GetIDsFromNames), and the
// message class.
//
// The items are made by the mail stores of this area (MailStore.h) from the
// mail client's own files; tests build them directly. A property is read
// only with its own type (a string asked for as a time is absent), and an
// empty string counts as absent, as the readers of the phone manager expect.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/clock/SystemTime.h"
#include "platform/mapi/MailProperties.h"

namespace plat::mapi {

using PropValue = std::variant<std::int32_t, bool, FileTime, std::string, std::vector<std::uint8_t>>;

class MailMessage {
 public:
  // The first tag a named property gets (as the mail client numbers them).
  static constexpr std::uint16_t kFirstNamedId = 0x8000;

  void SetString(PropTag tag, std::string_view value);
  void SetTime(PropTag tag, FileTime utc);
  void SetLong(PropTag tag, std::int32_t value);
  void SetBool(PropTag tag, bool value);
  void SetBinary(PropTag tag, std::vector<std::uint8_t> value);
  void SetProperty(PropTag tag, PropValue value);
  // A named property: its set and numeric identifier get the next free
  // tag of this message (once); the value is stored under that tag with
  // the given type.
  void SetNamed(const GUID& set, std::uint32_t lid, std::uint16_t type, PropValue value);

  // The property when present with the tag's type (PT_UNSPECIFIED: any).
  [[nodiscard]] std::optional<PropValue> GetProperty(PropTag tag) const;
  [[nodiscard]] std::optional<std::string> GetString(PropTag tag) const;  // non-empty only
  [[nodiscard]] std::optional<FileTime> GetTime(PropTag tag) const;
  [[nodiscard]] std::optional<std::int32_t> GetLong(PropTag tag) const;
  [[nodiscard]] std::optional<bool> GetBool(PropTag tag) const;
  // The tag (type PT_UNSPECIFIED) of a named property, none when this
  // message does not know the name.
  [[nodiscard]] std::optional<PropTag> GetIDsFromName(const GUID& set, std::uint32_t lid) const;

  [[nodiscard]] std::size_t PropertyCount() const { return properties_.size(); }

 private:
  struct NamedKey {
    GUID set;
    std::uint32_t lid;
    friend bool operator<(const NamedKey& a, const NamedKey& b) {
      if (a.lid != b.lid) return a.lid < b.lid;
      return a.set < b.set;
    }
  };
  std::map<PropTag, PropValue> properties_;
  std::map<NamedKey, std::uint16_t> named_;
  std::uint16_t nextNamedId_ = kFirstNamedId;
};

}  // namespace plat::mapi
