/*
 * Supplies the operations that run for the nodes of a command tree. Lookup turns a node's type
 * code into a member function; SendCommand then builds output from the call context's inputs,
 * while the collecting operations move received values into that context or store a data size on
 * the node. They share the channel and the context pointer, which is loaded afresh in each
 * operation that uses it, so put_CallContext has to come before a tree that sends or collects.
 */
#include "kvcomml/at/ATNodeProcessorTable.h"

#include <charconv>
#include <string>
#include <utility>
#include <vector>

#include "kvcomml/CallContext.h"
#include "kvcomml/KvcLog.h"
#include "kvcomml/at/CmdField.h"
#include "kvcomml/at/CmdParam.h"
#include "kvcomml/at/ParamKeys.h"
#include "kvcomml/devices/TaskChannel.h"
#include "kvcomml/drivers/PhoneDriver.h"
#include "kvcomml/transport/CommSerial.h"
#include "kvcomml/transport/OutputBuffer.h"
#include "kvcomml/transport/Packet.h"

namespace DeviceManagment {

namespace {

// Collects a command's text for WriteAt, which adds the one CR.
class ProcessorCommandText : public kvcomml::ICmdWriter {
 public:
  bool Write(const unsigned char* data, std::uint64_t count, std::uint32_t /*flags*/) override {
    text.append(reinterpret_cast<const char*>(data), count);
    return true;
  }
  std::string text;
};

// A data size as the phone announced it: decimal digits only.
bool ProcessorSizeOf(const std::string& text, std::uint64_t& size) {
  // Blanks around the digits are dropped, so " 1024 " gives 1024. Blank text, a sign, a trailing
  // letter as in 12a, or a number too large for 64 bits gives false, and size is then left as it
  // was.
  std::size_t begin = text.find_first_not_of(' ');
  if (begin == std::string::npos) return false;
  const char* first = text.data() + begin;
  const char* last = text.data() + text.size();
  while (last > first && last[-1] == ' ') --last;
  const auto [end, ec] = std::from_chars(first, last, size);
  return ec == std::errc() && end == last;
}

}  // namespace

bool CATNodeProcessorTable::Lookup(std::uint32_t typeCode, Operation& operation) const {
  using Self = CATNodeProcessorTable;
  static const std::pair<std::uint32_t, bool (Self::*)(kvcomml::CCmdNode*, TransportLayer::CPacketBase*)> kEntries[] = {
      {kvcomml::NodeProcessor_SendCommand, &Self::SendCommand},
      {kvcomml::NodeProcessor_CollectValues, &Self::CollectValues},
      {kvcomml::NodeProcessor_ShowLine, &Self::SimpleStringProcessing},
      {kvcomml::NodeProcessor_FinalResult, &Self::FinalResult},
      {kvcomml::NodeProcessor_ErrorResult, &Self::ByteCount},
      {kvcomml::NodeProcessor_OtherResult, &Self::OtherResult},
      {kvcomml::NodeProcessor_CollectValuesStrict, &Self::CollectValuesStrict},
      {kvcomml::NodeProcessor_DataSize, &Self::DataSize},
  };
  // An unknown code returns false and leaves operation untouched.
  for (const auto& [code, entry] : kEntries) {
    if (code != typeCode) continue;
    operation = static_cast<Operation>(entry);
    return true;
  }
  return false;
}

// Sends either a named packet built by the driver or a command line built from the node's field.
// Both take their values from the context's inputs, so without a context or an output buffer
// nothing is sent.
bool CATNodeProcessorTable::SendCommand(kvcomml::CCmdNode* node, TransportLayer::CPacketBase* /*input*/) {
  TransportLayer::COutputBuffer* output = m_Channel != nullptr ? m_Channel->get_OutputBuffer() : nullptr;
  kvcomml::CallContext* context = m_Context.load();
  if (output == nullptr || context == nullptr) return false;
  auto* message = static_cast<kvcomml::CMDCustMessage*>(node);
  if (message->GetFlowControlFlag()) {
    // Flow control is switched on before the command goes out, and only where none is set, so a
    // mode already chosen stays. A channel without a serial transport skips this, and a failed
    // switch does not stop the command.
    TransportLayer::CCommSerial* serial = m_Channel->get_SerialTransport();
    if (serial != nullptr && serial->get_FlowControl() == TransportLayer::FlowControlNone) {
      (void)serial->set_FlowControl(m_Channel->get_FlowControlMode());
    }
  }
  if (message->GetFlags() == kvcomml::MessageFlags_Call) {
    // The strings are all collected before any pointer to them is taken. Filling list in the same
    // loop would leave dangling pointers whenever values grows and moves its strings.
    std::vector<std::pair<std::string, std::string>> values;
    kvcomml::CCmdParam::Iterator it = 0;
    context->Inputs().Begin(it);
    while (kvcomml::CCmdParam* p = context->Inputs().Next(it)) {
      if (p->GetKey().empty()) continue;
      std::string value;
      (void)p->GetString(value);
      values.emplace_back(p->GetKey(), std::move(value));
    }
    std::vector<kvcomml::DriverParameter> list;
    for (const auto& [key, value] : values) list.push_back({key.c_str(), value.c_str()});
    // The pair of nulls marks the end, since BuildPacket gets only a pointer and no count.
    list.push_back({nullptr, nullptr});
    kvcomml::CPhoneDriver* driver = m_Channel->get_Driver();
    if (driver == nullptr) return false;
    auto* call = static_cast<kvcomml::CCallMessage*>(message);
    return driver->BuildPacket(output, call->GetProcedureName(), list.data(), call) == kvcomml::PacketResult_Done;
  }
  kvcomml::CCmdField* field = nullptr;
  ProcessorCommandText command;
  if (!message->GetField(&field) || field == nullptr || !kvcomml::CallContext::FillInputs(field, command, &context->Inputs())) {
    return false;
  }
  const bool written = output->WriteAt(command.text.c_str());
  // The phone's echo is the line it received: that is what the next node
  // is told to pass over.
  if (written && message->GetParent() != nullptr) (void)message->GetParent()->ExpectEcho(command.text);
  // The echo is announced to the parent node, and only after a successful write; the result
  // depends on the write alone.
  return written;
}

// Without a field or a context the text is only logged and the result is false, because
// SimpleStringProcessing returns false in every case.
bool CATNodeProcessorTable::CollectValues(kvcomml::CCmdNode* node, TransportLayer::CPacketBase* input) {
  kvcomml::CCmdField* field = nullptr;
  kvcomml::CallContext* context = m_Context.load();
  if (static_cast<kvcomml::CMDCustMessage*>(node)->GetField(&field) && field != nullptr && context != nullptr) {
    return kvcomml::CallContext::CollectOutputs(field, *context);
  }
  return SimpleStringProcessing(node, input);
}

bool CATNodeProcessorTable::CollectValuesStrict(kvcomml::CCmdNode* node, TransportLayer::CPacketBase* input) {
  kvcomml::CCmdField* field = nullptr;
  // A node that reports a null field is refused here, before CollectValues could fall back to
  // logging the line.
  if (static_cast<kvcomml::CMDCustMessage*>(node)->GetField(&field) && field == nullptr) return false;
  return CollectValues(node, input);
}

// Takes the size from the node's field if it has one, otherwise from the number in the input. With
// a field, its values go to the context first, so they may already be stored there when the size
// text turns out to be unusable and the result is false.
bool CATNodeProcessorTable::DataSize(kvcomml::CCmdNode* node, TransportLayer::CPacketBase* input) {
  auto* message = static_cast<kvcomml::CMDCustMessage*>(node);
  kvcomml::CCmdField* field = nullptr;
  kvcomml::CallContext* context = m_Context.load();
  std::uint64_t size = 0;
  if (message->GetField(&field) && field != nullptr) {
    if (context == nullptr || !kvcomml::CallContext::CollectOutputs(field, *context)) return false;
    std::string text;
    if (!static_cast<kvcomml::CATField*>(field)->GetValue(text) || !ProcessorSizeOf(text, size)) return false;
  } else {
    std::int64_t number = 0;
    // A negative number must be refused before the cast, which would turn -1 into
    // 18446744073709551615. Zero is accepted.
    if (input == nullptr || !input->GetNumber(number) || number < 0) return false;
    size = static_cast<std::uint64_t>(number);
  }
  message->SetDataSize(size);
  return true;
}

bool CATNodeProcessorTable::FinalResult(kvcomml::CCmdNode* /*node*/, TransportLayer::CPacketBase* /*input*/) { return true; }

// Reads the number straight from the input and ignores any field of the node; on failure the
// node's data size is not changed.
bool CATNodeProcessorTable::ByteCount(kvcomml::CCmdNode* node, TransportLayer::CPacketBase* input) {
  std::int64_t number = 0;
  if (input == nullptr || !input->GetNumber(number) || number < 0) return false;
  static_cast<kvcomml::CMDCustMessage*>(node)->SetDataSize(static_cast<std::uint64_t>(number));
  return true;
}

bool CATNodeProcessorTable::OtherResult(kvcomml::CCmdNode* /*node*/, TransportLayer::CPacketBase* /*input*/) { return true; }

// The received text is passed as an argument and not as the format, so percent signs in it are
// printed as they are.
bool CATNodeProcessorTable::SimpleStringProcessing(kvcomml::CCmdNode* /*node*/, TransportLayer::CPacketBase* input) {
  std::string text;
  if (input != nullptr && input->GetText(text)) {
    kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogAtAnal, "-", "SimpleStringProcessing%s", text.c_str());
  }
  return false;
}

}  // namespace DeviceManagment
