#pragma once
// The phone manager's INI-style text files (export, profile and backup
// files, the phone-book text file, the virtual phone's state, "logo.inf"
// and the other small files): the whole file is kept in memory as a list
// of sections and written back in one piece when it changed. Syntax:
// connect/app/inisyntax/IniSyntax.h; keys are upper-cased, sections keep
// the order they were read or created in.
//
// Open and Close:
//  - Open(false) reads an existing file, shared with other readers.
//  - Open(true) takes the file alone for writing: it clears the file's
//    read-only flag, opens it (creating it when missing) and reads it. When
//    another program holds the file or it may not be opened (errors 2, 5,
//    32, 33, 54, 58, 64) it tries again after 1 second, 3 attempts in all.
//  - Close() of a file opened for writing writes it back when it changed,
//    by replacing the whole file (a crash or a full disk leaves the old file
//    as it was), deletes it when no section is left, and leaves it
//    read-only so that other programs do not change it. Close(true) keeps
//    the file open for writing instead. The destructor closes the file
//    without writing: changes that were not closed are dropped.
//
// Bad input: a file with NUL bytes (damaged, as a crash can leave one) is
// read as far as it can be; IsDamaged() tells the caller to say so once and
// to go on with its defaults for what is missing. Before such a file is
// replaced or deleted, the original is kept beside it as "<name>.damaged"
// (or "<name>.damaged-2" ...), so nothing that was in it is lost.
//
// Failure modes: Open and Close return false with the Win32 error number as
// the last error; WriteString and WriteInt return false when the file is
// not open for writing or the text could not be read back as written (see
// CIniSection); a failed Close leaves the object as it was, so that it can
// be closed again.
#include <cstdint>
#include <filesystem>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "connect/app/inisyntax/SharedFile.h"
#include "phonemanager/data/ini/IniSection.h"

namespace dravinsel {

class CIniFile {
 public:
  static constexpr int kOpenAttempts = 3;
  static constexpr std::uint32_t kRetryDelayMs = 1000;

  explicit CIniFile(std::filesystem::path path);
  ~CIniFile();
  CIniFile(const CIniFile&) = delete;
  CIniFile& operator=(const CIniFile&) = delete;

  [[nodiscard]] const std::filesystem::path& GetPath() const { return path_; }

  [[nodiscard]] bool Open(bool writeMode);
  bool Close(bool keepOpen = false);
  // Drops the sections, closes the file, clears every flag; the file stays
  // as it is on disk.
  void Clear();
  // Clear, then deletes the file (read-only or not).
  bool DeleteFile();

  // Makes a section current: the current one when its name is exactly
  // `name`, else the first whose name equals it without regard to case,
  // else (with `create`, in write mode) a new one appended to the list.
  // False and no current section when there is none. A name holding a CR
  // or LF, or a NUL byte, or an empty name is never created.
  bool SelectSection(std::string_view name, bool create = false);
  [[nodiscard]] const CIniSection* GetCurrentSection() const { return current_; }
  // Removes every section of that name (without regard to case); true when
  // one was there.
  bool RemoveSection(std::string_view name);

  [[nodiscard]] std::string GetString(std::string_view section, std::string_view key, std::string_view defaultValue,
                                      IniLookup lookup = IniLookup::Exact);
  [[nodiscard]] int GetInt(std::string_view section, std::string_view key, int defaultValue);

  // Sets a value (no value, or an empty one, removes the key); the section
  // is created when missing (not for a removal). False for a section the
  // file could not keep (no name; see SelectSection).
  bool WriteString(std::string_view section, std::string_view key, std::optional<std::string_view> value);
  // Writes the number in unsigned 32-bit decimal ("%lu"): -1 is 4294967295.
  bool WriteInt(std::string_view section, std::string_view key, std::int64_t value);

  [[nodiscard]] bool IsLoaded() const { return loaded_; }
  [[nodiscard]] bool IsWritable() const { return writable_; }
  [[nodiscard]] bool IsModified() const { return modified_; }
  [[nodiscard]] bool IsDamaged() const { return damaged_; }
  [[nodiscard]] const std::list<CIniSection>& sections() const { return sections_; }
  // The section of that name without regard to case, the first of a name
  // winning (the one SelectSection selects); nullptr when there is none.
  [[nodiscard]] const CIniSection* FindSection(std::string_view name) const;

  // The whole file as Close writes it.
  [[nodiscard]] std::string GetText() const;

 private:
  class Loader;
  [[nodiscard]] bool OpenForWriting();
  [[nodiscard]] bool Load();
  [[nodiscard]] bool KeepDamagedOriginal();
  CIniSection* FindSection(std::string_view name);
  CIniSection& AddSection(std::string_view line);

  std::filesystem::path path_;
  std::list<CIniSection> sections_;  // stable addresses for current_
  // The first section of each name, so that a file of many sections (a
  // profile of thousands of contacts) is not searched from its start for
  // every one.
  std::unordered_map<std::string, CIniSection*> byName_;
  CIniSection* current_ = nullptr;
  nuvini::SharedFile file_;
  bool writable_ = false;
  bool loaded_ = false;
  bool modified_ = false;
  bool damaged_ = false;
};

}  // namespace dravinsel
