/*
 * Connects extensions with the host window and answers what the desktop knows about file types.
 * Notifications and navigation requests go through one process-wide pair of receivers that the
 * host sets and removes; the senders call a copy of the function. Type names and icons start from
 * the same extension lookup in Qt's MIME database: names are cached under a lock, while icons are
 * looked up on every call and fall back from the type's own picture to a generic one and then to a
 * drawn sheet.
 */
#include "platform/shell/ShellApi.h"

#include <QFile>
#include <QIcon>
#include <QImage>
#include <QMimeDatabase>
#include <QPixmap>
#include <QStandardPaths>
#include <QXmlStreamReader>
#include <map>
#include <mutex>

#include "platform/shell/ShellInterfaces.h"

namespace plat {
namespace {

struct ShellReceivers {
  ShellChangeReceiver change;
  ShellNavigator navigator;
};

ShellReceivers& Receivers() {
  static ShellReceivers receivers;
  return receivers;
}

std::u16string LowerAscii(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out)
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  return out;
}

QMimeType MimeTypeOfExtension(std::u16string_view extension) {
  static const QMimeDatabase database;
  // The extension is tried as the end of a made-up file name, ".png" as "x.png"; MatchExtension
  // keeps the database from looking for contents.
  const QString probe = QStringLiteral("x") + QString::fromUtf16(extension.data(), qsizetype(extension.size()));
  return database.mimeTypeForFile(probe, QMimeDatabase::MatchExtension);
}

// A type's name in `language` from the desktop's type data (the type's own
// file, "mime/image/png.xml"): the comment of that language ("fr_CA", then
// "fr"), else the one without a language.
QString TypeCommentIn(const QString& mimeName, std::string_view language) {
  const QString path = QStandardPaths::locate(QStandardPaths::GenericDataLocation, QStringLiteral("mime/") + mimeName +
                                                                                       QStringLiteral(".xml"));
  QFile file(path);
  if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) return {};
  const QString wanted = QString::fromUtf8(language.data(), qsizetype(language.size())).replace(u'-', u'_');
  const QString primary = wanted.section(u'_', 0, 0);
  QString plain, exact, general;
  QXmlStreamReader xml(&file);
  while (!xml.atEnd()) {
    // False also marks an end tag, so the walk goes on until atEnd instead of stopping at the
    // first closed element.
    if (!xml.readNextStartElement()) continue;
    if (xml.name() != QLatin1String("comment")) continue;
    const QString lang = xml.attributes().value(QStringLiteral("xml:lang")).toString();
    const QString text = xml.readElementText();
    // The first text of each kind wins. With "fr-CA" asked for, wanted is "fr_CA" and primary is
    // "fr", so a "fr" entry is kept as the second choice.
    if (lang.isEmpty() && plain.isEmpty()) plain = text;
    else if (lang == wanted && exact.isEmpty()) exact = text;
    else if (lang == primary && general.isEmpty()) general = text;
  }
  return !exact.isEmpty() ? exact : !general.isEmpty() ? general : plain;
}

std::unique_ptr<Bitmap> BitmapOfImage(const QImage& source) {
  if (source.isNull()) return nullptr;
  // This format has one 32-bit value per pixel, which the row pointer below relies on.
  const QImage image = source.convertToFormat(QImage::Format_ARGB32);
  std::unique_ptr<Bitmap> bitmap = Bitmap::Create(std::uint32_t(image.width()), std::uint32_t(image.height()),
                                                  PixelFormat::Argb32);
  if (!bitmap) return nullptr;
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) bitmap->SetPixelArgb(std::uint32_t(x), std::uint32_t(y), row[x]);
  }
  return bitmap;
}

}  // namespace

void SHChangeNotify(std::uint32_t event, std::uint32_t flags, LPCITEMIDLIST item1, LPCITEMIDLIST item2) {
  if (flags != SHCNF_IDLIST) return;
  // A copy: the receiver may change receivers while it runs.
  const ShellChangeReceiver receiver = Receivers().change;
  if (receiver) receiver(ShellChange{event, item1, item2});
}

bool ShellExecuteExW(SHELLEXECUTEINFOW* info) {
  if (info == nullptr) return false;
  info->lastError = 0;
  const ShellNavigator navigator = Receivers().navigator;
  if ((info->fMask & SEE_MASK_IDLIST) == 0 || info->lpIDList == nullptr || !navigator) {
    info->lastError = kErrorNoAssociation;
    return false;
  }
  // The navigator gets the verb in lower case, so "Explore" arrives as "explore"; no verb means
  // "open".
  const std::u16string verb = info->lpVerb != nullptr ? LowerAscii(info->lpVerb) : u"open";
  if (!navigator(verb, info->lpIDList)) {
    info->lastError = kErrorNoAssociation;
    return false;
  }
  return true;
}

ShellChangeReceiver SetShellChangeReceiver(ShellChangeReceiver receiver) {
  return std::exchange(Receivers().change, std::move(receiver));
}

ShellNavigator SetShellNavigator(ShellNavigator navigator) {
  return std::exchange(Receivers().navigator, std::move(navigator));
}

std::u16string ShellTypeNameOfExtension(std::u16string_view extension, std::string_view language) {
  if (extension.size() < 2 || extension.front() != u'.') return {};
  // A folder's objects share a few extensions: each is looked up once.
  static std::mutex lock;
  static std::map<std::pair<std::u16string, std::string>, std::u16string> known;
  const std::u16string lower = LowerAscii(extension);
  // The language is part of the key, as the same extension may be asked for in several.
  const std::pair<std::u16string, std::string> key{lower, std::string(language)};
  std::lock_guard<std::mutex> guard(lock);
  if (const auto found = known.find(key); found != known.end()) return found->second;
  const QMimeType type = MimeTypeOfExtension(lower);
  std::u16string name;
  if (type.isValid() && !type.isDefault()) {
    QString text = language.empty() ? QString() : TypeCommentIn(type.name(), language);
    if (text.isEmpty()) text = type.comment();
    name = text.toStdU16String();
  }
  // Unknown extensions are kept too, with an empty name. Once 1024 entries are stored, further
  // names are still looked up and returned but no longer remembered.
  if (known.size() < 1024) known.emplace(key, name);
  return name;
}

std::unique_ptr<Bitmap> ShellIconOfExtension(std::u16string_view extension, int size) {
  const QMimeType type = MimeTypeOfExtension(LowerAscii(extension));
  QIcon icon;
  // The default type is what the database gives for an extension it does not know; it counts as no
  // type and leads to the generic icon.
  if (type.isValid() && !type.isDefault()) {
    icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull()) icon = QIcon::fromTheme(type.genericIconName());
  }
  if (icon.isNull()) icon = QIcon::fromTheme(QStringLiteral("text-x-generic"));
  QImage image = icon.isNull() ? QImage() : icon.pixmap(size, size).toImage();
  if (image.isNull()) {
    // No theme at all (a bare machine, the tests): a plain sheet of paper.
    image = QImage(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = size / 8; y < size - size / 8; ++y)
      for (int x = size / 5; x < size - size / 5; ++x) {
        // At size 16 the sheet covers rows 2 to 13 and columns 3 to 12; the outermost of these
        // form the grey edge and the rest is white.
        const bool edge = y == size / 8 || y == size - size / 8 - 1 || x == size / 5 || x == size - size / 5 - 1;
        image.setPixel(x, y, edge ? 0xFF606060u : 0xFFFFFFFFu);
      }
  }
  return BitmapOfImage(image);
}

void DestroyIcon(HICON icon) { delete icon; }

}  // namespace plat
