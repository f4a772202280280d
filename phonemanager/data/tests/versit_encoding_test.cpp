// The value encoders and readers of the versit layer: plain folding, the
// quoted-printable encoder's line limits and its decoder's leniency, compound
// fields, and the date-time reader with its UTC conversion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "phonemanager/data/tests/VersitOracles.h"
#include "phonemanager/data/versit/VersitEncoding.h"

namespace dravinsel {
namespace {

// Runs the encoders, the quoted-printable decoder, the field splitters and the date-time reader on
// tables of exact inputs and outputs; each loop prints its row's name or text when a value
// differs. Encoded output is checked in three ways: byte for byte, by decoding it again with the
// layer's own decoder, and by having gammu read it. The date-time test sets its own time zone,
// because times in UTC are expected back as local ones.
struct EncodeCase {
  const char* name;
  std::string text;
  int kind;
  bool escape;
  std::string expected;
};

TEST(VersitEncodingTest, EncodesEachKind) {
  const std::string longText(80, 'a');
  // Each control character becomes one blank, so CR LF gives two. Escaping runs before
  // quoted-printable encoding, so ";" turns into "\;" and both bytes are encoded: =5C=3B. A kind
  // the encoder does not know returns the text untouched, even with escaping asked for.
  const EncodeCase cases[] = {
      {"plain blanks controls", "a\tb\r\nc", versitkind::kPlain, false, "a b  c"},
      {"plain escapes semicolon", "a;b", versitkind::kPlain, true, "a\\;b"},
      {"plain keeps semicolon", "a;b", versitkind::kPlain, false, "a;b"},
      {"plain folds after 75", longText, versitkind::kPlain, false, std::string(75, 'a') + "\r\n " + std::string(5, 'a')},
      {"raw keeps line breaks", "a\r\nb;c", versitkind::kRaw, true, "a\r\nb\\;c"},
      {"qp literal and encoded", "Ab1-=; \xE9(", versitkind::kQuotedPrintable, false, "Ab1-=3D=3B=20=E9=28"},
      {"qp escapes before encoding", "a;b", versitkind::kQuotedPrintable, true, "a=5C=3Bb"},
      {"other kind unchanged", "a\tb", 8, true, "a\tb"},
  };
  for (const EncodeCase& c : cases) {
    EXPECT_EQ(EncodeVersitText(c.text, c.kind, c.escape), c.expected) << c.name;
  }
}

TEST(VersitEncodingTest, QuotedPrintableLinesStayWithin76AndDecodeBack) {
  std::string text;
  // Every third byte is 0xE9 and takes three characters, the letters between take one: 100 * 3 +
  // 200 = 500 characters, enough for several lines whose limits fall among both sorts.
  for (int i = 0; i < 300; ++i) text += static_cast<char>(i % 3 == 0 ? 0xE9 : 'a' + i % 26);
  const std::string encoded = EncodeVersitQuotedPrintable(text);
  std::size_t start = 0;
  std::string joined;
  // The "<=" lets a text that ends in CR LF yield one last empty line; substr accepts a start
  // equal to the size.
  while (start <= encoded.size()) {
    std::size_t end = encoded.find("\r\n", start);
    const std::string line = encoded.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // The 76 includes the "=" of the soft break.
    EXPECT_LE(line.size(), 76u) << line;
    if (end == std::string::npos) {
      joined += line;
      break;
    }
    // The text holds no line break of its own, so every break in the output must be a soft one.
    // Its "=" is cut off below and the pieces are joined, so the decoder gets one unbroken line.
    ASSERT_EQ(line.back(), '=') << "a hard break in " << line;
    joined += line.substr(0, line.size() - 1);
    start = end + 2;
  }
  bool broken = false;
  EXPECT_EQ(DecodeVersitQuotedPrintable(joined, &broken), text);
  EXPECT_FALSE(broken);
}

// Soft line breaks around the limits, read back by gammu: a break before a
// literal past 74 characters, before an "=XX" past 72, none inside an "=XX",
// and line breaks and blanks of the text kept as they are.
TEST(VersitEncodingTest, GammuReadsQuotedPrintableBrokenAtEveryLimit) {
  const nuvtest::TempDir dir("versit-qp");
  const std::string e = "\xC3\xA9";  // "é" in UTF-8: two encoded bytes
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"75 literals, then one more", std::string(76, 'a')},
      {"72 literals, then an encoded byte on the same line", std::string(72, 'a') + "=" + std::string(10, 'b')},
      {"73 literals, then an encoded byte on the next line", std::string(73, 'a') + e + "b"},
      {"encoded bytes only", [&] {
         // Sixty times "é" is 120 bytes or 360 encoded characters, so every line has to break
         // between two escapes.
         std::string t;
         for (int i = 0; i < 60; ++i) t += e;
         return t;
       }()},
      {"blanks and line breaks at the break", std::string(74, 'a') + " \r\n \tb;c:d"},
  };
  // One card with a note for each case: one run of the oracle.
  std::string card = "BEGIN:VCARD\r\nVERSION:2.1\r\nN:X\r\n";
  std::vector<std::string> texts;
  for (const auto& c : cases) {
    card += "NOTE;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:" + EncodeVersitQuotedPrintable(c.text) + "\r\n";
    texts.push_back(c.text);
  }
  card += "TEL;CELL:+331\r\nEND:VCARD\r\n";
  std::string raw;
  const std::vector<test::GammuEntry> entries = test::RunGammuDecode(dir, "vcard", card, "utf-8", &raw, "utf-8");
  const std::vector<std::string> notes = test::GammuValues(entries, "Text_Note");
  // Notes are matched to cases by position, so the counts must agree before the loop indexes both
  // lists.
  ASSERT_EQ(notes.size(), texts.size()) << card << raw;
  for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(notes[i], texts[i]) << cases[i].what << "\n" << card;
}

TEST(VersitEncodingTest, BufferFlagsChooseTheCharacterSet) {
  const std::string text = "\xE9t\xE9;";  // "été;" in the ANSI page
  // With the same two true arguments, only kPlain puts a backslash before the semicolon: kUtf8
  // leaves it bare, and the quoted-printable flags write =3B without =5C.
  EXPECT_EQ(EncodeVersitBuffer(text, versitflags::kUtf8, true, true), "\xC3\xA9t\xC3\xA9;");
  EXPECT_EQ(EncodeVersitBuffer(text, versitflags::kUtf8QuotedPrintable, true, true), "=C3=A9t=C3=A9=3B");
  EXPECT_EQ(EncodeVersitBuffer(text, versitflags::kQuotedPrintable, true, true), "=E9t=E9=3B");
  // The explicit length keeps the NUL in the expected string. UTF-16 is written low byte first,
  // with no byte order mark.
  EXPECT_EQ(EncodeVersitBuffer("A", versitflags::kUtf16, true, false), std::string("A\0", 2));
  EXPECT_EQ(EncodeVersitBuffer(text, versitkind::kPlain, true, true), "\xE9t\xE9\\;");
}

struct VersitEncodingDecodeCase {
  const char* name;
  std::string text;
  std::string expected;
  bool broken;
};

TEST(VersitEncodingTest, QuotedPrintableDecoderKeepsWhatItCannotDecode) {
  // In "a=G1b=41" only the "=" fails: it is kept, G1b is read as text, and =41 still becomes A. A
  // lone LF, encoded or not, comes out as CR LF, so such a text does not decode back to its own
  // bytes.
  const VersitEncodingDecodeCase cases[] = {
      {"upper-case hex", "h=C3=A9llo", "h\xC3\xA9llo", false},
      {"lower-case hex, as other programs write", "h=c3=a9llo", "h\xC3\xA9llo", false},
      {"broken escape kept, rest read", "a=G1b=41", "a=G1bA", true},
      {"equals at the end", "ab=", "ab=", true},
      {"one digit at the end", "ab=4", "ab=4", true},
      {"line breaks become CR LF", "a=0Ab\nc", "a\r\nb\r\nc", false},
  };
  for (const VersitEncodingDecodeCase& c : cases) {
    // Reset for each row, so that a flag left by the row before cannot pass for this one's.
    bool broken = false;
    EXPECT_EQ(DecodeVersitQuotedPrintable(c.text, &broken), c.expected) << c.name;
    EXPECT_EQ(broken, c.broken) << c.name;
  }
}

TEST(VersitEncodingTest, FieldsHonourEscapedSemicolons) {
  // Fields count from 0, and an escaped semicolon keeps its backslash until
  // UnescapeVersitSemicolons removes it. An index past the end gives an empty string, the same as
  // an empty field.
  EXPECT_EQ(GetVersitField("a;b\\;c;d", 1), "b\\;c");
  EXPECT_EQ(GetVersitField("a;b", 5), "");
  EXPECT_EQ(SplitVersitFields(";;").size(), 3u);
  EXPECT_EQ(UnescapeVersitSemicolons("b\\;c\\d"), "b;c\\d");
  std::vector<std::string> list;
  SplitString(list, "t;s;", ';');
  EXPECT_EQ(list, (std::vector<std::string>{"t", "s", ""}));
}

struct DateCase {
  const char* text;
  plat::SystemTime expected;
};

TEST(VersitEncodingTest, DateTimesReadLocalOrFromUtc) {
  test::ScopedTz tz("Europe/Paris");
  // A date without a full time reads as midnight. A short date, a letter among the digits, 31
  // February or hour 25 gives the all-zero time, not a partly filled one.
  const DateCase cases[] = {
      {"20240301T103000", {2024, 3, 0, 1, 10, 30, 0, 0}},
      {"20240301T093000Z", {2024, 3, 5, 1, 10, 30, 0, 0}},  // UTC+1 in winter
      {"20240701T083000z", {2024, 7, 1, 1, 10, 30, 0, 0}},  // UTC+2 in summer
      {"20240301", {2024, 3, 0, 1, 0, 0, 0, 0}},
      {"20240301T10", {2024, 3, 0, 1, 0, 0, 0, 0}},
      {"2024030", {}},
      {"2024AB01T103000", {}},
      {"20240231T103000", {}},
      {"20240301T256000", {}},
  };
  for (const DateCase& c : cases) {
    plat::SystemTime t = ParseVersitDateTime(c.text);
    plat::SystemTime want = c.expected;
    // The weekday is cleared on both sides because the rows do not fill it consistently; this test
    // says nothing about the weekday the reader sets.
    t.dayOfWeek = want.dayOfWeek = 0;
    EXPECT_EQ(t, want) << c.text;
  }
}

}  // namespace
}  // namespace dravinsel
