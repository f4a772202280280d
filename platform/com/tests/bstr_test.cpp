// COM strings: length prefix, terminator, embedded zeros, null strings.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/com/Bstr.h"

namespace {

// Checks the string allocator by the memory it lays out: a 32-bit byte count just before the
// pointer, the UTF-16 units, then a zero unit. Four units of text therefore read as length 4 with
// a prefix of 8. Every non-null string is freed by the test that allocated it.
TEST(BstrTest, CopiesTheTextWithItsLengthAndATerminator) {
  plat::BSTR s = plat::SysAllocString(u"Caf\u00E9");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(plat::SysStringLen(s), 4u);
  EXPECT_EQ(plat::SysStringByteLen(s), 8u);
  EXPECT_EQ(std::u16string(s), u"Caf\u00E9");
  std::uint32_t prefix = 0;
  std::memcpy(&prefix, reinterpret_cast<char*>(s) - 4, 4);
  EXPECT_EQ(prefix, 8u);
  plat::SysFreeString(s);
}

TEST(BstrTest, LengthNotTheFirstZeroEndsTheString) {
  const char16_t text[] = {u'a', u'\0', u'b'};
  plat::BSTR s = plat::SysAllocStringLen(text, 3);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(plat::SysStringLen(s), 3u);
  EXPECT_EQ(s[2], u'b');
  EXPECT_EQ(s[3], u'\0');
  plat::SysFreeString(s);

  // With no source text the units are zeroed; the loop runs to index 5 inclusive so that the
  // terminator is read too.
  plat::BSTR zeros = plat::SysAllocStringLen(nullptr, 5);
  ASSERT_NE(zeros, nullptr);
  EXPECT_EQ(plat::SysStringLen(zeros), 5u);
  for (int i = 0; i <= 5; ++i) EXPECT_EQ(zeros[i], u'\0');
  plat::SysFreeString(zeros);
}

TEST(BstrTest, NullAndEmptyStrings) {
  EXPECT_EQ(plat::SysAllocString(nullptr), nullptr);
  EXPECT_EQ(plat::SysStringLen(nullptr), 0u);
  EXPECT_EQ(plat::SysStringByteLen(nullptr), 0u);
  plat::SysFreeString(nullptr);
  plat::BSTR empty = plat::SysAllocString(u"");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(plat::SysStringLen(empty), 0u);
  EXPECT_EQ(empty[0], u'\0');
  plat::SysFreeString(empty);
}

TEST(BstrTest, ALengthBeyondTheByteCountIsRefused) {
  // 0x80000000 units of two bytes are 2^32 bytes, one more than a 32-bit byte count can hold.
  EXPECT_EQ(plat::SysAllocStringLen(nullptr, 0x80000000u), nullptr);
  EXPECT_EQ(plat::SysAllocStringLen(nullptr, 0xFFFFFFFFu), nullptr);
}

}  // namespace
