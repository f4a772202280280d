#pragma once
// The field trees of the object protocol as the drivers' builders make
// them, for the field tests, the field fuzzer and the field benchmark: the
// "+KPSL" list node with its "MMOBJECT" request, the begin-synchronisation
// block and the read-object block.
#include "kvcomml/CMDCustMessage.h"
#include "kvcomml/CallContext.h"
#include "kvcomml/at/ATFieldSet.h"
#include "kvcomml/at/ATPrefixField.h"
#include "kvcomml/at/BinFieldSet.h"
#include "kvcomml/at/BinValueField.h"
#include "kvcomml/at/ParamKeys.h"

namespace kvcommltest {

// The list line node (a repeat message) under `parent`.
inline kvcomml::CATCmdMessage* AddObjectListNode(kvcomml::CCmdNode& parent) {
  using namespace kvcomml;
  auto* node = new CATCmdMessage(&parent);
  node->SetText("+KPSL: \"");
  node->SetFlags(MessageFlags_AtRepeat);
  CCmdField* created = nullptr;
  (void)node->CreateField(0x20605000, 0x1000, &created);
  auto* list = static_cast<CATField*>(created);
  list->SetKey(ParamKey_MmObject);
  auto quoted = [](const char* key, std::uint32_t type) {
    auto* set = new CATFieldSet(0x3000, 0x1000);
    set->AddNamedChild(new CATPrefixField(type, 1), key, 0);
    return set;
  };
  list->AddChild(quoted(ParamKey_MmObjectId, 0x50), 0);
  list->AddNamedChild(new CATPrefixField(0x50, 1), ParamKey_MmObjectShowHidden, 1);
  list->AddNamedChild(new CATPrefixField(0x50, 1), ParamKey_MmObjectSize, 2);
  list->AddChild(quoted(ParamKey_OutMmObjectContent, 0x50), 4);
  list->AddChild(quoted(ParamKey_OutMmObjectName, 0xD0), 7);
  parent.AddChild(node);
  return node;
}

// The list's request: one "MMOBJECT" record of five strings per line.
inline kvcomml::CParamList* AddObjectListRequest(kvcomml::CallContext& context, bool repeatable) {
  using namespace kvcomml;
  auto* request = new CParamList(ParamKey_MmObject);
  request->SetStructured(true);
  request->SetRepeatable(repeatable);
  for (const char* key : {ParamKey_OutMmObjectName, ParamKey_MmObjectId, ParamKey_MmObjectShowHidden,
                          ParamKey_MmObjectSize, ParamKey_OutMmObjectContent}) {
    request->Add(new CParamString(key));
  }
  context.Requests().Add(request);
  return request;
}

// The begin-synchronisation block: the token after one byte, then change
// records of an action byte and a 10-byte identifier.
inline void AddSyncBlockFields(kvcomml::CBinField& block) {
  using namespace kvcomml;
  block.AddNamedField(new CBinValueField(0x10, 0x11, &block), ParamKey_SyncAlea, 1, 10);
  auto* records = new CBinFieldSet(0x1000, 0x11000, &block);
  records->AddNamedField(new CBinValueField(0x10, 3, records), ParamKey_SyncAction, 0, 1);
  records->AddNamedField(new CBinValueField(0x10, 9, records), ParamKey_SyncObjectId, 0, 10);
  block.AddNamedField(records, ParamKey_SyncCollection, 0, 0);
}

// The read-object block: a length over the rest, the protocol word, then
// parts of type code, nature, a length and that many bytes.
inline void AddReadBlockFields(kvcomml::CBinField& block) {
  using namespace kvcomml;
  auto* total = new CBinValueField(0x10, 7, &block);
  total->SetLinkName(ParamKey_TeMainData);
  block.AddNamedField(total, ParamKey_TeRwDataSize, 0, 4);
  auto* main = new CBinFieldSet(0x1000, 0x1000, &block);
  main->AddNamedField(new CBinValueField(0x10, 3, main), ParamKey_RwProtocol, 0, 4);
  auto* parts = new CBinFieldSet(0x1000, 0x11000, main);
  parts->AddNamedField(new CBinValueField(0x10, 3, parts), ParamKey_RwMfc, 0, 2);
  parts->AddNamedField(new CBinValueField(0x10, 3, parts), ParamKey_RwNature, 0, 2);
  auto* size = new CBinValueField(0x10, 7, parts);
  size->SetLinkName(ParamKey_RwRawData);
  parts->AddNamedField(size, ParamKey_TeRwObjSize, 0, 4);
  parts->AddNamedField(new CBinValueField(0x10, 0x11, parts), ParamKey_RwRawData, 0, 2);
  main->AddNamedField(parts, ParamKey_RwDataColl, 0, 0);
  block.AddNamedField(main, ParamKey_TeMainData, 0, 0);
}

}  // namespace kvcommltest
