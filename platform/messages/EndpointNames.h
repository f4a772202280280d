#pragma once
// How window classes and processes are named in the runtime folder, so that
// one program can find another's window by its class.
//
// Layout under plat::LocationPath(Location::Runtime)/messages:
//   p<tag>.sock                the listening socket of the process with that tag
//   classes/<class>/p<tag>     the process <tag> has registered <class> as findable
//
// Class names compare without regard to ASCII case, as window classes always
// have. A class name becomes a file name by folding it to lower case and
// writing every byte outside [a-z0-9_-] as %XX, so no name can climb out of
// its folder ("..", "/") or clash with another after folding; a name whose
// file name would be long keeps a readable prefix and ends in a hash of the
// whole name. Two names that share a file name are told apart by the owning
// process, which compares the full name before it answers.
//
// Everything here is pure: text in, text out.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plat {

class EndpointNames {
 public:
  // Longest class name accepted, in bytes (as window classes always had).
  static constexpr std::size_t kMaxClassName = 256;

  [[nodiscard]] static std::string FoldCase(std::string_view text);
  [[nodiscard]] static bool EqualNoCase(std::string_view a, std::string_view b);

  // The folder name for a class; never empty, never "." or "..", no '/'.
  [[nodiscard]] static std::string ClassFolder(std::string_view className);

  // "p" and the tag as 8 lower-case hex digits; the socket adds ".sock".
  [[nodiscard]] static std::string ProcessEntry(std::uint32_t processTag);
  [[nodiscard]] static std::string SocketFile(std::uint32_t processTag);
  // The tag back from a class folder entry, or nothing for a foreign file.
  [[nodiscard]] static std::optional<std::uint32_t> TagFromEntry(std::string_view entry);
};

}  // namespace plat
