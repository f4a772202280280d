// The dropped-file list block: what we build reads back, and blocks from
// other programs that break their own bounds read as nothing. Every block
// is an exact-size heap copy, so a read past its end shows under
// AddressSanitizer.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files/DropFileList.h"
#include "testing/ScopedAnsiPage.h"

namespace {

using Block = std::vector<std::uint8_t>;

Block DropHeader(std::uint32_t offset, std::uint32_t wide) {
  Block block(20, 0);
  for (int i = 0; i < 4; ++i) block[i] = static_cast<std::uint8_t>(offset >> (8 * i));
  block[16] = static_cast<std::uint8_t>(wide);
  return block;
}

Block DropBlockOf(std::uint32_t offset, std::uint32_t wide, const std::string& tail) {
  Block block = DropHeader(offset, wide);
  block.insert(block.end(), tail.begin(), tail.end());
  return block;
}

TEST(DropFileList, BuiltBlocksReadBack) {
  nuvtest::ScopedAnsiPage page(1252);
  plat::DropFileList list;
  list.paths = {"/home/u/a.vcf", "/home/u/M\xc3\xbcller b.vcf"};
  list.x = 12;
  list.y = -3;
  const Block block = plat::BuildDropFileBlock(list);
  // ANSI names: the header, the names with their NULs, the closing NUL.
  EXPECT_EQ(block.size(), 20u + 14 + 21 + 1);
  EXPECT_EQ(block[16], 0);
  const auto back = plat::ParseDropFileBlock(block);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->paths, list.paths);
  EXPECT_EQ(back->x, 12);
  EXPECT_EQ(back->y, -3);

  // A name the page lacks makes the block wide; it still reads back.
  list.paths = {"/tmp/\xd0\x96.vcf"};
  const Block wide = plat::BuildDropFileBlock(list);
  EXPECT_EQ(wide[16], 1);
  EXPECT_EQ(plat::ParseDropFileBlock(wide)->paths, list.paths);

  // No files: the double terminator alone.
  EXPECT_TRUE(plat::ParseDropFileBlock(plat::BuildDropFileBlock(std::vector<std::string>{}))->paths.empty());
}

TEST(DropFileList, BlocksThatBreakTheirBoundsReadAsNothing) {
  struct BadBlockCase {
    const char* what;
    Block block;
  };
  std::string longName(5000, 'a');
  const std::vector<BadBlockCase> cases = {
      {"empty", {}},
      {"header cut short", Block(19, 0)},
      {"header only", DropHeader(20, 0)},
      {"offset inside the header", DropBlockOf(4, 0, std::string("a\0\0", 3))},
      {"offset past the end", DropBlockOf(4000, 0, std::string("a\0\0", 3))},
      {"offset at the end", DropBlockOf(23, 0, std::string("a\0\0", 3))},
      {"no terminator", DropBlockOf(20, 0, "abc")},
      {"last name unterminated", DropBlockOf(20, 0, std::string("a\0b", 3))},
      {"single terminator", DropBlockOf(20, 0, std::string("a\0", 2))},
      {"empty list with one NUL", DropBlockOf(20, 0, std::string("\0", 1))},
      {"wide, odd end", DropBlockOf(20, 1, std::string("a\0\0", 3))},
      {"wide, no terminator", DropBlockOf(20, 1, std::string("a\0b\0", 4))},
      {"name over the limit", DropBlockOf(20, 0, longName + std::string("\0\0", 2))},
      {"binary noise", DropBlockOf(20, 0, std::string("\xff\xfe\x01\x80", 4))},
  };
  for (const BadBlockCase& c : cases) {
    const Block exact = c.block;  // its own allocation of exactly that size
    EXPECT_FALSE(plat::ParseDropFileBlock(exact).has_value()) << c.what;
  }
}

TEST(DropFileList, ForeignBlocksThatKeepTheirBoundsAreRead) {
  nuvtest::ScopedAnsiPage page(1252);
  // Names after a gap (the offset may point past extra header bytes), and
  // a wide block as other programs write them.
  EXPECT_EQ(plat::ParseDropFileBlock(DropBlockOf(24, 0, std::string("xxxx/a\0/b\0\0", 11)))->paths,
            (std::vector<std::string>{"/a", "/b"}));
  EXPECT_EQ(plat::ParseDropFileBlock(DropBlockOf(20, 1, std::string("/\0a\0\0\0\0\0", 8)))->paths,
            (std::vector<std::string>{"/a"}));
  // 1252 bytes are the page's letters.
  EXPECT_EQ(plat::ParseDropFileBlock(DropBlockOf(20, 0, std::string("/\xe9\0\0", 4)))->paths,
            (std::vector<std::string>{"/\xc3\xa9"}));
}

}  // namespace
