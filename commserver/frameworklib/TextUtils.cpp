/*
 * Converts text with UTF-8 as the hub. ToBytesNF allocates the UTF-8 and ANSI results, and
 * ConvertUTF8toWCHAR_NF the wide ones; conversions between wide and ANSI chain the two and free
 * the UTF-8 buffer in between. The std::string and BSTR forms copy such a buffer into their own
 * result and then delete it. The only state kept here is the counter behind GenerateUniqueKey.
 */
#include "commserver/frameworklib/TextUtils.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "commserver/frameworklib/NativeConv.h"
#include "commserver/frameworklib/UcsConv.h"
#include "commserver/frameworklib/Utf8Codec.h"
#include "platform/clock/Clock.h"
#include "platform/clock/SystemTime.h"

namespace System::Text {
namespace {

// Wide text is handed to UcsConv as its bytes.
static_assert(std::endian::native == std::endian::little, "wide text is little-endian UCS-2 here");

constexpr unsigned kMaxLength = 0x7FFFFFFF;

// Needs a non-null, zero-terminated text; the callers test for null first.
std::size_t WideLength(const char16_t* wide) {
  std::size_t n = 0;
  while (wide[n] != u'\0') ++n;
  return n;
}

// A bytes result of `conv` over the input, in a buffer of `size` + 1 bytes.
unsigned ToBytesNF(const Utf8Converter* conv, bool toUtf8, const char* input, unsigned count, std::uint64_t size,
                   char*& out) {
  out = nullptr;
  if (conv == nullptr || (input == nullptr && count != 0)) return 0;
  const unsigned outSize = detail::SizeOf(size);
  // One byte more than the converter is told about, so the terminator fits even when the output is
  // full.
  char* buffer = new (std::nothrow) char[std::size_t{outSize} + 1];
  if (buffer == nullptr) return 0;
  unsigned written = 0;
  (void)(toUtf8 ? conv->ToUtf8(input, count, buffer, outSize, written)
                : conv->FromUtf8(input, count, buffer, outSize, written));
  // The converter's result code is ignored, so `written` alone marks the end of the part that
  // converted.
  buffer[written] = '\0';
  out = buffer;
  // Counts to the first zero, not to `written`: a zero byte inside the converted text shortens the
  // reported length, though the bytes behind it are in the buffer.
  return static_cast<unsigned>(std::strlen(buffer));
}

}  // namespace

std::atomic<std::uint32_t> CTextUtils::NumberOfKey{0};

unsigned CTextUtils::ConvertUTF8toWCHAR_NF(const char* utf8, unsigned count, char16_t*& wide) {
  wide = nullptr;
  const UcsConv* ucs = UcsConv::Instance();
  if (ucs == nullptr || (utf8 == nullptr && count != 0)) return 0;
  // One unit per byte at most, and the terminator.
  auto* buffer = new (std::nothrow) char16_t[std::size_t{count} + 1];
  if (buffer == nullptr) return 0;
  // Counted in bytes, not units. For the three UTF-8 bytes of the euro sign the buffer has 4
  // units, the converter may fill 6 bytes and writes 2, so the terminator goes to unit 1.
  unsigned written = 0;
  (void)ucs->FromUtf8(utf8, count, reinterpret_cast<char*>(buffer), detail::SizeOf(2ull * count), written);
  buffer[written / 2] = u'\0';
  wide = buffer;
  return static_cast<unsigned>(WideLength(buffer));
}

unsigned CTextUtils::ConvertUTF8toWCHAR_NF(const std::string& utf8, char16_t*& wide) {
  return ConvertUTF8toWCHAR_NF(utf8.data(), detail::SizeOf(utf8.size()), wide);
}

unsigned CTextUtils::ConvertCchWCHARtoUTF8_NF(const char16_t* wide, unsigned cch, char*& utf8) {
  utf8 = nullptr;
  if (wide == nullptr) return 0;
  const std::size_t units = WideLength(wide);
  const UcsConv* ucs = UcsConv::Instance();
  if (ucs == nullptr) return 0;
  // A UTF-16 unit needs at most 3 bytes in UTF-8 (a surrogate pair takes 4 for two units), so a
  // cch equal to the text's length always has room. With cch 2 the converter gets 7 bytes and the
  // buffer has 8.
  return ToBytesNF(ucs, true, reinterpret_cast<const char*>(wide), detail::SizeOf(2ull * units),
                   3ull * cch + 1, utf8);
}

unsigned CTextUtils::ConvertBSTRtoUTF8_NF(plat::BSTR text, char*& utf8) {
  utf8 = nullptr;
  if (text == nullptr) return 0;
  // The length is taken up to the first zero unit, not from the BSTR's own length prefix, so text
  // behind an embedded zero is left out.
  return ConvertCchWCHARtoUTF8_NF(text, detail::SizeOf(WideLength(text)), utf8);
}

unsigned CTextUtils::ConvertWCHARtoUTF8(const char16_t* wide, std::string& utf8) {
  utf8.clear();
  char* buffer = nullptr;
  const unsigned length =
      wide == nullptr ? 0 : ConvertCchWCHARtoUTF8_NF(wide, detail::SizeOf(WideLength(wide)), buffer);
  // A null buffer means failure; utf8 then stays empty, as cleared above.
  if (buffer != nullptr) utf8.assign(buffer, length);
  delete[] buffer;
  return length;
}

unsigned CTextUtils::ConvertLOCALCPtoUTF8_NF(const char* local, unsigned count, char*& utf8) {
  const NativeConv* native = NativeConv::Instance();
  utf8 = nullptr;
  if (native == nullptr) return 0;
  // The converter itself gives the size for this input, as the bytes per character depend on the
  // code page.
  return ToBytesNF(native, true, local, count, native->ToUtf8BufferSize(local, count), utf8);
}

unsigned CTextUtils::ConvertUTF8toLOCALCP_NF(const char* utf8, unsigned count, char*& local) {
  const NativeConv* native = NativeConv::Instance();
  local = nullptr;
  if (native == nullptr) return 0;
  return ToBytesNF(native, false, utf8, count, native->FromUtf8BufferSize(utf8, count), local);
}

namespace {

using BytesNF = unsigned (*)(const char*, unsigned, char*&);

// Adapts an _NF conversion to strings. `in` and `out` must be different objects, since `out` is
// cleared before `in` is read.
unsigned IntoString(BytesNF convert, const std::string& in, std::string& out) {
  out.clear();
  char* buffer = nullptr;
  const unsigned length = convert(in.data(), detail::SizeOf(in.size()), buffer);
  if (buffer != nullptr) out.assign(buffer, length);
  delete[] buffer;
  return length;
}

}  // namespace

unsigned CTextUtils::ConvertLOCALCPtoUTF8(const std::string& local, std::string& utf8) {
  return IntoString(&ConvertLOCALCPtoUTF8_NF, local, utf8);
}

unsigned CTextUtils::ConvertUTF8toLOCALCP(const std::string& utf8, std::string& local) {
  return IntoString(&ConvertUTF8toLOCALCP_NF, utf8, local);
}

unsigned CTextUtils::ConvertLOCALCPtoWCHAR_NF(const char* local, unsigned count, char16_t*& wide) {
  wide = nullptr;
  char* utf8 = nullptr;
  const unsigned length = ConvertLOCALCPtoUTF8_NF(local, count, utf8);
  if (utf8 == nullptr) return 0;
  // `length` ends at the first zero, so local text with an embedded zero is converted only up to
  // it.
  const unsigned result = ConvertUTF8toWCHAR_NF(utf8, length, wide);
  delete[] utf8;
  return result;
}

unsigned CTextUtils::ConvertLOCALCPtoWCHAR_NF(const std::string& local, char16_t*& wide) {
  return ConvertLOCALCPtoWCHAR_NF(local.data(), detail::SizeOf(local.size()), wide);
}

unsigned CTextUtils::ConvertWCHARtoLOCALCP_NF(const char16_t* wide, char*& local) {
  local = nullptr;
  if (wide == nullptr) return 0;
  char* utf8 = nullptr;
  const unsigned length = ConvertCchWCHARtoUTF8_NF(wide, detail::SizeOf(WideLength(wide)), utf8);
  // A null buffer, not a length of 0, marks failure here: an empty text still goes on and yields
  // an empty buffer.
  if (utf8 == nullptr) return 0;
  const unsigned result = ConvertUTF8toLOCALCP_NF(utf8, length, local);
  delete[] utf8;
  return result;
}

unsigned CTextUtils::ConvertWCHARtoLOCALCP(const char16_t* wide, std::string& local) {
  local.clear();
  char* buffer = nullptr;
  const unsigned length = ConvertWCHARtoLOCALCP_NF(wide, buffer);
  if (buffer != nullptr) local.assign(buffer, length);
  delete[] buffer;
  return length;
}

unsigned CTextUtils::ConvertUTF8toBSTR(const char* const& utf8, unsigned count, plat::BSTR& text) {
  text = nullptr;
  char16_t* wide = nullptr;
  const unsigned length = ConvertUTF8toWCHAR_NF(utf8, count, wide);
  if (wide == nullptr) return 0;
  text = plat::SysAllocStringLen(wide, length);
  delete[] wide;
  // 0 is returned for an empty text as well as for a failure; only a null `text` tells them apart.
  return text == nullptr ? 0 : length;
}

// Copies the text and leaves `wide` with the caller, who still has to free it if it came from an
// _NF call.
void CTextUtils::ConvertWCHAR_NFtoBSTR(const char16_t* wide, plat::BSTR& text) {
  text = wide == nullptr ? nullptr : plat::SysAllocString(wide);
}

void CTextUtils::ConvertLOCALCPtoBSTR(const char* local, unsigned count, plat::BSTR& text) {
  text = nullptr;
  char16_t* wide = nullptr;
  const unsigned length = ConvertLOCALCPtoWCHAR_NF(local, count, wide);
  if (wide == nullptr) return;
  text = plat::SysAllocStringLen(wide, length);
  delete[] wide;
}

bool CTextUtils::ConvertStringToChar(const std::string& text, char* buffer, unsigned size) {
  if (buffer == nullptr || size == 0) return false;
  if (size > kMaxLength) return false;
  // Done before the text is tested, so a refused text leaves an empty string in the buffer, not
  // old contents.
  std::memset(buffer, 0, size);
  if (text.empty() || text.size() > kMaxLength) return false;
  if (text.size() + 1 > size) {
    // The last byte is still zero from the memset and ends the cut text: size 4 and "abcd" give
    // "abc" and false, while size 5 takes it whole.
    std::memcpy(buffer, text.data(), size - 1);
    return false;
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return true;
}

void CTextUtils::AddBackskash(std::string& text) {
  if (text.size() > 1 && text.back() != '\\') text += '\\';
}

void CTextUtils::RemoveBackskash(std::string& text) {
  // Removes one backslash only, and a text that is just "\" stays, as a root path would need.
  if (text.size() > 1 && text.back() == '\\') text.pop_back();
}

std::string CTextUtils::GenerateUniqueKey() {
  // fetch_add returns the value before the addition, so the + 1 gives this call's own number, and
  // the first key has 001.
  const std::uint32_t key = NumberOfKey.fetch_add(1) + 1;
  const long long seconds = plat::FileTimeToUnix(plat::FileTimeNow());
  char text[50];
  // The second key at 1700000000 seconds is "002-6553F100". %03X is a minimum width, so the
  // counter grows past three digits; at most 8 + 1 + 16 characters and the terminator fit in the
  // 50 bytes.
  std::snprintf(text, sizeof text, "%03X-%llX", key, static_cast<unsigned long long>(seconds));
  return text;
}

}  // namespace System::Text
