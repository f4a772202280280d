#pragma once
// Network and status (27.007 chapters 7 and 8): +CREG, +COPS (read, the
// operator list of its test form, automatic and manual selection,
// deregistration, the name format), +CSQ, +CBC, +CIND, +CCLK (the phone's own
// clock, running on the platform clock from the time it was set), +CFUN
// (radio off drops the registration and the calls), +CGATT, +CPAS, +CLVL and
// +CMUT.
#include "testing/phonesim/CommandFamily.h"

namespace nuvtest {

class NetworkCommands : public CommandFamily {
 public:
  [[nodiscard]] bool Execute(const AtCommand& command, CommandContext& context, Reply& reply) override;

  // The registration changed (a test's doing): reported as +CREG asks.
  void RegistrationChanged(int registration, CommandContext& context);
  // The phone's clock now, as local time with its zone.
  [[nodiscard]] static SmsTime ClockNow(const CommandContext& context);

 private:
  void Registration(const AtCommand& command, CommandContext& context, Reply& reply);
  void Operators(const AtCommand& command, CommandContext& context, Reply& reply);
  void Signal(const AtCommand& command, CommandContext& context, Reply& reply);
  void Battery(const AtCommand& command, CommandContext& context, Reply& reply);
  void Indicators(const AtCommand& command, CommandContext& context, Reply& reply);
  void Clock(const AtCommand& command, CommandContext& context, Reply& reply);
  void Functionality(const AtCommand& command, CommandContext& context, Reply& reply);
  void PacketAttach(const AtCommand& command, CommandContext& context, Reply& reply);
  void ActivityStatus(const AtCommand& command, CommandContext& context, Reply& reply);
  void Volume(const AtCommand& command, CommandContext& context, Reply& reply);
  void Mute(const AtCommand& command, CommandContext& context, Reply& reply);
};

}  // namespace nuvtest
