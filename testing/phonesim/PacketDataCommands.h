#pragma once
// Packet data and circuit-switched data bearers (27.007 +CGDCONT,
// +CGQREQ/+CGQMIN, +CGEQREQ/+CGEQMIN, +CGREG, +CBST, the CDMA module's +CAD?) and
// packet-data calls: "ATD*99#", "ATD*99***<cid>#" (and "ATD#777" on a CDMA
// module) answer the phone's connect text and put the line in data mode,
// from which "+++" or a DTR drop brings it back.
//
// A dial of a context that was not defined, or without a network, answers
// "NO CARRIER". A phone without packet data (PacketDataState::supported
// false) answers ERROR to the packet commands and leaves "*99" dials to the
// call family. Values out of range or a malformed list answer +CME ERROR: 50.
#include "testing/phonesim/CommandFamily.h"

namespace nuvtest {

class PacketDataCommands : public CommandFamily {
 public:
  [[nodiscard]] bool Execute(const AtCommand& command, CommandContext& context, Reply& reply) override;

 private:
  void Context(const AtCommand& c, CommandContext& ctx, Reply& reply);
  void QosR97(const AtCommand& c, CommandContext& ctx, Reply& reply);
  void QosR99(const AtCommand& c, CommandContext& ctx, Reply& reply);
  void Bearer(const AtCommand& c, CommandContext& ctx, Reply& reply);
  void CdmaStatus(const AtCommand& c, CommandContext& ctx, Reply& reply);
  void Registration(const AtCommand& c, CommandContext& ctx, Reply& reply);
  bool Dial(const AtCommand& c, CommandContext& ctx, Reply& reply);
};

}  // namespace nuvtest
