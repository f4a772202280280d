/*
 * Reads the phone's state on a worker thread and hands it to other threads. Worker waits for a
 * trigger, BeginReading claims the idle event, and ReadGSMInfo lets ReadPhone fill local objects
 * with the poll lock free, so the getters do not wait for the phone. The results are stored in one
 * locked step and announced by a posted message; GetGSMInfo then copies the snapshot and GetList
 * takes the user data.
 */
#include "phonemanager/access/threads/BackGSMInfo.h"

#include "phonemanager/access/device/IMainFrame.h"
#include "phonemanager/access/device/PhoneDevice.h"
#include "phonemanager/access/identify/DeviceIdentifier.h"
#include "phonemanager/access/transport/SerialChannel.h"
#include "platform/messages/Messages.h"
#include "platform/sync/Wait.h"

namespace dravinsel {
namespace {

constexpr std::uint32_t kThreadStart = 10004;
constexpr std::uint32_t kThreadEnd = 10005;
constexpr const char* kWorkerName = "CBackGSMInfo::WorkerThread";

std::string BackGSMInfoCut(std::string_view text, std::size_t max) { return std::string(text.substr(0, max)); }

// Copies the blocks, because ReadPhone frees the model's lists right afterwards. Entries without a
// block are left out.
void AppendItems(const UserDataList* source, PolledMessageList& target) {
  if (source == nullptr) return;
  for (const UserDataEntry& entry : *source) {
    if (!entry.block) continue;
    target.push_back({std::make_unique<EmsUserData>(*entry.block), entry.index, entry.hasHeader});
  }
}

// Appends instead of replacing, so items nobody has fetched yet survive the next reading: 2
// waiting and 3 new give 5.
void MoveItems(PolledMessageList& from, PolledMessageList& to) {
  for (MessageListItem& item : from) to.push_back(std::move(item));
  from.clear();
}

}  // namespace

// The first cookie is 1, which leaves 0 to the message that announces the start of a reading. The
// ring thread draws from the same counter, so the two kinds of thread never share a number.
plat::LParam NextThreadCookie() noexcept {
  static std::atomic<plat::LParam> next{0};
  return ++next;
}

CBackGSMInfo::CBackGSMInfo(nuvgprs::CLogClient* log, IMainFrame* frame, plat::WindowHandle notify,
                           plat::MessageId message, std::uint32_t periodMs, const CNUVLine& line,
                           CPhoneDevice* device, std::string_view manufacturer, std::string_view model)
    : frame_(frame),
      log_(log),
      device_(device),
      notify_(notify),
      message_(message),
      cookie_(NextThreadCookie()),
      period_(periodMs),
      line_(line) {
  snapshot_.manufacturer = BackGSMInfoCut(manufacturer, GSMInfoSnapshot::kNameMax);
  snapshot_.model = BackGSMInfoCut(model, GSMInfoSnapshot::kNameMax);
  // Started last, since the worker reads the names set above. After a failed start Terminate has
  // nothing to join.
  if (!thread_.Start([this] { return Worker(); }, "poll thread")) {
    nuvgprs::LogTrace(log_, 'E', 1, "CBackGSMInfo: the thread could not be started");
  }
}

CBackGSMInfo::~CBackGSMInfo() { Terminate(); }

void CBackGSMInfo::Terminate() {
  // Only the first call does the work; the destructor's call after an explicit Terminate returns
  // here.
  if (terminated_.exchange(true)) return;
  nuvgprs::LogTrace(log_, 'T', 1, "CBackGSMInfo::Terminate");
  // Manual-reset, so it stays set and ends both waits in Worker, also that of a suspended thread.
  terminate_.Set();
  thread_.RequestStop();
  if (!thread_.Started()) return;
  if (thread_.Join(kTerminateGraceMs)) return;
  // A reading still waits for the phone; the port's time-outs end it.
  nuvgprs::LogTrace(log_, 'W', 1, "CBackGSMInfo::Terminate : the thread has not ended, waiting");
  (void)thread_.Join(plat::kInfinite);
}

void CBackGSMInfo::Suspend() {
  nuvgprs::LogTrace(log_, 'T', 1, "CBackGSMInfo::Suspend");
  // Without the lock, the run event could be cleared between BeginReading's test and its reset of
  // the idle event, and WaitIdle would return just as a reading starts.
  std::lock_guard guard(lock_);
  run_.Reset();
}

void CBackGSMInfo::Release() {
  nuvgprs::LogTrace(log_, 'T', 1, "CBackGSMInfo::Release");
  // A worker that took its trigger while suspended goes on from there, so a reading can follow at
  // once.
  run_.Set();
}

// On the worker itself, during a reading, this can only time out, because that same thread sets
// the event.
bool CBackGSMInfo::WaitIdle(std::uint32_t timeoutMs) {
  return plat::WaitOne(idle_, timeoutMs) == plat::kWaitObject0;
}

std::uint32_t CBackGSMInfo::SetNewFreq(std::uint32_t periodMs) {
  std::uint32_t previous = 0;
  {
    std::lock_guard guard(lock_);
    previous = period_;
    period_ = periodMs;
  }
  // Wakes a worker that still waits with the old period; with an infinite one it would otherwise
  // not notice the change.
  periodChanged_.Set();
  nuvgprs::LogTrace(log_, 'T', 1, "CBackGSMInfo::SetNewFreq : %lu -> %lu ms", previous, periodMs);
  return previous;
}

std::uint32_t CBackGSMInfo::period() const {
  std::lock_guard guard(lock_);
  return period_;
}

int CBackGSMInfo::ReadNow() {
  if (!run_.IsSet()) return 0;
  // Auto-reset: several requests made before the worker wakes give one reading.
  readNow_.Set();
  return 1;
}

int CBackGSMInfo::GetGSMInfo(GSMInfoSnapshot* out) const {
  std::lock_guard guard(lock_);
  if (valid_ && out != nullptr) *out = snapshot_;
  return valid_ ? 1 : 0;
}

std::uint32_t CBackGSMInfo::SetDTESpeed(std::uint32_t speed) {
  std::lock_guard guard(lock_);
  const std::uint32_t previous = speedOverride_;
  speedOverride_ = speed;
  return previous;
}

void CBackGSMInfo::SetPort(std::uint32_t port) {
  std::lock_guard guard(lock_);
  line_.SetPort(port);
}

PolledMessageList CBackGSMInfo::GetList(int n) {
  PolledMessageList taken;
  if (n != 1 && n != 2) return taken;
  std::lock_guard guard(lock_);
  taken.swap(lists_[n - 1]);
  return taken;
}

void CBackGSMInfo::ClearList(int n) {
  std::lock_guard guard(lock_);
  if (n == 1 || n == -1) lists_[0].clear();
  if (n == 2 || n == -1) lists_[1].clear();
}

void CBackGSMInfo::FreeGSMInfo(GSMInfoSnapshot& info) { info.entries.clear(); }

std::uint32_t CBackGSMInfo::Worker() {
  nuvgprs::LogTraceRes(log_, 'T', 1, kThreadStart, kWorkerName, plat::CurrentThreadId());
  for (;;) {
    const std::uint32_t wait = period();
    const plat::WaitResult trigger = plat::WaitAny({&terminate_, &periodChanged_, &readNow_}, wait);
    // Starts the wait again with the new period, without a reading.
    if (trigger == plat::kWaitObject0 + 1) continue;
    // Terminate, read-now or the period: a suspended thread rests here.
    if (plat::WaitAny({&terminate_, &run_}, plat::kInfinite) != plat::kWaitObject0 + 1) break;
    // The trigger is dropped, not postponed: the next reading needs another period or ReadNow.
    if (frame_ != nullptr && frame_->IsCallWindowOpen()) continue;
    if (!BeginReading()) continue;
    ReadGSMInfo();
  }
  nuvgprs::LogTraceRes(log_, 'T', 1, kThreadEnd, kWorkerName, plat::CurrentThreadId());
  return 0;
}

bool CBackGSMInfo::BeginReading() {
  std::lock_guard guard(lock_);
  // Tested again because Suspend may have come after the worker's wait on the run event.
  if (!run_.IsSet()) return false;
  idle_.Reset();
  return true;
}

void CBackGSMInfo::ReadGSMInfo() {
  nuvgprs::LogTrace(log_, 'T', 1, "CBackGSMInfo::ReadGSMInfo");
  Post(0, 0);
  GSMInfoSnapshot work;
  {
    std::lock_guard guard(lock_);
    // Until the new results are stored, GetGSMInfo gives the previous values with an empty message
    // list.
    snapshot_.entries.clear();
    // The whole snapshot is replaced below, so the names must be carried over.
    work.manufacturer = snapshot_.manufacturer;
    work.model = snapshot_.model;
  }
  PolledMessageList sim;
  PolledMessageList phone;
  bool valid = false;
  if (device_ != nullptr && device_->GetTransport() != nullptr) {
    ReadPhone(work, sim, phone);
    valid = true;
  }
  {
    std::lock_guard guard(lock_);
    snapshot_ = std::move(work);
    valid_ = valid;
    MoveItems(sim, lists_[0]);
    MoveItems(phone, lists_[1]);
  }
  // Posted after the results are stored, so the receiver finds them, and before the idle event, so
  // WaitIdle returns with the message already posted.
  Post(valid ? 1 : 0, cookie_);
  idle_.Set();
}

void CBackGSMInfo::ReadPhone(GSMInfoSnapshot& work, PolledMessageList& sim, PolledMessageList& phone) {
  IPortChannel* transport = device_->GetTransport();
  std::uint32_t speed = 0;
  bool comLine = false;
  {
    std::lock_guard guard(lock_);
    comLine = line_.devType() == nuvline::kTypeCom;
    // An override of 9600 wins over a line speed of 115200; an override of 0 leaves 115200.
    speed = speedOverride_ != 0 ? speedOverride_ : line_.dteSpeed();
  }
  if (comLine && transport->IsSerial() != 0 && speed != 0) {
    if (auto* serial = dynamic_cast<CSerialChannel*>(transport)) (void)serial->SetSpeed(speed);
  }
  CDeviceIdentifier identifier(transport);
  GSM_Generic* model = identifier.CreateDeviceForModel(work.manufacturer, work.model);
  (void)model->Execute("E0", true);
  (void)model->GetSignal(&work.signal, &work.service);
  (void)model->GetOperator(&work.operatorName, GSMInfoSnapshot::kOperatorMax + 1);
  (void)model->GetBatteryLevel(&work.battery);
  const int listed = model->ListAllMessages(work.entries, 0, &work.simCount, &work.phoneCount);
  // Results 1 and 0 are both accepted. After any other, records already gathered are dropped so
  // that the second listing cannot double them.
  if (listed != 1 && listed != 0) {
    work.entries.clear();
    (void)model->ListAllMessages(work.entries, 4, &work.simCount, &work.phoneCount);
  }
  AppendItems(model->GetUserDataList(1), sim);
  AppendItems(model->GetUserDataList(2), phone);
  model->FreeUserDataList(-1);
}

void CBackGSMInfo::Post(plat::WParam w, plat::LParam l) const {
  if (!notify_) return;
  (void)plat::PostMessage(notify_, message_, w, l);
}

}  // namespace dravinsel
