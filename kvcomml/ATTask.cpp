/*
 * Carries out phone operations one at a time as steps on a worker thread. PrepareCommand claims
 * the task, a step is installed and the context's event wakes the thread, which runs that step. A
 * step queues a named command tree with the analyzer, which signals the same event when the tree
 * has ended, so the next wake runs the installed step again, with m_TaskIndex telling it where it
 * stands. CheckCommandResult turns the final state into the error record, and FinishCommand frees
 * the task for the next operation.
 */
#include "kvcomml/ATTask.h"

#include <cstdio>
#include <limits>
#include <optional>

#include "commserver/frameworklib/StrlCpy.h"
#include "commserver/frameworklib/Utf8Converter.h"
#include "kvcomml/ATInputAnalyzer.h"
#include "kvcomml/KvcLog.h"
#include "kvcomml/at/InputAnalyzerBase.h"
#include "kvcomml/at/CmdParam.h"
#include "kvcomml/at/ParamKeys.h"
#include "kvcomml/devices/TaskChannel.h"
#include "kvcomml/drivers/PhoneDriver.h"
#include "platform/clock/Clock.h"
#include "platform/clock/TimeZone.h"

namespace DeviceManagment {

namespace {

using System::Threading::CMonitorLock;

constexpr std::uint32_t kErrorUnknownEnd = 2000;
// The one code stored here with an ExtError beside it: the phone's own number after mapping, or a
// substitute; the other codes leave ExtError at 0.
constexpr std::uint32_t kErrorPhone = 2002;
constexpr std::uint32_t kErrorBusy = 2022;
constexpr std::uint32_t kErrorFailed = 2030;
constexpr std::uint32_t kErrorTimeout = 2031;
constexpr std::uint32_t kErrorLost = 2032;

}  // namespace

CATTask::CATTask(ITaskChannel* channel) : m_Channel(channel), m_Progress(channel), m_Processors(channel) {
  m_Progress.Reset();
  ClearRecord(m_Error);
  m_CommContext.SetTask(this);
}

// Joins the thread first, as its steps use the members that are about to go.
CATTask::~CATTask() { StopProcessing(); }

void CATTask::ClearRecord(KvsErrorRecord& record) {
  record.cbSize = sizeof(KvsErrorRecord);
  record.Error = 0;
  record.ExtError = 0;
  record.AddInfo[0] = '\0';
}

KvsErrorRecord CATTask::get_ErrorRecord() {
  CMonitorLock lock(*this);
  return m_Error;
}

// A null info is stored as an empty text, and a text longer than AddInfo is cut to fit.
void CATTask::SetError(std::uint32_t error, std::uint32_t extError, const char* info) {
  CMonitorLock lock(*this);
  m_Error.cbSize = sizeof(KvsErrorRecord);
  m_Error.Error = error;
  m_Error.ExtError = extError;
  System::strlcpy(m_Error.AddInfo, info != nullptr ? info : "", sizeof m_Error.AddInfo);
}

// Wakes the thread without an exchange. The status is replaced by Processing, so a command's final
// state has to be checked before this is called, not in the step it wakes.
void CATTask::Schedule() {
  m_CommContext.SetStatus(States_Processing);
  m_CommContext.Event().Set();
}

// The step is installed by callers and read by the worker. A pointer to a member function may be
// wider than a machine word, so the lock keeps a reader from seeing half of a new one.
void CATTask::Install(Step step) {
  std::lock_guard lock(m_StepLock);
  m_pfnProcess = step;
}

CATTask::Step CATTask::Installed() const {
  std::lock_guard lock(m_StepLock);
  return m_pfnProcess;
}

bool CATTask::StartProcessing() {
  if (m_TaskThread) return true;
  // Drops a signal left from an earlier run. It has to happen before the thread starts, or it
  // could wipe the wake of an operation begun right afterwards.
  m_CommContext.Event().Reset();
  m_TaskThread = std::make_unique<System::Threading::CComThread>(this);
  m_TaskThread->SetName("AT_TASK");
  {
    // Running before the thread exists: a stop right after the start is
    // never overtaken by the thread's own start.
    CMonitorLock lock(*this);
    m_bRunning.store(true);
    m_bEnded.store(false);
  }
  if (!m_TaskThread->Start()) {
    // Taken back so that PrepareCommand refuses commands as lost instead of accepting work that no
    // thread would run.
    m_bRunning.store(false);
    m_bEnded.store(true);
    m_TaskThread.reset();
    return false;
  }
  return true;
}

// Must not be called from a step, since it waits for the thread that runs the steps. A step in
// progress is finished first; an operation still open is dropped without FinishCommand.
void CATTask::StopProcessing() {
  const std::string ctx = get_LogContext();
  if (!m_TaskThread) {
    kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogAtAnal, ctx.c_str(), "CATTask::StopProcessing - m_TaskThread is null.");
    return;
  }
  {
    CMonitorLock lock(*this);
    m_bRunning.store(false);
  }
  // The wake follows the cleared flag: in the other order the thread could use up the signal,
  // still see itself running and go back to waiting.
  Schedule();
  kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogAtAnal, ctx.c_str(), "CATTask::StopProcessing - step %i, waiting",
                  m_TaskIndex.load());
  // The thread sees the cleared flag within one wake; the join waits for
  // it, so nothing it uses goes away under it.
  (void)m_TaskThread->Abort();
  m_TaskThread.reset();
  // Stopped replaces even Busy, and it is the one value that the next Run turns into Idle.
  m_CmdStatus.store(CmdStatus_Stopped);
  kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogAtAnal, ctx.c_str(), "CATTask::StopProcessing - thread ended");
}

void CATTask::Run() {
  const std::string ctx = get_LogContext();
  kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogAtAnal, ctx.c_str(), "CATTask::Run - Begin run");
  {
    CMonitorLock lock(*this);
    m_bEnded.store(false);
  }
  // An operation begun between StartProcessing and this thread's start is
  // already busy: marking the task idle over it would let a second one in,
  // and the first one's end would then wipe the second (a lost command).
  std::uint32_t notStarted = CmdStatus_Stopped;
  (void)m_CmdStatus.compare_exchange_strong(notStarted, CmdStatus_Idle);
  while (m_bRunning.load()) {
    bool signalled = m_CommContext.Event().WaitOne(static_cast<int>(kWakeMs));
    while (!signalled && m_bRunning.load()) {
      // Reached after each wait of kWakeMs without a signal, so progress is kept up while a long
      // command is still unanswered.
      m_Progress.Tick();
      signalled = m_CommContext.Event().WaitOne(static_cast<int>(kWakeMs));
    }
    if (!m_bRunning.load()) {
      kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogAtAnal, ctx.c_str(), "CATTask::Run - Not running -> exit.");
      break;
    }
    // Reset before the step runs: a signal set during the step, by Schedule or by a quick answer,
    // then stays for the next round instead of being wiped.
    m_CommContext.Event().Reset();
    const Step step = Installed();
    kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogAtAnal, ctx.c_str(), "CATTask::Run - step %i", m_TaskIndex.load());
    if (step == nullptr) {
      kvcomml::KvcLog(kvcomml::kSevError, kvcomml::kLogAtAnal, ctx.c_str(), "CATTask::Run - execute null pfnProcess.");
      continue;
    }
    (this->*step)();
  }
  m_bEnded.store(true);
  kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogAtAnal, ctx.c_str(), "CATTask::Run - End run");
}

// A stopped task passes this test as well, so PrepareCommand checks the running flag separately.
// During InitMode the speed detection is using the port for its own commands.
bool CATTask::IsReady() {
  if (m_CmdStatus.load() == CmdStatus_Busy) return false;
  CATInputAnalyzer* analyzer = m_Channel != nullptr ? m_Channel->get_Analyzer() : nullptr;
  if (analyzer != nullptr && analyzer->IsState(States_InitMode)) {
    kvcomml::KvcLog(kvcomml::kSevVerbose, kvcomml::kLogAtAnal, get_LogContext().c_str(), "CATTask::IsReady - InitMode in progress.");
    return false;
  }
  return true;
}

// The caller must hold the monitor, so that testing for Busy and setting it are one step between
// two callers; a missing lock is logged but does not stop the call. On refusal the identifier is 0
// and the code goes to the caller's record, leaving that of a running operation untouched.
bool CATTask::PrepareCommand(KvsErrorRecord* error, std::uint32_t& identifier) {
  if (!Locked()) {
    kvcomml::KvcLog(kvcomml::kSevError, kvcomml::kLogAtAnal, "-", "%s (%s:%i)", "Locked()", __FILE__, __LINE__);
  }
  identifier = 0;
  CATInputAnalyzer* analyzer = m_Channel != nullptr ? m_Channel->get_Analyzer() : nullptr;
  const auto refuse = [error](std::uint32_t code) {
    if (error == nullptr) return false;
    ClearRecord(*error);
    error->Error = code;
    return false;
  };
  if (!m_bRunning.load() || (analyzer != nullptr && analyzer->get_State() == States_ChannelLost)) return refuse(kErrorLost);
  if (!IsReady()) return refuse(kErrorBusy);
  std::uint32_t next = m_CommandId.load() + 1;
  // Zero is kept for "no command", so 1 follows 4294967295.
  if (next == 0) next = 1;
  m_CommandId.store(next);
  identifier = next;
  m_RetryBudget = 0;
  m_TaskIndex.store(1);
  m_CmdStatus.store(CmdStatus_Busy);
  EmptyAll();
  m_CommContext.SetStatus(0);
  ClearRecord(m_Error);
  // Has to come after EmptyAll, which clears the requests. CheckCommandResult looks up the phone's
  // error text under this key.
  m_CommContext.Requests().Add(new kvcomml::CParamString(kvcomml::ParamKey_OutError));
  m_Progress.Reset();
  return true;
}

// The identifier moves on here too, so the one handed out stops matching once the operation is
// over: a command given 7 leaves 8 behind, and the next one gets 9.
void CATTask::FinishCommand() {
  std::uint32_t next = m_CommandId.load() + 1;
  if (next == 0) next = 1;
  m_CommandId.store(next);
  EmptyAll();
  m_Progress.Reset();
  m_CommContext.Event().Reset();
  Install(nullptr);
  // Idle goes last: the moment a caller sees it, it may begin the next
  // command from its own thread, installing its step and setting the
  // event; clearing them after that would lose the command.
  m_CmdStatus.store(CmdStatus_Idle);
}

// Leaves the inputs alone, because a retry runs the same operation again with the parameters it
// was given.
void CATTask::EmptyAnswers() {
  m_CommContext.Outputs().Clear();
  m_CommContext.Requests().Clear();
}

void CATTask::EmptyAll() {
  m_CommContext.Inputs().Clear();
  EmptyAnswers();
}

bool CATTask::FindOutput(const char* key, std::string& value) {
  kvcomml::CCmdParam* found = nullptr;
  return m_CommContext.Outputs().Find(key, &found) && found != nullptr && found->GetString(value);
}

// Reads the first run of digits: "+CME ERROR: 30" gives 30. Without a digit it returns false and
// leaves number as it was; a value too large for 32 bits becomes 4294967295.
bool CATTask::FirstErrorNumber(const std::string& text, std::uint32_t& number) {
  const std::size_t first = text.find_first_of("0123456789");
  if (first == std::string::npos) return false;
  std::uint64_t value = 0;
  for (std::size_t i = first; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
    if (value > std::numeric_limits<std::uint32_t>::max()) {
      value = std::numeric_limits<std::uint32_t>::max();
      break;
    }
  }
  number = static_cast<std::uint32_t>(value);
  return true;
}

// True just for a plain Succeed with no error recorded earlier in the operation. Every other end
// fills the record, unless it already holds an error.
bool CATTask::CheckCommandResult() {
  const std::uint32_t state = m_CommContext.GetState();
  // The first error of an operation is what its caller is told, even when
  // the channel goes while the operation winds up after it.
  if (get_ErrorRecord().Error != 0) return false;
  if (state == States_ChannelLost) {
    SetError(kErrorLost, 0, "");
    return false;
  }
  if (state == States_Timeout) {
    SetError(kErrorTimeout, 0, "");
    return false;
  }
  if (state == States_Failed) {
    SetError(kErrorFailed, 0, "");
    return false;
  }
  // Accepts the error state alone or with bits of States_ErrorUnsolicited; a state with further
  // bits falls through to the unknown end.
  if (StateHolds(state, States_Error) && (state & ~static_cast<std::uint32_t>(States_ErrorUnsolicited)) == 0) {
    std::string text;
    if (!FindOutput(kvcomml::ParamKey_OutError, text)) {
      SetError(kErrorPhone, 100, "");
      return false;
    }
    std::uint32_t number = 0;
    // A phone that really sends 0 is told apart from one that sends no number: "0" becomes 999,
    // while "ERROR" stays 0 and, unless the driver maps it to something else, ends as 100.
    if (FirstErrorNumber(text, number) && number == 0) number = 999;
    kvcomml::CPhoneDriver* driver = m_Channel != nullptr ? m_Channel->get_Driver() : nullptr;
    if (driver != nullptr) number = driver->MapPhoneError(number);
    if (number == 0) number = 100;
    SetError(kErrorPhone, number, text.c_str());
    return false;
  }
  if (state == States_Succeed) return true;
  kvcomml::KvcLog(kvcomml::kSevError, kvcomml::kLogAtAnal, "-", "%s (%s:%i)",
                  "(m_CommContext.GetState() & DeviceManagment::CInputAnalyzerBase::States_Succeed) "
                  "==DeviceManagment:: CInputAnalyzerBase::States_Succeed",
                  __FILE__, __LINE__);
  SetError(kErrorUnknownEnd, 0, "");
  return false;
}

// Has three outcomes: true when the setting was accepted, false with failed unset when the phone
// refused it and the init may go on, and false with failed set when the init has to end. A
// time-out belongs to the last kind, as it leaves 2031 in the record and not 2002.
bool CATTask::CheckSetting(const char* procedure, bool& failed) {
  failed = false;
  const std::uint32_t state = m_CommContext.GetState();
  if (CheckCommandResult()) return true;
  const KvsErrorRecord refusal = get_ErrorRecord();
  if (state == States_ChannelLost || !StateHolds(state, States_Error) || refusal.Error != kErrorPhone) {
    failed = true;
    return false;
  }
  kvcomml::KvcLog(kvcomml::kSevWarning, kvcomml::kLogAtAnal, get_LogContext().c_str(),
                  "CATTask::ProcessInit - %s refused by the phone (%u %u \"%s\"), the init goes on without it", procedure,
                  static_cast<unsigned>(refusal.Error), static_cast<unsigned>(refusal.ExtError), refusal.AddInfo);
  CMonitorLock lock(*this);
  // The refusal must be wiped, because CheckCommandResult fails while an error is recorded and
  // would reject the following commands too.
  ClearRecord(m_Error);
  return false;
}

// Builds the tree of a procedure and queues it with the analyzer, which signals the context when
// it ends. For a result other than NamedCommand_Queued no such signal comes, so the caller has to
// carry on by itself.
int CATTask::BeginNamedCommand(kvcomml::CallContext& context, CATNodeProcessorTable& table, const char* procedure) {
  if (m_Channel == nullptr || m_Channel->IsDisconnected()) return NamedCommand_NotQueued;
  table.put_CallContext(&context);
  if (!m_Channel->HasDevice()) return NamedCommand_NoDevice;
  kvcomml::CPhoneDriver* driver = m_Channel->get_Driver();
  if (driver == nullptr) return NamedCommand_NoDriver;
  kvcomml::CCmdSequence* root = nullptr;
  if (!driver->BuildProcedure(&table, procedure, &root, 0) || root == nullptr) return NamedCommand_NoDriver;
  CATInputAnalyzer* analyzer = m_Channel->get_Analyzer();
  if (analyzer == nullptr || !analyzer->AddSequence(root, &context)) {
    // The analyzer owns the tree only once it has accepted it; until then it is freed here.
    delete root;
    return NamedCommand_NotQueued;
  }
  return NamedCommand_Queued;
}

// When this returns false, the record names the procedure in AddInfo, and the step has to end the
// operation or schedule itself.
bool CATTask::Queue(const char* procedure) {
  const int result = BeginNamedCommand(m_CommContext, m_Processors, procedure);
  if (result == NamedCommand_Queued) return true;
  SetError(kErrorPhone, 4, procedure);
  kvcomml::KvcLog(kvcomml::kSevWarning, kvcomml::kLogAtAnal, get_LogContext().c_str(),
                  "CATTask - %s not queued (%i)", procedure, result);
  return false;
}

void CATTask::ContinueAt(int step) {
  // Stored before the wake, so the woken step already finds its new index.
  m_TaskIndex.store(step);
  Schedule();
}

void CATTask::End(Step end) {
  Install(end);
  Schedule();
}

// PrepareCommand sets the budget to 0, so an operation gets retries only if it grants them
// afterwards; with 2 the third call returns false and the recorded error stands.
bool CATTask::PrepareRetry() {
  if (m_RetryBudget == 0) return false;
  --m_RetryBudget;
  // Must be saved before ProcessRetry is installed over it.
  m_SavedProcess = Installed();
  {
    CMonitorLock lock(*this);
    ClearRecord(m_Error);
  }
  m_TaskIndex.store(1);
  EmptyAnswers();
  m_CommContext.SetStatus(0);
  Install(&CATTask::ProcessRetry);
  Schedule();
  return true;
}

// Runs twice for one retry. Index 1 sends a plain AT, and index 2 puts the saved step back at
// index 1, so the operation starts over from its beginning. The outcome of the AT is not looked
// at: if the phone is still silent, the repeated command will show it.
void CATTask::ProcessRetry() {
  const std::string ctx = get_LogContext();
  if (m_TaskIndex.load() == 1) {
    kvcomml::KvcLog(kvcomml::kSevInfo, kvcomml::kLogAtAnal, ctx.c_str(), "CATTask::ProcessRetry [%X] - send AT ",
                    m_SavedProcess != nullptr ? 1u : 0u);
    const int queued = BeginNamedCommand(m_CommContext, m_Processors, kvcomml::Procedure_At);
    // Set after queueing without a race, because the next pass runs on this same thread once this
    // step has returned.
    m_TaskIndex.store(2);
    // No exchange will signal a tree that was not queued.
    if (queued != NamedCommand_Queued) Schedule();
    return;
  }
  kvcomml::KvcLog(kvcomml::kSevInfo, kvcomml::kLogAtAnal, ctx.c_str(),
                  "CATTask::ProcessRetry [%X] - reset CallContext and retry the last erronous cmd.",
                  m_SavedProcess != nullptr ? 1u : 0u);
  {
    CMonitorLock lock(*this);
    ClearRecord(m_Error);
  }
  m_TaskIndex.store(1);
  EmptyAnswers();
  m_CommContext.SetStatus(0);
  Install(m_SavedProcess);
  Schedule();
}

// Returns 1 for text that is UTF-8 already and 0, with the text unchanged, without a driver or
// converter. Otherwise the text is replaced by the converter's output and its result is passed on.
int CATTask::ConvertPhoneText(std::string& text) {
  // The driver's encoding: 100 is UTF-8 already; otherwise its converter
  // (none: the text stays).
  kvcomml::CPhoneDriver* driver = m_Channel != nullptr && m_Channel->HasDevice() ? m_Channel->get_Driver() : nullptr;
  if (driver == nullptr) return 0;
  const std::uint32_t code = driver->GetTextEncoding();
  if (code == 100) return 1;
  const System::Text::Utf8Converter* converter = kvcomml::SelectConverter(driver, code);
  if (converter == nullptr) return 0;
  std::string converted;
  const int result = converter->StrToUtf8(text, converted);
  text = std::move(converted);
  return result;
}

// Gives the form of the AT+CCLK clock, with the zone in quarters of an hour. The bias counts from
// local time to UTC, so its sign is turned: -120 gives "+08" and 210 gives "-14".
std::string CATTask::ClockText(const plat::SystemTime& local, std::int32_t biasMinutes) {
  const std::int32_t offset = -biasMinutes;
  const std::int32_t magnitude = offset < 0 ? -offset : offset;
  // Rounds to the nearest quarter on the magnitude, so both signs round alike: 127 minutes give 8
  // and 128 give 9.
  std::int32_t quarters = magnitude / 15 + (magnitude % 15 >= 8 ? 1 : 0);
  if (offset < 0) quarters = -quarters;
  char text[256];
  const auto year = static_cast<unsigned>(local.year % 100);
  if (quarters >= 0) {
    std::snprintf(text, sizeof text, "%02u/%02u/%02u,%02u:%02u:%02u+%02d", year, static_cast<unsigned>(local.month),
                  static_cast<unsigned>(local.day), static_cast<unsigned>(local.hour), static_cast<unsigned>(local.minute),
                  static_cast<unsigned>(local.second), quarters);
  } else {
    // The minus sign counts in the width of three, so -8 prints as "-08". An offset that rounds to
    // zero takes the other branch and prints "+00".
    std::snprintf(text, sizeof text, "%02u/%02u/%02u,%02u:%02u:%02u%03d", year, static_cast<unsigned>(local.month),
                  static_cast<unsigned>(local.day), static_cast<unsigned>(local.hour), static_cast<unsigned>(local.minute),
                  static_cast<unsigned>(local.second), quarters);
  }
  return text;
}

std::string CATTask::CurrentClockText() {
  // One moment for both: the local time and the offset in force then.
  const plat::FileTime now = plat::FileTimeNow();
  const std::optional<plat::FileTime> local = plat::UtcToLocal(now);
  // Stands in when one of the conversions below yields nothing, at the price of a second reading
  // of the clock.
  plat::SystemTime time = plat::LocalNow();
  if (local) {
    if (const std::optional<plat::SystemTime> converted = plat::ToSystemTime(*local)) time = *converted;
  }
  return ClockText(time, plat::BiasAt(now));
}

}  // namespace DeviceManagment
