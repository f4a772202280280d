#pragma once
// The C++ source that compiles a resource script into a program (pure
// formatting). The source defines the script's ResourceTable as a static
// object, so that the table registers itself when the program starts or the
// library is loaded, and an `extern "C"` anchor symbol of the given name
// that a static library's users are told to pull in (the linker would drop
// an object file nobody refers to, and its table with it).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/resources/ResourceScript.h"

namespace plat {

struct CompiledResource {
  ResourceKind kind = ResourceKind::String;
  std::uint32_t id = 0;
  std::string bytes;  // the text, or the image (or named resource's) file content
  std::string type;   // a named resource's type and name
  std::string name;
};

[[nodiscard]] std::string TableSource(std::string_view tableName, std::string_view anchorSymbol,
                                      const std::vector<CompiledResource>& resources);

// `bytes` as the body of a C++ string literal (without the quotes): printable
// ASCII as it is, everything else as three-digit octal escapes.
[[nodiscard]] std::string CppLiteralBody(std::string_view bytes);

}  // namespace plat
