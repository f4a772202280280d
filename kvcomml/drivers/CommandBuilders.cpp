/*
 * Turns a procedure's name into a tree of nodes that describes one exchange with the phone: the
 * lines to send, the answers to expect and the fields that take values out of them.
 * BuildProcedureTree looks the name up in a table of small functions, and the chosen one drives a
 * CTreeBuilder that appends nodes under a root sequence. Nodes stand in the tree in the order they
 * are added, which is the order of the dialogue. Processors are bound from the task's table while
 * the nodes are made; building a tree sends nothing. Inputs are entered as keys, so their values
 * need not be known yet.
 */
#include "kvcomml/drivers/CommandBuilders.h"

#include <initializer_list>
#include <utility>

#include "kvcomml/CMDCustMessage.h"
#include "kvcomml/at/ATFieldSet.h"
#include "kvcomml/at/ATPrefixField.h"
#include "kvcomml/at/BinFieldSet.h"
#include "kvcomml/at/BinValueField.h"
#include "kvcomml/at/CmdNode.h"
#include "kvcomml/at/ParamKeys.h"

namespace kvcomml {

namespace {

// One piece of a command line: a preset text, or the key of an input.
struct BuilderPiece {
  bool preset;
  // Holds the characters to send when `preset` is true, otherwise the parameter key, so it must
  // not be read without testing `preset` first.
  const char* text;
};

constexpr BuilderPiece Text(const char* text) { return {true, text}; }
constexpr BuilderPiece Input(const char* key) { return {false, key}; }

// Makes nodes and hangs them under a given parent. The root is a plain pointer that no destructor
// frees, so the tree outlives the builder, and whoever makes a builder must pass on what Take
// returns or the tree leaks.
class CTreeBuilder {
 public:
  explicit CTreeBuilder(CNodeProcessorTable* task) : m_Task(task), m_Root(new CCmdSequence(nullptr)) {}
  CCmdSequence* Take() { return m_Root; }

  // A fixed command is its own node text and also its single preset piece.
  CATCmdMessage* Command(CCmdNode& parent, const char* command) {
    return CommandWith(parent, command, {Text(command)});
  }
  // Builds a command line from pieces joined in list order. `text` only names the node and may be
  // null, as it is for most commands with inputs; what is sent comes from the pieces.
  CATCmdMessage* CommandWith(CCmdNode& parent, const char* text, std::initializer_list<BuilderPiece> pieces) {
    auto* node = new CATCmdMessage(&parent);
    if (text != nullptr) node->SetText(text);
    CCmdField* created = nullptr;
    (void)node->CreateField(FieldType_Set, FieldType_Set, &created);
    // The downcast relies on CreateField having made a field set, which is why FieldType_Set is
    // asked for just above.
    auto* set = static_cast<CATField*>(created);
    std::uint32_t position = 0;
    for (const BuilderPiece& piece : pieces) {
      // Preset texts share the key ParamKey_InRawValue and bring their characters along; an input
      // is made with its own key and no characters.
      auto* field = piece.preset ? new CATPrefixField(0x50, 1, ParamKey_InRawValue, std::string(piece.text))
                                 : new CATPrefixField(0x50, 1, piece.text, false);
      set->AddChild(field, position++);
    }
    node->SetSendWord(1);
    (void)node->BindProcessor(m_Task, NodeProcessor_SendCommand);
    parent.AddChild(node);
    return node;
  }
  // Adds an expected result line. Only a `final` one is bound to the final-result processor, so
  // answers in the middle of a dialogue must pass false. A timeout of 0 means the node's own
  // default is left alone.
  CATCmdMessage* Answer(CCmdNode& parent, const char* text, bool final, std::uint64_t timeoutMs = 0) {
    auto* node = new CATCmdMessage(&parent);
    node->SetText(text);
    if (timeoutMs != 0) node->SetBaseTimeout(timeoutMs);
    if (final) (void)node->BindProcessor(m_Task, NodeProcessor_FinalResult);
    parent.AddChild(node);
    return node;
  }
  // Adds an answer line that holds one value, stored under `key`. The prefix may be empty for
  // phones that send the bare value.
  CATCmdMessage* ValueLine(CCmdNode& parent, const char* prefix, std::uint32_t type, const char* key) {
    auto* node = new CATCmdMessage(&parent);
    node->SetText(prefix);
    CCmdField* created = nullptr;
    (void)node->CreateField(type, 1, &created);
    created->SetKey(key);
    // A type with the FieldType_MayBegin bit also sets the node's any-line switch, so the type
    // code passed in decides both.
    if ((type & FieldType_MayBegin) != 0) node->SetAnyLine(true);
    (void)node->BindProcessor(m_Task, NodeProcessor_CollectValues);
    parent.AddChild(node);
    return node;
  }
  // A line whose field set is made with `typeLow` (high word 0x1000).
  CATCmdMessage* SetLine(CCmdNode& parent, const char* prefix, std::uint32_t typeLow, CATField** set) {
    auto* node = new CATCmdMessage(&parent);
    node->SetText(prefix);
    CCmdField* created = nullptr;
    (void)node->CreateField(typeLow, FieldType_Set, &created);
    *set = static_cast<CATField*>(created);
    (void)node->BindProcessor(m_Task, NodeProcessor_CollectValues);
    parent.AddChild(node);
    return node;
  }
  CATCmdMessage* Connect(CCmdNode& parent, std::uint64_t timeoutMs = 0) {
    auto* node = new CATCmdMessage(&parent);
    node->SetText("CONNECT");
    node->SetInputMask(0x140);
    if (timeoutMs != 0) node->SetBaseTimeout(timeoutMs);
    parent.AddChild(node);
    return node;
  }
  // Makes the binary block and hands its field set back through `set`. Unlike the other helpers it
  // does not add the node to the parent: Size needs the pointer first, yet the block comes after
  // the size line and "CONNECT" in the dialogue. A caller that forgets AddChild leaves the block
  // out of the tree.
  CBinaryMessage* Data(CCmdNode& parent, CBinField** set) {
    auto* node = new CBinaryMessage(&parent);
    node->SetFlags(MessageFlags_Binary);
    node->SetInputMask(4);
    // The size starts at 0 because it is known only once the phone has announced it.
    node->SetDataSize(0);
    CCmdField* created = nullptr;
    (void)node->CreateField(FieldType_Set, FieldType_Set, &created);
    *set = static_cast<CBinField*>(created);
    (void)node->BindProcessor(m_Task, NodeProcessor_CollectValuesStrict);
    return node;  // added by the caller after the size announcement
  }
  // Adds the line that announces how many bytes follow. It is tied to `data` at construction, so
  // the data node must be made before this call.
  CATSizeMessage* Size(CCmdNode& parent, const char* prefix, CMDCustMessage* data, std::uint64_t timeoutMs) {
    auto* node = new CATSizeMessage(&parent, data);
    node->SetText(prefix);
    CCmdField* created = nullptr;
    (void)node->CreateField(0x20000030, 1, &created);
    created->SetKey(ParamKey_DataSize);
    if (timeoutMs != 0) node->SetBaseTimeout(timeoutMs);
    (void)node->BindProcessor(m_Task, NodeProcessor_DataSize);
    parent.AddChild(node);
    return node;
  }
  // Adds a step that sends a packet known by name instead of a command line built from pieces.
  // `flowControl` is true in this code only for the packets that carry the object's body.
  CCallMessage* Call(CCmdNode& parent, const char* packet, const char* text, bool flowControl) {
    auto* node = new CCallMessage(&parent);
    node->SetProcedureName(packet);
    if (text != nullptr) node->SetText(text);
    node->SetSendWord(1);
    node->SetFlowControlFlag(flowControl);
    (void)node->BindProcessor(m_Task, NodeProcessor_SendCommand);
    parent.AddChild(node);
    return node;
  }

  CCmdSequence& Root() { return *m_Root; }

 private:
  CNodeProcessorTable* m_Task;
  CCmdSequence* m_Root;
};

// Wraps one value in a quoted set. The key goes on the inner field, not on the set, and the caller
// must add the returned set to a parent.
CATFieldSet* QuotedValue(const char* key, std::uint32_t type) {
  auto* set = new CATFieldSet(FieldType_Quoted, FieldType_Set);
  set->AddNamedChild(new CATPrefixField(type, 1), key, 0);
  return set;
}

// Command, one value line, "OK". An empty prefix serves commands such as AT+CGSN, whose answer is
// the bare number.
void SingleRead(CTreeBuilder& b, const char* command, const char* prefix, const char* key) {
  b.Command(b.Root(), command);
  b.ValueLine(b.Root(), prefix, 0x40000050, key);
  b.Answer(b.Root(), "OK", true);
}

// Differs from SingleRead only in the type code of the value, 0x20000050 instead of 0x40000050.
void PrefixedRead(CTreeBuilder& b, const char* command, const char* prefix, const char* key) {
  b.Command(b.Root(), command);
  b.ValueLine(b.Root(), prefix, 0x20000050, key);
  b.Answer(b.Root(), "OK", true);
}

void IdentityPair(CTreeBuilder& b) {
  b.Command(b.Root(), "AT+CGSN;+CIMI");
  // Both value lines have an empty prefix, so only their order tells them apart: it must follow
  // the command line, +CGSN first and +CIMI second. The joined commands share one "OK".
  b.ValueLine(b.Root(), "", 0x40000050, ParamKey_Imei);
  b.ValueLine(b.Root(), "", 0x40000050, ParamKey_Imsi);
  b.Answer(b.Root(), "OK", true);
}

void ObjectList(CTreeBuilder& b) {
  b.CommandWith(b.Root(), nullptr, {Text("AT+KPSL=\""), Input(ParamKey_InCategory), Text("\",1")});
  // After the command comes either an object line, which may repeat, or the "OK" that ends the
  // list. An empty list therefore goes straight to the second branch.
  auto* choice = new CCmdAlternatives(&b.Root());
  b.Root().AddChild(choice);
  CATField* list = nullptr;
  CATCmdMessage* line = b.SetLine(*choice, "+KPSL: \"", 0x20605000, &list);
  line->SetFlags(MessageFlags_AtRepeat);
  list->SetKey(ParamKey_MmObject);
  list->AddChild(QuotedValue(ParamKey_MmObjectId, 0x50), 0);
  list->AddNamedChild(new CATPrefixField(0x50, 1), ParamKey_MmObjectShowHidden, 1);
  list->AddNamedChild(new CATPrefixField(0x50, 1), ParamKey_MmObjectSize, 2);
  // Positions 3, 5 and 6 of the line get no field; the numbers given here are places in the
  // phone's line, so they must not be closed up.
  list->AddChild(QuotedValue(ParamKey_OutMmObjectContent, 0x50), 4);
  list->AddChild(QuotedValue(ParamKey_OutMmObjectName, 0xD0), 7);
  auto* end = new CCmdSequence(choice);
  choice->AddChild(end);
  b.Answer(*end, "OK", true);
}

void LockStore(CTreeBuilder& b) {
  b.CommandWith(b.Root(), nullptr, {Text("AT+KPSA=\""), Input(ParamKey_InCategory), Text("\"")});
  CBinField* block = nullptr;
  // Made first because Size needs it, but added only after Connect, so the tree reads: command,
  // size, "CONNECT", data, "NO CARRIER".
  CBinaryMessage* data = b.Data(b.Root(), &block);
  b.Size(b.Root(), "+KPSA: ", data, 6144);
  b.Connect(b.Root(), 4000);
  b.Root().AddChild(data);
  block->AddNamedField(new CBinValueField(0x10, 0x11, block), ParamKey_SyncAlea, 1, 10);
  // One action and one object identifier form a record, and the set repeats for as many records as
  // the block holds.
  auto* records = new CBinFieldSet(FieldType_Set, FieldTypeHigh_Repeat, block);
  records->AddNamedField(new CBinValueField(0x10, 3, records), ParamKey_SyncAction, 0, 1);
  records->AddNamedField(new CBinValueField(0x10, 9, records), ParamKey_SyncObjectId, 0, 10);
  block->AddNamedField(records, ParamKey_SyncCollection, 0, 0);
  b.Answer(b.Root(), "NO CARRIER", true, 6000);
}

void UnlockStore(CTreeBuilder& b) {
  // Five pieces at positions 0 to 4: with category A and alea B the line is AT+KPSC="A","B".
  b.CommandWith(b.Root(), nullptr,
                {Text("AT+KPSC=\""), Input(ParamKey_InCategory), Text("\",\""), Input(ParamKey_InAlea), Text("\"")});
  b.Answer(b.Root(), "OK", true, 6000);
}

void ReadObject(CTreeBuilder& b) {
  b.CommandWith(b.Root(), "*AT+KPSR*", {Text("AT+KPSR=\""), Input(ParamKey_InObjectId), Text("\"")});
  CBinField* block = nullptr;
  CBinaryMessage* data = b.Data(b.Root(), &block);
  data->SetText("*KPSR_DATA*");
  // Here the data node carries the 6144 ms and the size line gets 0, which leaves its default;
  // LockStore does it the other way round.
  data->SetBaseTimeout(6144);
  CATSizeMessage* size = b.Size(b.Root(), "+KPSR: ", data, 0);
  size->SetProgressCode(1);
  b.Connect(b.Root());
  b.Root().AddChild(data);
  auto* total = new CBinValueField(0x10, FieldTypeHigh_Length, block);
  // A length field finds the part it measures by key, so this name must equal the one `main` is
  // added under below. The inner pair, partSize and ParamKey_RwRawData, follows the same rule.
  total->SetLinkName(ParamKey_TeMainData);
  block->AddNamedField(total, ParamKey_TeRwDataSize, 0, 4);
  auto* main = new CBinFieldSet(FieldType_Set, FieldType_Set, block);
  main->AddNamedField(new CBinValueField(0x10, 3, main), ParamKey_RwProtocol, 0, 4);
  auto* parts = new CBinFieldSet(FieldType_Set, FieldTypeHigh_Repeat, main);
  parts->AddNamedField(new CBinValueField(0x10, 3, parts), ParamKey_RwMfc, 0, 2);
  parts->AddNamedField(new CBinValueField(0x10, 3, parts), ParamKey_RwNature, 0, 2);
  auto* partSize = new CBinValueField(0x10, FieldTypeHigh_Length, parts);
  partSize->SetLinkName(ParamKey_RwRawData);
  parts->AddNamedField(partSize, ParamKey_TeRwObjSize, 0, 4);
  parts->AddNamedField(new CBinValueField(0x10, 0x11, parts), ParamKey_RwRawData, 0, 2);
  main->AddNamedField(parts, ParamKey_RwDataColl, 0, 0);
  block->AddNamedField(main, ParamKey_TeMainData, 0, 0);
  b.Answer(b.Root(), "NO CARRIER", true, 61440);
}

void DeleteObject(CTreeBuilder& b) {
  b.CommandWith(b.Root(), nullptr, {Text("AT+KPSD=\""), Input(ParamKey_InObjectId), Text("\"")});
  b.Answer(b.Root(), "OK", true, 30000);
}

// Two rounds, label then object, each sending a header, waiting for "CONNECT", sending a body and
// waiting for "OK". AT+KDOBJ=1,1 opens the dialogue and 1,0 closes it, and only the closing "OK"
// is final.
void WriteKdObject(CTreeBuilder& b) {
  b.Command(b.Root(), "AT+KDOBJ=1,1");
  b.Answer(b.Root(), "OK", false);
  b.Call(b.Root(), "KDOBJ_LABEL_HEADER", nullptr, false);
  b.Connect(b.Root());
  b.Call(b.Root(), "KDOBJ_LABEL_BODY", nullptr, false);
  b.Answer(b.Root(), "OK", false);
  b.Call(b.Root(), "KDOBJ_OBJECT_HEADER", nullptr, false);
  b.Connect(b.Root());
  b.Call(b.Root(), "KDOBJ_OBJECT_BODY", nullptr, true);
  b.Answer(b.Root(), "OK", false);
  b.Command(b.Root(), "AT+KDOBJ=1,0");
  b.Answer(b.Root(), "OK", true);
}

void SmsList(CTreeBuilder& b) {
  b.Command(b.Root(), "AT+CMGL=4");
  auto* choice = new CCmdAlternatives(&b.Root());
  b.Root().AddChild(choice);
  auto* loop = new CCmdSequence(choice);
  // Each message takes one turn of this sequence; the "OK" in the other branch ends the listing.
  loop->SetRepeat();
  choice->AddChild(loop);
  // Both nodes of the loop carry the text "+CMGL:". This one has no field or processor and only
  // sets the mark; the values are collected by `body`.
  auto* header = new CATCmdMessage(loop);
  header->SetText("+CMGL:");
  header->SetFlags(MessageFlags_AtPlain);
  header->SetMark();
  loop->AddChild(header);
  CATField* record = nullptr;
  CATCmdMessage* body = b.SetLine(*loop, "+CMGL:", 0x20611000, &record);
  body->SetFlags(MessageFlags_AtPlain);
  body->SetInputMask(0x10140);
  record->SetKey(ParamKey_OutCollSmsInfo);
  auto* values = new CATFieldSet(0x405000, FieldType_Set);
  values->AddNamedChild(new CATPrefixField(0x30, 1), ParamKey_OutSmsIndex, 0);
  values->AddNamedChild(new CATPrefixField(0x30, 1), ParamKey_OutSmsStatus, 1);
  // In a line such as +CMGL: 3,1,,24 the index is 3, the status 1 and the length 24. Position 2 is
  // the optional name of the sender, which gets no field.
  values->AddNamedChild(new CATPrefixField(0x30, 1), ParamKey_OutSmsLength, 3);
  record->AddChild(values, 0);
  record->AddNamedChild(new CATPrefixField(0x50, 1), ParamKey_OutSmsPdu, 1);
  auto* end = new CCmdSequence(choice);
  choice->AddChild(end);
  b.Answer(*end, "OK", true);
}

void Reset(CTreeBuilder& b) {
  // The order matters: AT&F restores the factory profile and would undo the settings after it. V1
  // makes the modem answer in words, which the "OK" nodes of these trees depend on, and Q0 keeps
  // the answers switched on.
  for (const char* command : {"AT&F", "ATE0Q0V1", "AT+CMEE=1"}) {
    b.Command(b.Root(), command);
    b.Answer(b.Root(), "OK", true);
  }
}

void PlainCommand(CTreeBuilder& b, const char* command) {
  b.Command(b.Root(), command);
  b.Answer(b.Root(), "OK", true);
}

// `command` must end with the opening quote, as in AT+CCLK=", because only the closing one is
// added here.
void QuotedArgument(CTreeBuilder& b, const char* command, const char* key) {
  b.CommandWith(b.Root(), nullptr, {Text(command), Input(key), Text("\"")});
  b.Answer(b.Root(), "OK", true);
}

}  // namespace

CCmdSequence* BuildWriteObjectTree(CNodeProcessorTable* task, bool endsWithOk) {
  CTreeBuilder b(task);
  b.Call(b.Root(), "KPSW_HEADER", "*AT+KPSW=*", false);
  b.Connect(b.Root(), 4000);
  CCallMessage* body = b.Call(b.Root(), "KPSW_BODY", "*DATA*", true);
  CATCmdMessage* carrier = b.Answer(b.Root(), "NO CARRIER", false, 20000);
  // By the rate given in the header, a body of 100,000 bytes adds 5,000 ms to the 20,000, so 25
  // seconds in all.
  carrier->SetByteFactor(0.05);
  // The body call is linked to this node as well, so the node has to exist first although it
  // follows the body in the dialogue.
  body->AddCalledNode(carrier);
  CATField* answer = nullptr;
  b.SetLine(b.Root(), "+KPSW:", 0x20405000, &answer);
  auto* quoted = new CATFieldSet(0x403000, FieldType_Set);
  quoted->AddNamedChild(new CATPrefixField(0x50, 1), ParamKey_OutId, 0);
  answer->AddChild(quoted, 0);
  // Without this line the tree ends at the "+KPSW:" answer and has no node bound to the
  // final-result processor.
  if (endsWithOk) b.Answer(b.Root(), "OK", true);
  return b.Take();
}

bool BuildProcedureTree(CNodeProcessorTable* task, const std::string& procedure, CCmdSequence** root,
                        bool writeEndsWithOk) {
  // Cleared before anything else, so an unknown name leaves the caller with null and not an old
  // pointer.
  if (root != nullptr) *root = nullptr;
  if (root == nullptr) return false;
  if (procedure == Procedure_WriteObject) {
    *root = BuildWriteObjectTree(task, writeEndsWithOk);
    return true;
  }
  using Build = void (*)(CTreeBuilder&);
  // WriteObject is handled above because its builder needs the extra flag, which this function
  // type has no room for. Several names share a builder, so a change to LockStore, UnlockStore or
  // IdentityPair affects two procedures.
  static const std::pair<const char*, Build> kBuilders[] = {
      {Procedure_Detect, IdentityPair},
      {Procedure_MarvoVersion, [](CTreeBuilder& b) { PrefixedRead(b, "AT+KPSV", "+KPSV: ", ParamKey_OutVersion); }},
      {Procedure_Lock, LockStore},
      {Procedure_Unlock, UnlockStore},
      {Procedure_Identify, IdentityPair},
      {Procedure_Manufacturer, [](CTreeBuilder& b) { SingleRead(b, "AT+CGMI", "+CGMI: ", ParamKey_Manufacturer); }},
      {Procedure_Model, [](CTreeBuilder& b) { SingleRead(b, "AT+CGMM", "+CGMM: ", ParamKey_Model); }},
      {Procedure_Imei, [](CTreeBuilder& b) { SingleRead(b, "AT+CGSN", "", ParamKey_Imei); }},
      {Procedure_Imsi, [](CTreeBuilder& b) { SingleRead(b, "AT+CIMI", "", ParamKey_Imsi); }},
      {Procedure_ObjectList, [](CTreeBuilder& b) { PrefixedRead(b, "AT+KPSL=?", "+KPSL: ", ParamKey_OemVersion); }},
      {Procedure_CategoryList, ObjectList},
      {Procedure_Revision, [](CTreeBuilder& b) { PrefixedRead(b, "AT+CGMR", "+CGMR: ", ParamKey_Revision); }},
      {Procedure_BeginSync, LockStore},
      {Procedure_EndSync, UnlockStore},
      {Procedure_ReadObject, ReadObject},
      {Procedure_SetEncoding, [](CTreeBuilder& b) { QuotedArgument(b, "AT+CSCS=\"", ParamKey_InCharset); }},
      {Procedure_SetSoftFlowControl, [](CTreeBuilder& b) { PlainCommand(b, "AT&K4"); }},
      {Procedure_SetHardFlowControl, [](CTreeBuilder& b) { PlainCommand(b, "AT&K3"); }},
      {Procedure_WriteKdObject, WriteKdObject},
      {Procedure_DeleteObject, DeleteObject},
      {Procedure_At, [](CTreeBuilder& b) { PlainCommand(b, "AT"); }},
      {Procedure_ResetModem, Reset},
      {Procedure_ListSms, SmsList},
      {Procedure_UpdateClock, [](CTreeBuilder& b) { QuotedArgument(b, "AT+CCLK=\"", ParamKey_InClock); }},
  };
  for (const auto& [name, build] : kBuilders) {
    if (procedure != name) continue;
    // A fresh builder is made only after the name matched, so a failed look-up allocates no tree.
    CTreeBuilder b(task);
    build(b);
    *root = b.Take();
    return true;
  }
  return false;
}

}  // namespace kvcomml
