#pragma once
// A whole file mapped read-only into memory, with a cursor, a byte-pattern
// search and line stepping, for the media checks that look into a file and
// for the phone sound codec, which converts a whole file image. It lives on
// the caller's stack for one check or one conversion.
//
// Only an existing file is opened: a missing path leaves the reader not open
// and creates nothing (LastError() 2 or 3). An empty file cannot be mapped
// and leaves the reader not open, as does a folder, a named pipe or a device
// (5) or a file of 4 GiB or more (223). A reader that is not open answers as an empty file: no match,
// always at a line end.
//
// The view shows the file as it is on disk while mapped. A file that grows
// keeps the size it had when it was opened; a file that is replaced (written
// to a new name and renamed over the old one) keeps its old bytes in the
// view. A file cut short by another program does not end the process: the
// lost part reads as zeros from then on and ReadFailed() turns true, so a
// caller can tell the result came from a damaged read.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace kvshx {

class CMappedFileReader {
 public:
  explicit CMappedFileReader(std::u16string_view path);
  explicit CMappedFileReader(const std::filesystem::path& path);
  virtual ~CMappedFileReader();
  CMappedFileReader(const CMappedFileReader&) = delete;
  CMappedFileReader& operator=(const CMappedFileReader&) = delete;

  [[nodiscard]] bool IsOpen() const noexcept { return open_; }

  // The view: its first byte, its size, and the cursor inside it.
  [[nodiscard]] const std::uint8_t* Base() const noexcept { return base_; }
  [[nodiscard]] std::uint32_t Size() const noexcept { return size_; }
  [[nodiscard]] const std::uint8_t* Cursor() const noexcept { return cursor_; }
  // The open file's descriptor (-1 when none).
  [[nodiscard]] int File() const noexcept { return file_; }

  // Moves the cursor to a byte of the view; a pointer outside it is refused
  // (false) and the cursor stays.
  [[nodiscard]] bool SetCursor(const std::uint8_t* position) noexcept;
  // One byte on, unless the cursor is on the file's last byte.
  void Advance() noexcept;
  // True on the file's last byte or on a line feed (10).
  [[nodiscard]] bool AtLineEnd() const noexcept;
  // The first occurrence of the NUL-terminated pattern (the NUL not part of
  // it) anywhere in the file, whatever the cursor, or null. ignoreCase
  // compares the letters A-Z without regard to case. The cursor stays.
  [[nodiscard]] const std::uint8_t* Find(const char* pattern, bool ignoreCase) const noexcept;

  // For a caller about to read the whole view front to back (a scan for
  // tags): the system reads ahead instead of one page per fault.
  void ExpectSequentialRead() noexcept;

  // True once part of the view could not be read from the file (cut short
  // while mapped, or a read error of the disk): those bytes read as zeros.
  [[nodiscard]] bool ReadFailed() const noexcept;

 private:
  void Open(const std::filesystem::path& path);

  bool open_ = false;
  const std::uint8_t* cursor_ = nullptr;
  const std::uint8_t* base_ = nullptr;
  void* view_ = nullptr;      // what mmap gave, unmapped at destruction
  std::size_t viewLength_ = 0;
  int guardSlot_ = -1;
  int file_ = -1;
  std::uint32_t size_ = 0;
};

}  // namespace kvshx
