#pragma once
// Commands of single makers' phones, modules and cards, each family switched
// on by a quirk of PhoneSettings (its scenario key in brackets):
//   "%V"                  the card's own version text (maker-version)
//   "^SGAUTH=<type>"      packet-data authentication types (auth-types)
//   "^SNFS=", "^SNFO="    the hands-free audio path (hands-free-commands)
//   "_ONRI=", "_OCVMI=", "_OCVMI?"  ring indicator and voice-mail
//                         indication (indication-commands, voice-mail)
//   "+WAIP?"              whether the R-UIM card's applications are up
//                         (application-state)
//   "+VGR=", "+VGR?", "+SPEAKER="   receive gain and speaker (receive-gain-commands)
// What the host set is kept in PhoneState::maker. Off, a family's commands
// are unknown (ERROR) as on any other phone. A value out of range answers
// +CME ERROR: 50.
#include "testing/phonesim/CommandFamily.h"

namespace nuvtest {

class MakerCommands : public CommandFamily {
 public:
  [[nodiscard]] bool Execute(const AtCommand& command, CommandContext& context, Reply& reply) override;

 private:
  void Version(const AtCommand& c, CommandContext& ctx, Reply& reply);
  void Authentication(const AtCommand& c, CommandContext& ctx, Reply& reply);
  void HandsFreeSet(const AtCommand& c, CommandContext& ctx, Reply& reply);
  void HandsFreeProfile(const AtCommand& c, CommandContext& ctx, Reply& reply);
  void RingIndicator(const AtCommand& c, CommandContext& ctx, Reply& reply);
  void VoiceMailIndication(const AtCommand& c, CommandContext& ctx, Reply& reply);
  void Applications(const AtCommand& c, CommandContext& ctx, Reply& reply);
  void ReceiveGain(const AtCommand& c, CommandContext& ctx, Reply& reply);
  void Speaker(const AtCommand& c, CommandContext& ctx, Reply& reply);
  void AutomaticRate(const AtCommand& c, CommandContext& ctx, Reply& reply);
};

}  // namespace nuvtest
