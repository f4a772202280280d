/*
 * Turns the text of an AT command line into commands and argument fields. SplitCommandLine
 * normalises the whole line first, so the scan that follows can compare plain upper-case
 * characters and meets no blank outside quotes. It then moves one index through the line, and each
 * branch leaves that index just behind the command it took. ParseArguments works on the args text
 * of a single command, and AtArgument::Number converts one of the resulting fields. No state is
 * kept between calls.
 */
#include "testing/phonesim/AtCommandLine.h"

#include <cctype>
#include <charconv>

namespace nuvtest {
namespace {

bool IsExtendedStart(char c) { return c == '+' || c == '*' || c == '$' || c == '_' || c == '^'; }

// '+' is not among them, so in "+CGMI+CSQ" the name stops at the second '+' and SplitCommandLine
// rejects the line.
bool IsNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '!' || c == '%' || c == '-' || c == '.' || c == '/' ||
         c == ':' || c == '_';
}

char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// Drops blanks outside quotes and upper-cases outside quotes; nullopt for an
// unclosed quote.
std::optional<std::string> Normalise(std::string_view body) {
  std::string out;
  bool inQuotes = false;
  for (char c : body) {
    if (c == '"') inQuotes = !inQuotes;
    if (!inQuotes && c == ' ') continue;
    out.push_back(inQuotes ? c : Upper(c));
  }
  if (inQuotes) return std::nullopt;
  return out;
}

// The end of an extended command's argument text: the first ';' outside quotes.
std::size_t ArgumentsEnd(const std::string& line, std::size_t from) {
  bool inQuotes = false;
  for (std::size_t i = from; i < line.size(); ++i) {
    if (line[i] == '"') inQuotes = !inQuotes;
    if (!inQuotes && line[i] == ';') return i;
  }
  return line.size();
}

std::size_t DigitsEnd(const std::string& line, std::size_t from) {
  while (from < line.size() && std::isdigit(static_cast<unsigned char>(line[from]))) ++from;
  return from;
}

}  // namespace

// The whole text must be one number that fits a long: "12" gives 12, while "12A" leaves a rest and
// gives nullopt. "+5" fails too, since from_chars takes no leading plus.
std::optional<long> AtArgument::Number() const {
  if (!present || quoted || text.empty()) return std::nullopt;
  long value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

std::optional<std::vector<AtCommand>> SplitCommandLine(std::string_view body) {
  const std::optional<std::string> normal = Normalise(body);
  if (!normal) return std::nullopt;
  const std::string& line = *normal;
  std::vector<AtCommand> commands;
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == ';') {
      ++i;
      continue;
    }
    AtCommand cmd;
    if (IsExtendedStart(c)) {
      std::size_t end = i + 1;
      while (end < line.size() && IsNameChar(line[end])) ++end;
      if (end == i + 1) return std::nullopt;
      cmd.name = line.substr(i, end - i);
      // "=?" has to be tried before the plain '=', or "+CPBR=?" would become a set command with
      // the argument "?". With end at the line's size, compare just finds no match.
      if (line.compare(end, 2, "=?") == 0) {
        cmd.form = AtForm::Test;
        end += 2;
      } else if (end < line.size() && line[end] == '?') {
        cmd.form = AtForm::Read;
        ++end;
      } else if (end < line.size() && line[end] == '=') {
        cmd.form = AtForm::Set;
        const std::size_t argsEnd = ArgumentsEnd(line, end + 1);
        // For "+CMGF=0;E1" end is 5 and argsEnd is 7, so args is the one character at 6 and the
        // scan goes on at the ';'.
        cmd.args = line.substr(end + 1, argsEnd - end - 1);
        end = argsEnd;
      }
      // Anything but ';' or the end right behind an extended command belongs to it.
      if (end < line.size() && line[end] != ';') return std::nullopt;
      i = end;
    } else if (c == 'D') {
      const std::size_t semicolon = line.find(';', i + 1);
      // The ';' stays in args because CallCommands::Dial recognises a voice call by it.
      const std::size_t end = semicolon == std::string::npos ? line.size() : semicolon + 1;
      cmd.name.assign(1, 'D');  // (not = "D": g++ 12 warns falsely on that assignment)
      cmd.args = line.substr(i + 1, end - i - 1);
      i = end;
    } else if (c == 'S' && i + 1 < line.size() && std::isdigit(static_cast<unsigned char>(line[i + 1]))) {
      const std::size_t end = DigitsEnd(line, i + 1);
      cmd.name = line.substr(i, end - i);
      i = end;
      if (line.compare(i, 2, "=?") == 0) {
        cmd.form = AtForm::Test;
        i += 2;
      } else if (i < line.size() && line[i] == '?') {
        cmd.form = AtForm::Read;
        ++i;
      } else if (i < line.size() && line[i] == '=') {
        cmd.form = AtForm::Set;
        const std::size_t valueEnd = DigitsEnd(line, i + 1);
        cmd.args = line.substr(i + 1, valueEnd - i - 1);
        i = valueEnd;
      }
    } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '&' || c == '\\' || c == '%') {
      // The name is one letter, or a prefix and one letter, and the digits behind it are the args:
      // "E0V1" gives E "0" and leaves the index on the V.
      std::size_t end = i + 1;
      if (c == '&' || c == '\\' || c == '%') {
        if (end >= line.size() || !std::isalpha(static_cast<unsigned char>(line[end]))) return std::nullopt;
        ++end;
      }
      cmd.name = line.substr(i, end - i);
      const std::size_t digitsEnd = DigitsEnd(line, end);
      cmd.args = line.substr(end, digitsEnd - end);
      i = digitsEnd;
      if (i < line.size() && line[i] == '?') {  // "&C?" style reads of basic settings
        cmd.form = AtForm::Read;
        ++i;
      }
    } else {
      return std::nullopt;
    }
    commands.push_back(std::move(cmd));
  }
  return commands;
}

std::optional<std::vector<AtArgument>> ParseArguments(std::string_view args) {
  std::vector<AtArgument> out;
  if (args.empty()) return out;
  AtArgument current;
  bool inQuotes = false;
  bool afterQuote = false;
  int depth = 0;
  for (char c : args) {
    if (inQuotes) {
      if (c == '"') {
        inQuotes = false;
        afterQuote = true;
      } else {
        current.text.push_back(c);
      }
      continue;
    }
    if (c == '"') {
      if (current.present) return std::nullopt;  // a quote inside a bare token
      current.present = current.quoted = inQuotes = true;
      continue;
    }
    if (c == '(') ++depth;
    if (c == ')') --depth;
    // A comma inside parentheses is ordinary text, so "(1,2),3" gives two arguments, "(1,2)" and
    // "3".
    if (c == ',' && depth <= 0) {
      out.push_back(std::move(current));
      // The new field starts as absent, so "1," ends with a second argument whose present is
      // false. An empty quoted string differs from that: it is present with no text.
      current = AtArgument{};
      afterQuote = false;
      continue;
    }
    if (afterQuote) return std::nullopt;  // text behind a closing quote
    current.present = true;
    current.text.push_back(c);
  }
  if (inQuotes || depth != 0) return std::nullopt;
  out.push_back(std::move(current));
  return out;
}

}  // namespace nuvtest
