/*
 * Resolves a relative name against a base folder by walking it one name at a time. The text is
 * checked before the file system is touched; then the base is made canonical, and a queue of
 * pending names is consumed while links put their targets back at its front. The finished path is
 * what gets compared with the base.
 */
#include "platform/files/Confinement.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <memory>

namespace plat {

namespace fs = std::filesystem;

namespace {

constexpr int kMaxLinks = 40;

ConfinedPath Refuse(ErrorCode code, std::string reason) {
  SetLastError(code);
  ConfinedPath r;
  r.error = code;
  r.reason = std::move(reason);
  return r;
}

bool IsSeparator(char c, bool backslashToo) { return c == '/' || (backslashToo && c == '\\'); }

// Names between separators; empty names are kept so that they can be refused.
std::deque<std::string> SplitNames(std::string_view text, bool backslashToo) {
  std::deque<std::string> names;
  std::string current;
  for (char c : text) {
    if (IsSeparator(c, backslashToo)) {
      names.push_back(std::move(current));
      current.clear();
    } else {
      current += c;
    }
  }
  names.push_back(std::move(current));
  return names;
}

// Compares whole names, not characters: /data/ab is not inside /data/a. The second test excludes
// the base itself.
bool StrictlyInside(const fs::path& base, const fs::path& p) {
  auto [b, q] = std::mismatch(base.begin(), base.end(), p.begin(), p.end());
  return b == base.end() && q != p.end();
}

bool HasDrive(std::string_view s) {
  return s.size() >= 2 && s[1] == ':' && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'));
}

std::string ReadLink(const fs::path& link) {
  std::string target(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
    if (n < 0) return {};
    // readlink cuts a long target without an error, so a full buffer may hold only part of it;
    // only a shorter result is taken as whole.
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

ConfinedPath CheckText(std::string_view relative) {
  if (relative.empty()) return Refuse(err::InvalidName, "empty path");
  if (relative.find('\0') != std::string_view::npos) return Refuse(err::InvalidName, "NUL byte in path");
  if (IsSeparator(relative.front(), true)) return Refuse(err::InvalidName, "absolute path");
  if (HasDrive(relative)) return Refuse(err::InvalidName, "drive in path");
  for (const std::string& name : SplitNames(relative, true)) {
    if (name.empty()) return Refuse(err::InvalidName, "empty name in path");
  }
  return {};
}

}  // namespace

ConfinedPath ConfineToFolder(const fs::path& base, std::string_view relative) {
  ConfinedPath textCheck = CheckText(relative);
  if (!textCheck) return textCheck;

  // The base's own links are resolved first, because the walk yields a path with its links
  // resolved and the final comparison needs both in the same form.
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(base.c_str(), nullptr), &std::free);
  struct stat st {};
  if (!real || ::stat(real.get(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return Refuse(err::PathNotFound, "base folder " + base.string() + " is missing");
  }
  const fs::path root = real.get();

  std::deque<std::string> pending = SplitNames(relative, true);
  fs::path current = root;
  int links = 0;
  while (!pending.empty()) {
    const std::string name = std::move(pending.front());
    pending.pop_front();
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      // Correct because current has its links resolved: after a link is followed, this is the
      // parent of its target, not of the link. The parent of "/" is "/" itself.
      current = current.parent_path();
      continue;
    }
    const fs::path next = current / name;
    struct stat entry {};
    if (::lstat(next.c_str(), &entry) != 0) {
      // Not there (yet): nothing below it can be a link.
      if (errno != ENOENT && errno != ENOTDIR) return Refuse(err::AccessDenied, next.string() + " can't be checked");
      current = next;
      continue;
    }
    if (!S_ISLNK(entry.st_mode)) {
      current = next;
      continue;
    }
    if (++links > kMaxLinks) return Refuse(err::BadPathname, "too many symbolic links");
    const std::string target = ReadLink(next);
    if (target.empty()) return Refuse(err::AccessDenied, next.string() + " can't be read");
    // A backslash in a link target is an ordinary character to the kernel, so only '/' splits
    // here.
    std::deque<std::string> targetNames = SplitNames(target, false);
    // The target goes before the remaining names: a link to "../b" with "c.jpg" still to come
    // leaves "..", "b", "c.jpg", walked from the folder that holds the link.
    pending.insert(pending.begin(), targetNames.begin(), targetNames.end());
    // An absolute target restarts at the root; the empty name before its first '/' is skipped by
    // the loop.
    if (target.front() == '/') current = "/";
  }

  if (current == root) return Refuse(err::InvalidName, "path names the folder itself");
  if (!StrictlyInside(root, current)) return Refuse(err::AccessDenied, "path leads outside " + root.string());
  ConfinedPath ok;
  ok.path = current;
  return ok;
}

}  // namespace plat
