/*
 * Translates between numbered clipboard formats and Qt's MIME data. An object answers from its own
 * block map or, as a view, from a borrowed QMimeData, and mime_ decides which in each query.
 * Registered names lead from a number to its MIME types, which reading and writing share, so both
 * directions agree. Text and file lists take separate paths because their bytes are converted on
 * the way. The name table is shared by the process and guarded by its own lock.
 */
#include "platform/ui/DataObject.h"

#include <QByteArray>
#include <QList>
#include <QDir>
#include <QMimeData>
#include <QString>
#include <QUrl>
#include <mutex>

#include "platform/files/DropFileList.h"
#include "platform/text/Conversion.h"

namespace plat::ui {

namespace {

constexpr ClipFormat kFirstRegisteredFormat = 0xC000;
constexpr char kTextMime[] = "text/plain";
constexpr char kUriListMime[] = "text/uri-list";

struct RegisteredFormats {
  std::mutex lock;
  // Entries are appended and not removed or reordered, since a format's number is its position
  // here.
  std::vector<std::string> names;  // index + kFirstRegisteredFormat
};

RegisteredFormats& FormatTable() {
  static RegisteredFormats table;
  return table;
}

// Folds the case of ASCII letters and compares other bytes exactly, so the result does not depend
// on the locale.
bool SameFormatName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[i]);
    const auto la = (ca >= 'A' && ca <= 'Z') ? ca + 32 : ca;
    const auto lb = (cb >= 'A' && cb <= 'Z') ? cb + 32 : cb;
    if (la != lb) return false;
  }
  return true;
}

// The names the system knows by standard MIME types.
struct KnownFormatMime {
  const char* name;
  // Reading takes the first of these that the source offers; writing offers the data under each of
  // them.
  std::vector<std::string> mimeTypes;
};

const std::vector<KnownFormatMime>& KnownFormatMimes() {
  static const std::vector<KnownFormatMime> known = {
      {"+//ISBN 1-887687-00-9::versit::PDI//vCard", {"text/x-vcard", "text/vcard", "text/directory"}},
      {"+//ISBN 1-887687-00-9::versit::PDI//vCalendar", {"text/x-vcalendar", "text/calendar"}},
  };
  return known;
}

// "My Format" becomes "application/x-nuv-format.My%20Format". A percent sign in the name is itself
// written %25, so an escaped name cannot be mistaken for a literal one.
std::string GenericFormatMime(std::string_view name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string mime = "application/x-nuv-format.";
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' || u == '.' ||
        u == '_') {
      mime.push_back(c);
    } else {
      mime.push_back('%');
      mime.push_back(kHex[u >> 4]);
      mime.push_back(kHex[u & 15]);
    }
  }
  return mime;
}

DataBlock BlockOfBytes(const QByteArray& bytes) {
  return DataBlock(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                   reinterpret_cast<const std::uint8_t*>(bytes.constData()) + bytes.size());
}

DataBlock TextBlockOf(std::string_view ansi) {
  DataBlock block(ansi.begin(), ansi.end());
  // Even an empty text gives a block of one byte, the NUL.
  block.push_back(0);
  return block;
}

// Text offered as text: Qt's hasText() also counts a list of URLs, which a
// file manager's drag of files is, and those are no text the user wrote.
bool HasPlainText(const QMimeData& mime) {
  return mime.hasFormat(kTextMime) || mime.hasFormat("text/plain;charset=utf-8");
}

}  // namespace

ClipFormat RegisterClipboardFormat(std::string_view name) {
  if (name.empty()) return 0;
  RegisteredFormats& table = FormatTable();
  // One lock covers both the search and the append; otherwise two threads registering the same new
  // name could each add it and get different numbers. The first name gets 0xC000, the second
  // 0xC001.
  std::lock_guard guard(table.lock);
  for (std::size_t i = 0; i < table.names.size(); ++i) {
    if (SameFormatName(table.names[i], name)) return kFirstRegisteredFormat + static_cast<ClipFormat>(i);
  }
  table.names.emplace_back(name);
  return kFirstRegisteredFormat + static_cast<ClipFormat>(table.names.size() - 1);
}

std::string GetClipboardFormatName(ClipFormat format) {
  // Lower numbers must leave here, because the unsigned subtraction below would wrap around.
  if (format < kFirstRegisteredFormat) return {};
  RegisteredFormats& table = FormatTable();
  std::lock_guard guard(table.lock);
  const std::size_t index = format - kFirstRegisteredFormat;
  return index < table.names.size() ? table.names[index] : std::string();
}

std::vector<std::string> MimeTypesOfFormat(ClipFormat format) {
  if (format == CF_TEXT) return {kTextMime};
  if (format == CF_HDROP) return {kUriListMime};
  const std::string name = GetClipboardFormatName(format);
  if (name.empty()) return {};
  // Standard types are looked up before the generic spelling, so a known name does not travel
  // under the private prefix.
  for (const KnownFormatMime& known : KnownFormatMimes()) {
    if (SameFormatName(known.name, name)) return known.mimeTypes;
  }
  return {GenericFormatMime(name)};
}

// The size check comes first, so a block without a NUL is taken whole; the bytes 'a', 'b', 0, 'c'
// give "ab".
std::string TextOfBlock(const DataBlock& block) {
  std::size_t end = 0;
  while (end < block.size() && block[end] != 0) ++end;
  return std::string(reinterpret_cast<const char*>(block.data()), end);
}

namespace {

// A file URL names a file of this machine by its whole path. Some programs
// send bare or relative names ("file:photo.jpg", "photo.jpg"): they say
// nothing of the folder they meant, and taken against this program's own
// folder they would name another file, or none.
bool IsReadableFileUrl(const QUrl& url) {
  return url.isLocalFile() && QDir::isAbsolutePath(url.toLocalFile());
}

}  // namespace

// Keeps just the pointer and copies nothing, so `mime` must outlive the view's use.
DataObject DataObject::View(const QMimeData* mime) {
  DataObject view;
  view.mime_ = mime;
  return view;
}

bool DataObject::IsDataAvailable(ClipFormat format) const {
  if (mime_ == nullptr) return blocks_.count(format) != 0;
  if (format == CF_TEXT) return HasPlainText(*mime_);
  if (format == CF_HDROP) {
    if (!mime_->hasUrls()) return false;
    // One usable file is enough, the same test GetData applies, so a list holding nothing but
    // relative names or web addresses counts as no files in both.
    for (const QUrl& url : mime_->urls()) {
      if (IsReadableFileUrl(url)) return true;
    }
    return false;
  }
  for (const std::string& type : MimeTypesOfFormat(format)) {
    if (mime_->hasFormat(QString::fromStdString(type))) return true;
  }
  return false;
}

std::optional<DataBlock> DataObject::GetData(ClipFormat format) const {
  if (mime_ == nullptr) {
    auto it = blocks_.find(format);
    if (it == blocks_.end()) return std::nullopt;
    return it->second;
  }
  if (format == CF_TEXT) {
    if (!HasPlainText(*mime_)) return std::nullopt;
    // Qt hands out Unicode text, which is converted to the ANSI page and closed with the NUL that
    // a CF_TEXT block carries.
    return TextBlockOf(Utf8ToAnsi(mime_->text().toStdString()));
  }
  if (format == CF_HDROP) {
    std::vector<std::string> paths;
    for (const QUrl& url : mime_->urls()) {
      // Unusable URLs are dropped one by one; the remaining files still form a block.
      if (IsReadableFileUrl(url)) paths.push_back(url.toLocalFile().toStdString());
    }
    if (paths.empty()) return std::nullopt;
    return BuildDropFileBlock(paths);
  }
  for (const std::string& type : MimeTypesOfFormat(format)) {
    const QString mimeType = QString::fromStdString(type);
    if (mime_->hasFormat(mimeType)) return BlockOfBytes(mime_->data(mimeType));
  }
  return std::nullopt;
}

void DataObject::SetData(ClipFormat format, DataBlock block) {
  // 0 is what RegisterClipboardFormat answers for an empty name, so a failed registration stores
  // nothing. Setting a format again replaces its block.
  if (mime_ != nullptr || format == 0) return;
  blocks_[format] = std::move(block);
}

void DataObject::SetText(std::string_view ansi) { SetData(CF_TEXT, TextBlockOf(ansi)); }

// A view gives an empty list, since its block map is never filled.
std::vector<ClipFormat> DataObject::Formats() const {
  std::vector<ClipFormat> formats;
  for (const auto& [format, block] : blocks_) formats.push_back(format);
  return formats;
}

QMimeData* DataObject::ToMimeData() const {
  auto* mime = new QMimeData;
  if (mime_ != nullptr) {
    // Copies the bytes of every offered type, so the result stays usable after the viewed source
    // is gone.
    for (const QString& type : mime_->formats()) mime->setData(type, mime_->data(type));
    return mime;
  }
  for (const auto& [format, block] : blocks_) {
    if (format == CF_TEXT) {
      mime->setText(QString::fromStdString(AnsiToUtf8(TextOfBlock(block))));
    } else if (format == CF_HDROP) {
      QList<QUrl> urls;
      if (auto list = ParseDropFileBlock(block)) {
        // A block that does not parse leaves `urls` empty, and an empty list is set.
        for (const std::string& path : list->paths) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
      }
      mime->setUrls(urls);
    } else {
      const QByteArray bytes(reinterpret_cast<const char*>(block.data()), static_cast<qsizetype>(block.size()));
      // A number that was not registered has no MIME types, so its block is left out without an
      // error.
      for (const std::string& type : MimeTypesOfFormat(format)) mime->setData(QString::fromStdString(type), bytes);
    }
  }
  return mime;
}

}  // namespace plat::ui
