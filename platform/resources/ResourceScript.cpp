/*
 * Turns the text of a resource script into a list of entries, one per line that is not blank or a
 * comment. ParseResourceScript cuts the script into lines, ParseLine tells the kind from the first
 * word, and LineParser eats the line from the front and notes what went wrong. Entries with an id
 * are checked for repeats by kind and number, named ones by type and name. The first error ends
 * the reading and is reported with its line.
 */
#include "platform/resources/ResourceScript.h"

#include "platform/text/Unicode.h"

#include <map>
#include <utility>

namespace plat {

namespace {

constexpr std::uint32_t kMaxId = 65535;

// rest is a view into the caller's text and shrinks as parts are read, so that text must outlive
// the parser. Methods that return bool set error before returning false, so && chains stop at the
// first problem.
struct LineParser {
  std::string_view rest;
  std::string error;

  void SkipSpaces() {
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  }

  // Also stops at a quote, so 12"text" splits without a space. The result is empty at the end of
  // the line or in front of a quote or blank.
  std::string_view Word() {
    std::size_t n = 0;
    while (n < rest.size() && rest[n] != ' ' && rest[n] != '\t' && rest[n] != '"') ++n;
    std::string_view w = rest.substr(0, n);
    rest.remove_prefix(n);
    return w;
  }

  bool Id(std::string_view word, std::uint32_t& id) {
    if (word.empty()) return Fail("expected a resource id");
    std::uint32_t value = 0;
    for (char c : word) {
      if (c < '0' || c > '9') return Fail("bad resource id \"" + std::string(word) + "\"");
      value = value * 10 + static_cast<std::uint32_t>(c - '0');
      // Checked after each digit: value is at most 65535 before the next step, so the new value
      // stays below 655360 and cannot overflow 32 bits.
      if (value > kMaxId) return Fail("resource id " + std::string(word) + " is above 65535");
    }
    id = value;
    return true;
  }

  // Appends to out, which callers pass empty, and decodes escapes on the way. The text must close
  // on its own line, and only blanks or a # comment may follow.
  bool Quoted(std::string& out) {
    SkipSpaces();
    if (rest.empty() || rest.front() != '"') return Fail("expected a quoted text");
    rest.remove_prefix(1);
    for (;;) {
      if (rest.empty()) return Fail("missing closing quote");
      const char c = rest.front();
      rest.remove_prefix(1);
      if (c == '"') break;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (rest.empty()) return Fail("missing closing quote");
      const char e = rest.front();
      rest.remove_prefix(1);
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        default: return Fail(std::string("unknown escape \\") + e);
      }
    }
    if (!IsValidUtf8(out)) return Fail("text is not UTF-8");
    SkipSpaces();
    if (!rest.empty() && rest.front() != '#') return Fail("unexpected text after the closing quote");
    return true;
  }

  // A named resource's type or name.
  bool Name(std::string& out, const char* what) {
    SkipSpaces();
    std::string_view w = Word();
    if (w.empty()) return Fail(std::string("expected a resource ") + what);
    if (w.size() > 64) return Fail(std::string("resource ") + what + " \"" + std::string(w) + "\" is longer than 64");
    // Only ASCII letters, digits and '_' pass, so a name cannot contain the newline that
    // NamedResourceKey puts between its parts.
    for (char c : w) {
      const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
      if (!ok) return Fail(std::string("bad resource ") + what + " \"" + std::string(w) + "\"");
    }
    out = std::string(w);
    return true;
  }

  bool Fail(std::string message) {
    error = std::move(message);
    return false;
  }
};

bool ParseLine(std::string_view line, ScriptEntry& entry, bool& empty, std::string& error) {
  LineParser p{line, {}};
  p.SkipSpaces();
  empty = p.rest.empty() || p.rest.front() == '#';
  if (empty) return true;

  std::string_view word = p.Word();
  entry.kind = ResourceKind::String;
  if (word == "resource") {
    entry.kind = ResourceKind::Named;
    const bool ok = p.Name(entry.type, "type") && p.Name(entry.name, "name") && p.Quoted(entry.text);
    if (!ok) error = p.error;
    if (ok && entry.text.empty()) {
      error = "empty resource file name";
      return false;
    }
    return ok;
  }
  if (word == "bitmap" || word == "icon") {
    entry.kind = word == "bitmap" ? ResourceKind::Bitmap : ResourceKind::Icon;
    p.SkipSpaces();
    word = p.Word();
  } else if (!word.empty() && (word.front() < '0' || word.front() > '9')) {
    error = "unknown word \"" + std::string(word) + "\" (expected an id, bitmap, icon or resource)";
    return false;
  }
  const bool ok = p.Id(word, entry.id) && p.Quoted(entry.text);
  if (!ok) error = p.error;
  // An empty string resource is allowed; an image needs a file name.
  if (ok && entry.kind != ResourceKind::String && entry.text.empty()) {
    error = "empty image file name";
    return false;
  }
  return ok;
}

}  // namespace

// Folds ASCII letters to upper case, so names that differ only in case collide. The newline after
// each part keeps AB with C ("AB\nC\n") apart from A with BC ("A\nBC\n").
std::string NamedResourceKey(std::string_view type, std::string_view name) {
  std::string key;
  for (std::string_view part : {type, name}) {
    for (char c : part) key += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    key += '\n';
  }
  return key;
}

const char* ResourceKindName(ResourceKind kind) {
  switch (kind) {
    case ResourceKind::String: return "string";
    case ResourceKind::Bitmap: return "bitmap";
    case ResourceKind::Icon: return "icon";
    case ResourceKind::Named: return "resource";
  }
  return "resource";
}

// On false, entries still holds what was read before the bad line. On true, error is not touched.
bool ParseResourceScript(std::string_view script, std::vector<ScriptEntry>& entries, ScriptError& error) {
  entries.clear();
  if (script.substr(0, 3) == "\xEF\xBB\xBF") script.remove_prefix(3);
  // The kind is part of the key, so string 5 and bitmap 5 can stand side by side; the mapped value
  // is the line of the first one, for the message.
  std::map<std::pair<ResourceKind, std::uint32_t>, int> seen;
  std::map<std::string, int> seenNamed;
  int lineNo = 0;
  while (!script.empty() || lineNo == 0) {
    ++lineNo;
    const std::size_t end = script.find('\n');
    // Without a newline, end is npos and substr takes all that is left, so the last line needs no
    // line end.
    std::string_view line = script.substr(0, end);
    script.remove_prefix(end == std::string_view::npos ? script.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    ScriptEntry entry;
    bool empty = false;
    std::string message;
    if (!ParseLine(line, entry, empty, message)) {
      error = {lineNo, message};
      return false;
    }
    if (empty) continue;
    entry.line = lineNo;
    if (entry.kind == ResourceKind::Named) {
      const std::string key = NamedResourceKey(entry.type, entry.name);
      auto [it, fresh] = seenNamed.emplace(key, lineNo);
      if (!fresh) {
        error = {lineNo, "resource " + entry.type + " " + entry.name + " is already given on line " +
                             std::to_string(it->second)};
        return false;
      }
      entries.push_back(std::move(entry));
      continue;
    }
    auto [it, fresh] = seen.emplace(std::make_pair(entry.kind, entry.id), lineNo);
    if (!fresh) {
      error = {lineNo, std::string(ResourceKindName(entry.kind)) + " id " + std::to_string(entry.id) +
                           " is already given on line " + std::to_string(it->second)};
      return false;
    }
    entries.push_back(std::move(entry));
  }
  return true;
}

}  // namespace plat
