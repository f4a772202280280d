// AT text fields: the prefix cut, the match of a line against a message
// text, the quoted, parenthesised, comma-list and several-lines sets, and
// what a list line leaves in the output parameters. Lines are real packets
// of the line formats, in the forms phones send them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "commserver/frameworklib/FrameworkLib.h"
#include "commserver/frameworklib/UcsHexConv.h"
#include "kvcomml/CMDCustMessage.h"
#include "kvcomml/CallContext.h"
#include "kvcomml/at/ATFieldSet.h"
#include "kvcomml/at/ATPrefixField.h"
#include "kvcomml/at/ParamKeys.h"
#include "kvcomml/tests/ObjectFieldTrees.h"
#include "kvcomml/transport/Packet.h"

namespace {

using namespace kvcomml;
using TransportLayer::CPacketBase;

// A response line as the input buffer frames it ("\r\n<text>\r\n").
std::unique_ptr<CPacketBase> FieldLine(const std::string& text, std::uint32_t format = 0x140) {
  // CreatePacket hands back a raw pointer; wrapping it at once means each test frees its packet
  // even when an ASSERT leaves early.
  std::unique_ptr<CPacketBase> packet(TransportLayer::CreatePacket(format));
  const std::string bytes = "\r\n" + text + "\r\n";
  std::uint64_t taken = 0;
  (void)packet->Add(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), taken);
  return packet;
}

// Stands in for the output side of a field: it joins the bytes of each Write and keeps one flags
// entry per call, so a test can check the exact text and also how many writes produced it.
class FieldTextSink : public ICmdWriter {
 public:
  bool Write(const unsigned char* data, std::uint64_t count, std::uint32_t flags) override {
    // The count decides the length, not a terminating zero, because the data pointer comes without
    // a promise of one.
    text.append(reinterpret_cast<const char*>(data), count);
    flagsSeen.push_back(flags);
    return true;
  }
  std::string text;
  std::vector<std::uint32_t> flagsSeen;
};

// The task's conversion of the phone's texts, here always UCS-2 as hex.
class FieldUcsHexTask : public ICallContextOwner {
 public:
  // Converts in place through a second string, so the converter never reads from the string it is
  // filling. The text is replaced whatever the result code says, and the counter lets a test prove
  // which values were sent through here.
  int ConvertPhoneText(std::string& text) override {
    std::string out;
    const int result = System::Text::UcsHexConv::Instance()->StrToUtf8(text, out);
    text = out;
    ++calls;
    return result;
  }
  int calls = 0;
};

// Each test gets its own framework start and end, so nothing the framework holds is carried from
// one test to the next.
class AtFieldTest : public ::testing::Test {
 protected:
  void SetUp() override { (void)InitFramework(); }
  void TearDown() override { (void)ExitFramework(); }
};

// One row gives the type bits, the expected prefix and the line; the value column is what GetValue
// must leave behind, which is the empty string when the parse fails.
struct PrefixParseCase {
  const char* name;
  std::uint32_t typeLow;
  const char* expected;
  const char* line;
  bool parses;
  const char* value;
};

// The rows differ in bit 0x10000000, which turns the cut on. With it, "+CGMR: 1.0" loses the seven
// characters of "+CGMR: " and leaves "1.0", and a line without that exact prefix fails. Without it
// the line is taken whole and the prefix is not checked.
TEST_F(AtFieldTest, PrefixFieldCutsItsExpectedTextCaseSensitively) {
  const PrefixParseCase cases[] = {
      {"cut", 0x10000050, "+CGMR: ", "+CGMR: 1.0", true, "1.0"},
      {"the expected text alone", 0x10000050, "+CGMR: ", "+CGMR: ", true, ""},
      {"lower case is not cut", 0x10000050, "+CGMR: ", "+cgmr: 1.0", false, ""},
      {"shorter than the expected text", 0x10000050, "+CGMR: ", "+CGM", false, ""},
      {"another prefix", 0x10000050, "+CGMR: ", "+CGMM: 1.0", false, ""},
      {"empty expected text takes all", 0x10000050, "", "+CGMR: 1.0", true, "+CGMR: 1.0"},
      {"without the cut bit the line stays", 0x50, "+CGMR: ", "+CGMR: 1.0", true, "+CGMR: 1.0"},
      {"an empty line without the cut bit", 0x50, "", "", true, ""},
  };
  for (const PrefixParseCase& c : cases) {
    CATPrefixField field(c.typeLow, 1);
    field.SetExpected(c.expected);
    EXPECT_EQ(field.Parse(c.line), c.parses) << c.name;
    // Preset so that a failed GetValue must clear its output: the refused rows expect an empty
    // string, which "stale" would not equal.
    std::string value = "stale";
    EXPECT_EQ(field.GetValue(value), c.parses) << c.name;
    EXPECT_EQ(value, c.value) << c.name;
    std::string raw;
    EXPECT_EQ(field.GetRaw(raw), c.parses) << c.name;
  }
}

// Like the table above, but the line goes through Match as a framed packet, so the message text is
// passed per call instead of being stored in the field.
struct LineMatchCase {
  const char* name;
  std::uint32_t typeLow;
  const char* line;
  bool matches;
  const char* value;
};

// Bit 0x40000000 accepts a line with or without the message text, and 0x20000000 demands it,
// ignoring case here, unlike the cut in Parse. Only the message text is removed, so "+CGMI: A:B"
// gives "A:B" and not "B". A line with nothing after the prefix counts as no match.
TEST_F(AtFieldTest, ValueLineMatchesWithOrWithoutTheMessageText) {
  const LineMatchCase cases[] = {
      {"may begin: with the prefix", 0x40000050, "+CGMI: NAME", true, "NAME"},
      {"may begin: the bare value", 0x40000050, "NAME", true, "NAME"},
      {"may begin: nothing after the colon", 0x40000050, "+CGMI:", false, ""},
      {"may begin: only a space after the colon", 0x40000050, "+CGMI: ", false, ""},
      {"must begin: with the prefix", 0x20000050, "+CGMI: NAME", true, "NAME"},
      {"must begin: lower case prefix", 0x20000050, "+cgmi: NAME", true, "NAME"},
      {"must begin: the bare value", 0x20000050, "NAME", false, ""},
      {"must begin: nothing after the colon", 0x20000050, "+CGMI:", false, ""},
      {"must begin: a value holding a colon", 0x20000050, "+CGMI: A:B", true, "A:B"},
      {"neither bit: the value", 0x50, "+CGMI: NAME", true, "NAME"},
  };
  for (const LineMatchCase& c : cases) {
    CATPrefixField field(c.typeLow, 1);
    auto line = FieldLine(c.line);
    EXPECT_EQ(field.Match(line.get(), "+CGMI: "), c.matches) << c.name;
    // The last result has to agree with what Match returned, because later steps can ask the field
    // without having the line at hand.
    EXPECT_EQ(field.GetLastResult(), c.matches) << c.name;
    std::string value;
    EXPECT_EQ(field.GetValue(value), c.matches) << c.name;
    EXPECT_EQ(value, c.value) << c.name;
  }
}

TEST_F(AtFieldTest, LineInStateZeroNeverMatches) {
  CATPrefixField field(0x40000050, 1);
  auto line = FieldLine("+CGMI: NAME");
  // The same line and type bits match in the table above, so the state is the one thing that can
  // make this match fail.
  line->SetState(0);
  EXPECT_FALSE(field.Match(line.get(), "+CGMI: "));
  std::string value;
  EXPECT_FALSE(field.GetValue(value));
}

// A comma list whose values go by position, holding the sub-fields the
// case names (a plain value, or a quoted set around a plain value).
struct SetParseCase {
  const char* name;
  const char* line;
  bool parses;
  // All values the split yields, in order and with their quotes still on, whether or not a
  // sub-field sits at their position.
  std::vector<std::string> values;  // split values
  std::vector<std::pair<std::uint32_t, const char*>> fields;  // position, value ("-" none)
};

// Builds the list under test: a plain field at position p gets the key "P" plus p, a quoted set at
// p gets no key itself but holds a field "Q" plus p at position 0. Nothing here deletes the
// children, so ownership goes to the set with each add.
std::unique_ptr<CATFieldSet> ListWithFields(std::uint32_t typeLow, const std::vector<std::uint32_t>& plain,
                                            const std::vector<std::uint32_t>& quoted) {
  auto set = std::make_unique<CATFieldSet>(typeLow, 0x1000);
  for (std::uint32_t p : plain) set->AddNamedChild(new CATPrefixField(0x50, 1), "P" + std::to_string(p), p);
  for (std::uint32_t p : quoted) {
    auto* q = new CATFieldSet(0x3000, 0x1000);
    q->AddNamedChild(new CATPrefixField(0x50, 1), "Q" + std::to_string(p), 0);
    set->AddChild(q, p);
  }
  return set;
}

// Keeps three outcomes apart: "?" for a key that is not in the tree, "-" for a field without a
// value, and the value itself, which may be empty. Comparing plain strings would mix up an empty
// value and none.
std::string FieldValueOf(CATField& set, const std::string& key) {
  CATField* field = nullptr;
  if (!set.Find(key, &field)) return "?";
  std::string value;
  return field->GetValue(value) ? value : "-";
}

// Bit 0x400000 in 0x405000 hands the split values to the sub-fields by position. For "a,,d" the
// split gives "a", "" and "d", so position 2 receives "d"; the empty middle value still uses up
// position 1. Values beyond the last sub-field are dropped without failing the parse.
TEST_F(AtFieldTest, CommaListSplitsOutsideQuotesAndHandsValuesByPosition) {
  const SetParseCase cases[] = {
      {"quoted comma does not split", "a,\"b,c\",d", true, {"a", "\"b,c\"", "d"}, {{0, "a"}, {2, "d"}}},
      {"trailing comma adds nothing", "a,b,", true, {"a", "b"}, {{0, "a"}, {2, "-"}}},
      {"no comma: one value", "abc", true, {"abc"}, {{0, "abc"}, {2, "-"}}},
      {"empty values between commas", "a,,d", true, {"a", "", "d"}, {{0, "a"}, {2, "d"}}},
      {"a lone comma", ",", true, {""}, {{0, ""}, {2, "-"}}},
      {"more values than sub-fields", "a,b,c,d,e", true, {"a", "b", "c", "d", "e"}, {{0, "a"}, {2, "c"}}},
      {"unclosed quote keeps the rest", "a,\"b,c", true, {"a", "\"b,c"}, {{0, "a"}, {2, "-"}}},
      {"empty line", "", false, {}, {{0, "-"}, {2, "-"}}},
  };
  for (const SetParseCase& c : cases) {
    // A new set for each row, so a "-" means this line gave no value and not that an older one was
    // cleared.
    auto set = ListWithFields(0x405000, {0, 2}, {});
    EXPECT_EQ(set->Parse(c.line), c.parses) << c.name;
    EXPECT_EQ(set->SplitValues(), c.values) << c.name;
    for (const auto& [position, value] : c.fields) {
      EXPECT_EQ(FieldValueOf(*set, "P" + std::to_string(position)), value) << c.name << " at " << position;
    }
  }
}

// Type 0x5000 lacks 0x400000: the parse succeeds and the split values are there, but the sub-field
// at position 0 is left without one.
TEST_F(AtFieldTest, CommaListWithoutThePositionBitOnlySplits) {
  auto set = ListWithFields(0x5000, {0}, {});
  EXPECT_TRUE(set->Parse("a,b"));
  EXPECT_EQ(set->SplitValues(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(FieldValueOf(*set, "P0"), "-");
}

// Only the outermost pair is removed, so the text "a,"b" in quotes keeps its inner quote. A single
// quote character fails because it cannot be both the opening and the closing one, while an empty
// pair is valid and gives an empty value.
TEST_F(AtFieldTest, QuotedAndParenthesisedSetsUnwrapOneValue) {
  struct EnclosedCase {
    std::uint32_t type;
    const char* text;
    bool parses;
    const char* value;
  } cases[] = {
      {0x3000, "\"abc\"", true, "abc"},       {0x3000, "\"\"", true, ""},
      {0x3000, "\"", false, "-"},              {0x3000, "abc", false, "-"},
      {0x3000, "\"abc", false, "-"},           {0x3000, "\"a,\"b\"", true, "a,\"b"},
      {0x9000, "(0-99)", true, "0-99"},        {0x9000, "()", true, ""},
      {0x9000, "(0-99", false, "-"},           {0x9000, "\"x\"", false, "-"},
  };
  for (const EnclosedCase& c : cases) {
    CATFieldSet set(c.type, 0x1000);
    set.AddNamedChild(new CATPrefixField(0x50, 1), "INNER", 0);
    EXPECT_EQ(set.Parse(c.text), c.parses) << c.text;
    EXPECT_EQ(FieldValueOf(set, "INNER"), c.value) << c.text;
  }
  // Even with no sub-field to receive the value, the set still checks that its enclosing
  // characters are there.
  CATFieldSet bare(0x3000, 0x1000);
  EXPECT_TRUE(bare.Parse("\"x\""));
  EXPECT_FALSE(bare.Parse("x"));
}

TEST_F(AtFieldTest, SeveralLinesGoToTheirFieldsAndTheHeaderSplitsAgain) {
  // The "+CMGL" record of the SMS list: the header values, then the PDU
  // line of the same packet.
  CATCmdMessage message(nullptr);
  // The text ends at the colon while the line has a blank after it; the index is still expected as
  // "3", without that blank.
  message.SetText("+CMGL:");
  CCmdField* created = nullptr;
  ASSERT_TRUE(message.CreateField(0x20611000, 0x1000, &created));
  auto* record = static_cast<CATField*>(created);
  record->SetKey(ParamKey_OutCollSmsInfo);
  // Positions 0, 1 and 3 are read and 2, the quoted name, is skipped. The comma inside "Bob, Jr"
  // must not split, or "23" would move to position 4 and the length field would get the rest of
  // the name.
  auto* header = new CATFieldSet(0x405000, 0x1000);
  header->AddNamedChild(new CATPrefixField(0x30, 1), ParamKey_OutSmsIndex, 0);
  header->AddNamedChild(new CATPrefixField(0x30, 1), ParamKey_OutSmsStatus, 1);
  header->AddNamedChild(new CATPrefixField(0x30, 1), ParamKey_OutSmsLength, 3);
  // The record divides its text by lines and the header divides its line by commas: child 0 gets
  // the header line, child 1 the PDU line.
  record->AddChild(header, 0);
  record->AddNamedChild(new CATPrefixField(0x50, 1), ParamKey_OutSmsPdu, 1);
  // As the analyzer hands it on: the header line's packet, kept, with the
  // next line of the answer appended.
  auto headerLine = FieldLine("+CMGL: 3,1,\"Bob, Jr\",23");
  // The append goes to a copy, so the packet of the header line itself stays as it was received.
  std::unique_ptr<CPacketBase> line(headerLine->Clone());
  std::unique_ptr<CPacketBase> pduLine(TransportLayer::CreatePacket(0x10140));
  // Unlike the lines from FieldLine, this one has no leading line break: the break that ends the
  // header line already separates the two.
  const std::string pdu = "07911326040000F0040B911346610089F60000208062917314080CC8329BFD06\r\n";
  std::uint64_t taken = 0;
  (void)pduLine->Add(reinterpret_cast<const unsigned char*>(pdu.data()), pdu.size(), taken);
  ASSERT_TRUE(line->Append(pduLine.get()));
  CCmdNode* out = nullptr;
  ASSERT_EQ(message.Match(line.get(), &out), 1);
  EXPECT_EQ(FieldValueOf(*record, ParamKey_OutSmsIndex), "3");
  EXPECT_EQ(FieldValueOf(*record, ParamKey_OutSmsStatus), "1");
  EXPECT_EQ(FieldValueOf(*record, ParamKey_OutSmsLength), "23");
  EXPECT_EQ(FieldValueOf(*record, ParamKey_OutSmsPdu),
            "07911326040000F0040B911346610089F60000208062917314080CC8329BFD06");
}

// Returns the first child with this key that can give a string, else "-". An empty string
// therefore means a value that was present but empty, which the content type checks below depend
// on.
std::string RecordText(const CCmdParam& record, const char* key) {
  CCmdParam::Iterator it = 0;
  record.Begin(it);
  while (CCmdParam* child = record.Next(it)) {
    std::string text;
    if (child->GetKey() == key && child->GetString(text)) return text;
  }
  return "-";
}

TEST_F(AtFieldTest, ListLinesBecomeObjectRecordsWithNamesConvertedFromUcs2) {
  CCmdAlternatives choice(nullptr);
  CATCmdMessage* list = kvcommltest::AddObjectListNode(choice);
  auto* ok = new CATCmdMessage(&choice);
  ok->SetText("OK");
  choice.AddChild(ok);
  CallContext context;
  FieldUcsHexTask task;
  context.SetTask(&task);
  // With true the request is repeatable and takes a record from each line; the test with false
  // further down shows the other case.
  kvcommltest::AddObjectListRequest(context, true);
  // Hex UCS-2 names ("Été" and "a,b"), an empty content type, extra
  // trailing values, a quoted comma in the name, and a line without name.
  const char* lines[] = {
      "+KPSL: \"P0001\",0,1234,,\"image/jpeg\",,,\"00C9007400E9\"",
      "+KPSL: \"P0002\",1,99,x,\"\",,,\"0061002C0062\",extra,\"more\"",
      "+KPSL: \"P0003\",0,7",
  };
  for (const char* text : lines) {
    auto line = FieldLine(text);
    CCmdNode* out = nullptr;
    // The order in this loop matters: the match fills the fields, the collection copies them into
    // the outputs, and only then does MoveNext prepare the node for the next line, which
    // overwrites the fields.
    ASSERT_EQ(choice.Match(line.get(), &out), 1) << text;
    ASSERT_EQ(out, list);
    CCmdField* field = nullptr;
    ASSERT_TRUE(list->GetField(&field));
    EXPECT_TRUE(CallContext::CollectOutputs(field, context));
    EXPECT_EQ(list->MoveNext(), 1);  // the repeat message reopens the choice
  }
  // One record for each line, added in the order the lines came, not one record that is
  // overwritten.
  ASSERT_EQ(context.Outputs().Count(), 3u);
  struct {
    const char* id;
    const char* hidden;
    const char* size;
    const char* content;
    const char* name;
  } expected[] = {
      {"P0001", "0", "1234", "image/jpeg", "\xC3\x89t\xC3\xA9"},
      {"P0002", "1", "99", "", "a,b"},
      {"P0003", "0", "7", "-", "-"},  // a shorter line keeps nothing of the one before
  };
  CCmdParam::Iterator it = 0;
  context.Outputs().Begin(it);
  for (const auto& e : expected) {
    CCmdParam* record = context.Outputs().Next(it);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetKey(), ParamKey_MmObject);
    EXPECT_EQ(RecordText(*record, ParamKey_MmObjectId), e.id);
    EXPECT_EQ(RecordText(*record, ParamKey_MmObjectShowHidden), e.hidden);
    EXPECT_EQ(RecordText(*record, ParamKey_MmObjectSize), e.size);
    EXPECT_EQ(RecordText(*record, ParamKey_OutMmObjectContent), e.content);
    EXPECT_EQ(RecordText(*record, ParamKey_OutMmObjectName), e.name);
  }
  EXPECT_EQ(task.calls, 2);  // only the names, and only where there is one
}

TEST_F(AtFieldTest, LineThatCannotBeTakenApartFallsToTheNextAlternative) {
  CCmdAlternatives choice(nullptr);
  kvcommltest::AddObjectListNode(choice);
  auto* ok = new CATCmdMessage(&choice);
  ok->SetText("OK");
  choice.AddChild(ok);
  // The identifier is not in quotes: the list node refuses the line.
  auto broken = FieldLine("+KPSL: \"P1,0,12");
  CCmdNode* out = nullptr;
  // The opening quote is never closed, so the commas after it do not split and the identifier has
  // no closing quote to unwrap. The result is 2, no match, instead of 1, and the choice stays
  // open, so the "OK" that follows can still be taken.
  EXPECT_EQ(choice.Match(broken.get(), &out), 2);
  auto done = FieldLine("OK");
  EXPECT_EQ(choice.Match(done.get(), &out), 1);
  EXPECT_EQ(out, ok);
}

// Two lines go to three requests. The record list and the size are filled by the first line and
// ignore the second; the repeatable identifier request takes both. That gives three outputs for
// line A and one for line B.
TEST_F(AtFieldTest, NonRepeatableRequestsTakeOnlyTheFirstLine) {
  CCmdSequence root(nullptr);
  CATCmdMessage* list = kvcommltest::AddObjectListNode(root);
  CallContext context;
  CParamList* records = kvcommltest::AddObjectListRequest(context, false);
  auto* size = new CParamString(ParamKey_MmObjectSize);  // a plain request beside it
  context.Requests().Add(size);
  // The true flag makes this request repeatable. It asks for the same identifier that the record
  // list also holds, which shows that one field can serve several requests.
  auto* sizes = new CParamString(ParamKey_MmObjectId, true);
  context.Requests().Add(sizes);
  for (const char* text : {"+KPSL: \"A\",0,10", "+KPSL: \"B\",0,20"}) {
    auto line = FieldLine(text);
    CCmdNode* out = nullptr;
    // The node is matched directly, not through a choice, so no MoveNext is needed between the
    // lines.
    ASSERT_EQ(list->Match(line.get(), &out), 1);
    CCmdField* field = nullptr;
    ASSERT_TRUE(list->GetField(&field));
    CallContext::CollectOutputs(field, context);
  }
  EXPECT_TRUE(records->IsFilled());
  EXPECT_TRUE(size->IsFilled());
  // A repeatable request never counts as filled; if it did, "B" would be missing from the outputs
  // below.
  EXPECT_FALSE(sizes->IsFilled());
  std::vector<std::string> seen;
  CCmdParam::Iterator it = 0;
  context.Outputs().Begin(it);
  while (CCmdParam* p = context.Outputs().Next(it)) {
    std::string text;
    // A list output is shown by its record's identifier, a plain one by its own text. The comma
    // operator makes GetString fill the text before it is used as the result.
    seen.push_back(p->GetKey() + "=" + (p->IsList() ? RecordText(*p, ParamKey_MmObjectId) : (p->GetString(text), text)));
  }
  // Within a line the outputs follow the order of the requests: records, size, identifier.
  EXPECT_EQ(seen, (std::vector<std::string>{"MMOBJECT=A", "MMOBJECT SIZE=10", "MMOBJECT OBJECT ID=A",
                                            "MMOBJECT OBJECT ID=B"}));
}

// The request tree mirrors the field tree by key: ROW finds the block and CELL finds each comma
// list in it. The two lines must give one ROW record with two CELL records, not two rows or a flat
// list of values.
TEST_F(AtFieldTest, NestedStructuredRequestsMakeRecordsInsideRecords) {
  // Several lines, each a record of a number and a quoted text.
  CATFieldSet block(0x11000, 0x1000);
  block.SetKey("ROW");
  for (std::uint32_t p = 0; p < 2; ++p) {
    auto* cells = new CATFieldSet(0x405000, 0x1000);
    // Both lists carry the same key, so the single CELL request inside ROW makes a record from
    // each of them.
    cells->SetKey("CELL");
    cells->AddNamedChild(new CATPrefixField(0x50, 1), "NUM", 0);
    auto* q = new CATFieldSet(0x3000, 0x1000);
    q->AddNamedChild(new CATPrefixField(0x50, 1), "TXT", 0);
    cells->AddChild(q, 1);
    block.AddChild(cells, p);
  }
  ASSERT_TRUE(block.Parse("1,\"a\"\r\n2,\"b,c\""));
  CallContext context;
  auto* row = new CParamList("ROW");
  // A structured list yields a record of its own that holds the values of its inner requests,
  // which is what keeps each NUM beside its TXT.
  row->SetStructured(true);
  auto* cell = new CParamList("CELL");
  cell->SetStructured(true);
  cell->Add(new CParamString("NUM"));
  cell->Add(new CParamString("TXT"));
  row->Add(cell);
  context.Requests().Add(row);
  ASSERT_TRUE(CallContext::CollectOutputs(&block, context));
  ASSERT_EQ(context.Outputs().Count(), 1u);
  CCmdParam::Iterator it = 0;
  context.Outputs().Begin(it);
  CCmdParam* rowRecord = context.Outputs().Next(it);
  std::vector<std::string> cells;
  CCmdParam::Iterator cit = 0;
  rowRecord->Begin(cit);
  while (CCmdParam* c = rowRecord->Next(cit)) cells.push_back(RecordText(*c, "NUM") + ":" + RecordText(*c, "TXT"));
  // The second text keeps its comma: the split respects the quotes, and the quoted set removes
  // them afterwards.
  EXPECT_EQ(cells, (std::vector<std::string>{"1:a", "2:b,c"}));
  EXPECT_TRUE(row->IsFilled());
}

TEST_F(AtFieldTest, NestingAndValueCountAreBounded) {
  // A chain of quoted sets: within the bound each level removes one pair of
  // quotes; one level deeper the parse fails instead of going on.
  auto chain = [](unsigned levels) {
    // The top set is already level one, so the loop starts at 1 and adds one set fewer than the
    // levels asked for. The raw pointer only walks down; the sets hang from the returned one.
    auto top = std::make_unique<CATFieldSet>(0x3000, 0x1000);
    CATField* at = top.get();
    for (unsigned i = 1; i < levels; ++i) {
      auto* next = new CATFieldSet(0x3000, 0x1000);
      at->AddChild(next, 0);
      at = next;
    }
    return top;
  };
  // For two levels this is ""x"" with two quotes on each side, one pair for each set to remove, so
  // the text is well formed at each depth and only the nesting bound can make the parse fail.
  auto quotedText = [](unsigned levels) { return std::string(levels, '"') + "x" + std::string(levels, '"'); };
  EXPECT_TRUE(chain(kMaxFieldNesting)->Parse(quotedText(kMaxFieldNesting)));
  EXPECT_FALSE(chain(kMaxFieldNesting + 1)->Parse(quotedText(kMaxFieldNesting + 1)));
  CATFieldSet self(0x3000, 0x1000);
  // A set that held itself would make each walk and the destruction endless, so the add itself is
  // refused.
  EXPECT_FALSE(self.AddChild(&self, 0));
  // A line of nothing but commas is not made into a million values.
  CATFieldSet list(0x5000, 0x1000);
  // As a lone comma gives one empty value, a thousand commas give a thousand, which is still
  // accepted; the bound lies somewhere between that and a million and fails the whole parse.
  EXPECT_FALSE(list.Parse(std::string(1000000, ',')));
  EXPECT_TRUE(list.Parse(std::string(1000, ',')));
}

TEST_F(AtFieldTest, FindAndFindAllWalkTheSetInPositionOrder) {
  // Added in the order 5, 1, 3, so the sorted result below can only come from the positions.
  auto set = ListWithFields(0x405000, {5, 1}, {3});
  set->SetKey("TOP");
  std::vector<CCmdField*> found;
  set->FindAll("P1", found);
  ASSERT_EQ(found.size(), 1u);
  found.clear();
  // The quoted set at position 3 has no key, yet an empty search key must not find it; an empty
  // key means no name, not a wildcard.
  set->FindAll("", found);
  EXPECT_TRUE(found.empty());
  set->FindAll("TOP", found);
  // The search includes the set it starts from, not just its children.
  EXPECT_EQ(found.size(), 1u);
  std::vector<std::uint32_t> order;
  CATField::Iterator it = 0;
  set->Begin(it);
  while (CATField* f = set->Next(it)) order.push_back(f->GetPosition());
  // The iterator stays on the direct children: the field "Q3" inside the quoted set would have
  // added a position 0.
  EXPECT_EQ(order, (std::vector<std::uint32_t>{1, 3, 5}));
  CATField* out = nullptr;
  // Find, unlike the iterator, does go down into the quoted set.
  EXPECT_TRUE(set->Find("Q3", &out));
  EXPECT_FALSE(set->Find("", &out));
  // A field stored at a taken position replaces the one there.
  set->AddNamedChild(new CATPrefixField(0x50, 1), "NEW", 1);
  EXPECT_FALSE(set->Find("P1", &out));
  EXPECT_TRUE(set->Find("NEW", &out));
  EXPECT_TRUE(set->ClearChildren());
  EXPECT_FALSE(set->Find("NEW", &out));
}

TEST_F(AtFieldTest, PresetCommandTextIsWrittenExactly) {
  // The explicit std::string matters beside the form below that takes a bool: a bare literal would
  // convert to bool before it converts to a string.
  CATPrefixField command(0x50, 1, ParamKey_InRawValue, std::string("AT+KPSV"));
  FieldTextSink sink;
  EXPECT_TRUE(command.Visit(sink));
  EXPECT_EQ(sink.text, "AT+KPSV");
  // Exactly one entry, so the command goes out in one write and with no flags.
  EXPECT_EQ(sink.flagsSeen, (std::vector<std::uint32_t>{0}));
  CATPrefixField argument(0x50, 1, ParamKey_InCharset, false);
  FieldTextSink none;
  // Without a value there is nothing to write and Visit reports false. The same sink is used again
  // below, where "UCS2" alone proves that this call wrote nothing.
  EXPECT_FALSE(argument.Visit(none));
  EXPECT_TRUE(argument.SetRaw("UCS2"));
  EXPECT_TRUE(argument.Visit(none));
  EXPECT_EQ(none.text, "UCS2");
  CATFieldSet set(0x5000, 0x1000);
  // A set takes its content from its sub-fields or from a parse, so a raw text is refused.
  EXPECT_FALSE(set.SetRaw("x"));
}

// Both words of the type count: 0x50 creates a field with a high word of 1 but none with 0, and
// 0x1000 needs 0x1000 in the high word to become a collection.
TEST_F(AtFieldTest, CreateFieldChoosesTheKindByType) {
  struct CreateCase {
    std::uint32_t low, high;
    bool created;
    bool collection;
  } cases[] = {
      {0x20000050, 1, true, false}, {0x50, 1, true, false},    {0x20000030, 1, true, false},
      {0x1000, 0x1000, true, true}, {0x20605000, 0x1000, true, true}, {0x50, 0, false, false},
      {0x1000, 0, false, false},    {0x4, 0, false, false},
  };
  for (const CreateCase& c : cases) {
    CATSizeMessage message(nullptr, nullptr);
    // A non-null dummy that is never dereferenced: finding nullptr after a refused type proves
    // that CreateField cleared the output.
    CCmdField* field = reinterpret_cast<CCmdField*>(1);
    EXPECT_EQ(message.CreateField(c.low, c.high, &field), c.created) << std::hex << c.low;
    EXPECT_EQ(message.HasField(), c.created);
    if (!c.created) {
      EXPECT_EQ(field, nullptr);
      continue;
    }
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->TypeIs(FieldType_Text | c.low, c.high));
    EXPECT_EQ(field->IsCollection(), c.collection);
  }
}

TEST_F(AtFieldTest, SizeAnnouncementValueIsCutFromItsLine) {
  CATSizeMessage size(nullptr, nullptr);
  size.SetText("+KPSR: ");
  CCmdField* created = nullptr;
  ASSERT_TRUE(size.CreateField(0x20000030, 1, &created));
  // The key links the field to the request below; the value is collected only where the two agree.
  created->SetKey(ParamKey_DataSize);
  CallContext context;
  context.Requests().Add(new CParamString(ParamKey_DataSize));
  CCmdNode* out = nullptr;
  auto other = FieldLine("+KPSA: 10");
  // The other line differs only in the last letter of its name and gives 2, after which the same
  // message must still match the right line.
  EXPECT_EQ(size.Match(other.get(), &out), 2);
  auto line = FieldLine("+KPSR: 1016");
  ASSERT_EQ(size.Match(line.get(), &out), 1);
  ASSERT_TRUE(CallContext::CollectOutputs(created, context));
  CCmdParam* got = nullptr;
  ASSERT_TRUE(context.Outputs().Find(ParamKey_DataSize, &got));
  std::string text;
  ASSERT_TRUE(got->GetString(text));
  // The value arrives as text without the prefix and its blank, ready to be read as a number.
  EXPECT_EQ(text, "1016");
}

}  // namespace
