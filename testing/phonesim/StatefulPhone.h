#pragma once
// The simulated GSM phone that keeps state: it runs every command of a line
// through its command families (line settings, identity, SIM security,
// phone book, messages, network, calls), formats the answers for the line's
// settings and quirks (V0/V1, Q, +CMEE, extra blank lines, a missing OK),
// and queues them with the phone's timing (latency, chunks, line speed) on
// the endpoint's OutputQueue. Unsolicited results (RING, +CLIP, +CMTI,
// +CDS, +CREG, ...) come from the network side: IncomingCall(),
// IncomingMessage() and the other members below, which tests call.
//
// A line that does not start with "AT" (after any noise) gets no answer, as
// on real phones; "A/" repeats the previous line. A command no family knows
// answers ERROR, and so does a line V.250 cannot split; commands after a
// failed one are not run.
//
// Not thread-safe: PhoneSim serialises every call.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "testing/phonesim/CallCommands.h"
#include "testing/phonesim/IdentityCommands.h"
#include "testing/phonesim/LineCommands.h"
#include "testing/phonesim/MessageCommands.h"
#include "testing/phonesim/NetworkCommands.h"
#include "testing/phonesim/MakerCommands.h"
#include "testing/phonesim/ObjectStoreCommands.h"
#include "testing/phonesim/OutputQueue.h"
#include "testing/phonesim/PacketDataCommands.h"
#include "testing/phonesim/PhoneBookCommands.h"
#include "testing/phonesim/PhoneEngine.h"
#include "testing/phonesim/SecurityCommands.h"

namespace nuvtest {

class StatefulPhone : public PhoneEngine, private UnsolicitedOutput {
 public:
  StatefulPhone(PhoneState state, PhoneSettings settings, OutputQueue& output);

  [[nodiscard]] LineRules Rules() const override;
  void OnLine(std::string_view line, char end) override;
  [[nodiscard]] std::uint32_t RequiredLineSpeed() const override;
  void OnDtrDrop() override;
  void OnTransferEscape() override;
  [[nodiscard]] bool TakeDataModeRequest() override { return std::exchange(session_.dataModeRequested, false); }

  // A further command family, asked before the built-in ones (so it may
  // also answer a command differently, as a model does).
  void AddFamily(std::unique_ptr<CommandFamily> family);

  // Applies what fell due on the platform clock (the far ends of calls).
  void Advance();
  [[nodiscard]] PhoneState& state() { return state_; }
  [[nodiscard]] const PhoneSettings& settings() const { return settings_; }
  [[nodiscard]] const Session& session() const { return session_; }

  // The network's side.
  void IncomingCall(const std::string& number);
  void Ring();
  void RemoteHangUp();
  std::optional<int> IncomingMessage(const SmsMessage& message);
  void IncomingStatusReport(const SmsMessage& report);
  void RegistrationChanged(int registration);
  // Any unsolicited result, as its V1 text ("+CIEV: 1,5").
  void Unsolicited(std::string_view result);

 private:
  std::uint64_t Send(std::string_view result, std::uint64_t atTick) override;
  void Withdraw(std::uint64_t id) override;

  [[nodiscard]] CommandContext Context(std::uint64_t now);
  void RunLine(std::string_view body, CommandContext& ctx);
  void FinishEntry(std::string_view entry, bool cancelled, CommandContext& ctx);
  void FinishData(std::string_view data, CommandContext& ctx);
  [[nodiscard]] std::string Format(const Reply& reply, const std::string& lastCommand) const;
  [[nodiscard]] std::string FinalText(const Reply& reply) const;
  void Queue(const std::string& answer, const AtCommand& firstCommand);
  void Queue(const std::string& answer, const AnswerTiming& timing);

  PhoneState state_;
  PhoneSettings settings_;
  Session session_;
  OutputQueue& output_;
  std::multimap<std::uint64_t, std::uint64_t> unsolicitedPieces_;  // first piece -> the others
  std::uint64_t startTick_;
  LineCommands line_;
  IdentityCommands identity_;
  SecurityCommands security_;
  PhoneBookCommands phoneBook_;
  MessageCommands messages_;
  NetworkCommands network_;
  PacketDataCommands packet_;
  CallCommands calls_;
  ObjectStoreCommands objectStore_;
  MakerCommands maker_;
  std::vector<std::unique_ptr<CommandFamily>> added_;
  std::vector<CommandFamily*> families_;
  Reply::TextEntry pendingEntry_;  // the "> " prompt waits for this
  std::string entryCommand_;       // the command that opened the prompt
  Reply::TextEntry pendingData_;   // "CONNECT" waits for pendingDataSize_ raw bytes
  std::size_t pendingDataSize_ = 0;
  std::string lastLine_;           // for "A/"
};

}  // namespace nuvtest
