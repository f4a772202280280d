/*
 * Loads a shared library, looks up its entries and unloads it, one library per object at a time.
 * Load has the path checked and resolved, opens the resolved file and keeps the handle that Entry
 * and Free then need. Failures are recorded through Fail; a later success in Entry or Free leaves
 * the old error standing, and a successful Load clears it.
 */
#include "platform/library/Library.h"

#include <dlfcn.h>

#include <fstream>
#include <utility>

#include "platform/library/TrustedPath.h"

namespace plat {

namespace fs = std::filesystem;

namespace {

std::string LoaderError(const char* fallback) {
  const char* text = ::dlerror();
  return text ? std::string(text) : std::string(fallback);
}

// Tells the two load failures apart: an ELF file that will not load is reported as ModNotFound,
// anything else as BadExeFormat. A file shorter than four bytes fails the read and counts as not
// ELF.
bool IsElf(const fs::path& path) {
  char magic[4] = {};
  std::ifstream in(path, std::ios::binary);
  return in.read(magic, sizeof magic) && magic[0] == '\x7f' && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F';
}

}  // namespace

Library::~Library() {
  if (handle_) ::dlclose(handle_);
}

Library::Library(Library&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      path_(std::move(other.path_)),
      error_(other.error_),
      errorText_(std::move(other.errorText_)) {
  // A moved-from path has no specified value, so it is emptied to match the null handle.
  other.path_.clear();
}

Library& Library::operator=(Library&& other) noexcept {
  if (this != &other) {
    if (handle_) ::dlclose(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
    path_ = std::move(other.path_);
    other.path_.clear();
    error_ = other.error_;
    errorText_ = std::move(other.errorText_);
  }
  return *this;
}

bool Library::Fail(ErrorCode code, std::string text) {
  error_ = code;
  errorText_ = std::move(text);
  SetLastError(code);
  return false;
}

bool Library::Load(const fs::path& fullPath) {
  // The old library goes before the new path is checked, so a failed Load leaves none loaded.
  if (handle_) Free();
  fs::path resolved;
  std::string why;
  if (const ErrorCode code = CheckTrustedCodePath(fullPath, resolved, why); code != err::Success) {
    return Fail(code, std::move(why));
  }
  // Resolved and checked: every part of this path is out of others' reach,
  // so the file opened is the file checked.
  void* handle = ::dlopen(resolved.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    std::string text = LoaderError("cannot load");
    return Fail(IsElf(resolved) ? err::ModNotFound : err::BadExeFormat, std::move(text));
  }
  handle_ = handle;
  path_ = std::move(resolved);
  error_ = err::Success;
  errorText_.clear();
  return true;
}

void* Library::Entry(const char* name) {
  if (!handle_) {
    Fail(err::InvalidHandle, "no library loaded");
    return nullptr;
  }
  ::dlerror();
  void* address = ::dlsym(handle_, name);
  // A symbol's address can be null, so failure is read from dlerror, which was cleared just before
  // the lookup.
  if (const char* text = ::dlerror()) {
    Fail(err::ProcNotFound, text);
    return nullptr;
  }
  if (!address) Fail(err::ProcNotFound, std::string(name) + " has no address");
  return address;
}

bool Library::Free() {
  if (!handle_) return Fail(err::InvalidHandle, "no library loaded");
  // The handle is dropped even if dlclose fails, so it is never closed twice.
  const int rc = ::dlclose(std::exchange(handle_, nullptr));
  path_.clear();
  if (rc != 0) return Fail(err::GenFailure, LoaderError("cannot unload"));
  return true;
}

}  // namespace plat
