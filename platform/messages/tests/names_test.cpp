/*
 * Checks how names become text on disk and how registered message names get their numbers. The
 * first group of tests calls pure encoders with tables of input and touches no files. The tests
 * that register messages each work in a fresh runtime root, because numbers follow from the lines
 * of a table kept there and leftovers would shift them.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/messages/EndpointNames.h"
#include "platform/messages/MessagesFolder.h"
#include "platform/messages/RegisteredMessages.h"
#include "platform/messages/tests/MessageTestSupport.h"

namespace plat {
namespace {

// A folder name is "c" plus the lower-cased class name, with unsuitable bytes as "%" and two
// lower-case hex digits. Thus ".." can't climb out of the folder, and "#32770" gives "c%2332770":
// the escape %23, then 32770.
TEST(EndpointNames, ClassNamesBecomeSafeFolderNames) {
  const struct {
    std::string className;
    std::string folder;
  } cases[] = {
      {"NUVGPRS", "cnuvgprs"},
      {"nuvgprs", "cnuvgprs"},
      {"NUV_DRAVINSEL", "cnuv_dravinsel"},
      {"ZORAREVUrirazuv", "czorarevurirazuv"},
      {"..", "c%2e%2e"},
      {"../../etc/passwd", "c%2e%2e%2f%2e%2e%2fetc%2fpasswd"},
      {"a b\\c", "ca%20b%5cc"},
      {std::string("x\0y", 3), "cx%00y"},
      {"#32770", "c%2332770"},
  };
  for (const auto& c : cases) EXPECT_EQ(EndpointNames::ClassFolder(c.className), c.folder) << c.className;
}

// The names a and b differ only in their 200th character, beyond the kept prefix, so the part
// after "~" must tell them apart. The 100 slashes would take 300 characters when escaped.
TEST(EndpointNames, LongClassNamesKeepAPrefixAndAHashOfTheWholeName) {
  const std::string a(200, 'a');
  std::string b = a;
  b.back() = 'b';
  const std::string escapes(100, '/');
  for (const std::string& name : {a, b, escapes}) {
    const std::string folder = EndpointNames::ClassFolder(name);
    EXPECT_LE(folder.size(), 96u + 17u);
    EXPECT_EQ(folder.find('/'), std::string::npos);
    const auto tilde = folder.find('~');
    ASSERT_NE(tilde, std::string::npos);
    // The prefix never ends inside an escape.
    const auto percent = folder.rfind('%', tilde);
    if (percent != std::string::npos) {
      EXPECT_LE(percent + 3, tilde);
    }
  }
  EXPECT_NE(EndpointNames::ClassFolder(a), EndpointNames::ClassFolder(b));
}

TEST(EndpointNames, ProcessEntriesRoundTrip) {
  EXPECT_EQ(EndpointNames::ProcessEntry(0x0123abcd), "p0123abcd");
  EXPECT_EQ(EndpointNames::SocketFile(0x0123abcd), "p0123abcd.sock");
  EXPECT_EQ(EndpointNames::TagFromEntry("p0123abcd"), 0x0123abcdu);
  // Each entry breaks one rule: length, first letter, lower-case digits or no suffix. The last has
  // the right length but starts with a dot.
  for (const char* foreign : {"p0123abc", "p0123abcd0", "q0123abcd", "p0123ABCD", "p0123abcd.sock", ".p0123abc"}) {
    EXPECT_FALSE(EndpointNames::TagFromEntry(foreign)) << foreign;
  }
}

// Escaping the newline keeps one name on one line, and escaping "%" keeps the result unambiguous.
// The hex digits are upper case here, unlike in folder names.
TEST(RegisteredMessages, NamesAreStoredAsOneSafeLineEach) {
  EXPECT_EQ(RegisteredMessages::EncodeName("TaskbarCreated"), "taskbarcreated");
  EXPECT_EQ(RegisteredMessages::EncodeName("a b\n%c"), "a%20b%0A%25c");
  EXPECT_EQ(RegisteredMessages::EncodeName("\xC3\xA9"), "%C3%A9");
}

TEST(RegisteredMessages, OneNameOneNumber) {
  testsupport::ScopedRuntimeRoot runtime;
  const MessageId a = RegisterWindowMessage("NUV_Refresh");
  const MessageId b = RegisterWindowMessage("NUV_Other");
  ASSERT_NE(a, 0u);
  EXPECT_GE(a, kFirstRegisteredMessage);
  EXPECT_LE(b, kLastRegisteredMessage);
  EXPECT_NE(a, b);
  EXPECT_EQ(RegisterWindowMessage("nuv_refresh"), a) << "names compare without regard to case";
  EXPECT_EQ(RegisterWindowMessage(""), 0u);
  EXPECT_EQ(LastError(), err::InvalidParameter);
  EXPECT_EQ(RegisterWindowMessage(std::string(256, 'x')), 0u);
  EXPECT_EQ(LastError(), err::InvalidParameter);
}

// A number is the first registered number plus the line's position, so a damaged line must keep
// its place: "third" is at position 2.
TEST(RegisteredMessages, ADamagedTableKeepsItsNumbers) {
  testsupport::ScopedRuntimeRoot runtime;
  ErrorCode e = err::Success;
  const auto root = MessagesFolder::Root(e);
  ASSERT_FALSE(root.empty()) << e;
  {
    // Two entries written by others, a damaged line, and a last line cut short.
    std::ofstream table(root / "registered-messages", std::ios::binary);
    table << "first\n\x01\x02 garbage\nthird";
  }
  EXPECT_EQ(RegisterWindowMessage("Third"), kFirstRegisteredMessage + 2);
  EXPECT_EQ(RegisterWindowMessage("First"), kFirstRegisteredMessage);
  // The table ended without a newline, so one must be added before the new name; otherwise the
  // last line would read "thirdfourth".
  EXPECT_EQ(RegisterWindowMessage("Fourth"), kFirstRegisteredMessage + 3);
  std::ifstream table(root / "registered-messages", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(table)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "first\n\x01\x02 garbage\nthird\nfourth\n");
}

}  // namespace
}  // namespace plat
