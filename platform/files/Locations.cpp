/*
 * Turns a location into a folder path, creates the folder and remembers the result for later
 * calls. LocationPath looks in the cache, then has Compute derive the path from the environment,
 * ModeOf choose the permission rule and MakeFolder apply it. The cache is shared by all threads
 * under one mutex. A changed environment variable has no effect on a location already cached until
 * ResetLocations is called.
 */
#include "platform/files/Locations.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

namespace plat {

namespace fs = std::filesystem;

namespace {

// Must equal the number of Location enumerators, because their values index the cache directly.
constexpr std::size_t kLocationCount = 8;

std::mutex g_mutex;
std::array<std::optional<fs::path>, kLocationCount> g_cache;

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

fs::path HomeDir() {
  std::string home = Env("HOME");
  if (home.empty()) throw std::system_error(ENOENT, std::generic_category(), "HOME is not set");
  return home;
}

fs::path XdgDir(const char* var, const char* fallbackUnderHome) {
  std::string v = Env(var);
  // The XDG rules ignore relative values.
  if (!v.empty() && v.front() == '/') return v;
  return HomeDir() / fallbackUnderHome;
}

// The folder of the running executable, or the current folder when the link in /proc cannot be
// read.
fs::path ProgramDir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fs::current_path();
  return exe.parent_path();
}

// Ordinary leaves permissions to the umask, Private demands our ownership and 0700, and Shared
// aims for 01777.
enum class Mode { Ordinary, Private, Shared };

void MakeFolder(const fs::path& dir, Mode mode) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) throw std::system_error(ec, "cannot create " + dir.string());
  if (mode == Mode::Ordinary) return;

  struct stat st {};
  // create_directories accepts a symbolic link to a folder. lstat examines the link itself, so for
  // Private and Shared a link planted under the expected name is refused as not a folder.
  if (lstat(dir.c_str(), &st) != 0) throw std::system_error(errno, std::generic_category(), "cannot stat " + dir.string());
  if (!S_ISDIR(st.st_mode)) throw std::system_error(ENOTDIR, std::generic_category(), dir.string() + " is not a folder");
  if (mode == Mode::Private) {
    // Ownership is tested before the mode, since 0700 on a folder of another user would keep us
    // out, not them.
    if (st.st_uid != geteuid())
      throw std::system_error(EACCES, std::generic_category(), dir.string() + " belongs to another user");
    if ((st.st_mode & 0777) != 0700 && chmod(dir.c_str(), 0700) != 0)
      throw std::system_error(errno, std::generic_category(), "cannot make " + dir.string() + " private");
    return;
  }
  // Shared by every user of the machine: sticky, so nobody removes another's files.
  if ((st.st_mode & 01777) != 01777 && st.st_uid == geteuid()) chmod(dir.c_str(), 01777);
}

// Works out the path only and creates nothing. It may call itself but not LocationPath, whose
// mutex is already held and is not recursive.
fs::path Compute(Location location) {
  const std::string root = Env("NUV_ROOT");
  if (!root.empty()) {
    // A relative root is fixed against the current folder now, so a cached path survives a later
    // change of directory.
    const fs::path r = fs::absolute(root);
    switch (location) {
      case Location::Temp: return r / "tmp";
      case Location::UserData: return r / "user" / "data";
      case Location::UserConfig: return r / "user" / "config";
      case Location::CommonData: return r / "common";
      case Location::MachineConfig: return r / "machine";
      case Location::Install: return r / "install";
      case Location::Runtime: return r / "run";
      case Location::MachineRuntime: return r / "run-global";
    }
  }
  const std::string uid = std::to_string(geteuid());
  switch (location) {
    case Location::Temp: {
      std::string tmp = Env("TMPDIR");
      // For user id 1000 with TMPDIR unset or relative this gives /tmp/nuv-1000.
      return fs::path(tmp.empty() || tmp.front() != '/' ? "/tmp" : tmp) / ("nuv-" + uid);
    }
    case Location::UserData: return XdgDir("XDG_DATA_HOME", ".local/share") / "nuv";
    case Location::UserConfig: return XdgDir("XDG_CONFIG_HOME", ".config") / "nuv";
    case Location::CommonData: return XdgDir("XDG_DATA_HOME", ".local/share") / "nuv" / "common";
    case Location::MachineConfig: {
      std::string m = Env("NUV_MACHINE_DIR");
      if (!m.empty() && m.front() == '/') return m;
      return XdgDir("XDG_CONFIG_HOME", ".config") / "nuv" / "machine";
    }
    case Location::Install: {
      // A program run from a copy elsewhere (the uninstaller's private copy)
      // is told where the suite is installed.
      std::string install = Env("NUV_INSTALL_DIR");
      if (!install.empty() && install.front() == '/') return install;
      // One level above the executable's folder: /opt/suite/bin/tool gives /opt/suite.
      return ProgramDir().parent_path();
    }
    case Location::Runtime: {
      std::string run = Env("XDG_RUNTIME_DIR");
      if (!run.empty() && run.front() == '/') return fs::path(run) / "nuv";
      return Compute(Location::Temp) / "run";
    }
    case Location::MachineRuntime: return "/tmp/nuv-global";
  }
  return {};
}

Mode ModeOf(Location location) {
  switch (location) {
    case Location::Temp:
    case Location::Runtime: return Mode::Private;
    case Location::MachineRuntime: return Mode::Shared;
    default: return Mode::Ordinary;
  }
}

}  // namespace

fs::path LocationPath(Location location) {
  const auto index = static_cast<std::size_t>(location);
  // Held through computing and creating, so two threads cannot set up the same folder at once.
  std::lock_guard lock(g_mutex);
  if (g_cache[index]) return *g_cache[index];
  fs::path dir = Compute(location);
  // With both variables unset, Runtime lies inside Temp. Temp is made and checked as Private
  // first; otherwise create_directories would add it as a mere parent, with default permissions
  // and no ownership check.
  if (location == Location::Runtime && Env("NUV_ROOT").empty() && Env("XDG_RUNTIME_DIR").empty()) {
    MakeFolder(dir.parent_path(), Mode::Private);
  }
  MakeFolder(dir, ModeOf(location));
  // Stored only after MakeFolder succeeded, so a failure that threw is tried again on the next
  // call.
  g_cache[index] = dir;
  return dir;
}

void ResetLocations() {
  std::lock_guard lock(g_mutex);
  for (auto& entry : g_cache) entry.reset();
}

}  // namespace plat
