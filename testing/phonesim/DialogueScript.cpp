/*
 * Turns the text of a dialogue script into a greeting and a list of steps, and converts bytes to
 * and from the script's escapes. Parse() reads line by line: a '>' line opens a step, and each '<'
 * line adds a chunk to the latest step, or to the greeting while no step exists. The order of
 * lines therefore decides where an answer belongs. The first error ends the parse, and no partial
 * script is returned.
 */
#include "testing/phonesim/DialogueScript.h"

#include <cctype>
#include <cstdio>
#include <sstream>

#include "testing/phonesim/ParseFile.h"
#include "testing/phonesim/PhoneText.h"

namespace nuvtest {
namespace {

// Returns nullopt_t so that a caller can report and leave in one return statement; error may be
// null.
std::nullopt_t Fail(std::string* error, int line, const std::string& why) {
  if (error) *error = "line " + std::to_string(line) + ": " + why;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> Unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out.push_back(text[i]);
      continue;
    }
    // Moves on to the character behind the backslash; a lone backslash at the end of the text is
    // refused.
    if (++i >= text.size()) return std::nullopt;
    switch (text[i]) {
      case 'r': out.push_back('\r'); break;
      case 'n': out.push_back('\n'); break;
      case 't': out.push_back('\t'); break;
      case '\\': out.push_back('\\'); break;
      case '"': out.push_back('"'); break;
      case 'x': {
        // Both digits must be there. For the four characters \x1A, i is 1 at the 'x' and 3 < 4
        // holds; i then becomes 3 and the loop steps past the end.
        const std::optional<std::string> byte = i + 2 < text.size() ? FromHex(text.substr(i + 1, 2)) : std::nullopt;
        if (!byte || byte->size() != 1) return std::nullopt;
        out += *byte;
        i += 2;
        break;
      }
      default: return std::nullopt;
    }
  }
  return out;
}

std::string Escape(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (b < 0x20 || b >= 0x7F) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::optional<DialogueScript> DialogueScript::Parse(std::string_view text, std::string* error) {
  DialogueScript script;
  std::istringstream in{std::string(text)};
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // getline leaves the carriage return of a CRLF script, which would otherwise become part of
    // the expected text or the answer.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '>') {
      // Drops one blank at most, so a second one belongs to the expected text; a bare ">" expects
      // an empty line.
      const std::optional<std::string> expected = Unescape(line.size() > 1 ? std::string_view(line).substr(line[1] == ' ' ? 2 : 1) : "");
      if (!expected) return Fail(error, number, "bad escape");
      script.steps.push_back(Step{*expected, {}, number});
      continue;
    }
    if (line[0] != '<') return Fail(error, number, "a line must start with '>', '<' or '#'");
    std::size_t at = 1;
    std::uint32_t delay = 0;
    if (at < line.size() && line[at] == '+') {
      std::size_t end = ++at;
      while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end]))) ++end;
      // Seven digits at most keep the value within 9999999, so stoul cannot throw and the cast
      // loses nothing.
      if (end == at || end - at > 7) return Fail(error, number, "bad delay");
      delay = static_cast<std::uint32_t>(std::stoul(line.substr(at, end - at)));
      at = end;
    }
    if (at < line.size() && line[at] == ' ') ++at;
    const std::optional<std::string> bytes = Unescape(std::string_view(line).substr(at));
    if (!bytes) return Fail(error, number, "bad escape");
    (script.steps.empty() ? script.greeting : script.steps.back().answer).push_back(Chunk{delay, *bytes});
  }
  if (script.steps.empty() && script.greeting.empty()) return Fail(error, number, "the dialogue is empty");
  return script;
}

std::optional<DialogueScript> DialogueScript::Load(const std::filesystem::path& file, std::string* error) {
  return ParseFile<DialogueScript>(file, error);
}

}  // namespace nuvtest
