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

constexpr std::string_view kBundleSignature = "SHXLANG 1";
constexpr std::string_view kOwnResourceType = "SHXLANG";
constexpr std::string_view kOwnResourceName = "FRENCH";
constexpr std::string_view kPictureResourceType = "SHXICON";

// The next line of `text` from `pos` (without its line end).
std::string_view NextBundleLine(std::string_view text, std::size_t& pos) {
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
  return ParseVersionQuad(line.substr(0, space), version.data()) &&
         ParseVersionQuad(line.substr(space + 1), version.data() + 4);
}

bool ReadBundleFile(const std::filesystem::path& path, std::string& text, std::string& error) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    error = "not a file";
    return false;
  }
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

}  // namespace

std::unique_ptr<CResourceModule> CResourceModule::LoadOwn() {
  std::unique_ptr<CResourceModule> module(new CResourceModule());
  module->m_bOwn = true;
  module->m_Version = kExtensionVersion;
  const std::optional<std::string> script = plat::LoadNamedResource(kOwnResourceType, kOwnResourceName);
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
  if (!plat::IsValidUtf8(text)) {
    error = "not a language bundle (not UTF-8 text)";
    return nullptr;
  }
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
  std::vector<plat::ScriptEntry> entries;
  plat::ScriptError scriptError;
  if (!plat::ParseResourceScript(text.substr(pos), entries, scriptError)) {
    error = "line " + std::to_string(scriptError.line + 2) + ": " + scriptError.message;
    return nullptr;
  }
  for (plat::ScriptEntry& entry : entries) {
    if (entry.kind != plat::ResourceKind::String) {
      error = "line " + std::to_string(entry.line + 2) + ": a language bundle holds texts only";
      return nullptr;
    }
    module->m_Strings[entry.id] = std::move(entry.text);
  }
  return module;
}

std::unique_ptr<CResourceModule> CResourceModule::LoadBundle(const std::filesystem::path& path, std::string& error) {
  std::string text;
  if (!ReadBundleFile(path, text, error)) return nullptr;
  std::unique_ptr<CResourceModule> module = ParseBundle(text, error);
  if (module) module->m_Path = path;
  return module;
}

std::optional<std::string> CResourceModule::LoadStringUtf8(std::uint32_t id) const {
  const auto found = m_Strings.find(id);
  if (found == m_Strings.end()) return std::nullopt;
  return found->second;
}

std::optional<std::u16string> CResourceModule::LoadStringW(std::uint32_t id) const {
  const auto found = m_Strings.find(id);
  if (found == m_Strings.end()) return std::nullopt;
  return plat::Utf8ToWide(found->second);
}

std::u16string CResourceModule::StringOrEmpty(std::uint32_t id) const { return LoadStringW(id).value_or(u""); }

std::optional<std::string> CResourceModule::LoadPicture(std::uint32_t id) const {
  if (!m_bOwn) return std::nullopt;
  return plat::LoadNamedResource(kPictureResourceType, "I" + std::to_string(id));
}

bool GetFileVersionNumbers(const std::filesystem::path& path, VersionNumbers& numbers) {
  std::string text;
  std::string error;
  if (!ReadBundleFile(path, text, error)) return false;
  std::string_view view(text);
  if (view.substr(0, 3) == "\xEF\xBB\xBF") view.remove_prefix(3);
  std::size_t pos = 0;
  if (NextBundleLine(view, pos) != kBundleSignature) return false;
  VersionNumbers read{};
  if (!ParseVersionLine(NextBundleLine(view, pos), read)) return false;
  numbers = read;
  return true;
}

bool SameVersion(const VersionNumbers& a, const VersionNumbers& b) { return a == b; }

}  // namespace kvshx
