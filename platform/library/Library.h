#pragma once
// A shared library loaded at run time and its entries looked up by name: the
// optional libraries of the suite (the port-exclusion library named by
// TolviPath, the zip and mail libraries, in-process COM servers).
//
// Libraries load by full path only. A bare or relative name is refused
// before anything is searched: neither the current folder nor the library
// search path is ever looked in, so no library can be planted under the
// name of one we want. The file and every folder on its way must be
// trusted (TrustedPath.h): belonging to root or the user, writable by
// nobody else.
//
// The handle owns the loaded library and unloads it when it goes away or
// loads another. Failures return false / nullptr, keep the Win32 number and
// a text (the refusal's reason, or the loader's own message) for the trace,
// and also leave the number as the thread's last error:
//   5    refused: not a full path, not a file, or others can change it
//   126  the file, or a library it needs, is not there
//   193  the file is no shared library
//   127  no entry of that name
//   6    no library loaded
#include <filesystem>
#include <string>

#include "platform/core/Errors.h"

namespace plat {

class Library {
 public:
  Library() = default;
  ~Library();
  Library(Library&& other) noexcept;
  Library& operator=(Library&& other) noexcept;
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  // Unloads the library held before, then loads `fullPath`.
  [[nodiscard]] bool Load(const std::filesystem::path& fullPath);

  // The address of the entry, or nullptr.
  [[nodiscard]] void* Entry(const char* name);

  // The entry as a function pointer type, e.g. EntryAs<BOOL (*)(int)>("IsPortExcluded").
  template <typename Function>
  [[nodiscard]] Function EntryAs(const char* name) {
    return reinterpret_cast<Function>(Entry(name));
  }

  // Unloads; false when none was loaded or the loader refused.
  bool Free();

  [[nodiscard]] bool IsLoaded() const noexcept { return handle_ != nullptr; }
  // The file loaded (symbolic links resolved); empty when none is.
  [[nodiscard]] const std::filesystem::path& path() const noexcept { return path_; }
  [[nodiscard]] ErrorCode error() const noexcept { return error_; }
  [[nodiscard]] const std::string& errorText() const noexcept { return errorText_; }

 private:
  bool Fail(ErrorCode code, std::string text);

  void* handle_ = nullptr;
  std::filesystem::path path_;
  ErrorCode error_ = err::Success;
  std::string errorText_;
};

}  // namespace plat
