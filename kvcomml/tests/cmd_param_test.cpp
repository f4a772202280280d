// Command parameters: lists, byte blocks and strings, lookups that skip
// filled requests, replacement by key, the hexadecimal text and little-endian
// integer of a block, what each kind writes, the exact key texts and the
// process-wide identifier counters.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "commserver/frameworklib/FrameworkLib.h"
#include "kvcomml/at/CmdParam.h"
#include "kvcomml/at/ObjectCounters.h"
#include "kvcomml/at/ParamKeys.h"

namespace {

using namespace kvcomml;

// Builds small parameter trees by hand and checks what they answer, store and write. ParamSink
// stands in for the real output: Visit pushes a parameter's bytes into Write, which keeps them
// with the flags and returns a settable result, so a test sees both the bytes and whether a
// refusal travels back to the caller. The fixture brackets each case with InitFramework and
// ExitFramework. Children made with new pass to the CParamList they are added to, and the tests
// delete none of them; the raw pointers kept beside serve to check which object a lookup returned.
class ParamSink : public ICmdWriter {
 public:
  bool Write(const unsigned char* data, std::uint64_t count, std::uint32_t flags) override {
    // The explicit length lets zero bytes through, and appending joins the bytes of several calls,
    // so a sink visited twice holds both outputs.
    written.append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(count));
    lastFlags = flags;
    return result;
  }
  std::string written;
  // Starts at 99 so that the 0 expected after a Visit must have come from a Write call.
  std::uint32_t lastFlags = 99;
  bool result = true;
};

class CmdParamTest : public ::testing::Test {
 protected:
  void SetUp() override { (void)InitFramework(); }
  void TearDown() override { (void)ExitFramework(); }
};

TEST_F(CmdParamTest, ByteBlocksGiveHexTextAndLittleEndianIntegers) {
  struct BytesCase {
    std::vector<unsigned char> bytes;
    std::string hex;
    bool integerOk;
    std::uint64_t integer;
  };
  // The hex text keeps storage order while the integer takes the first byte as the lowest: 78 56
  // 34 12 reads "78563412" but gives 0x12345678. Blocks of 1, 2, 4 and 8 bytes convert; those of
  // 0, 3 and 5 are refused.
  const std::vector<BytesCase> rows = {
      {{0x0A, 0xFF}, "0AFF", true, 0xFF0A},
      {{0x34, 0x12}, "3412", true, 0x1234},
      {{0x01, 0x02, 0x03}, "010203", false, 0},
      {{}, "", false, 0},
      {{0x7F}, "7F", true, 0x7F},
      {{0x78, 0x56, 0x34, 0x12}, "78563412", true, 0x12345678},
      {{1, 2, 3, 4, 5, 6, 7, 0x80}, "0102030405060780", true, 0x8007060504030201ULL},
      {{1, 2, 3, 4, 5}, "0102030405", false, 0},
  };
  for (const BytesCase& row : rows) {
    CParamBytes block("RW RAWDATA", row.bytes.data(), static_cast<unsigned>(row.bytes.size()));
    std::string hex = "x";
    EXPECT_TRUE(block.GetString(hex));
    EXPECT_EQ(hex, row.hex);
    // Seeded with 77, so the 0 expected from a refused conversion proves that GetInteger clears
    // its output and does not just leave it alone.
    std::uint64_t integer = 77;
    EXPECT_EQ(block.GetInteger(integer), row.integerOk) << row.hex;
    EXPECT_EQ(integer, row.integer) << row.hex;
    // CloneData hands over an array that the caller frees with delete[]. An empty block answers
    // false and sets the length to 0, replacing the 9; delete[] on the null pointer then does
    // nothing.
    unsigned char* copy = nullptr;
    std::uint64_t length = 9;
    EXPECT_EQ(block.CloneData(copy, length), !row.bytes.empty());
    EXPECT_EQ(length, row.bytes.size());
    if (copy != nullptr) EXPECT_EQ(std::memcmp(copy, row.bytes.data(), row.bytes.size()), 0);
    delete[] copy;
    ParamSink sink;
    EXPECT_EQ(block.Visit(sink), !row.bytes.empty());
    EXPECT_EQ(sink.written, std::string(row.bytes.begin(), row.bytes.end()));
    EXPECT_EQ(block.IsEmpty(), row.bytes.empty());
  }
  // A null pointer with a count of 5 must give an empty block, not a read of five bytes.
  CParamBytes none("X", nullptr, 5);
  EXPECT_TRUE(none.IsEmpty());
}

TEST_F(CmdParamTest, StringsWriteTheirTextAndListsNothing) {
  CParamString clock(ParamKey_InClock, std::string("\"24/03/01,12:00:00+04\""));
  ParamSink sink;
  EXPECT_TRUE(clock.Visit(sink));
  EXPECT_EQ(sink.written, "\"24/03/01,12:00:00+04\"");
  EXPECT_EQ(sink.lastFlags, 0u);
  sink.result = false;
  EXPECT_FALSE(clock.Visit(sink));  // the writer's answer
  CParamList list(ParamKey_MmObject);
  std::string text = "x";
  EXPECT_FALSE(list.GetString(text));
  EXPECT_FALSE(list.Visit(sink));
  EXPECT_TRUE(list.IsList());
  EXPECT_FALSE(list.IsString());
  EXPECT_TRUE(clock.IsString());
  EXPECT_FALSE(CParamBytes("B").IsString());
}

TEST_F(CmdParamTest, FindSkipsFilledRequestsAndSearchesDepthFirst) {
  CParamList outputs("");
  auto* model = new CParamString(ParamKey_Model);
  auto* records = new CParamList(ParamKey_MmObject);
  auto* size = new CParamString(ParamKey_MmObjectSize, std::string("1024"));
  records->Add(size);
  outputs.Add(model);
  outputs.Add(records);
  CCmdParam* found = nullptr;
  EXPECT_TRUE(outputs.Find(ParamKey_Model, &found));
  EXPECT_EQ(found, model);
  EXPECT_TRUE(outputs.Find(ParamKey_MmObjectSize, &found));
  EXPECT_EQ(found, size);
  model->SetFilled(true);
  // Reset first, because the earlier lookups left a pointer here that would hide whether the miss
  // stores anything.
  found = nullptr;
  EXPECT_FALSE(outputs.Find(ParamKey_Model, &found));  // only a filled request has it
  EXPECT_EQ(found, nullptr);
  // The size parameter itself is not filled; the flag on its parent alone keeps Find from going
  // down to it.
  records->SetFilled(true);
  EXPECT_FALSE(outputs.Find(ParamKey_MmObjectSize, &found));  // under a filled list
  records->SetFilled(false);
  EXPECT_FALSE(outputs.Find("NOT A KEY", &found));

  // FindAll: every parameter of the key, a list standing for itself.
  CParamList inputs("");
  for (const char* id : {"1", "2", "3"}) inputs.Add(new CParamString(ParamKey_InObjectId, std::string(id)));
  inputs.Add(new CParamString(ParamKey_InCategory, std::string("4")));
  std::vector<CCmdParam*> all;
  inputs.FindAll(ParamKey_InObjectId, all);
  ASSERT_EQ(all.size(), 3u);
  std::string text;
  EXPECT_TRUE(all[2]->GetString(text));
  EXPECT_EQ(text, "3");
  all.clear();
  inputs.FindAll("", all);
  EXPECT_TRUE(all.empty());
  all.clear();
  outputs.FindAll(ParamKey_MmObject, all);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0], records);
}

TEST_F(CmdParamTest, ReplaceFreesTheParameterOfTheSameKey) {
  CParamList inputs("");
  // With no earlier parameter of the key, Replace simply adds. The third call swaps UCS2 for GSM,
  // which leaves two entries, and the key order checked further down shows that the new one takes
  // the old one's place.
  EXPECT_TRUE(inputs.Replace(new CParamString(ParamKey_InCharset, std::string("UCS2"))));
  EXPECT_TRUE(inputs.Replace(new CParamString(ParamKey_InAlea, std::string("17"))));
  EXPECT_TRUE(inputs.Replace(new CParamString(ParamKey_InCharset, std::string("GSM"))));
  EXPECT_EQ(inputs.Count(), 2u);
  CCmdParam* found = nullptr;
  ASSERT_TRUE(inputs.Find(ParamKey_InCharset, &found));
  std::string text;
  EXPECT_TRUE(found->GetString(text));
  EXPECT_EQ(text, "GSM");
  EXPECT_FALSE(inputs.Add(nullptr));
  // Both objects live on the stack, so a refused Add must not take ownership of the child, or it
  // would be destroyed twice.
  CParamString single("S");
  CParamString child("C");
  EXPECT_FALSE(single.Add(&child));  // only lists hold parameters

  // Iteration and the strings of the whole tree.
  auto* nested = new CParamList("NESTED");
  nested->Add(new CParamString("INNER", std::string("x")));
  nested->Add(new CParamBytes("BYTES"));
  inputs.Add(nested);
  // An iterator is a plain position: Next returns the parameter there and moves on, and at the end
  // it returns null with the position equal to End.
  CCmdParam::Iterator it = 0;
  CCmdParam::Iterator end = 0;
  inputs.Begin(it);
  inputs.End(end);
  std::vector<std::string> keys;
  while (CCmdParam* p = inputs.Next(it)) keys.push_back(p->GetKey());
  EXPECT_EQ(it, end);
  EXPECT_EQ(keys, (std::vector<std::string>{"IN_CHARSET", "IN ALEA", "NESTED"}));
  std::vector<CParamString*> strings;
  inputs.CollectStrings(strings);
  // The three are GSM, 17 and the nested x: the walk goes into lists but leaves out the byte
  // block.
  ASSERT_EQ(strings.size(), 3u);
  EXPECT_EQ(strings[2]->GetKey(), "INNER");
  inputs.Clear();
  EXPECT_TRUE(inputs.IsEmpty());
}

TEST_F(CmdParamTest, KeysAndProcedureNamesAreTheExactTexts) {
  const std::vector<std::pair<const char*, const char*>> rows = {
      {ParamKey_InRawValue, "IN RAW VALUE"},     {ParamKey_InObjectId, "IN Object ID"},
      {ParamKey_InSmallFilePath, "IN Small File Path"}, {ParamKey_MmObjectShowHidden, "MMOBJECT SHOW HIDDEN"},
      {ParamKey_TeRwDataSize, "TE RW DATASIZE"}, {ParamKey_OutCollSmsInfo, "OUT_COLL_SMSINFO"},
      {Procedure_Manufacturer, "MANU"},          {Procedure_Revision, "PR REV NBER"},
      {Procedure_WriteKdObject, "MARVO WRITE KDOBJECT"}, {Procedure_MarvoVersion, "PR_MARVO_VERSION"},
  };
  for (const auto& [key, text] : rows) EXPECT_STREQ(key, text);
  // Two names share one text, so a lookup by either finds the parameter. The Find below also shows
  // that a single parameter can match itself without being a list.
  EXPECT_EQ(std::string(ParamKey_MmObjectId), std::string(ParamKey_SyncObjectId));
  CParamString a(ParamKey_MmObjectId, std::string("1"));
  CCmdParam* found = nullptr;
  EXPECT_TRUE(a.Find(ParamKey_SyncObjectId, &found));
}

TEST_F(CmdParamTest, IdentifierCountersStartAtTheTickCountAndNeverRepeat) {
  const std::uint32_t first = NextObjectId(ObjectCounter::Device);
  EXPECT_NE(first, 0u);
  EXPECT_EQ(NextObjectId(ObjectCounter::Device), first + 1);
  std::vector<std::uint32_t> ids[4];
  std::vector<std::thread> threads;
  // Each thread fills its own vector, so the counter is the one thing they share. The lambda
  // captures a reference to an array element, which stays valid after the loop moves on.
  for (auto& list : ids) {
    threads.emplace_back([&list] {
      for (int i = 0; i < 500; ++i) list.push_back(NextObjectId(ObjectCounter::Driver));
    });
  }
  for (std::thread& t : threads) t.join();
  std::set<std::uint32_t> unique;
  for (const auto& list : ids) unique.insert(list.begin(), list.end());
  // 4 threads times 500 numbers; one repeated number would make the set smaller than 2000.
  EXPECT_EQ(unique.size(), 2000u);
}

}  // namespace
