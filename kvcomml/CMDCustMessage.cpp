/*
 * Lets the leaves of a command tree recognise incoming packets, run the operation bound to them
 * and pass control back to their container. Text messages share one matching routine, while binary
 * blocks and calls decide for themselves; a match hands the node itself to the caller. The flags
 * and input mask set by the constructors steer this, as do a field, an expected echo and a data
 * size set beforehand. An announced size flows from a size message to its data nodes, where it
 * affects both block matching and the time-out.
 */
#include "kvcomml/CMDCustMessage.h"

#include <cmath>
#include <limits>

#include "commserver/frameworklib/Debug.h"
#include "kvcomml/at/ATFieldSet.h"
#include "kvcomml/at/ATPrefixField.h"
#include "kvcomml/at/BinFieldSet.h"
#include "kvcomml/at/BinValueField.h"
#include "kvcomml/transport/Packet.h"

namespace kvcomml {

// The operation is called on the table, with the owning message as its node argument, so one table
// operation can serve many messages.
int CNodeProcessor::Run(TransportLayer::CPacketBase* input) const {
  if (!IsBound()) return 0;
  return (m_Target->*m_Operation)(m_Owner, input) ? 1 : 2;
}

CMDCustMessage::CMDCustMessage(CCmdNode* parent) : CCmdNode(parent, NodeKind_Message), m_Processor(this) {}

CMDCustMessage::~CMDCustMessage() = default;

int CMDCustMessage::Process(TransportLayer::CPacketBase* input) { return m_Processor.Run(input); }

int CMDCustMessage::MoveNext() {
  if (m_Parent == nullptr || !m_Parent->IsContainer()) return 3;
  // A repeating message goes back to idle and makes its parent current again, so it can match
  // further packets. Otherwise the parent advances. The answer 3 means there is no container to
  // move in.
  if (IsRepeat()) {
    m_State = NodeState_Idle;
    m_Parent->SetState(NodeState_Current);
    return 1;
  }
  return m_Parent->MoveNext();
}

int CMDCustMessage::GetCurrent(CCmdNode** out) {
  if (out != nullptr) *out = this;
  return 2;
}

std::uint64_t CMDCustMessage::GetTimeout() {
  // Written as a negation so that a NaN factor also gives the plain base time-out. With a base of
  // 5000, a factor of 0.5 and 1001 bytes, the extra is 500.5, cut to 500, and the result is 5500.
  if (!(m_ByteFactor > 0.0)) return m_BaseTimeout;
  const double extra = std::trunc(static_cast<double>(GetDataSize()) * m_ByteFactor);
  // Converting a double outside the range of the integer type is undefined, so the test must come
  // before the cast. Its negated form also catches a NaN, such as an infinite factor times a size
  // of 0.
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  // 2^64 as a double: anything at or above it saturates.
  if (!(extra < 18446744073709551616.0)) return kMax;
  const auto bytes = static_cast<std::uint64_t>(extra);
  // Compares against the remaining room instead of adding first, because an unsigned sum would
  // wrap to a short time-out.
  return bytes > kMax - m_BaseTimeout ? kMax : m_BaseTimeout + bytes;
}

void CMDCustMessage::StartProgress(ITransferProgress* progress) {
  if (m_bProgressCode && progress != nullptr) progress->Start(m_ProgressCode, GetDataSize());
}

bool CMDCustMessage::ExpectEcho(const std::string& text) {
  // An empty text switches the echo check off. The old m_EchoText stays but has no effect, as
  // IsEcho tests the flag first.
  m_bEcho = false;
  if (!text.empty()) {
    m_EchoText = text;
    m_bEcho = true;
  }
  return m_bEcho;
}

bool CMDCustMessage::GetField(CCmdField** out) {
  // The caller gets a borrowed pointer, which is valid until SetField replaces the field or the
  // message is destroyed.
  if (out != nullptr) *out = m_Field.get();
  return m_Field != nullptr;
}

void CMDCustMessage::SetField(std::unique_ptr<CCmdField> field) {
  m_Field = std::move(field);
  m_bHasField = m_Field != nullptr;
}

bool CMDCustMessage::BindProcessor(CNodeProcessorTable* table, std::uint32_t typeCode) {
  CNodeProcessorTable::Operation operation = nullptr;
  // An unknown type code returns before Bind, so an earlier binding stays in force.
  if (table == nullptr || !table->Lookup(typeCode, operation)) return false;
  m_Processor.Bind(table, operation);
  return true;
}

void CMDCustMessage::BindProcessor(CNodeProcessorTable* table, CNodeProcessorTable::Operation operation) {
  m_Processor.Bind(table, operation);
}

int CMDCustMessage::MatchText(TransportLayer::CPacketBase* input, CCmdNode** out) {
  if (out != nullptr) *out = nullptr;
  if (m_Flags == MessageFlags_Binary || input == nullptr) return 2;
  // The echo goes first: a line without the answer's header that repeats
  // the command just sent is its echo, also for a node that takes any line
  // (an identity's bare value), which would otherwise keep the echo as its
  // value on a phone that goes on echoing after E0.
  if (IsEcho(*input)) return 3;
  int result = 2;
  if (m_Field != nullptr) {
    // The type is checked before the cast. A field that is not a text field never matches, and
    // there is no fallback to the message text.
    auto* field = m_Field->TypeIs(FieldType_Text, 0) ? static_cast<CATField*>(m_Field.get()) : nullptr;
    result = field != nullptr && field->Match(input, m_Text) ? 1 : 2;
  } else {
    std::string line;
    (void)input->GetText(line);  // a line without text is empty
    // The any-line flag counts only for a message without a field.
    const std::string expected = m_bAnyLine ? std::string() : m_Text;
    result = TextBeginsUpper(line, expected) ? 1 : 2;
  }
  if (result == 1) {
    if (out != nullptr) *out = this;
    return 1;
  }
  return 2;
}

bool CMDCustMessage::IsEcho(const TransportLayer::CPacketBase& input) const {
  // The flag guards against an empty echo text, which would match every CR line.
  if (!m_bEcho || !input.HasFormat(TransportLayer::PacketFormat_CrLine)) return false;
  std::string line;
  (void)input.GetText(line);
  return TextBeginsUpper(line, m_EchoText);
}

bool CMDCustMessage::CreateTextField(std::uint32_t typeLow, std::uint32_t typeHigh, CCmdField** out) {
  if (out != nullptr) *out = nullptr;
  std::unique_ptr<CCmdField> field;
  // The single kind is tested first, so a type with both sets of bits becomes a CATPrefixField.
  // CBinaryMessage::CreateField tests in the opposite order and would make a CBinFieldSet.
  if ((typeLow & FieldType_Single) != 0 && (typeHigh & 0x1) != 0) {
    field = std::make_unique<CATPrefixField>(typeLow, typeHigh);
  } else if ((typeLow & FieldType_Set) != 0 && (typeHigh & FieldType_Set) != 0) {
    field = std::make_unique<CATFieldSet>(typeLow, typeHigh);
  } else {
    return false;
  }
  // The pointer is read before the move, which leaves the local field empty.
  if (out != nullptr) *out = field.get();
  SetField(std::move(field));
  return true;
}

// --- the message kinds ---------------------------------------------------------------

CATCmdMessage::CATCmdMessage(CCmdNode* parent) : CMDCustMessage(parent) {
  m_Flags = MessageFlags_AtText;
  m_InputMask = TransportLayer::PacketFormat_ResultLine;
}

CATSizeMessage::CATSizeMessage(CCmdNode* parent, CMDCustMessage* linkedDataNode)
    : CMDCustMessage(parent), m_Linked(linkedDataNode) {
  m_Flags = MessageFlags_AtSize;
  m_InputMask = TransportLayer::PacketFormat_ResultLine;
}

bool CATCmdMessage::CreateField(std::uint32_t typeLow, std::uint32_t typeHigh, CCmdField** out) {
  return CreateTextField(typeLow, typeHigh, out);
}

bool CATSizeMessage::CreateField(std::uint32_t typeLow, std::uint32_t typeHigh, CCmdField** out) {
  return CreateTextField(typeLow, typeHigh, out);
}

// The size lives in the linked data node, so the inherited time-out and progress of this message
// use that node's size.
std::uint64_t CATSizeMessage::GetDataSize() const { return m_Linked != nullptr ? m_Linked->GetDataSize() : 0; }

void CATSizeMessage::SetDataSize(std::uint64_t size) {
  if (m_Linked != nullptr) m_Linked->SetDataSize(size);
  for (CMDCustMessage* node : m_Nodes) {
    if (node != nullptr) node->SetDataSize(size);
  }
}

CBinaryMessage::CBinaryMessage(CCmdNode* parent) : CMDCustMessage(parent) {
  m_Flags = MessageFlags_Binary;
  m_InputMask = TransportLayer::PacketFormat_RawData;
}

bool CBinaryMessage::CreateField(std::uint32_t typeLow, std::uint32_t typeHigh, CCmdField** out) {
  if (out != nullptr) *out = nullptr;
  std::unique_ptr<CCmdField> field;
  if ((typeLow & FieldType_Set) != 0 && (typeHigh & FieldType_Set) != 0) {
    field = std::make_unique<CBinFieldSet>(typeLow, typeHigh);
  } else if ((typeLow & FieldType_Single) != 0 && (typeHigh & 0x1) != 0) {
    field = std::make_unique<CBinValueField>(typeLow, typeHigh);
  } else {
    return false;
  }
  if (out != nullptr) *out = field.get();
  SetField(std::move(field));
  return true;
}

int CBinaryMessage::Match(TransportLayer::CPacketBase* input, CCmdNode** out) {
  if (out != nullptr) *out = nullptr;
  if (input == nullptr) return 2;
  bool matched = false;
  if (m_Field != nullptr) {
    auto* field = m_Field->TypeIs(FieldType_Binary, 0) ? static_cast<CBinField*>(m_Field.get()) : nullptr;
    // A field decides alone, and the data size is then not looked at here. Without a field, flags
    // changed to another kind make the message match nothing.
    matched = field != nullptr && field->Accepts(input);
  } else if (m_Flags == MessageFlags_Binary) {
    matched = m_DataSize == 0 || input->GetExpectedLength() == m_DataSize;
  }
  if (matched && out != nullptr) *out = this;
  return matched ? 1 : 2;
}

CCallMessage::CCallMessage(CCmdNode* parent) : CMDCustMessage(parent) { m_Flags = MessageFlags_Call; }

int CCallMessage::Match(TransportLayer::CPacketBase* /*input*/, CCmdNode** out) {
  // No packet is examined: a call matches as soon as it has a procedure name and still carries the
  // call flag.
  const bool matched = m_Flags == MessageFlags_Call && !m_Procedure.empty();
  if (out != nullptr) *out = matched ? this : nullptr;
  return matched ? 1 : 2;
}

void CCallMessage::SetDataSize(std::uint64_t size) {
  // Unlike CATSizeMessage, a call keeps the size itself as well, so its own time-out counts the
  // data too.
  m_DataSize = size;
  for (CMDCustMessage* node : m_Nodes) {
    if (node != nullptr) node->SetDataSize(size);
  }
}

bool CCallMessage::GetField(CCmdField** out) {
  // Clears the output and gives false even if SetField has stored a field in this message.
  if (out != nullptr) *out = nullptr;
  System::Diagnostics::CDebug::Assert(true, "0", __FILE__, __LINE__);
  return false;
}

}  // namespace kvcomml
