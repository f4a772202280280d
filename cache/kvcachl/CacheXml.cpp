/*
 * Reads and edits the cache's XML documents through a COM-style DOM and keeps their files
 * recoverable on disk. Callers work in UTF-8 while the DOM takes UTF-16, so names and values are
 * converted at each crossing. Failed lookups come back as false, an empty string or a null node,
 * and the node helpers accept null, so lookups can be chained and checked once at the end.
 * SaveWithCopy leaves a second file beside the first, which LoadRecovering turns to when the first
 * does not parse. WriteNewFile and SetFileAside build on hard links, because link() refuses a name
 * that is already taken.
 */
#include "cache/kvcachl/CacheXml.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>
#include <charconv>
#include <cstdio>
#include <limits>

#include "cache/kvcachl/CacheTrace.h"
#include "platform/files/FileContent.h"
#include "platform/files/PathNames.h"
#include "platform/text/Unicode.h"

namespace kvcache::xml {
namespace {

std::u16string WideOfCacheText(std::string_view utf8) { return plat::Utf8ToWide(utf8); }

std::string Utf8OfBstr(plat::BSTR text) {
  if (!text) return {};
  return plat::WideToUtf8(std::u16string_view(text, plat::SysStringLen(text)));
}

// A COM string given back when it goes out of scope.
struct CacheBstr {
  plat::BSTR text = nullptr;
  CacheBstr() = default;
  // Not copyable, because two holders of one string would both free it.
  CacheBstr(const CacheBstr&) = delete;
  CacheBstr& operator=(const CacheBstr&) = delete;
  ~CacheBstr() { plat::SysFreeString(text); }
};

// Skips space and the characters from tab to carriage return, the C locale's blanks, whatever
// locale is set.
std::string_view SkipNumberBlanks(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  return text.substr(i);
}

// The sign and the digits in front of text, as a value held within
// [min, max] of 64 bits.
std::int64_t LeadingInteger(std::string_view text, bool& negative) {
  text = SkipNumberBlanks(text);
  negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  // Digits are gathered without a sign in 64 bits and reading stops at the first other character:
  // "12ab" gives 12, and text without digits gives 0.
  std::uint64_t magnitude = 0;
  bool overflow = false;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    const unsigned digit = static_cast<unsigned>(c - '0');
    // Tested before multiplying, since unsigned arithmetic would wrap unnoticed. With magnitude
    // 1844674407370955161 a digit 5 still fits (18446744073709551615), while a digit 6 lowers the
    // limit to 1844674407370955160 and counts as overflow.
    if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
      overflow = true;
      break;
    }
    magnitude = magnitude * 10 + digit;
  }
  constexpr std::uint64_t kMaxPositive = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (negative) {
    // The negative range reaches one further than the positive: 9223372036854775808 is valid after
    // a minus but has no positive int64 form, so it is returned as the minimum instead of being
    // negated.
    if (overflow || magnitude > kMaxPositive + 1) return std::numeric_limits<std::int64_t>::min();
    return magnitude == kMaxPositive + 1 ? std::numeric_limits<std::int64_t>::min()
                                         : -static_cast<std::int64_t>(magnitude);
  }
  if (overflow || magnitude > kMaxPositive) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(magnitude);
}

}  // namespace

std::string NameOf(XmlNode* node) {
  if (!node) return {};
  CacheBstr name;
  if (node->get_nodeName(&name.text) != plat::S_OK) return {};
  return Utf8OfBstr(name.text);
}

bool IsElementNamed(XmlNode* node, std::string_view name) {
  return node && node->nodeType() == plat::XmlNodeType::Element && NameOf(node) == name;
}

// The result tells a missing attribute from an empty one: both leave value empty, but only the
// second returns true. Clearing value first means a failed read never leaves the caller's old text
// in place.
bool ReadAttribute(XmlNode* node, const char* name, std::string& value) {
  value.clear();
  if (!node || !name) return false;
  XmlPtr<XmlNode> attribute;
  if (node->getAttributeNode(WideOfCacheText(name).c_str(), attribute.Put()) != plat::S_OK) return false;
  CacheBstr text;
  if (plat::Failed(attribute->get_nodeValue(&text.text))) return false;
  value = Utf8OfBstr(text.text);
  return true;
}

bool WriteAttribute(XmlDocument* document, XmlNode* node, const char* name, const std::string& value) {
  if (!document || !node || !name) return false;
  // Refused before the node is touched, so bad text leaves the old attribute as it was.
  if (!plat::IsValidUtf8(value)) return false;
  const std::u16string wideName = WideOfCacheText(name);
  const std::u16string wideValue = WideOfCacheText(value);
  XmlPtr<XmlNode> attribute;
  const plat::HRESULT found = node->getAttributeNode(wideName.c_str(), attribute.Put());
  // Three outcomes are kept apart: a failure code ends the call, S_OK means the attribute exists
  // and is changed in place, and another success code means there is none yet, so one is created.
  if (plat::Failed(found)) return false;
  if (found == plat::S_OK) return attribute->put_nodeValue(wideValue.c_str()) == plat::S_OK;
  if (document->createAttribute(wideName.c_str(), attribute.Put()) != plat::S_OK) return false;
  // The value is set before the attribute is attached, so a failure here leaves no empty attribute
  // on the node.
  if (attribute->put_nodeValue(wideValue.c_str()) != plat::S_OK) return false;
  return node->setAttributeNode(attribute.Get(), nullptr) == plat::S_OK;
}

// Unlike WriteAttribute, it creates a fresh attribute node without first looking for one of that
// name.
bool AddAttribute(XmlDocument* document, XmlNode* node, const char* name, const std::string& value) {
  if (!document || !node || !name || !plat::IsValidUtf8(value)) return false;
  XmlPtr<XmlNode> attribute;
  if (document->createAttribute(WideOfCacheText(name).c_str(), attribute.Put()) != plat::S_OK) return false;
  if (attribute->put_nodeValue(WideOfCacheText(value).c_str()) != plat::S_OK) return false;
  return node->setAttributeNode(attribute.Get(), nullptr) == plat::S_OK;
}

// Returns a list of its own that holds references to the children, so a caller may remove nodes
// from the document while walking it. Text and comment nodes are dropped from the list only, not
// from the document.
std::vector<XmlPtr<XmlNode>> ElementChildren(XmlNode* node) {
  std::vector<XmlPtr<XmlNode>> children;
  if (!node || node->get_childNodes(&children) != plat::S_OK) return {};
  std::erase_if(children, [](const XmlPtr<XmlNode>& child) {
    return !child || child->nodeType() != plat::XmlNodeType::Element;
  });
  return children;
}

XmlPtr<XmlNode> FirstChildNamed(XmlNode* node, std::string_view name) {
  if (!node) return {};
  XmlPtr<XmlNode> child;
  if (node->get_firstChild(child.Put()) != plat::S_OK) return {};
  while (child) {
    if (IsElementNamed(child.Get(), name)) return child;
    // The sibling is fetched into its own pointer, because child must stay alive while it is being
    // asked for it.
    XmlPtr<XmlNode> next;
    if (child->get_nextSibling(next.Put()) != plat::S_OK) return {};
    child = std::move(next);
  }
  return {};
}

// Compares the value as plain text, so quotes or other special characters in it need no escaping
// as they would in an XPath. An element without the attribute does not match, even when value is
// empty.
XmlPtr<XmlNode> FirstChildWith(XmlNode* node, std::string_view name, const char* attribute,
                               const std::string& value) {
  for (XmlPtr<XmlNode>& child : ElementChildren(node)) {
    std::string found;
    if (IsElementNamed(child.Get(), name) && ReadAttribute(child.Get(), attribute, found) && found == value)
      return std::move(child);
  }
  return {};
}

// Each step must start with a slash: "/a/b" goes to the first child "a", then to its first child
// "b". An empty path returns the node itself, while "a/b", "/a//b" and "/a/" return null. There is
// no backtracking: if the first "a" has no "b", a second "a" is not tried.
XmlPtr<XmlNode> FollowSubPath(XmlNode* node, std::string_view subPath) {
  if (!node) return {};
  XmlPtr<XmlNode> at(node);
  while (!subPath.empty()) {
    if (subPath.front() != '/') return {};
    subPath.remove_prefix(1);
    const std::size_t end = subPath.find('/');
    const std::string_view step = subPath.substr(0, end);
    if (step.empty()) return {};
    at = FirstChildNamed(at.Get(), step);
    if (!at) return {};
    subPath = end == std::string_view::npos ? std::string_view() : subPath.substr(end);
  }
  return at;
}

XmlPtr<XmlNode> NewElement(XmlDocument* document, const char* name) {
  XmlPtr<XmlNode> element;
  if (!document || document->createElement(WideOfCacheText(name).c_str(), element.Put()) != plat::S_OK) return {};
  return element;
}

bool AppendChild(XmlNode* parent, XmlNode* child) {
  return parent && child && parent->appendChild(child, nullptr) == plat::S_OK;
}

bool RemoveChild(XmlNode* parent, XmlNode* child) {
  return parent && child && parent->removeChild(child, nullptr) == plat::S_OK;
}

XmlPtr<XmlNode> AppendElement(XmlDocument* document, XmlNode* parent, const char* name) {
  XmlPtr<XmlNode> element = NewElement(document, name);
  if (!element || !AppendChild(parent, element.Get())) return {};
  return element;
}

XmlPtr<XmlNode> DocumentElementOf(XmlDocument* document) {
  XmlPtr<XmlNode> root;
  if (!document || document->get_documentElement(root.Put()) != plat::S_OK) return {};
  return root;
}

std::string EscapeAttributeText(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  // Working byte by byte is sound for UTF-8, since the bytes of multi-byte characters are never
  // below 0x80. One pass also keeps the "&" of an entity just written from being escaped again:
  // "a<b" becomes "a&lt;b".
  for (char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      case '\'': escaped += "&apos;"; break;
      default: escaped += c; break;
    }
  }
  return escaped;
}

std::string FormatUnsigned(std::uint32_t value) { return std::to_string(value); }

std::string FormatSigned(std::int32_t value) { return std::to_string(value); }

std::string FormatFixed(double value) {
  // The largest double has 309 digits before the point; with sign, point and six decimals that
  // makes 317 characters, so 400 are enough. to_chars writes a point in any locale: 1.5 gives
  // "1.500000".
  char text[400];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
  if (result.ec != std::errc()) return "0.000000";
  return std::string(text, result.ptr);
}

// Writes the fewest digits that read back as the same double, so 0.1 gives "0.1".
std::string FormatShortest(double value) {
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return result.ec == std::errc() ? std::string(text, result.ptr) : std::string("0");
}

// Zero becomes an empty string, which ParseInt64 reads back as 0.
std::string FormatInt64OrEmpty(std::int64_t value) { return value == 0 ? std::string() : std::to_string(value); }

std::string FormatInt64(std::int64_t value) { return std::to_string(value); }

// Out-of-range text is clamped, not wrapped: "-5" gives 0 and "4294967296" gives 4294967295. The
// comparison works because the value is still held in 64 bits.
std::uint32_t ParseUnsigned(std::string_view text) {
  bool negative = false;
  const std::int64_t value = LeadingInteger(text, negative);
  if (value <= 0) return 0;
  if (value > std::numeric_limits<std::uint32_t>::max()) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(value);
}

// Clamps at both ends, so "3000000000" gives 2147483647.
std::int32_t ParseSigned(std::string_view text) {
  bool negative = false;
  const std::int64_t value = LeadingInteger(text, negative);
  if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

std::int64_t ParseInt64(std::string_view text) {
  bool negative = false;
  return LeadingInteger(text, negative);
}

double ParseDouble(std::string_view text) {
  text = SkipNumberBlanks(text);
  bool negative = false;
  // The sign is taken off by hand because from_chars does not accept a leading "+".
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
    // from_chars would take a minus itself, so without this test "+-5" would be read as -5 instead
    // of 0.
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) return 0.0;
  }
  double value = 0.0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    // from_chars leaves value alone then; atof gives the limit.
    value = std::numeric_limits<double>::infinity();
  } else if (result.ec != std::errc()) {
    return 0.0;
  }
  return negative ? -value : value;
}

std::filesystem::path FileSystemPath(std::string_view stored) { return std::filesystem::path(plat::ToSlashes(stored)); }

namespace {

bool WriteAllOf(int fd, std::string_view content) {
  std::size_t done = 0;
  while (done < content.size()) {
    // write() may take only part of the bytes, so the loop continues from done. A signal before
    // any byte was written is retried, and a result of 0 counts as failure so that the loop cannot
    // spin.
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// A new name in a folder reaches the disk only with the folder itself.
void SyncFolderOf(const std::filesystem::path& path) {
  // A bare file name has no parent path; its folder is the current one.
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Errors are ignored here: the file already has its name, and callers do not learn whether the
  // folder was synced.
  if (fd < 0) return;
  (void)::fsync(fd);
  (void)::close(fd);
}

}  // namespace

// An existing path makes this fail, with EEXIST left in errno for the caller.
bool WriteNewFile(const std::filesystem::path& path, std::string_view content) {
  // Written whole under a private name and synced, then given its name
  // with link(), which never replaces a file or follows a link: after a
  // power cut the name holds the whole content or does not exist.
  static std::atomic<unsigned> counter{0};
  // The private name lies in the same folder because link() cannot cross file systems. Process id
  // and counter keep concurrent writers apart: "a.xml" may be written as ".a.xml.new-4711-0".
  const std::filesystem::path temp =
      path.parent_path() / ("." + path.filename().string() + ".new-" + std::to_string(::getpid()) + "-" +
                            std::to_string(counter.fetch_add(1)));
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return false;
  bool written = WriteAllOf(fd, content) && ::fsync(fd) == 0;
  // close() can report a write error that came late, so it too decides whether the name is given.
  if (::close(fd) != 0) written = false;
  written = written && ::link(temp.c_str(), path.c_str()) == 0;
  // Kept because the unlink below may overwrite errno.
  const int error = errno;
  (void)::unlink(temp.c_str());
  if (!written) {
    errno = error;
    return false;
  }
  SyncFolderOf(path);
  return true;
}

std::filesystem::path LastCopyOf(const std::filesystem::path& file) {
  std::filesystem::path copy = file;
  // Appends to the whole name and keeps the extension: "a.xml" becomes "a.xml.last".
  copy += ".last";
  return copy;
}

bool SaveWithCopy(const XmlDocument* document, const std::filesystem::path& file) {
  // The file comes first: if its save fails, the copy is left alone and still holds the earlier
  // state. A failed copy only costs a warning.
  if (document == nullptr || document->save(file) != plat::S_OK) return false;
  if (document->save(LastCopyOf(file)) != plat::S_OK)
    CacheLogWarning("the copy of %s was not written", file.string().c_str());
  return true;
}

namespace {

// Whether the last start tag "<unit" of the bytes is closed in them: by
// "/>" or by its end tag.
bool LastUnitEnds(std::string_view bytes, std::string_view unit) {
  const std::string open = "<" + std::string(unit);
  // The character after the name must end it, or "<device" would also match "<devices".
  const auto boundary = [](char c) { return c == ' ' || c == '>' || c == '/' || c == '\t' || c == '\r' || c == '\n'; };
  std::size_t pos = bytes.size();
  std::size_t at = std::string_view::npos;
  while (at == std::string_view::npos) {
    const std::size_t found = bytes.rfind(open, pos);
    if (found == std::string_view::npos) return true;
    const std::size_t next = found + open.size();
    if (next >= bytes.size()) return false;  // cut right after the name
    if (boundary(bytes[next])) {
      at = found;
    } else {
      // At position 0 there is nothing earlier to search, and found - 1 would wrap round and
      // restart the search from the end.
      if (found == 0) return true;
      pos = found - 1;
    }
  }
  const std::size_t tagEnd = bytes.find('>', at);
  if (tagEnd == std::string_view::npos) return false;
  if (bytes[tagEnd - 1] == '/') return true;
  return bytes.find("</" + std::string(unit) + ">", tagEnd) != std::string_view::npos;
}

}  // namespace

LoadedFrom LoadRecovering(XmlDocument* document, const std::filesystem::path& file, std::string_view unit,
                          std::string& reason) {
  reason.clear();
  if (document == nullptr) return LoadedFrom::Nothing;
  if (document->load(file) == plat::S_OK && DocumentElementOf(document)) return LoadedFrom::File;
  // Taken before the document is reused for the copy, so it tells why the file itself failed, even
  // when the copy then loads.
  reason = document->parseReason();
  std::error_code ec;
  const std::filesystem::path copy = LastCopyOf(file);
  if (std::filesystem::is_regular_file(copy, ec) && document->load(copy) == plat::S_OK && DocumentElementOf(document))
    return LoadedFrom::LastCopy;
  // Salvaging goes back to the file, not the copy, and keeps what can still be read.
  if (document->loadSalvaging(file) != plat::S_OK) return LoadedFrom::Nothing;
  const auto root = DocumentElementOf(document);
  if (!root) return LoadedFrom::Nothing;
  std::string bytes;
  // The raw bytes are consulted because the salvaged tree alone does not show where the text broke
  // off. If it ends inside the third unit, that one may hold only part of its data and is removed,
  // while the first two stay.
  if (plat::ReadWholeFile(file, bytes) && !LastUnitEnds(bytes, unit)) {
    XmlPtr<XmlNode> last;
    for (const auto& child : ElementChildren(root.Get()))
      if (IsElementNamed(child.Get(), unit)) last = child;
    if (last) (void)RemoveChild(root.Get(), last.Get());
  }
  return LoadedFrom::Salvaged;
}

// Tries ".unreadable", then ".unreadable-1" up to ".unreadable-999", and returns the name used. An
// empty path means the file was not moved.
std::filesystem::path SetFileAside(const std::filesystem::path& path) {
  for (int n = 0; n < 1000; ++n) {
    std::filesystem::path aside = path;
    aside += n == 0 ? std::string(".unreadable") : ".unreadable-" + std::to_string(n);
    // The new name is added before the old one is removed, so the content has a name at every
    // moment.
    if (::link(path.c_str(), aside.c_str()) == 0) {
      (void)::unlink(path.c_str());
      SyncFolderOf(path);
      return aside;
    }
    if (errno == EEXIST) continue;
    // A file system without hard links: a rename onto a free name.
    std::error_code ec;
    // rename() would replace an existing file, so a taken name is skipped first.
    if (std::filesystem::exists(aside, ec)) continue;
    if (::rename(path.c_str(), aside.c_str()) != 0) return {};
    SyncFolderOf(path);
    return aside;
  }
  return {};
}

// Counts UTF-16 units, not bytes: "é" is two bytes but one unit, and a character beyond U+FFFF
// counts as two.
std::size_t WideLength(std::string_view utf8) { return plat::Utf8ToWide(utf8).size(); }

}  // namespace kvcache::xml
