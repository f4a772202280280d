// Every procedure's command tree walked over a real pty to the phone
// simulator, through the channel's output and input buffers, as the
// response analyzer walks it: commands and packets are written by a
// processor table of the test's own that does what the AT task's
// processors do (FillInputs and one CR through the output buffer; a call
// node's packet from the driver's BuildPacket), and every answer comes back
// as the input buffer frames it (a verbose line, a CR LF line, a data block
// of the announced size). The simulator replays a dialogue in script mode,
// so that every line the PC sends must be the one expected, and records
// the bytes it received: they are compared whole. The two write procedures
// go to the simulator's object-protocol model, which takes their blocks
// apart and stores the object.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kvcomml/CMDCustMessage.h"
#include "kvcomml/CallContext.h"
#include "kvcomml/at/CmdNode.h"
#include "kvcomml/at/ParamKeys.h"
#include "kvcomml/drivers/DriverTable.h"
#include "kvcomml/drivers/PhoneDriver.h"
#include "kvcomml/tests/KvcommlTestSupport.h"
#include "kvcomml/tests/PhoneWireTrace.h"
#include "kvcomml/tests/TreeParams.h"
#include "kvcomml/transport/CommSerial.h"
#include "kvcomml/transport/InputBuffer.h"
#include "kvcomml/transport/OutputBuffer.h"
#include "kvcomml/transport/Packet.h"
#include "testing/TempDir.h"
#include "testing/VirtualTime.h"
#include "testing/phonesim/PhonePty.h"
#include "testing/phonesim/PhoneSim.h"

namespace {

using kvcomml::CallContext;
using kvcomml::CCmdNode;
using kvcomml::CCmdSequence;
using kvcomml::CMDCustMessage;
using TransportLayer::CPacketBase;

// Walks the drivers' trees against a simulated phone and checks the bytes that arrive there as
// well as the values that come back. WalkOverWire lets a command node write through WireWalkTask
// into the output buffer; for other nodes it sets up the matching wait on the input buffer and
// gives the received packet to Match, Process and MoveNext. The task's output and driver pointers
// must be set, and the requests added, before the walk. In the first test the phone follows a
// script made from the table; the later tests use a phone with an object store, whose contents are
// checked too.
class WireWalkTask : public kvcomml::CNodeProcessorTable {
 public:
  bool Lookup(std::uint32_t code, Operation& operation) const override {
    switch (code) {
      case kvcomml::NodeProcessor_SendCommand: operation = static_cast<Operation>(&WireWalkTask::Send); return true;
      case kvcomml::NodeProcessor_CollectValues:
      case kvcomml::NodeProcessor_CollectValuesStrict:
        operation = static_cast<Operation>(&WireWalkTask::Collect);
        return true;
      case kvcomml::NodeProcessor_DataSize: operation = static_cast<Operation>(&WireWalkTask::Size); return true;
      default: return false;
    }
  }
  bool Send(CCmdNode* node, CPacketBase* /*input*/) {
    auto* message = static_cast<CMDCustMessage*>(node);
    if (message->GetFlags() == kvcomml::MessageFlags_Call) {
      auto* call = static_cast<kvcomml::CCallMessage*>(message);
      // The parameter list is a temporary that lives until BuildPacket returns, and the texts it
      // points to stay in values. Each result is kept in order, and only Done lets the walk go on.
      packetResults.push_back(driver->BuildPacket(output, call->GetProcedureName(), Parameters().data(), call));
      return packetResults.back() == kvcomml::PacketResult_Done;
    }
    kvcomml::CCmdField* field = nullptr;
    kvcommltest::TreeCommandText command;
    // The command is collected in a text first, so nothing reaches the port when an input is
    // refused.
    if (!message->GetField(&field) || !CallContext::FillInputs(field, command, &context.Inputs())) return false;
    // The text goes in without its CR; "AT" is expected at the phone as "AT" and one CR.
    return output->WriteAt(command.text.c_str());
  }
  bool Collect(CCmdNode* node, CPacketBase* /*input*/) {
    kvcomml::CCmdField* field = nullptr;
    return static_cast<CMDCustMessage*>(node)->GetField(&field) && CallContext::CollectOutputs(field, context);
  }
  // Collects the announced size as a value and then makes it the message's data size, from which
  // the later wait for the block takes its length: "+KPSR: 31" leads to a wait for 31 bytes.
  bool Size(CCmdNode* node, CPacketBase* /*input*/) {
    auto* message = static_cast<CMDCustMessage*>(node);
    kvcomml::CCmdField* field = nullptr;
    if (!message->GetField(&field) || !CallContext::CollectOutputs(field, context)) return false;
    std::string text;
    static_cast<kvcomml::CATField*>(field)->GetValue(text);
    message->SetDataSize(std::stoull(text));
    return true;
  }
  // The inputs as the packet builders take them, ended by a null key.
  std::vector<kvcomml::DriverParameter> Parameters() {
    // Clearing ends the life of the texts behind an earlier list, so a list is good only until the
    // next call.
    values.clear();
    kvcomml::CCmdParam::Iterator it = 0;
    context.Inputs().Begin(it);
    while (kvcomml::CCmdParam* p = context.Inputs().Next(it)) {
      std::string value;
      (void)p->GetString(value);
      values.emplace_back(p->GetKey(), value);
    }
    // The pointers are taken in a second pass, once values has its full size: emplace_back may
    // move the strings, and c_str() pointers taken before that would dangle.
    std::vector<kvcomml::DriverParameter> list;
    for (const auto& [key, value] : values) list.push_back({key.c_str(), value.c_str()});
    list.push_back({nullptr, nullptr});
    return list;
  }

  CallContext context;
  kvcomml::CPhoneDriver* driver = nullptr;
  TransportLayer::COutputBuffer* output = nullptr;
  std::vector<int> packetResults;
  std::vector<std::pair<std::string, std::string>> values;
};

// Walks `root` to its end over the channel: 2 when the tree is done, 0 when
// a command could not be sent, -1 when an answer matched nothing, -2 when no
// answer came within the node's time-out and 4000 ms.
int WalkOverWire(CCmdSequence& root, TransportLayer::CInputBuffer& input) {
  std::unique_ptr<CPacketBase> continuation;
  bool written = false;
  for (int guard = 0; guard < 400; ++guard) {
    CCmdNode* current = nullptr;
    if (root.GetCurrent(&current) == 0) return -1;
    // An alternatives container that has not chosen yet has no current
    // message: any line may come, within 4000 ms.
    auto* message = static_cast<CMDCustMessage*>(current);
    // The done state keeps a command from being written twice, and the continue below lets the
    // next command or packet go out before a wait starts.
    if (message != nullptr && message->IsCommandToSend() && message->GetState() != kvcomml::NodeState_Done) {
      if (message->Process(nullptr) != 1) return 0;
      // Remembered so that the first wait for a line after a write uses the other time-out mode;
      // it is cleared once a wait has been set up.
      written = true;
      message->SetState(kvcomml::NodeState_Done);
      const int moved = message->MoveNext();
      if (moved == 2) return 2;
      if (moved == 3) return -1;
      continue;
    }
    // The node's own time-out is extended: a "NO CARRIER" node with 25000 ms of its own is given
    // 29000.
    input.put_ReplyTimeOut((message != nullptr ? message->GetTimeout() : 0) + 4000);
    bool begun = false;
    // A block can hold CR LF anywhere, so it is awaited by its length and not by line framing. The
    // size must have been announced and processed earlier in the walk.
    if (message != nullptr && message->GetFlags() == kvcomml::MessageFlags_Binary) {
      input.SetTimeOutMode(false);
      begun = input.BeginWaitDataPacket(message->GetDataSize());
    } else {
      input.SetTimeOutMode(written);
      // The || binds tighter than the ?:, so the null test guards both the AcceptsInput call and
      // the GetInputMask call in the last branch.
      begun = message == nullptr || message->AcceptsInput(0x2) ? input.BeginWaitStringPacket(0x140)
                                         : input.BeginWaitPacket(message->GetInputMask(), 0);
    }
    written = false;
    CPacketBase* received = nullptr;
    const bool came = begun && input.EndWaitPacket(received);
    // Takes ownership before the checks, so that a packet is freed on every return path.
    std::unique_ptr<CPacketBase> packet(received);
    // Silence gives -2 and a wrong answer -1, which keeps the "no answer" row apart from the row
    // with the unknown answer.
    if (!came || packet == nullptr) return -2;
    // No framing by hand is needed here: the PDU line after a marked "+CMGL:" header comes from
    // the input buffer as a packet of its own. If Append refuses, that packet is matched alone.
    if (continuation != nullptr && continuation->Append(packet.get())) packet = std::move(continuation);
    continuation.reset();
    CCmdNode* out = nullptr;
    const int matched = root.Match(packet.get(), &out);
    // An echo moves nothing in the tree, so the loop waits again for the same node.
    if (matched == 3) continue;  // the echo of the command just sent
    if (matched != 1 || out == nullptr) return -1;
    auto* node = static_cast<CMDCustMessage*>(out);
    if (node->Process(packet.get()) == 2) return -1;
    if (node->GetMark()) continuation.reset(packet->Clone());
    const int moved = node->MoveNext();
    if (moved == 2) return 2;
    if (moved == 3) return -1;
  }
  return -1;
}


// One opened channel to a phone behind a pty.
class WireChannel {
 public:
  // Brings the channel up in order: the pty's path is mapped to a port number, the descriptor is
  // filled from it, the port is initialised and opened, and only then does the input buffer start.
  // The checks are EXPECT, because gtest's ASSERT macros need a function that returns void and do
  // not compile in a constructor.
  explicit WireChannel(nuvtest::PhoneSim& phone) : m_Server(phone) {
    CPortDescriptorFor(kvcommltest::MapPtyPort(m_Server.slavePath()));
    EXPECT_TRUE(m_Port.Init(115200, &m_Descriptor));
    EXPECT_TRUE(m_Port.Open());
    m_Input.put_ContextName("ATAnal");
    m_Input.Start();
  }
  ~WireChannel() {
    // The input buffer works on the port, so it is stopped before the port closes.
    m_Input.Stop();
    m_Port.Close();
  }
  TransportLayer::CInputBuffer& Input() { return m_Input; }
  TransportLayer::COutputBuffer& Output() { return m_Output; }

 private:
  void CPortDescriptorFor(std::uint16_t com) { kvcommltest::FillPtyPortDescriptor(m_Descriptor, com); }

  // Declaration order matters: the constructor needs the pty's path, the buffers take the address
  // of the port, and the input buffer that of the output buffer. Destruction runs the other way
  // round, so the buffers go before the port and the port before the pty.
  nuvtest::PhonePty m_Server;
  TransportLayer::CPortDescriptor m_Descriptor;
  TransportLayer::CCommSerial m_Port;
  TransportLayer::COutputBuffer m_Output{&m_Port};
  TransportLayer::CInputBuffer m_Input{&m_Port, &m_Output};
};

// One exchange of a scripted dialogue. An empty answer means that the phone stays silent.
struct WireStep {
  std::string host;    // the line the PC must send, without its CR
  std::string answer;  // what the phone sends back at once
};

// There is no wire column: the expected bytes are put together from the host lines of the
// dialogue, with one CR after each. The outputs count only where walk is 2.
struct WireCase {
  const char* name;
  std::size_t model;  // 1 to 17
  const char* procedure;
  kvcommltest::TreeInputs inputs;
  std::vector<const char*> requests;
  kvcommltest::TreeRecords records;
  std::vector<WireStep> dialogue;
  int walk;
  std::string outputs;
};

// Each line brings its own CR LF on both sides, so two lines in a row are parted by CR LF CR LF.
std::string WireLines(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& line : lines) text += "\r\n" + line + "\r\n";
  return text;
}

// A transfer as the phone sends it: size, CONNECT, the block, NO CARRIER.
std::string WireTransfer(const std::string& prefix, const std::string& block) {
  // The size is taken from the block itself, so the announcement cannot disagree with it. The
  // block follows the CR LF of "CONNECT" directly.
  return WireLines({prefix + std::to_string(block.size()), "CONNECT"}) + block + WireLines({"NO CARRIER"});
}

// The explicit length 1 keeps the leading zero byte, at which a plain C string would end. The
// block has 1 + 10 + 11 + 11 = 33 bytes.
const std::string kWireSyncBlock = std::string("\x00", 1) + "TOKEN-0001" + "\x01" + "OBJ-000001" + "\x03" + "OBJ-000002";
// Length, protocol word, a label part of 4 bytes and a content part of 3.
const std::string kWireReadBlock = std::string("\x1B\0\0\0\x01\0\x01\0\0\0\0\0\x04\0\0\0N\0o\0\x68\0\x01\0\x03\0\0\0abc", 31);

class ProcedureWireTest : public kvcommltest::VirtualTaskFixture {};

TEST_F(ProcedureWireTest, EveryProcedureSpeaksItsDialogueByteForByte) {
  // "detection" requests one of the two values that arrive, and only that one is in the outputs.
  // In "P,1" the comma inside the quotes does not split the value. The SMS row writes its lines
  // out, since WireLines would put an empty line between a header and its PDU. The read block
  // begins with 0x1B, 27: 4 bytes of protocol word, 8 + 4 for the label and 8 + 3 for the content;
  // with the length itself that is 31.
  const WireCase cases[] = {
      {"plain AT", 9, "PR_AT", {}, {}, {}, {{"AT", WireLines({"OK"})}}, 2, ""},
      {"reset", 9, "PR_RESETMODEM", {}, {}, {},
       {{"AT&F", WireLines({"OK"})}, {"ATE0Q0V1", WireLines({"OK"})}, {"AT+CMEE=1", WireLines({"OK"})}}, 2, ""},
      {"manufacturer", 9, "MANU", {}, {kvcomml::ParamKey_Manufacturer}, {},
       {{"AT+CGMI", WireLines({"+CGMI: MARVO", "OK"})}}, 2, "MANU=MARVO"},
      {"model without its prefix", 9, "PR MODEL", {}, {kvcomml::ParamKey_Model}, {},
       {{"AT+CGMM", WireLines({"M09 GPRS", "OK"})}}, 2, "MODEL=M09 GPRS"},
      {"serial number", 9, "PR IMEI", {}, {kvcomml::ParamKey_Imei}, {}, {{"AT+CGSN", WireLines({"351234567890123", "OK"})}},
       2, "IMEI=351234567890123"},
      {"subscriber", 9, "PR IMSI", {}, {kvcomml::ParamKey_Imsi}, {}, {{"AT+CIMI", WireLines({"208011234567890", "OK"})}}, 2,
       "IMSI=208011234567890"},
      {"identity", 9, "PR_IDENTIFY", {}, {kvcomml::ParamKey_Imei, kvcomml::ParamKey_Imsi}, {},
       {{"AT+CGSN;+CIMI", WireLines({"351234567890123", "208011234567890", "OK"})}}, 2,
       "IMEI=351234567890123 IMSI=208011234567890"},
      {"detection", 9, "PR_DETECT", {}, {kvcomml::ParamKey_Imei}, {},
       {{"AT+CGSN;+CIMI", WireLines({"351234567890123", "208011234567890", "OK"})}}, 2, "IMEI=351234567890123"},
      {"revision", 9, "PR REV NBER", {}, {kvcomml::ParamKey_Revision}, {}, {{"AT+CGMR", WireLines({"+CGMR: V1.20", "OK"})}},
       2, "REV NBER=V1.20"},
      {"protocol version", 9, "PR_MARVO_VERSION", {}, {kvcomml::ParamKey_OutVersion}, {},
       {{"AT+KPSV", WireLines({"+KPSV: 2.04", "OK"})}}, 2, "OUT_VERSION=2.04"},
      {"categories", 9, "OBJ LIST", {}, {}, {},
       {{"AT+KPSL=?", WireLines({"+KPSL: (\"PICTURES\",\"SOUNDS\"),(0-2)", "OK"})}}, 2, ""},
      {"character set", 9, "PR_SETENCODING", {{kvcomml::ParamKey_InCharset, "UCS2"}}, {}, {},
       {{"AT+CSCS=\"UCS2\"", WireLines({"OK"})}}, 2, ""},
      {"clock", 9, "PR_UPDATECLOCK", {{kvcomml::ParamKey_InClock, "26/12/16,07:30:00+04"}}, {}, {},
       {{"AT+CCLK=\"26/12/16,07:30:00+04\"", WireLines({"OK"})}}, 2, ""},
      {"hardware flow control", 9, "PR_SETHARDFLOWCONTROL", {}, {}, {}, {{"AT&K3", WireLines({"OK"})}}, 2, ""},
      {"software flow control", 9, "PR_SETSOFTFLOWCONTROL", {}, {}, {}, {{"AT&K4", WireLines({"OK"})}}, 2, ""},
      {"object list with empty, extra and quoted values", 9, "CAT LIST", {{kvcomml::ParamKey_InCategory, "PICTURES"}}, {},
       {{kvcomml::ParamKey_MmObject, kvcomml::ParamKey_MmObjectId, kvcomml::ParamKey_MmObjectShowHidden,
         kvcomml::ParamKey_MmObjectSize, kvcomml::ParamKey_OutMmObjectContent}},
       {{"AT+KPSL=\"PICTURES\",1",
         WireLines({"+KPSL: \"P,1\",0,100,,\"JPEG\",,,\"0041\"", "+KPSL: \"P2\",1,200,,\"PNG\",,,\"\",extra", "OK"})}},
       2,
       "MMOBJECT{MMOBJECT OBJECT ID=P,1 MMOBJECT SHOW HIDDEN=0 MMOBJECT SIZE=100 OUT_MMOBJECT_CONTENT=JPEG} "
       "MMOBJECT{MMOBJECT OBJECT ID=P2 MMOBJECT SHOW HIDDEN=1 MMOBJECT SIZE=200 OUT_MMOBJECT_CONTENT=PNG}"},
      {"empty object list", 9, "CAT LIST", {{kvcomml::ParamKey_InCategory, "SOUNDS"}}, {},
       {{kvcomml::ParamKey_MmObject, kvcomml::ParamKey_MmObjectId}}, {{"AT+KPSL=\"SOUNDS\",1", WireLines({"OK"})}}, 2, ""},
      {"lock", 9, "PR_LOCK", {{kvcomml::ParamKey_InCategory, "PICTURES"}},
       {kvcomml::ParamKey_DataSize, kvcomml::ParamKey_SyncAlea},
       {{kvcomml::ParamKey_SyncCollection, kvcomml::ParamKey_SyncAction}},
       {{"AT+KPSA=\"PICTURES\"", WireTransfer("+KPSA: ", kWireSyncBlock)}}, 2,
       "DATA SIZE=33 SYNC ALEA=544F4B454E2D30303031 SYNC COLLECTION{SYNC ACTION=01} SYNC COLLECTION{SYNC ACTION=03}"},
      {"begin sync", 9, "MARVO BEGIN SYNC", {{kvcomml::ParamKey_InCategory, "VCARDS"}}, {kvcomml::ParamKey_DataSize}, {},
       {{"AT+KPSA=\"VCARDS\"", WireTransfer("+KPSA: ", kWireSyncBlock)}}, 2, "DATA SIZE=33"},
      {"unlock", 9, "PR_UNLOCK",
       {{kvcomml::ParamKey_InCategory, "PICTURES"}, {kvcomml::ParamKey_InAlea, "26121607300000000000"}}, {}, {},
       {{"AT+KPSC=\"PICTURES\",\"26121607300000000000\"", WireLines({"OK"})}}, 2, ""},
      {"end sync", 9, "MARVO END SYNC",
       {{kvcomml::ParamKey_InCategory, "ALL"}, {kvcomml::ParamKey_InAlea, "00000000000000000000"}}, {}, {},
       {{"AT+KPSC=\"ALL\",\"00000000000000000000\"", WireLines({"OK"})}}, 2, ""},
      {"read", 9, "MARVO READ OBJECT", {{kvcomml::ParamKey_InObjectId, "P1"}}, {kvcomml::ParamKey_DataSize},
       {{kvcomml::ParamKey_RwDataColl, kvcomml::ParamKey_RwMfc, kvcomml::ParamKey_RwNature, kvcomml::ParamKey_RwRawData}},
       {{"AT+KPSR=\"P1\"", WireTransfer("+KPSR: ", kWireReadBlock)}}, 2,
       "DATA SIZE=31 RW DATA COLL{RW MFC=0000 RW NATURE=0000 RW RAWDATA=4E006F00} "
       "RW DATA COLL{RW MFC=6800 RW NATURE=0100 RW RAWDATA=616263}"},
      {"a read answered late and in pieces", 9, "MARVO READ OBJECT", {{kvcomml::ParamKey_InObjectId, "P1"}},
       {kvcomml::ParamKey_DataSize}, {}, {{"AT+KPSR=\"P1\"", WireTransfer("+KPSR: ", kWireReadBlock)}}, 2, "DATA SIZE=31"},
      {"delete", 9, "PR_DELETEOBJECT", {{kvcomml::ParamKey_InObjectId, "00000000000000000001"}}, {}, {},
       {{"AT+KPSD=\"00000000000000000001\"", WireLines({"OK"})}}, 2, ""},
      {"SMS list, a header and its PDU line", 9, "PR_LISTSMS", {}, {},
       {{kvcomml::ParamKey_OutCollSmsInfo, kvcomml::ParamKey_OutSmsIndex, kvcomml::ParamKey_OutSmsPdu}},
       {{"AT+CMGL=4", "\r\n+CMGL: 1,1,,5\r\n0011AABBCC\r\n\r\n+CMGL: 2,0,\"Bob, B\",6\r\n0011DDEEFF00\r\n\r\nOK\r\n"}}, 2,
       "OUT_COLL_SMSINFO{OUT_SMSINDEX=1 OUT_SMSPDU=0011AABBCC} OUT_COLL_SMSINFO{OUT_SMSINDEX=2 OUT_SMSPDU=0011DDEEFF00}"},
      {"an answer the tree does not know", 9, "PR_AT", {}, {}, {}, {{"AT", WireLines({"+CSQ: 10,99"})}}, -1, ""},
      {"no answer", 9, "PR_AT", {}, {}, {}, {{"AT", ""}}, -2, ""},
  };
  for (const WireCase& c : cases) {
    SCOPED_TRACE(c.name);
    nuvtest::DialogueScript script;
    std::string wire;
    for (const WireStep& step : c.dialogue) {
      nuvtest::DialogueScript::Step s;
      s.expected = step.host;
      if (std::string(c.name) == "a read answered late and in pieces") {
        // 300 ms late, then the size line cut, and the block in three pieces.
        const std::string& a = step.answer;
        // The cuts ignore the answer's parts. 24 bytes come before the block, so the second piece
        // ends with the block's first byte, the third brings 10 more, and the last holds the
        // remaining 20 and the "NO CARRIER" line. The walk must still see one size line and one
        // block of 31 bytes.
        s.answer = {{300, a.substr(0, 5)}, {40, a.substr(5, 20)}, {40, a.substr(25, 10)}, {40, a.substr(35)}};
      } else if (!step.answer.empty()) {
        s.answer = {{0, step.answer}};
      }
      script.steps.push_back(s);
      // The script's expected line has no CR, while the trace holds the raw bytes, so the CR is
      // added only to wire.
      wire += step.host + "\r";
    }
    nuvtest::PhoneSim phone(script);
    kvcommltest::PhoneWireTrace trace;
    // Attached before the channel opens, so that the record starts with the first byte.
    trace.Attach(phone);
    WireChannel channel(phone);
    WireWalkTask task;
    task.output = &channel.Output();
    task.driver = m_Table.At(c.model - 1);
    kvcommltest::AddTreeRequests(task.context, c.inputs, c.requests, c.records);
    CCmdSequence* built = nullptr;
    ASSERT_TRUE(task.driver->BuildProcedure(&task, c.procedure, &built, 0));
    std::unique_ptr<CCmdSequence> root(built);
    EXPECT_EQ(WalkOverWire(*root, channel.Input()), c.walk);
    // Compared for failed walks too: the command must have gone out even where no usable answer
    // came back.
    EXPECT_EQ(trace.Bytes(), wire);
    // Catches a walk that ends while the script still expects lines.
    EXPECT_TRUE(phone.ScriptFinished()) << phone.ScriptReport();
    if (c.walk == 2) {
      EXPECT_EQ(kvcommltest::TreeOutputsText(task.context.Outputs()), c.outputs);
    }
  }
}

// Adds a phone with an object store, and a temporary directory that lives as long as the test,
// since the write procedures are given their file by path.
class ProcedureWireModelTest : public ProcedureWireTest {
 protected:
  // The object-protocol model: GPRS numbering, the write's final OK as the
  // driver's model has it.
  static nuvtest::PhoneState ModelState(bool finalOk) {
    nuvtest::PhoneState state;
    state.objectStore.version = "2.04";
    state.objectStore.protocol = nuvtest::ObjectProtocolSettings::DeviceLibraryModel(true, finalOk);
    return state;
  }
  static nuvtest::PhoneSettings ModelSettings() {
    nuvtest::PhoneSettings settings;
    settings.line.echo = false;
    settings.line.errorMode = 1;
    return settings;
  }
  std::filesystem::path WriteFile(const std::string& name, const std::string& bytes) {
    const std::filesystem::path path = m_Files.path() / name;
    // Binary mode keeps the bytes unchanged, and the temporary stream is closed at the end of the
    // statement, so the file is complete when its path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  nuvtest::TempDir m_Files;
};

TEST_F(ProcedureWireModelTest, WritesReachTheModelsStoreAndComeBackByReadAndList) {
  const std::string jpeg = "\xFF\xD8\xFF\xE0" + std::string(996, 'j');
  const std::string path = WriteFile("photo.jpg", jpeg).string();
  struct ModelCase {
    std::size_t model;
    bool finalOk;
  };
  // The phone's closing OK and the driver's tree have to agree: model 1 waits for an OK after
  // "+KPSW:" and model 9 does not.
  for (const ModelCase m : {ModelCase{1, true}, ModelCase{9, false}}) {
    SCOPED_TRACE(m.model);
    nuvtest::PhoneSim phone(ModelState(m.finalOk), ModelSettings());
    kvcommltest::PhoneWireTrace trace;
    trace.Attach(phone);
    WireChannel channel(phone);
    kvcomml::CPhoneDriver* driver = m_Table.At(m.model - 1);

    WireWalkTask write;
    write.output = &channel.Output();
    write.driver = driver;
    kvcommltest::AddTreeRequests(write.context,
                        {{kvcomml::ParamKey_InExtension, "JPEG"},
                         {kvcomml::ParamKey_InMainPath, path},
                         {kvcomml::ParamKey_InMainLength, "1000"},
                         {kvcomml::ParamKey_InLabel, "Photo"}},
                        {kvcomml::ParamKey_OutId}, {});
    CCmdSequence* built = nullptr;
    ASSERT_TRUE(driver->BuildProcedure(&write, kvcomml::Procedure_WriteObject, &built, 0));
    std::unique_ptr<CCmdSequence> root(built);
    ASSERT_EQ(WalkOverWire(*root, channel.Input()), 2);
    std::string id;
    std::string body;
    // A failed ASSERT inside the lambda leaves only the lambda, and the test goes on after it with
    // id and body still empty.
    phone.WithState([&](nuvtest::PhoneState& s) {
      ASSERT_EQ(s.objectStore.objects.size(), 1u);
      const nuvtest::StoredObject& o = s.objectStore.objects[0];
      id = o.id;
      body = s.objectStore.received.back();
      EXPECT_EQ(o.name, "Photo");
      // 104 is 0x68; the read below gets it back as "RW MFC=6800", low byte first.
      EXPECT_EQ(o.typeCode, 104);
      EXPECT_EQ(o.format, "JPEG");
      EXPECT_EQ(o.data, jpeg);
    });
    EXPECT_EQ(kvcommltest::TreeOutputsText(write.context.Outputs()), "OUT_ID=" + id);
    // 4 + 4 + (8 + 10) + (8 + 1000): the header announces all of it.
    EXPECT_EQ(body.size(), 1034u);
    EXPECT_EQ(trace.Bytes(), "AT+KPSW=\"JPEG\",1034\r" + body);

    // Read back: the label and the content as parts.
    WireWalkTask read;
    read.output = &channel.Output();
    read.driver = driver;
    kvcommltest::AddTreeRequests(read.context, {{kvcomml::ParamKey_InObjectId, id}}, {},
                        {{kvcomml::ParamKey_RwDataColl, kvcomml::ParamKey_RwMfc, kvcomml::ParamKey_RwNature}});
    ASSERT_TRUE(driver->BuildProcedure(&read, kvcomml::Procedure_ReadObject, &built, 0));
    root.reset(built);
    ASSERT_EQ(WalkOverWire(*root, channel.Input()), 2);
    EXPECT_EQ(kvcommltest::TreeOutputsText(read.context.Outputs()),
              "RW DATA COLL{RW MFC=0000 RW NATURE=0000} RW DATA COLL{RW MFC=6800 RW NATURE=0100}");

    // The lock: granted once, then refused while held ("+CME ERROR:
    // 10065506", which no node of the tree takes).
    for (const bool granted : {true, false}) {
      WireWalkTask lock;
      lock.output = &channel.Output();
      lock.driver = driver;
      kvcommltest::AddTreeRequests(lock.context, {{kvcomml::ParamKey_InCategory, "PICTURES"}}, {kvcomml::ParamKey_SyncAlea}, {});
      ASSERT_TRUE(driver->BuildProcedure(&lock, kvcomml::Procedure_Lock, &built, 0));
      root.reset(built);
      // The trace runs on over all walks on this channel, so only what is added from here on is
      // compared.
      const std::string before = trace.Bytes();
      const int walked = WalkOverWire(*root, channel.Input());
      // The refusal is an answer that arrives, so it gives -1 and not -2. The command goes out in
      // both rounds.
      EXPECT_EQ(walked, granted ? 2 : -1) << granted;
      EXPECT_EQ(trace.Bytes().substr(before.size()), "AT+KPSA=\"PICTURES\"\r");
    }
  }
}

TEST_F(ProcedureWireModelTest, TheSecondWriteCommandSendsLabelAndObjectInItsSession) {
  // The explicit length 9 keeps the zero byte. Together with the CR LF it shows that a block is
  // passed through as it is; 9 + 91 makes the 100 stated as the main length.
  const std::string bytes = std::string("GIF89a\0\r\n", 9) + std::string(91, 'g');
  const std::string path = WriteFile("anim.gif", bytes).string();
  nuvtest::PhoneSim phone(ModelState(false), ModelSettings());
  kvcommltest::PhoneWireTrace trace;
  trace.Attach(phone);
  WireChannel channel(phone);
  WireWalkTask write;
  write.output = &channel.Output();
  write.driver = m_Table.At(8);
  kvcommltest::AddTreeRequests(write.context,
                      {{kvcomml::ParamKey_InExtension, "AGIF"},
                       {kvcomml::ParamKey_InMainPath, path},
                       {kvcomml::ParamKey_InMainLength, "100"},
                       {kvcomml::ParamKey_InLabel, "Caf\xC3\xA9"}},
                      {}, {});
  CCmdSequence* built = nullptr;
  ASSERT_TRUE(write.driver->BuildProcedure(&write, kvcomml::Procedure_WriteKdObject, &built, 0));
  std::unique_ptr<CCmdSequence> root(built);
  ASSERT_EQ(WalkOverWire(*root, channel.Input()), 2);
  // The label's 5 UTF-8 bytes go out as 4, one for each character, and its header says 4; the
  // store holds the name as UTF-8 again. Neither the label nor the object is followed by a CR. The
  // literal is split after \xE9 because the A of "AT" is a hex digit and would become part of the
  // escape.
  EXPECT_EQ(trace.Bytes(), "AT+KDOBJ=1,1\rAT+KDOBJ=2,1,3,0,4\rCaf\xE9" "AT+KDOBJ=2,1,0,1,100\r" + bytes + "AT+KDOBJ=1,0\r");
  phone.WithState([&](nuvtest::PhoneState& s) {
    ASSERT_EQ(s.objectStore.objects.size(), 1u);
    EXPECT_EQ(s.objectStore.objects[0].name, "Caf\xC3\xA9");
    EXPECT_EQ(s.objectStore.objects[0].data, bytes);
    // The closing "AT+KDOBJ=1,0" must have ended the session, not just been sent.
    EXPECT_FALSE(s.objectStore.kdobjOpen);
  });
}

}  // namespace
