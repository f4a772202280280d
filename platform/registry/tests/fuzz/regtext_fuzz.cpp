// libFuzzer target for the registry text that regtool imports: whatever
// parses is formatted again and must parse back to the same keys and values,
// byte for byte (so an export and its import never change a value), and
// reading never runs outside the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/registry/RegTextFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace rt = plat::regtext;
  const rt::ParseResult first = rt::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!first.ok) return 0;
  std::string text;
  for (const rt::Key& key : first.keys) {
    text += rt::FormatKeyLine(key.path) + "\n";
    for (const rt::Value& value : key.values) text += rt::FormatValueLine(value) + "\n";
  }
  const rt::ParseResult again = rt::Parse(text);
  if (!again.ok || again.keys != first.keys) std::abort();
  return 0;
}
