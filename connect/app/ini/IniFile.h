#pragma once
// The connection manager's reader of INI-style files: the whole file is read
// once into sections of key and value pairs (syntax: IniSyntax.h), then
// looked up from memory. The file stays open, shared for reading, from Open
// to Close, so that no program of the suite replaces it meanwhile. Values
// are ANSI text of the process's page: a file of the Windows programs is
// read as 1252 on a UTF-8 page (platform/text/FileText.h).
//
// Failure modes:
//  - Open fails (false) for an empty path and for a file that cannot be
//    opened or read; the last error says why (2 missing, 5 refused, 32 held
//    by a writer). An empty file opens with no sections.
//  - A damaged file (NUL bytes in it) still opens with what can be read;
//    IsDamaged() says so, so that the caller can say it once and go on with
//    its defaults for what is missing.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "connect/app/ini/IniSection.h"
#include "connect/app/inisyntax/SharedFile.h"

namespace nuvgprs {

class CIniFile {
 public:
  CIniFile() = default;
  explicit CIniFile(std::filesystem::path path) : path_(std::move(path)) {}
  CIniFile(const CIniFile&) = delete;
  CIniFile& operator=(const CIniFile&) = delete;

  void SetPath(std::filesystem::path path) { path_ = std::move(path); }
  [[nodiscard]] const std::filesystem::path& GetPath() const { return path_; }

  // Closes what was open, then reads the file.
  [[nodiscard]] bool Open();
  // Frees the sections and closes the file.
  void Close();

  [[nodiscard]] bool IsOpen() const { return open_; }
  [[nodiscard]] bool IsDamaged() const { return damaged_; }

  // Makes the section of that name current: the current one when its name
  // is exactly that, else the first whose name equals it without regard to
  // case. False, and no current section, when there is none.
  [[nodiscard]] bool SelectSection(std::string_view name);
  [[nodiscard]] const CIniSection* GetCurrentSection() const { return current_; }

  [[nodiscard]] const std::vector<CIniSection>& sections() const { return sections_; }

 private:
  std::filesystem::path path_;
  std::vector<CIniSection> sections_;
  const CIniSection* current_ = nullptr;
  nuvini::SharedFile file_;
  bool open_ = false;
  bool damaged_ = false;
};

}  // namespace nuvgprs
