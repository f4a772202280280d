#pragma once
// Message numbers agreed on by name (RegisterWindowMessage): two programs
// that register the same name get the same number in 0xC000..0xFFFF.
//
// The numbers come from a table shared by the user's processes: the file
// "registered-messages" in the messages folder (MessagesFolder.h), one name
// per line in the order they were first registered, the number being 0xC000
// plus the line's index. The file is only ever appended to, under an
// exclusive flock, so a number once handed out keeps its name for as long as
// the runtime folder lives (the user's session). Names compare without regard
// to ASCII case; bytes outside printable ASCII, and '%', are stored as %XX,
// so a name can never split or forge a line. A line that is not a valid
// entry (the file damaged by hand) keeps its number taken and is never
// rewritten.
//
// Each process remembers the numbers it has seen in each table. If the file is removed
// while programs run, programs that registered a name before and after that
// may disagree about it, exactly as two sessions would.
//
// Failures: 0, with err::InvalidParameter for an empty name or one over
// 255 bytes, err::NotEnoughMemory when all 16384 numbers are taken, or the
// error of the runtime folder or the file.
#include <string_view>

#include "platform/messages/MessageTypes.h"

namespace plat {

[[nodiscard]] MessageId RegisterWindowMessage(std::string_view name);

class RegisteredMessages {
 public:
  static constexpr std::size_t kMaxName = 255;
  static constexpr std::size_t kCapacity = kLastRegisteredMessage - kFirstRegisteredMessage + 1;

  // Pure: the line stored for a name (folded, escaped, without the newline).
  [[nodiscard]] static std::string EncodeName(std::string_view name);
};

}  // namespace plat
