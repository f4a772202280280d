#pragma once
// CBackGSMInfo: the poll thread of a connected real phone. On request
// (ReadNow) or every period it reads a snapshot of the phone's state -
// signal, operator, battery, the unread messages and their raw user data -
// through a short-lived model object of its own on the device's transport,
// and tells the main frame by posting a window message:
//
//   WM_USER+1000, wParam 0, lParam 0            a reading begins
//   WM_USER+1000, wParam valid, lParam cookie   a reading ended
//
// The cookie is the object's Cookie(), a number never reused in the
// process, not its address: a message still queued after the object is
// gone names nothing, and the frame takes the results only from the poll
// thread whose Cookie() matches (GetGSMInfo, GetList).
//
//   CBackGSMInfo poll(log, frame, hwnd, kPollMessage, plat::kInfinite, line, device, maker, model);
//   poll.ReadNow();                       // 0 while suspended
//   ... on WM_USER+1000 with a cookie:
//   GSMInfoSnapshot info;
//   if (poll.Cookie() == lParam && poll.GetGSMInfo(&info)) ...
//   PolledMessageList sim = poll.GetList(1);    // the items are the caller's now
//   poll.ClearList(-1);
//
// States: running (waiting for a trigger), reading (idle event clear),
// suspended (run event clear), terminated. A suspended thread does not read,
// even on ReadNow (which then answers 0); nor does it while the main frame
// has a call window open. Suspend followed by a wait for the idle event
// (WaitIdle) guarantees that no reading is in progress and none starts: the
// check of the run event and the start of a reading are one step under the
// poll lock.
//
// Failure modes: without a device object or transport a reading completes
// with valid 0. Values the phone does not give stay as the model's readers
// preset them (battery -1). A listing of unread messages that fails is
// repeated for all messages.
//
// Threads: every operation may be called from any thread. The worker is a
// plat::Thread stopped cooperatively: Terminate sets the terminate event and
// joins; a reading in progress ends with the port's bounded time-outs, and a
// thread that has not ended after 15000 ms is traced and joined again -
// never killed. The device object must outlive the thread object.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "connect/app/tracelog/LogClient.h"
#include "phonemanager/access/connection/NUVLine.h"
#include "phonemanager/access/text/EmsUserData.h"
#include "phonemanager/access/text/RawMessageRecord.h"
#include "platform/messages/MessageTypes.h"
#include "platform/sync/Event.h"
#include "platform/sync/Thread.h"

namespace dravinsel {

class CPhoneDevice;
class IMainFrame;

// The state of the phone as one reading saw it.
struct GSMInfoSnapshot {
  static constexpr std::size_t kNameMax = 127;
  static constexpr std::size_t kOperatorMax = 63;

  std::string manufacturer;   // the identified maker, given at construction
  std::string model;
  int signal = -1;            // level 0 to 5 of GetSignal
  int service = -1;           // its service flag
  std::string operatorName;
  int battery = -1;           // -1 when the phone gives none
  int simCount = -1;          // messages listed in the SIM memory (-1 not read)
  int phoneCount = -1;        // and in the phone memory
  std::vector<RawMessageRecord> entries;  // the messages listed (unread ones first asked)
};

// One message's raw user data, for the frame's new-message handling.
struct MessageListItem {
  std::unique_ptr<EmsUserData> block;
  int index = 0;
  bool hasHeader = false;
};
using PolledMessageList = std::vector<MessageListItem>;

class CBackGSMInfo {
 public:
  // The frame's message (WM_USER + 1000).
  static constexpr plat::MessageId kDefaultMessage = 0x0400 + 1000;
  static constexpr std::uint32_t kTerminateGraceMs = 15000;

  // `frame` (the call-window test) and `device` may be null and are not
  // owned; manufacturer and model are kept to 127 characters. Starts the
  // worker at once.
  CBackGSMInfo(nuvgprs::CLogClient* log, IMainFrame* frame, plat::WindowHandle notify, plat::MessageId message,
               std::uint32_t periodMs, const CNUVLine& line, CPhoneDevice* device, std::string_view manufacturer,
               std::string_view model);
  ~CBackGSMInfo();
  CBackGSMInfo(const CBackGSMInfo&) = delete;
  CBackGSMInfo& operator=(const CBackGSMInfo&) = delete;

  void Terminate();
  void Suspend();
  void Release();
  // Waits until no reading is in progress; false when `timeoutMs` passed first.
  bool WaitIdle(std::uint32_t timeoutMs);
  // The previous period; plat::kInfinite (-1) means no periodic reading.
  std::uint32_t SetNewFreq(std::uint32_t periodMs);
  // 0 when suspended (nothing happens), else 1: a reading follows.
  int ReadNow();
  // The snapshot-valid flag; the last snapshot into `out` when it is valid.
  int GetGSMInfo(GSMInfoSnapshot* out) const;
  // The previous override; 0 uses the line's DevDTESpeed.
  std::uint32_t SetDTESpeed(std::uint32_t speed);
  void SetPort(std::uint32_t port);
  // The items gathered for list 1 (SIM) or 2 (phone), handed over under the
  // poll lock, so that a reading that starts meanwhile cannot change what
  // the caller holds: the thread's list is empty afterwards. Empty for
  // other numbers.
  PolledMessageList GetList(int n);
  // Drops the items of list 1, 2, or both (-1).
  void ClearList(int n);
  static void FreeGSMInfo(GSMInfoSnapshot& info);

  [[nodiscard]] plat::LParam Cookie() const noexcept { return cookie_; }
  [[nodiscard]] plat::Event& runEvent() noexcept { return run_; }
  [[nodiscard]] plat::Event& idleEvent() noexcept { return idle_; }
  [[nodiscard]] bool IsRunning() const { return run_.IsSet(); }
  [[nodiscard]] std::uint32_t period() const;
  // Whether the caller runs on the worker (during one of its readings).
  [[nodiscard]] bool IsWorkerThread() const { return thread_.id() == plat::CurrentThreadId(); }

 private:
  std::uint32_t Worker();
  // Clears the idle event when the thread is not suspended; false otherwise.
  bool BeginReading();
  void ReadGSMInfo();
  void ReadPhone(GSMInfoSnapshot& work, PolledMessageList& sim, PolledMessageList& phone);
  void Post(plat::WParam w, plat::LParam l) const;

  mutable std::mutex lock_;  // period, speed override, line, snapshot, valid flag, lists
  IMainFrame* frame_;
  nuvgprs::CLogClient* log_;
  CPhoneDevice* device_;
  const plat::WindowHandle notify_;
  const plat::MessageId message_;
  const plat::LParam cookie_;
  plat::Event run_{plat::EventReset::Manual, true};
  plat::Event terminate_{plat::EventReset::Manual, false};
  plat::Event idle_{plat::EventReset::Manual, true};
  plat::Event periodChanged_{plat::EventReset::Auto, false};
  plat::Event readNow_{plat::EventReset::Auto, false};
  PolledMessageList lists_[2];
  std::uint32_t period_;
  CNUVLine line_;
  bool valid_ = false;
  GSMInfoSnapshot snapshot_;
  std::uint32_t speedOverride_ = 0;
  plat::Thread thread_;
  std::atomic<bool> terminated_{false};
};

// The next number of the process's thread cookies (never 0).
[[nodiscard]] plat::LParam NextThreadCookie() noexcept;

}  // namespace dravinsel
