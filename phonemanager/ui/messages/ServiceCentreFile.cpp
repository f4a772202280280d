/*
 * Reads and writes the service centres, name and number pairs kept in one section of two ini
 * files: the program's defaults and the user's own. Read merges the two, with the user's file
 * taking precedence, while Store changes only the user's file and edits it line by line so that
 * its other content survives. ItemText and ParseCentreText convert between a centre and the "name
 * [number]" form.
 */
#include "phonemanager/ui/messages/ServiceCentreFile.h"

#include <algorithm>

#include "connect/app/inisyntax/IniSyntax.h"
#include "phonemanager/data/contacts/ContactNumber.h"
#include "phonemanager/shell/settings/ProgramFolder.h"
#include "platform/files/FileContent.h"
#include "platform/files/Locations.h"
#include "platform/text/CaseMapping.h"

namespace dravinsel {
namespace {

namespace fs = std::filesystem;

// The result is a view into the caller's text, so it must not outlive it; CentreLineKey returns
// such a view too.
std::string_view TrimCentreBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool SameCentreName(std::string_view a, std::string_view b) { return plat::AnsiCompareNoCase(a, b) == 0; }

// The "_SMS_" pairs of a file, in file order (the first of a repeated name).
std::vector<ServiceCentre> ReadCentreSection(const fs::path& path) {
  std::vector<ServiceCentre> out;
  std::string text;
  // A file that cannot be read counts as one without centres, so a missing user file leaves just
  // the defaults.
  if (!plat::ReadWholeFile(path, text)) return out;
  for (const nuvini::IniParsedSection& section : nuvini::ParseIniText(text).sections) {
    if (!SameCentreName(section.name, CServiceCentreFile::kSection)) continue;
    for (const nuvini::IniPair& pair : section.pairs) {
      const bool known = std::any_of(out.begin(), out.end(), [&](const ServiceCentre& c) { return SameCentreName(c.name, pair.key); });
      if (known || pair.key.empty()) continue;
      // An overlong number is cut to kMaxNumber when read, whereas Store refuses it.
      out.push_back({pair.key, pair.value.substr(0, CServiceCentreFile::kMaxNumber)});
    }
  }
  return out;
}

// The key of a key line ("name=value"), blanks trimmed; none for other lines.
std::string_view CentreLineKey(std::string_view line) {
  const std::string_view trimmed = TrimCentreBlanks(line);
  if (trimmed.empty() || trimmed.front() == '[' || trimmed.front() == ';') return {};
  const auto eq = trimmed.find('=');
  return eq == std::string_view::npos ? std::string_view{} : TrimCentreBlanks(trimmed.substr(0, eq));
}

}  // namespace

CServiceCentreFile::CServiceCentreFile(fs::path defaults, fs::path user)
    : defaults_(std::move(defaults)), user_(std::move(user)) {}

CServiceCentreFile CServiceCentreFile::Standard() {
  return CServiceCentreFile(ProgramFilesFolder() / kFileName,
                            plat::LocationPath(plat::Location::UserConfig) / "Dravinsel" / kFileName);
}

std::vector<ServiceCentre> CServiceCentreFile::Read() const {
  std::vector<ServiceCentre> out = ReadCentreSection(defaults_);
  for (const ServiceCentre& own : ReadCentreSection(user_)) {
    auto it = std::find_if(out.begin(), out.end(), [&](const ServiceCentre& c) { return SameCentreName(c.name, own.name); });
    // The user's number replaces the default in place, so the defaults keep their order and new
    // names follow them.
    if (it != out.end()) it->number = own.number;
    else out.push_back(own);
  }
  // Empty numbers are dropped only after the merge. This lets a user line "Home=" hide a default
  // "Home=123": the number is first overwritten with nothing, then the centre is removed.
  out.erase(std::remove_if(out.begin(), out.end(), [](const ServiceCentre& c) { return c.number.empty(); }), out.end());
  return out;
}

bool CServiceCentreFile::IsValidName(std::string_view name) {
  // Names must survive a round trip through the file: keys are trimmed when matched, and a leading
  // ';' would turn the line into a comment.
  if (name.empty() || name != TrimCentreBlanks(name) || name.front() == ';') return false;
  // A '=' would end the key early and a '[' would end the name early in ParseCentreText. The
  // explicit length keeps the null character in the set.
  return name.find_first_of(std::string_view("=[]\r\n\t\0", 8)) == std::string_view::npos;
}

// Splits at the first '[': "Home [123]" gives the name "Home", and the number starts as "[123]"
// before CleanDialString works on it. Without a bracket both parts are empty, even if the text
// holds digits.
ServiceCentre CServiceCentreFile::ParseCentreText(std::string_view text) {
  const auto open = text.find('[');
  if (open == std::string_view::npos) return {};
  ServiceCentre centre;
  centre.name = std::string(TrimCentreBlanks(text.substr(0, open)));
  centre.number = std::string(text.substr(open));
  (void)CleanDialString(centre.number);
  return centre;
}

std::string CServiceCentreFile::ItemText(const ServiceCentre& centre) { return centre.name + " [" + centre.number + "]"; }

bool CServiceCentreFile::Store(std::string_view name, std::string_view number) {
  if (!IsValidName(name) || number.empty() || number.size() > kMaxNumber) return false;
  std::string digits(number);
  // A number that cleaning would alter is refused, so what is stored is exactly what the caller
  // passed.
  if (!CleanDialString(digits) || digits != number) return false;
  std::string text;
  // An existing file that cannot be read stops the store; going on would overwrite it with the new
  // entry alone.
  if (fs::exists(user_) && !plat::ReadWholeFile(user_, text)) return false;
  const std::string entry = std::string(name) + "=" + digits;
  // The lines of the file, each with its own end, edited in place.
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const auto end = text.find('\n', at);
    const std::size_t next = end == std::string::npos ? text.size() : end + 1;
    lines.emplace_back(text.substr(at, next - at));
    at = next;
  }
  bool inSection = false;
  // The line index where a new entry would go; -1 means the section has not been found.
  std::ptrdiff_t insertAt = -1;
  bool done = false;
  for (std::size_t i = 0; i < lines.size() && !done; ++i) {
    std::string_view body = lines[i];
    while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) body.remove_suffix(1);
    const std::string_view trimmed = TrimCentreBlanks(body);
    if (!trimmed.empty() && trimmed.front() == '[') {
      if (inSection) break;  // the section ended
      inSection = SameCentreName(nuvini::SectionNameFromLine(trimmed), kSection);
      if (inSection) insertAt = static_cast<std::ptrdiff_t>(i) + 1;
      continue;
    }
    if (!inSection) continue;
    if (!trimmed.empty()) insertAt = static_cast<std::ptrdiff_t>(i) + 1;
    if (SameCentreName(CentreLineKey(body), name)) {
      lines[i] = entry + "\r\n";
      done = true;
    }
  }
  if (!done) {
    const bool atEnd = insertAt < 0 || insertAt == static_cast<std::ptrdiff_t>(lines.size());
    // Without this line end the new text would run on from the file's last line.
    if (atEnd && !lines.empty() && lines.back().back() != '\n') lines.back() += "\r\n";
    // With no such section, the header is appended and the entry follows it; an empty or absent
    // file takes this path too.
    if (insertAt < 0) {
      lines.push_back(std::string("[") + kSection + "]\r\n");
      insertAt = static_cast<std::ptrdiff_t>(lines.size());
    }
    lines.insert(lines.begin() + insertAt, entry + "\r\n");
  }
  std::string out;
  for (const std::string& line : lines) out += line;
  std::error_code ec;
  // The error code is not examined here; the result of the write below decides whether the store
  // succeeded.
  fs::create_directories(user_.parent_path(), ec);
  return plat::WriteWholeFile(user_, out);
}

}  // namespace dravinsel
