/*
 * Answers the packet-data AT commands of a simulated phone and decides whether a dialled string
 * opens a data connection. Execute hands dial commands to Dial and the rest to handlers through a
 * name table; they work on the shared `ctx.state.packet`. Contexts stored by +CGDCONT are what
 * Dial later looks up, whereas quality-of-service and bearer values are checked, kept as text and
 * repeated by the read forms. A dial that connects also sets the session's data mode request,
 * apart from the result text it sends.
 */
#include "testing/phonesim/PacketDataCommands.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <string>

namespace nuvtest {
namespace {

// A ratio of a 27.007 R99 QoS command: mantissa 'E' exponent ("1E4").
bool IsRatio(const std::string& text) {
  const std::size_t e = text.find('E');
  // Needs something on both sides of the first 'E': "1E4" passes, "E4" and "1E" do not. A second
  // 'E' fails the digit check below.
  if (e == std::string::npos || e == 0 || e + 1 >= text.size()) return false;
  const auto digits = [](std::string_view t) {
    return std::all_of(t.begin(), t.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
  };
  return digits(std::string_view(text).substr(0, e)) && digits(std::string_view(text).substr(e + 1));
}

// The numbers of a list as the phone reads them back ("1,0,0"); nullopt when
// one is missing, not a number or outside [0, high].
// An omitted value (allowed by `omittedIsZero`) is the subscribed one, 0.
std::optional<std::string> Numbers(const ArgList& args, std::size_t from, const std::vector<long>& highs,
                                   bool omittedIsZero = false) {
  std::string joined;
  for (std::size_t i = 0; i < highs.size(); ++i) {
    // Only a place that exists in the list but is empty counts as omitted; a list that ends early
    // is not filled up with zeros here.
    const bool omitted = omittedIsZero && from + i < args.size() && !args.Present(from + i);
    const std::optional<long> n = omitted ? std::optional<long>(0) : args.Number(from + i);
    // One bad value rejects the whole list, so callers never store part of it.
    if (!n || *n < 0 || *n > highs[i]) return std::nullopt;
    joined += (i == 0 ? "" : ",") + std::to_string(*n);
  }
  return joined;
}

// The map is ordered, so contexts are listed by ascending id; with none stored no line is written.
void ReadBack(const std::string& name, const std::map<int, std::string>& values, Reply& reply) {
  for (const auto& [cid, text] : values) reply.Line(name + ": " + std::to_string(cid) + "," + text);
}

}  // namespace

bool PacketDataCommands::Execute(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  // Kept out of the table because Dial must be able to return false and leave the number to
  // another family, which the void handlers cannot do.
  if (c.name == "D") return Dial(c, ctx, reply);
  static constexpr HandlerEntry<PacketDataCommands> kHandlers[] = {
      {"+CGDCONT", &PacketDataCommands::Context}, {"+CGQREQ", &PacketDataCommands::QosR97},
      {"+CGQMIN", &PacketDataCommands::QosR97},   {"+CGEQREQ", &PacketDataCommands::QosR99},
      {"+CGEQMIN", &PacketDataCommands::QosR99},  {"+CBST", &PacketDataCommands::Bearer},
      {"+CAD", &PacketDataCommands::CdmaStatus},  {"+CGREG", &PacketDataCommands::Registration},
  };
  return Dispatch(*this, kHandlers, c, ctx, reply);
}

void PacketDataCommands::Context(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  PacketDataState& p = ctx.state.packet;
  if (!p.supported) return reply.Error();
  if (c.form == AtForm::Test) {
    return reply.Line("+CGDCONT: (1-" + std::to_string(p.contextCount) + "),\"IP\",,,(0-1),(0-1)");
  }
  if (c.form == AtForm::Read) {
    for (const auto& [cid, e] : p.contexts) {
      reply.Line("+CGDCONT: " + std::to_string(cid) + "," + Quoted(e.type) + "," + Quoted(e.apn) + "," + Quoted(e.address) +
                 "," + std::to_string(e.dataCompression) + "," + std::to_string(e.headerCompression));
    }
    return;
  }
  if (c.form != AtForm::Set) return reply.Error();
  const ArgList args(c.args);
  const std::optional<long> cid = args.Number(0);
  // The range is checked on the long value, before the casts to int below.
  if (!args.ok() || !cid || *cid < 1 || *cid > p.contextCount || args.size() > 6) return reply.Cme(cme::kIncorrectParameters);
  if (args.size() == 1) {
    p.contexts.erase(static_cast<int>(*cid));  // the id alone undefines the context
    return;
  }
  // Built completely before it is stored, so a refused command leaves the old context as it was.
  // An accepted one replaces the whole entry: fields left out are not carried over from before.
  PdpContextEntry entry;
  entry.type = args.Text(1).value_or("");
  entry.apn = args.Text(2).value_or("");
  entry.address = args.Text(3).value_or("");
  // The type has to be given; left out, it becomes an empty text and is refused like any type
  // other than "IP".
  bool bad = entry.type != "IP";
  entry.dataCompression = static_cast<int>(args.NumberOr(4, 0, bad));
  entry.headerCompression = static_cast<int>(args.NumberOr(5, 0, bad));
  if (bad || entry.dataCompression < 0 || entry.dataCompression > 1 || entry.headerCompression < 0 ||
      entry.headerCompression > 1 || entry.apn.size() > 100) {
    return reply.Cme(cme::kIncorrectParameters);
  }
  p.contexts[static_cast<int>(*cid)] = entry;
}

void PacketDataCommands::QosR97(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  PacketDataState& p = ctx.state.packet;
  if (!p.supported) return reply.Error();
  // Both commands share this handler and differ only in the map chosen here, so request and
  // minimum values never mix.
  std::map<int, std::string>& values = c.name == "+CGQREQ" ? p.qosRequest : p.qosMinimum;
  if (c.form == AtForm::Test) return reply.Line(c.name + ": \"IP\",(0-3),(0-4),(0-5),(0-9),(0-18,31)");
  if (c.form == AtForm::Read) return ReadBack(c.name, values, reply);
  if (c.form != AtForm::Set) return reply.Error();
  const ArgList args(c.args);
  const std::optional<long> cid = args.Number(0);
  if (!args.ok() || !cid || *cid < 1 || *cid > p.contextCount) return reply.Cme(cme::kIncorrectParameters);
  // The id alone removes the stored values, as it does for +CGDCONT; removing an id that has none
  // is no error.
  if (args.size() == 1) {
    values.erase(static_cast<int>(*cid));
    return;
  }
  // 27.007 lets any of the five values be left out ("+CGQREQ=1,,,3,,31").
  const std::optional<std::string> numbers = args.size() == 6 ? Numbers(args, 1, {3, 4, 5, 9, 31}, true) : std::nullopt;
  // A wrong number of arguments and a bad value both end up here as nullopt, with the stored text
  // untouched.
  if (!numbers) return reply.Cme(cme::kIncorrectParameters);
  // For the list in the comment above this stores "0,0,3,0,31" under context 1, so a later read
  // shows the omitted values as zeros.
  values[static_cast<int>(*cid)] = *numbers;
}

void PacketDataCommands::QosR99(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  PacketDataState& p = ctx.state.packet;
  // These two commands need the phone's R99 setting as well as packet support.
  if (!p.supported || !p.r99Qos) return reply.Error();
  std::map<int, std::string>& values = c.name == "+CGEQREQ" ? p.r99Request : p.r99Minimum;
  if (c.form == AtForm::Test) {
    return reply.Line(c.name +
                      ": \"IP\",(0-4),(0-5760),(0-21600),(0-5760),(0-21600),(0-2),(0-1520),(\"0E0\",\"1E2\",\"7E3\","
                      "\"1E3\",\"1E4\",\"1E5\",\"1E6\",\"1E1\"),(\"0E0\",\"5E2\",\"1E2\",\"5E3\",\"4E3\",\"1E3\",\"1E4\","
                      "\"1E5\",\"1E6\",\"6E8\"),(0-3),(0,100-4000),(0-3)");
  }
  if (c.form == AtForm::Read) return ReadBack(c.name, values, reply);
  if (c.form != AtForm::Set) return reply.Error();
  const ArgList args(c.args);
  const std::optional<long> cid = args.Number(0);
  if (!args.ok() || !cid || *cid < 1 || *cid > p.contextCount) return reply.Cme(cme::kIncorrectParameters);
  if (args.size() == 1) {
    values.erase(static_cast<int>(*cid));
    return;
  }
  // The id and 12 values: seven numbers at places 1 to 7, two ratios at 8 and 9, three numbers at
  // 10 to 12. Unlike in QosR97, no number may be left out.
  if (args.size() != 13) return reply.Cme(cme::kIncorrectParameters);
  const std::optional<std::string> rates = Numbers(args, 1, {4, 5760, 21600, 5760, 21600, 2, 1520});
  const std::optional<std::string> sdu = args.Text(8);
  const std::optional<std::string> ber = args.Text(9);
  const std::optional<std::string> rest = Numbers(args, 10, {3, 4000, 3});
  if (!rates || !sdu || !ber || !IsRatio(*sdu) || !IsRatio(*ber) || !rest) return reply.Cme(cme::kIncorrectParameters);
  // The ratios are stored with their quotes, so ReadBack can print the text as it is.
  values[static_cast<int>(*cid)] = *rates + "," + Quoted(*sdu) + "," + Quoted(*ber) + "," + *rest;
}

void PacketDataCommands::Bearer(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  // Packet support is not asked for: the bearer setting is answered on phones without it too.
  PacketDataState& p = ctx.state.packet;
  if (c.form == AtForm::Test) {
    return reply.Line("+CBST: (0,4,6,7,12,14,16,17,39,43,48,51,71,75,80,81,83,84,116,130,131,132,133,134),(0,1),(0-3)");
  }
  if (c.form == AtForm::Read) return reply.Line("+CBST: " + p.bearer);
  if (c.form != AtForm::Set) return reply.Error();
  const ArgList args(c.args);
  // All three values are required: "+CBST=7,0,1" is stored as "7,0,1", while "+CBST=7" is refused.
  const std::optional<std::string> numbers = args.ok() && args.size() == 3 ? Numbers(args, 0, {134, 1, 3}) : std::nullopt;
  if (!numbers) return reply.Cme(cme::kIncorrectParameters);
  p.bearer = *numbers;
}

void PacketDataCommands::CdmaStatus(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  if (!ctx.state.packet.cdma || c.form != AtForm::Read) return reply.Error();
  reply.Line("+CAD: 1");
}

// The packet-domain registration follows the network's while attached.
void PacketDataCommands::Registration(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  PacketDataState& p = ctx.state.packet;
  if (!p.supported) return reply.Error();
  if (c.form == AtForm::Test) return reply.Line("+CGREG: (0-2)");
  const NetworkState& n = ctx.state.network;
  if (c.form == AtForm::Read) {
    // A detached phone reports 0 even while its network registration is, say, 1.
    const int stat = n.packetAttached ? n.registration : 0;
    std::string line = "+CGREG: " + std::to_string(p.registrationReport) + "," + std::to_string(stat);
    // Area and cell are added only in mode 2 and when registered at home (1) or roaming (5);
    // otherwise the line ends after the two numbers.
    if (p.registrationReport == 2 && (stat == 1 || stat == 5)) line += "," + Quoted(n.areaCode) + "," + Quoted(n.cellId);
    return reply.Line(line);
  }
  const ArgList args(c.args);
  const std::optional<long> mode = args.Number(0);
  if (c.form != AtForm::Set || !args.ok() || !mode || *mode < 0 || *mode > 2) return reply.Cme(cme::kIncorrectParameters);
  p.registrationReport = static_cast<int>(*mode);
}

// Returning false means the number is not a data call for this phone; true means an answer was
// given, be it a connection or an error.
bool PacketDataCommands::Dial(const AtCommand& c, CommandContext& ctx, Reply& reply) {
  PacketDataState& p = ctx.state.packet;
  const std::string& number = c.args;
  const bool cdmaDial = number == "#777";
  const bool packetDial = number.starts_with("*99") && number.ends_with("#");
  // "#777" needs a CDMA phone, "*99...#" one with packet support. On a phone without the matching
  // ability even a well-formed data number is passed on.
  if (cdmaDial ? !p.cdma : (!packetDial || !p.supported)) return false;  // the call family's
  // A model's own answer to data calls holds for these too.
  if (ctx.quirks().dataCallAnswer != PhoneQuirks{}.dataCallAnswer) {
    reply.Result(ctx.quirks().dataCallAnswer);
    // Only an answer that starts with CONNECT asks for data mode; any other text leaves the
    // session in command mode.
    if (ctx.quirks().dataCallAnswer.starts_with("CONNECT")) ctx.session.dataModeRequested = true;
    return true;
  }
  int cid = 1;
  if (packetDial && number != "*99#") {
    // "*99***<cid>#" (27.007 10.2.1.1, the context id after three '*')
    if (!number.starts_with("*99***") || number.size() < 8) {
      reply.Error();
      return true;
    }
    // Drops the 6-character prefix and the final '#': "*99***12#" has 9 characters, so 2 are taken
    // and the id is "12".
    const std::string id = number.substr(6, number.size() - 7);
    // Digits only, as std::stoi would throw on text that does not start with a number.
    if (id.empty() || !std::all_of(id.begin(), id.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
      reply.Error();
      return true;
    }
    // At most four digits are converted, so a very long id cannot overflow int and make stoi
    // throw.
    cid = std::stoi(id.substr(0, 4));
  }
  // Recorded before the SIM and network checks, so calls that fail there are in the list too;
  // malformed numbers are not.
  p.dialled.push_back(number);
  if (const std::optional<int> problem = ctx.SimProblem()) {
    reply.Cme(*problem);
    return true;
  }
  const NetworkState& n = ctx.state.network;
  const bool network = n.Current() != nullptr && n.functionality == 1;
  // An explicit context must have been defined: "*99***3#" fails without context 3. "*99#" and
  // "#777" connect without any stored context.
  if (!network || (packetDial && number != "*99#" && !p.contexts.contains(cid))) {
    reply.Result("NO CARRIER");
    return true;
  }
  reply.Result(p.connectText);
  ctx.session.dataModeRequested = true;
  return true;
}

}  // namespace nuvtest
