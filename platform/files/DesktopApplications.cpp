/*
 * Answers desktop questions from the files of the XDG folders: which program opens a type, which
 * type a file name has, which entry, program or icon file belongs to a name. The folder lists are
 * rebuilt from the environment on each call, the user's folder first, and searches go through them
 * in that order, so nothing is cached between calls. A default application is found by reading
 * association lists into ids, ids into desktop entries, and an entry's command line into words
 * whose first is looked up on PATH. Absent or unusable files count as having no answer, and the
 * search moves on.
 */
#include "platform/files/DesktopApplications.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace plat {
namespace {

// Files are read whole into memory, so these bound the cost: 1,048,576 bytes for lists and
// entries, 4,194,304 for the generated databases. A larger file is treated as if it were absent.
constexpr std::uintmax_t kMaxListFile = 1u << 20;
constexpr std::uintmax_t kMaxDatabaseFile = 4u << 20;

std::string EnvText(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

// "/a::b:/c" gives /a and /c. For PATH this also means that an empty entry, which a shell takes as
// the current folder, is not searched.
std::vector<std::filesystem::path> SplitFolderList(const std::string& list) {
  std::vector<std::filesystem::path> folders;
  std::size_t start = 0;
  // start may equal the size after a trailing colon; substr then gives an empty part, which is
  // dropped, and the missing next colon ends the loop.
  while (start <= list.size()) {
    const std::size_t colon = list.find(':', start);
    const std::string part = list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    // Relative entries are ignored, as the base directory rules say.
    if (!part.empty() && part.front() == '/') folders.emplace_back(part);
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return folders;
}

// A relative value in the variable is ignored just like an unset one, and the folder below HOME is
// used instead.
std::filesystem::path HomeFolder(const char* variable, const char* below) {
  const std::string value = EnvText(variable);
  if (!value.empty() && value.front() == '/') return value;
  return std::filesystem::path(EnvText("HOME")) / below;
}

// The lines of a text file of at most `limit` bytes; none when it is not there.
std::optional<std::vector<std::string>> ReadLines(const std::filesystem::path& file, std::uintmax_t limit) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  if (ec || size > limit) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    // getline removes only the '\n', so a file with CRLF line ends would otherwise leave '\r' at
    // the end of each value.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string TrimDesktopText(std::string_view text) {
  std::size_t first = 0;
  while (first < text.size() && (text[first] == ' ' || text[first] == '\t')) ++first;
  std::size_t last = text.size();
  while (last > first && (text[last - 1] == ' ' || text[last - 1] == '\t')) --last;
  return std::string(text.substr(first, last - first));
}

// The string escapes of desktop entry values: \s \n \t \r \\.
std::string UnescapeDesktopValue(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // A backslash that ends the value has nothing to escape and is kept.
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    switch (value[++i]) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      default:
        // An unknown escape keeps both characters, so "\x" stays "\x".
        out += '\\';
        out += value[i];
        break;
    }
  }
  return out;
}

// The ids an association file lists for `mimeType`: in the group `group`
// (empty: any group), from the first line that names the type.
std::vector<std::string> ListedAssociations(const std::filesystem::path& file, std::string_view mimeType,
                                            std::string_view group, std::uintmax_t limit) {
  const auto lines = ReadLines(file, limit);
  if (!lines) return {};
  // With no group asked for, lines count from the start of the file, even before a first heading.
  bool inGroup = group.empty();
  for (const std::string& raw : *lines) {
    const std::string line = TrimDesktopText(raw);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      inGroup = group.empty() || line == "[" + std::string(group) + "]";
      continue;
    }
    if (!inGroup) continue;
    const std::size_t equals = line.find('=');
    // The key must equal the type exactly, case included. The first such line decides, even when
    // its list is empty; later lines for the same type are not merged in.
    if (equals == std::string::npos || TrimDesktopText(line.substr(0, equals)) != mimeType) continue;
    std::vector<std::string> ids;
    std::string rest = line.substr(equals + 1);
    std::size_t start = 0;
    // "a.desktop;b.desktop;" gives two ids: the piece after the last semicolon is empty and is
    // dropped.
    while (start <= rest.size()) {
      const std::size_t semicolon = rest.find(';', start);
      std::string id = TrimDesktopText(rest.substr(start, semicolon == std::string::npos ? std::string::npos
                                                                                          : semicolon - start));
      if (!id.empty()) ids.push_back(std::move(id));
      if (semicolon == std::string::npos) break;
      start = semicolon + 1;
    }
    return ids;
  }
  return {};
}

// A file without a [Desktop Entry] heading is no entry at all, while one that has the heading but
// lacks some keys is returned with those fields empty. Keys are compared whole, so a translated
// "Name[de]" does not replace "Name"; if a key is repeated, the last value stays.
std::optional<DesktopEntry> ReadDesktopEntry(const std::filesystem::path& file, std::string id) {
  const auto lines = ReadLines(file, kMaxListFile);
  if (!lines) return std::nullopt;
  DesktopEntry entry;
  entry.id = std::move(id);
  entry.file = file;
  bool inGroup = false;
  bool sawGroup = false;
  for (const std::string& raw : *lines) {
    const std::string line = TrimDesktopText(raw);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      // Other groups, such as those for extra actions, may have their own Name and Exec, which
      // must not overwrite the main ones.
      inGroup = line == "[Desktop Entry]";
      sawGroup = sawGroup || inGroup;
      continue;
    }
    if (!inGroup) continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = TrimDesktopText(line.substr(0, equals));
    // Trimming comes before unescaping, so a leading space written as "\s" survives.
    const std::string value = UnescapeDesktopValue(TrimDesktopText(line.substr(equals + 1)));
    if (key == "Name") entry.name = value;
    else if (key == "Exec") entry.exec = value;
    else if (key == "TryExec") entry.tryExec = value;
    else if (key == "Icon") entry.icon = value;
  }
  if (!sawGroup) return std::nullopt;
  return entry;
}

// Walks both strings once and remembers only the latest star. When a later character fails, that
// star takes in one more character and matching resumes behind it. With "*.gz" and "a.b.gz", the
// first '.' matches but 'g' fails against 'b', so the star grows until it covers "a.b".
bool GlobMatches(std::string_view pattern, std::string_view text) {
  // '*', '?' and '[...]' as fnmatch without flags.
  std::size_t p = 0;
  std::size_t t = 0;
  std::size_t starP = std::string_view::npos;
  std::size_t starT = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starT = t;
      continue;
    }
    bool match = false;
    std::size_t next = p + 1;
    if (p < pattern.size()) {
      if (pattern[p] == '?') {
        match = true;
      } else if (pattern[p] == '[') {
        const std::size_t close = pattern.find(']', p + 1);
        if (close != std::string_view::npos) {
          const std::string_view set = pattern.substr(p + 1, close - p - 1);
          match = set.find(text[t]) != std::string_view::npos;
          next = close + 1;
        } else {
          // A '[' that is never closed stands for itself, and next still moves on by one.
          match = text[t] == '[';
        }
      } else {
        match = pattern[p] == text[t];
      }
    }
    if (match) {
      p = next;
      ++t;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The text is used up; what is left of the pattern may only be stars, which match nothing.
  return p == pattern.size();
}

// Changes only A to Z, whatever the locale, so the bytes of UTF-8 names stay intact.
std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

std::vector<std::filesystem::path> XdgConfigFolders() {
  std::vector<std::filesystem::path> folders{HomeFolder("XDG_CONFIG_HOME", ".config")};
  std::string system = EnvText("XDG_CONFIG_DIRS");
  if (system.empty()) system = "/etc/xdg";
  for (auto& folder : SplitFolderList(system)) folders.push_back(std::move(folder));
  return folders;
}

std::vector<std::filesystem::path> XdgDataFolders() {
  std::vector<std::filesystem::path> folders{HomeFolder("XDG_DATA_HOME", ".local/share")};
  std::string system = EnvText("XDG_DATA_DIRS");
  if (system.empty()) system = "/usr/local/share/:/usr/share/";
  for (auto& folder : SplitFolderList(system)) folders.push_back(std::move(folder));
  return folders;
}

// Returns a desktop id, or empty when nothing names the type. Each mimeapps.list is tried in full
// before the next, so a user's listed program that is not installed gives way to the next id, then
// to the system's lists.
std::string DefaultApplicationFor(std::string_view mimeType) {
  if (mimeType.empty()) return {};
  // The user's and the system's mimeapps.list name programs in order of
  // preference: the first whose entry is there and whose program is found.
  auto firstInstalled = [](const std::vector<std::string>& ids) -> std::string {
    for (const std::string& id : ids) {
      const auto entry = FindDesktopEntry(id);
      if (!entry) continue;
      // TryExec, when given, names the file whose presence shows that the program is installed;
      // otherwise the first word of Exec serves.
      const std::vector<std::string> words = SplitDesktopExec(entry->tryExec.empty() ? entry->exec : entry->tryExec);
      // FindProgramOnPath returns a name containing '/' unchecked, so the executable test is still
      // needed here.
      if (!words.empty() && FindProgramOnPath(words.front()) && IsExecutableFile(*FindProgramOnPath(words.front()))) {
        return id;
      }
    }
    return {};
  };
  std::vector<std::filesystem::path> lists;
  for (const auto& folder : XdgConfigFolders()) lists.push_back(folder / "mimeapps.list");
  for (const auto& folder : XdgDataFolders()) lists.push_back(folder / "applications" / "mimeapps.list");
  for (const auto& list : lists) {
    if (std::string id = firstInstalled(ListedAssociations(list, mimeType, "Default Applications", kMaxListFile));
        !id.empty()) {
      return id;
    }
  }
  // Then the older defaults and the desktop database's cache, as they stand.
  for (const auto& folder : XdgDataFolders()) {
    const std::filesystem::path applications = folder / "applications";
    // Both files of one folder are read before the next folder, so the user's mimeinfo.cache comes
    // before a system defaults.list. The group is left open because the two files use different
    // headings.
    for (const auto& [name, limit] : {std::pair{"defaults.list", kMaxListFile}, std::pair{"mimeinfo.cache", kMaxDatabaseFile}}) {
      const std::vector<std::string> ids = ListedAssociations(applications / name, mimeType, {}, limit);
      if (!ids.empty()) return ids.front();
    }
  }
  return {};
}

std::optional<DesktopEntry> FindDesktopEntry(std::string_view id) {
  // An id is a bare file name; these forms could lead away from the applications folders. The
  // empty id is what DefaultApplicationFor gives when it finds nothing, so its result can be
  // passed straight in.
  if (id.empty() || id.find('/') != std::string_view::npos || id == "." || id == "..") return std::nullopt;
  for (const auto& folder : XdgDataFolders()) {
    const std::filesystem::path applications = folder / "applications";
    // "vendor-app.desktop" may also live as "vendor/app.desktop".
    std::vector<std::filesystem::path> candidates{applications / std::string(id)};
    std::string nested(id);
    for (std::size_t dash = nested.find('-'); dash != std::string::npos; dash = nested.find('-', dash + 1)) {
      // Starts from the unchanged id each time, so each candidate turns one dash into a folder:
      // "a-b-c.desktop" gives "a/b-c.desktop" and "a-b/c.desktop".
      std::string path = nested;
      path[dash] = '/';
      candidates.push_back(applications / path);
    }
    for (const auto& candidate : candidates) {
      if (auto entry = ReadDesktopEntry(candidate, std::string(id))) return entry;
    }
  }
  return std::nullopt;
}

// Looks only at files directly in each applications folder. For /usr/bin/foo, both "foo %U" and
// "/usr/bin/foo" match, but "/opt/foo" does not: a command with a folder must be the same path.
std::optional<DesktopEntry> FindDesktopEntryForProgram(const std::filesystem::path& program) {
  if (program.empty()) return std::nullopt;
  const std::string fileName = program.filename().string();
  for (const auto& folder : XdgDataFolders()) {
    std::error_code ec;
    const std::filesystem::path applications = folder / "applications";
    if (!std::filesystem::is_directory(applications, ec)) continue;
    std::vector<std::filesystem::path> files;
    for (auto it = std::filesystem::directory_iterator(applications, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
      if (it->path().extension() == ".desktop") files.push_back(it->path());
    }
    // Directory order is unspecified; sorting makes the choice between several matching entries
    // repeatable.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
      auto entry = ReadDesktopEntry(file, file.filename().string());
      if (!entry) continue;
      for (const std::string& line : {entry->tryExec, entry->exec}) {
        const std::vector<std::string> words = SplitDesktopExec(line);
        if (words.empty()) continue;
        const std::filesystem::path named(words.front());
        if (named == program || (!named.has_parent_path() && named.filename() == fileName)) return entry;
      }
    }
  }
  return std::nullopt;
}

// Splits a command line into words without running a shell. "app %U --new" gives "app" and
// "--new"; a code inside a word only shortens it, so "--url=%u" becomes "--url=". Words that end
// up empty are removed, including an argument written as "".
std::vector<std::string> SplitDesktopExec(std::string_view exec) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  bool quoted = false;
  for (std::size_t i = 0; i < exec.size(); ++i) {
    const char c = exec[i];
    if (quoted) {
      if (c == '"') {
        quoted = false;
      } else if (c == '\\' && i + 1 < exec.size() &&
                 (exec[i + 1] == '"' || exec[i + 1] == '`' || exec[i + 1] == '$' || exec[i + 1] == '\\')) {
        // Within quotes a backslash escapes only '"', '`', '$' and itself; before anything else it
        // is kept as a plain character.
        word += exec[++i];
      } else {
        word += c;
      }
      continue;
    }
    if (c == ' ' || c == '\t') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
      continue;
    }
    // Set before the quote is looked at, so quoted and plain parts join: a"b c"d is the single
    // word "ab cd".
    inWord = true;
    if (c == '"') {
      quoted = true;
    } else if (c == '%' && i + 1 < exec.size()) {
      // Field codes are dropped; "%%" is a percent sign.
      if (exec[++i] == '%') word += '%';
    } else {
      word += c;
    }
  }
  // An unclosed quote makes the whole line unusable; callers see no words and treat it as no
  // command.
  if (quoted) return {};
  if (inWord && !word.empty()) words.push_back(word);
  // A word that was only a field code leaves nothing.
  words.erase(std::remove(words.begin(), words.end(), std::string()), words.end());
  return words;
}

// Picks the heaviest matching pattern, then the longest: at equal weight "*.tar.gz" beats "*.gz"
// for "x.tar.gz". Weights compete only within one folder, since the first folder with a match ends
// the search. Empty when nothing matches.
std::string MimeTypeOfFileName(std::string_view fileName) {
  if (fileName.empty()) return {};
  // Below zero, so that a pattern of weight 0 can still win.
  int bestWeight = -1;
  std::size_t bestLength = 0;
  std::string best;
  const std::string lower = LowerAscii(fileName);
  for (const auto& folder : XdgDataFolders()) {
    const auto lines = ReadLines(folder / "mime" / "globs2", kMaxDatabaseFile);
    if (!lines) continue;
    for (const std::string& line : *lines) {
      if (line.empty() || line.front() == '#') continue;
      // weight:type:pattern[:flags]
      const std::size_t first = line.find(':');
      const std::size_t second = first == std::string::npos ? std::string::npos : line.find(':', first + 1);
      if (second == std::string::npos) continue;
      const int weight = std::atoi(line.substr(0, first).c_str());
      const std::string type = line.substr(first + 1, second - first - 1);
      std::string pattern = line.substr(second + 1);
      bool caseSensitive = false;
      if (const std::size_t flags = pattern.find(':'); flags != std::string::npos) {
        caseSensitive = pattern.find("cs", flags) != std::string::npos;
        // The flags must go before matching, or they would be taken as part of the glob and
        // counted in its length.
        pattern.erase(flags);
      }
      const bool match = caseSensitive ? GlobMatches(pattern, fileName) : GlobMatches(LowerAscii(pattern), lower);
      if (!match) continue;
      if (weight > bestWeight || (weight == bestWeight && pattern.size() > bestLength)) {
        bestWeight = weight;
        bestLength = pattern.size();
        best = type;
      }
    }
    if (!best.empty()) return best;
  }
  return best;
}

// stat follows links, so a link to a program counts. Folders usually carry the execute bit too,
// which is why a regular file is required first.
bool IsExecutableFile(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  return ::access(path.c_str(), X_OK) == 0;
}

// Gives only the program, without the arguments of its Exec line. Any step that finds nothing ends
// in nullopt.
std::optional<std::filesystem::path> DefaultWebBrowser() {
  const std::optional<DesktopEntry> entry = FindDesktopEntry(DefaultApplicationFor("text/html"));
  if (!entry) return std::nullopt;
  const std::vector<std::string> words = SplitDesktopExec(entry->exec);
  if (words.empty()) return std::nullopt;
  return FindProgramOnPath(words.front());
}

std::optional<std::filesystem::path> FindProgramOnPath(std::string_view program) {
  if (program.empty()) return std::nullopt;
  // A name with a folder part bypasses PATH and is returned without a look at the disk, so a
  // result does not prove that the file exists.
  if (program.find('/') != std::string_view::npos) return std::filesystem::path(program);
  for (const auto& folder : SplitFolderList(EnvText("PATH"))) {
    const std::filesystem::path candidate = folder / std::string(program);
    if (IsExecutableFile(candidate)) return candidate;
  }
  return std::nullopt;
}

// An absolute name is used as it is or not at all. Others are sought by size: for 24 the order is
// 24x24, scalable, 48x48, 32x32, 22x22, then the rest, and the pixmaps folders come last.
std::optional<std::filesystem::path> FindIconFile(std::string_view icon, int size) {
  if (icon.empty()) return std::nullopt;
  std::error_code ec;
  if (icon.front() == '/') {
    if (std::filesystem::is_regular_file(icon, ec)) return std::filesystem::path(icon);
    return std::nullopt;
  }
  if (icon.find('/') != std::string_view::npos || icon == "." || icon == "..") return std::nullopt;
  const std::string name(icon);
  std::vector<std::string> sizes{std::to_string(size) + "x" + std::to_string(size), "scalable"};
  for (int other : {48, 32, 24, 22, 16, 64, 128, 256}) {
    const std::string text = std::to_string(other) + "x" + std::to_string(other);
    // The requested size may be in the fixed list too; it keeps its first place and is not
    // searched twice.
    if (std::find(sizes.begin(), sizes.end(), text) == sizes.end()) sizes.push_back(text);
  }
  const auto folders = XdgDataFolders();
  // Size is the outer loop, so the requested size in a system folder is preferred to another size
  // in the user's own.
  for (const std::string& sizeFolder : sizes) {
    for (const auto& folder : folders) {
      for (const char* extension : {".png", ".svg", ".xpm"}) {
        const std::filesystem::path candidate = folder / "icons" / "hicolor" / sizeFolder / "apps" / (name + extension);
        if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
      }
    }
  }
  for (const auto& folder : folders) {
    for (const char* extension : {".png", ".svg", ".xpm"}) {
      const std::filesystem::path candidate = folder / "pixmaps" / (name + extension);
      if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
    }
  }
  return std::nullopt;
}

}  // namespace plat
