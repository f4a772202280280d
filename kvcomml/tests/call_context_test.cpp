// The call context's transfers: a command written from its fields and the
// operation's inputs (an input value that would end the command or add one
// is refused before anything is written), and values of a binary block
// collected as byte blocks.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "commserver/frameworklib/FrameworkLib.h"
#include "kvcomml/CMDCustMessage.h"
#include "kvcomml/CallContext.h"
#include "kvcomml/at/ATFieldSet.h"
#include "kvcomml/at/ATPrefixField.h"
#include "kvcomml/at/BinFieldSet.h"
#include "kvcomml/at/BinValueField.h"
#include "kvcomml/at/ParamKeys.h"

namespace {

using namespace kvcomml;

// The channel output as the send step sees it: every write, in order.
class ContextWriteLog : public ICmdWriter {
 public:
  bool Write(const unsigned char* data, std::uint64_t count, std::uint32_t flags) override {
    pieces.emplace_back(reinterpret_cast<const char*>(data), count);
    flagsSeen.push_back(flags);
    return failAfter < 0 || static_cast<int>(pieces.size()) <= failAfter;
  }
  [[nodiscard]] std::string Text() const {
    std::string all;
    for (const std::string& piece : pieces) all += piece;
    return all;
  }
  std::vector<std::string> pieces;
  std::vector<std::uint32_t> flagsSeen;
  int failAfter = -1;
};

// A command line with arguments as the builders make it: preset pieces
// under "IN RAW VALUE" and argument fields named after input parameters.
struct ContextPiece {
  bool preset;
  const char* text;  // the preset text, or the argument's key
};

std::unique_ptr<CATCmdMessage> MakeCommandLine(const std::vector<ContextPiece>& pieces) {
  auto message = std::make_unique<CATCmdMessage>(nullptr);
  CCmdField* created = nullptr;
  EXPECT_TRUE(message->CreateField(0x1000, 0x1000, &created));
  auto* set = static_cast<CATField*>(created);
  std::uint32_t position = 0;
  for (const ContextPiece& piece : pieces) {
    if (piece.preset) {
      set->AddChild(new CATPrefixField(0x50, 1, ParamKey_InRawValue, std::string(piece.text)), position++);
    } else {
      set->AddChild(new CATPrefixField(0x50, 1, piece.text, false), position++);
    }
  }
  return message;
}

CCmdField* FieldOf(CMDCustMessage& message) {
  CCmdField* field = nullptr;
  EXPECT_TRUE(message.GetField(&field));
  return field;
}

class CallContextTest : public ::testing::Test {
 protected:
  void SetUp() override { (void)InitFramework(); }
  void TearDown() override { (void)ExitFramework(); }
};

TEST_F(CallContextTest, CommandIsWrittenFromPresetsAndInputs) {
  auto charset = MakeCommandLine({{true, "AT+CSCS=\""}, {false, ParamKey_InCharset}, {true, "\""}});
  CParamList inputs("");
  inputs.Add(new CParamString(ParamKey_InCharset, std::string("UTF-8")));
  ContextWriteLog out;
  EXPECT_TRUE(CallContext::FillInputs(FieldOf(*charset), out, &inputs));
  EXPECT_EQ(out.Text(), "AT+CSCS=\"UTF-8\"");
  EXPECT_EQ(out.pieces.size(), 3u);
  EXPECT_EQ(out.flagsSeen, (std::vector<std::uint32_t>{0, 0, 0}));

  // An input with the key of a preset piece replaces it; without an input
  // an argument field has nothing to write, and the command stops there.
  auto plain = MakeCommandLine({{true, "AT+KPSV"}});
  CParamList replaced("");
  replaced.Add(new CParamString(ParamKey_InRawValue, std::string("AT+CGMR")));
  ContextWriteLog other;
  EXPECT_TRUE(CallContext::FillInputs(FieldOf(*plain), other, &replaced));
  EXPECT_EQ(other.Text(), "AT+CGMR");
  ContextWriteLog preset;
  EXPECT_TRUE(CallContext::FillInputs(FieldOf(*plain), preset, nullptr));
  EXPECT_EQ(preset.Text(), "AT+KPSV");
  CParamList empty("");
  ContextWriteLog missing;
  EXPECT_FALSE(CallContext::FillInputs(FieldOf(*charset), missing, &empty));
  EXPECT_EQ(missing.Text(), "AT+CSCS=\"");
}

TEST_F(CallContextTest, WriteFailureStopsTheTextSet) {
  auto close = MakeCommandLine({{true, "AT+KPSC=\""}, {false, ParamKey_InCategory}, {true, "\",\""},
                                {false, ParamKey_InAlea}, {true, "\""}});
  CParamList inputs("");
  inputs.Add(new CParamString(ParamKey_InCategory, std::string("PICTURES")));
  inputs.Add(new CParamString(ParamKey_InAlea, std::string("0123456789ABCDEF0123")));
  ContextWriteLog out;
  EXPECT_TRUE(CallContext::FillInputs(FieldOf(*close), out, &inputs));
  EXPECT_EQ(out.Text(), "AT+KPSC=\"PICTURES\",\"0123456789ABCDEF0123\"");
  ContextWriteLog failing;
  failing.failAfter = 1;
  EXPECT_FALSE(CallContext::FillInputs(FieldOf(*close), failing, &inputs));
  EXPECT_EQ(failing.pieces.size(), 2u);
}

struct InjectionCase {
  const char* name;
  std::string value;
  bool refused;
};

TEST_F(CallContextTest, InputThatWouldEndOrAddACommandIsRefusedBeforeAnyByte) {
  // The object identifier between the command's quotes, then a second,
  // unquoted argument; each case puts its value into one of them.
  const InjectionCase quoted[] = {
      {"carriage return", "P1\rATD0900123", true},
      {"line feed", "P1\nAT+CMGS=1", true},
      {"ctrl-z", std::string("P1\x1A"), true},
      {"escape", std::string("P1\x1B"), true},
      {"nul", std::string("P1\0AT", 4), true},
      {"quote closing the command's quotes", "P1\";+CPBW=1", true},
      {"a lone quote", "\"", true},
      {"semicolon inside the quotes", "P1;P2", false},
      {"comma inside the quotes", "P1,P2", false},
      {"a backslash escape of a quote", "P1\\22;+CPBW=1", true},
      {"a lone backslash", "P1\\", true},
      {"spaces", "P 1 a", false},
      {"empty", "", false},
  };
  const InjectionCase unquoted[] = {
      {"carriage return", "1\r", true},
      {"semicolon adds a command", "1;+CFUN=0", true},
      {"ctrl-z", std::string("1\x1A"), true},
      {"digits", "12", false},
      {"a backslash outside the quotes", "1\\2", false},
  };
  auto run = [](const InjectionCase& c, bool inQuotes) {
    auto read = MakeCommandLine({{true, "AT+KPSR=\""}, {false, ParamKey_InObjectId}, {true, "\","},
                                 {false, ParamKey_InCategory}});
    CParamList inputs("");
    inputs.Add(new CParamString(ParamKey_InObjectId, inQuotes ? c.value : std::string("P1")));
    inputs.Add(new CParamString(ParamKey_InCategory, inQuotes ? std::string("1") : c.value));
    ContextWriteLog out;
    const bool written = CallContext::FillInputs(FieldOf(*read), out, &inputs);
    EXPECT_EQ(written, !c.refused) << c.name;
    if (c.refused) {
      EXPECT_TRUE(out.pieces.empty()) << c.name << ": " << out.Text();
    } else {
      EXPECT_EQ(out.pieces.size(), 4u) << c.name;
    }
  };
  for (const InjectionCase& c : quoted) run(c, true);
  for (const InjectionCase& c : unquoted) run(c, false);
}

TEST_F(CallContextTest, ByteInputsInATextCommandAreCheckedToo) {
  auto read = MakeCommandLine({{true, "AT+KPSD=\""}, {false, ParamKey_InObjectId}, {true, "\""}});
  const unsigned char bad[] = {'P', '1', '\r', 'A', 'T'};
  CParamList inputs("");
  inputs.Add(new CParamBytes(ParamKey_InObjectId, bad, sizeof bad));
  ContextWriteLog out;
  EXPECT_FALSE(CallContext::FillInputs(FieldOf(*read), out, &inputs));
  EXPECT_TRUE(out.pieces.empty());
}

TEST_F(CallContextTest, BinaryCollectionWritesItsBytesUncheckedOncePerRecord) {
  // A repeating binary set writes its fields once per input record with its
  // key; the bytes are data and may hold anything.
  CBinFieldSet body(0x1000, 0x11000);
  body.SetKey("PART");
  body.AddNamedField(new CBinValueField(0x10, 1), "NATURE", 0, 2);
  body.AddNamedField(new CBinValueField(0x10, 1), "BYTES", 0, 0);
  CParamList inputs("");
  const unsigned char crlf[] = {'\r', '\n', '"', 0x1A};
  for (unsigned char nature : {0, 1}) {
    auto* record = new CParamList("PART");
    const unsigned char word[] = {nature, 0};
    record->Add(new CParamBytes("NATURE", word, 2));
    record->Add(new CParamBytes("BYTES", crlf, sizeof crlf));
    inputs.Add(record);
  }
  ContextWriteLog out;
  EXPECT_TRUE(CallContext::FillInputs(&body, out, &inputs));
  EXPECT_EQ(out.Text(), std::string("\0\0\r\n\"\x1A\x01\0\r\n\"\x1A", 12));
  // Without a record the fields are written once from the list itself.
  CParamList flat("");
  flat.Add(new CParamBytes("NATURE", crlf, 2));
  ContextWriteLog once;
  EXPECT_FALSE(CallContext::FillInputs(&body, once, &flat));  // "BYTES" has nothing to write
  EXPECT_EQ(once.Text(), "\r\n");
}

TEST_F(CallContextTest, CollectsBinaryValuesAsByteBlocks) {
  CBinFieldSet block(0x1000, 0x1000);
  block.AddNamedField(new CBinValueField(0x10, 0x11), ParamKey_SyncAlea, 1, 4);
  const unsigned char bytes[] = {0xFF, 0x0A, 0x0B, 0x0C, 0x0D};
  const unsigned char* cursor = bytes;
  std::uint64_t remaining = sizeof bytes;
  ASSERT_TRUE(block.Parse(cursor, remaining));
  CallContext context;
  auto* alea = new CParamBytes(ParamKey_SyncAlea);
  context.Requests().Add(alea);
  context.Requests().Add(new CParamBytes(ParamKey_RwRawData));  // not in the block
  ASSERT_TRUE(CallContext::CollectOutputs(&block, context));
  EXPECT_TRUE(alea->IsFilled());
  ASSERT_EQ(context.Outputs().Count(), 1u);
  CCmdParam* got = nullptr;
  ASSERT_TRUE(context.Outputs().Find(ParamKey_SyncAlea, &got));
  std::string hex;
  ASSERT_TRUE(got->GetString(hex));
  EXPECT_EQ(hex, "0A0B0C0D");
  EXPECT_FALSE(CallContext::CollectOutputs(nullptr, context));
}

TEST_F(CallContextTest, StatusWordsAndTask) {
  CallContext context;
  EXPECT_EQ(context.GetState(), 0u);
  EXPECT_EQ(context.GetTask(), nullptr);
  EXPECT_FALSE(context.Event().WaitOne(0));
  context.SetStatus(0x0000210000000300ULL);
  EXPECT_EQ(context.GetState(), 0x300u);
  EXPECT_EQ(context.GetStatus(), 0x0000210000000300ULL);
  context.Event().Set();
  EXPECT_TRUE(context.Event().WaitOne(0));
}

}  // namespace
