// The procedures' command trees walked as the response analyzer walks them,
// with a processor table of the test's own that does what the AT task's
// processors do: a command is written through FillInputs (then one CR), a
// call node's packet is recorded by name, value lines and blocks go into
// the call context, a size announcement sizes its data node. Checked: the
// exact bytes on the wire, the values collected and the walk's end.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "commserver/frameworklib/FrameworkLib.h"
#include "kvcomml/CMDCustMessage.h"
#include "kvcomml/CallContext.h"
#include "kvcomml/at/CmdNode.h"
#include "kvcomml/at/ParamKeys.h"
#include "kvcomml/drivers/DriverTable.h"
#include "kvcomml/tests/TreeParams.h"
#include "kvcomml/transport/Packet.h"

namespace {

using namespace kvcomml;
using TransportLayer::CPacketBase;

// Runs the drivers' command trees without a port: canned answers go in as packets, and the
// commands come out as one string. WalkTree asks the root for its current node, sends it if it is
// a command, and otherwise turns the next answer into a packet for Match, Process and MoveNext.
// Process reaches the operations of TreeTestTask, which fill the wire string and the call context
// that the test compares afterwards. The requests are put into the context before the tree is
// built, and the task is handed to BuildProcedure, so it has to outlive the walk.
class TreeWire : public ICmdWriter {
 public:
  bool Write(const unsigned char* data, std::uint64_t count, std::uint32_t /*flags*/) override {
    bytes.append(reinterpret_cast<const char*>(data), count);
    return true;
  }
  std::string bytes;
};

class TreeTestTask : public CNodeProcessorTable {
 public:
  // The member pointers are cast to the base's Operation type, so they may only be called on a
  // TreeTestTask object. A code that is not listed leaves operation untouched and gives false.
  bool Lookup(std::uint32_t code, Operation& operation) const override {
    switch (code) {
      case NodeProcessor_SendCommand: operation = static_cast<Operation>(&TreeTestTask::Send); return true;
      case NodeProcessor_CollectValues:
      // Both collecting codes share one operation, so this table makes no difference between them.
      case NodeProcessor_CollectValuesStrict: operation = static_cast<Operation>(&TreeTestTask::Collect); return true;
      case NodeProcessor_DataSize: operation = static_cast<Operation>(&TreeTestTask::Size); return true;
      case NodeProcessor_FinalResult: operation = static_cast<Operation>(&TreeTestTask::Final); return true;
      default: return false;
    }
  }
  bool Send(CCmdNode* node, CPacketBase* /*input*/) {
    auto* message = static_cast<CMDCustMessage*>(node);
    // Call nodes are told apart first, because only they may be cast to CCallMessage. Their name
    // is recorded in brackets instead of a packet, as in "[KPSW_HEADER][KPSW_BODY]".
    if (message->GetFlags() == MessageFlags_Call) {
      wire.bytes += "[" + static_cast<CCallMessage*>(message)->GetProcedureName() + "]";
      return true;
    }
    CCmdField* field = nullptr;
    if (!message->GetField(&field)) return false;
    // FillInputs can refuse an input: the identifier with a quote and a second command in it ends
    // the walk with 0 and an empty wire. The CR is added only after success, so a refused command
    // is never completed.
    if (!CallContext::FillInputs(field, wire, &context.Inputs())) return false;
    wire.bytes += "\r";
    return true;
  }
  bool Collect(CCmdNode* node, CPacketBase* /*input*/) {
    CCmdField* field = nullptr;
    return static_cast<CMDCustMessage*>(node)->GetField(&field) && CallContext::CollectOutputs(field, context);
  }
  // The size is both an output and a control value: it is first collected like other values, then
  // read back from the field as text and set as the data size. "+KPSA: 33" gives the text "33" and
  // so a block of 33 bytes, which is what kTreeSyncBlock holds: 1 + 10 + 1 + 10 + 1 + 10.
  bool Size(CCmdNode* node, CPacketBase* /*input*/) {
    auto* message = static_cast<CMDCustMessage*>(node);
    CCmdField* field = nullptr;
    if (!message->GetField(&field) || !CallContext::CollectOutputs(field, context)) return false;
    std::string text;
    static_cast<CATField*>(field)->GetValue(text);
    message->SetDataSize(std::stoull(text));
    return true;
  }
  bool Final(CCmdNode* /*node*/, CPacketBase* /*input*/) { return true; }

  CallContext context;
  TreeWire wire;
};

// Frames the text as a verbose answer, with CR LF on both sides: "OK" becomes six bytes. The
// unique_ptr takes over the packet that the factory returns.
std::unique_ptr<CPacketBase> TreeLine(const std::string& text) {
  std::unique_ptr<CPacketBase> packet(TransportLayer::CreatePacket(0x140));
  const std::string bytes = "\r\n" + text + "\r\n";
  std::uint64_t taken = 0;
  (void)packet->Add(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), taken);
  return packet;
}

std::unique_ptr<CPacketBase> TreeBlock(const std::string& bytes) {
  std::unique_ptr<CPacketBase> packet(TransportLayer::CreatePacket(4));
  // A block has no terminator, so its length has to be known before the bytes are added.
  packet->SetExpectedLength(bytes.size());
  std::uint64_t taken = 0;
  (void)packet->Add(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), taken);
  return packet;
}

// An answer of the phone: a line, or (starting with '#') a block.
using TreeAnswer = std::string;

// Walks `root` to its end: 2 when the tree is done, 0 when a command could
// not be sent, -1 when an answer matched nothing or failed.
int WalkTree(CCmdSequence& root, TreeTestTask& task, const std::vector<TreeAnswer>& answers) {
  std::size_t next = 0;
  std::unique_ptr<CPacketBase> continuation;
  // The bound turns a tree that never ends into -1 instead of a hanging test.
  for (int guard = 0; guard < 200; ++guard) {
    CCmdNode* current = nullptr;
    (void)root.GetCurrent(&current);
    auto* message = static_cast<CMDCustMessage*>(current);
    // Sending uses up no answer, so commands and packets that follow each other go out in
    // successive rounds. A node that is already done is not sent again. A null current node falls
    // through to the answers.
    if (message != nullptr && !message->IsContainer() && message->IsCommandToSend() &&
        message->GetState() != NodeState_Done) {
      if (message->Process(nullptr) != 1) return 0;
      message->SetState(NodeState_Done);
      // MoveNext gives 2 at the end of the tree and 3 on failure; with other results the walk goes
      // on.
      const int moved = message->MoveNext();
      if (moved == 2) return 2;
      if (moved == 3) return -1;
      continue;
    }
    // The tree still waits but the answers are used up: that is a failure, not an end.
    if (next >= answers.size()) return -1;
    const TreeAnswer& answer = answers[next++];
    std::unique_ptr<CPacketBase> input = answer.rfind("#", 0) == 0 ? TreeBlock(answer.substr(1)) : TreeLine(answer);
    if (continuation != nullptr) {
      // The line after a marked one follows its CR LF directly: the input
      // buffer frames it as a CR LF line, and the analyzer appends it.
      std::unique_ptr<CPacketBase> rest(TransportLayer::CreatePacket(0x10140));
      const std::string bytes = answer + "\r\n";
      std::uint64_t taken = 0;
      (void)rest->Add(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), taken);
      // With a marked "+CMGL: 1,1,,5" and the answer "0011AABBCC", the joined packet replaces the
      // input, so that Match sees both lines at once. If Append refuses, the separately framed
      // answer stays the input.
      if (continuation->Append(rest.get())) input = std::move(continuation);
    }
    // Whether it was joined or not, a marked line reaches no further than the next answer.
    continuation.reset();
    CCmdNode* out = nullptr;
    if (root.Match(input.get(), &out) != 1 || out == nullptr) return -1;
    auto* matched = static_cast<CMDCustMessage*>(out);
    if (matched->Process(input.get()) == 2) return -1;
    // The input dies with this round, so the marked line is kept as a clone.
    if (matched->GetMark()) continuation.reset(input->Clone());
    const int moved = matched->MoveNext();
    // Answers left over count as a failure, so a row that expects 2 also checks that the tree does
    // not end too early.
    if (moved == 2) return next == answers.size() ? 2 : -1;
    if (moved == 3) return -1;
  }
  return -1;
}

// One row of the table. The wire is compared for every row, the outputs only where walk is 2.
struct TreeCase {
  const char* name;
  std::size_t model;  // 1 to 17
  const char* procedure;
  kvcommltest::TreeInputs inputs;
  std::vector<const char*> requests;  // plain requests
  kvcommltest::TreeRecords records;
  std::vector<TreeAnswer> answers;
  int walk;
  std::string wire;
  std::string outputs;
};

// The begin-synchronisation block: a byte, the token, two records.
const std::string kTreeSyncBlock = std::string("\x7E") + "TOKEN-0001" + "\x01" + "OBJ-000001" + "\x02" + "OBJ-000002";
// A read block: length, protocol word, one part of nature 1 with 3 bytes.
const std::string kTreeReadBlock = std::string("\x0F\0\0\0\x01\0\x01\0\x68\0\x01\0\x03\0\0\0abc", 19);

TEST(ProcedureTreeTest, ProceduresSpeakTheirCommandsAndCollectTheAnswers) {
  (void)InitFramework();
  // Outputs are written as KEY=value, with a record's values in braces and binary values in hex.
  // In the read row, kTreeReadBlock begins with 0x0F, 15: 4 bytes of protocol word, 8 of part
  // header and 3 of data. With the 4 bytes of the length itself that makes the announced 19.
  const TreeCase cases[] = {
      {"plain AT", 1, "PR_AT", {}, {}, {}, {"OK"}, 2, "AT\r", ""},
      {"manufacturer", 9, "MANU", {}, {ParamKey_Manufacturer}, {}, {"+CGMI: MARVO", "OK"}, 2, "AT+CGMI\r", "MANU=MARVO"},
      {"manufacturer, bare line", 9, "MANU", {}, {ParamKey_Manufacturer}, {}, {"MARVO", "OK"}, 2, "AT+CGMI\r", "MANU=MARVO"},
      {"identity", 9, "PR_IDENTIFY", {}, {ParamKey_Imei, ParamKey_Imsi}, {}, {"351234567890123", "208011234567890", "OK"}, 2,
       "AT+CGSN;+CIMI\r", "IMEI=351234567890123 IMSI=208011234567890"},
      {"detection is the same tree", 9, "PR_DETECT", {}, {ParamKey_Imei, ParamKey_Imsi}, {}, {"351234567890123", "208011234567890", "OK"}, 2,
       "AT+CGSN;+CIMI\r", "IMEI=351234567890123 IMSI=208011234567890"},
      {"revision", 9, "PR REV NBER", {}, {ParamKey_Revision}, {}, {"+CGMR: 1.2", "OK"}, 2, "AT+CGMR\r", "REV NBER=1.2"},
      {"revision without its prefix", 9, "PR REV NBER", {}, {ParamKey_Revision}, {}, {"1.2", "OK"}, -1, "AT+CGMR\r", ""},
      {"protocol version", 9, "PR_MARVO_VERSION", {}, {ParamKey_OutVersion}, {}, {"+KPSV: 2.1", "OK"}, 2, "AT+KPSV\r", "OUT_VERSION=2.1"},
      {"character set", 15, "PR_SETENCODING", {{ParamKey_InCharset, "UTF-8"}}, {}, {}, {"OK"}, 2, "AT+CSCS=\"UTF-8\"\r", ""},
      {"clock", 9, "PR_UPDATECLOCK", {{ParamKey_InClock, "26/12/16,05:00:00+04"}}, {}, {}, {"OK"}, 2,
       "AT+CCLK=\"26/12/16,05:00:00+04\"\r", ""},
      {"reset", 9, "PR_RESETMODEM", {}, {}, {}, {"OK", "OK", "OK"}, 2, "AT&F\rATE0Q0V1\rAT+CMEE=1\r", ""},
      {"hardware flow control", 9, "PR_SETHARDFLOWCONTROL", {}, {}, {}, {"OK"}, 2, "AT&K3\r", ""},
      {"software flow control", 9, "PR_SETSOFTFLOWCONTROL", {}, {}, {}, {"OK"}, 2, "AT&K4\r", ""},
      {"object list", 9, "CAT LIST", {{ParamKey_InCategory, "PICTURES"}}, {},
       {{ParamKey_MmObject, ParamKey_MmObjectId, ParamKey_MmObjectSize}},
       {"+KPSL: \"P1\",0,100,,\"image/jpeg\",,,\"0041\"", "+KPSL: \"P2\",0,200", "OK"}, 2, "AT+KPSL=\"PICTURES\",1\r",
       "MMOBJECT{MMOBJECT OBJECT ID=P1 MMOBJECT SIZE=100} MMOBJECT{MMOBJECT OBJECT ID=P2 MMOBJECT SIZE=200}"},
      {"empty object list", 9, "CAT LIST", {{ParamKey_InCategory, "SOUNDS"}}, {}, {{ParamKey_MmObject, ParamKey_MmObjectId}},
       {"OK"}, 2, "AT+KPSL=\"SOUNDS\",1\r", ""},
      {"lock", 9, "PR_LOCK", {{ParamKey_InCategory, "PICTURES"}}, {ParamKey_DataSize, ParamKey_SyncAlea},
       {{ParamKey_SyncCollection, ParamKey_SyncAction}}, {"+KPSA: 33", "CONNECT", "#" + kTreeSyncBlock, "NO CARRIER"}, 2,
       "AT+KPSA=\"PICTURES\"\r",
       "DATA SIZE=33 SYNC ALEA=544F4B454E2D30303031 SYNC COLLECTION{SYNC ACTION=01} SYNC COLLECTION{SYNC ACTION=02}"},
      {"begin sync is the lock", 9, "MARVO BEGIN SYNC", {{ParamKey_InCategory, "VCARDS"}}, {ParamKey_DataSize}, {},
       {"+KPSA: 33", "CONNECT", "#" + kTreeSyncBlock, "NO CARRIER"}, 2, "AT+KPSA=\"VCARDS\"\r", "DATA SIZE=33"},
      {"unlock", 9, "PR_UNLOCK", {{ParamKey_InCategory, "PICTURES"}, {ParamKey_InAlea, "16121605000000000000"}}, {}, {},
       {"OK"}, 2, "AT+KPSC=\"PICTURES\",\"16121605000000000000\"\r", ""},
      {"read", 9, "MARVO READ OBJECT", {{ParamKey_InObjectId, "P1"}}, {ParamKey_DataSize},
       {{ParamKey_RwDataColl, ParamKey_RwNature, ParamKey_RwRawData}},
       {"+KPSR: 19", "CONNECT", "#" + kTreeReadBlock, "NO CARRIER"}, 2, "AT+KPSR=\"P1\"\r",
       "DATA SIZE=19 RW DATA COLL{RW NATURE=0100 RW RAWDATA=616263}"},
      {"delete", 9, "PR_DELETEOBJECT", {{ParamKey_InObjectId, "P1"}}, {}, {}, {"OK"}, 2, "AT+KPSD=\"P1\"\r", ""},
      {"delete with a forged identifier", 9, "PR_DELETEOBJECT", {{ParamKey_InObjectId, "P1\";+CPBW=1,\"1\""}}, {}, {},
       {"OK"}, 0, "", ""},
      {"write, model with the final OK", 1, "MARVO WRITE OBJECT", {}, {ParamKey_OutId}, {},
       {"CONNECT", "NO CARRIER", "+KPSW: \"P42\"", "OK"}, 2, "[KPSW_HEADER][KPSW_BODY]", "OUT_ID=P42"},
      {"write, plain model", 9, "MARVO WRITE OBJECT", {}, {ParamKey_OutId}, {}, {"CONNECT", "NO CARRIER", "+KPSW: \"P42\""},
       2, "[KPSW_HEADER][KPSW_BODY]", "OUT_ID=P42"},
      {"second write command", 9, "MARVO WRITE KDOBJECT", {}, {}, {}, {"OK", "CONNECT", "OK", "CONNECT", "OK", "OK"}, 2,
       "AT+KDOBJ=1,1\r[KDOBJ_LABEL_HEADER][KDOBJ_LABEL_BODY][KDOBJ_OBJECT_HEADER][KDOBJ_OBJECT_BODY]AT+KDOBJ=1,0\r", ""},
      {"SMS list", 9, "PR_LISTSMS", {}, {}, {{ParamKey_OutCollSmsInfo, ParamKey_OutSmsIndex, ParamKey_OutSmsLength, ParamKey_OutSmsPdu}},
       {"+CMGL: 1,1,,5", "0011AABBCC", "+CMGL: 2,0,\"Bob\",6", "0011DDEEFF00", "OK"}, 2, "AT+CMGL=4\r",
       "OUT_COLL_SMSINFO{OUT_SMSINDEX=1 OUT_SMSLENGTH=5 OUT_SMSPDU=0011AABBCC} "
       "OUT_COLL_SMSINFO{OUT_SMSINDEX=2 OUT_SMSLENGTH=6 OUT_SMSPDU=0011DDEEFF00}"},
  };
  CDriverTable table;
  for (const TreeCase& c : cases) {
    // A fresh task for each row keeps wire and context from leaking into the next.
    TreeTestTask task;
    kvcommltest::AddTreeRequests(task.context, c.inputs, c.requests, c.records);
    CCmdSequence* built = nullptr;
    // Models count from 1 and the table from 0, so model 9 is At(8).
    ASSERT_TRUE(table.At(c.model - 1)->BuildProcedure(&task, c.procedure, &built, 0)) << c.name;
    std::unique_ptr<CCmdSequence> root(built);
    EXPECT_EQ(WalkTree(*root, task, c.answers), c.walk) << c.name;
    EXPECT_EQ(task.wire.bytes, c.wire) << c.name;
    if (c.walk == 2) EXPECT_EQ(kvcommltest::TreeOutputsText(task.context.Outputs()), c.outputs) << c.name;
  }
  (void)ExitFramework();
}

TEST(ProcedureTreeTest, UnknownNamesBuildNothingAndWritesWaitForTheirBody) {
  CDriverTable table;
  TreeTestTask task;
  // A wrong case, a longer name, an empty one and the name of a call node inside a tree: none of
  // them is a procedure.
  for (const char* name : {"pr_at", "PR_ATX", "", "KPSW_HEADER"}) {
    // A non-null start value shows that a failed build itself sets the pointer to null.
    CCmdSequence* root = reinterpret_cast<CCmdSequence*>(1);
    EXPECT_FALSE(table.At(8)->BuildProcedure(&task, name, &root, 0)) << name;
    EXPECT_EQ(root, nullptr) << name;
  }
  // The body call passes its size on to the "NO CARRIER" after it:
  // 20000 ms plus 0.05 ms a byte.
  CCmdSequence* built = nullptr;
  ASSERT_TRUE(table.At(8)->BuildProcedure(&task, "MARVO WRITE OBJECT", &built, 0));
  std::unique_ptr<CCmdSequence> root(built);
  CCmdNode* header = nullptr;
  (void)root->GetCurrent(&header);
  ASSERT_NE(header, nullptr);
  // Processing the header records only its name, so no file or label input is needed here.
  ASSERT_EQ(header->Process(nullptr), 1);
  ASSERT_EQ(header->MoveNext(), 1);  // to "CONNECT"
  auto connect = TreeLine("CONNECT");
  CCmdNode* out = nullptr;
  ASSERT_EQ(root->Match(connect.get(), &out), 1);
  ASSERT_EQ(out->MoveNext(), 1);
  CCmdNode* body = nullptr;
  (void)root->GetCurrent(&body);
  // The size has to be set before MoveNext, which hands it on: 100000 bytes add 5000 ms to the
  // 20000, hence 25000.
  static_cast<CCallMessage*>(body)->SetDataSize(100000);
  ASSERT_EQ(body->MoveNext(), 1);
  CCmdNode* carrier = nullptr;
  (void)root->GetCurrent(&carrier);
  EXPECT_EQ(static_cast<CMDCustMessage*>(carrier)->GetText(), "NO CARRIER");
  EXPECT_EQ(carrier->GetTimeout(), 25000u);
}

}  // namespace
