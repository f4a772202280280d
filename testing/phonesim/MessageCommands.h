#pragma once
// Short messages (3GPP TS 27.005) in PDU and text mode: +CMGF, +CPMS with
// separate read, write and receive memories, +CMGL, +CMGR, +CMGW, +CMGS
// (both after the "> " prompt, ended by Ctrl-Z or cancelled by ESC),
// +CMSS, +CMGD, +CNMI, +CSCA, +CSMP, +CSDH and +CSMS.
//
// Messages are held as PDUs (SMS-DELIVER, SMS-SUBMIT, SMS-STATUS-REPORT)
// and listed as such in PDU mode; text mode renders the same PDUs with the
// simulator's own decoder (SmsPdu.h). Reading a received unread message
// makes it read, as 27.005 says. A PDU from the host is checked before it
// is taken: hexadecimal, the announced length equal to its TPDU, and a TPDU
// that decodes (+CMS ERROR: 304 otherwise). What the host sent is recorded
// in PhoneState::sent.
//
// Receive() and ReceiveStatusReport() are the network's side: a new message
// or status report goes to the receive memory (or straight to the host) and
// is announced as +CNMI asks (+CMTI, +CMT, +CDS, +CDSI).
#include <optional>

#include "testing/phonesim/CommandFamily.h"

namespace nuvtest {

class MessageCommands : public CommandFamily {
 public:
  [[nodiscard]] bool Execute(const AtCommand& command, CommandContext& context, Reply& reply) override;

  // The index in the receive memory, nullopt when the message went to the
  // host directly or the memory is full. Throws std::invalid_argument for a
  // message that has no PDU.
  std::optional<int> Receive(const SmsMessage& message, CommandContext& context);
  void ReceiveStatusReport(const SmsMessage& report, CommandContext& context);

 private:
  void Format(const AtCommand& command, CommandContext& context, Reply& reply);
  void Memories(const AtCommand& command, CommandContext& context, Reply& reply);
  void List(const AtCommand& command, CommandContext& context, Reply& reply);
  void ReadOne(const AtCommand& command, CommandContext& context, Reply& reply);
  void Write(const AtCommand& command, CommandContext& context, Reply& reply);
  void Send(const AtCommand& command, CommandContext& context, Reply& reply);
  void SendStored(const AtCommand& command, CommandContext& context, Reply& reply);
  void Delete(const AtCommand& command, CommandContext& context, Reply& reply);
  void Indication(const AtCommand& command, CommandContext& context, Reply& reply);
  void ServiceCentre(const AtCommand& command, CommandContext& context, Reply& reply);
  void TextParameters(const AtCommand& command, CommandContext& context, Reply& reply);
  void ShowHeaders(const AtCommand& command, CommandContext& context, Reply& reply);
  void Service(const AtCommand& command, CommandContext& context, Reply& reply);
};

}  // namespace nuvtest
