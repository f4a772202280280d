#pragma once
// Who the phone is: +CGMI, +CGMM, +CGMR, +CGSN (and the V.250 forms +GMI,
// +GMM, +GMR, +GSN), ATI<n> and the subscriber identity +CIMI, which needs
// the SIM. A value holding line breaks answers one line per part (phones
// that give their revision on several lines).
#include "testing/phonesim/CommandFamily.h"

namespace nuvtest {

class IdentityCommands : public CommandFamily {
 public:
  [[nodiscard]] bool Execute(const AtCommand& command, CommandContext& context, Reply& reply) override;
};

}  // namespace nuvtest
