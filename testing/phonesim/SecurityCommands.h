#pragma once
// The SIM's codes and locks: +CPIN (state, PIN entry, PUK with a new PIN),
// +CPINR (attempts left), +CLCK (the SIM lock "SC", fixed dialling "FD",
// the phone lock "PS" and the network's call barring) and +CPWD.
//
// Attempt counters as on a SIM: every wrong PIN (through +CPIN, +CLCK "SC"
// or +CPWD "SC") uses one of 3 attempts and the last one makes the SIM ask
// for the PUK; every wrong PUK uses one of 10 and the last one blocks the
// SIM for good. A right code gives its counter back in full. Wrong codes
// answer +CME ERROR: 16.
#include "testing/phonesim/CommandFamily.h"

namespace nuvtest {

class SecurityCommands : public CommandFamily {
 public:
  [[nodiscard]] bool Execute(const AtCommand& command, CommandContext& context, Reply& reply) override;

 private:
  void Pin(const AtCommand& command, CommandContext& context, Reply& reply);
  void AttemptsLeft(const AtCommand& command, CommandContext& context, Reply& reply);
  void Lock(const AtCommand& command, CommandContext& context, Reply& reply);
  void ChangePassword(const AtCommand& command, CommandContext& context, Reply& reply);
};

}  // namespace nuvtest
