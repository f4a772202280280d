// Binary fields of data blocks: values by skip and size, length fields
// sizing a later value, sets repeating until the block is used up, and the
// message's match through its field. The blocks are built by Python's
// struct module in a child process, not by our own code.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "commserver/frameworklib/FrameworkLib.h"
#include "kvcomml/CMDCustMessage.h"
#include "kvcomml/CallContext.h"
#include "kvcomml/at/BinFieldSet.h"
#include "kvcomml/at/BinValueField.h"
#include "kvcomml/at/ParamKeys.h"
#include "kvcomml/tests/ObjectFieldTrees.h"
#include "kvcomml/transport/Packet.h"
#include "testing/OracleProcess.h"
#include "testing/TempDir.h"

namespace {

using namespace kvcomml;
using TransportLayer::CPacketBase;

// The bytes a Python expression of struct.pack calls makes.
std::vector<unsigned char> PackedByPython(const std::string& expression) {
  // The scratch directory lasts only for this call. The script writes to sys.stdout.buffer, since
  // the text layer would encode the bytes. A failed run is reported but does not stop the caller,
  // because a function returning a value can't use ASSERT; callers that depend on the length
  // assert it themselves.
  nuvtest::TempDir scratch("binfield");
  const std::string script = "import struct, sys\nsys.stdout.buffer.write(" + expression + ")\n";
  const nuvtest::OracleRun run = nuvtest::RunOracle({"/usr/bin/python3", "-c", script}, scratch.path());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  return {run.out.begin(), run.out.end()};
}

// A received block as the input buffer delivers it.
std::unique_ptr<CPacketBase> BlockPacket(const std::vector<unsigned char>& bytes) {
  std::unique_ptr<CPacketBase> packet(TransportLayer::CreatePacket(4));
  // The expected length is set before any byte is added. For an empty block nothing is added, as
  // the vector's data pointer may then be null.
  packet->SetExpectedLength(bytes.size());
  std::uint64_t taken = 0;
  if (!bytes.empty()) (void)packet->Add(bytes.data(), bytes.size(), taken);
  return packet;
}

// Gives the field's value as uppercase hex, high nibble first. A field without a value gives "-",
// which differs from the empty text that a value of no bytes would give.
std::string BinHexOf(const CBinField& field) {
  const unsigned char* data = nullptr;
  std::uint64_t count = 0;
  if (!field.GetValueData(data, count)) return "-";
  static constexpr char kBinFieldHex[] = "0123456789ABCDEF";
  std::string text;
  for (std::uint64_t i = 0; i < count; ++i) {
    text.push_back(kBinFieldHex[data[i] >> 4]);
    text.push_back(kBinFieldHex[data[i] & 0xF]);
  }
  return text;
}

// Starts the framework before each test and shuts it down after it, so no test depends on another
// having run.
class BinFieldTest : public ::testing::Test {
 protected:
  void SetUp() override { (void)InitFramework(); }
  void TearDown() override { (void)ExitFramework(); }
};

// One lead byte and a 10-byte token, then three records of a 1-byte action and a 10-byte
// identifier: 1 + 10 + 3 * 11 = 44 bytes. The "<" keeps struct from adding padding. The token
// field passes over the lead byte with a skip of 1.
const char* const kSyncBlockPython =
    "struct.pack('<B10s', 0x7E, b'TOKEN-0001')"
    " + b''.join(struct.pack('<B10s', action, b'OBJ-%06d' % n) for n, action in ((1, 1), (2, 2), (3, 3)))";

TEST_F(BinFieldTest, SyncBlockGivesTheTokenAndThreeRecords) {
  const std::vector<unsigned char> bytes = PackedByPython(kSyncBlockPython);
  ASSERT_EQ(bytes.size(), 1u + 10 + 3 * 11);
  CBinaryMessage message(nullptr);
  CCmdField* created = nullptr;
  // This pair of type words makes a set, which the downcast below relies on; the pair 0x10, 0x11
  // would make a plain value field.
  ASSERT_TRUE(message.CreateField(0x1000, 0x1000, &created));
  auto* block = static_cast<CBinFieldSet*>(created);
  kvcommltest::AddSyncBlockFields(*block);
  auto packet = BlockPacket(bytes);
  CCmdNode* out = nullptr;
  // A match returns 1 and hands back the message itself; a block that does not parse returns 2 and
  // a null node.
  ASSERT_EQ(message.Match(packet.get(), &out), 1);
  EXPECT_EQ(out, &message);
  // The token, the template and two appended clones.
  ASSERT_EQ(block->Count(), 4u);
  CBinField* alea = nullptr;
  ASSERT_TRUE(block->Find(ParamKey_SyncAlea, &alea));
  EXPECT_EQ(BinHexOf(*alea), "544F4B454E2D30303031");

  CallContext context;
  // The request mirrors the block's repeating set: a structured, repeatable list whose two members
  // name the fields wanted from each record. Collecting then yields one list per record, so an
  // action stays with its identifier.
  auto* request = new CParamList(ParamKey_SyncCollection);
  request->SetStructured(true);
  request->SetRepeatable(true);
  request->Add(new CParamBytes(ParamKey_SyncAction));
  request->Add(new CParamBytes(ParamKey_SyncObjectId));
  context.Requests().Add(request);
  // The token is requested after the collection although it comes first in the block, and the
  // expected output follows the order of the requests.
  context.Requests().Add(new CParamBytes(ParamKey_SyncAlea));
  ASSERT_TRUE(CallContext::CollectOutputs(block, context));
  std::vector<std::string> records;
  CCmdParam::Iterator it = 0;
  context.Outputs().Begin(it);
  while (CCmdParam* p = context.Outputs().Next(it)) {
    std::string text;
    // A single value is recorded as key=hex, while a list becomes one row of its members' hex
    // values joined by spaces.
    if (!p->IsList()) {
      ASSERT_TRUE(p->GetString(text));
      records.push_back(p->GetKey() + "=" + text);
      continue;
    }
    CCmdParam::Iterator rit = 0;
    p->Begin(rit);
    std::string row;
    while (CCmdParam* v = p->Next(rit)) {
      ASSERT_TRUE(v->GetString(text));
      row += (row.empty() ? "" : " ") + text;
    }
    records.push_back(row);
  }
  EXPECT_EQ(records, (std::vector<std::string>{"01 4F424A2D303030303031", "02 4F424A2D303030303032",
                                               "03 4F424A2D303030303033", "SYNC ALEA=544F4B454E2D30303031"}));
}

TEST_F(BinFieldTest, BlockShortByOneByteKeepsTwoRecordsAndFails) {
  // The slice binds tighter than the plus sign in the Python expression, so it cuts the joined
  // records, not the token. The third record is left with 10 of its 11 bytes.
  std::vector<unsigned char> bytes = PackedByPython(kSyncBlockPython + std::string("[:-1]"));
  ASSERT_EQ(bytes.size(), 1u + 10 + 3 * 11 - 1);
  CBinFieldSet block(0x1000, 0x1000);
  kvcommltest::AddSyncBlockFields(block);
  auto packet = BlockPacket(bytes);
  EXPECT_FALSE(block.Accepts(packet.get()));
  ASSERT_EQ(block.Count(), 3u);  // token, template, one clone: the third record was freed
  std::vector<CCmdField*> found;
  // The template holds the first record and the clone the second, so two actions are found.
  block.FindAll(ParamKey_SyncAction, found);
  EXPECT_EQ(found.size(), 2u);
  // The same fields take the full block afterwards: the clones of the
  // failed parse do not shift it.
  auto full = BlockPacket(PackedByPython(kSyncBlockPython));
  EXPECT_TRUE(block.Accepts(full.get()));
  EXPECT_EQ(block.Count(), 4u);
  CBinaryMessage message(nullptr);
  CCmdField* created = nullptr;
  ASSERT_TRUE(message.CreateField(0x1000, 0x1000, &created));
  kvcommltest::AddSyncBlockFields(*static_cast<CBinField*>(created));
  // A non-null marker, never dereferenced: it shows that a failed match really writes null instead
  // of leaving the caller's pointer alone.
  CCmdNode* out = reinterpret_cast<CCmdNode*>(1);
  // The packet was already parsed by the other block above. Parsing does not use up the packet, so
  // it can be offered again.
  EXPECT_EQ(message.Match(packet.get(), &out), 2);
  EXPECT_EQ(out, nullptr);
}

// A 2-byte length field gives its value as the size of the field it links to by key. In the first
// case 5 sizes DATA to "HELLO", and AFTER starts at offset 7. A length of zero leaves DATA without
// a value and does not make it take the rest. In the last case AFTER finds no byte left, yet the
// parse still succeeds.
TEST_F(BinFieldTest, LengthFieldSizesTheFieldItNames) {
  struct LengthCase {
    const char* name;
    const char* python;
    bool parses;
    const char* value;
    const char* after;  // the field after the sized one
  } cases[] = {
      {"five bytes", "struct.pack('<H5s2s', 5, b'HELLO', b'OK')", true, "48454C4C4F", "4F4B"},
      {"zero bytes", "struct.pack('<H2s', 0, b'OK')", true, "-", "4F4B"},
      {"past the block", "struct.pack('<H3s', 0xFFFF, b'abc')", false, "-", "6162"},
      {"length is the whole rest", "struct.pack('<H3s', 3, b'abc')", true, "616263", "-"},
  };
  for (const LengthCase& c : cases) {
    CBinFieldSet block(0x1000, 0x1000);
    auto* length = new CBinValueField(0x10, 7, &block);
    length->SetLinkName("DATA");
    block.AddNamedField(length, "LEN", 0, 2);
    // The size of 0 set here is replaced by the length field, which has to come earlier in the
    // block so that its value is known when DATA is parsed.
    block.AddNamedField(new CBinValueField(0x10, 0x11, &block), "DATA", 0, 0);
    block.AddNamedField(new CBinValueField(0x10, 0x11, &block), "AFTER", 0, 2);
    const std::vector<unsigned char> bytes = PackedByPython(c.python);
    const unsigned char* cursor = bytes.data();
    std::uint64_t remaining = bytes.size();
    const bool parsed = block.Parse(cursor, remaining);
    CBinField* data = nullptr;
    CBinField* after = nullptr;
    ASSERT_TRUE(block.Find("DATA", &data));
    ASSERT_TRUE(block.Find("AFTER", &after));
    EXPECT_EQ(BinHexOf(*data), c.value) << c.name;
    if (c.parses) EXPECT_TRUE(parsed) << c.name;
    // A refused value takes nothing: the next field starts at its byte.
    EXPECT_EQ(BinHexOf(*after), c.after) << c.name;
    // The cursor and the remaining count must move together. For the length past the block, 2
    // length bytes and 2 bytes for AFTER are taken from 5, so the cursor is at 4 and 1 byte
    // remains.
    EXPECT_EQ(cursor - bytes.data(), static_cast<std::ptrdiff_t>(bytes.size() - remaining)) << c.name;
  }
}

TEST_F(BinFieldTest, ReadBlockPartsWithTheirOwnLengths) {
  // The read-object block: a length over the rest, the protocol word, then
  // parts of type code, nature, length and bytes.
  const std::vector<unsigned char> bytes = PackedByPython(
      "(lambda parts: struct.pack('<II', 4 + len(parts), 0x00010001) + parts)("
      "struct.pack('<HHI', 0, 0, 4) + b'N\\x00a\\x00'"
      " + struct.pack('<HHI', 12, 1, 6) + b'\\xff\\xd8\\xff\\xe0\\r\\n'"
      " + struct.pack('<HHI', 12, 2, 1) + b'\\x00')");
  CBinFieldSet block(0x1000, 0x1000);
  kvcommltest::AddReadBlockFields(block);
  auto packet = BlockPacket(bytes);
  ASSERT_TRUE(block.Accepts(packet.get()));
  std::vector<CCmdField*> found;
  block.FindAll(ParamKey_RwDataColl, found);
  ASSERT_EQ(found.size(), 3u);
  std::vector<std::string> seen;
  // Each lookup starts from its own part, not from the block, so a nature is paired with the bytes
  // of the same record.
  for (CCmdField* part : found) {
    CBinField* nature = nullptr;
    CBinField* raw = nullptr;
    ASSERT_TRUE(static_cast<CBinField*>(part)->Find(ParamKey_RwNature, &nature));
    ASSERT_TRUE(static_cast<CBinField*>(part)->Find(ParamKey_RwRawData, &raw));
    std::uint64_t n = 0;
    ASSERT_TRUE(nature->GetInteger(n));
    seen.push_back(std::to_string(n) + ":" + BinHexOf(*raw));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"0:4E006100", "1:FFD8FFE00D0A", "2:00"}));
}

TEST_F(BinFieldTest, RepetitionIsBounded) {
  // A record that takes no byte would repeat for ever; it ends at once.
  CBinFieldSet block(0x1000, 0x1000);
  // The inner field has size 0 and so takes nothing. With three bytes still waiting the set can
  // never use up the block, so the parse fails and just the template remains.
  auto* empty = new CBinFieldSet(0x1000, 0x11000, &block);
  empty->AddNamedField(new CBinValueField(0x10, 1, empty), "NOTHING", 0, 0);
  block.AddNamedField(empty, "EMPTY", 0, 0);
  const unsigned char some[] = {1, 2, 3};
  const unsigned char* cursor = some;
  std::uint64_t remaining = sizeof some;
  EXPECT_FALSE(block.Parse(cursor, remaining));
  EXPECT_EQ(block.Count(), 1u);
  // One-byte records: a block of more than the record limit is refused
  // after the limit, not turned into a clone per byte.
  CBinFieldSet bytes(0x1000, 0x1000);
  auto* one = new CBinFieldSet(0x1000, 0x11000, &bytes);
  one->AddNamedField(new CBinValueField(0x10, 1, one), "B", 0, 1);
  bytes.AddNamedField(one, "ONE", 0, 0);
  std::vector<unsigned char> large(kMaxRepeatRecords + 10, 0x55);
  cursor = large.data();
  remaining = large.size();
  EXPECT_FALSE(bytes.Parse(cursor, remaining));
  EXPECT_LE(bytes.Count(), kMaxRepeatRecords);
  // The same set must work again after the refusal: 100 bytes give the template and 99 clones,
  // with none left over from the large block.
  std::vector<unsigned char> fits(100, 0x55);
  cursor = fits.data();
  remaining = fits.size();
  EXPECT_TRUE(bytes.Parse(cursor, remaining));
  EXPECT_EQ(bytes.Count(), 100u);
}

// The packed number lays out the bytes 01 to 08 in order, so a field of n bytes shows at once
// which it read: size 2 gives 0x0201. Sizes of 1, 2, 4 and 8 convert to an integer; 0, 3 and 5 do
// not, although the parse itself succeeds.
TEST_F(BinFieldTest, IntegersAndValuesOfEverySize) {
  struct IntegerCase {
    std::uint64_t size;
    bool integer;
    std::uint64_t value;
  } cases[] = {{1, true, 0x01}, {2, true, 0x0201}, {3, false, 0}, {4, true, 0x04030201},
               {5, false, 0},   {8, true, 0x0807060504030201ULL}, {0, false, 0}};
  const std::vector<unsigned char> bytes = PackedByPython("struct.pack('<Q', 0x0807060504030201)");
  for (const IntegerCase& c : cases) {
    CBinValueField field(0x10, 1);
    field.SetSize(c.size);
    const unsigned char* cursor = bytes.data();
    std::uint64_t remaining = bytes.size();
    ASSERT_TRUE(field.Parse(cursor, remaining)) << c.size;
    // Starting from 99 shows that a refused conversion sets the result to 0.
    std::uint64_t value = 99;
    EXPECT_EQ(field.GetInteger(value), c.integer) << c.size;
    EXPECT_EQ(value, c.value) << c.size;
    unsigned char* copy = nullptr;
    std::uint64_t count = 0;
    // CloneData hands over a new array that the caller must release with delete[]. Its count
    // ignores the field's size.
    ASSERT_TRUE(field.CloneData(copy, count));
    EXPECT_EQ(count, 8u);  // the bytes that were left at the field's start
    delete[] copy;
  }
  // Skip and size that together would wrap 64 bits take nothing.
  CBinValueField huge(0x10, 1);
  // 1 + (2^64 - 1) wraps to 0, which a plain check of the sum against the 8 remaining bytes would
  // let through.
  huge.SetSkip(1);
  huge.SetSize(~std::uint64_t{0});
  const unsigned char* cursor = bytes.data();
  std::uint64_t remaining = bytes.size();
  EXPECT_FALSE(huge.Parse(cursor, remaining));
  EXPECT_EQ(remaining, bytes.size());
  EXPECT_FALSE(huge.HasData());
}

TEST_F(BinFieldTest, MessageWithoutUsableBlock) {
  CBinFieldSet block(0x1000, 0x1000);
  kvcommltest::AddSyncBlockFields(block);
  auto packet = BlockPacket(PackedByPython(kSyncBlockPython));
  // The bytes are complete, but a packet in state 0 is refused before the fields get any value.
  packet->SetState(0);
  EXPECT_FALSE(block.Accepts(packet.get()));
  EXPECT_FALSE(block.HasData());
  auto empty = BlockPacket({});
  EXPECT_FALSE(block.Accepts(empty.get()));
  std::string text;
  EXPECT_FALSE(block.GetValue(text));
  EXPECT_FALSE(block.GetRaw(text));
  struct CreateBinCase {
    std::uint32_t low, high;
    bool created, collection;
  } creates[] = {{0x1000, 0x1000, true, true}, {0x10, 0x11, true, false}, {0x10, 0, false, false},
                 {0x1000, 0x11000, true, true}, {0x4, 1, false, false}};
  // A fresh message for each pair keeps an earlier field from affecting the result. Both sets and
  // value fields must report the binary type, while an unsupported pair creates nothing.
  for (const CreateBinCase& c : creates) {
    CBinaryMessage message(nullptr);
    CCmdField* field = nullptr;
    EXPECT_EQ(message.CreateField(c.low, c.high, &field), c.created);
    if (c.created) {
      ASSERT_NE(field, nullptr);
      EXPECT_EQ(field->IsCollection(), c.collection);
      EXPECT_TRUE(field->TypeIs(FieldType_Binary, 0));
    }
  }
}

// A clone copies keys, skips, sizes and the repeating template, but neither parsed values nor the
// records added by a parse. It is taken here from a block that holds 4 fields, to show that it
// starts with 2.
TEST_F(BinFieldTest, ClonesKeepTheShapeAndNotTheValue) {
  CBinFieldSet block(0x1000, 0x1000);
  block.SetKey("TOP");
  kvcommltest::AddSyncBlockFields(block);
  auto packet = BlockPacket(PackedByPython(kSyncBlockPython));
  ASSERT_TRUE(block.Accepts(packet.get()));
  // The copy gets no owner, so the unique_ptr must free it.
  std::unique_ptr<CBinField> copy(block.Clone(nullptr));
  EXPECT_EQ(copy->GetKey(), "TOP");
  auto* set = static_cast<CBinFieldSet*>(copy.get());
  EXPECT_EQ(set->Count(), 2u);  // the clones of a parse are not part of the shape
  CBinField* alea = nullptr;
  ASSERT_TRUE(set->Find(ParamKey_SyncAlea, &alea));
  EXPECT_FALSE(alea->HasData());
  EXPECT_EQ(alea->GetSkip(), 1u);
  EXPECT_EQ(alea->GetSize(), 10u);
  // Children must point to the copy and not to the original block, which may be destroyed first.
  EXPECT_EQ(alea->Owner(), copy.get());
  EXPECT_TRUE(set->Accepts(packet.get()));
  EXPECT_EQ(set->Count(), 4u);
}

}  // namespace
