/*
 * Turns the text of a small netsh script into a list of commands, accepting a fixed set of forms
 * and refusing everything else. Each line is trimmed, split into words and matched; the "set"
 * forms are further split into key=value pairs whose keys must match a form exactly. Parsing is
 * all or nothing: the first bad line empties the list and leaves its number and a message.
 * Addresses are held as numbers with the first field in the lowest byte, and the two address
 * functions convert both ways.
 */
#include "platform/net/NetshScript.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace plat::net {
namespace {

// Also removes a trailing carriage return, so scripts with Windows line ends read the same. The
// result is a view into the script and owns no text.
std::string_view TrimNetshLine(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  return line;
}

// Words separated by blanks; key="value with blanks" stays one word.
std::optional<std::vector<std::string>> NetshWords(std::string_view line) {
  // Quotes are left in the words on purpose: NetshPairs needs them to tell name="x" from name=x.
  // For example, name="Local Area" source=dhcp gives two words, the first with its blank and both
  // quotes.
  std::vector<std::string> words;
  std::string word;
  bool quoted = false;
  bool any = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      word.push_back(c);
      any = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (any) words.push_back(word);
      word.clear();
      any = false;
    } else {
      word.push_back(c);
      any = true;
    }
  }
  // An open quote at the end of the line makes the whole line unreadable; quotes do not carry over
  // to the next line.
  if (quoted) return std::nullopt;
  if (any) words.push_back(word);
  return words;
}

// key=value pairs after the verb words; quoted values lose their quotes.
std::optional<std::map<std::string, std::string>> NetshPairs(const std::vector<std::string>& words, std::size_t from,
                                                             std::map<std::string, bool>* quotedOut) {
  std::map<std::string, std::string> pairs;
  for (std::size_t i = from; i < words.size(); ++i) {
    // Splits at the first '=', so a value may contain further ones, while a word without '=' or
    // with nothing before it fails the line.
    const std::size_t eq = words[i].find('=');
    if (eq == std::string::npos || eq == 0) return std::nullopt;
    const std::string key = words[i].substr(0, eq);
    std::string value = words[i].substr(eq + 1);
    bool quoted = false;
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
      quoted = true;
    }
    // Once the outer pair of quotes is off, a quote left inside the value is refused, and so is a
    // key given twice; neither value silently wins.
    if (value.find('"') != std::string::npos || pairs.count(key) != 0) return std::nullopt;
    pairs[key] = value;
    if (quotedOut != nullptr) (*quotedOut)[key] = quoted;
  }
  return pairs;
}

NetshCommand NetshCommandOf(NetshVerb verb) {
  NetshCommand command;
  command.verb = verb;
  return command;
}

}  // namespace

std::optional<std::uint32_t> ParseNetshAddress(std::string_view text) {
  std::uint32_t address = 0;
  std::size_t at = 0;
  for (int field = 0; field < 4; ++field) {
    if (field > 0) {
      if (at >= text.size() || text[at] != '.') return std::nullopt;
      ++at;
    }
    unsigned value = 0;
    std::size_t digits = 0;
    // Reads up to four digits, one more than allowed, so that "1234" is seen as too long by the
    // check below; the limit also keeps the value from overflowing.
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 4) {
      value = value * 10 + static_cast<unsigned>(text[at++] - '0');
      ++digits;
    }
    if (digits == 0 || digits > 3 || value > 255) return std::nullopt;
    address |= value << (8 * field);
  }
  if (at != text.size()) return std::nullopt;
  return address;
}

// The limit is 64 bytes, not characters. Bytes from 0x80 up pass, so names in UTF-8 are accepted.
bool IsSafeNetshName(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would count
    // as control characters.
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F || c == '"' || c == ';' || c == '%';
  });
}

std::string NetshAddressText(std::uint32_t a) {
  char text[20];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", a & 0xFF, (a >> 8) & 0xFF, (a >> 16) & 0xFF, a >> 24);
  return text;
}

NetshParse ParseNetshScript(std::string_view script) {
  NetshParse parse;
  bool inContext = false;
  int number = 0;
  // Commands read from earlier lines are discarded too, so a caller never receives the first half
  // of a bad script.
  auto fail = [&](std::string text) {
    parse.commands.clear();
    parse.errorLine = number;
    parse.error = std::move(text);
    return parse;
  };
  std::size_t start = 0;
  // The comparison includes the end so that an empty script, or one ending in a newline, gets a
  // last empty line; that line then leaves the loop through the break.
  while (start <= script.size()) {
    std::size_t end = script.find('\n', start);
    if (end == std::string_view::npos) end = script.size();
    const std::string_view line = TrimNetshLine(script.substr(start, end - start));
    start = end + 1;
    ++number;
    if (line.empty() || line.front() == '#') {
      if (end == script.size()) break;
      continue;
    }
    const auto words = NetshWords(line);
    if (!words || words->empty()) return fail("unbalanced quotes");
    const std::vector<std::string>& w = *words;
    if (w.size() == 3 && w[0] == "pushd" && w[1] == "interface" && w[2] == "ip") {
      // The context is a flag and not a stack, so a second pushd before the popd is an error.
      // Several pushd and popd blocks one after another are fine.
      if (inContext) return fail("nested context");
      inContext = true;
    } else if (w.size() == 1 && w[0] == "popd") {
      if (!inContext) return fail("popd without pushd");
      inContext = false;
    } else if (!inContext) {
      return fail("command outside \"interface ip\"");
    } else if (w.size() == 2 && w[0] == "show" && w[1] == "config") {
      parse.commands.push_back(NetshCommandOf(NetshVerb::ShowConfig));
    } else if (w.size() == 2 && w[0] == "reset") {
      // The file is taken as a bare word: a quoted path is refused, which also rules out paths
      // with blanks.
      if (w[1].find('"') != std::string::npos || w[1].find(';') != std::string::npos) return fail("bad file");
      NetshCommand c = NetshCommandOf(NetshVerb::Reset);
      c.file = w[1];
      parse.commands.push_back(c);
    } else if (w.size() >= 3 && w[0] == "set" && (w[1] == "address" || w[1] == "dns" || w[1] == "wins")) {
      std::map<std::string, bool> quoted;
      const auto pairs = NetshPairs(w, 2, &quoted);
      // The name must be in quotes even when it has no blanks, so name=eth0 fails where
      // name="eth0" passes.
      if (!pairs || pairs->count("name") == 0 || !quoted["name"]) return fail("a quoted name is needed");
      NetshCommand c;
      c.name = pairs->at("name");
      if (!IsSafeNetshName(c.name)) return fail("bad interface name");
      auto value = [&](const char* key) -> std::optional<std::string> {
        auto it = pairs->find(key);
        if (it == pairs->end()) return std::nullopt;
        return it->second;
      };
      // Keys are unique in the map, so equal counts plus every wanted key present means that there
      // are no extra ones. The branches below rely on this check coming first when they
      // dereference value() for a key.
      auto keysAre = [&](std::initializer_list<const char*> keys) {
        if (pairs->size() != keys.size()) return false;
        for (const char* k : keys)
          if (pairs->count(k) == 0) return false;
        return true;
      };
      // May be absent, as in the gateway form; an empty optional equals neither "dhcp" nor
      // "static", so those branches are passed by.
      const auto source = value("source");
      if (w[1] == "address" && source == "dhcp" && keysAre({"name", "source"})) {
        c.verb = NetshVerb::AddressDhcp;
      } else if (w[1] == "address" && source == "static" && keysAre({"name", "source", "addr", "mask"})) {
        const auto a = ParseNetshAddress(*value("addr"));
        const auto m = ParseNetshAddress(*value("mask"));
        if (!a || !m) return fail("bad address");
        c.verb = NetshVerb::AddressStatic;
        c.address = *a;
        c.mask = *m;
      } else if (w[1] == "address" && keysAre({"name", "gateway", "gwmetric"}) && value("gwmetric") == "0") {
        c.verb = NetshVerb::Gateway;
        const std::string g = *value("gateway");
        if (!g.empty() && g != "0.0.0.0") {
          const auto a = ParseNetshAddress(g);
          if (!a) return fail("bad gateway");
          c.gateway = *a;
        }
      } else if (w[1] == "dns" && source == "dhcp" && keysAre({"name", "source", "register"}) &&
                 value("register") == "PRIMARY") {
        c.verb = NetshVerb::DnsDhcp;
      } else if (w[1] == "dns" && source == "static" && keysAre({"name", "source", "addr", "register"}) &&
                 value("register") == "PRIMARY") {
        const auto a = *value("addr") == "none" ? std::optional<std::uint32_t>(0) : ParseNetshAddress(*value("addr"));
        if (!a) return fail("bad address");
        c.verb = NetshVerb::DnsStatic;
        c.address = *a;
      } else if (w[1] == "wins" && source == "dhcp" && keysAre({"name", "source"})) {
        c.verb = NetshVerb::WinsDhcp;
      } else if (w[1] == "wins" && source == "static" && keysAre({"name", "source", "addr"}) &&
                 value("addr") == "none") {
        c.verb = NetshVerb::WinsNone;
      } else {
        return fail("unknown form of set");
      }
      parse.commands.push_back(c);
    } else {
      return fail("The following command was not found: " + std::string(line));
    }
    if (end == script.size()) break;
  }
  // Checked only after the last line, so this error carries the number of the last line read and
  // not that of the open pushd.
  if (inContext) return fail("pushd without popd");
  return parse;
}

}  // namespace plat::net
