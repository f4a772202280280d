#pragma once
// A setup information file (INF) as the device installer reads it: named
// sections of lines, each "key = value[, value...]" or a bare value list.
//
//   std::string error;
//   auto inf = plat::InfFile::Load(path, &error);
//   if (!inf) ... error says where the file is damaged
//   const std::string* name = inf->StringKeyOf("Mobile 115200");   // [Strings] key
//
// The reading: section names in brackets (case-insensitive, blanks around
// them dropped); ';' starts a comment outside double quotes; a line that
// ends with '\' goes on on the next line; "key = values" splits at the first
// '=' outside quotes, values at commas outside quotes; blanks around keys and
// values are dropped, quotes around a value removed ("" inside one is a
// quote). A line before any section is ignored, as the installer does.
//
// A damaged file is refused whole (none, and the reason with its line
// number): a NUL byte, a section header without its ']', text after a
// header's ']', a quote left open at the end of a line, an empty key, or
// more than 4 MB.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

struct InfLine {
  std::string key;                  // empty for a line without '='
  std::string rawValue;             // the text after '=' (or the whole line), comment dropped, trimmed
  std::vector<std::string> values;  // rawValue split at commas, unquoted
  std::size_t lineNumber = 0;
};

struct InfSection {
  std::string name;
  std::vector<InfLine> lines;
};

class InfFile {
 public:
  static constexpr std::size_t kMaxSize = 4u << 20;

  [[nodiscard]] static std::optional<InfFile> Parse(std::string_view text, std::string* error = nullptr);
  [[nodiscard]] static std::optional<InfFile> Load(const std::filesystem::path& path, std::string* error = nullptr);

  // Sections in file order; a name given twice adds to the first one.
  [[nodiscard]] const std::vector<InfSection>& sections() const { return sections_; }
  // Case-insensitive; null when absent.
  [[nodiscard]] const InfSection* Section(std::string_view name) const;
  // The first line of a section with that key (case-insensitive), or null.
  [[nodiscard]] const InfLine* Find(std::string_view section, std::string_view key) const;
  // "[Strings]": the value of a key, and the key whose value is `value`
  // (both case-insensitive; null when none).
  [[nodiscard]] const std::string* StringValue(std::string_view key) const;
  [[nodiscard]] const std::string* StringKeyOf(std::string_view value) const;
  // A value with its %key% tokens replaced from [Strings] ("%%" is '%';
  // an unknown token stays as written).
  [[nodiscard]] std::string Expand(std::string_view value) const;
  // [Version] Class and ClassGUID (empty when missing).
  [[nodiscard]] std::string ClassName() const;
  [[nodiscard]] std::string ClassGuid() const;

 private:
  std::vector<InfSection> sections_;
};

}  // namespace plat
