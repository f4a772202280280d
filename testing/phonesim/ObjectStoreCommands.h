#pragma once
// The maker's object-store commands of a simulated phone, on the state in
// PhoneState::objectStore (ObjectStoreState.h):
//
//   +KPSV?                 "+KPSV: <version>"
//   +KPSL=?                "+KPSL: (<offered categories>),(0-2)"
//   +KPSL="CAT",0|1        one "+KPSL:" line per object ("id",size; extended
//                          also 0,"FORMAT","","key","","name")
//   +KPSL="CAT",2          "+KPSL: <count>,<capacity>" (versions 2.02 and later)
//   +KPSR="id"             transfer of the object
//   +KPSA="CAT"            transfer of the change log (anchor record, changes)
//   +KPSCAP="CAT"          transfer of the capability text
//   +KPSW="FMT",n[,"name"] "CONNECT", n raw bytes, then NO CARRIER and
//                          "+KPSW: "id"" (a name that is an object's id
//                          replaces that object)
//   +KPSD="id"             deletes; an unknown id answers +CME ERROR: 65512
//   +KPSC="CAT","anchor"   sets the category's anchor and empties its log;
//                          "ALL" only counts (ObjectStoreState.h)
//   +KDOBJ=...             the second write command (ObjectProtocolSettings)
//   +KPBR=i                transfer of the vCard at position i ("+KPBR: 0"
//                          for an empty one)
//   +KPBW=?                "+KPBW: (first-last),number length,(129,145),text length"
//   +KPBW=i,n              "CONNECT", n raw bytes, NO CARRIER and OK; n = 0
//                          deletes (NO CARRIER alone)
//
// A transfer is "+XXX: <size>", "CONNECT", exactly <size> bytes, then
// "NO CARRIER". ObjectProtocolSettings (ObjectStoreState.h) switches each of
// these to the device library's form. Scripted answers (ObjectStoreState::answers) replace a
// command's answer by an error number. A phone without an object store
// answers ERROR to all of them.
#include <cstddef>
#include <string>

#include "testing/phonesim/CommandFamily.h"

namespace nuvtest {

class ObjectStoreCommands : public CommandFamily {
 public:
  [[nodiscard]] bool Execute(const AtCommand& command, CommandContext& context, Reply& reply) override;

 private:
  void Version(const AtCommand& command, CommandContext& context, Reply& reply);
  void List(const AtCommand& command, CommandContext& context, Reply& reply);
  void ReadObject(const AtCommand& command, CommandContext& context, Reply& reply);
  void ChangeLog(const AtCommand& command, CommandContext& context, Reply& reply);
  void Capabilities(const AtCommand& command, CommandContext& context, Reply& reply);
  void WriteObject(const AtCommand& command, CommandContext& context, Reply& reply);
  static void WritePartedObject(const std::string& format, const std::string& id, std::size_t length, Reply& reply);
  void SecondWrite(const AtCommand& command, CommandContext& context, Reply& reply);
  void DeleteObject(const AtCommand& command, CommandContext& context, Reply& reply);
  void SetAnchor(const AtCommand& command, CommandContext& context, Reply& reply);
  void ReadVCard(const AtCommand& command, CommandContext& context, Reply& reply);
  void WriteVCard(const AtCommand& command, CommandContext& context, Reply& reply);
};

}  // namespace nuvtest
