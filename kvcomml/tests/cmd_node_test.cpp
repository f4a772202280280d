// Command trees: the walk of sequences, alternatives, repeat messages and
// loops, the case-insensitive line match, the echo of a command, binary
// blocks by announced size, time-outs, processors bound by type code and
// the call node. Lines are real packets of the line formats.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "commserver/frameworklib/FrameworkLib.h"
#include "commserver/frameworklib/Log.h"
#include "kvcomml/CMDCustMessage.h"
#include "kvcomml/at/CmdNode.h"
#include "kvcomml/transport/Packet.h"

namespace {

using namespace kvcomml;
using TransportLayer::CPacketBase;

// A received line as the input buffer frames it (verbose format, switched
// to the CR-line format when the line is an echo).
std::unique_ptr<CPacketBase> NodeLine(const std::string& bytes, std::uint32_t format = 0x140) {
  // The packet is built by the same factory and Add as live input, so a line ending in a lone CR,
  // such as "AT+CGMR\r", changes format inside Add. That format later lets a node tell an echo
  // from an answer. A test can also name the format itself, as the bare-value test does with
  // 0x120.
  std::unique_ptr<CPacketBase> packet(TransportLayer::CreatePacket(format));
  std::uint64_t taken = 0;
  (void)packet->Add(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), taken);
  return packet;
}

// A binary block of which only the size is announced: no byte is added, so a match on this packet
// can rest on its expected length alone.
std::unique_ptr<CPacketBase> NodeBlock(std::uint64_t announced) {
  std::unique_ptr<CPacketBase> packet(TransportLayer::CreatePacket(4));
  packet->SetExpectedLength(announced);
  return packet;
}

// The parent owns the node once AddChild took it; the returned pointer is only for checks and
// settings and is valid as long as the parent keeps the child. `command` marks a message that is
// sent instead of awaited.
CATCmdMessage* AddText(CCmdNode& parent, const std::string& text, bool command = false) {
  auto* node = new CATCmdMessage(&parent);
  node->SetText(text);
  if (command) node->SetSendWord(1);
  parent.AddChild(node);
  return node;
}

// One call on the tree and its expected outcome. Match gives 1 for a line taken, 2 for a line that
// is not the node's and 3 for the echo. MoveNext gives 1 when the walk goes on, 2 when the
// outermost sequence is finished and 3 when there is nowhere to go.
struct NodeStep {
  enum Kind { Match, MoveNext } kind;
  std::string line;  // for Match
  int result;
  const CCmdNode* out;  // for Match; current node after MoveNext (null: not checked)
};

// As the analyzer walks: MoveNext goes to the message that was sent or
// matched last (at first the tree's current message).
void RunNodeSteps(CCmdNode& root, const std::vector<NodeStep>& steps) {
  // The node from which the next MoveNext starts. It stays null for alternatives without a choice,
  // so their steps must begin with a Match that succeeds.
  CCmdNode* last = nullptr;
  (void)root.GetCurrent(&last);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const NodeStep& step = steps[i];
    if (step.kind == NodeStep::Match) {
      // A non-null start value that is never dereferenced: it proves that Match itself writes null
      // on a miss or an echo, instead of leaving the caller's pointer as it was.
      CCmdNode* out = reinterpret_cast<CCmdNode*>(1);
      auto line = NodeLine(step.line);
      EXPECT_EQ(root.Match(line.get(), &out), step.result) << "step " << i << " " << step.line;
      EXPECT_EQ(out, step.out) << "step " << i;
      // Misses and echoes leave `last` alone, so the walk goes on from the last message that was
      // really taken.
      if (out != nullptr) last = out;
    } else {
      // A failed ASSERT leaves only this helper, not the test that called it; the test's checks
      // after the steps still run.
      ASSERT_NE(last, nullptr) << "step " << i;
      EXPECT_EQ(last->MoveNext(), step.result) << "step " << i;
      if (step.out != nullptr) {
        CCmdNode* current = nullptr;
        (void)root.GetCurrent(&current);
        EXPECT_EQ(current, step.out) << "step " << i;
      }
    }
  }
}

// Every test starts and ends the framework itself, so no test depends on what another one left in
// it.
class CmdNodeTest : public ::testing::Test {
 protected:
  void SetUp() override { (void)InitFramework(); }
  void TearDown() override { (void)ExitFramework(); }
};

TEST_F(CmdNodeTest, ASequenceWalksCommandResponseAndFinalResult) {
  CCmdSequence root(nullptr);
  CATCmdMessage* command = AddText(root, "AT+CGMR", true);
  CATCmdMessage* response = AddText(root, "+CGMR: ");
  CATCmdMessage* ok = AddText(root, "OK");
  CCmdNode* current = nullptr;
  // GetCurrent gives 2 with a message in hand, 1 when alternatives have no choice yet and 0 for an
  // empty container; in the last two cases it writes null.
  EXPECT_EQ(root.GetCurrent(&current), 2);
  EXPECT_EQ(current, command);
  // The command is sent; its echo is expected by the node after it.
  EXPECT_TRUE(root.ExpectEcho("AT+CGMR"));
  // The echo is stored with the node that will read the next line, here `response`, and the root
  // reports it too. This is why ExpectEcho must be called while the command is still current,
  // before MoveNext.
  EXPECT_TRUE(root.HasEcho());
  EXPECT_TRUE(response->HasEcho());
  // Misses do not end the walk: "+CGM" has 4 characters against the 7 of "+CGMR: ", and "OK" comes
  // too early, yet `response` still takes its line afterwards. The same "OK" is accepted once
  // MoveNext has made `ok` current.
  RunNodeSteps(root, {
                         {NodeStep::MoveNext, "", 1, response},
                         {NodeStep::Match, "AT+CGMR\r", 3, nullptr},      // the echo: the walk stays
                         {NodeStep::Match, "\r\n+CGM\r\n", 2, nullptr},   // shorter than the expected text
                         {NodeStep::Match, "\r\nOK\r\n", 2, nullptr},     // not this node's line
                         {NodeStep::Match, "\r\n+cgmr: 1.0\r\n", 1, response},
                         {NodeStep::MoveNext, "", 1, ok},
                         {NodeStep::Match, "\r\nok\r\n", 1, ok},
                         {NodeStep::MoveNext, "", 2, nullptr},
                     });
  EXPECT_EQ(root.GetState(), NodeState_Done);
  EXPECT_EQ(ok->GetState(), NodeState_Done);
}

TEST_F(CmdNodeTest, TheEchoIsOnlyRecognisedInTheCrLineFormat) {
  CCmdSequence root(nullptr);
  AddText(root, "AT+CGMI", true);
  CATCmdMessage* response = AddText(root, "+CGMI:");
  ASSERT_TRUE(root.ExpectEcho("AT+CGMI"));  // sent while the command is current
  ASSERT_EQ(root.MoveNext(), 1);
  CCmdNode* out = nullptr;
  auto framed = NodeLine("\r\nAT+CGMI\r\n");  // framed like an answer: not an echo
  EXPECT_EQ(root.Match(framed.get(), &out), 2);
  // The same text in lower case and with only a CR behind it: the echo is compared without regard
  // to case, and the framing makes the difference to the line before.
  auto echo = NodeLine("at+cgmi\r");
  EXPECT_EQ(root.Match(echo.get(), &out), 3);
  EXPECT_EQ(out, nullptr);
  // An empty text clears the echo.
  EXPECT_FALSE(response->ExpectEcho(""));
  // With the echo cleared, the same packet is compared with "+CGMI:" like any other line and
  // fails.
  EXPECT_EQ(root.Match(echo.get(), &out), 2);
}

// A node that takes any line (an identity's bare value) still leaves the
// echo aside and takes the answer after it; the answer itself, framed as an
// answer, is the value even when it repeats the command's text.
TEST_F(CmdNodeTest, TheEchoGoesBeforeANodeThatTakesAnyLine) {
  CCmdSequence root(nullptr);
  AddText(root, "AT+CGSN", true);
  CATCmdMessage* value = AddText(root, "");
  // Without the echo check coming first, this node would take "AT+CGSN" as the phone's identity.
  value->SetAnyLine(true);
  ASSERT_TRUE(root.ExpectEcho("AT+CGSN"));
  ASSERT_EQ(root.MoveNext(), 1);
  CCmdNode* out = nullptr;
  auto echo = NodeLine("AT+CGSN\r", 0x120);
  EXPECT_EQ(root.Match(echo.get(), &out), 3);
  EXPECT_EQ(out, nullptr);
  auto answer = NodeLine("\r\n351234567890123\r\n");
  EXPECT_EQ(root.Match(answer.get(), &out), 1);
  EXPECT_EQ(out, value);
  auto framedLikeTheCommand = NodeLine("\r\nAT+CGSN\r\n");
  EXPECT_EQ(root.Match(framedLikeTheCommand.get(), &out), 1);
}

TEST_F(CmdNodeTest, ARepeatMessageTakesListLinesUntilTheFinalResult) {
  CCmdSequence root(nullptr);
  AddText(root, "AT+KPSL", true);
  // List entries and the final result are alternatives inside the sequence, because the number of
  // entries is not known before "OK" arrives.
  auto* choice = new CCmdAlternatives(&root);
  root.AddChild(choice);
  CATCmdMessage* entry = AddText(*choice, "+KPSL:");
  // The repeat flag makes MoveNext from an entry return to the open choice rather than leave it.
  // After entries 1, 2 and 3 the next line may thus be an entry or "OK"; only MoveNext from `ok`,
  // which has no such flag, reaches `after`.
  entry->SetFlags(MessageFlags_AtRepeat);
  CATCmdMessage* ok = AddText(*choice, "OK");
  CATCmdMessage* after = AddText(root, "AT+NEXT", true);
  EXPECT_TRUE(entry->IsRepeat());
  RunNodeSteps(root, {
                         {NodeStep::MoveNext, "", 1, nullptr},
                         {NodeStep::Match, "\r\n+KPSL: 1,\"a\"\r\n", 1, entry},
                         {NodeStep::MoveNext, "", 1, nullptr},
                         {NodeStep::Match, "\r\n+KPSL: 2,\"b\"\r\n", 1, entry},
                         {NodeStep::MoveNext, "", 1, nullptr},
                         {NodeStep::Match, "\r\n+KPSL: 3,\"c\"\r\n", 1, entry},
                         {NodeStep::MoveNext, "", 1, nullptr},
                         {NodeStep::Match, "\r\nOK\r\n", 1, ok},
                         {NodeStep::MoveNext, "", 1, after},
                     });
  EXPECT_EQ(choice->GetState(), NodeState_Done);
}

TEST_F(CmdNodeTest, AlternativesAnswerOnlyThroughTheChosenChild) {
  CCmdAlternatives choice(nullptr);
  AddText(choice, "OK");
  CATCmdMessage* error = AddText(choice, "ERROR");
  CCmdNode* current = reinterpret_cast<CCmdNode*>(1);
  EXPECT_EQ(choice.GetCurrent(&current), 1);
  EXPECT_EQ(current, nullptr);
  // Once "ERROR" is chosen, the "OK" child is no longer asked, so its line gives 2, while "ERROR"
  // still matches. Taking a new choice would need the alternatives to be opened again.
  RunNodeSteps(choice, {
                           {NodeStep::Match, "\r\nERROR\r\n", 1, error},
                           {NodeStep::Match, "\r\nOK\r\n", 2, nullptr},
                           {NodeStep::Match, "\r\nERROR\r\n", 1, error},
                           {NodeStep::MoveNext, "", 3, nullptr},  // no parent
                       });
  EXPECT_EQ(choice.GetCurrent(&current), 2);
  EXPECT_EQ(current, error);
}

TEST_F(CmdNodeTest, ALoopSequenceStartsOverAndReopensItsParent) {
  CCmdSequence root(nullptr);
  auto* loop = new CCmdSequence(&root);
  root.AddChild(loop);
  // With the repeat set, the end of this sequence leads back to its first child instead of up to
  // the parent's next one.
  loop->SetRepeat();
  CATCmdMessage* first = AddText(*loop, "+CRING");
  CATCmdMessage* second = AddText(*loop, "+CLIP");
  // The root's current child is the loop, so the call is passed down and moves the loop's cursor
  // from 0 to 1; the root itself stays on its only child.
  EXPECT_EQ(root.MoveNext(), 1);  // into the loop: its second child
  EXPECT_EQ(loop->GetCursor(), 1u);
  EXPECT_EQ(second->GetState(), NodeState_Current);
  // Set by hand so that the check below can show the restart turning a finished parent back to
  // Current. Otherwise the root would count as done while its loop still waits for lines.
  root.SetState(NodeState_Done);
  EXPECT_EQ(second->MoveNext(), 1);  // the last child is done: start over
  EXPECT_EQ(loop->GetCursor(), 0u);
  EXPECT_EQ(loop->GetState(), NodeState_Idle);
  EXPECT_EQ(first->GetState(), NodeState_Idle);
  EXPECT_EQ(second->GetState(), NodeState_Idle);
  EXPECT_EQ(root.GetState(), NodeState_Current);
  CCmdNode* current = nullptr;
  // GetCurrent goes down through the loop to the message itself, and gives the first one although
  // its state is Idle after the restart.
  EXPECT_EQ(root.GetCurrent(&current), 2);
  EXPECT_EQ(current, first);
}

TEST_F(CmdNodeTest, LinesMatchByTheirUpperCaseBeginning) {
  struct TextCase {
    std::string expected;
    bool anyLine;
    std::string line;
    int result;
  };
  // The expected text has to be the beginning of the line's content, without the CR LF around it.
  // "OK" therefore takes "OKAY", an empty text takes everything, and "+CGMR: " with its blank
  // refuses "+CGMR:", which is one character short.
  const std::vector<TextCase> rows = {
      {"+CGMR: ", false, "\r\n+cgmr: 1.0\r\n", 1},
      {"+CGMR: ", false, "\r\n+CGMR:\r\n", 2},   // shorter: never
      {"OK", false, "\r\nOKAY\r\n", 1},
      {"OK", false, "\r\nNO\r\n", 2},
      {"+CME ERROR:", false, "\r\n+cme error: 10\r\n", 1},
      {"\xE9t\xE9", false, "\r\n\xC9T\xC9\r\n", 2},  // only a to z fold
      {"", false, "\r\nanything\r\n", 1},
      {"OK", true, "\r\n\r\n", 1},                   // any line, even an empty one
      {"OK", true, "\r\nRING\r\n", 1},
  };
  for (const TextCase& row : rows) {
    CATCmdMessage message(nullptr);
    message.SetText(row.expected);
    message.SetAnyLine(row.anyLine);
    auto line = NodeLine(row.line);
    CCmdNode* out = nullptr;
    EXPECT_EQ(message.Match(line.get(), &out), row.result) << row.expected << " / " << row.line;
    EXPECT_EQ(out, row.result == 1 ? &message : nullptr);
  }
  // No text is set here, and an empty text takes any line in the table above; the refusal thus
  // comes from the binary flag alone.
  CATCmdMessage binaryFlags(nullptr);
  binaryFlags.SetFlags(MessageFlags_Binary);
  auto line = NodeLine("\r\nOK\r\n");
  CCmdNode* out = nullptr;
  EXPECT_EQ(binaryFlags.Match(line.get(), &out), 2);
}

TEST_F(CmdNodeTest, BinaryBlocksMatchByTheirAnnouncedSize) {
  struct BlockCase {
    std::uint64_t dataSize;
    std::uint64_t announced;
    int result;
  };
  // A data size of 0 means the size is not known, and any announced length is taken, even 0. Any
  // other size must be met exactly: for 100, both 99 and 101 are refused.
  for (const BlockCase& row : {BlockCase{0, 5, 1}, BlockCase{0, 0, 1}, BlockCase{100, 100, 1},
                               BlockCase{100, 99, 2}, BlockCase{100, 101, 2}}) {
    CBinaryMessage block(nullptr);
    block.SetDataSize(row.dataSize);
    auto input = NodeBlock(row.announced);
    CCmdNode* out = nullptr;
    EXPECT_EQ(block.Match(input.get(), &out), row.result) << row.dataSize << " " << row.announced;
  }
  // The data size is left unset, yet the block is refused: a node flagged as text does not take
  // binary input.
  CBinaryMessage notBinary(nullptr);
  notBinary.SetFlags(MessageFlags_AtText);
  auto input = NodeBlock(3);
  CCmdNode* out = nullptr;
  EXPECT_EQ(notBinary.Match(input.get(), &out), 2);
  // The mask follows the node's class, not its flags: it is still 4, the format of NodeBlock's
  // packets, after the change to text. The text message's mask contains the bits of 0x140,
  // NodeLine's default format.
  EXPECT_EQ(notBinary.GetInputMask(), 4u);
  EXPECT_EQ(CATCmdMessage(nullptr).GetInputMask(), 0x20140u);
}

TEST_F(CmdNodeTest, TimeOutsGrowWithTheDataSize) {
  CCmdSequence root(nullptr);
  auto* data = new CBinaryMessage(&root);
  data->SetBaseTimeout(6000);
  data->SetByteFactor(0.5);
  auto* size = new CATSizeMessage(&root, data);
  size->SetBaseTimeout(2000);
  root.AddChild(size);
  root.AddChild(data);
  // This node has no parent to free it, so the test deletes it. It shows that a size message can
  // pass its size to nodes outside its own tree.
  auto* other = new CBinaryMessage(nullptr);
  size->AddSizedNode(other);
  // The size goes to the node given to the constructor and to the added one. The time-out of
  // `data` is then 6000 + 1001 * 0.5 = 6500.5, cut to 6500.
  size->SetDataSize(1001);
  EXPECT_EQ(size->GetDataSize(), 1001u);
  EXPECT_EQ(other->GetDataSize(), 1001u);
  EXPECT_EQ(data->GetTimeout(), 6500u);
  EXPECT_EQ(root.GetTimeout(), 2000u);  // the current child's
  ASSERT_EQ(root.MoveNext(), 1);
  EXPECT_EQ(root.GetTimeout(), 6500u);
  // Never wraps.
  data->SetByteFactor(2.0);
  // Twice the largest 64-bit number does not fit, so the result stays at the maximum; a wrapped
  // sum could give a very short time-out for a huge transfer.
  data->SetDataSize(UINT64_MAX);
  EXPECT_EQ(data->GetTimeout(), UINT64_MAX);
  data->SetByteFactor(0.0);
  EXPECT_EQ(data->GetTimeout(), 6000u);
  delete other;

  // Before a choice, the answer may be the slowest of the alternatives, so the wait is the largest
  // of 100, 900 and 300. After "OK" is matched only that child's 100 counts.
  CCmdAlternatives choice(nullptr);
  AddText(choice, "OK")->SetBaseTimeout(100);
  AddText(choice, "ERROR")->SetBaseTimeout(900);
  AddText(choice, "+CME ERROR:")->SetBaseTimeout(300);
  EXPECT_EQ(choice.GetTimeout(), 900u);  // before a choice: the largest
  auto line = NodeLine("\r\nOK\r\n");
  CCmdNode* out = nullptr;
  ASSERT_EQ(choice.Match(line.get(), &out), 1);
  EXPECT_EQ(choice.GetTimeout(), 100u);
  CCmdSequence empty(nullptr);
  EXPECT_EQ(empty.GetTimeout(), 0u);
}

// The tests' own processor table.
class NodeTestTable : public CNodeProcessorTable {
 public:
  // The casts turn pointers to this class's methods into the base's pointer type, which is valid
  // only as long as they are called on a NodeTestTable. An unknown code returns false and leaves
  // `operation` untouched.
  bool Lookup(std::uint32_t typeCode, Operation& operation) const override {
    switch (typeCode) {
      case NodeProcessor_FinalResult: operation = static_cast<Operation>(&NodeTestTable::Accept); return true;
      case NodeProcessor_ShowLine: operation = static_cast<Operation>(&NodeTestTable::Refuse); return true;
      default: return false;
    }
  }
  // The processor's answer becomes the result of Process: true gives 1 and, as in Refuse below,
  // false gives 2. A node with nothing bound gives 0.
  bool Accept(CCmdNode* node, CPacketBase* input) {
    seen.push_back({node, input});
    return true;
  }
  bool Refuse(CCmdNode* node, CPacketBase* input) {
    seen.push_back({node, input});
    return false;
  }
  std::vector<std::pair<CCmdNode*, CPacketBase*>> seen;
};

class NodeTestProgress : public ITransferProgress {
 public:
  void Start(std::uint32_t part, std::uint64_t expectedBytes) override { starts.emplace_back(part, expectedBytes); }
  std::vector<std::pair<std::uint32_t, std::uint64_t>> starts;
};

TEST_F(CmdNodeTest, ProcessorsAreBoundByTypeCode) {
  NodeTestTable table;
  CATCmdMessage ok(nullptr);
  auto line = NodeLine("\r\nOK\r\n");
  EXPECT_EQ(ok.Process(line.get()), 0);  // nothing bound
  // The table has no entry for this code, so the binding fails and the node stays as it was:
  // Process still gives 0 and calls nothing.
  EXPECT_FALSE(ok.BindProcessor(&table, NodeProcessor_SendCommand));
  EXPECT_EQ(ok.Process(line.get()), 0);
  EXPECT_TRUE(ok.BindProcessor(&table, NodeProcessor_FinalResult));
  EXPECT_EQ(ok.Process(line.get()), 1);
  CATCmdMessage shown(nullptr);
  EXPECT_TRUE(shown.BindProcessor(&table, NodeProcessor_ShowLine));
  EXPECT_EQ(shown.Process(line.get()), 2);
  // Two entries for four calls of Process: the two made without a bound processor never reached
  // the table.
  ASSERT_EQ(table.seen.size(), 2u);
  EXPECT_EQ(table.seen[0].first, &ok);
  EXPECT_EQ(table.seen[0].second, line.get());
  EXPECT_EQ(table.seen[1].first, &shown);
  CATCmdMessage unbound(nullptr);
  EXPECT_FALSE(unbound.BindProcessor(nullptr, NodeProcessor_FinalResult));

  NodeTestProgress progress;
  CBinaryMessage data(nullptr);
  data.SetDataSize(4096);
  data.StartProgress(&progress);  // no progress code: nothing
  data.SetProgressCode(3);
  data.StartProgress(&progress);
  data.StartProgress(nullptr);
  // Of the three calls only the middle one had both a progress code and a receiver. A null
  // receiver is accepted and ignored.
  ASSERT_EQ(progress.starts.size(), 1u);
  EXPECT_EQ(progress.starts[0], (std::pair<std::uint32_t, std::uint64_t>{3, 4096}));
}

TEST_F(CmdNodeTest, ACallNodeMatchesWhenItNamesAProcedure) {
  CCallMessage call(nullptr);
  auto line = NodeLine("\r\nOK\r\n");
  CCmdNode* out = nullptr;
  EXPECT_EQ(call.Match(line.get(), &out), 2);
  // The line is the same one refused just before, so the name alone decides and the line's text
  // plays no part.
  call.SetProcedureName("MARVO WRITE OBJECT");
  EXPECT_EQ(call.Match(line.get(), &out), 1);
  EXPECT_EQ(out, &call);
  // The body lives on the stack, so the call node may only refer to it and must not free it,
  // unlike a container with its children.
  CBinaryMessage body(nullptr);
  call.AddCalledNode(&body);
  call.SetDataSize(250);
  EXPECT_EQ(body.GetDataSize(), 250u);
  CCmdField* field = reinterpret_cast<CCmdField*>(1);
  EXPECT_FALSE(call.GetField(&field));
  EXPECT_EQ(field, nullptr);
}

// A field that takes lines of one length, whatever the message text says.
class NodeLengthField : public CATField {
 public:
  explicit NodeLengthField(std::uint32_t length) : CATField(0x4, 0), m_Length(length) {}
  bool IsCollection() const override { return false; }
  bool GetValue(std::string&) const override { return false; }
  bool GetRaw(std::string&) const override { return false; }
  bool Visit(ICmdWriter&) const override { return false; }
  void FindAll(const std::string&, std::vector<CCmdField*>&) override {}
  bool ParseNested(const std::string&, unsigned) override { return false; }
  // Keeps the text it was given, so the test can see that the message hands its own text to the
  // field, and then decides by the packet's length alone.
  bool Match(const CPacketBase* input, const std::string& expected) override {
    lastExpected = expected;
    return input->GetLength() == m_Length;
  }
  std::string lastExpected;

 private:
  std::uint32_t m_Length;
};

TEST_F(CmdNodeTest, AFieldDecidesForItsMessage) {
  CATCmdMessage message(nullptr);
  message.SetText("+CSQ:");
  auto field = std::make_unique<NodeLengthField>(6);
  // Taken before the move, since the unique_ptr is empty afterwards; the pointer stays good while
  // the message holds the field.
  NodeLengthField* seen = field.get();
  message.SetField(std::move(field));
  EXPECT_TRUE(message.HasField());
  // The length counts the framing: CR LF, "OK" and CR LF make 6 bytes. The other line begins with
  // the message's own "+CSQ:" but has 15 bytes and is refused, so the field replaces the text
  // comparison.
  auto six = NodeLine("\r\nOK\r\n");
  auto other = NodeLine("\r\n+CSQ: 17,99\r\n");
  CCmdNode* out = nullptr;
  EXPECT_EQ(message.Match(six.get(), &out), 1);
  EXPECT_EQ(seen->lastExpected, "+CSQ:");
  EXPECT_EQ(message.Match(other.get(), &out), 2);
  CCmdField* got = nullptr;
  EXPECT_TRUE(message.GetField(&got));
  EXPECT_EQ(got, seen);
}

TEST_F(CmdNodeTest, ContainersOwnTheirChildren) {
  CCmdSequence root(nullptr);
  CCmdNode* out = reinterpret_cast<CCmdNode*>(1);
  auto line = NodeLine("\r\nOK\r\n");
  EXPECT_EQ(root.Match(line.get(), &out), 2);
  EXPECT_EQ(root.GetCurrent(&out), 0);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(root.MoveNext(), 3);
  auto* a = new CATCmdMessage(nullptr);
  auto* b = new CATCmdMessage(nullptr);
  // AddChild returns the new child's index and makes the container its parent, even though the
  // node was created without one.
  EXPECT_EQ(root.AddChild(a), 0);
  EXPECT_EQ(root.AddChild(b), 1);
  EXPECT_EQ(a->GetParent(), &root);
  // The index must be below the child count, so 2 is refused with two children. A refused node
  // still belongs to the caller, who has to delete it.
  auto* late = new CATCmdMessage(nullptr);
  EXPECT_FALSE(root.InsertChild(2, late));  // past the end: refused, not taken
  delete late;
  EXPECT_EQ(root.ChildCount(), 2u);
  auto* c = new CATCmdMessage(&root);
  EXPECT_TRUE(root.InsertChild(0, c));
  EXPECT_EQ(root.Child(0), c);
  // Removal hands the node back to the caller; the second call finds it gone and returns false.
  EXPECT_TRUE(root.RemoveChild(c));  // not freed
  EXPECT_FALSE(root.RemoveChild(c));
  delete c;
  CATCmdMessage leaf(nullptr);
  // A leaf takes no children, so `a` stays the root's. The 0 returned here is also a valid first
  // index, so it does not tell that a child was taken.
  EXPECT_EQ(leaf.AddChild(a), 0);
  EXPECT_FALSE(leaf.InsertChild(0, a));
  EXPECT_FALSE(leaf.ClearChildren());
  EXPECT_EQ(leaf.MoveNext(), 3);
  // Frees `a` and `b`, which the root owns; neither pointer may be used after this.
  EXPECT_TRUE(root.ClearChildren());
  EXPECT_EQ(root.ChildCount(), 0u);
  root.SetPurgeFlag();
  EXPECT_TRUE(root.GetPurgeFlag());
}

}  // namespace
