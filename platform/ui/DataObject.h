#pragma once
// Data handed between programs through the clipboard and drag and drop, in
// the shape the program's code knows: numbered formats, each holding one
// block of bytes (the "global memory" of a format).
//
// Formats. CF_TEXT (1) is plain ANSI text ended by a NUL; CF_HDROP (15) is
// the dropped-file list block (platform/files/DropFileList.h). Any other
// format is registered by name (RegisterClipboardFormat: the same name gives
// the same number in the process, numbers from 0xC000 up) and travels as a
// MIME type. Names the system knows by a standard MIME type use it: the
// vCard and vCalendar formats are "text/x-vcard" and "text/x-vcalendar"
// (and are read from "text/vcard", "text/directory" and "text/calendar"
// too, the types other Linux programs offer). Every other name travels as
// "application/x-nuv-format.<name>" with bytes outside letters, digits, '-',
// '.' and '_' written %XX.
//
// Between programs CF_TEXT is UTF-8 "text/plain" (converted from and to the
// ANSI page) and CF_HDROP is a "text/uri-list" of file URLs (only local
// files named by their whole path are read from one; a relative name, as
// some programs send, or a block that does not parse offers no files).
//
// A DataObject either owns its blocks (what the program puts on the
// clipboard or into a drag) or looks at data another program offers (a
// drop, the clipboard: Qt's QMimeData, valid only while the drop or the
// clipboard's content lasts). GetData never fails loudly: a format that is
// not there, or that cannot be converted, gives std::nullopt.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QMimeData;

namespace plat::ui {

using ClipFormat = std::uint32_t;
using DataBlock = std::vector<std::uint8_t>;

inline constexpr ClipFormat CF_TEXT = 1;
inline constexpr ClipFormat CF_HDROP = 15;

// 0 for an empty name (the Win32 answer). The name's case is kept; names
// are compared without case, as the system compares them.
[[nodiscard]] ClipFormat RegisterClipboardFormat(std::string_view name);
// The registered name, "" for a number nobody registered.
[[nodiscard]] std::string GetClipboardFormatName(ClipFormat format);
// The MIME types a format travels as, the one offered first; none for a
// number nobody registered.
[[nodiscard]] std::vector<std::string> MimeTypesOfFormat(ClipFormat format);

class DataObject {
 public:
  // An empty object that owns its blocks.
  DataObject() = default;
  // A view of data another program (or Qt) holds; null gives an empty view.
  [[nodiscard]] static DataObject View(const QMimeData* mime);

  [[nodiscard]] bool IsDataAvailable(ClipFormat format) const;
  [[nodiscard]] std::optional<DataBlock> GetData(ClipFormat format) const;
  // Owned objects only (a view ignores it).
  void SetData(ClipFormat format, DataBlock block);
  // CF_TEXT from a text (the NUL is added).
  void SetText(std::string_view ansi);
  [[nodiscard]] bool IsView() const { return mime_ != nullptr; }
  [[nodiscard]] bool IsEmpty() const { return mime_ == nullptr && blocks_.empty(); }
  // The formats an owned object holds, in number order.
  [[nodiscard]] std::vector<ClipFormat> Formats() const;

  // A new QMimeData with every block in its MIME form (the caller owns it:
  // the clipboard or a drag takes it).
  [[nodiscard]] QMimeData* ToMimeData() const;

 private:
  const QMimeData* mime_ = nullptr;
  std::map<ClipFormat, DataBlock> blocks_;
};

// The text of a CF_TEXT block up to its first NUL.
[[nodiscard]] std::string TextOfBlock(const DataBlock& block);

}  // namespace plat::ui
