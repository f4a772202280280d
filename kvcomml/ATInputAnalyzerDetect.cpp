// The analyzer's speed detection and identification of a freshly opened
// port (CATInputAnalyzer::Detect, on the caller's thread, and the work on
// the worker in InitMode).
#include <memory>
#include <string>
#include <vector>

#include "kvcomml/ATInputAnalyzer.h"
#include "kvcomml/KvcLog.h"
#include "kvcomml/devices/AnalyzerChannel.h"
#include "kvcomml/transport/CommSerial.h"
#include "kvcomml/transport/InputBuffer.h"
#include "kvcomml/transport/OutputBuffer.h"
#include "kvcomml/transport/Packet.h"
#include "kvcomml/transport/PortDescriptor.h"
#include "platform/clock/Clock.h"

namespace DeviceManagment {

namespace {

using TransportLayer::CPacketBase;

constexpr std::uint32_t kSpeedDetectionWriteMs = 200;

// No packet at all counts as a time-out. The free flag is masked out first, so a timed-out packet
// is still recognised when that flag is set beside its state.
bool DetectTimedOut(const CPacketBase* packet) {
  return packet == nullptr ||
         (packet->GetState() & ~TransportLayer::PacketFlag_Free) == TransportLayer::PacketState_TimedOut;
}

}  // namespace

// Runs on the caller's thread and blocks, looking every 5 ms, until the worker has taken the state
// out of InitMode or the analyzer stops. True means that the detection was started and has ended,
// not that a phone was found: that answer is what Run_InitMode puts into the target.
bool CATInputAnalyzer::Detect(IIdentificationTarget* target) {
  IAnalyzerChannel* channel = get_Channel();
  if (channel == nullptr || channel->get_InputBuffer() == nullptr || !channel->IsOpenForIdentification()) return false;
  const std::string ctx = Context();
  kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogDetect, ctx.c_str(), "CATInputAnalyzer::Detect - Clear buffers");
  channel->PurgePortAndAbortWait();
  // Stored before the state changes: the worker loads the target at the start of InitMode, and a
  // null there would end the mode with nothing done.
  m_Target.store(target);
  kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogDetect, ctx.c_str(),
                  "CATInputAnalyzer::Detect - Start detection in ATInputAnayzer");
  put_State(States_InitMode);
  // Also ends when the analyzer stops, so that a stop never waits for a
  // speed search.
  while (IsState(States_InitMode) && m_bRunning.load()) plat::Sleep(kDetectPollMs);
  kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogDetect, ctx.c_str(), "CATInputAnalyzer::Detect - InitMode finish.");
  return true;
}

// Reads at most two lines. A first line of format 0x120 is taken for the echo and dropped, so
// "AT&F" followed by "OK" yields the "OK"; a second line is returned whatever its format. The
// time-out flag describes the last line read, and a null packet sets it.
std::unique_ptr<CPacketBase> CATInputAnalyzer::ReadAnswerLine(TransportLayer::CInputBuffer& input, bool& timedOut) {
  std::unique_ptr<CPacketBase> packet;
  for (int read = 0; read < 2; ++read) {
    input.SetTimeOutMode(false);
    CPacketBase* received = nullptr;
    const bool came = input.BeginWaitStringPacket(0x140) && input.EndWaitPacket(received);
    // Takes ownership of what the wait delivered and frees the echo of the round before; a wait
    // that delivered nothing leaves the pointer null.
    packet.reset(received);
    timedOut = DetectTimedOut(packet.get());
    if (!came || timedOut || !packet->HasFormat(0x120)) break;
    // The echo of the command: the answer is the next line.
  }
  return packet;
}

// Worker side of Detect: finds the speed, switches the error format, then asks for the identity.
// Each failure just skips the remaining exchanges, and every path runs through the two last lines,
// which release the waiting caller.
void CATInputAnalyzer::Run_InitMode() {
  const std::string ctx = Context();
  kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogDetect, ctx.c_str(),
                  "CATInputAnalyzer::Run_InitMode - Start AT Detection.");
  IIdentificationTarget* target = m_Target.load();
  if (target != nullptr) {
    // Starts from "not identified", so an early end needs no clean-up in the target.
    target->put_Identified(false);
    IAnalyzerChannel* channel = get_Channel();
    TransportLayer::CInputBuffer* input = channel != nullptr ? channel->get_InputBuffer() : nullptr;
    TransportLayer::COutputBuffer* output = channel != nullptr ? channel->get_OutputBuffer() : nullptr;
    // The state is looked at again because a loss or a stop may have come since the worker chose
    // this mode.
    if (input == nullptr || output == nullptr || !IsState(States_InitMode) || !m_bRunning.load()) {
      kvcomml::KvcLog(kvcomml::kSevWarning, kvcomml::kLogDetect, ctx.c_str(),
                      "CATInputAnalyzer::Run_InitMode - FAIL - invalid Input/Outbuffer");
    } else {
      input->put_ReplyTimeOut(kDetectReplyMs);
      bool ready = InitAndDetectSpeed();
      if (ready) {
        (void)input->AbortWaitPacketOperation(false);
        bool timedOut = true;
        // With AT+CMEE=1 the phone reports failures as "+CME ERROR:" with a number. Just the
        // arrival of an answer is checked, not its text, so a phone that refuses the command is
        // still identified.
        const bool sent = output->WriteAt("AT+CMEE=1", true, kSpeedDetectionWriteMs);
        const std::unique_ptr<CPacketBase> answer = sent ? ReadAnswerLine(*input, timedOut) : nullptr;
        ready = sent && !timedOut;
      }
      if (ready) {
        (void)input->AbortWaitPacketOperation(false);
        (void)output->WriteAt("AT+CGMM;+CGMI;+CGSN", true, kSpeedDetectionWriteMs);
        std::vector<std::unique_ptr<CPacketBase>> lines;
        // Four lines are expected: one for each of the three queries and the closing "OK". Echo
        // lines need no skipping here, since the speed search succeeds only after "OK" to
        // ATE0Q0V1.
        for (int i = 0; i < 4 && m_bRunning.load(); ++i) {
          input->SetTimeOutMode(false);
          CPacketBase* received = nullptr;
          const bool came = input->BeginWaitStringPacket(0x140) && input->EndWaitPacket(received);
          std::unique_ptr<CPacketBase> line(received);
          if (!came || line == nullptr) break;
          lines.push_back(std::move(line));
        }
        std::string last;
        // All or nothing: unless the fourth line is exactly "OK", the values are not handed on,
        // because the position of a line is the sole sign of which query it answers.
        if (lines.size() == 4 && lines[3]->GetText(last) && last == "OK") {
          std::string value;
          // The lines follow the order of the command: CGMM gives the model, CGMI the
          // manufacturer, CGSN the serial number. A line without a value leaves its field unset
          // but does not prevent the identification.
          if (lines[0]->GetValue(value)) target->put_Model(value.c_str());
          if (lines[1]->GetValue(value)) target->put_Manufacturer(value.c_str());
          if (lines[2]->GetValue(value)) target->put_SerialNumber(value.c_str());
          target->put_Identified(true);
        }
      }
      kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogDetect, ctx.c_str(),
                      "CATInputAnalyzer::Run_InitMode - Detection finish.");
    }
  }
  // Cleared before the state changes, because Detect returns once InitMode is left and its caller
  // may then give up the target.
  m_Target.store(nullptr);
  put_State(States_Stop);
}

// The bytes go straight to the port instead of through WriteAt, since a phone in this condition
// would swallow a command line as data. The caller must have just waited in vain for an answer,
// because no guard pause is made before the escape.
void CATInputAnalyzer::LeaveObjectTransfer(TransportLayer::CCommSerial& port, TransportLayer::CInputBuffer& input) {
  const std::string ctx = Context();
  kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogDetect, ctx.c_str(),
                  "CATInputAnalyzer::InitAndDetectSpeed - no answer, leave a transfer left open");
  // The unanswered wait just before gave the escape its guard time of
  // silence in front of it.
  TransportLayer::LeaveTransfer({.setDtr = [&](bool high) { return port.Set_DTR(high); },
                                 .write =
                                     [&](std::string_view bytes) {
                                       (void)port.SendData(reinterpret_cast<const unsigned char*>(bytes.data()),
                                                           static_cast<std::uint32_t>(bytes.size()), 0);
                                     },
                                 .guardBefore = false});
  // What the phone answered to the end of its transfer is no answer to
  // the next command.
  (void)input.AbortWaitPacketOperation(true);
}

// Makes up to two passes over the speeds. A phone accepted at 115200 ends the search at once; one
// accepted at 9600, for example, is sent AT+KIPR=0 and searched for again. That second pass then
// decides the result alone: if it finds nothing, the detection fails although the first pass had
// succeeded.
bool CATInputAnalyzer::InitAndDetectSpeed() {
  const std::string ctx = Context();
  kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogDetect, ctx.c_str(),
                  "CATInputAnalyzer::InitAndDetectSpeed - Begin detect speed.");
  IAnalyzerChannel* channel = get_Channel();
  TransportLayer::CInputBuffer* input = channel != nullptr ? channel->get_InputBuffer() : nullptr;
  TransportLayer::COutputBuffer* output = channel != nullptr ? channel->get_OutputBuffer() : nullptr;
  TransportLayer::CCommSerial* port = channel != nullptr ? channel->get_PortInterface() : nullptr;
  bool found = false;
  if (input != nullptr && output != nullptr && port != nullptr && m_bRunning.load()) {
    const std::vector<std::uint32_t> speeds = TransportLayer::DetectionSpeedsFor(port->get_Descriptor());
    // Lives outside both loops, so leaving a transfer is tried once per detection and not at each
    // silent speed.
    bool transferLeft = false;
    for (int pass = 0; pass < 2 && m_bRunning.load(); ++pass) {
      bool answered = false;
      std::uint32_t accepted = 0;
      for (std::size_t at = 0; at < speeds.size(); ++at) {
        const std::uint32_t speed = speeds[at];
        // An answer ends the list even when ATE0Q0V1 was not accepted after it; the pass then has
        // no accepted speed and the detection fails.
        if (answered || !m_bRunning.load()) break;
        kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogDetect, ctx.c_str(),
                        "CATInputAnalyzer::InitAndDetectSpeed - Detect at %u", speed);
        (void)input->AbortWaitPacketOperation(true);
        (void)port->set_SerialSpeed(speed);
        if (!output->WriteAt("AT&F", true, kSpeedDetectionWriteMs)) {
          kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogDetect, ctx.c_str(),
                          "CATInputAnalyzer::InitAndDetectSpeed - send AT&F fail");
          continue;
        }
        bool timedOut = true;
        const std::unique_ptr<CPacketBase> first = ReadAnswerLine(*input, timedOut);
        if ((first == nullptr || timedOut) && !transferLeft && m_bRunning.load()) {
          // Silence at the first speed: a phone left inside a transfer is
          // brought back before this speed is tried again.
          transferLeft = true;
          LeaveObjectTransfer(*port, *input);
          // Undoes the loop's increment so that the same speed is tried again. At index 0 the
          // unsigned value wraps to its maximum and the increment brings it back to 0.
          --at;
          continue;
        }
        // Whatever line arrives for AT&F counts as an answer, even one that is not "OK"; the text
        // is judged on the next command.
        if (first == nullptr || timedOut || !m_bRunning.load()) continue;
        answered = true;
        (void)input->AbortWaitPacketOperation(false);
        (void)output->WriteAt("ATE0Q0V1", true, kSpeedDetectionWriteMs);
        // ATE0Q0V1 turns the echo off, result codes on and makes them words, which the later
        // comparisons with "OK" depend on. The command itself may still be echoed, hence the
        // reading that passes over an echo.
        const std::unique_ptr<CPacketBase> answer = ReadAnswerLine(*input, timedOut);
        std::string text;
        if (answer != nullptr) (void)answer->GetText(text);
        if (!timedOut && text.find("OK") != std::string::npos) {
          kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogDetect, ctx.c_str(),
                          "CATInputAnalyzer::InitAndDetectSpeed - Receive ok response for cmd ATE0Q0V1");
          accepted = speed;
        } else {
          kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogDetect, ctx.c_str(),
                          "CATInputAnalyzer::InitAndDetectSpeed fail - Receive %s response for cmd ATE0Q0V1", text.c_str());
        }
      }
      found = accepted != 0;
      if (!found || accepted == 115200 || pass == 1) break;
      kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogDetect, ctx.c_str(),
                      "CATInputAnalyzer::InitAndDetectSpeed - try autobaud (KIPR==0)");
      (void)input->AbortWaitPacketOperation(false);
      (void)output->WriteAt("AT+KIPR=0", true, kSpeedDetectionWriteMs);
      (void)input->BeginWaitStringPacket(0x140);
      (void)input->AbortWaitPacketOperation(false);
      // The reply to AT+KIPR=0 is not evaluated. The pause gives the phone time to change over
      // before the second pass sends AT&F.
      plat::Sleep(100);
    }
  }
  kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogDetect, ctx.c_str(),
                  "CATInputAnalyzer::InitAndDetectSpeed - End detect speed: %s", found ? "finish successfully." : "failed.");
  return found;
}

}  // namespace DeviceManagment
