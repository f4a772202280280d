/*
 * Answers the identity commands from the phone's state, with ATI and +CIMI handled apart from the
 * table of plain values. A value from the table goes out through AnswerLines(), one answer line
 * per part. Only +CIMI depends on the SIM; the others answer whatever its state.
 */
#include "testing/phonesim/IdentityCommands.h"

#include <cstdlib>

namespace nuvtest {
namespace {

// Splits at '\n' and puts the prefix on every part: "A\nB" gives two lines. An empty value still
// gives one line holding just the prefix, and a trailing '\n' adds an empty last part.
void AnswerLines(const std::string& value, const std::string& prefix, Reply& reply) {
  std::size_t start = 0;
  while (start <= value.size()) {
    const std::size_t end = value.find('\n', start);
    const std::string line = value.substr(start, end == std::string::npos ? std::string::npos : end - start);
    reply.Line(prefix + line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

void Info(const AtCommand& c, const PhoneIdentity& id, Reply& reply) {
  const long n = c.args.empty() ? 0 : std::strtol(c.args.c_str(), nullptr, 10);
  // Lines configured for this number win, even for 0 and even when plainInfoRefused is set.
  if (const auto it = id.infoLines.find(static_cast<int>(n)); it != id.infoLines.end()) {
    for (const std::string& line : it->second) reply.Line(line);
    return;
  }
  if (n != 0 || id.plainInfoRefused) return reply.Error();
  for (const std::string* value : {&id.manufacturer, &id.model, &id.revision}) AnswerLines(*value, "", reply);
}

}  // namespace

bool IdentityCommands::Execute(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  const PhoneIdentity& id = ctx.state.identity;
  struct Value {
    std::string_view name;
    const std::string* value;
    bool standard;  // the 27.007 form, which some phones prefix with its name
  };
  const Value values[] = {
      {"+CGMI", &id.manufacturer, true}, {"+CGMM", &id.model, true}, {"+CGMR", &id.revision, true},
      {"+CGSN", &id.serialNumber, true}, {"+GMI", &id.manufacturer, false}, {"+GMM", &id.model, false},
      {"+GMR", &id.revision, false},     {"+GSN", &id.serialNumber, false},
  };
  if (c.name == "I") {
    Info(c, id, reply);
    return true;
  }
  for (const Value& v : values) {
    if (c.name != v.name) continue;
    // Only the bare command gives the value; the test form is accepted without a line, and read
    // and set are errors.
    if (c.form == AtForm::Action) {
      AnswerLines(*v.value, v.standard && ctx.quirks().identityPrefix ? std::string(v.name) + ": " : "", reply);
    } else if (c.form != AtForm::Test) {
      reply.Error();
    }
    return true;
  }
  if (c.name != "+CIMI") return false;
  // Answered ahead of the SIM check, so the test form succeeds without a usable SIM.
  if (c.form == AtForm::Test) return true;
  if (c.form != AtForm::Action) {
    reply.Error();
  } else if (const std::optional<int> problem = ctx.SimProblem()) {
    reply.Cme(*problem);
  } else {
    reply.Line(id.imsi);
  }
  return true;
}

}  // namespace nuvtest
