/*
 * Turns INF text into sections of lines and answers lookups on them. Parse takes one physical line
 * at a time: it drops the comment, trims, joins continued lines, then treats the result as a
 * section header or as an entry of the current section. Load only reads the bytes and hands them
 * to Parse. The lookups scan in file order and ignore case, and Section is the base on which Find,
 * StringValue and Expand rest. The pointers they return point into the InfFile and last no longer
 * than it does.
 */
#include "platform/setup/InfFile.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/text/StringUtil.h"

namespace plat {
namespace {

// A carriage return is dropped at the end only, which lets files with CRLF line ends parse like
// those with LF.
std::string TrimInfBlanks(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r')) --end;
  return std::string(text.substr(begin, end - begin));
}

bool SameInfText(std::string_view a, std::string_view b) { return plat::AsciiCompareNoCase(a, b) == 0; }

// Drops a comment outside quotes; false when a quote stays open.
bool StripInfComment(std::string_view line, std::string* out) {
  bool quoted = false;
  out->clear();
  for (const char c : line) {
    // A doubled quote flips the state twice, so "" inside a quoted value leaves it quoted.
    if (c == '"') quoted = !quoted;
    if (c == ';' && !quoted) break;
    out->push_back(c);
  }
  return !quoted;
}

// Splits at `separator` outside quotes (the first one only when `once`).
std::vector<std::string> SplitInfOutsideQuotes(std::string_view text, char separator, bool once) {
  // There is always at least one part, even for empty text. With `once`, a=b=c splits at '=' into
  // "a" and "b=c"; without it, into three.
  std::vector<std::string> parts;
  std::string current;
  bool quoted = false;
  bool split = false;
  for (const char c : text) {
    if (c == '"') quoted = !quoted;
    if (c == separator && !quoted && !(once && split)) {
      parts.push_back(current);
      current.clear();
      split = true;
      continue;
    }
    current.push_back(c);
  }
  parts.push_back(current);
  return parts;
}

std::string UnquoteInfValue(const std::string& value) {
  const std::string trimmed = TrimInfBlanks(value);
  // Quotes are removed only as a pair around the whole value, and a lone quote character stays as
  // it is.
  if (trimmed.size() < 2 || trimmed.front() != '"' || trimmed.back() != '"') return trimmed;
  std::string out;
  const std::string_view inner(trimmed.data() + 1, trimmed.size() - 2);
  for (std::size_t i = 0; i < inner.size(); ++i) {
    out.push_back(inner[i]);
    // Skips the second quote of a doubled pair: the inner text a""b becomes a"b.
    if (inner[i] == '"' && i + 1 < inner.size() && inner[i + 1] == '"') ++i;
  }
  return out;
}

// Always returns false, so each caller's test of it leads to the return of an empty result,
// whether or not the error text is wanted.
bool InfFail(std::string* error, std::size_t line, const std::string& what) {
  if (error != nullptr) *error = "line " + std::to_string(line) + ": " + what;
  return false;
}

}  // namespace

std::optional<InfFile> InfFile::Parse(std::string_view text, std::string* error) {
  if (text.size() > kMaxSize) {
    if (error != nullptr) *error = "the file is larger than 4 MB";
    return std::nullopt;
  }
  if (text.find('\0') != std::string_view::npos) {
    if (error != nullptr) *error = "the file holds a NUL byte";
    return std::nullopt;
  }
  // A UTF-8 byte order mark is not part of the first line.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  InfFile inf;
  InfSection* current = nullptr;
  std::size_t number = 0;
  std::size_t start = 0;
  std::string pending;
  std::size_t pendingLine = 0;
  // With <= the loop also runs once for empty text and once for the empty piece after a final
  // newline; `last` ends it.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view physical = text.substr(start, end - start);
    ++number;
    const bool last = end >= text.size();
    start = end + 1;
    std::string line;
    if (!StripInfComment(physical, &line)) {
      if (!InfFail(error, number, "a quote is left open")) return std::nullopt;
    }
    std::string trimmed = TrimInfBlanks(line);
    // For a continued line this keeps the number of its first physical line, which is the one
    // entries and later errors report.
    if (pending.empty()) pendingLine = number;
    // A line ending in a backslash goes on on the next one.
    if (!trimmed.empty() && trimmed.back() == '\\' && !last) {
      // Only the backslash goes, so blanks before it stay, while those leading the next line are
      // trimmed: "a = b, \" followed by "  c" joins to "a = b, c". Quotes were checked per
      // physical line above, so a quoted value cannot run across the join.
      trimmed.pop_back();
      pending += trimmed;
      continue;
    }
    trimmed = pending + trimmed;
    pending.clear();
    if (trimmed.empty()) {
      if (last) break;
      continue;
    }
    if (trimmed.front() == '[') {
      const std::size_t close = trimmed.find(']');
      if (close == std::string::npos) {
        if (!InfFail(error, pendingLine, "a section header without ']'")) return std::nullopt;
      }
      if (!TrimInfBlanks(std::string_view(trimmed).substr(close + 1)).empty()) {
        if (!InfFail(error, pendingLine, "text after a section header")) return std::nullopt;
      }
      const std::string name = TrimInfBlanks(std::string_view(trimmed).substr(1, close - 1));
      current = nullptr;
      for (InfSection& section : inf.sections_) {
        // A repeated section name carries on with the section already stored, so its lines are
        // added to the earlier ones.
        if (SameInfText(section.name, name)) current = &section;
      }
      if (current == nullptr) {
        inf.sections_.push_back(InfSection{name, {}});
        // Taken again after push_back, which may move the sections and leave older pointers
        // dangling. `current` must not be kept across another push_back.
        current = &inf.sections_.back();
      }
    } else if (current != nullptr) {
      InfLine entry;
      entry.lineNumber = pendingLine;
      const std::vector<std::string> halves = SplitInfOutsideQuotes(trimmed, '=', true);
      if (halves.size() == 2) {
        entry.key = UnquoteInfValue(halves[0]);
        if (entry.key.empty()) {
          if (!InfFail(error, pendingLine, "a line with an empty key")) return std::nullopt;
        }
        entry.rawValue = TrimInfBlanks(halves[1]);
      } else {
        // A line without '=' has an empty key, which is how AddReg lines are told from "key =
        // value" lines later on.
        entry.rawValue = trimmed;
      }
      // "key =" still yields one value, an empty string, because the split returns at least one
      // part.
      for (const std::string& value : SplitInfOutsideQuotes(entry.rawValue, ',', false)) {
        entry.values.push_back(UnquoteInfValue(value));
      }
      current->lines.push_back(std::move(entry));
    }
    if (last) break;
  }
  return inf;
}

std::optional<InfFile> InfFile::Load(const std::filesystem::path& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error != nullptr) *error = "cannot read " + path.string();
    return std::nullopt;
  }
  std::string text;
  char buffer[65536];
  // The last block is usually short: read then fails, but gcount still tells how many bytes
  // arrived.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
    // Stops just past the limit instead of reading a huge file to its end; Parse then refuses the
    // text for its size.
    if (text.size() > kMaxSize) break;
  }
  return Parse(text, error);
}

const InfSection* InfFile::Section(std::string_view name) const {
  for (const InfSection& section : sections_) {
    if (SameInfText(section.name, name)) return &section;
  }
  return nullptr;
}

const InfLine* InfFile::Find(std::string_view section, std::string_view key) const {
  const InfSection* found = Section(section);
  if (found == nullptr) return nullptr;
  for (const InfLine& line : found->lines) {
    if (SameInfText(line.key, key)) return &line;
  }
  return nullptr;
}

// Uses the first value only; a text with commas must be quoted in the file to come back whole.
const std::string* InfFile::StringValue(std::string_view key) const {
  const InfLine* line = Find("Strings", key);
  return line == nullptr || line->values.empty() ? nullptr : &line->values.front();
}

const std::string* InfFile::StringKeyOf(std::string_view value) const {
  const InfSection* strings = Section("Strings");
  if (strings == nullptr) return nullptr;
  for (const InfLine& line : strings->lines) {
    if (!line.key.empty() && !line.values.empty() && SameInfText(line.values.front(), value)) return &line.key;
  }
  return nullptr;
}

std::string InfFile::Expand(std::string_view value) const {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '%') {
      out.push_back(value[i]);
      continue;
    }
    const std::size_t close = value.find('%', i + 1);
    if (close == std::string_view::npos) {
      // A '%' without a partner is kept with everything after it.
      out.append(value.substr(i));
      break;
    }
    const std::string_view token = value.substr(i + 1, close - i - 1);
    if (token.empty()) {
      out.push_back('%');
    } else if (const std::string* text = StringValue(token)) {
      out += *text;
    } else {
      out.append(value.substr(i, close - i + 1));
    }
    i = close;
  }
  return out;
}

// The value comes as written, without expanding %key% tokens.
std::string InfFile::ClassName() const {
  const InfLine* line = Find("Version", "Class");
  return line == nullptr || line->values.empty() ? std::string() : line->values.front();
}

std::string InfFile::ClassGuid() const {
  const InfLine* line = Find("Version", "ClassGUID");
  return line == nullptr || line->values.empty() ? std::string() : line->values.front();
}

}  // namespace plat
