#pragma once
// The text form of registry keys that regtool exports and imports. Pure
// functions: text in, values out.
//
//   # comment (also ';'); blank lines are ignored
//   [HKEY_CURRENT_USER\Software\NUV\Dravinsel\Settings]
//   @=sz:"the default value"
//   "Name"=sz:"text with \"quotes\", \\ and \n"
//   "Path"=expand:"%HOME%/nuv"
//   "Items"=multi:"first","second",""
//   "Count"=dword:42
//   "Big"=qword:18446744073709551615
//   "Blob"=hex:00,01,ff
//   "Odd"=hex(7):61,00
//
// A key line names the full path with its root (HKCU and the other short
// names are read too); in it a control character or '%' is written %HH.
// Every key is written, empty ones too, so an import recreates the tree.
// Value names and texts are quoted: \\ \" \n \r \t and \xHH escape, every
// other byte stands for itself. A multi-string is its items, quoted and
// separated by commas (nothing after the colon for no items). dword and
// qword are decimal (0x... is read too). hex: is binary; hex(N): is any
// type N as raw bytes, which is how a value whose bytes the typed forms
// could not reproduce exactly is written (a string without its NUL, text
// that is not UTF-8, an unknown type), so that export and import keep
// every value byte for byte.
//
// Parsing fails, with the line number and the reason, on the first line
// that does not fit; nothing of a failed text is to be applied.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/RegData.h"

namespace plat::regtext {

struct Value {
  std::string name;  // empty: the default value
  RegValueType type = regtype::None;
  RegBytes data;
  bool operator==(const Value&) const = default;
};

struct Key {
  std::string path;  // with the root's name first, as written
  std::vector<Value> values;
  bool operator==(const Key&) const = default;
};

[[nodiscard]] std::string FormatKeyLine(std::string_view path);
[[nodiscard]] std::string FormatValueLine(const Value& value);

struct ParseResult {
  bool ok = false;
  std::vector<Key> keys;
  std::size_t errorLine = 0;  // 1-based
  std::string error;
};
[[nodiscard]] ParseResult Parse(std::string_view text);

// For regtool's set and get: a type by name ("REG_SZ" or "sz", any case),
// the bytes of a value from command-line arguments, and a value shown for
// reading (strings as they are, multi-strings one item a line, numbers in
// decimal, anything else as hex).
[[nodiscard]] bool ParseTypeName(std::string_view name, RegValueType* type);
[[nodiscard]] bool DataFromArguments(RegValueType type, const std::vector<std::string>& args, RegBytes* data,
                                     std::string* error);
[[nodiscard]] std::string ShowValue(RegValueType type, const RegBytes& data);

}  // namespace plat::regtext
