/*
 * Renders printf-style formats into a narrow or char16_t string from a list of typed arguments.
 * Run copies literal text and hands each directive to Convert, which parses it into a Spec, and
 * Render passes that to the method for its conversion. Arguments are taken strictly in order
 * through NextArg, and a "*" width or precision draws from the same list before the value does.
 * The stored kind of an argument decides how its data is read, so a directive that does not suit
 * it is refused. Text of the other width is converted by AppendNarrow and AppendWide.
 */
#include "platform/text/Format.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <limits>
#include <locale.h>

#include "platform/text/Conversion.h"
#include "platform/text/Unicode.h"

namespace plat {

// Picks the pointer by the stored kind, so that %p given a string argument prints its address and
// not its text.
std::uintptr_t FormatArg::address() const {
  if (kind_ == Kind::Narrow) return reinterpret_cast<std::uintptr_t>(narrow_);
  if (kind_ == Kind::Wide) return reinterpret_cast<std::uintptr_t>(wide_);
  return reinterpret_cast<std::uintptr_t>(pointer_);
}

namespace {

// One "%..." directive (flags, width, precision, size, conversion), as parsed from the format.
struct Spec {
  bool left = false;
  bool plus = false;
  bool space = false;
  bool alt = false;
  bool zero = false;
  int width = 0;
  int precision = -1;  // -1: none given
  // Stays 32 for a single l as well, since a Windows long has 32 bits.
  int bits = 32;       // width of an integer argument the length prefix stands for
  bool wideHint = false;    // l, w or C/S in narrow output: the character is wide
  bool narrowHint = false;  // h or C/S in wide output: the character is narrow
  char conversion = 0;
};

// Keeps snprintf's floating point output independent of the program's
// locale: Windows texts always use "." as the decimal point.
class CLocaleScope {
 public:
  CLocaleScope() {
    // Made once and shared by later scopes. uselocale switches the calling thread alone, so other
    // threads keep their locale.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    previous_ = uselocale(cLocale);
  }
  ~CLocaleScope() { uselocale(previous_); }
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  locale_t previous_;
};

// Serves one run over one format: next_ only moves forward, and the output and the arguments are
// held by reference, so both must outlive the object.
template <typename Char>
class Formatter {
 public:
  Formatter(std::basic_string<Char>& out, std::span<const FormatArg> args) : out_(out), args_(args) {}

  // A failed directive does not end the run; the rest is still rendered and the result is false.
  // An argument it had already taken stays taken, so the next directive gets the one after it.
  // Arguments left over at the end are not an error.
  bool Run(std::basic_string_view<Char> format) {
    bool ok = true;
    for (std::size_t pos = 0; pos < format.size();) {
      const std::size_t percent = format.find(Char('%'), pos);
      out_.append(format.substr(pos, percent == format.npos ? format.npos : percent - pos));
      if (percent == format.npos) break;
      const std::size_t end = Convert(format, percent);
      // A directive that succeeds ends at percent + 2 or later, so 0 is free to mean failure. The
      // renderers append only after their checks have passed, so no half-written value stands
      // before the copied directive.
      if (end == 0) {  // copy what does not fit as it stands, so that the mistake shows
        ok = false;
        const std::size_t stop = SpecEnd(format, percent);
        out_.append(format.substr(percent, stop - percent));
        pos = stop;
      } else {
        pos = end;
      }
    }
    return ok;
  }

 private:
  // Where the "%..." directive that starts at `percent` ends (past its
  // conversion character, or at the end of the format).
  static std::size_t SpecEnd(std::basic_string_view<Char> format, std::size_t percent) {
    // Skips flags, digits and size letters, then counts one more unit as the conversion: "%5y" is
    // copied as three units. The min keeps a "%" at the very end of the format within bounds.
    std::size_t i = percent + 1;
    while (i < format.size() && (std::strchr("-+ #0123456789.*hlLqjztwI", Ascii(format[i])) != nullptr)) ++i;
    return std::min(i + 1, format.size());
  }

  // NUL and units beyond ASCII become 0x7F, which no directive uses. NUL must be mapped too,
  // because strchr would find it as the terminator of its list and SpecEnd would run on over it.
  static char Ascii(Char c) { return (c > 0 && c < 0x80) ? static_cast<char>(c) : '\x7F'; }

  const FormatArg* NextArg() { return next_ < args_.size() ? &args_[next_++] : nullptr; }

  bool IntFromArg(int& value) {
    const FormatArg* a = NextArg();
    if (a == nullptr) return false;
    std::int64_t v = 0;
    if (a->kind() == FormatArg::Kind::Signed) {
      v = a->signedValue();
    } else if (a->kind() == FormatArg::Kind::Unsigned) {
      if (a->unsignedValue() > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return false;
      v = static_cast<std::int64_t>(a->unsignedValue());
    } else {
      return false;
    }
    // The smallest int is refused along with values out of range, because Convert negates a
    // negative width and that one has no positive counterpart.
    if (v > std::numeric_limits<int>::max() || v < -std::numeric_limits<int>::max()) return false;
    value = static_cast<int>(v);
    return true;
  }

  static bool Digits(std::basic_string_view<Char> f, std::size_t& i, int& value) {
    // Without digits the value is 0, so "%.f" asks for precision 0 and not for the default.
    value = 0;
    for (; i < f.size() && f[i] >= Char('0') && f[i] <= Char('9'); ++i) {
      // Stops before the multiplication can overflow: the largest value let through is 214748363,
      // and with a 9 appended it gives 2147483639, still an int.
      if (value > (std::numeric_limits<int>::max() - 9) / 10) return false;
      value = value * 10 + static_cast<int>(f[i] - Char('0'));
    }
    return true;
  }

  // Parses and renders the "%..." directive at `percent`; the position after
  // it, or 0 when it does not fit its argument.
  std::size_t Convert(std::basic_string_view<Char> f, std::size_t percent) {
    std::size_t i = percent + 1;
    // Only an immediate second "%" counts. "%5%" is parsed as a directive, finds no such
    // conversion in Render and is copied as it stands.
    if (i < f.size() && f[i] == Char('%')) {
      out_.push_back(Char('%'));
      return i + 1;
    }
    Spec s;
    // Flags may come in any order and repeat. Leading zeros end up here, so "%08d" gives the zero
    // flag and width 8.
    for (; i < f.size(); ++i) {
      const char c = Ascii(f[i]);
      if (c == '-') s.left = true;
      else if (c == '+') s.plus = true;
      else if (c == ' ') s.space = true;
      else if (c == '#') s.alt = true;
      else if (c == '0') s.zero = true;
      else break;
    }
    if (i < f.size() && f[i] == Char('*')) {
      ++i;
      if (!IntFromArg(s.width)) return 0;
      // A width argument of -6 means left-aligned in 6 units, as in C; a negative precision
      // argument counts as none given.
      if (s.width < 0) {
        s.left = true;
        s.width = -s.width;
      }
    } else if (!Digits(f, i, s.width)) {
      return 0;
    }
    if (i < f.size() && f[i] == Char('.')) {
      ++i;
      if (i < f.size() && f[i] == Char('*')) {
        ++i;
        if (!IntFromArg(s.precision)) return 0;
        if (s.precision < 0) s.precision = -1;
      } else if (!Digits(f, i, s.precision)) {
        return 0;
      }
    }
    i = ParseLength(f, i, s);
    if (i >= f.size()) return 0;
    s.conversion = Ascii(f[i]);
    // C and S name the character width opposite to that of the output, so the same letter sets a
    // different hint in each instantiation.
    if (sizeof(Char) == 1 && (s.conversion == 'C' || s.conversion == 'S')) s.wideHint = true;
    if (sizeof(Char) == 2 && (s.conversion == 'C' || s.conversion == 'S')) s.narrowHint = true;
    return Render(s) ? i + 1 : 0;
  }

  static std::size_t ParseLength(std::basic_string_view<Char> f, std::size_t i, Spec& s) {
    // Gives NUL past the end of the format, so the look-ahead for "ll" or "I64" needs no bounds
    // checks of its own.
    const auto at = [&](std::size_t k) { return i + k < f.size() ? Ascii(f[i + k]) : '\0'; };
    switch (at(0)) {
      case 'h':
        if (at(1) == 'h') {
          s.bits = 8;
          return i + 2;
        }
        s.bits = 16;
        s.narrowHint = true;
        return i + 1;
      case 'l':
        if (at(1) == 'l') {
          s.bits = 64;
          return i + 2;
        }
        s.wideHint = true;
        return i + 1;
      case 'w':
        s.wideHint = true;
        return i + 1;
      case 'L': case 'q': case 'j': case 'z': case 't':
        s.bits = 64;
        return i + 1;
      case 'I':
        if (at(1) == '6' && at(2) == '4') {
          s.bits = 64;
          return i + 3;
        }
        // Leaves bits at 32. This test must come before the plain "I" below, which would take the
        // size as 64 and "3" as the conversion.
        if (at(1) == '3' && at(2) == '2') return i + 3;
        s.bits = 64;  // pointer-sized
        return i + 1;
      default:
        return i;
    }
  }

  bool Render(const Spec& s) {
    switch (s.conversion) {
      case 'd': case 'i': case 'u': case 'o': case 'x': case 'X': return RenderInteger(s);
      case 'c': case 'C': return RenderChar(s);
      case 's': case 'S': return RenderString(s);
      case 'p': return RenderPointer(s);
      case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A': return RenderFloating(s);
      default: return false;  // %n among them: it would write through a pointer
    }
  }

  void AppendAscii(std::string_view text) {
    // Going through unsigned char keeps a byte above 0x7F from being sign-extended into a wrong
    // char16_t.
    for (const char c : text) out_.push_back(static_cast<Char>(static_cast<unsigned char>(c)));
  }

  // Fills with spaces only; RenderInteger puts its zeros into the digits beforehand. The length
  // counts units of the output, so a two-byte UTF-8 character uses up two of the width.
  void Pad(const Spec& s, std::size_t length, auto&& body) {
    const std::size_t width = static_cast<std::size_t>(s.width);
    const std::size_t fill = width > length ? width - length : 0;
    if (!s.left) out_.append(fill, Char(' '));
    body();
    if (s.left) out_.append(fill, Char(' '));
  }

  // Reads an integer argument in the width its prefix gives (see Format.h).
  static bool IntegerValue(const FormatArg& a, const Spec& s, bool signedConversion, std::uint64_t& magnitude,
                           bool& negative) {
    std::uint64_t raw = 0;
    bool argSigned = false;
    if (a.kind() == FormatArg::Kind::Signed) {
      raw = static_cast<std::uint64_t>(a.signedValue());
      argSigned = true;
    } else if (a.kind() == FormatArg::Kind::Unsigned) {
      raw = a.unsignedValue();
    } else {
      return false;
    }
    int bits = s.bits;
    if (bits < 64) {
      const std::int64_t sv = static_cast<std::int64_t>(raw);
      // A signed argument may lie anywhere from the signed minimum to the unsigned maximum of the
      // width, since either reading can be meant. At 32 bits, 5000000000 does not fit and is then
      // read in 64 bits, while narrower sizes still cut: %hd of 70000 prints 4464.
      const bool fits = argSigned ? (sv >= -(std::int64_t{1} << (bits - 1)) && sv < (std::int64_t{1} << bits))
                                  : raw < (std::uint64_t{1} << bits);
      if (!fits && bits == 32) bits = 64;  // never cut a value that only the missing 'l' would have read
    }
    if (bits < 64) {
      // Keeps the low bits, then for %d and %i copies the top one upwards. An unsigned 4294967295
      // under %d thus prints -1, and a signed -1 under %u prints 4294967295.
      raw &= (std::uint64_t{1} << bits) - 1;
      if (signedConversion && (raw >> (bits - 1)) != 0) raw |= ~((std::uint64_t{1} << bits) - 1);
    }
    negative = signedConversion && static_cast<std::int64_t>(raw) < 0;
    // Negating as unsigned also works for the smallest 64-bit value, whose magnitude does not fit
    // in int64_t.
    magnitude = negative ? (~raw + 1) : raw;
    return true;
  }

  bool RenderInteger(const Spec& s) {
    const FormatArg* a = NextArg();
    if (a == nullptr) return false;
    const bool signedConversion = s.conversion == 'd' || s.conversion == 'i';
    std::uint64_t magnitude = 0;
    bool negative = false;
    if (!IntegerValue(*a, s, signedConversion, magnitude, negative)) return false;

    const int base = (s.conversion == 'x' || s.conversion == 'X') ? 16 : (s.conversion == 'o' ? 8 : 10);
    // The longest result is 22 octal digits for a 64-bit value. to_chars adds no terminator, so
    // the string is built from result.ptr.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, base);
    std::string digits(buffer, result.ptr);
    if (s.conversion == 'X') std::transform(digits.begin(), digits.end(), digits.begin(), [](char c) {
      return static_cast<char>(c >= 'a' && c <= 'f' ? c - 32 : c);
    });
    // As in C, zero with precision 0 prints no digits. This must precede the octal step, which
    // gives "%#.0o" its single 0 back.
    if (s.precision == 0 && magnitude == 0) digits.clear();
    if (s.precision > 0 && digits.size() < static_cast<std::size_t>(s.precision)) {
      digits.insert(0, static_cast<std::size_t>(s.precision) - digits.size(), '0');
    }
    if (s.alt && base == 8 && (digits.empty() || digits[0] != '0')) digits.insert(0, 1, '0');

    std::string prefix;
    if (negative) prefix = "-";
    else if (signedConversion && s.plus) prefix = "+";
    else if (signedConversion && s.space) prefix = " ";
    if (s.alt && base == 16 && magnitude != 0) prefix += s.conversion == 'X' ? "0X" : "0x";

    // Zeros go between the prefix and the digits: "%08d" of -42 has 3 units used, gets 5 zeros and
    // prints -0000042. A precision or left alignment turns the zero flag off.
    if (s.zero && !s.left && s.precision < 0) {
      const std::size_t used = prefix.size() + digits.size();
      if (static_cast<std::size_t>(s.width) > used) digits.insert(0, s.width - used, '0');
    }
    Pad(s, prefix.size() + digits.size(), [&] {
      AppendAscii(prefix);
      AppendAscii(digits);
    });
    return true;
  }

  bool RenderPointer(const Spec& s) {
    const FormatArg* a = NextArg();
    if (a == nullptr) return false;
    const auto k = a->kind();
    // Integers are refused, so an address has to be passed as a pointer or a string.
    if (k != FormatArg::Kind::Pointer && k != FormatArg::Kind::Narrow && k != FormatArg::Kind::Wide) return false;
    char digits[2 * sizeof(std::uintptr_t) + 1];
    std::snprintf(digits, sizeof digits, "%0*llX", static_cast<int>(2 * sizeof(std::uintptr_t)),
                  static_cast<unsigned long long>(a->address()));
    const std::string_view text(digits);
    Pad(s, text.size(), [&] { AppendAscii(text); });
    return true;
  }

  bool RenderFloating(const Spec& s) {
    const FormatArg* a = NextArg();
    if (a == nullptr) return false;
    double value = 0;
    switch (a->kind()) {
      case FormatArg::Kind::Floating: value = a->floatingValue(); break;
      case FormatArg::Kind::Signed: value = static_cast<double>(a->signedValue()); break;
      case FormatArg::Kind::Unsigned: value = static_cast<double>(a->unsignedValue()); break;
      default: return false;
    }
    std::string spec = "%";
    if (s.left) spec += '-';
    if (s.plus) spec += '+';
    if (s.space) spec += ' ';
    if (s.alt) spec += '#';
    if (s.zero) spec += '0';
    // Width and precision are passed as arguments, not spelled out. The size letter is left out
    // because the value is passed as a double, and an L would make snprintf read a long double.
    spec += s.precision < 0 ? "*" : "*.*";
    spec += s.conversion;
    const auto print = [&](char* buffer, std::size_t size) {
      return s.precision < 0 ? std::snprintf(buffer, size, spec.c_str(), s.width, value)
                             : std::snprintf(buffer, size, spec.c_str(), s.width, s.precision, value);
    };

    const CLocaleScope cLocale;
    char small[128];
    const int needed = print(small, sizeof small);
    if (needed < 0) return false;
    // snprintf returns the full length without the terminator, so 127 characters still fit. Longer
    // output, such as 1e300 under %f with its 308 characters, is printed again into a buffer of
    // the exact size.
    if (static_cast<std::size_t>(needed) < sizeof small) {
      AppendAscii(std::string_view(small, static_cast<std::size_t>(needed)));
      return true;
    }
    std::string big(static_cast<std::size_t>(needed) + 1, '\0');
    print(big.data(), big.size());
    big.resize(static_cast<std::size_t>(needed));
    AppendAscii(big);
    return true;
  }

  // The character of a %c argument, as a unit of the output.
  bool RenderChar(const Spec& s) {
    const FormatArg* a = NextArg();
    if (a == nullptr) return false;
    if (a->kind() != FormatArg::Kind::Signed && a->kind() != FormatArg::Kind::Unsigned) return false;
    const auto code = static_cast<std::uint32_t>(a->kind() == FormatArg::Kind::Signed
                                                     ? static_cast<std::uint64_t>(a->signedValue())
                                                     : a->unsignedValue());
    const unsigned bits = a->charBits();
    // An argument that knows its character width decides for itself. With 0 the directive decides:
    // narrow output takes a narrow character unless l, w or C says wide, and wide output takes a
    // wide one unless h or C says narrow.
    const bool narrowChar = bits == 8 || (bits == 0 && !s.wideHint && (sizeof(Char) == 1 || s.narrowHint));
    std::basic_string<Char> text;
    if (narrowChar) {
      AppendNarrow(text, std::string(1, static_cast<char>(code & 0xFF)));
    } else {
      std::u16string unit;
      AppendUtf16(unit, bits == 32 ? code : (code & 0xFFFF));
      AppendWide(text, unit);
    }
    Pad(s, text.size(), [&] { out_ += text; });
    return true;
  }

  bool RenderString(const Spec& s) {
    const FormatArg* a = NextArg();
    if (a == nullptr) return false;
    const std::size_t limit = s.precision < 0 ? std::string::npos : static_cast<std::size_t>(s.precision);
    std::basic_string<Char> text;
    if (a->kind() == FormatArg::Kind::Narrow) {
      if (a->narrow() == nullptr) {
        AppendNarrow(text, "(null)");
      } else {
        // strnlen reads no further than the precision, so "%.4s" may be given an array of 4
        // characters without a terminator.
        const std::size_t n = a->length() != FormatArg::kTerminated ? std::min(a->length(), limit)
                                                                     : strnlen(a->narrow(), limit);
        AppendNarrow(text, std::string_view(a->narrow(), n));
      }
    } else if (a->kind() == FormatArg::Kind::Wide) {
      if (a->wide() == nullptr) {
        AppendNarrow(text, "(null)");
      } else {
        // One unit past the precision is read (when the text has it), so
        // that a cut never splits a surrogate pair.
        std::size_t n = a->length();
        if (n == FormatArg::kTerminated) {
          for (n = 0; n <= limit && a->wide()[n] != 0;) ++n;
        }
        AppendWide(text, std::u16string_view(a->wide(), n), limit);
      }
    } else {
      return false;
    }
    // In narrow output only "(null)" can still be too long here: "%.3s" of a null string gives
    // "(nu".
    if (text.size() > limit) Cut(text, limit);
    Pad(s, text.size(), [&] { out_ += text; });
    return true;
  }

  // Text of the other width goes through the ANSI code page.
  static void AppendNarrow(std::basic_string<Char>& text, std::string_view narrow) {
    if constexpr (sizeof(Char) == 1) {
      text.append(narrow);
    } else {
      text += AnsiToWide(narrow);
    }
  }

  static void AppendWide(std::basic_string<Char>& text, std::u16string_view wide,
                         std::size_t limit = std::string::npos) {
    if constexpr (sizeof(Char) == 1) {
      AnsiOptions options;
      options.maxBytes = limit;
      text += WideToAnsi(wide, kCodePageAnsi, options);
    } else {
      text.append(wide);
    }
  }

  // Shortens to `limit` units without splitting a surrogate pair.
  static void Cut(std::basic_string<Char>& text, std::size_t limit) {
    if constexpr (sizeof(Char) == 2) {
      // If the precision ends inside a pair, its first half is dropped too. This relies on the
      // extra unit read by RenderString: without it the text would end at the limit with a lone
      // half and Cut would not be called.
      if (limit > 0 && IsHighSurrogate(text[limit - 1])) --limit;
    }
    text.resize(limit);
  }

  std::basic_string<Char>& out_;
  std::span<const FormatArg> args_;
  std::size_t next_ = 0;
};

}  // namespace

// Appends to what out already holds. The arguments must not point into out, because growing it can
// move its characters.
bool FormatInto(std::string& out, std::string_view format, std::span<const FormatArg> args) {
  return Formatter<char>(out, args).Run(format);
}

bool FormatInto(std::u16string& out, std::u16string_view format, std::span<const FormatArg> args) {
  return Formatter<char16_t>(out, args).Run(format);
}

}  // namespace plat
