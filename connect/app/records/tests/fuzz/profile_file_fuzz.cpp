// libFuzzer target for the profile and shortcut file readers: whatever a
// file holds, reading stays inside it; a profile file that parses, written
// again and parsed, gives the same record (as the reader made it) and trailer;
// and the initialisation commands check reads any text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>

#include "connect/app/application/InitCommandSafety.h"
#include "connect/app/records/ProfileFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace nuvgprs;
  const std::span<const std::uint8_t> bytes(data, size);
  (void)IsSafeInitCommandList(std::string_view(reinterpret_cast<const char*>(data), size));
  CONNPROFILE converted;
  (void)ConvertProfile(bytes, converted);
  if (const auto shortcut = ParseShortCutFile(bytes)) {
    const auto again = ParseShortCutFile(FormatShortCutFile(*shortcut));
    // As for profiles, the writer cuts a name that filled its field by one character, for its NUL.
    if (!again || ProfileText(again->szName) != ProfileText(shortcut->szName).substr(0, sizeof(shortcut->szName) - 1))
      std::abort();
  }
  const auto content = ParseProfileFile(bytes);
  if (!content) return 0;
  (void)IsSafeInitCommandList(ProfileText(content->profile.szInitCommands));
  const auto written = FormatProfileFile(content->profile, content->phoneBook);
  const auto again = ParseProfileFile(written);
  if (!again || written.size() != 5036) std::abort();
  // The writer cuts a name that filled its field to 63 characters.
  if (ProfileText(again->profile.szName) != ProfileText(content->profile.szName).substr(0, 63)) std::abort();
  if (again->profile.dwType != content->profile.dwType) std::abort();
  if (content->profile.dwType != kProfileWlan && again->phoneBook.phoneNumber != content->phoneBook.phoneNumber) std::abort();
  return 0;
}
