/*
 * Checks the decoder and encoder of handed-file blocks, where each name ends in a zero byte. A
 * table pairs raw blocks with the names expected back, and a round trip then ties the encoder to
 * the decoder.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "connect/app/records/HandedFiles.h"

namespace nuvgprs {
namespace {

struct HandedFilesCase {
  const char* what;
  std::string block;
  // nullopt means the block is malformed and refused whole; an empty list means a well-formed
  // block with no acceptable name.
  std::optional<std::vector<std::string>> names;
};

TEST(HandedFilesTest, BlocksDecodeToPlainFileNamesOfTheTwoTypes) {
  using Names = std::vector<std::string>;
  const HandedFilesCase cases[] = {
      {"no file", "", Names{}},
      {"two files", std::string("Orange.nuvgprs\0Mail.nuvlnk\0", 27), Names{"Orange.nuvgprs", "Mail.nuvlnk"}},
      {"types in capitals", std::string("SFR.NUVGPRS\0", 12), Names{"SFR.NUVGPRS"}},
      {"accented name in UTF-8", std::string("T\xC3\xA9l\xC3\xA9.nuvgprs\0", 15), Names{"T\xC3\xA9l\xC3\xA9.nuvgprs"}},
      {"a folder in the name", std::string("../x.nuvgprs\0sub/y.nuvlnk\0a\\b.nuvlnk\0ok.nuvlnk\0", 47), Names{"ok.nuvlnk"}},
      {"other types and bare types", std::string("notes.txt\0.nuvgprs\0..\0.\0", 24), Names{}},
      {"no final zero", std::string("Orange.nuvgprs", 14), std::nullopt},
      {"an empty name", std::string("a.nuvlnk\0\0", 10), std::nullopt},
  };
  for (const HandedFilesCase& c : cases) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.block.data());
    EXPECT_EQ(DecodeHandedFiles({bytes, c.block.size()}), c.names) << c.what;
  }
}

TEST(HandedFilesTest, WhatIsEncodedDecodesTheSame) {
  const std::vector<std::string> names{"Orange.nuvgprs", "Mail.nuvlnk"};
  const std::vector<std::uint8_t> block = EncodeHandedFiles(names);
  EXPECT_EQ(block.size(), 27u);
  EXPECT_EQ(DecodeHandedFiles(block), names);
  EXPECT_TRUE(EncodeHandedFiles({}).empty());
}

}  // namespace
}  // namespace nuvgprs
