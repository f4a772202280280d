/*
 * Converts text between code pages and UTF-16, either into caller-owned buffers with Win32-style
 * results or as returned strings. ConvertToWide checks arguments, page and flags, decodes the
 * whole source into a temporary string and lets Deliver copy it out. The way back runs through
 * Encode, shared by ConvertFromWide and WideToAnsi, which writes one character at a time and
 * reports how many bytes end on a character boundary within the limit. That count is where a text
 * that is too long gets cut.
 */
#include "platform/text/Conversion.h"

#include <algorithm>
#include <limits>

#include "platform/text/Composition.h"
#include "platform/text/Unicode.h"

namespace plat {

namespace {

// What becomes of a letter and accent that do not compose; Encode looks at it only while composing
// is on.
enum class NonSpacing { Separate, Discard, Default };

struct EncodeSettings {
  bool compose = false;
  NonSpacing nonSpacing = NonSpacing::Separate;
  char defaultChar = '?';
  bool strict = false;  // refuse lone surrogates (UTF-8 only)
  std::size_t limit = std::numeric_limits<std::size_t>::max();
};

struct EncodeOutcome {
  bool ok = true;
  bool usedDefault = false;  // within the part that fits
  std::size_t fitted = 0;    // bytes of `out` that hold whole characters within the limit
};

// Writes UTF-16 into a page, one character at a time, so that a cut at the
// limit always falls between characters. Stops once the limit is passed.
EncodeOutcome Encode(const CodePage& cp, std::u16string_view in, const EncodeSettings& s, std::string& out) {
  EncodeOutcome r;
  bool used = false;
  // Runs before each character and again at the end, saving size and default flag together so that
  // both describe the same prefix. With a limit of 3 and characters of 1, 2 and 2 bytes it sees 0,
  // 1, 3 and then 5, and leaves fitted at 3. The bytes past the limit stay in out, which is how
  // the callers notice that the text was too long.
  const auto boundary = [&] {
    if (out.size() > s.limit) return false;
    r.fitted = out.size();
    r.usedDefault = used;
    return true;
  };
  CodePage::Encoder encoder(cp);
  const bool compose = s.compose && !cp.isUtf8();
  const auto putDefault = [&] {
    encoder.PutByte(s.defaultChar, out);
    used = true;
  };
  for (std::size_t pos = 0; pos < in.size() && boundary();) {
    const Utf16Char c = DecodeUtf16At(in, pos);
    pos += c.length;
    if (!c.valid) {
      if (s.strict) {
        r.ok = false;
        return r;
      }
      if (cp.isUtf8()) {
        AppendUtf8(out, kReplacementChar);
      } else {
        putDefault();
      }
      continue;
    }
    if (compose && pos < in.size() && IsCombiningMark(in[pos])) {
      const char16_t composed = ComposeLatin(c.codePoint, in[pos]);
      // The mark is consumed only once the composed letter has been written. When the table or the
      // page lacks that letter, the base goes on to the steps below.
      if (composed != 0 && encoder.Put(composed, out)) {
        ++pos;
        continue;
      }
      if (s.nonSpacing == NonSpacing::Default) {
        putDefault();
        ++pos;
        continue;
      }
    }
    if (encoder.Put(c.codePoint, out)) continue;
    // After a base letter that did not compose, the mark comes round as a character of its own. If
    // the page has no bytes for it, it vanishes here without setting the default flag.
    if (compose && s.nonSpacing == NonSpacing::Discard && IsCombiningMark(c.codePoint)) continue;
    putDefault();
  }
  // What Finish adds counts against the limit too; if it goes past, fitted stays at the end of the
  // last character.
  if (boundary()) {
    encoder.Finish(out);
    boundary();
  }
  return r;
}

bool IsUtfPage(const CodePage& cp) { return cp.id() == kCodePageUtf8 || cp.id() == kCodePageUtf7; }

// The flags a page takes, as Windows checks them.
bool ToWideFlagsFit(const CodePage& cp, std::uint32_t flags) {
  if (cp.id() == kCodePageUtf7) return flags == 0;
  if (cp.id() == kCodePageUtf8 || cp.id() == 54936) return (flags & ~kToWideErrorOnInvalid) == 0;
  return (flags & ~(kToWidePrecomposed | kToWideErrorOnInvalid)) == 0;
}

bool FromWideFlagsFit(const CodePage& cp, std::uint32_t flags) {
  if (cp.id() == kCodePageUtf7) return flags == 0;
  if (cp.id() == kCodePageUtf8 || cp.id() == 54936) return (flags & ~kFromWideErrorOnInvalid) == 0;
  constexpr std::uint32_t allowed = kFromWideDiscardNonSpacing | kFromWideSeparateChars | kFromWideDefaultChar |
                                    kFromWideCompositeCheck | kFromWideNoBestFit;
  return (flags & ~allowed) == 0;
}

template <typename Char>
std::size_t MeasureSource(const Char* src, int srcLength) {
  if (srcLength != -1) return static_cast<std::size_t>(srcLength);
  return std::char_traits<Char>::length(src) + 1;  // the terminator is converted too
}

// The common argument checks; false with the last error set.
bool ArgumentsFit(const void* src, int srcLength, const void* dst, int dstSize) {
  // MeasureSource and Deliver cast these lengths to size_t, so negative values other than the -1
  // marker must be stopped here.
  const bool fit = src != nullptr && srcLength != 0 && srcLength >= -1 && dstSize >= 0 &&
                   (dst != nullptr || dstSize == 0) && src != dst;
  if (!fit) SetLastError(err::InvalidParameter);
  return fit;
}

// Copies a converted text into the caller's buffer as Windows does: the size
// needed for a size query, the text when it fits, else `fitted` units and 122.
template <typename Char>
int Deliver(const std::basic_string<Char>& text, std::size_t fitted, Char* dst, int dstSize) {
  // The result is an int, so a longer text cannot be reported, not even to a size query.
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    SetLastError(err::InsufficientBuffer);
    return 0;
  }
  if (dstSize == 0) return static_cast<int>(text.size());
  if (text.size() > static_cast<std::size_t>(dstSize)) {
    std::copy_n(text.data(), std::min(fitted, static_cast<std::size_t>(dstSize)), dst);
    SetLastError(err::InsufficientBuffer);
    return 0;
  }
  std::copy(text.begin(), text.end(), dst);
  return static_cast<int>(text.size());
}

}  // namespace

int ConvertToWide(CodePageId page, std::uint32_t flags, const char* src, int srcLength, char16_t* dst, int dstSize) {
  if (!ArgumentsFit(src, srcLength, dst, dstSize)) return 0;
  const CodePage* cp = CodePage::Find(page);
  if (cp == nullptr) {
    SetLastError(err::InvalidParameter);
    return 0;
  }
  if (!ToWideFlagsFit(*cp, flags)) {
    SetLastError(kErrorInvalidFlags);
    return 0;
  }
  std::u16string wide;
  if (!cp->Decode(std::string_view(src, MeasureSource(src, srcLength)), (flags & kToWideErrorOnInvalid) != 0, wide)) {
    SetLastError(kErrorNoUnicodeTranslation);
    return 0;
  }
  std::size_t fitted = std::min(wide.size(), static_cast<std::size_t>(dstSize));
  // For "a" plus a surrogate pair (3 units) and room for 2, the second unit is a high surrogate,
  // so just the "a" is delivered.
  if (fitted > 0 && fitted < wide.size() && IsHighSurrogate(wide[fitted - 1])) --fitted;  // keep pairs whole
  return Deliver(wide, fitted, dst, dstSize);
}

int ConvertFromWide(CodePageId page, std::uint32_t flags, const char16_t* src, int srcLength, char* dst, int dstSize,
                    const char* defaultChar, bool* usedDefault) {
  if (!ArgumentsFit(src, srcLength, dst, dstSize)) return 0;
  const CodePage* cp = CodePage::Find(page);
  if (cp == nullptr || (IsUtfPage(*cp) && (defaultChar != nullptr || usedDefault != nullptr))) {
    SetLastError(err::InvalidParameter);
    return 0;
  }
  if (!FromWideFlagsFit(*cp, flags)) {
    SetLastError(kErrorInvalidFlags);
    return 0;
  }
  EncodeSettings s;
  s.compose = (flags & kFromWideCompositeCheck) != 0;
  if (flags & kFromWideDiscardNonSpacing) s.nonSpacing = NonSpacing::Discard;
  // Tested after the discard flag, so it wins when both are set. The separate-chars flag needs no
  // test, being the initial setting.
  if (flags & kFromWideDefaultChar) s.nonSpacing = NonSpacing::Default;
  if (defaultChar != nullptr) s.defaultChar = *defaultChar;
  s.strict = (flags & kFromWideErrorOnInvalid) != 0;
  // A size query keeps the unlimited default; otherwise Encode would stop early and the size
  // returned would be too small.
  if (dstSize > 0) s.limit = static_cast<std::size_t>(dstSize);
  std::string bytes;
  const EncodeOutcome r = Encode(*cp, std::u16string_view(src, MeasureSource(src, srcLength)), s, bytes);
  if (!r.ok) {
    SetLastError(kErrorNoUnicodeTranslation);
    return 0;
  }
  // Set even when the buffer turns out too small, but left untouched by the error returns above.
  if (usedDefault != nullptr) *usedDefault = r.usedDefault;
  return Deliver(bytes, r.fitted, dst, dstSize);
}

std::u16string AnsiToWide(std::string_view text, CodePageId page) {
  std::u16string wide;
  (void)CodePage::Get(page).Decode(text, false, wide);  // lenient decoding always succeeds
  return wide;
}

std::string WideToAnsi(std::u16string_view text, CodePageId page, const AnsiOptions& options) {
  EncodeSettings s;
  s.compose = options.composeAccents;
  s.defaultChar = options.defaultChar;
  s.limit = options.maxBytes;
  std::string bytes;
  const EncodeOutcome r = Encode(CodePage::Get(page), text, s, bytes);
  if (options.usedDefault != nullptr) *options.usedDefault = r.usedDefault;
  // Encode may overshoot by the last character it wrote; fitted cuts back to a whole one.
  if (bytes.size() > options.maxBytes) bytes.resize(r.fitted);
  return bytes;
}

std::string AnsiToUtf8(std::string_view text, CodePageId page) { return WideToUtf8(AnsiToWide(text, page)); }

std::string Utf8ToAnsi(std::string_view utf8, CodePageId page, const AnsiOptions& options) {
  return WideToAnsi(Utf8ToWide(utf8), page, options);
}

}  // namespace plat
