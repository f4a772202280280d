#pragma once
// Where the insertion fields of messages live: string values under the
// program's user key (HKEY_CURRENT_USER):
//   Software\NUV\Dravinsel\MessageText  "str[n]" = a Text field's text
//   Software\NUV\Dravinsel\MessageList  "<list>[n]" = one value of a list of choices
//   Software\NUV\Dravinsel\MessageOpt   CK_TEXT, CK_LIST, CK_CALC = "1" / "0":
//                                       which kinds the fields dialog shows
//
// A value name reads as name and index: the last "[", a "]" within the next
// 20 characters, the whole number between them; without those (or with the
// "[" first) the name is empty and the index 0.
//
// Failure modes: a key that cannot be opened gives no values (index 1 for
// the next one) and writes are skipped.
#include <string>
#include <string_view>

namespace dravinsel {

inline constexpr char kMessageTextKey[] = "Software\\NUV\\Dravinsel\\MessageText";
inline constexpr char kMessageListKey[] = "Software\\NUV\\Dravinsel\\MessageList";
inline constexpr char kMessageOptKey[] = "Software\\NUV\\Dravinsel\\MessageOpt";

struct FieldValueName {
  std::string name;
  int index = 0;
  friend bool operator==(const FieldValueName&, const FieldValueName&) = default;
};

[[nodiscard]] FieldValueName ParseFieldValueName(std::string_view valueName);

// Which kinds of fields the fields dialog shows.
struct InsertionFieldFlags {
  bool text = true;
  bool list = true;
  bool calculated = true;
  friend bool operator==(const InsertionFieldFlags&, const InsertionFieldFlags&) = default;
};

// Creates the three keys when missing and reads the flags: a missing value
// is written as "1" (shown); otherwise a flag is on exactly when its value
// is "1".
[[nodiscard]] InsertionFieldFlags InitInsertionFieldKeys();

// The index a new Text field takes (the highest of MessageText + 1) and a
// new value of the list `list` (the highest of that list + 1; 1 for a new
// list).
[[nodiscard]] int NextTextFieldIndex();
[[nodiscard]] int NextListValueIndex(std::string_view list);

}  // namespace dravinsel
