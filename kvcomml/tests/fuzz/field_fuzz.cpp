// The command fields fed arbitrary lines and blocks. The first byte picks
// the text or the binary side (and a few shapes), the rest is the input.
// Text: the list, SMS and nested quoted sets and a prefix
// field match the bytes as a received line and parse them as a raw text;
// what is collected into output parameters must be made of the line's own
// bytes. The same bytes as a quoted command argument: when the command is
// written at all, it holds no byte that ends a command and exactly its two
// quotes. Binary: the begin-synchronisation and read-object layouts and a
// layout the input chooses (skips, sizes, length fields) parse the block;
// no value reaches past it and repetition stays within its bound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "kvcomml/CMDCustMessage.h"
#include "kvcomml/CallContext.h"
#include "kvcomml/at/ATFieldSet.h"
#include "kvcomml/at/ATPrefixField.h"
#include "kvcomml/at/BinFieldSet.h"
#include "kvcomml/at/BinValueField.h"
#include "kvcomml/at/ParamKeys.h"
#include "kvcomml/tests/ObjectFieldTrees.h"
#include "kvcomml/transport/Packet.h"

namespace {

using namespace kvcomml;

void CheckField(bool condition) {
  if (!condition) std::abort();
}

std::unique_ptr<CATField> MakeFuzzSmsField() {
  auto record = std::make_unique<CATFieldSet>(0x20611000, 0x1000);
  record->SetKey(ParamKey_OutCollSmsInfo);
  auto* header = new CATFieldSet(0x405000, 0x1000);
  header->AddNamedChild(new CATPrefixField(0x30, 1), ParamKey_OutSmsIndex, 0);
  header->AddNamedChild(new CATPrefixField(0x30, 1), ParamKey_OutSmsLength, 3);
  record->AddChild(header, 0);
  record->AddNamedChild(new CATPrefixField(0x50, 1), ParamKey_OutSmsPdu, 1);
  return record;
}

std::unique_ptr<CATField> MakeFuzzNestedField() {
  auto top = std::make_unique<CATFieldSet>(0x405000, 0x1000);
  CATField* at = top.get();
  for (unsigned i = 0; i < kMaxFieldNesting + 2; ++i) {
    auto* next = new CATFieldSet(i % 2 == 0 ? 0x3000 : 0x405000, 0x1000);
    next->SetKey("LEVEL");
    at->AddChild(next, 0);
    at->AddNamedChild(new CATPrefixField(0x10000050, 1), "SIDE", 1);
    at = next;
  }
  return top;
}

void FuzzTextField(CATField& field, const std::string& line, const TransportLayer::CPacketBase& packet,
                   const std::string& expected) {
  (void)field.Match(&packet, expected);
  (void)field.Parse(line);
  CallContext context;
  auto* records = new CParamList(field.GetKey().empty() ? std::string("LEVEL") : field.GetKey());
  records->SetStructured(true);
  records->SetRepeatable(true);
  for (const char* key : {ParamKey_MmObjectId, ParamKey_OutMmObjectName, ParamKey_OutSmsPdu, "SIDE"}) {
    records->Add(new CParamString(key));
  }
  context.Requests().Add(records);
  context.Requests().Add(new CParamString(ParamKey_MmObjectSize));
  context.Requests().Add(new CParamString(ParamKey_OutSmsIndex));
  (void)CallContext::CollectOutputs(&field, context);
  std::vector<CParamString*> strings;
  context.Outputs().CollectStrings(strings);
  for (CParamString* s : strings) CheckField(s->Value().size() <= line.size());
}

class FuzzCommandSink : public ICmdWriter {
 public:
  bool Write(const unsigned char* data, std::uint64_t count, std::uint32_t /*flags*/) override {
    text.append(reinterpret_cast<const char*>(data), count);
    return true;
  }
  std::string text;
};

void FuzzCommand(const std::string& value) {
  CATCmdMessage message(nullptr);
  CCmdField* created = nullptr;
  CheckField(message.CreateField(0x1000, 0x1000, &created));
  auto* set = static_cast<CATField*>(created);
  set->AddChild(new CATPrefixField(0x50, 1, ParamKey_InRawValue, std::string("AT+KPSR=\"")), 0);
  set->AddChild(new CATPrefixField(0x50, 1, ParamKey_InObjectId, false), 1);
  set->AddChild(new CATPrefixField(0x50, 1, ParamKey_InRawValue, std::string("\"")), 2);
  CParamList inputs("");
  inputs.Add(new CParamString(ParamKey_InObjectId, value));
  FuzzCommandSink sink;
  if (!CallContext::FillInputs(created, sink, &inputs)) {
    CheckField(sink.text.empty());
    return;
  }
  std::size_t quotes = 0;
  for (char ch : sink.text) {
    CheckField(ch != '\r' && ch != '\n' && ch != '\0' && ch != 0x1A && ch != 0x1B);
    if (ch == '"') ++quotes;
  }
  CheckField(quotes == 2 && sink.text == "AT+KPSR=\"" + value + "\"");
}

void CheckBinTree(CBinField& field, std::uint64_t blockSize) {
  std::vector<CCmdField*> all;
  for (const char* key : {"V", ParamKey_SyncAlea, ParamKey_SyncObjectId, ParamKey_RwRawData, ParamKey_TeRwObjSize}) {
    field.FindAll(key, all);
  }
  for (CCmdField* f : all) {
    const unsigned char* data = nullptr;
    std::uint64_t count = 0;
    if (static_cast<CBinField*>(f)->GetValueData(data, count)) CheckField(count <= blockSize);
  }
  if (auto* set = dynamic_cast<CBinFieldSet*>(&field)) CheckField(set->Count() <= kMaxRepeatRecords + 16);
}

void FuzzBinary(const std::uint8_t* data, std::size_t size, std::uint8_t shape) {
  // A layout from the input's first bytes: up to four value fields, one of
  // them a length field, inside an optional repeating set.
  CBinFieldSet chosen(0x1000, 0x1000);
  CBinField* into = &chosen;
  if (shape & 0x10) {
    auto* repeat = new CBinFieldSet(0x1000, 0x11000, &chosen);
    repeat->SetKey("V");
    chosen.AddNamedField(repeat, "V", 0, 0);
    into = repeat;
  }
  const std::size_t layout = size < 8 ? size : 8;
  for (std::size_t i = 0; i + 1 < layout; i += 2) {
    const bool length = (data[i] & 0x80) != 0;
    auto* field = new CBinValueField(0x10, length ? 7 : 0x11, into);
    if (length) field->SetLinkName("V");
    into->AddNamedField(field, "V", data[i] & 0x3, data[i + 1] & 0xF);
  }
  const unsigned char* cursor = data + layout;
  std::uint64_t remaining = size - layout;
  const std::uint64_t blockSize = remaining;
  (void)chosen.Parse(cursor, remaining);
  CheckField(remaining <= blockSize && cursor == data + layout + (blockSize - remaining));
  CheckBinTree(chosen, blockSize);

  auto block = std::unique_ptr<TransportLayer::CPacketBase>(TransportLayer::CreatePacket(4));
  block->SetExpectedLength(size);
  std::uint64_t taken = 0;
  if (size > 0) (void)block->Add(data, size, taken);
  CBinaryMessage sync(nullptr);
  CCmdField* created = nullptr;
  CheckField(sync.CreateField(0x1000, 0x1000, &created));
  auto* top = static_cast<CBinField*>(created);
  kvcommltest::AddSyncBlockFields(*top);
  CCmdNode* out = nullptr;
  (void)sync.Match(block.get(), &out);
  CheckBinTree(*top, size);

  CBinFieldSet read(0x1000, 0x1000);
  kvcommltest::AddReadBlockFields(read);
  (void)read.Accepts(block.get());
  CheckBinTree(read, size);
  CallContext context;
  auto* request = new CParamList(ParamKey_RwDataColl);
  request->SetStructured(true);
  request->SetRepeatable(true);
  request->Add(new CParamBytes(ParamKey_RwRawData));
  request->Add(new CParamBytes(ParamKey_RwNature));
  context.Requests().Add(request);
  (void)CallContext::CollectOutputs(&read, context);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t shape = data[0];
  ++data;
  --size;
  if ((shape & 1) != 0) {
    FuzzBinary(data, size, shape);
    return 0;
  }
  const std::string line(reinterpret_cast<const char*>(data), size);
  std::unique_ptr<TransportLayer::CPacketBase> packet(
      TransportLayer::CreatePacket((shape & 2) != 0 ? 0x10140 : 0x140));
  const std::string framed = "\r\n" + line + "\r\n";
  std::uint64_t taken = 0;
  (void)packet->Add(reinterpret_cast<const unsigned char*>(framed.data()), framed.size(), taken);
  kvcomml::CCmdSequence root(nullptr);
  CCmdField* listField = nullptr;
  (void)kvcommltest::AddObjectListNode(root)->GetField(&listField);
  FuzzTextField(*static_cast<CATField*>(listField), line, *packet, "+KPSL: \"");
  auto sms = MakeFuzzSmsField();
  FuzzTextField(*sms, line, *packet, "+CMGL:");
  auto nested = MakeFuzzNestedField();
  FuzzTextField(*nested, line, *packet, "");
  CATPrefixField prefix(0x30000050, 1);
  prefix.SetExpected("+KPSR: ");
  FuzzTextField(prefix, line, *packet, "+KPSR: ");
  FuzzCommand(line);
  return 0;
}
