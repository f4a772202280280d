/*
 * Writes address-list entries as vCard files that a copy or drag can hand out. For each selected
 * entry the code picks the vCard text and a name, then creates a new file in the exchange folder
 * and collects its path. A contact is written once however many of its numbers are selected.
 */
#include "phonemanager/data/exchange/ExchangeFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "phonemanager/data/contacts/Contact.h"
#include "phonemanager/data/contacts/ContactNumber.h"
#include "phonemanager/data/versit/CalendarVCalendar.h"
#include "platform/files/TempNames.h"
#include "platform/files/UniqueFd.h"
#include "platform/text/Conversion.h"
#include "platform/text/Format.h"

namespace dravinsel {

namespace {

// Far beyond any selection; only a folder full of names stops the search.
constexpr int kMaxExchangeSuffix = 1'000'000;

// write may take only part of the text, so the loop drops what was written and goes on with the
// rest; an interrupted call is simply repeated.
bool WriteExchangeBytes(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::filesystem::path ExchangeFolder(std::string_view subfolder) {
  const std::filesystem::path temp = plat::TempFolderPath();
  // A name that could lead out of the temporary folder is refused. The explicit length 2 keeps the
  // NUL in the searched set, which a plain literal would lose.
  if (subfolder.empty() || subfolder == "." || subfolder == ".." ||
      subfolder.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) {
    return temp;
  }
  const std::filesystem::path folder = temp / std::string(subfolder);
  if (::mkdir(folder.c_str(), 0700) == 0) return folder;
  struct stat st {};
  // errno is read first, before lstat can overwrite it. lstat does not follow a link, so a link to
  // a folder fails the directory test.
  if (errno == EEXIST && ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()) {
    return folder;
  }
  return temp;
}

std::optional<std::filesystem::path> WriteExchangeFile(const std::filesystem::path& folder,
                                                       std::string_view nameSource, std::string_view extension,
                                                       std::string_view text) {
  // File names are UTF-8 here; the name's bytes are ANSI.
  const std::string base = plat::AnsiToUtf8(CCalendarVCalendar::VcsBaseName(nameSource));
  const std::string ext(extension);
  constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  // O_EXCL makes the open itself the test for a free name, with no gap between checking and
  // creating. If "Ann.vcf" exists, "Ann_1.vcf" is tried next. Only EEXIST moves on to another
  // number; other errors would recur with each name.
  for (int n = 0; n <= kMaxExchangeSuffix; ++n) {
    const std::filesystem::path path = folder / (n == 0 ? base + ext : plat::Format("%s_%d", base, n) + ext);
    plat::UniqueFd fd(::open(path.c_str(), kFlags, 0600));
    if (!fd) {
      if (errno == EEXIST) continue;
      return std::nullopt;
    }
    if (!WriteExchangeBytes(fd.get(), text)) {
      ::unlink(path.c_str());
      return std::nullopt;
    }
    return path;
  }
  return std::nullopt;
}

std::string ExchangeNameSource(const CContactNumber& entry) {
  const CContact* owner = entry.GetOwner();
  if (owner != nullptr && !owner->IsUnnamedGroup()) {
    for (const std::string* text : {&owner->GetFullName(), &owner->GetCompany(), &owner->GetEmail()}) {
      if (!text->empty()) return *text;
    }
    // A named contact without any of the three texts gives an empty source; the entry's own name
    // and number are not used instead.
    return {};
  }
  return entry.GetName().empty() ? entry.GetNumber() : entry.GetName();
}

std::vector<std::filesystem::path> WriteContactExchangeFiles(const std::vector<CContactNumber*>& entries,
                                                             std::string_view subfolder) {
  const std::filesystem::path folder = ExchangeFolder(subfolder);
  std::vector<std::filesystem::path> paths;
  std::set<const CContact*> written;
  for (CContactNumber* entry : entries) {
    if (entry == nullptr) continue;
    const CContact* owner = entry->GetOwner();
    std::string text;
    if (owner != nullptr && !owner->IsUnnamedGroup()) {
      // Marked before the file is written, so a contact whose write fails is not tried again for
      // its next selected number.
      if (!written.insert(owner).second) continue;
      text = owner->GetVCard(NumberSelection::SelectedOnly);
    } else {
      text = entry->GetVCardText();
    }
    if (auto path = WriteExchangeFile(folder, ExchangeNameSource(*entry), ".vcf", text)) paths.push_back(*path);
  }
  return paths;
}

}  // namespace dravinsel
