// printf-style formatting: the Windows format rules callers use, checked
// arguments, and the standard part against the C library's snprintf.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/text/Format.h"

namespace {

using plat::Format;
using plat::FormatWide;
using plat::TryFormat;

// A scoped enum does not convert to int by itself, so printing it with %d depends on the formatter
// accepting enums and using their underlying value.
enum class Colour { Red = 3 };

// Both strings are complete before the checking loop starts, so the format text is no longer at
// hand when a row fails; the label says which rule broke.
struct Row {
  std::string got;
  std::string want;
  const char* what;
};

// The integer rows turn on the argument's real type as well as the letter. Signed and unsigned
// 32-bit values are reinterpreted, so -1 under %u is 4294967295 and 0xFFFFFFFF under %d is -1. A
// 64-bit value that needs more than 32 bits keeps all its digits even under a plain %d. Only an
// explicit h or hh cuts: 70000 - 65536 = 4464, 40000 - 65536 = -25536 and 300 - 256 = 44.
TEST(Format, WindowsFormatRules) {
  const char unterminated[3] = {'a', 'b', 'c'};  // read only as far as the precision allows
  // Some rows are easy to misread. A negative width taken from an argument means left-justify, so
  // -5 with 42 gives "42   ". A precision of 0 prints no digits at all for the value 0. Pointers
  // are 16 upper-case hex digits without a prefix. Wide text is converted through the ANSI page: €
  // becomes the single byte 80, and the snowman, which has no place there, becomes '?'. A plain %c
  // keeps only the low byte of the int 0x20AC, giving AC, while %lc and %C treat it as a wide
  // character and convert it to 80.
  const Row rows[] = {
      {Format("%s", "abc"), "abc", "%s"},
      {Format("%d|%i|%u", 42, -7, 42u), "42|-7|42", "%d %i %u"},
      {Format("%x %X", 255, 255), "ff FF", "%x %X"},
      {Format("%c%c", 'A', 66), "AB", "%c of a char and an int"},
      {Format("%ld %lu", 123456789L, 4000000000UL), "123456789 4000000000", "%ld %lu"},
      {Format("%I64d %I64u", INT64_MIN, UINT64_MAX), "-9223372036854775808 18446744073709551615", "%I64"},
      {Format("%lld %llu", -5LL, 5ULL), "-5 5", "%ll"},
      {Format("%I32d %I32u %I32X", -7, 7u, 0xABu), "-7 7 AB", "%I32"},
      {Format("%02d|%02d|%2.2d|%.4d", 5, 123, 5, -5), "05|123|05|-0005", "zero padding and precision"},
      {Format("%-10s|%10s|", "ab", "cd"), "ab        |        cd|", "%-10s %10s"},
      {Format("%.3s|%.3s", "abcdef", unterminated), "abc|abc", "%.3s"},
      {Format("%*d|%-*d|%*d|", 5, 42, 5, 42, -5, 42), "   42|42   |42   |", "%*d"},
      {Format("%.*f|%0.*f", 2, 3.14159, 1, 2.26), "3.14|2.3", "%.*f"},
      {Format("100%%"), "100%", "%%"},
      {Format("%f|%.2f|%5.1f|%e|%g", 1.5, 3.14159, -2.26, 12345.678, 0.0001),
       "1.500000|3.14| -2.3|1.234568e+04|0.0001", "floating"},
      {Format("%f", 3), "3.000000", "%f of an integer"},
      {Format("%p|%p", reinterpret_cast<void*>(0x1234), nullptr), "0000000000001234|0000000000000000", "%p"},
      {Format("%s", static_cast<const char*>(nullptr)), "(null)", "null %s"},
      {Format("%+d|% d|%#x|%#o|%#x|%.0d|", 5, 5, 255, 8, 0, 0), "+5| 5|0xff|010|0||", "flags"},
      {Format("%-05d|%05d|%+05d", 42, -42, 42), "42   |-0042|+0042", "zero flag with sign and minus"},
      {Format("%5c|%-3c|", 'x', 'y'), "    x|y  |", "%c with width"},
      // Windows reads an int-sized argument for %u, %X, %08lX and the like.
      {Format("%u|%d", -1, 0xFFFFFFFFu), "4294967295|-1", "32-bit reinterpretation"},
      {Format("%08lX|%08lX", -2147467259, -2147467259L), "80004005|80004005", "negative code as %08lX"},
      {Format("%X", '\xE9'), "FFFFFFE9", "%X of a negative char"},
      {Format("%d", static_cast<unsigned char>(0xE9)), "233", "%d of a byte"},
      {Format("%hu|%hd|%04hX|%02hu", 70000, 40000, 0x12345, 7), "4464|-25536|2345|07", "h cuts to 16 bits"},
      {Format("%hhu|%hhX", 300, -1), "44|FF", "hh cuts to 8 bits"},
      // A value that needs more than 32 bits is printed whole, not cut.
      {Format("%u|%d|%zu", std::size_t{5000000000}, std::int64_t{-5000000000}, std::size_t{5000000000}),
       "5000000000|-5000000000|5000000000", "no silent cut"},
      {Format("%d|%d", true, Colour::Red), "1|3", "bool and enum"},
      {Format("%s|%S|%ls", u"caf\u00E9", u"\u20AC", u"\u2603"), "caf\xE9|\x80|?", "wide text in ANSI"},
      {Format("%s|%s", std::string("std"), std::string_view("view")), "std|view", "C++ strings"},
      {Format("%c|%lc|%C|%c", u'\u00E9', 0x20AC, 0x20AC, 0x20AC), "\xE9|\x80|\x80|\xAC", "wide characters"},
      {Format("%.1S", u"\u20ACx"), "\x80", "precision of converted text"},
      // Lines the suite writes.
      {Format("CMediaConvert::AddFormat( %ld, %ld, %ld, %d )", 8000L, 12200L, 16L, 1),
       "CMediaConvert::AddFormat( 8000, 12200, 16, 1 )", "trace line"},
      {Format("%4.4d%2.2d%2.2d%2.2d%2.2d%2.2d", 2024, 3, 9, 7, 5, 0), "20240309070500", "vCalendar time"},
      {Format("*99***%d#", 1), "*99***1#", "dial string"},
      {Format("%03X-%X", 1u, 0x65F1A2B3u), "001-65F1A2B3", "unique key"},
      {Format("=%2.2X", 0x0A), "=0A", "quoted-printable escape"},
      {Format("[%03lu.%03lu] %X", 12UL, 7UL, 0x1A2Bu), "[012.007] 1A2B", "log time stamp"},
  };
  // The label is printed with a mismatch because the loop gives the same source line for every
  // row.
  for (const Row& row : rows) EXPECT_EQ(row.got, row.want) << row.what;
}

TEST(Format, WideOutput) {
  EXPECT_EQ(FormatWide(u"%s: %d", u"Фото", 3), u"Фото: 3");
  // Narrow arguments are accepted by %s, %S and %hs alike, and the byte E9 is widened to é instead
  // of being copied as a number.
  EXPECT_EQ(FormatWide(u"%s|%S|%hs", "caf\xE9", "abc", "x"), u"café|abc|x");  // narrow text through the ANSI page
  EXPECT_EQ(FormatWide(u"%-6s|%6s|", u"ab", u"cd"), u"ab    |    cd|");
  // The three arguments are a wide character, a narrow one and a plain int, and 0x416 is the code
  // of Ж, so the first and last give the same letter.
  EXPECT_EQ(FormatWide(u"%c%c%c", u'Ж', 'A', 0x416), u"ЖAЖ");
  // One character above U+FFFF goes in and two UTF-16 units come out, so %c can add more than one
  // unit to the result.
  EXPECT_EQ(FormatWide(u"%c", U'\U0001F600'), u"\U0001F600");
  // Precision counts UTF-16 units. A limit of 1 falls inside the pair, so nothing is written; a
  // limit of 3 holds the pair and the 'x'.
  EXPECT_EQ(FormatWide(u"%.1s|%.3s", u"\U0001F600x", u"\U0001F600x"), u"|\U0001F600x");  // pairs stay whole
  EXPECT_EQ(FormatWide(u"%5.2f|%08lX|%p", 3.14159, -1, nullptr), u" 3.14|FFFFFFFF|0000000000000000");
  // The cast gives the null pointer a text type, which is what selects "(null)"; a bare nullptr is
  // passed to %p above and prints as zeros.
  EXPECT_EQ(FormatWide(u"%s", static_cast<const char16_t*>(nullptr)), u"(null)");
}

// A specification that cannot be honoured is copied to the output as written, with its width and
// precision, and the text around it is still formatted: "[%d %s]" with the single argument 1 gives
// "[1 %s]". TryFormat takes the same mismatches and returns no value, which suits callers that
// must not use a half-formatted string.
TEST(Format, MismatchesShowInTheOutputAndFailTryFormat) {
  const Row rows[] = {
      {Format("[%s]", 42), "[%s]", "%s of an int"},
      {Format("[%d]", "x"), "[%d]", "%d of text"},
      {Format("[%d]", 1.5), "[%d]", "%d of a double"},
      {Format("[%d %s]", 1), "[1 %s]", "missing argument"},
      {Format("[%n]", 1), "[%n]", "%n never writes"},
      {Format("[%k]", 1), "[%k]", "unknown conversion"},
      {Format("[%5.2Q]", 1), "[%5.2Q]", "unknown conversion with width"},
      {Format("[%*d]", "x", 1), "[%*d]", "width from text"},
      {Format("[%c]", "x"), "[%c]", "%c of text"},
      {Format("[%p]", 5), "[%p]", "%p of an int"},
      {Format("50%"), "50%", "lone percent at the end"},
  };
  for (const Row& row : rows) EXPECT_EQ(row.got, row.want) << row.what;
  EXPECT_FALSE(TryFormat("%s", 42).has_value());
  EXPECT_FALSE(TryFormat("%d %d", 1).has_value());
  EXPECT_FALSE(TryFormat("%n", 1).has_value());
  // The result is an optional compared with a plain string, so the check fails both on wrong text
  // and on a missing value.
  EXPECT_EQ(TryFormat("%d", 1, 2), "1");  // extra arguments are ignored
  EXPECT_EQ(TryFormat("plain"), "plain");
}

TEST(Format, LongOutputIsNeverCut) {
  const std::string big(100000, 'x');
  // The argument alone is 100000 characters, so the output has to grow with the text and cannot
  // rest on a fixed buffer.
  EXPECT_EQ(Format("<%s>", big), "<" + big + ">");
  EXPECT_EQ(Format("%300d", 1).size(), 300u);
  // One digit, the point and 200 decimals make 202.
  EXPECT_EQ(Format("%.200f", 1.0).size(), 202u);
  EXPECT_EQ(Format("%f", 1e300).size(), 308u);  // 301 digits, the point, six decimals
}

// Where the Windows rules and C agree, glibc's snprintf is an independent
// oracle for every combination of flags, width and precision.
TEST(Format, AgreesWithSnprintfOnTheStandardPart) {
  // The lists are combined in full, 11 flag sets by 3 widths by 3 precisions, so 99 specifications
  // are tried with each conversion and value. An entry added here multiplies the run accordingly.
  const char* flags[] = {"", "-", "+", " ", "#", "0", "-+", "+0", " 0", "#0", "-#"};
  const char* widths[] = {"", "1", "6"};
  const char* precisions[] = {"", ".0", ".3"};
  // INT_MIN, like LLONG_MIN below, has no positive counterpart in its own type, so it catches a
  // formatter that negates the value before printing the digits.
  const int ints[] = {0, 1, -1, 42, -42, 255, INT_MAX, INT_MIN};
  const long long wides[] = {0, -1, LLONG_MIN, LLONG_MAX, 1234567890123LL};
  // Negative zero compares equal to zero but prints with a minus sign, so the sign cannot be found
  // by testing for less than zero.
  const double doubles[] = {0.0, 1.5, -2.25, 1e10, 3.14159, 1e-5, -0.0};
  // Even the longest text made from these values is far below 512 characters, so the expected
  // string is never cut.
  char expected[512];
  for (const char* f : flags) {
    for (const char* w : widths) {
      for (const char* p : precisions) {
        // The pieces must be joined in this order, as printf grammar requires: "-+", "6" and ".3"
        // give "%-+6.3", and the conversion letter is added in the loops below.
        const std::string spec = std::string("%") + f + w + p;
        for (const char conversion : std::string("diuxXo")) {
          const std::string fmt = spec + conversion;
          for (const int v : ints) {
            std::snprintf(expected, sizeof expected, fmt.c_str(), v);
            EXPECT_EQ(Format(fmt, v), expected) << fmt << " of " << v;
          }
          const std::string fmt64 = spec + "ll" + conversion;
          for (const long long v : wides) {
            std::snprintf(expected, sizeof expected, fmt64.c_str(), v);
            EXPECT_EQ(Format(fmt64, v), expected) << fmt64 << " of " << v;
            // I64 is a Windows prefix that the C library does not share, so it is checked against
            // the text already produced for the ll form of the same specification.
            EXPECT_EQ(Format(spec + "I64" + conversion, v), expected) << fmt64 << " of " << v;
          }
        }
        for (const char conversion : std::string("feEgGa")) {
          const std::string fmt = spec + conversion;
          for (const double v : doubles) {
            std::snprintf(expected, sizeof expected, fmt.c_str(), v);
            EXPECT_EQ(Format(fmt, v), expected) << fmt << " of " << v;
          }
        }
        const std::string fmt = spec + "s";
        // The lengths 0, 1 and 8 fall on both sides of width 6 and precision 3, so padding and
        // cutting are each exercised: with "%6.3s" the last one becomes "   abc".
        for (const char* s : {"", "a", "abcdefgh"}) {
          std::snprintf(expected, sizeof expected, fmt.c_str(), s);
          EXPECT_EQ(Format(fmt, s), expected) << fmt << " of " << s;
        }
      }
    }
  }
}

}  // namespace
