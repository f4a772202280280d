#pragma once
// Voice calls and call settings (V.250 D, A, H, O; 27.007 +CHUP, +CLCC,
// +CHLD, +CCFC, +CCWA, +CLIR, +CLIP, +COLP, +CRC, +VTS, +CKPD) and the call
// dialects of PhoneQuirks ("_OLCC", dialling without ';', maker commands
// taken as they come).
//
// After +COLP=1 a voice dial's OK waits for the far end: "+COLP: <number>"
// and OK arrive when it answers (BUSY and the others as before). +CKPD
// keys are kept in CallSettings::keysPressed.
//
// An outgoing voice call ("ATD<number>;") is answered OK at once and then
// follows what the far end does (CallSettings): it is dialling, alerting
// after half the answer time, and then answered, busy ("BUSY"), not
// answered ("NO ANSWER") or rejected ("NO CARRIER"). These changes fall due
// on the platform clock; Advance() applies the ones due before each command,
// and their unsolicited results are queued for the moment they happen (and
// withdrawn when the host hangs up first). A data call answers the phone's
// dataCallAnswer ("NO CARRIER").
//
// Incoming() is the network's side: the call rings ("RING", or "+CRING:
// VOICE" after +CRC=1, followed by "+CLIP:" after +CLIP=1) or, during
// another call, waits ("+CCWA:" after +CCWA=1).
#include <cstdint>
#include <string>
#include <vector>

#include "testing/phonesim/CommandFamily.h"

namespace nuvtest {

class CallCommands : public CommandFamily {
 public:
  [[nodiscard]] bool Execute(const AtCommand& command, CommandContext& context, Reply& reply) override;

  void Incoming(const std::string& number, CommandContext& context);
  // One more RING (and +CLIP) for the call that rings; nothing without one.
  void Ring(CommandContext& context);
  // The far end of the active (else the first) call hangs up.
  void RemoteHangUp(CommandContext& context);
  // Applies what the far ends did up to context.now.
  void Advance(CommandContext& context);
  void ReleaseAll(CommandContext& context);

 private:
  struct Pending {
    int call;
    std::uint64_t at;
    int state;  // the call's new state, -1: it ends
    std::uint64_t unsolicited;  // 0: none
  };

  void Dial(const AtCommand& command, CommandContext& context, Reply& reply);
  void Answer(const AtCommand& command, CommandContext& context, Reply& reply);
  void HangUp(const AtCommand& command, CommandContext& context, Reply& reply);
  void Online(const AtCommand& command, CommandContext& context, Reply& reply);
  void List(const AtCommand& command, CommandContext& context, Reply& reply);
  void Hold(const AtCommand& command, CommandContext& context, Reply& reply);
  void Forwarding(const AtCommand& command, CommandContext& context, Reply& reply);
  void Waiting(const AtCommand& command, CommandContext& context, Reply& reply);
  void Restriction(const AtCommand& command, CommandContext& context, Reply& reply);
  void Presentation(const AtCommand& command, CommandContext& context, Reply& reply);
  void CellularRing(const AtCommand& command, CommandContext& context, Reply& reply);
  void Tones(const AtCommand& command, CommandContext& context, Reply& reply);
  void Keys(const AtCommand& command, CommandContext& context, Reply& reply);
  void ConnectedLine(const AtCommand& command, CommandContext& context, Reply& reply);
  void Release(int call, CommandContext& context);

  std::vector<Pending> pending_;
};

}  // namespace nuvtest
