#pragma once
// CViewNotification: what the shell view tells its pane about a change —
// six texts and three 32-bit values (the code, a second and a third value).
// The operations that change objects' states send code 10 with empty
// texts. Passed by value; the record owns its texts.
#include <array>
#include <cstdint>
#include <string>

namespace kvshx {

struct CViewNotification {
  static constexpr std::uint32_t kObjectsChangedState = 10;

  std::array<std::u16string, 6> m_Texts;
  std::uint32_t m_nCode = 0;
  std::uint32_t m_nValue2 = 0;
  std::uint32_t m_nValue3 = 0;
};

}  // namespace kvshx
