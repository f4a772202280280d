/*
 * Runs a phone synchronisation over a list of categories and shows its progress in a modeless
 * dialog. A worker thread reserves a channel and begins the first category; the cache then
 * delivers events through a route to OnSyncEvent, which queues copies and posts to a helper
 * window. That window's procedure drains the queue on the user-interface thread, where the rows,
 * the progress and the questions are handled and answers go back with Resume. When a category is
 * done the next one begins on the same channel, until a result is shown and the dialog is closed.
 * The queue, repository, channel, route and synchronisation reference are shared between threads
 * under m_Lock.
 */
#include "kvshx/shell/sync/SynchroDlg.h"

#include <QApplication>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QTabBar>
#include <QTreeWidget>
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <utility>

#include "cache/kvsyncl/SyncCodes.h"
#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/Device.h"
#include "kvshx/shell/DeviceUpdater.h"
#include "kvshx/shell/LibraryStack.h"
#include "kvshx/shell/ShellMessages.h"
#include "kvshx/shell/ShellTrace.h"
#include "kvshx/shell/window/SmallDialogs.h"
#include "platform/clock/Clock.h"
#include "platform/image/Bitmap.h"
#include "platform/messages/Messages.h"
#include "platform/sync/Wait.h"
#include "platform/text/Format.h"
#include "platform/text/Unicode.h"
#include "platform/ui/Beep.h"
#include "platform/ui/DeviceContext.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/MessageBox.h"

namespace kvshx {

using namespace kvcache;  // the synchroniser's event codes and answers

namespace {

constexpr char kSynchroHelperClass[] = "SynchroDlgHelper_NSClass";
// The worker and the delivery thread do not touch the dialog; they post these messages to the
// helper window, so that the work they ask for runs in HelperProc.
constexpr plat::MessageId kMsgWaitOpen = 0x8411;
constexpr plat::MessageId kMsgWaitProgress = 0x8412;
constexpr plat::MessageId kMsgWorkerDone = 0x8413;
constexpr plat::MessageId kMsgEvents = 0x8414;
constexpr plat::MessageId kMsgDeviceLost = 0x8415;
// The three timers belong to the helper window, not to the dialog. The first repeats while the
// dialog is up; the other two are killed at their first tick, which makes them one-shot.
constexpr std::uintptr_t kTimerAnimation = 1;
constexpr std::uintptr_t kTimerNextCategory = 2;
constexpr std::uintptr_t kTimerFrame = 3;
constexpr std::uint32_t kSyncIconFailure = 608, kSyncIconSuccess = 609;
constexpr int kSyncResultIconSide = 16;
constexpr std::uint32_t kSettingNoArchive = 0;
// The last position of the wait dialog's bar. Elapsed time is scaled to 0..500 and any end of the
// channel search jumps to 500.
constexpr int kWaitEnd = 500;
// The phone's name, in the banner right of the logo.
constexpr std::int32_t kSyncNameLeft = 70, kSyncNameTop = 14, kSyncNameWidth = 556, kSyncNameHeight = 32;
constexpr std::int32_t kSyncNameBold = plat::ui::kFontStyleBold;
// Milliseconds for one step of the wait bar: at 240 ms a step, 12000 ms of waiting put the bar at
// 50 of 500.
constexpr std::uint32_t kWaitMsPerStep = kSyncChannelBudgetMs / kWaitEnd;  // 240

std::u16string SyncString(const CAppDatas& context, std::uint32_t id) { return context.LoadString(id); }

std::string SyncUtf8(std::u16string_view text) { return plat::WideToUtf8(text); }

// A text of an event: up to its NUL within the first 128 bytes, empty without one.
std::u16string EventText(std::uintptr_t pointer) {
  // The pointer arrives as an integer argument of the event. At most 127 bytes are converted; a
  // text without a NUL in reach is dropped whole, because cutting it could split a multi-byte
  // character.
  const char* text = reinterpret_cast<const char*>(pointer);
  if (text == nullptr) return {};
  const void* end = std::memchr(text, '\0', 128);
  if (end == nullptr) return {};
  return plat::Utf8ToWide(std::string_view(text, std::size_t(static_cast<const char*>(end) - text)));
}

// Scales the three 8-bit channels one by one, drops fractions and stops at 255, so that a bright
// channel does not spill into its neighbour: 200 by 0.75 gives 150, 200 by 1.4 would give 280 and
// gives 255. The top byte of the result is 0.
plat::ui::Color ScaleColor(plat::ui::Color color, double factor) {
  auto part = [&](int shift) {
    const double value = double((color >> shift) & 0xFF) * factor;
    return std::uint32_t(std::min(255.0, value)) << shift;
  };
  return part(0) | part(8) | part(16);
}

// The lowest byte is red, the next green, the third blue.
QColor QtColor(plat::ui::Color color) { return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF)); }

// The sinks the routes name; each lives as long as the process, since a
// delivery may still hold one after its dialog went.
std::mutex& SinkListLock() {
  // A function's static is made at its first use, by one thread only, so the lock exists for the
  // first dialog whatever the order of other initialisations.
  static std::mutex lock;
  return lock;
}

}  // namespace

// One event of the synchroniser as the user-interface thread handles it.
struct CSynchroDlg::Event {
  // The code decides which fields OnSyncEvent fills: progress over objects sets name, objectId, n2
  // and n3; the start and end of one object set n1 and objectId; a failure sets error and
  // phoneFlag. The others keep their defaults.
  std::uint32_t code = 0;
  // Copies, not pointers: the sender's buffers need not last once its delivery has returned, while
  // the event may still be in the queue.
  std::u16string name, objectId;
  std::uint32_t n1 = 0, n2 = 0, n3 = 0;
  KvsErrorRecord error{};
  std::uint32_t phoneFlag = 0;
  // True when the delivery thread stays blocked on `answered` until the event has been handled.
  bool awaitsAnswer = false;
  // Manual reset, so it stays set: the waiter is released even when the event was set before the
  // wait began, and setting it twice does no harm.
  plat::Event answered{plat::EventReset::Manual};
};

// Stands between an event route and the dialog. The route holds the sink, whose dialog pointer
// becomes null when the dialog goes; busy counts the deliveries now using that pointer, and idle
// tells the destructor that one has ended. The lock guards both dialog and busy.
struct CSynchroDlg::Sink {
  std::mutex lock;
  std::condition_variable idle;
  CSynchroDlg* dialog = nullptr;
  int busy = 0;
};

namespace {
// Keeps each sink as a void pointer with its own deleter, so that this function need not name the
// nested type. Entries are added by the constructor and stay until the list itself is destroyed.
// Call it with SinkListLock held.
std::vector<std::unique_ptr<void, void (*)(void*)>>& SinkList() {
  static std::vector<std::unique_ptr<void, void (*)(void*)>> sinks;
  return sinks;
}
}  // namespace

// The tab control's own painting: each tab filled lighter (selected) or
// darker than the dialog's colour, with a gradient on deep displays.
class CSynchroDlg::TabBar : public QTabBar {
 public:
  TabBar(QWidget* parent, CSynchroDlg& owner) : QTabBar(parent), owner_(owner) {
    // No base line is drawn under the tabs, and the tabs keep their own width instead of
    // stretching over the bar.
    setDrawBase(false);
    setExpanding(false);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const plat::ui::Color base = kNSDialogBackground;
    // Below 16 bits per pixel the tab gets one flat colour instead of the gradient.
    const bool deep = depth() >= 16;
    for (int i = 0; i < count(); ++i) {
      // The right column and the bottom row of pixels are left out, so that neighbouring tabs stay
      // apart.
      const QRect rect = tabRect(i).adjusted(0, 0, -1, -1);
      const bool selected = i == currentIndex();
      const plat::ui::Color fill = ScaleColor(base, selected ? 1.4 : 0.9);
      if (deep) {
        // The selected tab fades into the dialog's own colour and so seems to join the page below
        // it; the others fade to a darker tone.
        const plat::ui::Color to = selected ? base : ScaleColor(base, 0.7);
        // Bands of two pixels from the tab's colour down to the end colour.
        const int bands = std::max(1, rect.height() / 2);
        // A rectangle 22 pixels high gives 11 bands, with t going 0, 0.1, 0.2 up to 1. With a
        // single band t is set to 0, as the division by bands - 1 would be one by zero.
        for (int band = 0; band < bands; ++band) {
          const double t = bands > 1 ? double(band) / double(bands - 1) : 0.0;
          const QColor a = QtColor(fill), b = QtColor(to);
          const QColor c(int(a.red() + (b.red() - a.red()) * t), int(a.green() + (b.green() - a.green()) * t),
                         int(a.blue() + (b.blue() - a.blue()) * t));
          painter.fillRect(QRect(rect.left(), rect.top() + band * 2, rect.width(), 2), c);
        }
      } else {
        painter.fillRect(rect, QtColor(fill));
      }
      // A lighter line at the top and left and a darker one at the right, both derived from the
      // tab's own fill, make it look raised.
      painter.setPen(QtColor(ScaleColor(fill, 1.5)));
      painter.drawLine(rect.topLeft(), rect.topRight());
      painter.drawLine(rect.topLeft(), rect.bottomLeft());
      painter.setPen(QtColor(ScaleColor(fill, 0.75)));
      painter.drawLine(rect.topRight(), rect.bottomRight());
      painter.setPen(Qt::black);
      painter.drawText(rect, Qt::AlignCenter, tabText(i));
    }
    (void)owner_;
  }

 private:
  CSynchroDlg& owner_;
};

// Makes the sink that event routes will name and the helper window that other threads post to; the
// dialog itself comes only with OpenDialog. The three pictures are kept as plain pointers and not
// freed here, so they must outlive this object; each may be null, and Paint then leaves it out.
CSynchroDlg::CSynchroDlg(CAppDatas& context, const plat::Bitmap* background, const plat::Bitmap* banner,
                         const plat::Bitmap* logo)
    : m_Context(context), m_pBackground(background), m_pBanner(banner), m_pLogo(logo),
      m_hBrush(NSCreateSolidBrush(kNSDialogBackground)) {
  auto sink = std::make_unique<Sink>();
  sink->dialog = this;
  m_pSink = sink.get();
  {
    std::lock_guard<std::mutex> hold(SinkListLock());
    SinkList().emplace_back(sink.release(), [](void* p) { delete static_cast<Sink*>(p); });
  }
  (void)plat::RegisterClass(plat::WindowClass{kSynchroHelperClass, &CSynchroDlg::HelperProc, false});
  m_hHelper = plat::CreateWindow(kSynchroHelperClass);
  // Ties the window to this object. As long as the user data is null, HelperProc passes messages
  // to the default procedure.
  if (m_hHelper) (void)plat::SetWindowUserData(m_hHelper, reinterpret_cast<plat::LParam>(this));
}

CSynchroDlg::~CSynchroDlg() {
  // An exception leaving a destructor would end the process, so whatever is thrown below is logged
  // and goes no further.
  try {
    // Deliveries stop reaching this object; one waiting for an answer is answered Abort.
    {
      // The order of the steps matters: deliveries are cut off first, then the channel and the
      // synchronisation are ended and the worker is stopped, and only then do the windows go whose
      // messages reach this object.
      std::unique_lock<std::mutex> hold(m_pSink->lock);
      m_pSink->dialog = nullptr;
      {
        // Taken inside the sink's lock. OnSyncEvent never holds the two together, so this nesting
        // does not conflict with it.
        std::lock_guard<std::mutex> events(m_Lock);
        for (const std::shared_ptr<Event>& event : m_Events) event->answered.Set();
      }
      // The wait gives up the sink's lock while it sleeps, which the deliveries need to lower
      // busy. Until the count is 0 one of them may still be using m_Lock or m_Events.
      m_pSink->idle.wait(hold, [&] { return m_pSink->busy == 0; });
    }
    ReleaseAndEnd();
    StopWorker();
    // False: the views are not asked to reload their lists when the object itself goes.
    if (m_hWnd) DoOnClose(false);
    // Now, not soon: the window must not outlive the object its messages reach.
    (void)DestroyWindowNow();
    m_pWaitDlg.reset();
    if (m_hHelper) {
      (void)plat::KillTimer(m_hHelper, kTimerAnimation);
      (void)plat::KillTimer(m_hHelper, kTimerNextCategory);
      (void)plat::KillTimer(m_hHelper, kTimerFrame);
      (void)plat::SetWindowUserData(m_hHelper, 0);
      (void)plat::DestroyWindow(m_hHelper);
    }
    std::lock_guard<std::mutex> hold(m_Lock);
    m_pRepository.reset();
    m_Events.clear();
  } catch (...) {
    LogError("CSynchroDlg::~CSynchroDlg - an unexpected error occurs.");
  }
}

// --- start and the worker ------------------------------------------------------------

bool CSynchroDlg::StartSynchronization(std::u16string_view screenName, const std::uint32_t* categories,
                                       std::uint32_t count) {
  // True means only that the worker has started; whether the synchronisation could begin comes
  // later with kMsgWorkerDone. False comes back for an empty list, while another run is active,
  // and when the thread cannot start.
  if (count == 0 || categories == nullptr) return false;
  if (m_bActive.load()) {
    LogWarning("CSynchroDlg::StartSynchronization - a synchronisation is already under way.");
    return false;
  }
  // Copied, since the worker and later categories read the list after this call has returned.
  m_Categories.assign(categories, categories + count);
  // A longer name is cut to 259 characters.
  m_szScreenName = std::u16string(screenName.substr(0, 259));
  m_nCategoryIndex = 0;
  m_CategoryStarts.clear();
  m_bFinished = m_bSucceeded = false;
  {
    // m_szLostName is a second copy of the name, read under the lock by OnDeviceLost, which may
    // run on another thread. Events and the lost mark of an earlier run are dropped with it.
    std::lock_guard<std::mutex> hold(m_Lock);
    m_bLost = false;
    m_szLostName = m_szScreenName;
    m_Events.clear();
  }
  // A signal left from an earlier run would end the wait for a channel in its first round.
  m_AbortEvent.Reset();
  // StopWorker takes the same monitor, so making the thread and destroying it exclude each other.
  System::Threading::CMonitorLock lock(m_ThreadMonitor);
  m_pThread = std::make_unique<System::Threading::CComThread>(this);
  m_pThread->SetName("UI_SYNCHRO");
  // Set before the thread runs, because OnDeviceLost ignores a loss while the object is inactive;
  // a phone lost during the worker's first steps must count. A failed start takes it back.
  m_bActive = true;
  if (!m_pThread->Start()) {
    m_pThread.reset();
    m_bActive = false;
    LogError("CSynchroDlg::StartSynchronization - the worker thread cannot start.");
    return false;
  }
  return true;
}

// The worker thread's body. Exceptions are caught here so that kMsgWorkerDone is posted in each
// case; without that message the wait dialog would stay open and the run would stay active.
void CSynchroDlg::Run() {
  m_bRunning = true;
  bool started = false;
  try {
    started = ProcessSynchronization();
  } catch (...) {
    LogError("CSynchroDlg::ProcessSynchronization - an unexpected error occurs.");
  }
  LogVerbose("End CSynchroDlg::ProcessSynchronization (CodeRed=%s)", started ? "True" : "False");
  // Posted and not called, because OnWorkerDone destroys the thread object and that waits for this
  // method to end.
  PostToUi(kMsgWorkerDone, started ? 1 : 0);
  m_bRunning = false;
}

// Only asks for the end and does not wait: the signal breaks ReserveChannel's pause. True means
// that Run was already over.
bool CSynchroDlg::Abort() {
  m_AbortEvent.Set();
  return !m_bRunning.load();
}

// Posting returns at once, so a thread is not held up while the user-interface thread is busy.
// Without a helper window the message is dropped.
void CSynchroDlg::PostToUi(plat::MessageId message, plat::WParam wParam) {
  if (m_hHelper) (void)plat::PostMessage(m_hHelper, message, wParam, 0);
}

// Runs on the worker: finds the phone and its repository, reserves a channel and begins the first
// category. True means that this category has begun, not that it is done; its events go on after
// the worker has ended.
bool CSynchroDlg::ProcessSynchronization() {
  PostToUi(kMsgWaitOpen);
  plat::Sleep(100);
  CDeviceUpdater* updater = m_Context.GetDeviceUpdater();
  CDevice* device = updater != nullptr ? updater->GetDeviceByScreenName(m_szScreenName) : nullptr;
  const std::uint32_t session = m_Context.get_Session();
  const std::uint32_t deviceRef = device != nullptr ? device->GetDeviceRef() : 0;
  // Session and device references are both needed to ask for a channel, and 0 stands for none. A
  // phone that is known but not connected is refused as well.
  if (device == nullptr || !device->IsConnected() || deviceRef == 0 || session == 0) {
    LogError("CSynchroDlg::Synchronize - The synchroinzation fail because sdev is NULL or not valud (%X), sessRef=%d",
             deviceRef, session);
    return false;
  }
  ICacheClient* cache = m_Context.GetCacheClient();
  const std::string name = SyncUtf8(m_szScreenName);
  std::shared_ptr<IDeviceRepositoryLink> repository =
      cache != nullptr ? cache->KvcGetDevicePtr(m_Context.get_CacheRoot(), name.c_str()) : nullptr;
  {
    // Stored even when null, so that the repository of an earlier run is not used by mistake.
    std::lock_guard<std::mutex> hold(m_Lock);
    m_pRepository = repository;
  }
  if (!repository) {
    LogError("CSynchroDlg::Synchronize - The synchroinzation fail because KvcGetDevicePtr(%s) fail.", name);
    return false;
  }
  if (!ReserveChannel(session, deviceRef)) {
    LogError("CSynchroDlg::Synchronize - The synchroinzation fail because the channel is busy.");
    // The reservation can fail with a channel in hand, for instance one that stayed busy until the
    // time was up, so it is given back here.
    ReleaseChannel();
    return false;
  }
  if (m_Context.m_bArchive == std::int32_t(kSettingNoArchive)) (void)repository->ConfigureSynchronization(1);
  // There is a first category, because StartSynchronization refuses an empty list.
  if (!BeginCategory(m_Categories.front())) {
    ReleaseAndEnd();
    return false;
  }
  return true;
}

bool CSynchroDlg::ReserveChannel(std::uint32_t session, std::uint32_t device) {
  ICommLibrary* comm = m_Context.GetCommLibrary();
  if (comm == nullptr) return false;
  // The search ends in one of five ways: a channel that is no longer busy, the time budget used
  // up, the phone lost, an abort, or an error that waiting will not cure. Only the first sets
  // ready.
  const std::uint64_t start = plat::TickCount64();
  std::uint32_t channel = 0;
  bool ready = false;
  while (true) {
    {
      std::lock_guard<std::mutex> hold(m_Lock);
      if (m_bLost) break;
    }
    if (plat::TickCount64() - start >= kSyncChannelBudgetMs) break;
    // Asked only until a number is had; later rounds just test whether that channel is still busy.
    if (channel == 0) {
      KvsErrorRecord error = NewKvsErrorRecord();
      channel = comm->KvsGetFreeChannel(session, device, &error);
      if (channel != 0) {
        // Published at once, before the channel is ready, so that a lost phone or a closing dialog
        // can release it from another thread.
        std::lock_guard<std::mutex> hold(m_Lock);
        m_nChannel = channel;
      } else if (error.Error != 0 && error.Error != kKvsError_Busy && error.Error != kKvsError_NoFreeChannel) {
        // A busy phone or a lack of free channels is tried again in the next round, and so is a
        // missing channel without an error number. Other errors end the search.
        LogError("CSynchroDlg::ProcessSynchronization - KvsGetFreeChannel fail, error %d", error.Error);
        break;
      }
    }
    if (channel != 0 && !comm->KvsIsChannelBusy(channel)) {
      ready = true;
      break;
    }
    // Nine rounds of 6 ms; an abort (closing, a lost phone) ends the wait.
    bool aborted = false;
    for (int round = 0; round < 9 && !aborted; ++round) aborted = plat::WaitOne(m_AbortEvent, 6) == plat::kWaitObject0;
    if (aborted) break;
    const std::uint64_t elapsed = plat::TickCount64() - start;
    // After 60000 ms this is 60000 / 240 = 250, half of the bar. The limit is needed because the
    // pause above can carry the elapsed time past the budget.
    PostToUi(kMsgWaitProgress, plat::WParam(std::min<std::uint64_t>(elapsed / kWaitMsPerStep, kWaitEnd)));
  }
  PostToUi(kMsgWaitProgress, kWaitEnd);
  std::lock_guard<std::mutex> hold(m_Lock);
  // Tested again under the lock: since the loop ended, OnDeviceLost may have marked the phone lost
  // and taken the channel out of m_nChannel.
  return ready && !m_bLost && m_nChannel != 0;
}

// Runs on the worker for the first category and on the user-interface thread for the later ones.
// Needs a reserved channel and a repository; after a failure nothing of the attempt stays
// registered.
bool CSynchroDlg::BeginCategory(std::uint32_t category) {
  ICacheClient* cache = m_Context.GetCacheClient();
  std::shared_ptr<IDeviceRepositoryLink> repository;
  std::uint32_t channel = 0;
  {
    // The shared pointer is copied and the lock given up before the cache is called, since a
    // delivery needs m_Lock to queue its event.
    std::lock_guard<std::mutex> hold(m_Lock);
    repository = m_pRepository;
    channel = m_nChannel;
  }
  if (!repository || cache == nullptr || channel == 0) return false;
  LogVerbose("CSynchroDlg::ProcessSynchronization - Begin Synchronization process for channel=%X, Category=%d",
             channel, category);
  // The route comes before the synchronisation, which needs its number and may send events as soon
  // as it begins. It names the sink, not the dialog.
  const std::uint32_t route = cache->KvcAddEventRoute(&CSynchroDlg::OnSyncEvent, m_pSink);
  if (route == 0) {
    LogError("CSynchroDlg::ProcessSynchronization - no event route can be had.");
    return false;
  }
  // Taken before the synchronisation can change the cache; AddCacheOnlyRows compares with it at
  // the end of the category.
  RememberCategoryObjects(category);
  std::uint32_t reference = 0;
  const bool begun = repository->BeginSynchronization(category, channel, route, reference);
  {
    // Stored even when the beginning failed, because EndCurrent takes the route to remove from
    // here.
    std::lock_guard<std::mutex> hold(m_Lock);
    m_nRoute = route;
    m_nSyncRef = reference;
  }
  if (!begun) {
    LogError("CSynchroDlg::ProcessSynchronization - BeginSynchronization fail for category %d.", category);
    EndCurrent();
    return false;
  }
  return true;
}

void CSynchroDlg::ReleaseChannel() {
  std::uint32_t channel = 0;
  {
    std::lock_guard<std::mutex> hold(m_Lock);
    // Taking the number out under the lock makes sure that of several callers on different threads
    // only one releases the channel; the others find 0. The release itself is done without the
    // lock.
    channel = std::exchange(m_nChannel, 0);
  }
  ICommLibrary* comm = m_Context.GetCommLibrary();
  if (channel == 0 || comm == nullptr) return;
  KvsErrorRecord error = NewKvsErrorRecord();
  if (!comm->KvsReleaseChannel(channel, &error))
    LogWarning("CSynchroDlg - KvsReleaseChannel(%X) fail, error %d", channel, error.Error);
}

// Ends the current category only and leaves the channel reserved. Both numbers are exchanged for
// 0, so a repeated call does nothing.
void CSynchroDlg::EndCurrent() {
  std::shared_ptr<IDeviceRepositoryLink> repository;
  std::uint32_t reference = 0, route = 0;
  {
    std::lock_guard<std::mutex> hold(m_Lock);
    repository = m_pRepository;
    reference = std::exchange(m_nSyncRef, 0);
    route = std::exchange(m_nRoute, 0);
  }
  // The synchronisation is ended while its route still exists; the route goes after it.
  if (reference != 0 && repository) repository->EndSynchronization(reference);
  if (route != 0 && m_Context.GetCacheClient() != nullptr) m_Context.GetCacheClient()->KvcRemoveEventRoute(route);
}

// May be called in any state and more than once, since both parts find zeros the second time.
// Failure, loss, normal end, closing and the destructor all come through here.
void CSynchroDlg::ReleaseAndEnd() {
  ReleaseChannel();
  EndCurrent();
}

// Waits for the worker, so it must not be called on the worker itself. Without a thread it only
// clears the running mark.
void CSynchroDlg::StopWorker() {
  System::Threading::CMonitorLock lock(m_ThreadMonitor);
  if (m_pThread) {
    m_AbortEvent.Set();
    m_pThread.reset();  // its destructor aborts the runnable and waits for it
  }
  m_bRunning = false;
}

std::size_t CSynchroDlg::QueuedEvents() const {
  std::lock_guard<std::mutex> hold(m_Lock);
  return m_Events.size();
}

std::uint32_t CSynchroDlg::HeldChannel() const {
  std::lock_guard<std::mutex> hold(m_Lock);
  return m_nChannel;
}

// Does only what another thread may do: marks the loss, releases, stops the wait and posts. What
// the user sees follows in OnDeviceLostUi, or in OnWorkerDone when the dialog is not open yet.
void CSynchroDlg::OnDeviceLost(std::u16string_view screenName) {
  if (!m_bActive.load()) return;
  {
    std::lock_guard<std::mutex> hold(m_Lock);
    // Another phone's loss leaves this synchronisation alone.
    if (!screenName.empty() && screenName != m_szLostName) return;
    // ReserveChannel gives up on this mark, and OnWorkerDone treats a run as failed because of it
    // even if the worker had succeeded.
    m_bLost = true;
  }
  // The channel first, so that no completion reaches a synchroniser that is gone.
  ReleaseAndEnd();
  // Wakes the worker if it is still waiting for a channel.
  m_AbortEvent.Set();
  PostToUi(kMsgDeviceLost);
}

// --- the delivery thread ---------------------------------------------------------------

void CSynchroDlg::OnSyncEvent(void* receiver, std::uint32_t code, std::uintptr_t a1, std::uintptr_t a2,
                              std::uintptr_t a3, std::uintptr_t a4) {
  // Copies the event, queues it for the user-interface thread and, where the synchroniser needs an
  // answer, holds the caller until the event has been handled. The receiver is the sink, because
  // the dialog may be gone by now.
  auto* sink = static_cast<Sink*>(receiver);
  if (sink == nullptr) return;
  CSynchroDlg* dialog = nullptr;
  {
    std::lock_guard<std::mutex> hold(sink->lock);
    if (sink->dialog == nullptr) return;
    dialog = sink->dialog;
    // Raised under the same lock as the test for null. From here to the matching decrement the
    // destructor waits, so the dialog pointer stays valid.
    ++sink->busy;
  }
  // Shared between the queue and this call: the drain may drop its reference while this thread
  // still waits, or this call may return long before the event is handled.
  auto event = std::make_shared<Event>();
  event->code = code;
  switch (code) {
    case kbKvcCmd_Progress_FullPrepareCache:
    case kbKvcCmd_Progress_FullMobileToCache:
    case kbKvcCmd_Progress_FullUpdateCache:
    case kbKvcCmd_Progress_PartialPrepareCache:
    case kbKvcCmd_Progress_PartialMobileToCache:
    case kbKvcCmd_Progress_PartialUpdateCache:
      // In these events n2 is the object's index counted from 0 and n3 the number of objects, as
      // the counter in HandleEvent uses them.
      event->name = EventText(a1);
      event->n2 = std::uint32_t(a2);
      event->n3 = std::uint32_t(a3);
      event->objectId = EventText(a4);
      break;
    case kbKvcCmd_Progress_FileSyncStart:
      event->n1 = std::uint32_t(a1);
      event->objectId = EventText(a2);
      break;
    case kbKvcCmd_Progress_FileSyncDone:
      event->n1 = std::uint32_t(a1);
      event->n2 = std::uint32_t(a2);
      event->objectId = EventText(a3);
      break;
    case kbKvcCmd_SyncFail:
      if (const auto* record = reinterpret_cast<const KvsErrorRecord*>(a1); record != nullptr) {
        event->error = *record;
        // The text is read later as a C string, so its end is made certain in the copy.
        event->error.AddInfo[sizeof event->error.AddInfo - 1] = '\0';
      }
      event->phoneFlag = std::uint32_t(a2);
      // Either sign, the flag bit or the fourth argument, is enough to say that nobody waits for
      // an answer; then this call returns as soon as the event is queued.
      event->awaitsAnswer = (event->phoneFlag & kSyncFailNoAnswer) == 0 && a4 != kSycFail_NoAnswer;
      break;
    case kbKvcCmd_Conflict:
      event->objectId = EventText(a1);
      event->awaitsAnswer = true;
      break;
    // Other codes carry numbers only. For kbKvcCmd_SyncDone the first one is the result.
    default:
      event->n1 = std::uint32_t(a1);
      event->n2 = std::uint32_t(a2);
      event->n3 = std::uint32_t(a3);
      break;
  }
  bool wake = false;
  {
    // The test for an empty queue and the push share one lock. If a drain could empty the queue
    // between them, this event would stay there with no message to fetch it.
    std::lock_guard<std::mutex> hold(dialog->m_Lock);
    // A queue that holds events already has its drain coming.
    wake = dialog->m_Events.empty();
    dialog->m_Events.push_back(event);
  }
  if (wake) dialog->PostToUi(kMsgEvents);
  // The synchroniser waits for the answer: so does its delivery.
  if (event->awaitsAnswer) (void)plat::WaitOne(event->answered, plat::kInfinite);
  // After this decrement the destructor may go on, so neither the dialog nor its members are used
  // below. The sink itself remains.
  std::lock_guard<std::mutex> hold(sink->lock);
  --sink->busy;
  sink->idle.notify_all();
}

// --- the user-interface thread -----------------------------------------------------------

plat::LResult CSynchroDlg::HelperProc(plat::WindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                                      plat::LParam lParam) {
  // The object behind the window, or null before the constructor has set it and after the
  // destructor has cleared it.
  auto* self = reinterpret_cast<CSynchroDlg*>(plat::GetWindowUserData(hWnd));
  if (self == nullptr) return plat::DefWindowProc(hWnd, message, wParam, lParam);
  switch (message) {
    case kMsgWaitOpen:
      // A wait dialog that is already up is kept.
      if (!self->m_pWaitDlg) self->m_pWaitDlg = std::make_unique<CWaitDlg>(self->m_Context.get_ShellViewWindow());
      return 0;
    case kMsgWaitProgress:
      self->m_nLastWaitProgress = int(wParam);
      if (self->m_pWaitDlg) {
        (void)self->m_pWaitDlg->SetProgress(int(wParam));
        // Cancel in the wait dialog ends the channel search.
        if (self->m_pWaitDlg->m_bCancelled != 0) self->m_AbortEvent.Set();
      }
      return 0;
    case kMsgWorkerDone:
      self->OnWorkerDone(wParam != 0);
      return 0;
    case kMsgEvents:
      self->ScheduleDrain();
      return 0;
    case kMsgDeviceLost:
      self->OnDeviceLostUi();
      return 0;
    case plat::WM_TIMER:
      self->Timer(std::uintptr_t(wParam));
      return 0;
    default:
      return plat::DefWindowProc(hWnd, message, wParam, lParam);
  }
}

NSWindowHandle CSynchroDlg::WaitDialogHandle() const { return m_pWaitDlg ? m_pWaitDlg->m_hDlg : NSWindowHandle{}; }

// Shows the bar at its end and holds the thread for 100 ms before the dialog goes; without the
// pause the full bar would hardly be seen.
void CSynchroDlg::CloseWaitDialog() {
  if (!m_pWaitDlg) return;
  (void)m_pWaitDlg->SetProgress(kWaitEnd);
  plat::Sleep(100);
  m_pWaitDlg.reset();
}

void CSynchroDlg::OnWorkerDone(bool started) {
  // The worker has posted its last message, so this wait is short.
  StopWorker();
  bool lost = false;
  {
    std::lock_guard<std::mutex> hold(m_Lock);
    lost = m_bLost;
  }
  // A phone lost after the first category had begun takes the failure path too, although the
  // worker reported success.
  if (started && !lost) {
    CloseWaitDialog();
    // StartNextCategory adds one more for each later category that begins, so the entries follow
    // the order of m_Categories.
    m_CategoryStarts.push_back(plat::TickCount64());
    OpenDialog();
    // Needed for events that came before the dialog was open: the drain their message started did
    // nothing, and a queue that is not empty posts no new message. Without this call they would
    // stay, and later ones behind them.
    DrainFrame();
    return;
  }
  ReleaseAndEnd();
  CloseWaitDialog();
  if (m_hWnd) NSSetTopmost(m_hWnd, true);
  (void)plat::ui::MessageBox(m_hWnd ? NSDialogOf(m_hWnd) : nullptr, SyncUtf8(SyncString(m_Context, 9917)),
                             std::string(kMessageBoxCaption),
                             plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION | plat::ui::MB_TOPMOST);
  m_Context.put_SynchroRunning(false);
  EnableViews();
  // Cleared last, so a new start is refused until the message has been answered and the views are
  // told.
  m_bActive = false;
}

// Uses the window that is there or makes it. Making it brings WM_NS_INITDIALOG, in which
// InitDialog builds the tabs and pages that the code below relies on.
void CSynchroDlg::OpenDialog() {
  m_bClosing = false;
  m_bFlashing = false;
  m_bFlashPhase = false;
  if (!m_hWnd) {
    ResetCurrentTask();
    delete m_pRowProgress.data();
    if (!CreateModeless(m_Context.get_ShellViewWindow(), IDD_SYNCHRO, false)) {
      LogError("CSynchroDlg::OpenDialog - the dialog cannot be made.");
      return;
    }
  }
  // DrainEvents handles nothing until this is set, so it comes after the pages have been made.
  m_bDialogOpen = true;
  NSSetTopmost(m_hWnd, true);
  if (plat::ui::Dialog* dialog = NSDialogOf(m_hWnd); dialog != nullptr && dialog->widget() != nullptr) {
    dialog->widget()->activateWindow();
  }
  if (m_pTasksPage && m_pTasksPage->List() != nullptr) {
    // One bar serves all rows: PlaceProgress moves it to the row being transferred. As a child of
    // the list it would be deleted with it; DoOnClose deletes it before that.
    m_pRowProgress = new QProgressBar(m_pTasksPage->List());
    m_pRowProgress->resize(100, 10);
    m_pRowProgress->setTextVisible(false);
    m_pRowProgress->hide();
  }
}

void CSynchroDlg::InitDialog(NSWindowHandle hWnd) {
  m_hWnd = hWnd;
  plat::ui::Dialog* dialog = NSDialogOf(hWnd);
  auto* frame = dialog != nullptr ? dialog->FindControl(IDC_SYNC_TABS) : nullptr;
  if (frame != nullptr) {
    m_pTabBar = new TabBar(frame, *this);
    m_pTabBar->addTab(QString::fromStdU16String(SyncString(m_Context, 4001)));
    m_pTabBar->addTab(QString::fromStdU16String(SyncString(m_Context, 4002)));
    m_pTabBar->setGeometry(0, 0, frame->width(), 24);
    m_pTabBar->show();
    // Turns Qt's signal into the notification a tab control sends, so that WindowProc handles a
    // click in one place. With the frame as context the connection ends when the frame is
    // destroyed.
    QObject::connect(m_pTabBar.data(), &QTabBar::currentChanged, frame, [this](int index) {
      if (!m_hWnd) return;
      // May live on the stack because the message is sent, not posted: it has been handled when
      // the call returns.
      NSListNotify notify{IDC_SYNC_TABS, NS_TCN_SELCHANGE, index};
      (void)plat::SendMessage(m_hWnd, WM_NS_NOTIFY, IDC_SYNC_TABS, reinterpret_cast<plat::LParam>(&notify));
    });
    m_pTasksPage = std::make_unique<CSyncTasksPage>();
    m_pErrorsPage = std::make_unique<CSyncErrorsPage>();
    (void)m_pTasksPage->CreatePage(hWnd, frame);
    (void)m_pErrorsPage->CreatePage(hWnd, frame);
    ShowTab(0);
  }
  NSSetDlgItemText(hWnd, IDC_SYNC_OPERATION, SyncString(m_Context, 9900));
  (void)NSSendDlgItemMessage(hWnd, IDC_SYNC_PROGRESS, PBM_SETRANGE, 0, plat::LParam(100 << 16));
  (void)NSSendDlgItemMessage(hWnd, IDC_SYNC_PROGRESS, PBM_SETPOS, 0, 0);
  // Until the first object is copied there is no real progress; while this is set the 500 ms timer
  // moves the bar by itself.
  m_bWaiting = true;
  m_nWaitStep = 0;
  if (m_hHelper) (void)plat::SetTimer(m_hHelper, kTimerAnimation, 500);
  NSShowDlgItem(hWnd, IDC_SYNC_COUNTER, false);
  NSShowDlgItem(hWnd, IDC_SYNC_FILE_LABEL, false);
  NSShowDlgItem(hWnd, IDC_SYNC_OBJECT, false);
  NSShowDlgItem(hWnd, IDC_SYNC_RESULT_ICON, false);
  NSShowDlgItem(hWnd, IDC_SYNC_RESULT_TEXT, false);
  NSShowDlgItem(hWnd, IDC_SYNC_DELETE_UNSENT, false);
  // The phone's name in the banner: 14 points, 8 for a name of 19 characters or more.
  m_nNameFontPoints = m_szScreenName.size() >= 19 ? 8 : 14;
  // Inside a banner tall enough to hold it, else under the banner: a name
  // straddling the banner's edge is drawn cut by it.
  const std::int32_t bannerHeight = m_pBanner != nullptr ? std::int32_t(m_pBanner->Height()) : 0;
  // The name needs the rows from 14 to 46. A banner 60 high holds it, so it starts at 14; one 40
  // high would cut it, so it starts at 42; without a banner, height 0, it starts at 14.
  const std::int32_t nameTop =
      bannerHeight >= kSyncNameTop + kSyncNameHeight || bannerHeight <= kSyncNameTop ? kSyncNameTop : bannerHeight + 2;
  m_NameLabel.m_rcLayout = NSRectF{float(kSyncNameLeft), float(nameTop), float(kSyncNameWidth), float(kSyncNameHeight)};
  m_NameLabel.m_fFontSize = float(m_nNameFontPoints);
  m_NameLabel.m_nFontStyle = kSyncNameBold;
  m_NameLabel.m_bCenterVert = 1;
  m_NameLabel.m_bWrap = 0;
  m_NameLabel.SetText(m_szScreenName);
  if (!m_NameLabel.m_hWnd)
    (void)m_NameLabel.CreateAt("Label_NSClass", kSyncNameLeft, nameTop, kSyncNameWidth, kSyncNameHeight,
                               IDC_SYNC_PHONE_NAME, hWnd, plat::WS_CHILD | plat::WS_VISIBLE);
  NSSetDlgItemText(hWnd, IDC_SYNC_DELETE_UNSENT, plat::FormatWide(SyncString(m_Context, 4022), kNSProductCaption));
  // Button 2 is the one to press while the synchronisation runs; ShowResult exchanges it for
  // button 1.
  NSShowDlgItem(hWnd, 1, false);
  NSShowDlgItem(hWnd, 2, true);
  NSSetFocusItem(hWnd, 2);
}

void CSynchroDlg::ShowTab(int tab) {
  // Setting the index emits currentChanged, which comes back here through WM_NS_NOTIFY. The
  // comparison ends that circle, as the index is then already right.
  if (m_pTabBar && m_pTabBar->currentIndex() != tab) m_pTabBar->setCurrentIndex(tab);
  if (m_pTasksPage) m_pTasksPage->ShowPage(tab == 0);
  if (m_pErrorsPage) m_pErrorsPage->ShowPage(tab == 1);
}

int CSynchroDlg::SelectedTab() const { return m_pTabBar ? m_pTabBar->currentIndex() : -1; }

plat::LResult CSynchroDlg::WindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                                      plat::LParam lParam) {
  switch (message) {
    case WM_NS_INITDIALOG:
      InitDialog(hWnd);
      return 0;
    case WM_NS_COMMAND: {
      const unsigned id = plat::ui::LoWord(wParam);
      if (id == 1) {
        // Must come before the closing: DeleteUnsentObjects reads the failed rows of the tasks
        // page, which CloseSynchronization destroys.
        if (NSIsDlgButtonChecked(hWnd, IDC_SYNC_DELETE_UNSENT) != 0) DeleteUnsentObjects();
        CloseSynchronization();
      } else if (id == 2) {
        CloseSynchronization();
      }
      return 0;
    }
    case WM_NS_NOTIFY: {
      const auto* notify = reinterpret_cast<const NSListNotify*>(lParam);
      if (notify != nullptr && notify->idFrom == IDC_SYNC_TABS && notify->code == NS_TCN_SELCHANGE) ShowTab(notify->iItem);
      return 0;
    }
    case WM_NS_CTLCOLORSTATIC: {
      const int id = NSCtlColorId(lParam);
      const bool ours = id == IDC_SYNC_OPERATION || id == IDC_SYNC_COUNTER || id == IDC_SYNC_RESULT_ICON ||
                        id == IDC_SYNC_RESULT_TEXT || id == IDC_SYNC_DELETE_UNSENT || id == 1163 || id == 1164 ||
                        id == IDC_SYNC_PHONE_NAME || id == IDC_SYNC_FILE_LABEL || id == IDC_SYNC_OBJECT;
      if (!ours) return 0;
      // The texts are drawn without a ground of their own over the dialog's brush. The brush is a
      // member, so it lasts as long as the control may use it.
      NSSetBkMode(wParam, plat::ui::TRANSPARENT);
      return NSBrushResult(m_hBrush.get());
    }
    case WM_NS_PAINT:
      Paint(hWnd);
      return 0;
    case WM_NS_CLOSE:
      // The close box is "Annuler" (or "Fermer" once the result shows).
      CloseSynchronization();
      return 0;
    case WM_NS_DESTROY:
      if (m_hHelper) (void)plat::KillTimer(m_hHelper, kTimerAnimation);
      (void)m_NameLabel.DestroyWindowNow();
      // Also ends the loop of a drain that is under way when the window goes.
      m_bDialogOpen = false;
      return 0;
    default:
      return 0;
  }
}

void CSynchroDlg::Paint(NSWindowHandle hWnd) {
  plat::ui::DeviceContext* dc = NSBeginPaint(hWnd);
  if (dc == nullptr) return;
  const plat::WindowRect client = NSGetClientRect(hWnd);
  NSFillRect(*dc, client, *m_hBrush);
  plat::ui::Graphics g(dc->painter());
  // The header strip is as high as the banner, or 60 without one. The layers are drawn from the
  // back: plain colour, tiled background, tiled banner, logo.
  const float band = m_pBanner != nullptr ? float(m_pBanner->Height()) : 60.0f;
  if (m_pBackground != nullptr) g.FillTiled(plat::ui::RectF{0, 0, float(client.width()), band}, *m_pBackground);
  if (m_pBanner != nullptr) g.FillTiled(plat::ui::RectF{0, 0, float(client.width()), band}, *m_pBanner);
  if (m_pLogo != nullptr) {
    g.SetInterpolationMode(plat::InterpolationMode::HighQualityBicubic);
    // Centred in the strip: a logo 40 high in a strip of 60 starts at (60 - 40) / 2 = 10.
    g.DrawImageAt(*m_pLogo, 5, float((std::int32_t(band) - std::int32_t(m_pLogo->Height())) / 2));
  }
}

void CSynchroDlg::Timer(std::uintptr_t id) {
  if (id == kTimerFrame) {
    (void)plat::KillTimer(m_hHelper, kTimerFrame);
    // Cleared before the drain, so that an event arriving during it can set the timer again.
    m_bDrainPending = false;
    DrainFrame();
    return;
  }
  if (id == kTimerNextCategory) {
    (void)plat::KillTimer(m_hHelper, kTimerNextCategory);
    StartNextCategory();
    return;
  }
  if (id != kTimerAnimation || !m_hWnd) return;
  if (m_bWaiting) {
    // Counts 0 to 10 and starts again. The bar's range is set along with it at each tick, because
    // a progress event may have set another.
    m_nWaitStep = m_nWaitStep >= 10 ? 0 : m_nWaitStep + 1;
    (void)NSSendDlgItemMessage(m_hWnd, IDC_SYNC_PROGRESS, PBM_SETRANGE, 0, plat::LParam(10 << 16));
    (void)NSSendDlgItemMessage(m_hWnd, IDC_SYNC_PROGRESS, PBM_SETPOS, plat::WParam(m_nWaitStep), 0);
  }
  // Once the result shows, the phase changes every 500 ms and the alert is given in every second
  // one, so about once a second.
  if (m_bFlashing) {
    m_bWaiting = false;
    m_bFlashPhase = !m_bFlashPhase;
    if (plat::ui::Dialog* dialog = NSDialogOf(m_hWnd); dialog != nullptr && dialog->widget() != nullptr && m_bFlashPhase)
      QApplication::alert(dialog->widget(), 500);
  }
}

// Spaces the drains at least kSyncFrameMs apart, so that a stream of events does not repaint the
// dialog for each one. The timer gets only the rest of the time; if it cannot be set, the drain
// runs at once and no event is left behind.
void CSynchroDlg::ScheduleDrain() {
  // The drain to come takes everything queued until then.
  if (m_bDrainPending) return;
  const std::uint64_t since = plat::TickCount64() - m_nLastDrainTick;
  if (since < kSyncFrameMs && m_hHelper &&
      plat::SetTimer(m_hHelper, kTimerFrame, std::uint32_t(kSyncFrameMs - since)) != 0) {
    m_bDrainPending = true;
    return;
  }
  DrainFrame();
}

// One frame: the events waiting now are handled with painting held, and their outcome is painted
// once at the end.
void CSynchroDlg::DrainFrame() {
  m_nLastDrainTick = plat::TickCount64();
  HoldPainting();
  DrainEvents();
  ResumePainting();
}

QWidget* CSynchroDlg::DialogItem(int id) const {
  plat::ui::Dialog* dialog = m_hWnd ? NSDialogOf(m_hWnd) : nullptr;
  return dialog != nullptr ? dialog->FindControl(id) : nullptr;
}

// The progress bars repaint themselves at once at each new position; the
// other controls' changes wait for the next paint anyway.
void CSynchroDlg::HoldPainting() {
  // The flag keeps the holds from nesting, so BeginBatch and EndBatch of the pages stay in pairs.
  if (m_bPaintingHeld || !m_hWnd) return;
  m_bPaintingHeld = true;
  for (QWidget* bar : {DialogItem(IDC_SYNC_PROGRESS), static_cast<QWidget*>(m_pRowProgress.data())})
    if (bar != nullptr) bar->setUpdatesEnabled(false);
  if (m_pTasksPage) m_pTasksPage->BeginBatch();
  if (m_pErrorsPage) m_pErrorsPage->BeginBatch();
}

void CSynchroDlg::ResumePainting() {
  // A second call does nothing. DrainEvents resumes early before a question, and the call at the
  // end of DrainFrame then finds nothing held.
  if (!std::exchange(m_bPaintingHeld, false)) return;
  if (m_pTasksPage) m_pTasksPage->EndBatch();
  if (m_pErrorsPage) m_pErrorsPage->EndBatch();
  if (!m_hWnd) return;
  for (QWidget* bar : {DialogItem(IDC_SYNC_PROGRESS), static_cast<QWidget*>(m_pRowProgress.data())}) {
    if (bar == nullptr) continue;
    bar->setUpdatesEnabled(true);
    // A bar hidden while held left its last picture on the screen: what
    // lies under it is painted again.
    if (bar->isHidden() && bar->parentWidget() != nullptr) bar->parentWidget()->update(bar->geometry());
  }
}

void CSynchroDlg::DrainEvents() {
  // A question or message box runs its own message loop, in which a new drain can be asked for.
  // The flag makes that inner call return, and the outer loop takes the new events when the answer
  // is there. It is shared by all dialogs of the thread.
  static thread_local bool draining = false;
  if (draining || !m_bDialogOpen) return;
  draining = true;
  // Tested again for each event, since handling one may end with the dialog closed.
  while (m_bDialogOpen) {
    std::shared_ptr<Event> event;
    {
      // Only the removal is locked. The handlers take m_Lock themselves, and deliveries must be
      // able to queue while a question is open.
      std::lock_guard<std::mutex> hold(m_Lock);
      if (m_Events.empty()) break;
      event = m_Events.front();
      m_Events.pop_front();
    }
    // A question or a message box shows the dialog as it stands.
    if (event->code == kbKvcCmd_SyncFail || event->code == kbKvcCmd_Conflict) ResumePainting();
    // One event that throws must not stop the others, and the line that frees its waiting delivery
    // must still be reached.
    try {
      HandleEvent(*event);
    } catch (...) {
      LogError("CSynchroDlg::OnSyncEvent - an unexpected error occurs.");
    }
    // Set after the handler, so the synchroniser has its answer through Resume before its delivery
    // returns. For events nobody waits on it has no effect.
    event->answered.Set();
  }
  draining = false;
}

void CSynchroDlg::HandleEvent(Event& event) {
  const NSWindowHandle hWnd = m_hWnd;
  // Shows the object and the step under way. The range message carries its upper end in 16 bits,
  // so a total of 70000 is set as 65535.
  auto showObject = [&](std::uint32_t operation) {
    NSShowDlgItem(hWnd, IDC_SYNC_FILE_LABEL, true);
    NSShowDlgItem(hWnd, IDC_SYNC_OBJECT, true);
    NSSetDlgItemText(hWnd, IDC_SYNC_OBJECT, event.name);
    NSSetDlgItemText(hWnd, IDC_SYNC_OPERATION, SyncString(m_Context, operation));
    (void)NSSendDlgItemMessage(hWnd, IDC_SYNC_PROGRESS, PBM_SETRANGE, 0, plat::LParam(std::min<std::uint32_t>(event.n3, 0xFFFF) << 16));
    (void)NSSendDlgItemMessage(hWnd, IDC_SYNC_PROGRESS, PBM_SETPOS, plat::WParam(event.n2), 0);
  };
  auto counter = [&] {
    // The index counts from 0: index 0 of 12 shows "1 / 12". Identifier and name are kept for
    // BeginTask, which makes the row when the object's operation starts.
    NSSetDlgItemText(hWnd, IDC_SYNC_COUNTER, plat::FormatWide(u"%d / %d", event.n2 + 1, event.n3));
    m_szObjectId = event.objectId;
    m_szObjectName = event.name;
  };
  switch (event.code) {
    case kbKvcCmd_Progress_FullPrepareCache:
    case kbKvcCmd_Progress_PartialPrepareCache:
      m_bWaiting = true;
      showObject(9900);
      return;
    case kbKvcCmd_Progress_FullMobileToCache:
    case kbKvcCmd_Progress_PartialMobileToCache:
      // Real positions come from here on; the timer must stop moving the bar.
      m_bWaiting = false;
      showObject(9901);
      NSShowDlgItem(hWnd, IDC_SYNC_COUNTER, true);
      counter();
      return;
    case kbKvcCmd_Progress_FullUpdateCache:
    case kbKvcCmd_Progress_PartialUpdateCache:
      showObject(9902);
      counter();
      return;
    case kbKvcCmd_Progress_List:
      return;
    case kbKvcCmd_Progress_Read:
    case kbKvcCmd_Progress_Write:
    case kbKvcCmd_Progress_Delete:
      // Stage 2 is the end of a transfer and fills the bar, taking the bytes moved when no total
      // was told. Stages 0 and 1 report amounts, and higher ones are ignored.
      if (event.n1 == 2) {
        m_bWaiting = false;
        m_bFlashing = false;
        TaskProgress(std::max(m_nTaskTotal, m_nTaskBytes), m_nTaskTotal);
      } else if (event.n1 <= 1) {
        // Without a total there is no share to show, so the bar of the row is hidden.
        if (event.n3 == 0 && m_pRowProgress) m_pRowProgress->hide();
        TaskProgress(event.n2, event.n3);
      }
      return;
    case kbKvcCmd_Progress_FileSyncStart:
      // An object that no progress event has announced: no name comes with this event, so the
      // identifier serves as name.
      if (!event.objectId.empty() && event.objectId != m_szObjectId) {
        m_szObjectId = event.objectId;
        m_szObjectName = event.objectId;
      }
      BeginTask(event.n1);
      return;
    case kbKvcCmd_Progress_FileSyncDone:
      // A write gives the object the phone's identifier: its size is found under it.
      if (!event.objectId.empty() && TaskRow() >= 0) m_szTaskObjectId = event.objectId.substr(0, 255);
      // The row is completed before the reset, because TaskRow finds it only while it is the
      // current task.
      Terminate_Progress(0);
      if (m_pTasksPage) m_pTasksPage->PlaceProgress(nullptr, -1);
      ResetCurrentTask();
      return;
    case kbKvcCmd_SyncDone:
      Update_Config(event.n1);
      return;
    case kbKvcCmd_SyncFail:
      OnFailure(event);
      return;
    case kbKvcCmd_Conflict:
      Resume(UserChoiceConflict(event));
      return;
    default:
      return;
  }
}

void CSynchroDlg::Resume(std::uint32_t action) {
  std::shared_ptr<IDeviceRepositoryLink> repository;
  std::uint32_t reference = 0;
  {
    // Repository and reference are read together, so the answer goes to the synchronisation they
    // belong to. After ReleaseAndEnd the reference is 0 and nothing is sent.
    std::lock_guard<std::mutex> hold(m_Lock);
    repository = m_pRepository;
    reference = m_nSyncRef;
  }
  ++m_nAnswersGiven;
  if (repository && reference != 0 && !repository->ResumeSynchronization(action, reference))
    LogWarning("CSynchroDlg - ResumeSynchronization(%d) refused: the synchronisation is no longer known.", action);
}

void CSynchroDlg::OnFailure(Event& event) {
  const std::int32_t phoneError = SyncFailurePhoneError(event.error.ExtError, event.error.AddInfo);
  if (event.error.Error == kSyncErrorAbortAtOnce) {
    // This error ends the run without a question: the row fails with this same number, and a
    // waiting synchroniser is told to abort.
    Terminate_Progress(std::int32_t(kSyncErrorAbortAtOnce));
    if (m_pTasksPage) m_pTasksPage->PlaceProgress(nullptr, -1);
    CopyTaskToErrors();
    ResetCurrentTask();
    if (event.awaitsAnswer) Resume(kSycAction_Abort);
    return;
  }
  // The row shows its failure before the question opens, so that the user sees which object it is
  // about.
  if (const int row = TaskRow(); row >= 0) {
    if (SyncTaskRecord* record = m_pTaskList->Record(row); record != nullptr) {
      record->nState = kTaskFailed;
      m_pTaskList->RedrawRow(row);
    }
  }
  // Stays Abort when no answer is wanted, which leads to the steps below that close the row as
  // failed.
  std::uint32_t action = kSycAction_Abort;
  if (event.awaitsAnswer) {
    action = UserChoiceFailure(event);
    Resume(action);
  } else {
    // Shown only: the synchroniser goes on (and ends) by itself.
    (void)plat::ui::MessageBox(NSDialogOf(m_hWnd), SyncUtf8(SyncString(m_Context, 9908)),
                               std::string(kMessageBoxCaption),
                               plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION | plat::ui::MB_TOPMOST);
  }
  if (action == kSycAction_Retry) {
    if (const int row = TaskRow(); row >= 0) {
      if (SyncTaskRecord* record = m_pTaskList->Record(row); record != nullptr) {
        // The row itself stays in the list; BeginTask finds it again by its object identifier and
        // gives it a new state.
        record->nSize = 0;
        record->nError = 0;
        m_pTaskList->RedrawRow(row);
      }
    }
    // The operation starts again: the row becomes the current task once more then.
    ResetCurrentTask();
    return;
  }
  // Skip and Abort both end here. The order is fixed: Terminate_Progress marks the failure and
  // writes its text, CopyTaskToErrors copies that, and the reset forgets the row.
  Terminate_Progress(phoneError);
  if (m_pTasksPage) m_pTasksPage->PlaceProgress(nullptr, -1);
  CopyTaskToErrors();
  ResetCurrentTask();
}

std::uint32_t CSynchroDlg::UserChoiceFailure(const Event& event) {
  // Only the low byte counts here. It chooses the dialog's template and what answer 1 means.
  const bool phoneFlag = (event.phoneFlag & 0xFF) != 0;
  LogInfo("CSynchroDlg::UserChoice( kbKvcCmd_SyncFail ) Error = %d, ExtError = %d, add-info = %s", event.error.Error,
          event.error.ExtError, event.error.AddInfo);
  // With the flag, answer 1 skips the object; without it, 1 retries. Answer 4 is Retry in both
  // cases, and anything else, such as a closed dialog, aborts.
  auto actionOf = [phoneFlag](int answer) -> std::uint32_t {
    if (answer == 1) return phoneFlag ? kSycAction_Skip : kSycAction_Retry;
    if (answer == 4) return kSycAction_Retry;
    return kSycAction_Abort;
  };
  // A remembered answer is given again, a Retry only so many times in a row:
  // a lasting failure (a full memory) would otherwise loop unseen.
  if (m_bFailDontAsk != 0) {
    const std::uint32_t action = actionOf(int(m_nFailAnswer));
    if (action != kSycAction_Retry) return action;
    // With a limit of 3, say, three failures in a row are retried unseen and the fourth asks
    // again, which sets the count back to 0.
    if (m_nRememberedRetries < kSyncMaxRememberedRetries) {
      ++m_nRememberedRetries;
      return action;
    }
  }
  std::u16string message = SyncString(m_Context, 9908);
  const std::u16string phoneText =
      event.error.Error == kKvsError_PhoneError ? PhoneErrorText(event.error.ExtError) : std::u16string();
  if (!phoneText.empty()) {
    // The phone's own text follows the known one in brackets, as "text [detail]", and the whole is
    // put into string 9033. Without a known text the general message 9908 stays.
    std::u16string inserted = phoneText;
    const std::u16string own = plat::Utf8ToWide(event.error.AddInfo);
    if (!own.empty()) inserted = plat::FormatWide(u"%s [%s]", phoneText, own);
    message = plat::FormatWide(SyncString(m_Context, 9033), inserted);
  }
  CConfirmDlg question(m_bFailDontAsk);
  if (!phoneFlag) {
    question.SetText2(SyncString(m_Context, 9919));
    question.SetText3(SyncString(m_Context, 9920));
  }
  ++m_nQuestionsAsked;
  const int answer = int(question.DoModal(m_hWnd, phoneFlag ? IDD_NS_RETRY : IDD_NS_CONFIRM, message));
  m_bFailDontAsk = question.m_bDontAsk;
  // The raw answer is kept, not the action: a remembered 1 means Skip for a failure with the flag
  // and Retry for one without.
  m_nFailAnswer = std::uint32_t(answer);
  m_nRememberedRetries = 0;
  return actionOf(answer);
}

std::uint32_t CSynchroDlg::UserChoiceConflict(const Event& event) {
  std::u16string shown = event.objectId;
  std::shared_ptr<IDeviceRepositoryLink> repository;
  {
    std::lock_guard<std::mutex> hold(m_Lock);
    repository = m_pRepository;
  }
  // The synchroniser waits for the answer: the repository may be read meanwhile.
  if (repository) {
    if (std::shared_ptr<ICacheObjectLink> object = repository->GetObjectByOID(event.objectId); object) {
      const std::u16string name = object->ScreenNameWithExt();
      if (!name.empty()) shown = name;
    }
  }
  // 1 and 2 are special: 1 settles each conflict as CopyME2TE without asking, 2 asks the user, and
  // any other value settles it as CopyTE2ME.
  const std::int32_t arbitration = m_Context.m_nArbitration;
  if (arbitration == 1) return kSycAction_CopyME2TE;
  if (arbitration != 2) return kSycAction_CopyTE2ME;
  if (m_bConflictDontAsk != 0) return m_nConflictAnswer;
  CSyncChoiceDlg choice(m_bConflictDontAsk);
  ++m_nQuestionsAsked;
  const std::intptr_t answer = choice.DoModal(m_hWnd, IDD_NS_SYNC_CHOICE, plat::FormatWide(SyncString(m_Context, 9903), shown));
  std::uint32_t action = kSycAction_Abort;
  // Only answer 1 confirms the choice made in the dialog; any other end of it aborts the
  // synchronisation.
  if (answer == 1) action = choice.m_bUseMobile != 0 ? kSycAction_CopyME2TE : kSycAction_CopyTE2ME;
  // "Don't ask again" counts only with a confirmed answer, so a cancelled dialog does not make
  // Abort the standing reply.
  m_bConflictDontAsk = answer == 1 ? choice.m_bDontAsk : m_bConflictDontAsk;
  m_nConflictAnswer = action;
  return action;
}

void CSynchroDlg::Update_Config(std::uint32_t result) {
  std::shared_ptr<IDeviceRepositoryLink> repository;
  {
    std::lock_guard<std::mutex> hold(m_Lock);
    repository = m_pRepository;
  }
  // A failure is only logged; the rows and the next category follow all the same.
  if (!repository || !repository->UpdateConfig()) LogError("CSynchroDlg::Update_Config - UpdateConfig FAIL");
  // Must run before the next category begins, which replaces the snapshot it compares with.
  AddCacheOnlyRows();
  NSShowDlgItem(m_hWnd, IDC_SYNC_FILE_LABEL, false);
  NSShowDlgItem(m_hWnd, IDC_SYNC_OBJECT, false);
  // Any other result ends the whole run, and the remaining categories are not begun.
  if (result == kSycResult_Done) {
    ++m_nCategoryIndex;
    if (m_nCategoryIndex < m_Categories.size()) {
      // The next category goes on the same channel, after a pause.
      EndCurrent();
      if (m_hHelper && plat::SetTimer(m_hHelper, kTimerNextCategory, kSyncNextCategoryMs) != 0) return;
      // Reached when the timer cannot be set: the next category then begins without the pause.
      StartNextCategory();
      return;
    }
    FinishCategories(true);
    return;
  }
  FinishCategories(false);
}

void CSynchroDlg::RememberCategoryObjects(std::uint32_t category) {
  std::shared_ptr<IDeviceRepositoryLink> repository;
  {
    std::lock_guard<std::mutex> hold(m_Lock);
    repository = m_pRepository;
  }
  // 0 means that no snapshot is held; AddCacheOnlyRows returns at once then.
  m_nSeenCategory = category;
  m_CategoryObjects = CategoryObjects(repository.get(), category);
}

// The category's objects in the cache at this moment, by identifier. A missing repository or an
// unknown count gives an empty map.
std::map<std::u16string, CSynchroDlg::SeenObject> CSynchroDlg::CategoryObjects(IDeviceRepositoryLink* repository,
                                                                              std::uint32_t category) {
  std::map<std::u16string, SeenObject> objects;
  const std::uint32_t count = repository != nullptr ? repository->GetObjectsCount(category).value_or(0) : 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::shared_ptr<ICacheObjectLink> object = repository->GetObjectAt(category, i);
    if (!object) continue;
    // Starts at 0, so an object whose state is not filled in counts as not archived.
    std::uint32_t sync = 0;
    (void)object->GetSyncState(sync);
    objects[object->ObjectId()] = SeenObject{object->ScreenNameWithExt(), object->FileSize(), (sync & kSyncStateArchived) != 0};
  }
  return objects;
}

// Adds rows for objects the cache removed or archived without a phone operation, which no event
// told of. It finds them by comparing the category now with the snapshot taken before it began.
void CSynchroDlg::AddCacheOnlyRows() {
  std::shared_ptr<IDeviceRepositoryLink> repository;
  {
    std::lock_guard<std::mutex> hold(m_Lock);
    repository = m_pRepository;
  }
  if (!repository || !m_pTasksPage || m_nSeenCategory == 0) return;
  const auto add = [&](const std::u16string& id, const SeenObject& seen, std::uint32_t finished) {
    // An object that already has a row from its own operation gets no second one.
    if (m_pTasksPage->FindRow(id) >= 0) return;
    auto record = std::make_unique<SyncTaskRecord>();
    CopyNSField(record->szObjectId, id);
    CopyNSField(record->szName, seen.name);
    record->nState = kTaskDone;
    record->nKind = kTaskKindDelete;
    record->nFinished = finished;
    record->nSize = seen.size;
    (void)m_pTasksPage->AddRecord(std::move(record));
  };
  // An archived object takes a new identifier: found as an archived one
  // the category did not have; a removed one as an identifier gone.
  const std::map<std::u16string, SeenObject> now = CategoryObjects(repository.get(), m_nSeenCategory);
  // Example: before were A, B and C; now there are A and an archived X with B's name. X gets an
  // archived row, B is taken as the same object by its name and gets none, and C gets a deleted
  // row.
  std::vector<std::u16string> archivedNames;
  for (const auto& [id, seen] : now) {
    if (!seen.archived || m_CategoryObjects.count(id) != 0) continue;
    archivedNames.push_back(seen.name);
    add(id, seen, kTaskArchived);
  }
  for (const auto& [id, seen] : m_CategoryObjects) {
    // An object that was archived before and is now gone is passed over.
    if (seen.archived || now.count(id) != 0) continue;
    const auto named = std::find(archivedNames.begin(), archivedNames.end(), seen.name);
    if (named != archivedNames.end()) {
      // Each name is used up once, so of two vanished objects with the same name only one is
      // matched to one archived object.
      archivedNames.erase(named);
      continue;
    }
    add(id, seen, kTaskDeleted);
  }
  // The snapshot serves once; a second call finds category 0 and adds nothing.
  m_CategoryObjects.clear();
  m_nSeenCategory = 0;
}

void CSynchroDlg::StartNextCategory() {
  // The pause before this call leaves time for the dialog to be closed or for a lost phone to end
  // the run with its result.
  if (m_bClosing || m_bFinished || m_nCategoryIndex >= m_Categories.size()) return;
  if (BeginCategory(m_Categories[m_nCategoryIndex])) {
    m_CategoryStarts.push_back(plat::TickCount64());
    return;
  }
  FinishCategories(false);
}

// Ends the run and chooses the result. Rows on the errors page make it a failure even when the
// last category succeeded; without any, lastSucceeded decides.
void CSynchroDlg::FinishCategories(bool lastSucceeded) {
  ReleaseAndEnd();
  if (m_hWnd) NSSetTopmost(m_hWnd, true);
  if (m_pErrorsPage && m_pErrorsPage->RowCount() > 0) {
    ShowTab(1);
    NSShowDlgItem(m_hWnd, IDC_SYNC_DELETE_UNSENT, true);
    ShowResult(false);
  } else {
    // No object was touched: a single row tells that there was nothing to do.
    if (m_pTasksPage && m_pTasksPage->RowCount() == 0) {
      auto nothing = std::make_unique<SyncTaskRecord>();
      nothing->nState = kTaskDone;
      nothing->nKind = kTaskKindNothing;
      (void)m_pTasksPage->AddRecord(std::move(nothing));
    }
    ShowResult(lastSucceeded);
  }
  if (m_pTasksPage) {
    // Set before the redraw, so that the rows are written in their finished form.
    m_pTasksPage->m_bFinished = 1;
    m_pTasksPage->RedrawAll();
  }
}

void CSynchroDlg::ShowResult(bool success) {
  // The first result stands. A phone lost after the end, for instance, does not turn a success
  // into a failure.
  if (m_bFinished || !m_hWnd) return;
  m_bFinished = true;
  m_bSucceeded = success;
  m_bWaiting = false;
  // From now on the animation timer draws the user's attention instead of moving the bar.
  m_bFlashing = true;
  NSShowDlgItem(m_hWnd, IDC_SYNC_OPERATION, false);
  NSShowDlgItem(m_hWnd, IDC_SYNC_COUNTER, false);
  NSShowDlgItem(m_hWnd, IDC_SYNC_PROGRESS, false);
  NSShowDlgItem(m_hWnd, IDC_SYNC_RESULT_ICON, true);
  NSShowDlgItem(m_hWnd, IDC_SYNC_RESULT_TEXT, true);
  plat::ui::MessageBeep(success ? 0 : plat::ui::MB_ICONHAND);
  // The extension's own result icons at the small-icon size; the system's
  // when the resources lack them.
  auto* icon = qobject_cast<QLabel*>(DialogItem(IDC_SYNC_RESULT_ICON));
  // May come back null when the resources have no such picture; the system's icon is used then.
  std::unique_ptr<plat::Bitmap> picture = m_Context.LoadResourcePicture(success ? kSyncIconSuccess : kSyncIconFailure);
  if (icon != nullptr && picture) {
    icon->setPixmap(QPixmap::fromImage(NSPictureImage(*picture))
                        .scaled(kSyncResultIconSide, kSyncResultIconSide, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    icon->setProperty("nsIcon", int(success ? kSyncIconSuccess : kSyncIconFailure));
  } else {
    (void)NSSendDlgItemMessage(m_hWnd, IDC_SYNC_RESULT_ICON, STM_SETICON, 0,
                               success ? plat::ui::IDI_INFORMATION : plat::ui::IDI_ERROR);
  }
  NSSetDlgItemText(m_hWnd, IDC_SYNC_RESULT_TEXT, SyncString(m_Context, success ? 9916 : 9917));
  NSShowDlgItem(m_hWnd, 2, false);
  NSShowDlgItem(m_hWnd, 1, true);
  NSEnableDlgItem(m_hWnd, 1, true);
  NSSetFocusItem(m_hWnd, 1);
}

void CSynchroDlg::CloseSynchronization() {
  // DoOnClose sets the mark, so a second click or a close during the closing returns here.
  if (m_bClosing) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  NSEnableDlgItem(m_hWnd, 2, false);
  // The synchroniser is ended before the pages go, so that it has nothing more to report to them.
  // The run counts as inactive only at the very end, after the worker has stopped.
  ReleaseAndEnd();
  DoOnClose(true);
  QApplication::restoreOverrideCursor();
  StopWorker();
  m_Context.put_SynchroRunning(false);
  m_bActive = false;
}

void CSynchroDlg::DoOnClose(bool refresh) {
  LogVerbose("CSynchroDlg::DoOnClose");
  // Ends a batch and a hold on the bars that may be open, while the pages and bars still exist.
  ResumePainting();
  m_bClosing = true;
  if (m_hWnd) NSShowDialog(m_hWnd, false);
  // The bar is taken out of its row and deleted before the pages go, since the list it sits in is
  // its parent.
  if (m_pTasksPage) m_pTasksPage->PlaceProgress(nullptr, -1);
  delete m_pRowProgress.data();
  // The current task points at a record the tasks page owns, so it is forgotten before that page
  // is destroyed.
  ResetCurrentTask();
  m_pTasksPage.reset();
  m_pErrorsPage.reset();
  if (m_hHelper) {
    (void)plat::KillTimer(m_hHelper, kTimerAnimation);
    (void)plat::KillTimer(m_hHelper, kTimerNextCategory);
    (void)plat::KillTimer(m_hHelper, kTimerFrame);
  }
  m_bDrainPending = false;
  m_bDialogOpen = false;
  // Not at once, because the closing often runs inside a message of this very window.
  if (m_hWnd) NSDestroyDialogSoon(m_hWnd);
  // Events still waiting are answered (Abort): nobody shows them any more.
  {
    std::lock_guard<std::mutex> hold(m_Lock);
    for (const std::shared_ptr<Event>& event : m_Events) event->answered.Set();
    m_Events.clear();
  }
  m_Context.put_SynchroRunning(false);
  EnableViews();
  // The lists are reloaded only on request and only when a view is open.
  if (refresh && m_Context.get_ShellViewOpen() > 0) m_Context.BroadcastToViews(WM_SV_REFRESH_LIST, 1, 0);
}

void CSynchroDlg::EnableViews() {
  if (m_Context.get_ShellViewOpen() > 0) {
    m_Context.BroadcastToViews(WM_SV_IMPORT_STATE, 1, 0);
    m_Context.BroadcastToViews(WM_SV_UPDATE_MOBILES, 1, kMobileStateChanged);
  }
}

void CSynchroDlg::OnDeviceLostUi() {
  // Without an open dialog there is nothing to show; OnWorkerDone sees the loss by m_bLost and
  // reports it.
  if (!m_hWnd || !m_bDialogOpen) return;
  NSSetTopmost(m_hWnd, true);
  if (m_pTasksPage && m_pErrorsPage) {
    // A transfer cut off by the loss becomes a failed row with the number -100 and is copied to
    // the errors page, which is then brought to the front. Without a current task these calls
    // change nothing.
    Terminate_Progress(kTaskPhoneFailure);
    m_pTasksPage->PlaceProgress(nullptr, -1);
    CopyTaskToErrors();
    ResetCurrentTask();
    ShowTab(1);
  }
  ShowResult(false);
}

// Removes from the cache the new objects whose operation failed. It works from the rows of the
// tasks page, so it must run while that page exists.
void CSynchroDlg::DeleteUnsentObjects() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  ICacheClient* cache = m_Context.GetCacheClient();
  const std::string name = SyncUtf8(m_szScreenName);
  std::shared_ptr<IDeviceRepositoryLink> repository =
      cache != nullptr ? cache->KvcGetDevicePtr(m_Context.get_CacheRoot(), name.c_str()) : nullptr;
  if (repository && m_pTasksPage) {
    for (int row = 0; row < m_pTasksPage->RowCount(); ++row) {
      const SyncTaskRecord* record = m_pTasksPage->Record(row);
      if (record == nullptr || record->nState != kTaskFailed) continue;
      const std::u16string id(NSFieldText(record->szObjectId));
      std::shared_ptr<ICacheObjectLink> object = repository->GetObjectByOID(id);
      std::uint32_t state = 0;
      // Only an object that the cache still has and marks as new is removed; one without that mark
      // stays even though its operation failed.
      if (!object || !object->GetCacheState(state) || (state & kCacheStateNew) == 0) continue;
      LogVerbose(">>>To Synchronize: Delete %s", SyncUtf8(id));
      // The cache removes the object's original, work, transferred and preview files with it.
      if (!repository->RemoveMultimediaObject(id)) LogError("CSynchroDlg::DeleteUnsentObjects - %s not removed", SyncUtf8(id));
    }
    // Called once after all removals, not for each object.
    if (!repository->UpdateConfig()) LogError("CSynchroDlg::DeleteUnsentObjects - UpdateConfig FAIL");
  }
  QApplication::restoreOverrideCursor();
}

// --- task rows ------------------------------------------------------------------------------

int CSynchroDlg::TaskRow() const {
  // The record, not the row number, stands for the current task, since sorting moves rows; -1
  // means that there is none.
  if (m_pTaskList == nullptr || m_pTaskRecord == nullptr) return -1;
  // Progress comes many times a second: the row is looked for only when
  // a sort has moved it.
  if (m_nTaskRowSeen < 0 || m_pTaskList->Record(m_nTaskRowSeen) != m_pTaskRecord)
    m_nTaskRowSeen = m_pTaskList->RowOf(m_pTaskRecord);
  return m_nTaskRowSeen;
}

void CSynchroDlg::ResetCurrentTask() {
  // Only forgets the task: its record and row stay on the page.
  m_pTaskList = nullptr;
  m_pTaskRecord = nullptr;
  m_nTaskRowSeen = -1;
  m_nTaskKb = m_nTaskTotal = m_nTaskTotalKb = m_nTaskBytes = 0;
  m_szTaskObjectId.clear();
}

void CSynchroDlg::BeginTask(std::uint32_t operation) {
  // A current task stays until ResetCurrentTask, so a repeated start event for it changes nothing.
  if (TaskRow() >= 0 || m_szObjectId.empty() || !m_pTasksPage) return;
  // One row per object: a retry or a further operation on the same identifier uses the row that is
  // there.
  int row = m_pTasksPage->FindRow(m_szObjectId);
  if (row < 0) {
    LogVerbose("<%s>Not found -> Add task   [%s]", SyncUtf8(m_szObjectId), SyncUtf8(m_szObjectName));
    auto record = std::make_unique<SyncTaskRecord>();
    CopyNSField(record->szObjectId, m_szObjectId);
    CopyNSField(record->szName, m_szObjectName.empty() ? m_szObjectId : m_szObjectName);
    row = m_pTasksPage->AddRecord(std::move(record));
  }
  SyncTaskRecord* record = m_pTasksPage->Record(row);
  if (record == nullptr) return;
  switch (operation) {
    case kKvcProgType_Read: record->nKind = kTaskKindRead; record->nState = kTaskReading; break;
    case kKvcProgType_Write: record->nKind = kTaskKindWrite; record->nState = kTaskWriting; break;
    default: record->nKind = kTaskKindDelete; record->nState = kTaskDeleting; break;
  }
  // Running until Terminate_Progress replaces it with the kind of operation that ended.
  record->nFinished = kTaskRunning;
  record->nError = 0;
  m_pTaskList = m_pTasksPage.get();
  // The pointer stays good when rows are added or sorted, because the page owns each record
  // through its own unique_ptr. It ends with the page.
  m_pTaskRecord = record;
  m_nTaskRowSeen = row;
  m_nTaskKb = m_nTaskTotal = m_nTaskTotalKb = m_nTaskBytes = 0;
  // 255 characters, as many as the record's field of 256 holds with its final NUL.
  m_szTaskObjectId = m_szObjectId.substr(0, 255);
  m_pTasksPage->RedrawRow(row);
  if (m_pRowProgress) {
    // A provisional range; TaskProgress sets the real one in kilobytes once a total is known.
    m_pRowProgress->setRange(0, 100);
    m_pRowProgress->setValue(0);
    m_pTasksPage->PlaceProgress(m_pRowProgress.data(), row);
  }
}

void CSynchroDlg::TaskProgress(std::uint32_t amount, std::uint32_t total) {
  const int row = TaskRow();
  if (row < 0 || !m_pTasksPage) return;
  m_nTaskKb = amount / 1024;
  // Keeps the largest amount seen, which becomes the row's size when no total is ever told.
  m_nTaskBytes = std::max(m_nTaskBytes, amount);
  // The first total other than 0 stays for the whole task. 2500000 bytes give a range of 2441; 500
  // bytes give 0 kilobytes, and the range is then 1, so that the bar has a length.
  if (m_nTaskTotal == 0 && total > 0) {
    m_nTaskTotal = total;
    m_nTaskTotalKb = total / 1024;
    if (m_pRowProgress) m_pRowProgress->setRange(0, int(std::max<std::uint32_t>(1, m_nTaskTotalKb)));
  }
  // Kept within the range: with a total of 2441, an amount of 1228800 bytes sets 1200, and one
  // beyond the total sets 2441.
  if (m_pRowProgress) m_pRowProgress->setValue(int(std::min(m_nTaskKb, std::max<std::uint32_t>(1, m_nTaskTotalKb))));
  m_pTasksPage->SetTransfer(row, m_nTaskKb, m_nTaskTotalKb);
}

// Closes the current row with its size, state and error text; 0 means success. It leaves the task
// current, so that CopyTaskToErrors can still read it, and the caller resets it afterwards.
void CSynchroDlg::Terminate_Progress(std::int32_t error) {
  const int row = TaskRow();
  if (m_bClosing || row < 0) return;
  SyncTaskRecord* record = m_pTaskList->Record(row);
  if (record == nullptr) return;
  LogVerbose("Terminate_Progress( Err=%d,  Value=%d   Max=%d  )", error, m_nTaskKb, m_nTaskTotalKb);
  record->nError = std::uint32_t(error);
  // A transfer whose total the phone never told has the size it moved; one
  // too quick for any progress report has the size the cache holds.
  record->nSize = m_nTaskTotal != 0 ? m_nTaskTotal : m_nTaskBytes != 0 ? m_nTaskBytes : CachedTaskSize();
  if (error == 0) {
    record->nState = kTaskDone;
  } else {
    record->nState = kTaskFailed;
    // The detail cell joins the number and its text by the pattern of string 4037.
    const std::u16string text = SyncString(m_Context, SyncErrorStringId(error));
    CopyNSField(record->szDetail, plat::FormatWide(SyncString(m_Context, 4037), error, text));
  }
  // The kinds read, write and delete have the same numbers, 1 to 3, as the finished operations
  // received, sent and deleted. This is set for a failure too, where nState tells the difference.
  record->nFinished = record->nKind;
  m_pTaskList->RedrawRow(row);
}

std::uint32_t CSynchroDlg::CachedTaskSize() {
  std::shared_ptr<IDeviceRepositoryLink> repository;
  {
    std::lock_guard<std::mutex> hold(m_Lock);
    repository = m_pRepository;
  }
  // The identifier may be one the phone gave after a write, which HandleEvent put here before
  // asking. The size is 0 when the object is not found.
  if (!repository || m_szTaskObjectId.empty()) return 0;
  const std::shared_ptr<ICacheObjectLink> object = repository->GetObjectByOID(m_szTaskObjectId);
  return object ? object->FileSize() : 0;
}

void CSynchroDlg::CopyTaskToErrors() {
  const int row = TaskRow();
  if (row < 0 || !m_pErrorsPage) return;
  const SyncTaskRecord* record = m_pTaskList->Record(row);
  // Works only between Terminate_Progress, which sets the failed state, and ResetCurrentTask,
  // which forgets the row.
  if (record == nullptr || record->nState != kTaskFailed) return;
  // An object that fails again keeps its first entry. The new entry is a copy, because each page
  // owns its records.
  if (m_pErrorsPage->FindRow(NSFieldText(record->szObjectId)) >= 0) return;
  (void)m_pErrorsPage->AddRecord(std::make_unique<SyncTaskRecord>(*record));
}

}  // namespace kvshx
