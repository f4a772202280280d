/*
 * Pairs the lines that arrive on an AT channel with queued command sequences, on one worker
 * thread. A caller hands over a sequence with its call context; each pass of the worker sends the
 * commands due, waits for a packet, matches it against the current node and moves on. A state that
 * counts as finished is written to the context at the front of the queue and its event is set,
 * after which the entry is taken off. With nothing queued the worker listens for unsolicited
 * results until a new sequence releases that wait. The queue is guarded by the object's own
 * monitor, while the state and the thread flags are atomics read without it.
 */
#include "kvcomml/ATInputAnalyzer.h"

#include <algorithm>

#include "kvcomml/CMDCustMessage.h"
#include "kvcomml/CallContext.h"
#include "kvcomml/KvcLog.h"
#include "kvcomml/at/CmdNode.h"
#include "kvcomml/at/ParamKeys.h"
#include "kvcomml/devices/AnalyzerChannel.h"
#include "kvcomml/transport/CommSerial.h"
#include "kvcomml/transport/InputBuffer.h"
#include "kvcomml/transport/OutputBuffer.h"
#include "kvcomml/transport/Packet.h"
#include "platform/clock/Clock.h"

namespace DeviceManagment {

namespace {

using System::Threading::CMonitorLock;
using TransportLayer::CPacketBase;

// Fills the context column of log lines written without calling Context().
constexpr const char* kAnalyzerNoContext = "-";

// The last bytes of a packet for the log, with CR, LF and NUL named.
std::string AnalyzerPacketEnd(const CPacketBase& packet) {
  // The size matches the cap of 20 that Pass names in its "Last %llu bytes" log line.
  unsigned char bytes[20] = {};
  std::uint64_t got = 0;
  if (!packet.ReadEnd(bytes, sizeof bytes, got)) return {};
  std::string text;
  for (std::uint64_t i = 0; i < got; ++i) {
    const char c = static_cast<char>(bytes[i]);
    if (c == '\r') {
      text += "<cr>";
    } else if (c == '\n') {
      text += "<lf>";
    } else if (c == '\0') {
      text += "<null>";
    } else {
      text += c;
    }
  }
  return text;
}

// A text line of nothing but line ends (a phone's stray empty line).
bool IsBlankLine(const CPacketBase& packet) {
  // The length check matters: an empty packet would run through the loop without a single test and
  // count as blank.
  if (!packet.HasFormat(TransportLayer::PacketFormat_Text) || packet.GetLength() == 0) return false;
  for (std::uint32_t i = 0; i < packet.GetLength(); ++i) {
    unsigned char byte = 0;
    // A byte that cannot be read makes the line not blank. "\r\n" passes, while "\r\nOK" is turned
    // down at its third byte.
    if (!packet.GetAt(i, byte) || (byte != '\r' && byte != '\n')) return false;
  }
  return true;
}

// Gives the text of a command for the log. A command with neither text nor a field shows as "<?>",
// one with fields alone gives an empty string.
std::string AnalyzerCommandText(const kvcomml::CMDCustMessage& message) {
  std::string text = message.GetText();
  if (text.empty()) {
    // A command line made of its fields has no text of its own.
    kvcomml::CCmdField* field = nullptr;
    if (!const_cast<kvcomml::CMDCustMessage&>(message).GetField(&field)) return "<?>";
  }
  // Keeps the log line bounded: a text of 300 characters is cut to its first 255.
  if (text.size() > 255) text.resize(255);
  return text;
}

}  // namespace

// The error set starts empty. CheckForError fills it at the first packet, because one of its
// messages is bound to the channel's processors.
CATInputAnalyzer::CATInputAnalyzer() : m_ErrorSet(std::make_unique<kvcomml::CCmdAlternatives>(nullptr)) {}

CATInputAnalyzer::~CATInputAnalyzer() {
  if (m_Thread) {
    (void)m_Thread->Abort();
    // The worker holds raw pointers into the front sequence, so the thread goes first and the
    // queue is cleared after it.
    m_Thread.reset();
    m_bThreadExists.store(false);
  }
  CMonitorLock lock(*this);
  ClearQueue();
}

// A second call while the thread object exists changes nothing and returns true.
bool CATInputAnalyzer::StartThread() {
  if (m_Thread) return true;
  // Calls the base method directly, since this class's own put_State refuses every change while
  // the thread flags are down.
  CInputAnalyzerBase::put_State(States_Stop);
  m_bRunning.store(true);
  m_bFinished.store(false);
  m_Thread = std::make_unique<System::Threading::CComThread>(this);
  m_Thread->SetName("AT_ANAL");
  m_bThreadExists.store(true);
  // A failed start takes all flags back and drops the thread object, so that a later call can try
  // again.
  if (!m_Thread->Start()) {
    m_bRunning.store(false);
    m_bFinished.store(true);
    m_bThreadExists.store(false);
    m_Thread.reset();
    return false;
  }
  return true;
}

void CATInputAnalyzer::StopProcessing() {
  kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogAtAnal, kAnalyzerNoContext, "IN CATInputAnalyzer::StopProcessing ");
  if (m_Thread) {
    (void)m_Thread->Abort();
    m_Thread.reset();
    m_bThreadExists.store(false);
    // The base method again, as the thread flag has just been cleared. A lost channel keeps its
    // state instead of turning into a plain stop.
    if (!IsState(States_ChannelLost)) CInputAnalyzerBase::put_State(States_Stop);
  }
  {
    CMonitorLock lock(*this);
    ClearQueue();
  }
  kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogAtAnal, kAnalyzerNoContext, "OUT CATInputAnalyzer::StopProcessing ");
}

void CATInputAnalyzer::Run() {
  // Recorded before the loop, so that put_State and Abort can tell a call made by the worker from
  // one made by another thread.
  m_Worker.store(std::this_thread::get_id());
  m_bRunning.store(true);
  m_bFinished.store(false);
  Run_SyncVersion();
  // Stop, unless the channel was lost: that stays for good.
  std::uint64_t state = m_State.load();
  // A failed exchange reloads the state and the loop tests it again, so a loss set by another
  // thread in between is not overwritten with Stop.
  while (state != States_ChannelLost && !m_State.compare_exchange_weak(state, States_Stop)) {
  }
  m_Worker.store(std::thread::id());
  // Set last, because Abort polls this flag and may return as soon as it is true.
  m_bFinished.store(true);
}

// Asks the worker to end and waits a limited time for it. The result is true even when that time
// runs out first, so it does not prove that the worker has finished.
bool CATInputAnalyzer::Abort() {
  kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogAtAnal, kAnalyzerNoContext,
                  "IN CATInputAnalyzer::Abort - Thread is %s - processThread=%X", m_bRunning.load() ? "Running" : "Not running",
                  m_bThreadExists.load() ? 1u : 0u);
  m_bRunning.store(false);
  // Wakes a worker that is pausing in the stopped state, which then sees the cleared running flag.
  m_LeftStop.Set();
  if (m_bThreadExists.load()) {
    IAnalyzerChannel* channel = get_Channel();
    TransportLayer::CInputBuffer* input = channel != nullptr ? channel->get_InputBuffer() : nullptr;
    // Ends the worker's wait at once.
    if (input != nullptr) input->Stop();
    put_State(States_Stop);
    // The worker must not wait here for itself: the finished flag is set after its loop has ended,
    // so the whole wait would be used up for nothing.
    if (!OnWorker()) {
      const std::uint64_t start = plat::TickCount64();
      while (!m_bFinished.load() && plat::TickCount64() - start < kAbortWaitMs) plat::Sleep(1);
    }
  }
  kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogAtAnal, kAnalyzerNoContext, "OUT CATInputAnalyzer::Abort");
  return true;
}

// While m_Worker holds the empty id this is false for every caller, as no running thread has that
// id.
bool CATInputAnalyzer::OnWorker() const { return m_Worker.load() == std::this_thread::get_id(); }

// Changes the state on behalf of the worker and of callers. The change is refused when the thread
// is not running and once the channel is lost. A finishing state also answers the context at the
// front of the queue, so it has to be set before FinishFront takes that entry off.
void CATInputAnalyzer::put_State(std::uint64_t state) {
  if (!m_bThreadExists.load() || !m_bRunning.load()) {
    kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogAtAnal, kAnalyzerNoContext,
                    "CATInputAnalyzer::put_State - the thread is not started.");
    return;
  }
  if (m_State.load() == States_ChannelLost) {
    kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogAtAnal, kAnalyzerNoContext,
                    "CATInputAnalyzer::put_State - state is Channel lost change state to %d fail.", static_cast<int>(state));
    return;
  }
  // Read before the change, as the old state is gone afterwards.
  const bool wasStopped = m_State.load() == States_Stop;
  CInputAnalyzerBase::put_State(state);
  // A stopped worker waits for its next pass on this: a sequence queued or
  // a detection begun meanwhile starts at once, not up to a pause later.
  if (wasStopped && state != States_Stop) m_LeftStop.Set();
  if (state == States_ChannelLost) {
    if (OnWorker()) {
      // The worker cannot wait for itself: its loop ends at the next pass.
      m_bRunning.store(false);
    } else if (m_Thread) {
      kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogAtAnal, kAnalyzerNoContext,
                      "CATInputAnalyzer::put_State - ChannelLost ==> begin kill runing thread.");
      (void)m_Thread->Abort();
      m_Thread.reset();
      m_bThreadExists.store(false);
      kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogAtAnal, kAnalyzerNoContext,
                      "CATInputAnalyzer::put_State - ChannelLost ==> runing thread killed.");
    }
  }
  if (StateHolds(state, States_ProcessFinished)) {
    // Callers such as Pass and AddSequence already hold this monitor, so the code relies on one
    // thread being able to enter it again.
    CMonitorLock lock(*this);
    if (!m_Queue.empty() && m_Queue.front().context != nullptr) {
      // The status is stored before the event is set, so that a thread woken by the event finds
      // the new status.
      m_Queue.front().context->SetStatus(state);
      m_Queue.front().context->Event().Set();
    }
  }
}

// Queues a sequence and gets the worker going. A true result means the sequence now belongs to the
// analyser, or was deleted for want of a context; false, on a lost channel, leaves it with the
// caller.
bool CATInputAnalyzer::AddSequence(kvcomml::CCmdSequence* sequence, kvcomml::CallContext* context) {
  if (m_State.load() == States_ChannelLost) return false;
  CMonitorLock lock(*this);
  if (sequence == nullptr || context == nullptr) {
    delete sequence;  // nothing to answer: the caller counts it as queued
    return true;
  }
  // A time-out leaves its sequence at the front of the queue, which would otherwise run again
  // ahead of the new one. The state therefore goes from Timeout to Stop, the queue is emptied, the
  // new entry is added, and the Stop branch below calls Start, which ends in CmdMode.
  if (IsState(States_Failed) || IsState(States_Timeout)) {
    kvcomml::KvcLog(kvcomml::kSevInfo, kvcomml::kLogAtAnal, Context().c_str(), "Restarting the analyser (%s)",
                    IsState(States_Timeout) ? "Timeout" : "Failed");
    put_State(States_Stop);
    ClearQueue();
  }
  m_Queue.push_back(Entry{context, std::unique_ptr<kvcomml::CCmdSequence>(sequence)});
  if (IsState(States_Stop)) {
    Start(false);
    return true;
  }
  // The worker is blocked in its listening wait. Freeing that wait hands Pass a packet flagged
  // Free, on which it turns to command mode. In the other states the new entry simply waits its
  // turn.
  if (IsState(States_UnsolicitedCmdMode)) {
    kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogAtAnal, Context().c_str(),
                    "CATInputAnalyzer::AddSequence -> FreeUnsolicitedPacket");
    IAnalyzerChannel* channel = get_Channel();
    TransportLayer::CInputBuffer* input = channel != nullptr ? channel->get_InputBuffer() : nullptr;
    if (input != nullptr) (void)input->FreeUnsolicitedPacket();
  }
  return true;
}

// Prepares the buffers and switches to command mode. The channel is purged when coming from Failed
// or Stop, or when forced; otherwise only an open packet wait is aborted.
void CATInputAnalyzer::Start(bool force) {
  kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogAtAnal, Context().c_str(), "CATInputAnalyzer::Start");
  IAnalyzerChannel* channel = get_Channel();
  if (channel != nullptr) {
    if (IsState(States_Failed) || IsState(States_Stop) || force) channel->PurgePortAndAbortWait();
    if (TransportLayer::CInputBuffer* input = channel->get_InputBuffer(); input != nullptr) {
      (void)input->AbortWaitPacketOperation(true);
    }
  }
  // Comes last, because leaving Stop wakes the worker, which must find the old waits already
  // ended.
  put_State(States_CmdMode);
}

std::size_t CATInputAnalyzer::QueuedSequences() {
  CMonitorLock lock(*this);
  return m_Queue.size();
}

// Deletes the queued sequences together with the packet kept for continuation. The contexts are
// not signalled here. The callers in this code hold the monitor.
void CATInputAnalyzer::ClearQueue() {
  m_Queue.clear();
  m_Continuation.reset();
}

// Takes off the finished front entry and chooses what follows. If more is queued, the state
// becomes CmdMode at once; otherwise idle is set, and an idle of 0 leaves the present state
// standing. After a failure with an empty queue the state thus stays Failed, which AddSequence
// takes as the sign to restart.
void CATInputAnalyzer::FinishFront(std::uint64_t idle) {
  if (!Locked()) {
    kvcomml::KvcLog(kvcomml::kSevError, kvcomml::kLogAtAnal, Context().c_str(), "%s (%s:%i)", "Locked()", __FILE__, __LINE__);
  }
  if (!m_Queue.empty()) m_Queue.pop_front();
  m_Continuation.reset();
  // The nodes of the removed sequence are gone. A later node could be given the same address and
  // would then inherit the old start of the wait.
  m_WaitNode = nullptr;
  if (!m_Queue.empty()) {
    put_State(States_CmdMode);
  } else if (idle != 0) {
    put_State(idle);
  }
}

namespace {

// The port's device went away (an unplugged adapter, a pty whose other side
// closed): the channel is lost, whatever the step was waiting for.
bool AnalyzerPortLost(TransportLayer::COutputBuffer* output) {
  // A missing output buffer or port interface does not count as a lost port.
  return output != nullptr && output->PortInterface() != nullptr && output->PortInterface()->IsPortLost();
}

}  // namespace

void CATInputAnalyzer::Run_SyncVersion() {
  while (m_bRunning.load()) Pass();
}

// One round of the worker: check the channel, listen if idle, send the commands due, wait for a
// packet and judge it. Each early return leads to the next round, which starts again from the
// state and the queue.
void CATInputAnalyzer::Pass() {
  // Keeps the loop from spinning in states that have nothing to wait for, such as Failed with an
  // empty queue.
  plat::Sleep(kPassPauseMs);
  if (!m_bRunning.load()) return;
  IAnalyzerChannel* channel = get_Channel();
  TransportLayer::CInputBuffer* input = channel != nullptr ? channel->get_InputBuffer() : nullptr;
  TransportLayer::COutputBuffer* output = channel != nullptr ? channel->get_OutputBuffer() : nullptr;
  // Tested ahead of the buffers, so that a missing buffer does not turn the initialisation into a
  // stop.
  if (IsState(States_InitMode)) {
    Run_InitMode();
    return;
  }
  if (channel == nullptr || input == nullptr || output == nullptr || IsState(States_Stop)) {
    // The first pass without a usable channel sets Stop; later passes pause on the event, which
    // ends early when the state leaves Stop.
    if (!IsState(States_Stop)) {
      put_State(States_Stop);
    } else {
      (void)m_LeftStop.WaitOne(static_cast<int>(kStoppedPauseMs));
    }
    return;
  }
  const std::string ctx = Context();
  if (AnalyzerPortLost(output)) {
    kvcomml::KvcLog(kvcomml::kSevWarning, kvcomml::kLogAtAnal, ctx.c_str(), "Run_SyncVersion - the port is lost.");
    CMonitorLock lock(*this);
    // On the worker this also clears the running flag, so the loop ends after this pass.
    put_State(States_ChannelLost);
    return;
  }

  // Listening, or back to command mode.
  bool listening = false;
  {
    CMonitorLock lock(*this);
    if (m_Queue.empty() && IsState(States_CmdMode)) put_State(States_UnsolicitedCmdMode);
    if (!m_Queue.empty() && IsState(States_UnsolicitedCmdMode)) put_State(States_CmdMode);
    if (IsState(States_UnsolicitedCmdMode)) {
      // Begun under the same lock as the queue test. A sequence added earlier has been seen in the
      // queue, and one added later finds an open wait that it can free; without the lock it could
      // fall in between and go unnoticed.
      listening = input->BeginWaitStringPacket(0x140);
      if (listening) {
        // Listening has no time limit, since an idle phone may be silent for long.
        input->SetUnsolicitedWait();
        input->TimeOutOff();
      }
    }
  }
  CPacketBase* kept = nullptr;  // a released listening wait: the input buffer still owns it
  if (listening) {
    // The wait itself is outside the lock, otherwise AddSequence could not get in to release it.
    CPacketBase* packet = nullptr;
    (void)input->EndWaitPacket(packet);
    if (packet != nullptr && packet->IsState(static_cast<std::uint32_t>(TransportLayer::PacketFlag_Free))) {
      kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogAtAnal, ctx.c_str(),
                      "Run_SyncVersion - unsoc - continue processing with cmd mode packet.");
      put_State(States_CmdMode);
      kept = packet;
    } else if (packet != nullptr) {
      // While idle the result of the processing is ignored, so a line nobody knows fails nothing.
      std::unique_ptr<CPacketBase> owned(packet);
      kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogAtAnal, ctx.c_str(),
                      "Run_SyncVersion - unsoc - process unsolicited packet.");
      (void)ProcessUnSocPacket(owned.get());
    }
  }

  kvcomml::CCmdSequence* sequence = nullptr;
  {
    CMonitorLock lock(*this);
    if (!m_Queue.empty() && IsState(States_CmdMode)) {
      // The pointer is used after the lock is released. That holds because AddSequence in command
      // mode appends and leaves the front entry alone.
      sequence = m_Queue.front().sequence.get();
    } else if (m_Queue.empty() && IsState(States_CmdMode) && m_bRunning.load()) {
      kvcomml::KvcLog(kvcomml::kSevWarning, kvcomml::kLogAtAnal, ctx.c_str(),
                      "Run_SyncVersion - CMDE - cmde is active but procssing CMD cue is empty.");
    }
  }
  if (sequence == nullptr) {
    // There is no sequence to use the released wait, so it is ended instead of being left open in
    // the input buffer.
    if (kept != nullptr) (void)input->AbortWaitPacketOperation(true);
    return;
  }

  kvcomml::CCmdNode* current = nullptr;
  int got = sequence->GetCurrent(&current);
  if (got == 0) {
    kvcomml::KvcLog(kvcomml::kSevWarning, kvcomml::kLogAtAnal, ctx.c_str(), "Run_SyncVersion - CMDE - Active CMD is unknown.");
    return;
  }
  auto* message = static_cast<kvcomml::CMDCustMessage*>(current);
  bool written = false;
  // Commands that follow each other in the tree are sent in one go; the loop stops at the first
  // node that is not a command, and that node says what to wait for.
  while (message != nullptr && message->IsCommandToSend() && m_bRunning.load()) {
    // Old input is dropped before the command goes out, so that it cannot pass for the answer. The
    // kept wait goes with it, and a new one is begun further down.
    if (message->GetPurgeFlag()) {
      input->Purge();
      if (kept != nullptr) {
        (void)input->AbortWaitPacketOperation(true);
        kept = nullptr;
      }
    }
    plat::Sleep(kCommandPauseMs);
    kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogAtAnal, ctx.c_str(), "Run_SyncVersion - send AT Command: %s",
                    AnalyzerCommandText(*message).c_str());
    if (message->Process(nullptr) == 2) {
      CMonitorLock lock(*this);
      // A lost port ends the analyser. Any other failed send sets the port up again and fails the
      // front sequence alone, so that the next one can run.
      if (AnalyzerPortLost(output)) {
        kvcomml::KvcLog(kvcomml::kSevWarning, kvcomml::kLogAtAnal, ctx.c_str(),
                        "Run_SyncVersion - Send FAILED, the port is lost");
        put_State(States_ChannelLost);
        return;
      }
      put_State(States_Failed);
      kvcomml::KvcLog(kvcomml::kSevWarning, kvcomml::kLogAtAnal, ctx.c_str(),
                      "Run_SyncVersion - Send FAILED CATInputAnalyzer::Run_SyncVersion");
      if (output->PortInterface() != nullptr) (void)output->PortInterface()->InitComm();
      FinishFront(0);
      return;
    }
    kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogAtAnal, ctx.c_str(),
                    "Run_SyncVersion - don't wait until the out buffer is empty.");
    written = true;
    if (sequence->MoveNext() == 2) {
      // A tree that ends with a command: nothing more to wait for.
      CMonitorLock lock(*this);
      put_State(States_Succeed);
      FinishFront(States_UnsolicitedCmdMode);
      return;
    }
    current = nullptr;
    got = sequence->GetCurrent(&current);
    message = static_cast<kvcomml::CMDCustMessage*>(current);
  }
  if (!m_bRunning.load()) return;
  // The margin is added even when the node has no time-out of its own.
  const std::uint64_t timeout = (message != nullptr ? message->GetTimeout() : 0) + kResponseMarginMs;
  if (got == 0) {
    kvcomml::KvcLog(kvcomml::kSevWarning, kvcomml::kLogAtAnal, ctx.c_str(),
                    "Run_SyncVersion - CMDE - Active node type is not valid (NodeTypes_Unknown).");
    return;
  }

  // A node waits at most twice its time-out however many unsolicited lines
  // come meanwhile, so that a flooding phone delays no command for ever.
  const std::uint64_t now = plat::TickCount64();
  // The clock starts again when another node is waited for. For the same node the old start is
  // kept, so unsolicited lines do not prolong its wait.
  if (m_WaitNode != static_cast<const void*>(message) || message == nullptr) {
    m_WaitNode = message;
    m_WaitStart = now;
  }
  const std::uint64_t waited = now - m_WaitStart;
  // With a time-out of 5000 the node has 10000 in all. After 7000 there are 3000 left, and the
  // wait below is set to 3000 instead of 5000; from 10000 on the value is 1, never 0.
  const std::uint64_t left = waited < 2 * timeout ? 2 * timeout - waited : 1;
  bool begun = false;
  input->put_ReplyTimeOut(std::min(timeout, left));
  if (message != nullptr && message->GetFlags() == kvcomml::MessageFlags_Binary) {
    input->SetTimeOutMode(false);
    // The kept wait is for a text packet and cannot serve a data packet of fixed length, so it is
    // dropped.
    if (kept != nullptr) {
      (void)input->AbortWaitPacketOperation(true);
      kept = nullptr;
    }
    kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogAtAnal, ctx.c_str(),
                    "Run_SyncVersion - CMDE - Data packet (%s) of length %llu is expected (timeout=%llu).",
                    message->GetText().c_str(), static_cast<unsigned long long>(message->GetDataSize()),
                    static_cast<unsigned long long>(timeout));
    begun = input->BeginWaitDataPacket(message->GetDataSize());
  } else {
    // After a command the time-out counts once the command has left.
    input->SetTimeOutMode(written);
    // The listening wait was begun as a string wait and is still open. It now serves the answer,
    // under the time-out just set, so no second wait is begun.
    if (kept != nullptr) {
      kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogAtAnal, ctx.c_str(),
                      "Run_SyncVersion - CMDE - Use unsolicited packet (timeout=%llu).", static_cast<unsigned long long>(timeout));
      begun = true;
    } else {
      kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogAtAnal, ctx.c_str(),
                      "Run_SyncVersion - CMDE - Create text packet (timeout=%llu).", static_cast<unsigned long long>(timeout));
      // A missing node, or one that accepts 0x2, gets the same string wait as listening; other
      // nodes wait by their own input mask.
      begun = message == nullptr || message->AcceptsInput(0x2) ? input->BeginWaitStringPacket(0x140)
                                                                : input->BeginWaitPacket(message->GetInputMask(), 0);
    }
  }

  CPacketBase* received = nullptr;
  const bool came = begun && input->EndWaitPacket(received);
  std::unique_ptr<CPacketBase> packet(received);
  if (!came || packet == nullptr) {
    // A failed wait can still hand over a packet, whose state tells a time-out from other
    // failures. The Free flag is masked out because it may be set besides that state.
    const bool timedOut =
        packet != nullptr && (packet->GetState() & ~TransportLayer::PacketFlag_Free) == TransportLayer::PacketState_TimedOut;
    const char* name = timedOut ? "States_Timeout" : "States_Failed";
    kvcomml::KvcLog(kvcomml::kSevInfo, kvcomml::kLogAtAnal, ctx.c_str(),
                    "Run_SyncVersion [%s] for packet (%X) - Datalen=%llu, ExpLen=%llu", name, packet != nullptr ? 1u : 0u,
                    static_cast<unsigned long long>(packet != nullptr ? packet->GetLength() : 0),
                    static_cast<unsigned long long>(packet != nullptr ? packet->GetExpectedLength() : 0));
    if (packet == nullptr) {
      kvcomml::KvcLog(kvcomml::kSevInfo, kvcomml::kLogAtAnal, ctx.c_str(), "Run_SyncVersion [%s] - nextPacket is NULL.", name);
    } else if (packet->GetLength() == 0) {
      kvcomml::KvcLog(kvcomml::kSevInfo, kvcomml::kLogAtAnal, ctx.c_str(), "Run_SyncVersion [%s] - No data in the packet.", name);
    } else {
      kvcomml::KvcLog(kvcomml::kSevInfo, kvcomml::kLogAtAnal, ctx.c_str(), "Run_SyncVersion [%s] - Last %llu bytes - %s", name,
                      static_cast<unsigned long long>(std::min<std::uint64_t>(packet->GetLength(), 20)),
                      AnalyzerPacketEnd(*packet).c_str());
    }
    m_WaitNode = nullptr;
    CMonitorLock lock(*this);
    // A lost port outranks a time-out, and a time-out outranks a plain failure. FinishFront is not
    // called here: the entry stays queued until AddSequence restarts the analyser and clears it.
    put_State(AnalyzerPortLost(output) ? States_ChannelLost : timedOut ? States_Timeout : States_Failed);
    return;
  }
  input->TimeOutOff();
  // What came in while data was still being sent is not matched as an answer: the sequence fails
  // and the port is set up again.
  if (packet->IsState(static_cast<std::uint32_t>(TransportLayer::PacketFlag_DuringSend))) {
    CMonitorLock lock(*this);
    put_State(States_Failed);
    kvcomml::KvcLog(kvcomml::kSevInfo, kvcomml::kLogAtAnal, ctx.c_str(),
                    "Run_SyncVersion - CMDE - [States_Failed] Packet received while sending data.");
    if (output->PortInterface() != nullptr) (void)output->PortInterface()->InitComm();
    FinishFront(0);
    return;
  }
  // Tested before the tree, so an error line ends the sequence whatever the current node expects.
  if (CheckForError(packet.get())) {
    std::string text;
    if (!packet->GetText(text)) text = "unk";
    kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogAtAnal, ctx.c_str(),
                    "Run_SyncVersion - CMDE Packet Analyzes - this packet is an error packet (value=%s)", text.c_str());
    CMonitorLock lock(*this);
    put_State(States_ErrorUnsolicited);
    FinishFront(0);
    return;
  }
  CPacketBase* validated = packet.get();
  // Taking the kept packet out empties m_Continuation, so it serves for one pass. The local owner
  // keeps it alive to the end of the pass, because validated may point to it.
  const std::unique_ptr<CPacketBase> previous = std::move(m_Continuation);
  // If the new packet cannot be appended, it is matched on its own.
  if (previous != nullptr && previous->Append(packet.get())) validated = previous.get();
  std::uint64_t result = ProcessCmdPacket(validated);
  // When the line turns out to be no answer, the same node goes on waiting and its start time must
  // stay.
  if (!StateHolds(result, States_UnsolicitedCmdMode)) m_WaitNode = nullptr;
  // A clone is needed because the packet itself is deleted when this pass returns.
  if ((result & States_ContinuationBit) != 0) m_Continuation.reset(packet->Clone());
  if (StateHolds(result, States_UnsolicitedCmdMode)) {
    // A line that did not fit the tree gets a second look, without the kept part. If "RING" comes
    // while "OK" is awaited and the unsolicited set takes it, the state returns to CmdMode and the
    // next pass waits for the same node. A line that neither knows gives Failed and ends the
    // sequence below.
    result = ProcessUnSocPacket(packet.get());
    if (StateHolds(result, States_UnsolicitedCmdMode)) {
      put_State(States_CmdMode);
      kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogAtAnal, ctx.c_str(),
                      "Run_SyncVersion - CMDE - receive unsolicited Packet during CMD Mode - switch back to CMD Mode.");
      return;
    }
  }
  // A result that is neither failed nor succeeded falls through both branches: the state stays
  // CmdMode and the next pass goes on with the node now current.
  if (StateHolds(result, States_Failed)) {
    CMonitorLock lock(*this);
    put_State(States_Failed);
    if (packet->IsState(static_cast<std::uint32_t>(TransportLayer::PacketFlag_Free))) {
      kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogAtAnal, ctx.c_str(),
                      "Run_SyncVersion - CMDE - [States_Failed] Indicate Failed but FREE.");
    }
    kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogAtAnal, ctx.c_str(),
                    "Run_SyncVersion - CMDE - [States_Failed] Datalen=%llu, ExpLen=%llu",
                    static_cast<unsigned long long>(packet->GetLength()),
                    static_cast<unsigned long long>(packet->GetExpectedLength()));
    FinishFront(0);
  } else if (StateHolds(result, States_Succeed)) {
    CMonitorLock lock(*this);
    put_State(States_Succeed);
    FinishFront(States_UnsolicitedCmdMode);
  }
}

// Matches a packet against the front sequence, lets the matching node process it and moves the
// tree on. The state returned is a verdict for Pass, which does the setting of the state and the
// removal of the entry.
std::uint64_t CATInputAnalyzer::ProcessCmdPacket(CPacketBase* packet) {
  kvcomml::CCmdSequence* sequence = nullptr;
  {
    CMonitorLock lock(*this);
    if (m_Queue.empty()) {
      kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogAtAnal, Context().c_str(),
                      "CATInputAnalyzer::ProcessCmdPacket - mainsequence is empty [Command Packet]");
      return States_Processing;
    }
    sequence = m_Queue.front().sequence.get();
  }
  if (sequence == nullptr) {
    kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogAtAnal, Context().c_str(),
                    "CATInputAnalyzer::ProcessCmdPacket - First item not valid [Command Packet]");
    return States_Processing;
  }
  kvcomml::CCmdNode* out = nullptr;
  const int matched = sequence->Match(packet, &out);
  // Code 3 from Match leaves the tree where it is, with nothing processed or moved.
  if (matched == 3) return States_Processing;
  if (matched == 1 && out != nullptr) {
    const int processed = out->Process(packet);
    const int moved = out->MoveNext();
    if (processed != 2) {
      IAnalyzerChannel* channel = get_Channel();
      out->StartProgress(channel != nullptr ? channel->get_TransferProgress() : nullptr);
    }
    // The codes differ by call: 2 from Process is a failure, whereas 2 from MoveNext is the end of
    // the tree and 3 its failure.
    if (processed == 2 || moved == 3) {
      kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogAtAnal, Context().c_str(),
                      "CATInputAnalyzer::ProcessCmdPacket - Command validation succeed but execute cmd or move next failed.");
      return States_Failed;
    }
    if (moved == 2) return States_Succeed;
    // The kind is checked before the cast, as the matching node need not be a message. A marked
    // message makes Pass keep this packet and join the next one to it.
    if (out->GetKind() == kvcomml::NodeKind_Message && static_cast<kvcomml::CMDCustMessage*>(out)->GetMark()) {
      return States_ProcessingContinued;
    }
    return States_Processing;
  }
  kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogAtAnal, Context().c_str(),
                  "CATInputAnalyzer::ProcessCmdPacket - Command validation failed.");
  return States_FailedUnsolicited;
}

bool CATInputAnalyzer::CheckForError(CPacketBase* packet) {
  if (m_ErrorSet == nullptr) {
    kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogAtAnal, kAnalyzerNoContext,
                    "CATInputAnalyzer::CheckForError -  The error CMD set is empty.");
    return false;
  }
  // Built once, at the first packet, and used again for every later one.
  if (m_ErrorSet->ChildCount() == 0) {
    kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogAtAnal, kAnalyzerNoContext,
                    "CATInputAnalyzer::CheckForError - Create Error CMD set.");
    auto* plain = new kvcomml::CATCmdMessage(m_ErrorSet.get());
    plain->SetText("ERROR");
    plain->SetFlags(kvcomml::MessageFlags_AtText);
    plain->SetInputMask(0x20140);
    m_ErrorSet->AddChild(plain);
    auto* numbered = new kvcomml::CATCmdMessage(m_ErrorSet.get());
    numbered->SetText("+CME ERROR:");
    numbered->SetFlags(kvcomml::MessageFlags_AtText);
    numbered->SetInputMask(0x20140);
    kvcomml::CCmdField* field = nullptr;
    // The value behind the prefix gets its own key, under which the bound processor can collect
    // it. Without processors on the channel the line is still recognised as an error.
    if (numbered->CreateField(0x20000050, 1, &field) && field != nullptr) field->SetKey(kvcomml::ParamKey_OutError);
    IAnalyzerChannel* channel = get_Channel();
    if (channel != nullptr && channel->get_Processors() != nullptr) {
      (void)numbered->BindProcessor(channel->get_Processors(), kvcomml::NodeProcessor_CollectValues);
    }
    m_ErrorSet->AddChild(numbered);
  }
  // The set is used again for each packet, so the state left by the last match has to be cleared
  // first.
  m_ErrorSet->SetState(kvcomml::NodeState_Idle);
  kvcomml::CCmdNode* out = nullptr;
  // Any code but 1 lets the packet go on to the command tree. The result of Process is ignored,
  // since the line is an error either way.
  if (m_ErrorSet->Match(packet, &out) == 1 && out != nullptr) {
    (void)out->Process(packet);
    return true;
  }
  kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogAtAnal, kAnalyzerNoContext,
                  "CATInputAnalyzer::CheckForError - no error found in Packet %X.", packet != nullptr ? 1u : 0u);
  return false;
}

// The texts of the unsolicited results, made once and shared by all analysers. Each analyser turns
// them into messages at its first unsolicited check, so a new text needs no more than an entry
// here.
const std::vector<std::string>& CATInputAnalyzer::UnsolicitedTexts() {
  static const std::vector<std::string> kTexts = {"+CCCM:", "+CCWA:", "+CCWV", "+CDEV", "+CIEV", "+CKEV", "+CLAV", "+CLIP",
                                                  "+CREG",  "+CRING", "+CSSU", "+CUSD", "NO ANSWER ", "NO DIALTONE", "RING"};
  return kTexts;
}

// Decides whether a line is a known unsolicited result. UnsolicitedCmdMode means it was dealt with
// and the awaited answer is still to come; Failed means the line is unknown, which ends the
// running sequence in command mode and has no effect while idle.
std::uint64_t CATInputAnalyzer::ProcessUnSocPacket(CPacketBase* packet) {
  if (m_UnsolicitedSet == nullptr) {
    m_UnsolicitedSet = std::make_unique<kvcomml::CCmdAlternatives>(nullptr);
    for (const std::string& text : UnsolicitedTexts()) {
      auto* message = new kvcomml::CATCmdMessage(m_UnsolicitedSet.get());
      message->SetText(text);
      message->SetFlags(kvcomml::MessageFlags_AtText);
      message->SetInputMask(0x20140);
      m_UnsolicitedSet->AddChild(message);
    }
  }
  // An empty line says nothing: it is passed over like an unsolicited
  // result, so that a phone's stray line end never fails the command whose
  // answer is still on its way.
  if (packet != nullptr && IsBlankLine(*packet)) {
    kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogAtAnal, Context().c_str(),
                    "CATInputAnalyzer::ProcessUnSocPacket - empty line passed over");
    return States_UnsolicitedCmdMode;
  }
  // As with the error set, the state of the last match is cleared before the set is used again.
  m_UnsolicitedSet->SetState(kvcomml::NodeState_Idle);
  kvcomml::CCmdNode* out = nullptr;
  if (m_UnsolicitedSet->Match(packet, &out) != 1 || out == nullptr) return States_Failed;
  kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogAtAnal, Context().c_str(),
                  "CATInputAnalyzer::ProcessUnSocPacket - Before Processing [Unsolicited Packet]");
  return out->Process(packet) == 2 ? States_FailedUnsolicited : States_UnsolicitedCmdMode;
}

}  // namespace DeviceManagment
