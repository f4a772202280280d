/*
 * Provides the interface's texts, dialog captions and pictures, either from resources built into
 * the extension or from a language bundle, a UTF-8 text file. A bundle passes from ReadBundleFile
 * to ParseBundle, which checks signature and version, takes the caption lines out itself and gives
 * the rest to the resource script parser. The results land in maps that the lookup methods read,
 * and a missing entry comes back as an empty optional. A faulty bundle gives no module and a
 * reason, while the built-in module is returned even if its script is missing.
 */
#include "kvshx/shell/ResourceModule.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/resources/ResourceScript.h"
#include "platform/resources/ResourceTable.h"
#include "platform/text/Unicode.h"

namespace kvshx {
namespace {

// Compared with the whole first line, so "SHXLANG 10" or a trailing space is refused.
constexpr std::string_view kBundleSignature = "SHXLANG 1";
constexpr std::string_view kOwnResourceType = "SHXLANG";
constexpr std::string_view kOwnResourceName = "FRENCH";
constexpr std::string_view kPictureResourceType = "SHXICON";

// The next line of `text` from `pos` (without its line end).
std::string_view NextBundleLine(std::string_view text, std::size_t& pos) {
  // A last line without a line end is returned too, and pos then stands at the text's size, which
  // ends the caller's loop. A carriage return before the line feed is dropped.
  const std::size_t end = text.find('\n', pos);
  std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
  pos = end == std::string_view::npos ? text.size() : end + 1;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

bool ParseVersionQuad(std::string_view text, std::uint16_t* parts) {
  for (int i = 0; i < 4; ++i) {
    unsigned value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || value > 0xFFFF) return false;
    parts[i] = std::uint16_t(value);
    text.remove_prefix(std::size_t(ptr - text.data()));
    if (i < 3) {
      if (text.empty() || text.front() != '.') return false;
      text.remove_prefix(1);
    }
  }
  return text.empty();
}

bool ParseVersionLine(std::string_view line, VersionNumbers& version) {
  constexpr std::string_view kWord = "version ";
  if (line.substr(0, kWord.size()) != kWord) return false;
  line.remove_prefix(kWord.size());
  const std::size_t space = line.find(' ');
  if (space == std::string_view::npos) return false;
  // The first quad fills elements 0 to 3 and the second 4 to 7. A second space between them would
  // become part of the second quad and fail it.
  return ParseVersionQuad(line.substr(0, space), version.data()) &&
         ParseVersionQuad(line.substr(space + 1), version.data() + 4);
}

bool ReadBundleFile(const std::filesystem::path& path, std::string& text, std::string& error) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    error = "not a file";
    return false;
  }
  // The size is checked before the file is opened, so an oversized one is not read into memory.
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size > kMaxBundleBytes) {
    error = ec ? "cannot be read" : "larger than 1 MiB";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot be opened";
    return false;
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  text = bytes.str();
  return true;
}

constexpr std::string_view kCaptionWord = "dialog";

std::string_view TrimmedStart(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return text;
}

// The next word of `text` (up to a space or a tab), taken off it.
std::string_view NextWord(std::string_view& text) {
  text = TrimmedStart(text);
  std::size_t end = 0;
  while (end < text.size() && text[end] != ' ' && text[end] != '\t') ++end;
  const std::string_view word = text.substr(0, end);
  text.remove_prefix(end);
  return word;
}

// The word must be used up, so "12x" fails. An out-of-range number is still written to value,
// which therefore counts only after a true result.
bool ParseNumber(std::string_view word, long minimum, long maximum, long& value) {
  const auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  return ec == std::errc() && ptr == word.data() + word.size() && value >= minimum && value <= maximum;
}

// The word must end there or be followed by a blank: "dialogs" is left to the script parser, while
// a bare "dialog" counts as a caption line and then fails with its own message.
bool IsCaptionLine(std::string_view line) {
  line = TrimmedStart(line);
  return line.substr(0, kCaptionWord.size()) == kCaptionWord &&
         (line.size() == kCaptionWord.size() || line[kCaptionWord.size()] == ' ' || line[kCaptionWord.size()] == '\t');
}

struct CaptionLine {
  std::uint32_t templateId = 0;
  // Empty for the dialog's title, otherwise the number of the control that the text belongs to.
  std::optional<int> control;
  std::string text;
};

// "dialog <template> <title|control> \"text\"", the text quoted and escaped
// as a string line's; false with the reason when it is not one.
bool ParseCaptionLine(std::string_view line, CaptionLine& caption, std::string& error) {
  (void)NextWord(line);
  long value = 0;
  if (!ParseNumber(NextWord(line), 1, 65535, value)) {
    error = "a caption line names its template by a number from 1 to 65535";
    return false;
  }
  caption.templateId = std::uint32_t(value);
  const std::string_view control = NextWord(line);
  if (control == "title") {
    caption.control.reset();
  } else if (ParseNumber(control, -1, 65535, value)) {
    caption.control = int(value);
  } else {
    error = "a caption line names \"title\" or a control by its number";
    return false;
  }
  // The text as a string line of the resource scripts has it.
  std::vector<plat::ScriptEntry> entries;
  plat::ScriptError scriptError;
  // The dummy id 0 turns the rest into a string line, so quoting and escapes follow the script
  // parser's rules. From "dialog 120 title "OK"" the parser gets "0 "OK"", and the id is dropped.
  if (!plat::ParseResourceScript("0 " + std::string(TrimmedStart(line)), entries, scriptError) || entries.size() != 1) {
    error = scriptError.message.empty() ? "a caption line ends with its quoted text" : scriptError.message;
    return false;
  }
  caption.text = std::move(entries.front().text);
  return true;
}

}  // namespace

std::unique_ptr<CResourceModule> CResourceModule::LoadOwn() {
  std::unique_ptr<CResourceModule> module(new CResourceModule());
  // This flag makes LanguageId answer 1036 and lets LoadPicture look in the extension's resources.
  module->m_bOwn = true;
  module->m_Version = kExtensionVersion;
  const std::optional<std::string> script = plat::LoadNamedResource(kOwnResourceType, kOwnResourceName);
  // A missing or faulty script gives a module without strings, not null, so callers get a usable
  // object and lookups find nothing.
  if (!script) return module;
  std::vector<plat::ScriptEntry> entries;
  plat::ScriptError error;
  if (!plat::ParseResourceScript(*script, entries, error)) return module;
  for (plat::ScriptEntry& entry : entries) {
    if (entry.kind == plat::ResourceKind::String) module->m_Strings[entry.id] = std::move(entry.text);
  }
  return module;
}

std::unique_ptr<CResourceModule> CResourceModule::ParseBundle(std::string_view text, std::string& error) {
  // The whole text is checked before the parsing starts, so the strings and captions kept from it
  // come from valid UTF-8.
  if (!plat::IsValidUtf8(text)) {
    error = "not a language bundle (not UTF-8 text)";
    return nullptr;
  }
  // An optional byte order mark is skipped, as it would otherwise make the signature comparison
  // fail.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::size_t pos = 0;
  if (NextBundleLine(text, pos) != kBundleSignature) {
    error = "not a language bundle (no \"SHXLANG 1\" line)";
    return nullptr;
  }
  std::unique_ptr<CResourceModule> module(new CResourceModule());
  if (!ParseVersionLine(NextBundleLine(text, pos), module->m_Version)) {
    error = "line 2: no version line";
    return nullptr;
  }
  // The caption lines are read here, the rest as a resource script (a
  // caption line left as an empty one, so that the lines keep their numbers).
  std::string script;
  // Counting starts at 3 because the signature and version lines are already consumed; the number
  // serves the error messages.
  for (int line = 3; pos < text.size(); ++line) {
    const std::string_view current = NextBundleLine(text, pos);
    if (!IsCaptionLine(current)) {
      script.append(current).push_back('\n');
      continue;
    }
    script.push_back('\n');
    CaptionLine caption;
    std::string reason;
    if (!ParseCaptionLine(current, caption, reason)) {
      error = "line " + std::to_string(line) + ": " + reason;
      return nullptr;
    }
    // emplace does not replace an existing entry, so its second member tells a repeated caption
    // from a new one. Titles and control texts are kept in separate maps.
    const bool added = caption.control
                           ? module->m_Captions.emplace(std::pair(caption.templateId, *caption.control), caption.text).second
                           : module->m_Titles.emplace(caption.templateId, caption.text).second;
    if (!added) {
      error = "line " + std::to_string(line) + ": the same caption given twice";
      return nullptr;
    }
  }
  std::vector<plat::ScriptEntry> entries;
  plat::ScriptError scriptError;
  if (!plat::ParseResourceScript(script, entries, scriptError)) {
    error = "line " + std::to_string(scriptError.line + 2) + ": " + scriptError.message;
    return nullptr;
  }
  for (plat::ScriptEntry& entry : entries) {
    if (entry.kind != plat::ResourceKind::String) {
      error = "line " + std::to_string(entry.line + 2) + ": a language bundle holds texts only";
      return nullptr;
    }
    // Unlike a caption, a later string with the same id replaces the earlier one here.
    module->m_Strings[entry.id] = std::move(entry.text);
  }
  return module;
}

std::unique_ptr<CResourceModule> CResourceModule::LoadBundle(const std::filesystem::path& path, std::string& error) {
  std::string text;
  if (!ReadBundleFile(path, text, error)) return nullptr;
  std::unique_ptr<CResourceModule> module = ParseBundle(text, error);
  // The path is set after parsing, and LanguageId depends on it: a module straight from
  // ParseBundle has none and reports 0.
  if (module) module->m_Path = path;
  return module;
}

std::uint16_t CResourceModule::LanguageId() const {
  if (m_bOwn) return 1036;
  const std::string stem = m_Path.stem().string();
  // At least one character must follow the prefix, which is taken in all lower or all upper case;
  // "Shx_1031" gives 0.
  if (stem.size() <= 4 || (stem.compare(0, 4, "shx_") != 0 && stem.compare(0, 4, "SHX_") != 0)) return 0;
  unsigned value = 0;
  for (std::size_t i = 4; i < stem.size(); ++i) {
    // Testing the value before the next digit keeps it from overflowing, as 65535 * 10 + 9 still
    // fits. "shx_1031" gives 1031, and "shx_70000" is caught by the range test at the end.
    if (stem[i] < '0' || stem[i] > '9' || value > 0xFFFF) return 0;
    value = value * 10 + unsigned(stem[i] - '0');
  }
  return value <= 0xFFFF ? std::uint16_t(value) : 0;
}

std::optional<std::string> CResourceModule::LoadStringUtf8(std::uint32_t id) const {
  const auto found = m_Strings.find(id);
  if (found == m_Strings.end()) return std::nullopt;
  return found->second;
}

// Strings are stored as UTF-8 and converted at each call. An empty optional means that the id is
// missing, which differs from a present but empty text; StringOrEmpty gives up that difference.
std::optional<std::u16string> CResourceModule::LoadStringW(std::uint32_t id) const {
  const auto found = m_Strings.find(id);
  if (found == m_Strings.end()) return std::nullopt;
  return plat::Utf8ToWide(found->second);
}

std::optional<std::string> CResourceModule::LoadCaption(std::uint32_t templateId, std::optional<int> control) const {
  if (!control) {
    const auto found = m_Titles.find(templateId);
    if (found == m_Titles.end()) return std::nullopt;
    return found->second;
  }
  const auto found = m_Captions.find(std::pair(templateId, *control));
  if (found == m_Captions.end()) return std::nullopt;
  return found->second;
}

std::vector<int> CResourceModule::CaptionedControls(std::uint32_t templateId) const {
  std::vector<int> controls;
  // The map is ordered by template and then control, and -1 is the lowest control number a caption
  // line accepts, so this finds the template's first entry. With (120, -1), (120, 5) and (121, 1)
  // stored, template 120 gives -1 and 5, in ascending order.
  for (auto at = m_Captions.lower_bound(std::pair(templateId, -1)); at != m_Captions.end() && at->first.first == templateId;
       ++at)
    controls.push_back(at->first.second);
  return controls;
}

std::u16string CResourceModule::StringOrEmpty(std::uint32_t id) const { return LoadStringW(id).value_or(u""); }

std::optional<std::string> CResourceModule::LoadPicture(std::uint32_t id) const {
  // Bundles hold texts only, so callers must take pictures from the built-in module. Id 7 is
  // looked up under the name "I7".
  if (!m_bOwn) return std::nullopt;
  return plat::LoadNamedResource(kPictureResourceType, "I" + std::to_string(id));
}

// Reads the file under the same size limit but checks only its first two lines, so a true result
// does not mean that LoadBundle would accept the rest.
bool GetFileVersionNumbers(const std::filesystem::path& path, VersionNumbers& numbers) {
  std::string text;
  std::string error;
  if (!ReadBundleFile(path, text, error)) return false;
  std::string_view view(text);
  if (view.substr(0, 3) == "\xEF\xBB\xBF") view.remove_prefix(3);
  std::size_t pos = 0;
  if (NextBundleLine(view, pos) != kBundleSignature) return false;
  // A local takes the numbers because ParseVersionLine may fail halfway; the caller's copy changes
  // only on success.
  VersionNumbers read{};
  if (!ParseVersionLine(NextBundleLine(view, pos), read)) return false;
  numbers = read;
  return true;
}

bool SameVersion(const VersionNumbers& a, const VersionNumbers& b) { return a == b; }

}  // namespace kvshx
