// The memory streams: the record's bytes, growth, patching an earlier field,
// reads past the end, and a longer record read by Python's struct module.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "commserver/frameworklib/MemStream.h"
#include "commserver/frameworklib/tests/FrameworkFixture.h"
#include "testing/TempDir.h"
#include "testing/tests/ChildProcess.h"

namespace {

using System::RPC::MemInputStream;
using System::RPC::MemOutputStream;

// Copies the record out with its explicit length, since records contain zero bytes. A null result
// becomes an empty string, so a failed stream looks like an empty one here; tests of errors call
// GetData themselves.
std::string RecordOf(MemOutputStream& out) {
  unsigned length = 0;
  const void* data = out.GetData(&length);
  return data == nullptr ? std::string() : std::string(static_cast<const char*>(data), length);
}

class MemStreamTest : public kvfrmkltest::FrameworkTest {};

TEST_F(MemStreamTest, RecordBytes) {
  MemOutputStream out;
  out.WriteInt32(7);
  out.WriteStr("ab");
  out.WriteBool(true);
  // Four bytes of 7 with the lowest first, "ab" with its closing zero, and one byte for true make
  // 8. The length is passed because the literal would otherwise end at its first zero.
  EXPECT_EQ(RecordOf(out), std::string("\x07\x00\x00\x00\x61\x62\x00\x01", 8));
}

TEST_F(MemStreamTest, GrowsInSteppedCapacities) {
  MemOutputStream out(10);
  // The requested 10 bytes are raised to the first step of 1024.
  EXPECT_EQ(out.GetCapacity(), 1024u);
  const std::string block(1022, 'x');
  out.Write(block.data(), 1022);
  // 1022 bytes would still fit into 1024, but the capacity has already moved to the next step.
  EXPECT_EQ(out.GetCapacity(), 2048u);
  EXPECT_EQ(RecordOf(out), block);
  out.Reset();
  EXPECT_EQ(out.GetOffset(), 0u);
  // Reset gives up the larger capacity as well as the offset.
  EXPECT_EQ(out.GetCapacity(), 1024u);
  EXPECT_EQ(RecordOf(out), "");
}

TEST_F(MemStreamTest, PatchesALeadingLengthAndZeroFillsAGap) {
  MemOutputStream out;
  out.WriteUInt32(0);
  out.WriteStr("payload");
  const unsigned end = out.GetOffset();
  out.SetOffset(0);
  // The length written over the placeholder counts itself: 4 bytes, plus 7 letters and a zero,
  // make 12, or 0x0C.
  out.WriteUInt32(end);
  // Moving forward over bytes that were already written is not a gap, so "payload" must survive
  // the return to the end.
  out.SetOffset(end);
  EXPECT_EQ(RecordOf(out), std::string("\x0C\x00\x00\x00payload\x00", 12));

  // Moving past what was written never shows old memory, even after a
  // Reset that left the previous record in the buffer.
  MemOutputStream gap;
  const std::string junk(900, '\xAA');
  gap.Write(junk.data(), 900);
  gap.Reset();
  gap.WriteUInt8(1);
  // The jump passes both the old record's bytes, up to offset 899, and the first capacity of 1024,
  // so reused and newly grown memory both have to read as zero.
  gap.SetOffset(3000);
  gap.WriteUInt8(2);
  const std::string record = RecordOf(gap);
  ASSERT_EQ(record.size(), 3001u);
  // The search starts behind the first byte and must meet its first non-zero byte at 3000, which
  // proves 1 to 2999 are all zero.
  EXPECT_EQ(record.find_first_not_of('\0', 1), 3000u);
}

TEST_F(MemStreamTest, SizesPast32BitsFailLikeAnAllocation) {
  MemOutputStream out;
  out.WriteUInt8(1);
  const char byte = 'x';
  // Only one byte stands behind the pointer, so the size must be refused before anything is
  // copied.
  out.Write(&byte, 0xFFFFFFFEu);  // would wrap the offset
  EXPECT_EQ(out.GetError(), 12);
  // Starting from 5 shows that GetData sets the length to 0 on failure and does not merely leave
  // it alone.
  unsigned length = 5;
  EXPECT_EQ(out.GetData(&length), nullptr);
  EXPECT_EQ(length, 0u);
  out.WriteUInt8(2);  // ignored from now on
  out.Reset();        // does not clear the error
  EXPECT_EQ(out.GetData(&length), nullptr);
}

struct ReadPastCase {
  const char* name;
  std::string data;
  int reader;  // 0 Int16, 1 Int32, 2 Str, 3 Read(4), 4 UInt8
};

class ReadPastTheEndTest : public ::testing::TestWithParam<ReadPastCase> {};

TEST_P(ReadPastTheEndTest, GivesNothingAndStopsAtTheEnd) {
  const ReadPastCase& c = GetParam();
  // The data sits at the end of a larger buffer with a marker behind it, so
  // a read past the given length would see the marker.
  std::string buffer = c.data + "\x7E\x7E\x7E\x7E";
  // The stream is told the length without the marker, so the four bytes behind the data must stay
  // out of its reach.
  MemInputStream in(buffer.data(), static_cast<unsigned>(c.data.size()));
  switch (c.reader) {
    case 0: EXPECT_EQ(in.ReadInt16(), 0); break;
    case 1: EXPECT_EQ(in.ReadUInt32(), 0u); break;
    case 2: EXPECT_STREQ(in.ReadStr(), ""); break;
    case 3: EXPECT_EQ(in.Read(4), nullptr); break;
    default: EXPECT_EQ(in.ReadUInt8(), 0u); break;
  }
  // A read that does not fit still uses up what was left. With "abc" and a four-byte read the
  // offset ends at 3, not at 0.
  EXPECT_EQ(in.SizeLeft(), 0u);
  EXPECT_EQ(in.GetOffset(), c.data.size());
  // Another read at the end gives zero again and moves nothing.
  EXPECT_EQ(in.ReadUInt8(), 0u);
  EXPECT_EQ(in.SizeLeft(), 0u);
}

// The last argument turns each case's name into the test's name, so names must be unique and
// contain only letters and digits.
INSTANTIATE_TEST_SUITE_P(MemStream, ReadPastTheEndTest,
                         ::testing::Values(ReadPastCase{"Int16WithOneByte", "\x05", 0},
                                           ReadPastCase{"Int32WithThreeBytes", "abc", 1},
                                           ReadPastCase{"StrWithoutZero", "abc", 2},
                                           ReadPastCase{"BlockWithThreeBytes", "abc", 3},
                                           ReadPastCase{"ByteOfNothing", "", 4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MemStreamTest, ReadsWhatWasWrittenAndClampsTheOffset) {
  MemOutputStream out;
  out.WriteInt8(-5);
  out.WriteInt16(-1234);
  // 65000 is above the signed 16-bit range; read back as signed it would be -536.
  out.WriteUInt16(65000);
  out.WriteInt(-123456789);
  out.WriteStr("x");
  const unsigned char raw[3] = {1, 2, 3};
  out.Write(raw, 3);
  const std::string record = RecordOf(out);
  MemInputStream in(record.data(), static_cast<unsigned>(record.size()));
  EXPECT_EQ(in.ReadInt8(), -5);
  EXPECT_EQ(in.ReadInt16(), -1234);
  EXPECT_EQ(in.ReadUInt16(), 65000);
  EXPECT_EQ(in.ReadInt(), -123456789);
  EXPECT_STREQ(in.ReadStr(), "x");
  const void* block = in.Read(3);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::memcmp(block, raw, 3), 0);
  EXPECT_EQ(in.SizeLeft(), 0u);

  // The record has 14 bytes, so an offset of 1000 is pulled back to 14 and reported.
  in.SetOffset(1000);
  EXPECT_EQ(in.GetOffset(), record.size());
  EXPECT_EQ(in.SizeLeft(), 0u);
  // Exactly one message also shows that the reads above logged nothing. It is an ASSERT because
  // the next line indexes the first entry.
  ASSERT_EQ(log().Messages().size(), 1u);
  EXPECT_EQ(log().Messages()[0].message.rfind("offset <= m_Len (", 0), 0u);
  // A null buffer counts as empty whatever length comes with it, so the read gives 0 and does not
  // touch memory.
  in.SetData(nullptr, 50);
  EXPECT_EQ(in.SizeLeft(), 0u);
  EXPECT_EQ(in.ReadUInt32(), 0u);
}

TEST_F(MemStreamTest, PythonStructReadsALongerRecord) {
  MemOutputStream out(10);
  out.WriteInt8(-5);
  out.WriteUInt8(250);
  out.WriteBool(false);
  out.WriteInt16(-1234);
  out.WriteUInt16(65000);
  out.WriteInt32(-123456789);
  out.WriteUInt32(4000000000u);
  out.WriteInt(42);
  out.WriteStr("h\xC3\xA9llo");
  out.WriteStr("");
  const std::string filler(2000, 'f');  // past the first capacity
  out.WriteStr(filler.c_str());
  out.WriteUInt32(0xDEADBEEF);

  nuvtest::TempDir dir("kvfrmkl-struct");
  {
    // The unnamed ofstream is destroyed at the end of its statement, which flushes and closes the
    // file before the child opens it.
    const std::string record = RecordOf(out);
    std::ofstream(dir / "record", std::ios::binary) << record;
  }
  // The "<" in the script's formats means little-endian without padding, so the fixed fields must
  // take exactly 19 bytes. The script's own assert fails if bytes are left over.
  std::ofstream(dir / "read.py") << R"PY(
import struct, sys
data = open(sys.argv[1], 'rb').read()
values = list(struct.unpack_from('<bB?hHiIi', data, 0))
pos = struct.calcsize('<bB?hHiIi')
for _ in range(3):
    end = data.index(b'\0', pos)
    values.append(data[pos:end].decode('utf-8'))
    pos = end + 1
values.append(struct.unpack_from('<I', data, pos)[0])
pos += 4
assert pos == len(data), (pos, len(data))
values[-2] = len(values[-2])
print(' '.join(str(v) for v in values))
)PY";
  phonesimtest::ChildProcess child(
      {"/usr/bin/python3", (dir / "read.py").string(), (dir / "record").string()}, {}, false);
  ASSERT_TRUE(child.Started());
  const std::string answer = child.ReadAll(30000);
  // A failed assert or a decoding error in the script ends Python with a non-zero code.
  EXPECT_EQ(child.Wait(10000), 0);
  // The two spaces after the accented word enclose the empty string. The filler appears as its
  // length, 2000, and 3735928559 is 0xDEADBEEF.
  EXPECT_EQ(answer, "-5 250 False -1234 65000 -123456789 4000000000 42 h\xC3\xA9llo  2000 3735928559\n");
}

}  // namespace
