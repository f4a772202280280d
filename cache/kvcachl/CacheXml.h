#pragma once
// How the cache reads and changes its XML files. Elements are found by
// walking children and comparing names and attribute values, never by an
// XPath built from an identifier: an object id or an IMEI comes from a
// phone, and a quote or a bracket in it must not change what is selected.
//
// Numbers are written and read without the C library's locale: a zoom of
// 1.5 is "1.500000" whatever LC_NUMERIC says, and unsigned 32-bit fields
// read back up to 4294967295.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "cache/kvcachl/CacheExport.h"
#include "platform/xml/XmlDom.h"

namespace kvcache::xml {

using plat::XmlDocument;
using plat::XmlNode;
using plat::XmlPtr;

// The element's name as UTF-8 ("" for a null node).
[[nodiscard]] KVCACHL_API std::string NameOf(XmlNode* node);
[[nodiscard]] KVCACHL_API bool IsElementNamed(XmlNode* node, std::string_view name);
// The attribute's value; false (value emptied) when the node lacks it.
KVCACHL_API bool ReadAttribute(XmlNode* node, const char* name, std::string& value);
// Changes the attribute's value in place, or adds it behind the others.
KVCACHL_API bool WriteAttribute(XmlDocument* document, XmlNode* node, const char* name, const std::string& value);
// Adds an attribute to an element that has none of that name yet (a new
// element being built): no look-up first.
KVCACHL_API bool AddAttribute(XmlDocument* document, XmlNode* node, const char* name, const std::string& value);
// The element children of node, in document order.
[[nodiscard]] KVCACHL_API std::vector<XmlPtr<XmlNode>> ElementChildren(XmlNode* node);
// The first element child of that name; null when none.
[[nodiscard]] KVCACHL_API XmlPtr<XmlNode> FirstChildNamed(XmlNode* node, std::string_view name);
// The first element child of that name whose attribute equals value.
[[nodiscard]] KVCACHL_API XmlPtr<XmlNode> FirstChildWith(XmlNode* node, std::string_view name, const char* attribute,
                                             const std::string& value);
// Follows a path of element names, each written "/name" ("" is node
// itself); null when a step finds nothing.
[[nodiscard]] KVCACHL_API XmlPtr<XmlNode> FollowSubPath(XmlNode* node, std::string_view subPath);
// A new element of that name appended under parent; null on failure.
[[nodiscard]] KVCACHL_API XmlPtr<XmlNode> AppendElement(XmlDocument* document, XmlNode* parent, const char* name);
[[nodiscard]] KVCACHL_API XmlPtr<XmlNode> NewElement(XmlDocument* document, const char* name);
KVCACHL_API bool AppendChild(XmlNode* parent, XmlNode* child);
KVCACHL_API bool RemoveChild(XmlNode* parent, XmlNode* child);
[[nodiscard]] KVCACHL_API XmlPtr<XmlNode> DocumentElementOf(XmlDocument* document);

// The copy of a record that its writer keeps beside it ("<file>.last"):
// the same content, written after the file itself, so that a file damaged
// later (cut short by a full disk, a crash, a copy) is read again from it.
[[nodiscard]] KVCACHL_API std::filesystem::path LastCopyOf(const std::filesystem::path& file);
// Saves the document to the file, then to its last copy; the file's save
// is the result.
KVCACHL_API bool SaveWithCopy(const XmlDocument* document, const std::filesystem::path& file);
enum class LoadedFrom { File, LastCopy, Salvaged, Nothing };
// Loads the file; when it does not load, its last copy; when that does not
// either, the elements the file still holds before its damage, without the
// last `unit` child of the document element when the damage cut through
// it (its end is not in the file). `reason` says why the file itself did
// not load.
KVCACHL_API LoadedFrom LoadRecovering(XmlDocument* document, const std::filesystem::path& file, std::string_view unit,
                                      std::string& reason);

// Text with the five markup characters escaped, for an attribute value.
[[nodiscard]] KVCACHL_API std::string EscapeAttributeText(std::string_view text);

// "%u", "%d", "%f" (six decimals, a point), and "%.0lld" (empty for 0).
[[nodiscard]] KVCACHL_API std::string FormatUnsigned(std::uint32_t value);
[[nodiscard]] KVCACHL_API std::string FormatSigned(std::int32_t value);
[[nodiscard]] KVCACHL_API std::string FormatFixed(double value);
// The shortest text that reads back as value (for trace dumps).
[[nodiscard]] KVCACHL_API std::string FormatShortest(double value);
[[nodiscard]] KVCACHL_API std::string FormatInt64OrEmpty(std::int64_t value);
[[nodiscard]] KVCACHL_API std::string FormatInt64(std::int64_t value);

// As atol / atof / _atoi64 read: leading blanks, a sign, the longest number
// in front, 0 when there is none; out-of-range values are held at the
// type's limit. Unsigned fields read unsigned (a leading "-" gives 0).
[[nodiscard]] KVCACHL_API std::uint32_t ParseUnsigned(std::string_view text);
[[nodiscard]] KVCACHL_API std::int32_t ParseSigned(std::string_view text);
[[nodiscard]] KVCACHL_API std::int64_t ParseInt64(std::string_view text);
[[nodiscard]] KVCACHL_API double ParseDouble(std::string_view text);

// A stored cache path ("\" separators, as the files keep them) as a path of
// this file system.
[[nodiscard]] KVCACHL_API std::filesystem::path FileSystemPath(std::string_view stored);

// Writes a file that must not exist yet (never replacing one, never
// following a link); a failed write leaves no file behind.
[[nodiscard]] KVCACHL_API bool WriteNewFile(const std::filesystem::path& path, std::string_view content);

// An unreadable file renamed beside itself as "<name>.unreadable" (or
// "<name>.unreadable-N" when that is taken), so that nothing is lost and a
// fresh file can take its name; the new path, empty when it failed.
[[nodiscard]] KVCACHL_API std::filesystem::path SetFileAside(const std::filesystem::path& path);

// The number of UTF-16 units of a UTF-8 text (for the 259-character limit
// of the stored paths).
[[nodiscard]] KVCACHL_API std::size_t WideLength(std::string_view utf8);

}  // namespace kvcache::xml
