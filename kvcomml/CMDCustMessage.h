#pragma once
// The messages of a command tree (the leaves; the containers are in
// at/CmdNode.h): a command line to send or a response line to expect
// (CATCmdMessage), a response that announces the size of the data after it
// (CATSizeMessage), a binary data block (CBinaryMessage) and the call of
// another procedure (CCallMessage).
//
// Matching: a text message with a field lets the field decide; without
// one, the line must begin with the message text, compared in upper case
// (a to z only; an empty expected text, or the any-line flag, matches every
// line). A line that does not match but is, in the CR-line format, the echo
// of the command just sent answers 3. A binary message with a field lets
// the field decide; without one, a data size of 0 takes any block, another
// size only a block announced with exactly that length.
//
// Time-out: the base time-out, plus the data size times the per-byte factor
// when that factor is above 0 (truncated; saturated, never wrapping).
//
// Fields: CreateField makes the message's field from its type and keeps
// it (the text messages a CATPrefixField for low bit 0x10 with high bit 0x1
// or a CATFieldSet when both words have 0x1000; the binary message a
// CBinFieldSet or a CBinValueField the same way); a type that names no
// field kind gives false and leaves the message as it was.
//
// Processors: a message runs the operation bound to it from the task's
// processor table (CNodeProcessorTable) by type code. A message owns its
// processor and its field; the node lists of CATSizeMessage and
// CCallMessage do not own their nodes.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kvcomml/at/CmdField.h"
#include "kvcomml/at/CmdNode.h"

namespace kvcomml {

// Message kinds (the flags value) and bits.
inline constexpr std::uint32_t MessageFlags_AtText = 0x1000020;
inline constexpr std::uint32_t MessageFlags_AtSize = 0x1000120;
inline constexpr std::uint32_t MessageFlags_AtRepeat = 0x2000020;
inline constexpr std::uint32_t MessageFlags_AtPlain = 0x20;
inline constexpr std::uint32_t MessageFlags_Binary = 0x10;
inline constexpr std::uint32_t MessageFlags_Call = 0x400;
inline constexpr std::uint32_t MessageFlags_RepeatBit = 0x2000000;

// Processor type codes of the task's table.
inline constexpr std::uint32_t NodeProcessor_SendCommand = 0x40020000;
inline constexpr std::uint32_t NodeProcessor_CollectValues = 0x40040000;
inline constexpr std::uint32_t NodeProcessor_DataSize = 0x40080000;  // the line announcing a data size
inline constexpr std::uint32_t NodeProcessor_CollectValuesStrict = 0x40100000;  // values of lines and data blocks
inline constexpr std::uint32_t NodeProcessor_FinalResult = 0x20000020;
inline constexpr std::uint32_t NodeProcessor_ErrorResult = 0x20000040;
inline constexpr std::uint32_t NodeProcessor_OtherResult = 0x20000080;
inline constexpr std::uint32_t NodeProcessor_ShowLine = 0x20000100;

// The node-processor table of a task: one bound operation per type code.
class CNodeProcessorTable {
 public:
  using Operation = bool (CNodeProcessorTable::*)(CCmdNode* node, TransportLayer::CPacketBase* input);
  virtual ~CNodeProcessorTable() = default;
  // Copies the entry of the type code; false, `operation` unchanged, for
  // a code the table does not have.
  virtual bool Lookup(std::uint32_t typeCode, Operation& operation) const = 0;
};

// The processor of one message: the table, the owner and the operation.
class CNodeProcessor {
 public:
  explicit CNodeProcessor(CCmdNode* owner) : m_Owner(owner) {}
  void Bind(CNodeProcessorTable* target, CNodeProcessorTable::Operation operation) {
    m_Target = target;
    m_Operation = operation;
  }
  [[nodiscard]] bool IsBound() const { return m_Target != nullptr && m_Operation != nullptr; }
  // 0 nothing bound, 1 the operation succeeded, 2 it failed.
  int Run(TransportLayer::CPacketBase* input) const;

 private:
  CNodeProcessorTable* m_Target = nullptr;
  CCmdNode* m_Owner;
  CNodeProcessorTable::Operation m_Operation = nullptr;
};

class CMDCustMessage : public CCmdNode {
 public:
  explicit CMDCustMessage(CCmdNode* parent);
  ~CMDCustMessage() override;

  int Process(TransportLayer::CPacketBase* input) override;
  int MoveNext() override;
  int GetCurrent(CCmdNode** out) override;
  [[nodiscard]] std::uint64_t GetTimeout() override;
  [[nodiscard]] bool IsRepeat() const override { return (m_Flags & MessageFlags_RepeatBit) != 0; }
  void SetRepeat() override { m_Flags |= MessageFlags_RepeatBit; }
  void StartProgress(ITransferProgress* progress) override;
  bool ExpectEcho(const std::string& text) override;

  [[nodiscard]] virtual std::uint64_t GetDataSize() const { return m_DataSize; }
  virtual void SetDataSize(std::uint64_t size) { m_DataSize = size; }
  virtual bool GetField(CCmdField** out);
  [[nodiscard]] virtual bool HasField() const { return m_bHasField; }
  virtual void SetInputMask(std::uint32_t mask) { m_InputMask = mask; }
  [[nodiscard]] virtual std::uint32_t GetInputMask() const { return m_InputMask; }
  [[nodiscard]] virtual bool AcceptsInput(std::uint32_t mask) const { return (m_InputMask & mask) == mask; }
  virtual void SetMark() { m_bMark = true; }
  [[nodiscard]] virtual bool GetMark() const { return m_bMark; }

  // Binds the table's operation of a type code; false for an unknown code.
  bool BindProcessor(CNodeProcessorTable* table, std::uint32_t typeCode);
  void BindProcessor(CNodeProcessorTable* table, CNodeProcessorTable::Operation operation);
  [[nodiscard]] const CNodeProcessor& Processor() const { return m_Processor; }
  // Takes ownership of the field (the previous one is freed).
  void SetField(std::unique_ptr<CCmdField> field);

  void SetText(const std::string& text) { m_Text = text; }
  [[nodiscard]] const std::string& GetText() const { return m_Text; }
  [[nodiscard]] const std::string& GetEchoText() const { return m_EchoText; }
  void SetFlags(std::uint32_t flags) { m_Flags = flags; }
  [[nodiscard]] std::uint32_t GetFlags() const { return m_Flags; }
  void SetBaseTimeout(std::uint64_t ms) { m_BaseTimeout = ms; }
  void SetByteFactor(double factor) { m_ByteFactor = factor; }
  void SetSendWord(std::uint16_t word) { m_SendWord = word; }
  [[nodiscard]] std::uint16_t GetSendWord() const { return m_SendWord; }
  [[nodiscard]] bool IsCommandToSend() const { return (m_SendWord & 1) != 0; }
  void SetFlowControlFlag(bool on) { m_bFlowControl = on; }
  [[nodiscard]] bool GetFlowControlFlag() const { return m_bFlowControl; }
  void SetAnyLine(bool on) { m_bAnyLine = on; }
  [[nodiscard]] bool GetAnyLine() const { return m_bAnyLine; }

 protected:
  // The AT text match shared by the two text messages.
  int MatchText(TransportLayer::CPacketBase* input, CCmdNode** out);
  // A CR line (no answer header) that begins with the command just sent.
  [[nodiscard]] bool IsEcho(const TransportLayer::CPacketBase& input) const;
  bool CreateTextField(std::uint32_t typeLow, std::uint32_t typeHigh, CCmdField** out);

  CNodeProcessor m_Processor;
  std::string m_EchoText;
  std::uint64_t m_DataSize = 0;
  std::uint64_t m_BaseTimeout = 0;
  double m_ByteFactor = 0.0;
  std::uint32_t m_Flags = 0;
  std::string m_Text;
  std::uint16_t m_SendWord = 0x10;
  bool m_bHasField = false;
  bool m_bFlowControl = false;
  std::uint32_t m_InputMask = 2;
  bool m_bMark = false;
  bool m_bAnyLine = false;
  std::unique_ptr<CCmdField> m_Field;
};

class CATCmdMessage : public CMDCustMessage {
 public:
  explicit CATCmdMessage(CCmdNode* parent);
  int Match(TransportLayer::CPacketBase* input, CCmdNode** out) override { return MatchText(input, out); }
  virtual bool CreateField(std::uint32_t typeLow, std::uint32_t typeHigh, CCmdField** out);
};

class CATSizeMessage : public CMDCustMessage {
 public:
  CATSizeMessage(CCmdNode* parent, CMDCustMessage* linkedDataNode);
  int Match(TransportLayer::CPacketBase* input, CCmdNode** out) override { return MatchText(input, out); }
  virtual bool CreateField(std::uint32_t typeLow, std::uint32_t typeHigh, CCmdField** out);
  [[nodiscard]] std::uint64_t GetDataSize() const override;
  void SetDataSize(std::uint64_t size) override;
  // A further node that takes the announced size too (not owned).
  void AddSizedNode(CMDCustMessage* node) { m_Nodes.push_back(node); }
  [[nodiscard]] CMDCustMessage* LinkedDataNode() const { return m_Linked; }

 private:
  CMDCustMessage* m_Linked;  // not owned
  std::vector<CMDCustMessage*> m_Nodes;
};

class CBinaryMessage : public CMDCustMessage {
 public:
  explicit CBinaryMessage(CCmdNode* parent);
  int Match(TransportLayer::CPacketBase* input, CCmdNode** out) override;
  virtual bool CreateField(std::uint32_t typeLow, std::uint32_t typeHigh, CCmdField** out);
};

class CCallMessage : public CMDCustMessage {
 public:
  explicit CCallMessage(CCmdNode* parent);
  int Match(TransportLayer::CPacketBase* input, CCmdNode** out) override;
  void SetDataSize(std::uint64_t size) override;
  // A call has no field: reported as a broken rule.
  bool GetField(CCmdField** out) override;
  void SetProcedureName(const std::string& name) { m_Procedure = name; }
  [[nodiscard]] const std::string& GetProcedureName() const { return m_Procedure; }
  void AddCalledNode(CMDCustMessage* node) { m_Nodes.push_back(node); }

 private:
  std::vector<CMDCustMessage*> m_Nodes;  // not owned
  std::string m_Procedure;
};

}  // namespace kvcomml
