// Packets and their formats, byte by byte: the status of every byte of
// every line format, the texts, values and numbers read out, the switch of a
// verbose-line packet to the CR-line format on an echo, raw data blocks of
// announced length, and the same answers cut into chunks at every position.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "commserver/frameworklib/FrameworkLib.h"
#include "commserver/frameworklib/Log.h"
#include "kvcomml/KvcLog.h"
#include "kvcomml/transport/LineFormats.h"
#include "kvcomml/transport/Packet.h"

namespace {

using namespace TransportLayer;

// A packet that only holds bytes: the format under test decides, the test
// stores what the format accepted. So the formats' own statuses (0x14
// included) show, without the text packet's switch to the CR-line format.
class FramingProbePacket : public CPacketBase {
 public:
  // Push uses the format without a null check, so the code has to be one that has a format.
  explicit FramingProbePacket(std::uint32_t code) : CPacketBase(code) {}
  // Runs the byte through the format first and stores it afterwards, so the format judges each
  // byte before the packet holds it. The raw status goes back to the test unchanged.
  std::uint64_t Push(unsigned char byte) {
    const std::uint64_t status = m_Format->ScanByte(byte);
    // Both bits of 0x12 are required: 0x14 & 0x12 is 0x10, so a refused byte is dropped, and so is
    // one answered with 0x101. For "\r\n\r\n\r\n" the first five bytes are kept and the sixth is
    // not, which leaves "\n" as the text between the outer pairs.
    if ((status & 0x12) == 0x12 || (status & 0x200) != 0) m_Bytes.push_back(byte);
    return status;
  }
  // Both Add forms refuse everything, so bytes enter through Push alone and no packet logic comes
  // between the format and the test.
  bool Add(const unsigned char*, std::uint64_t, std::uint64_t& taken) override {
    taken = 0;
    return false;
  }
  bool Add(unsigned char) override { return false; }
  // Together with GetLength this gives out the stored bytes; Read, ReadEnd and CopyOut report
  // failure.
  bool GetAt(std::uint32_t index, unsigned char& byte) const override {
    if (index >= m_Bytes.size()) return false;
    byte = m_Bytes[index];
    return true;
  }
  [[nodiscard]] std::uint32_t GetLength() const override { return static_cast<std::uint32_t>(m_Bytes.size()); }
  bool Read(unsigned char*, std::uint64_t, std::uint64_t& got) const override {
    got = 0;
    return false;
  }
  bool CopyOut(unsigned char*&, std::uint64_t&) const override { return false; }
  bool ReadEnd(unsigned char*, std::uint64_t, std::uint64_t& got) const override {
    got = 0;
    return false;
  }
  [[nodiscard]] CPacketBase* Clone() const override { return nullptr; }
  bool Append(const CPacketBase*) override { return false; }

 private:
  std::vector<unsigned char> m_Bytes;
};

// One line for one format. After a refusal the row goes on with its remaining bytes, so statuses
// also describes what the format answers then.
struct LineFormatCase {
  const char* name;
  std::uint32_t format;
  std::string bytes;
  std::vector<std::uint64_t> statuses;  // one per byte
  // Where this or valueOk is false, the expected string is empty and the number 0, because a
  // failing accessor must clear its output.
  bool textOk;
  std::string text;
  bool valueOk;
  std::string value;
  std::int64_t number;  // read when valueOk
};

// n - 1 bytes accepted, then the last byte's status.
std::vector<std::uint64_t> FramingMoreThen(std::size_t n, std::uint64_t last = 0x200) {
  // For n = 14 this gives thirteen times 0x12 and then last. n must be at least 1, since back() on
  // an empty vector is undefined, and must equal the row's byte count.
  std::vector<std::uint64_t> statuses(n, 0x12);
  statuses.back() = last;
  return statuses;
}

const std::vector<LineFormatCase>& LineFormatCases() {
  // In these rows 0x12 means taken with more to come, 0x14 refused, 0x200 complete and 0x101
  // error. A value starts after the first colon and at most one space, so "+CGMI:  x" gives " x"
  // and a time keeps its own colons. The CR-line format drops up to three leading terminators from
  // the text; a fourth stays, as in "\nA". Format 0x20140 ends at the CR and leaves the LF to
  // whatever reads next.
  static const std::vector<LineFormatCase> cases = {
      {"VerboseOk", 0x140, "\r\nOK\r\n", {0x12, 0x12, 0x12, 0x12, 0x12, 0x200}, true, "OK", true, "OK", 0},
      {"VerboseRefusesAnEcho", 0x140, "AT&F\r", {0x14, 0x14, 0x14, 0x14, 0x12}, false, "", false, "", 0},
      {"VerboseTwoPairsOnly", 0x140, "\r\n\r\n", {0x12, 0x12, 0x12, 0x200}, false, "", false, "", 0},
      {"VerboseThirdPairIsAnError", 0x140, "\r\n\r\n\r\n", {0x12, 0x12, 0x12, 0x200, 0x12, 0x101}, true, "\n", true,
       "\n", 0},
      {"VerboseStartingS4S3S4", 0x140, "\n\r\nOK\r\n", {0x12, 0x12, 0x12, 0x12, 0x12, 0x12, 0x200}, true, "OK", true,
       "OK", 0},
      {"VerboseS4S3ThenNoS4", 0x140, "\n\rX", {0x12, 0x12, 0x14}, false, "", false, "", 0},
      {"VerboseS3S3", 0x140, "\r\r", {0x12, 0x14}, false, "", false, "", 0},
      {"VerboseS3ThenText", 0x140, "\rAT", {0x12, 0x12, 0x14}, false, "", false, "", 0},
      {"VerboseS4S4", 0x140, "\n\n", {0x12, 0x14}, false, "", false, "", 0},
      {"VerboseCregTwoValues", 0x140, "\r\n+CREG: 0,1\r\n",
       FramingMoreThen(14), true, "+CREG: 0,1", true,
       "0,1", 0},
      {"VerboseNegativeNumber", 0x140, "\r\n+CSQ: -17,99\r\n",
       FramingMoreThen(16), true,
       "+CSQ: -17,99", true, "-17,99", -17},
      {"VerboseLineWithoutEnd", 0x140, "\r\nOKAY", {0x12, 0x12, 0x12, 0x12, 0x12, 0x12}, false, "", false, "", 0},
      {"ResultCmeError", 0x20140, "\r\n+CME ERROR: 10\r",
       FramingMoreThen(17), true,
       "+CME ERROR: 10", true, "10", 10},
      {"ResultS3S3", 0x20140, "\r\r", {0x12, 0x14}, false, "", false, "", 0},
      {"ResultThreeBytes", 0x20140, "\r\n\r", {0x12, 0x12, 0x200}, false, "", false, "", 0},
      {"ResultColonOnly", 0x20140, "\r\n+CGMI:\r", FramingMoreThen(9), true,
       "+CGMI:", false, "", 0},
      {"ResultColonAndOneSpace", 0x20140, "\r\n+CGMI: \r", FramingMoreThen(10),
       true, "+CGMI: ", false, "", 0},
      {"ResultColonAndTwoSpaces", 0x20140, "\r\n+CGMI:  x\r",
       FramingMoreThen(12), true, "+CGMI:  x", true, " x", 0},
      {"ResultTextWithColonInValue", 0x20140, "\r\n+CCLK: \"24/03/01,12:00:00\"\r",
       FramingMoreThen(29),
       true, "+CCLK: \"24/03/01,12:00:00\"", true, "\"24/03/01,12:00:00\"", 0},
      {"CrLineThreeBytes", 0x120, "OK\r", {0x12, 0x12, 0x200}, false, "", false, "", 0},
      {"CrLineAtOnce", 0x120, "\r", {0x200}, false, "", false, "", 0},
      {"CrLineEcho", 0x120, "AT+CGMI\r", FramingMoreThen(8), true, "AT+CGMI", true,
       "AT+CGMI", 0},
      {"CrLineLeadingTerminators", 0x120, "\n\n\nAB\r", {0x12, 0x12, 0x12, 0x12, 0x12, 0x200}, true, "AB", true, "AB", 0},
      {"CrLineFourLeadingTerminators", 0x120, "\n\n\n\nA\r", {0x12, 0x12, 0x12, 0x12, 0x12, 0x200}, true, "\nA", true,
       "\nA", 0},
      {"CrLineNumberWithBlanks", 0x120, "+CBC:   42xyz\r",
       FramingMoreThen(14), true, "+CBC:   42xyz",
       true, "  42xyz", 42},
      {"CrLfOk", 0x10140, "OK\r\n", {0x12, 0x12, 0x12, 0x200}, true, "OK", true, "OK", 0},
      {"CrLfCompletesAtTheFirstPair", 0x10140, "\r\n", {0x12, 0x200}, false, "", false, "", 0},
      {"CrLfInnerCr", 0x10140, "A\rB\r\n", {0x12, 0x12, 0x12, 0x12, 0x200}, true, "A\rB", true, "A\rB", 0},
      {"CrLfLfAlone", 0x10140, "A\nB\r\n", {0x12, 0x12, 0x12, 0x12, 0x200}, true, "A\nB", true, "A\nB", 0},
  };
  return cases;
}

// Has no state of its own; each row builds a fresh probe, so a format's progress cannot leak from
// row to row.
class LineFormatTest : public ::testing::TestWithParam<LineFormatCase> {};

TEST_P(LineFormatTest, StatusOfEveryByteAndTheTextsReadOut) {
  const LineFormatCase& c = GetParam();
  FramingProbePacket probe(c.format);
  // Fatal, because the pushes below would go through a null format.
  ASSERT_NE(probe.Format(), nullptr);
  EXPECT_EQ(probe.Format()->GetFormat(), c.format);
  // Guards the indexing below: a row with too few statuses would be read past its end.
  ASSERT_EQ(c.statuses.size(), c.bytes.size()) << "table row";
  for (std::size_t i = 0; i < c.bytes.size(); ++i) {
    EXPECT_EQ(probe.Push(static_cast<unsigned char>(c.bytes[i])), c.statuses[i]) << "byte " << i;
  }
  // The outputs start with values no row expects, so an accessor that fails without clearing them
  // is caught.
  std::string text = "stale";
  EXPECT_EQ(probe.GetText(text), c.textOk);
  EXPECT_EQ(text, c.text);
  std::string value = "stale";
  EXPECT_EQ(probe.GetValue(value), c.valueOk);
  EXPECT_EQ(value, c.value);
  std::int64_t number = -1;
  // A number is reported whenever there is a value, even one without digits: "OK" gives true and
  // 0. A caller cannot tell that from a real 0 by the result.
  EXPECT_EQ(probe.GetNumber(number), c.valueOk);
  EXPECT_EQ(number, c.number);
}

// The row's name becomes the end of the test's name, so names must be unique and hold only
// characters that googletest accepts.
INSTANTIATE_TEST_SUITE_P(Formats, LineFormatTest, ::testing::ValuesIn(LineFormatCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LineFormatNumbers, OutOfRangeSaturatesAndNoDigitsGiveZero) {
  struct NumberCase {
    std::string line;
    std::int64_t number;
  };
  // Twenty nines exceed the 64-bit range, whose largest value has 19 digits, so the result sticks
  // at the limit. Reading is decimal and stops at the first other character, which is why 0x1F
  // gives 0.
  const std::vector<NumberCase> rows = {
      {"+X: 99999999999999999999\r", INT64_MAX}, {"+X: -99999999999999999999\r", INT64_MIN},
      {"+X: +7\r", 7},                           {"+X: \t 12\r", 12},
      {"+X: abc\r", 0},                          {"+X: 0x1F\r", 0},
  };
  for (const NumberCase& row : rows) {
    // The CR-line format needs no leading CR LF, so the rows can be bare lines.
    FramingProbePacket probe(0x120);
    for (char ch : row.line) (void)probe.Push(static_cast<unsigned char>(ch));
    std::int64_t number = -1;
    EXPECT_TRUE(probe.GetNumber(number)) << row.line;
    EXPECT_EQ(number, row.number) << row.line;
  }
}

TEST(LineFormatBlocks, ScanBlockStopsAtTheEndOfTheLineOrAtARefusedByte) {
  struct BlockCase {
    std::uint32_t format;
    std::string block;
    std::uint64_t status;
    std::uint64_t taken;
  };
  // taken counts accepted bytes only: in "\rAT" the CR and the A count and the refused T does not.
  // Bytes after a complete line are left, 6 taken of "\r\nOK\r\n\r\nNEXT". An empty block is an
  // error for 0x140 and 0x20140, but merely "more to come" for 0x120 and 0x10140.
  const std::vector<BlockCase> rows = {
      {0x140, "\r\nOK\r\n\r\nNEXT", 0x200, 6}, {0x140, "\r\nOK", 0x12, 4},  {0x140, "\rAT", 0x14, 2},
      {0x140, "", 0x101, 0},                   {0x20140, "", 0x101, 0},     {0x120, "", 0x12, 0},
      {0x10140, "", 0x12, 0},                  {0x120, "AT\rOK\r", 0x200, 3}, {0x10140, "A\r\r\nB", 0x200, 4},
      {0x20140, "\r\nERROR\r\n", 0x200, 8},
  };
  for (const BlockCase& row : rows) {
    FramingProbePacket probe(row.format);
    // A value no row expects, so the call must set the count even for an empty block.
    std::uint64_t taken = 99;
    EXPECT_EQ(probe.Format()->ScanBlock(reinterpret_cast<const unsigned char*>(row.block.data()), row.block.size(), taken),
              row.status)
        << row.block;
    EXPECT_EQ(taken, row.taken) << row.block;
  }
  FramingProbePacket probe(0x140);
  std::uint64_t taken = 5;
  // A null block with a non-zero length is answered as an error, and the count is set back to 0.
  EXPECT_EQ(probe.Format()->ScanBlock(nullptr, 4, taken), 0x101u);
  EXPECT_EQ(taken, 0u);
}

TEST(LineFormatCodes, FormatCodesAreBitTested) {
  struct CodeCase {
    std::uint32_t code;
    std::uint32_t mask;
    bool has;
  };
  // The rows fit the rule (code & mask) == mask. 0x120 & 0x140 is 0x100, so a shared bit is not
  // enough, while 0x10140 and 0x20140 both contain 0x140 and pass for it. A caller asking for
  // 0x140 therefore gets all three.
  const std::vector<CodeCase> rows = {
      {0x140, 0x140, true},   {0x10140, 0x140, true}, {0x20140, 0x140, true}, {0x120, 0x140, false},
      {0x120, 0x100, true},   {0x140, 0x100, true},   {0x10140, 0x20140, false}, {0x4, 0x4, true},
      {0x4, 0x100, false},    {0x140, 0x4, false},
  };
  for (const CodeCase& row : rows) {
    std::unique_ptr<CPacketBase> packet(CreatePacket(row.code));
    EXPECT_EQ(packet->HasFormat(row.mask), row.has) << std::hex << row.code << " " << row.mask;
  }
  // An unknown code still yields a packet, one without a format. HasFormat(0) must then be false,
  // although a zero mask would pass the bit test on any code.
  std::unique_ptr<CPacketBase> none(CreatePacket(0x999));
  EXPECT_EQ(none->Format(), nullptr);
  EXPECT_FALSE(none->HasFormat(0));
}

// --- text packets ------------------------------------------------------------------

struct FramingLogLines {
  // Static, so that it fits a plain callback; user carries the instance. The message is copied
  // into a string, so its pointer need not outlive the call, and the lock covers messages that
  // arrive on another thread.
  static void Collect(void* user, std::uint32_t, std::uint64_t, const char*, std::uint32_t, std::int32_t,
                      const char*, const char* message) {
    auto* self = static_cast<FramingLogLines*>(user);
    std::lock_guard lock(self->mutex);
    self->lines.emplace_back(message);
  }
  // Looks for a part of a line, so text that the log puts around the message does not matter.
  [[nodiscard]] bool Has(const std::string& text) {
    std::lock_guard lock(mutex);
    for (const std::string& line : lines) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  std::mutex mutex;
  std::vector<std::string> lines;
};

class PacketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    (void)InitFramework();
    System::Diagnostics::FLog::SetSeverityLevel(kvcomml::kLogIop, 3);
    // The log now holds a pointer into this fixture. TearDown has to unregister the same function
    // and pointer pair before log_ is destroyed.
    System::Diagnostics::FLog::RegisterProc(&FramingLogLines::Collect, &log_);
  }
  void TearDown() override {
    (void)System::Diagnostics::FLog::UnregisterProc(&FramingLogLines::Collect, &log_);
    (void)ExitFramework();
  }
  FramingLogLines log_;
};

// Passes the size explicitly, so blocks with zero bytes go in whole; taken tells how much the
// packet accepted.
bool AddFramingText(CPacketBase& packet, const std::string& bytes, std::uint64_t& taken) {
  return packet.Add(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), taken);
}

// Reads until GetAt refuses the index instead of trusting GetLength, and works alike for text, raw
// and empty packets.
std::string FramingBytesOf(const CPacketBase& packet) {
  std::string bytes;
  unsigned char byte = 0;
  for (std::uint32_t i = 0; packet.GetAt(i, byte); ++i) bytes.push_back(static_cast<char>(byte));
  return bytes;
}

TEST_F(PacketTest, AnEchoSwitchesAVerbosePacketToTheCrLineFormat) {
  // The CR LF format takes any start, so only these two switch.
  for (std::uint32_t code : {0x140u, 0x20140u}) {
    CStringPacket packet(code);
    std::uint64_t taken = 0;
    // The verbose format refuses the A, the packet goes on in the CR-line format and completes at
    // the first CR: "AT&F" and the CR are 5 bytes. The framed OK stays with the caller for the
    // next packet.
    EXPECT_TRUE(AddFramingText(packet, "AT&F\r\r\nOK\r\n", taken));
    EXPECT_EQ(taken, 5u);
    EXPECT_EQ(packet.GetState(), 0x200u);
    EXPECT_TRUE(packet.HasFormat(0x120));
    EXPECT_EQ(packet.GetFormatCode(), 0x120u);
    std::string text;
    EXPECT_TRUE(packet.GetText(text));
    EXPECT_EQ(text, "AT&F");
  }
  // Byte by byte, and after a start that looked framed ("\rA", then "T").
  CStringPacket packet(0x140);
  // The CR and the A are already stored when the T is refused. The switch must keep them: the text
  // still starts with A, and the length checked below is 1 + 6 + 1 = 8.
  for (char ch : std::string("\rAT+CSQ\r")) EXPECT_TRUE(packet.Add(static_cast<unsigned char>(ch)));
  EXPECT_EQ(packet.GetState(), 0x200u);
  EXPECT_TRUE(packet.HasFormat(0x120));
  std::string text;
  EXPECT_TRUE(packet.GetText(text));
  EXPECT_EQ(text, "AT+CSQ");
  EXPECT_FALSE(packet.Add('x'));  // complete: no more data
  EXPECT_EQ(packet.GetLength(), 8u);
}

TEST_F(PacketTest, ACrLinePacketRefusesNothingAndAFailedLineIsFinal) {
  // A CR-line packet never answers 0x14, so it never fails on the start.
  CStringPacket cr(0x120);
  std::uint64_t taken = 0;
  EXPECT_TRUE(AddFramingText(cr, "no frame", taken));
  EXPECT_EQ(cr.GetState(), 0x12u);
  // A verbose line with a third pair fails; the failure keeps a free flag.
  CStringPacket verbose(0x140);
  verbose.AddStateFlag(PacketFlag_Free);
  for (char ch : std::string("\r\n\r")) EXPECT_TRUE(verbose.Add(static_cast<unsigned char>(ch)));
  // 0x32 is the receiving state 0x12 with the free flag 0x20. The next LF completes the line, and
  // the flag survives the change of state: 0x200 + 0x20 = 0x220.
  EXPECT_EQ(verbose.GetState(), 0x32u);
  EXPECT_TRUE(verbose.Add('\n'));
  EXPECT_EQ(verbose.GetState(), 0x220u);
  CStringPacket failing(0x140);
  failing.AddStateFlag(PacketFlag_Free);
  failing.SetState(PacketState_Failed);
  // The failed state 0x101 with the free flag still set.
  EXPECT_EQ(failing.GetState(), 0x121u);
  EXPECT_FALSE(AddFramingText(failing, "\r\n", taken));
  EXPECT_EQ(failing.GetState(), 0x121u);  // not receiving: unchanged
  EXPECT_EQ(failing.GetLength(), 0u);
}

TEST_F(PacketTest, AccessorsOfTextAndRawPackets) {
  const std::string bytes("\x01\x02\x03\x04", 4);
  CRawDataPacket raw;
  // The expected length has to be set before data arrives; a raw packet without one refuses it.
  raw.SetExpectedLength(4);
  std::uint64_t taken = 0;
  EXPECT_TRUE(AddFramingText(raw, bytes, taken));
  CStringPacket text(0x120);
  EXPECT_TRUE(AddFramingText(text, bytes, taken));

  // The nines mark untouched bytes. ReadEnd asked for 2 must leave the third one at 9.
  unsigned char out[6] = {9, 9, 9, 9, 9, 9};
  std::uint64_t got = 0;
  EXPECT_TRUE(raw.ReadEnd(out, 2, got));
  EXPECT_EQ(got, 2u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 3), std::string("\x03\x04\x09", 3));
  // With the same four bytes the raw packet's ReadEnd gives the last two, 3 and 4, while the text
  // packet's gives the first two, 1 and 2. A caller has to know which class it holds.
  EXPECT_TRUE(text.ReadEnd(out, 2, got));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 3), std::string("\x01\x02\x09", 3));
  // A text packet zero-fills the whole destination first.
  EXPECT_TRUE(text.Read(out, 6, got));
  EXPECT_EQ(got, 4u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 6), std::string("\x01\x02\x03\x04\x00\x00", 6));
  unsigned char at = 0;
  EXPECT_TRUE(raw.GetAt(3, at));
  EXPECT_EQ(at, 4);
  EXPECT_FALSE(raw.GetAt(4, at));
  EXPECT_FALSE(text.GetAt(4, at));

  unsigned char* copy = nullptr;
  std::uint64_t length = 0;
  EXPECT_FALSE(text.CopyOut(copy, length));  // 0 on entry: nothing
  EXPECT_EQ(copy, nullptr);
  // The length serves as input too: any value but 0 asks for a copy. 1 does not limit it, and all
  // 4 bytes come back with the true length.
  length = 1;
  ASSERT_TRUE(text.CopyOut(copy, length));
  EXPECT_EQ(length, 4u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(copy), 4), bytes);
  // The copy belongs to the caller and comes from new[], so it must be freed with delete[].
  delete[] copy;
  ASSERT_TRUE(raw.CopyOut(copy, length));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(copy), 4), bytes);
  delete[] copy;
  CRawDataPacket empty;
  empty.SetExpectedLength(3);
  // length is still 4 from the calls above, so the refusal comes from the packet holding no bytes,
  // not from a zero on entry.
  EXPECT_FALSE(empty.CopyOut(copy, length));

  // Clones keep class, format, state, expected length and bytes.
  std::unique_ptr<CPacketBase> rawCopy(raw.Clone());
  EXPECT_EQ(rawCopy->GetState(), raw.GetState());
  EXPECT_EQ(rawCopy->GetExpectedLength(), 4u);
  EXPECT_EQ(FramingBytesOf(*rawCopy), bytes);
  EXPECT_TRUE(rawCopy->HasFormat(4));
  std::unique_ptr<CPacketBase> textCopy(text.Clone());
  EXPECT_EQ(FramingBytesOf(*textCopy), bytes);
  EXPECT_TRUE(textCopy->HasFormat(0x120));

  // Append: a raw packet takes another raw packet, a text packet a text one.
  EXPECT_TRUE(raw.Append(rawCopy.get()));
  EXPECT_EQ(FramingBytesOf(raw), bytes + bytes);
  EXPECT_FALSE(raw.Append(&text));
  EXPECT_FALSE(raw.Append(nullptr));
  EXPECT_TRUE(text.Append(textCopy.get()));
  EXPECT_EQ(FramingBytesOf(text), bytes + bytes);
  EXPECT_FALSE(text.Append(&raw));
}

TEST_F(PacketTest, AccessorsWithoutAFormatFailAndReportToTheLog) {
  CStringPacket packet(0x999);
  std::string text = "x";
  std::int64_t number = 5;
  // Captures standard output to show that the failures are reported through the log and print
  // nothing. GetCapturedStdout below also ends the capture, so it must be reached.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(packet.GetText(text));
  EXPECT_FALSE(packet.GetValue(text));
  EXPECT_FALSE(packet.GetNumber(number));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // The outputs were set to "x" and 5, so this shows that they are cleared even when there is no
  // format to ask.
  EXPECT_TRUE(text.empty());
  EXPECT_EQ(number, 0);
  EXPECT_TRUE(log_.Has("ERROR! ALGOIS NULL:!"));
  std::uint64_t taken = 0;
  EXPECT_FALSE(AddFramingText(packet, "\r\nOK\r\n", taken));
  EXPECT_EQ(packet.GetState(), 0x10u);  // refused without a change
}

// --- raw data packets ----------------------------------------------------------------

TEST_F(PacketTest, RawDataPacketsTakeOnlyTheirExpectedLength) {
  struct RawCase {
    const char* name;
    std::uint64_t expected;
    // offers, taken and states run in parallel, one entry per block, and must have the same
    // length.
    std::vector<std::size_t> offers;  // block sizes
    std::vector<std::uint64_t> taken;
    std::vector<std::uint64_t> states;
  };
  const std::vector<RawCase> rows = {
      {"EightForFive", 5, {8}, {5}, {0x200}},
      {"ThreeThenThree", 5, {3, 3}, {3, 2}, {0x12, 0x200}},
      {"ExactlyFive", 5, {5}, {5}, {0x200}},
      {"CompleteRefusesMore", 5, {5, 2}, {5, 0}, {0x200, 0x200}},
      {"NothingExpected", 0, {1}, {0}, {0x101}},
      {"OneByOne", 3, {1, 1, 1, 1}, {1, 1, 1, 0}, {0x12, 0x12, 0x200, 0x200}},
  };
  for (const RawCase& row : rows) {
    CRawDataPacket packet;
    packet.SetExpectedLength(row.expected);
    std::string all;
    for (std::size_t i = 0; i < row.offers.size(); ++i) {
      std::string block(row.offers[i], '\0');
      // The letters continue from what was accepted so far, not from what was offered. For 3 and 3
      // into 5 the blocks are "abc" and "def"; the second gives up "de", and the packet must hold
      // "abcde".
      for (std::size_t k = 0; k < block.size(); ++k) block[k] = static_cast<char>('a' + all.size() + k);
      // Must be overwritten even on a refusal, where the rows expect 0.
      std::uint64_t taken = 77;
      (void)AddFramingText(packet, block, taken);
      EXPECT_EQ(taken, row.taken[i]) << row.name << " offer " << i;
      EXPECT_EQ(packet.GetState(), row.states[i]) << row.name << " offer " << i;
      all += block.substr(0, row.taken[i]);
    }
    EXPECT_EQ(FramingBytesOf(packet), all) << row.name;
  }
  // The element form: five bytes complete, a sixth is refused.
  CRawDataPacket bytes;
  bytes.SetExpectedLength(5);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(bytes.Add(static_cast<unsigned char>(i)));
  EXPECT_EQ(bytes.GetState(), 0x12u);
  EXPECT_TRUE(bytes.Add(4));
  EXPECT_EQ(bytes.GetState(), 0x200u);
  EXPECT_FALSE(bytes.Add(5));
  EXPECT_EQ(bytes.GetLength(), 5u);
  // Without an expected length there is no array: data is refused.
  CRawDataPacket unset;
  std::uint64_t taken = 0;
  EXPECT_FALSE(AddFramingText(unset, "abc", taken));
  // 0x10 is the state before any data; it becomes 0x12 once some has been taken. The refusal does
  // not turn it into a failure.
  EXPECT_EQ(unset.GetState(), 0x10u);
  // A raw packet has no text.
  std::string text;
  // False even though the packet is complete and holds five bytes.
  EXPECT_FALSE(bytes.GetText(text));
}

TEST_F(PacketTest, AnAnnouncedSizeAboveTheLimitFailsAndAllocatesNothing) {
  CRawDataPacket huge;
  huge.SetExpectedLength(1'000'000'000'000ULL);
  // The failure comes from setting the length, before any data is offered, so an announced size
  // alone cannot make the packet reserve memory.
  EXPECT_EQ(huge.GetState(), PacketState_Failed);
  EXPECT_EQ(huge.Capacity(), 0u);
  std::uint64_t taken = 0;
  EXPECT_FALSE(AddFramingText(huge, "data", taken));
  EXPECT_TRUE(log_.Has("above the limit"));
  // The largest allowed size reserves only a first slice; the array grows
  // with the data and never past the expected length.
  CRawDataPacket large;
  large.SetExpectedLength(kMaxPacketBytes);
  EXPECT_EQ(large.GetState(), PacketState_Receiving);
  EXPECT_LE(large.Capacity(), 64u * 1024u);
  const std::string block(1024 * 1024, 'z');
  // 64 blocks of 1 MiB fill the packet exactly to kMaxPacketBytes. The capacity is checked after
  // each block because a growth step could overshoot the limit before the data reaches it.
  for (int i = 0; i < 64; ++i) {
    ASSERT_TRUE(AddFramingText(large, block, taken)) << i;
    EXPECT_LE(large.Capacity(), kMaxPacketBytes);
  }
  EXPECT_EQ(large.GetState(), PacketState_Complete);
  EXPECT_EQ(large.GetLength(), kMaxPacketBytes);
  CRawDataPacket limit;
  // The limit itself is accepted above; one byte more is the first size to fail.
  limit.SetExpectedLength(kMaxPacketBytes + 1);
  EXPECT_EQ(limit.GetState(), PacketState_Failed);
}

TEST_F(PacketTest, ATextLineNeverGrowsPastTheLimit) {
  CStringPacket line(0x120);
  const std::string block(1024 * 1024, 'x');
  std::uint64_t taken = 0;
  // The blocks hold no CR, so the line stays incomplete and keeps receiving right up to the limit.
  for (int i = 0; i < 64; ++i) ASSERT_TRUE(AddFramingText(line, block, taken)) << i;
  EXPECT_EQ(line.GetState(), 0x12u);
  // One byte beyond the limit fails the packet for good. That byte is not stored, so the length
  // stays at the limit.
  EXPECT_FALSE(AddFramingText(line, "y", taken));
  EXPECT_EQ(line.GetState(), PacketState_Failed);
  EXPECT_EQ(line.GetLength(), kMaxPacketBytes);
}

// --- chunking -------------------------------------------------------------------------

struct FramedPacket {
  std::uint64_t state;
  std::uint32_t format;
  std::string bytes;
  // Lets whole lists of packets be compared. The format is included so that a packet which
  // switched to the CR-line format in one run but not in another counts as different.
  bool operator==(const FramedPacket& other) const {
    return state == other.state && format == other.format && bytes == other.bytes;
  }
};

// Frames a stream as the input buffer does: one packet at a time (the codes
// in turn, the last one repeating), each offered what is still queued; a
// finished packet is collected and the next one begins. `cuts` split the
// stream into the blocks that arrive.
std::vector<FramedPacket> FrameChunks(const std::string& stream, const std::vector<std::size_t>& cuts,
                                      const std::vector<std::uint32_t>& codes, std::uint64_t rawLength) {
  std::vector<FramedPacket> packets;
  std::string queued;
  std::unique_ptr<CPacketBase> current;
  std::size_t next = 0;
  auto begin = [&] {
    // With codes 0x140, 4, 0x140 the fourth packet uses 0x140 again. codes must not be empty, or
    // size() - 1 would wrap round to a huge index.
    const std::uint32_t code = codes[std::min(next, codes.size() - 1)];
    ++next;
    current.reset(CreatePacket(code));
    // Raw packets take no data until they know their length, so it is set before the first Add.
    if (code == 4) current->SetExpectedLength(rawLength);
  };
  begin();
  std::size_t from = 0;
  std::vector<std::size_t> ends = cuts;
  // The end of the stream closes the last block, so an empty cuts means one block with everything.
  // Cuts must be ascending and inside the stream, as each block starts where the previous one
  // ended.
  ends.push_back(stream.size());
  for (std::size_t end : ends) {
    queued += stream.substr(from, end - from);
    from = end;
    while (!queued.empty()) {
      std::uint64_t taken = 0;
      (void)current->Add(reinterpret_cast<const unsigned char*>(queued.data()), queued.size(), taken);
      queued.erase(0, static_cast<std::size_t>(taken));
      // Still receiving: the packet stays in current and goes on with the next block. Starting a
      // new one here would make the result depend on the cuts.
      if (current->IsState(0x10)) break;  // needs more
      packets.push_back({current->GetState(), current->GetFormatCode(), FramingBytesOf(*current)});
      // Drops what is queued behind a failed packet instead of offering it to the next one. Blocks
      // that arrive later are still framed.
      if (current->IsState(0x101)) queued.clear();  // a failed wait purges
      begin();
    }
  }
  // An unfinished packet at the end counts too. "0123456789" in raw blocks of 4 gives "0123",
  // "4567" and the incomplete "89", hence 3 packets.
  if (current->GetLength() > 0) packets.push_back({current->GetState(), current->GetFormatCode(), FramingBytesOf(*current)});
  return packets;
}

struct ChunkCase {
  const char* name;
  std::string stream;
  std::vector<std::uint32_t> codes;
  std::uint64_t rawLength;
  std::size_t expectedPackets;
};

TEST_F(PacketTest, AnswersCutAtEveryPositionGiveTheSamePackets) {
  // The raw block "ABC\r\nDE" has a CR LF among its 7 bytes, which must not end it. ResultLines
  // gives 3 packets for two lines because format 0x20140 stops at the CR: each LF opens the next
  // packet, and the last LF remains as an unfinished one.
  const std::vector<ChunkCase> rows = {
      {"EchoThenIdentity", "AT+CGMM;+CGMI\r\r\n+CGMM: \"K700\"\r\n\r\nVELMORAN\r\n\r\nOK\r\n", {0x140}, 0, 4},
      {"ResultLines", "\r\n+CME ERROR: 10\r\n\r\nRING\r\n", {0x20140}, 0, 3},
      {"CrLfLines", "+KPSL: 1,\"a\"\r\n+KPSL: 2,\"b\"\r\nOK\r\n", {0x10140}, 0, 3},
      {"HeaderThenRawBlock", "\r\n+KPSR: 7\r\nABC\r\nDE\r\nOK\r\n", {0x140, 4, 0x140}, 7, 3},
      {"TwoRawBlocks", "0123456789", {4}, 4, 3},
  };
  for (const ChunkCase& row : rows) {
    // The uncut stream is the reference for every other cut, and its packet count is checked
    // against the table so that a reference that is wrong in number does not pass unnoticed.
    const std::vector<FramedPacket> whole = FrameChunks(row.stream, {}, row.codes, row.rawLength);
    EXPECT_EQ(whole.size(), row.expectedPackets) << row.name;
    std::vector<std::size_t> everyByte;
    for (std::size_t i = 1; i < row.stream.size(); ++i) everyByte.push_back(i);
    EXPECT_EQ(FrameChunks(row.stream, everyByte, row.codes, row.rawLength), whole) << row.name << " byte by byte";
    for (std::size_t a = 1; a < row.stream.size(); ++a) {
      EXPECT_EQ(FrameChunks(row.stream, {a}, row.codes, row.rawLength), whole) << row.name << " cut at " << a;
      for (std::size_t b = a + 1; b < row.stream.size(); ++b) {
        // Tries each pair of cuts, 36 of them for a stream of 10 bytes. Fatal, so a framing error
        // is reported once and not for hundreds of pairs.
        ASSERT_EQ(FrameChunks(row.stream, {a, b}, row.codes, row.rawLength), whole)
            << row.name << " cut at " << a << " and " << b;
      }
    }
  }
}

TEST(Utf8WideTextTest, KeepsTheTextAsWideCharacters) {
  (void)InitFramework();
  {
    // The literal is split after A9 because the following b is a hex digit and would be read into
    // the escape. The enclosing block destroys the wide texts before ExitFramework runs.
    const std::string name = "B\xC3\xA9" "b\xC3\xA9.jpg";  // "Bébé.jpg"
    CUtf8WideText wide(name.data(), static_cast<unsigned>(name.size()));
    EXPECT_EQ(std::u16string(wide.get_Text()), u"B\u00e9b\u00e9.jpg");
    // Two bytes are the B and the first half of a two-byte character.
    CUtf8WideText cut(name.data(), 2);
    EXPECT_EQ(std::u16string(cut.get_Text()), u"B");  // the cut character is skipped
    // A null pointer with length 0 is accepted, and get_Text still gives a readable empty string.
    CUtf8WideText none(nullptr, 0);
    EXPECT_EQ(std::u16string(none.get_Text()), u"");
  }
  (void)ExitFramework();
}

}  // namespace
