#pragma once
// The phone books (27.007 8.11 to 8.14): +CPBS selects a storage and
// reports its use, +CPBR reads a position or a range, +CPBW writes, erases
// or fills the first free position, +CPBF finds names that begin with a
// text; each with its test form giving the ranges and field lengths.
//
// Names travel in the line's +CSCS character set; numbers travel as they
// are, with type 145 for an international number. Limits are checked as a
// SIM does: a name in the GSM alphabet may take the storage's text length in
// septets (escapes count two), any other name (UCS2 on the SIM) about half of
// it; numbers the number length in digits. Errors are the 27.007 ones: 21
// invalid index, 20 memory full, 22 not found, 24/26 too long, 25/27 bad
// characters.
#include "testing/phonesim/CommandFamily.h"

namespace nuvtest {

class PhoneBookCommands : public CommandFamily {
 public:
  [[nodiscard]] bool Execute(const AtCommand& command, CommandContext& context, Reply& reply) override;

 private:
  void Select(const AtCommand& command, CommandContext& context, Reply& reply);
  void Read(const AtCommand& command, CommandContext& context, Reply& reply);
  void Write(const AtCommand& command, CommandContext& context, Reply& reply);
  void Find(const AtCommand& command, CommandContext& context, Reply& reply);
};

}  // namespace nuvtest
