#pragma once
// The text form of a program's resources, as written in its `.strings` file
// (pure parsing, no I/O).
//
//   # a comment; blank lines are ignored
//   21314 "Connexion \"%s\" impossible.\nVeuillez réessayer."
//   bitmap 130 "res/toolbar.bmp"
//   icon 128 "res/Dravinsel.ico"
//   resource SKINFILE DEFAULT_SKINFILE "default.sm2"
//
// A string line is a decimal id (0 to 65535) and a quoted UTF-8 text; inside
// the quotes \" \\ \n \r and \t are the only escapes. A bitmap or icon line
// names an image file, relative to the script's folder, with the same quoting.
// A resource line names a file of any content by a type and a name (each of
// letters, digits and '_', at most 64), as FindResource finds a resource of a
// program-defined type; type and name compare without regard to case.
// After the closing quote only spaces and a comment may follow. Windows line
// ends and a leading byte-order mark are accepted.
//
// Errors carry the 1-based line number and say what is wrong: an unknown
// word, a bad or too large id, a missing quote, an unknown escape, text that
// is not UTF-8, or the same id given twice for one kind of resource.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

enum class ResourceKind : std::uint8_t { String, Bitmap, Icon, Named };

struct ScriptEntry {
  ResourceKind kind = ResourceKind::String;
  std::uint32_t id = 0;
  std::string text;  // the string, or the image (or named resource's) file name
  int line = 0;
  // A named resource's type and name, as written (id is 0).
  std::string type;
  std::string name;
};

struct ScriptError {
  int line = 0;
  std::string message;
};

[[nodiscard]] bool ParseResourceScript(std::string_view script, std::vector<ScriptEntry>& entries, ScriptError& error);

// "string", "bitmap", "icon" or "resource", for messages.
[[nodiscard]] const char* ResourceKindName(ResourceKind kind);

// The lookup key of a named resource: type and name in upper case.
[[nodiscard]] std::string NamedResourceKey(std::string_view type, std::string_view name);

}  // namespace plat
