#pragma once
// CServiceCentreFile: the service centres the composers offer ("csca.inf",
// section "_SMS_": each key a centre's name, its value the centre's number,
// read up to 31 characters).
//
// Two files: the copy beside the program (its folder is not the user's to
// write) gives the defaults, and the user's own copy in the user's config
// folder holds what the user added; a name in the user's copy replaces the
// default of that name (names compare without regard to case, as INI keys
// do). New centres are always written to the user's copy.
//
// The combo text the user types reads "Name [number]": the name is the text
// before the first "[" (blanks around it dropped), the number the text from
// the "[" on reduced to dial characters. A name that would change the file's
// structure ("=", "[", "]", a line break, a tab, a leading ";") or that is
// empty is refused, and so is a number longer than 31 characters (it would
// not read back whole): nothing is written then.
//
// Failure modes: a missing or unreadable file gives no entries; Store
// returns false when it refuses or the user's copy cannot be written (the
// file stays as it was).
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace dravinsel {

struct ServiceCentre {
  std::string name;
  std::string number;
  friend bool operator==(const ServiceCentre&, const ServiceCentre&) = default;
};

class CServiceCentreFile {
 public:
  static constexpr char kFileName[] = "csca.inf";
  static constexpr char kSection[] = "_SMS_";
  static constexpr std::size_t kMaxNumber = 31;

  CServiceCentreFile(std::filesystem::path defaults, std::filesystem::path user);
  // The program folder's copy and the user's (<user config>/Dravinsel).
  [[nodiscard]] static CServiceCentreFile Standard();

  [[nodiscard]] const std::filesystem::path& UserPath() const { return user_; }
  // Defaults first in their file order, each replaced by the user's entry
  // of the same name, then the user's other entries; empty values skipped.
  [[nodiscard]] std::vector<ServiceCentre> Read() const;
  // Adds or replaces the user's entry.
  bool Store(std::string_view name, std::string_view number);

  // "Name [number]" parsed as the composers read their combo text; both
  // empty without "[".
  [[nodiscard]] static ServiceCentre ParseCentreText(std::string_view text);
  // The combo item of an entry: "%s [%s]".
  [[nodiscard]] static std::string ItemText(const ServiceCentre& centre);
  [[nodiscard]] static bool IsValidName(std::string_view name);

 private:
  std::filesystem::path defaults_;
  std::filesystem::path user_;
};

}  // namespace dravinsel
