#pragma once
// The line's own settings (V.250 and 27.007 chapter 4/5 basics): E, V, Q, Z,
// &F, the S registers, the accepted-and-ignored basic commands (X, L, M,
// &C, &D, &K, &W, \Q, ...), +IPR, +IFC, +ICF, +CMEE, +CSCS, +GCAP and
// +FCLASS. What they change lives in the Session; Z and &F restore the
// phone's LineDefaults.
#include "testing/phonesim/CommandFamily.h"

namespace nuvtest {

class LineCommands : public CommandFamily {
 public:
  [[nodiscard]] bool Execute(const AtCommand& command, CommandContext& context, Reply& reply) override;

 private:
  void Switches(const AtCommand& command, CommandContext& context, Reply& reply);
  void Reset(const AtCommand& command, CommandContext& context, Reply& reply);
  void Register(const AtCommand& command, CommandContext& context, Reply& reply);
  void Charset(const AtCommand& command, CommandContext& context, Reply& reply);
  void LineSpeed(const AtCommand& command, CommandContext& context, Reply& reply);
  void ErrorMode(const AtCommand& command, CommandContext& context, Reply& reply);
  void FlowControl(const AtCommand& command, CommandContext& context, Reply& reply);
  void Framing(const AtCommand& command, CommandContext& context, Reply& reply);
  void Capabilities(const AtCommand& command, CommandContext& context, Reply& reply);
  void FaxClass(const AtCommand& command, CommandContext& context, Reply& reply);

  int registers_[256] = {};     // S registers without a meaning here, kept as set
  std::string flowControl_ = "2,2";
  std::string framing_ = "3,3";
};

}  // namespace nuvtest
