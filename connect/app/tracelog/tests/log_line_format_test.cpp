/*
 * Checks the functions that build the pieces of a log line as plain strings: stamps, error texts,
 * whole lines and dump bodies. Nothing here needs a channel, a sink or a clock.
 */
#include "connect/app/tracelog/LogLineFormat.h"

#include <string>

#include <gtest/gtest.h>

namespace {

namespace tl = nuvgprs::tracelog;

// Fractions are cut, not rounded: 319 ms gives .31 and 9 ms gives .00. Elapsed seconds have at
// least three digits and grow as needed.
TEST(LogLineFormatTest, Stamps) {
  EXPECT_EQ(tl::DateStamp({2005, 3, 2, 1, 14, 2, 7, 319}), "[2005/03/01 14:02:07.31]");
  EXPECT_EQ(tl::DateStamp({987, 12, 0, 31, 0, 0, 0, 9}), "[0987/12/31 00:00:00.00]");
  EXPECT_EQ(tl::ElapsedStamp(0), "[000.000]");
  EXPECT_EQ(tl::ElapsedStamp(16), "[000.016]");
  EXPECT_EQ(tl::ElapsedStamp(61'234), "[061.234]");
  EXPECT_EQ(tl::ElapsedStamp(0xFFFFFFFFu), "[4294967.295]");
}

// The code is looked up as a whole: 0x80070005 does not get the text of 5.
TEST(LogLineFormatTest, ErrorTexts) {
  EXPECT_EQ(tl::ErrorCodeText(5), "5 (0x5) : access denied");
  EXPECT_EQ(tl::ErrorCodeText(112), "112 (0x70) : disk full");
  EXPECT_EQ(tl::ErrorCodeText(0xFFFFFFFFu), "4294967295 (0xffffffff) : ???");
  EXPECT_EQ(tl::ErrorCodeText(0x80070005u), "2147942405 (0x80070005) : ???");
}

TEST(LogLineFormatTest, LinesNeverExceedTheirLimit) {
  const std::string huge(5000, 'h');
  EXPECT_EQ(tl::TraceLine(1, 'T', 2, "[000.000]", huge).size(), tl::kMaxLine);
  EXPECT_EQ(tl::TraceLine(1, 'T', 2, huge, "x").size(), tl::kMaxLine);
  EXPECT_EQ(tl::ControlLine(1, 3, 0, "", huge).size(), tl::kMaxLine);
  const std::string withError = tl::TraceLineWithError(1, 'E', 2, "", std::string(1000, 'e'), "5 (0x5) : x");
  // The prefix and text take 1017 characters, so only six of the error part fit.
  EXPECT_EQ(withError, ("00000001-0000-E2 " + std::string(1000, 'e') + " { 5 (0x5) : x}").substr(0, 1023));
  EXPECT_EQ(tl::TraceLineWithError(1, 'E', 2, "", "t", "5 (0x5) : x"), "00000001-0000-E2 t { 5 (0x5) : x}");
}

TEST(LogLineFormatTest, DumpBodies) {
  EXPECT_EQ(tl::DumpTextBody("", 0, true, true, false), "(    0) -> \"\"");
  // The literal is split because the b would otherwise be read as part of the hexadecimal escape.
  EXPECT_EQ(tl::DumpTextBody("a b", 3, false, true, false), "(    3) <- \"a\xB7" "b\"");
  EXPECT_EQ(tl::DumpTextBody("\t\x7F~", 3, false, false, false), "(    3) <- \"[09][7F]~\"");
  // A masked dump counts what it shows: the whole length would tell the code's.
  EXPECT_EQ(tl::DumpTextBody("AT+CPIN=", 15, true, false, true), "(    8) -> \"AT+CPIN=***\"");
  EXPECT_EQ(tl::DumpTextBody("AT+CPIN=", 19, true, false, true), "(    8) -> \"AT+CPIN=***\"");
  // The last code may step past 960: the check comes before each character.
  const std::string body = tl::DumpTextBody(std::string(947, 'x') + "\x01\x02", 949, false, false, false);
  // The body holds 959 characters before [01], so that still goes in; at 963 the next one does
  // not, and the quote makes 964.
  EXPECT_EQ(body, "(  949) <- \"" + std::string(947, 'x') + "[01]\"");
  EXPECT_EQ(body.size(), 964u);
  const unsigned char bytes[] = {0x00, 0xFF, 0x41};
  EXPECT_EQ(tl::DumpBytesBody(bytes, 3, true, false), "(    3) -> [00][FF][41]");
  EXPECT_EQ(tl::DumpBytesBody({}, 3, true, true), "(    0) -> ***");
  // The count is the size passed in, and widens beyond five digits.
  EXPECT_EQ(tl::DumpBytesBody({}, 123456, false, false), "(123456) <- ");
}

}  // namespace
