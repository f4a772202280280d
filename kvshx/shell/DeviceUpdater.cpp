/*
 * Handles phone connection reports on a low-priority thread: it matches them with the stored
 * phones, asks the user about new ones and keeps the list of detected phones. NewDevice queues a
 * report, Run passes it to ProcessDeviceEvent, and UpdateDetectedDeviceList then adjusts the list.
 * Dialogs and cache writes belong to the thread that built the object and are reached by messages
 * to a helper window. m_QueueLock guards the queue, the pending question and the identities to
 * store; the object's own monitor guards the phone lists and the fields of shared events. Where
 * both are held, m_QueueLock is taken first.
 */
#include "kvshx/shell/DeviceUpdater.h"

#include <QString>
#include <algorithm>
#include <cstring>
#include <mutex>

#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/DeviceCaps.h"
#include "kvshx/shell/LibraryStack.h"
#include "kvshx/shell/ShellTrace.h"
#include "kvshx/shell/window/DetectionDlg.h"
#include "kvshx/shell/window/NewMobileDlg.h"
#include "platform/messages/Messages.h"
#include "platform/clock/Clock.h"
#include "platform/sync/ThreadId.h"
#include "platform/sync/Wait.h"

namespace kvshx {

// The question asked on the user-interface thread for one new phone.
struct CDeviceUpdater::Question {
  // Copies of the event's fields, so that the dialog can show them without holding the monitor.
  std::u16string manufacturer, model, imei;
  std::uint32_t devRef = 0;
  plat::Event answeredEvent{plat::EventReset::Manual};
  // Read and written under m_QueueLock. It tells a real answer from a wake-up by m_Wake, which a
  // new report or the end of detection also causes.
  bool answered = false;
  bool confirmed = false;
  bool added = false;
};

namespace {

constexpr char kUpdaterHelperClass[] = "DeviceUpdater_NSClass";
// The messages carry no parameters: the question waits in m_pQuestion and the identities in
// m_Identities, both under m_QueueLock.
constexpr plat::MessageId kMsgAskNewDevice = 0x8401;
constexpr plat::MessageId kMsgRedrawDetection = 0x8402;
constexpr plat::MessageId kMsgStoreIdentity = 0x8403;

// A zero-terminated UTF-8 field of at most `limit` bytes, as UTF-16.
std::u16string UpdaterWideOf(const char* text, std::size_t limit) {
  // The length is bounded, so a field filled to its last byte without a terminator is not read
  // past its end.
  const std::size_t length = strnlen(text, limit);
  return QString::fromUtf8(text, static_cast<qsizetype>(length)).toStdU16String();
}

std::string UpdaterUtf8(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())).toStdString();
}

// Registered by each updater (a second registration fails and changes
// nothing), so that the class comes back after the module's detach took it
// away (UnRegisterUpdaterHelperClass).
void RegisterUpdaterHelperClass(plat::WindowProc proc) {
  (void)plat::RegisterClass(plat::WindowClass{kUpdaterHelperClass, std::move(proc), false});
}

}  // namespace

void UnRegisterUpdaterHelperClass() { (void)plat::UnregisterClass(kUpdaterHelperClass); }

// Accepts 1 to 63 ASCII letters, digits or hyphens: "35-2099" passes, while "35/2099", a blank or
// an accented letter is refused. Path separators and dots are thereby excluded.
bool IsAcceptedPhoneImei(std::u16string_view imei) {
  if (imei.empty() || imei.size() > 63) return false;
  return std::all_of(imei.begin(), imei.end(), [](char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'-';
  });
}

KvcDetectionObject::~KvcDetectionObject() {
  LogVerbose("KvcDetectionObject::~KvcDetectionObject - Detection object %d deleted ", DevRef);
}

CDeviceUpdater::CDeviceUpdater() {
  // The thread is made here but runs from StartThread on.
  m_pThread = std::make_unique<System::Threading::CComThread>(this);
  m_pThread->SetPriorityLow();
  RegisterUpdaterHelperClass(&CDeviceUpdater::HelperProc);
  // The window belongs to the constructing thread, and OnUiThread takes that thread for the
  // user-interface thread.
  m_hHelper = plat::CreateWindow(kUpdaterHelperClass);
  // HelperProc finds its updater through this pointer and leaves messages to the default procedure
  // while it is null, as during the window's creation.
  if (m_hHelper) (void)plat::SetWindowUserData(m_hHelper, reinterpret_cast<plat::LParam>(this));
  // The capability snapshots find the cache phones' records here.
  SetDeviceLookup([this](std::u16string_view name) -> const CDevice* { return GetDeviceByScreenName(name); });
}

CDeviceUpdater::~CDeviceUpdater() {
  LogVerbose("IN CDeviceUpdater::~CDeviceUpdater - Device manager deleted.");
  // An exception leaving a destructor would end the process, so it is logged here instead.
  try {
    // The lookup's function holds this object's address, so it is withdrawn before the records go.
    SetDeviceLookup({});
    m_Cancelled.clear();
    // The thread ends first: a question waiting for this thread is answered "no".
    m_pThread.reset();
    m_pDetectDlg.reset();
    if (m_hHelper) {
      (void)plat::SetWindowUserData(m_hHelper, 0);
      (void)plat::DestroyWindow(m_hHelper);
    }
    {
      std::lock_guard<std::mutex> guard(m_QueueLock);
      m_Queue.clear();
    }
    System::Threading::CMonitorLock lock(*this);
    m_Detected.clear();
    m_Devices.clear();
  } catch (...) {
    LogError("CDeviceUpdater::~CDeviceUpdater - an unexpected error occurs.");
  }
  LogVerbose("IN CDeviceUpdater::~CDeviceUpdater - Device manager deleted.");
}

// False on every thread when the helper window could not be made.
bool CDeviceUpdater::OnUiThread() const {
  return m_hHelper && plat::GetWindowThreadId(m_hHelper) == plat::CurrentThreadId();
}

// --- the thread ----------------------------------------------------------------

bool CDeviceUpdater::StartThread() {
  if (m_bRunning.load()) return true;
  m_pThread->SetName("UI_DEVUPDT");
  m_bFinished = false;
  // Set before the start: Run leaves its loop as soon as it sees the flag false, and NewDevice
  // drops reports while it is.
  m_bRunning = true;
  if (!m_pThread->Start()) {
    // Undone, so that NewDevice does not pile up reports that no thread takes and Abort reports
    // the thread as finished.
    m_bRunning = false;
    m_bFinished = true;
    LogError("CDeviceUpdater::StartThread - the detection thread cannot start.");
    return false;
  }
  return true;
}

// Asks the thread to end without waiting for it. The result tells whether Run has already
// finished, so false means that a report or a question is still being wound up.
bool CDeviceUpdater::Abort() {
  {
    // NewDevice tests the flag under the same lock, so no report enters the queue once it has been
    // cleared here.
    std::lock_guard<std::mutex> guard(m_QueueLock);
    m_bRunning = false;
  }
  // Wakes Run when it is idle, and AskNewDevice when it waits for the user.
  m_Wake.Set();
  return m_bFinished.load();
}

void CDeviceUpdater::Run() {
  LogVerbose("CDeviceUpdater::Run - MobileManger thread start.");
  m_bFinished = false;
  while (true) {
    DeviceEventPtr event;
    {
      std::lock_guard<std::mutex> guard(m_QueueLock);
      // Tested before the queue, so the end of detection does not wait for the remaining reports;
      // they stay queued.
      if (!m_bRunning.load()) break;
      if (!m_Queue.empty()) {
        event = std::move(m_Queue.front());
        m_Queue.pop_front();
      }
    }
    // The wait comes after a look at the queue. A signal that AskNewDevice used up while waiting
    // therefore loses no report: Run finds it in the queue on its next turn.
    if (!event) {
      (void)plat::WaitOne(m_Wake, plat::kInfinite);
      continue;
    }
    // One failing report must not end the thread; it is logged and still counted as handled.
    try {
      ProcessDeviceEvent(event);
    } catch (...) {
      LogError("CDeviceUpdater::Run - an unexpected error occurs.");
    }
    m_nHandled.fetch_add(1);
  }
  m_bFinished = true;
  LogVerbose("CDeviceUpdater::Run - MobileManger thread finish.");
}

void CDeviceUpdater::NewDevice(DeviceEventPtr event, bool forced) {
  if (!event) return;
  {
    std::lock_guard<std::mutex> guard(m_QueueLock);
    if (!m_bRunning.load()) return;  // dropped; a listed event stays listed
    if (forced) {
      // The event may already be in m_Detected, where other threads read it under the monitor.
      // This is the nesting order of the two locks; taking them the other way round elsewhere
      // could deadlock.
      System::Threading::CMonitorLock lock(*this);
      event->Forced = true;
    }
    m_Queue.push_back(std::move(event));
  }
  LogVerbose("CDeviceUpdater::NewDevice - Device's state change.");
  m_Wake.Set();
}

// Queues the listed event itself once more, marked as forced, so that ProcessDeviceEvent asks
// again even for a listed phone or one the user declined. True means that the phone was listed,
// not that it has been installed.
bool CDeviceUpdater::ForceInstall(std::u16string_view imei) {
  DeviceEventPtr listed = FindDetected(imei);
  if (!listed) return false;
  NewDevice(listed, true);
  return true;
}

// --- one report ------------------------------------------------------------------

void CDeviceUpdater::ProcessDeviceEvent(const DeviceEventPtr& event) {
  CAppDatas* app = CAppDatas::GetInstance();
  ICommLibrary* comm = app->GetCommLibrary();
  const std::uint32_t session = app->get_Session();
  bool supported = false;
  std::uint32_t code = 0;
  std::uint32_t devRef = 0;
  std::u16string eventImei;
  bool forced = false;
  {
    // The event can be shared with the detected list, so its fields are copied once and the slow
    // calls below run without the monitor.
    System::Threading::CMonitorLock lock(*this);
    supported = event->IsSupported;
    code = event->Code;
    devRef = event->DevRef;
    eventImei = std::u16string(NSFieldText(event->IMEI));
    forced = event->Forced;
  }
  auto readInfo = [&](KvsDevInfoRecord& info) {
    std::memset(&info, 0, sizeof info);
    // Written after the zeroing, which would otherwise wipe the size out.
    info.cbSize = sizeof info;
    KvsErrorRecord error = NewKvsErrorRecord();
    return comm != nullptr && comm->KvsGetDeviceInfo(session, devRef, &info, &error);
  };

  // A busy phone is still connected and is treated as present; one in use elsewhere goes with the
  // lost phones below.
  if (supported && (code == kDeviceDetected || code == kDeviceBusy)) {
    KvsDevInfoRecord info;
    if (!readInfo(info)) {
      LogWarning("CDeviceUpdater::Run - KvsGetDeviceInfo Failed.");
    } else {
      const std::u16string imei = UpdaterWideOf(info.SerialNumber, 63);
      const std::u16string manufacturer = UpdaterWideOf(info.Manufacturer, 127);
      const std::u16string model = UpdaterWideOf(info.Model, 127);
      if (!IsAcceptedPhoneImei(imei)) {
        // Nothing is named after a serial number the cache could not hold.
        LogWarning("CDeviceUpdater::Run - the phone's serial number is refused (%d characters).", int(imei.size()));
        // Leaves before the list update, so a refused phone does not appear among the detected
        // ones either.
        return;
      }
      // Called before the monitor is taken, since it may write the cache. On the detection thread
      // it just queues the identity, so the record can still be incomplete in the lookup below.
      CompleteKnownIdentity(imei, manufacturer, model);
      // A forced report counts as not listed, otherwise it would end in the "not yet stored"
      // branch and no question would be asked.
      const bool alreadyListed = FindDetected(eventImei) != nullptr && !forced;
      bool ask = false;
      {
        System::Threading::CMonitorLock lock(*this);
        // The monitor stays held while the record is used, because RemoveDevice could destroy it.
        // The lookup takes the monitor again on the same thread, so the monitor has to be
        // re-entrant.
        if (CDevice* device = GetDeviceByIMEI(imei)) {
          // A record still without maker or model (being completed) shows the phone's.
          const bool complete = !device->GetManufacturer().empty() && !device->GetPhoneName().empty();
          CopyNSField(event->Manufacturer, complete ? device->GetManufacturer() : std::u16string_view(manufacturer));
          CopyNSField(event->Model, complete ? device->GetPhoneName() : std::u16string_view(model));
          event->IsAdded = true;
          device->SetConnection(devRef, kDeviceConnected);
          LogVerbose("CDeviceUpdater::Run - Existing Device (%s, %s, %d)", UpdaterUtf8(device->GetManufacturer()),
                     UpdaterUtf8(device->GetPhoneName()), devRef);
        } else if (alreadyListed) {
          // Masked as in every other trace: the logs go to support.
          LogVerbose("CDeviceUpdater::Run - Existing Device not yet stored (%s, %s, %d)", MaskImei(UpdaterUtf8(imei)),
                     UpdaterUtf8(manufacturer), devRef);
        } else {
          CopyNSField(event->Manufacturer, manufacturer);
          CopyNSField(event->Model, model);
          const bool cancelled = IsCancelled(imei);
          LogVerbose("CDeviceUpdater::ProcessDeviceEvent - get_ShellViewOpen : %d, HasUserCancelledInstallation : %d ",
                     app->get_ShellViewOpen(), cancelled ? 1 : 0);
          // The user is asked when no synchronisation runs and a shell view is open. An earlier
          // refusal keeps the question back unless the report is forced; a forced report still
          // needs the two other conditions.
          ask = !app->get_SynchroRunning() && app->get_ShellViewOpen() > 0 && (!cancelled || forced);
          if (!ask) event->IsAdded = false;
        }
      }
      // Asked after the monitor is released: the user-interface thread needs it to fill the
      // detection dialog, and would block while this thread waits for its answer.
      if (ask) AskNewDevice(event);
    }
  } else if (supported && (code == kDeviceLost || code == kDeviceBusyInUse)) {
    LogVerbose("CDeviceUpdater::Run - Device Lost.");
    std::u16string screenName;
    bool known = false;
    {
      System::Threading::CMonitorLock lock(*this);
      // A phone that is gone cannot be queried, so it is found by the number the event carries.
      if (CDevice* device = GetDeviceByIMEI(eventImei)) {
        known = true;
        screenName = std::u16string(device->GetScreenName());
        device->SetConnection(0, code == kDeviceBusyInUse ? kDeviceInUse : kDeviceNotConnected);
      }
    }
    if (!known) {
      LogWarning("CDeviceUpdater::Run - unknown device.");
    } else {
      // Called outside the monitor with a copy of the name, since the record may be removed in the
      // meantime.
      app->OnDeviceLost(screenName);
    }
  } else if (!supported) {
    KvsDevInfoRecord info;
    // Unsupported phones get their names for the detection dialog. If the query fails, the event
    // keeps the fields it came with and is listed all the same.
    if (readInfo(info)) {
      System::Threading::CMonitorLock lock(*this);
      CopyNSField(event->Manufacturer, UpdaterWideOf(info.Manufacturer, 127));
      CopyNSField(event->Model, UpdaterWideOf(info.Model, 127));
      CopyNSField(event->IMEI, UpdaterWideOf(info.SerialNumber, 63));
    }
  }
  UpdateDetectedDeviceList(event);
}

// A phone the cache found again in its folder (its root entry lost) has
// its name but no maker or model, and without them no driver, formats or
// picture: the connected phone tells them, and the cache keeps them. The
// cache is written on the user-interface thread, as every other change of
// it, so a report handled here only queues the identity.
void CDeviceUpdater::CompleteKnownIdentity(std::u16string_view imei, std::u16string_view manufacturer,
                                           std::u16string_view model) {
  // Half an identity would leave the record incomplete, so nothing is queued until the phone tells
  // both.
  if (manufacturer.empty() || model.empty()) return;
  {
    System::Threading::CMonitorLock lock(*this);
    const CDevice* device = GetDeviceByIMEI(imei);
    if (device == nullptr || (!device->GetManufacturer().empty() && !device->GetPhoneName().empty())) return;
  }
  {
    // The monitor was released above; the two locks are taken one after the other here, not
    // nested.
    std::lock_guard<std::mutex> guard(m_QueueLock);
    m_Identities.push_back({std::u16string(imei), std::u16string(manufacturer), std::u16string(model)});
  }
  if (OnUiThread()) {
    StoreQueuedIdentities();
  } else if (m_hHelper) {
    (void)plat::PostMessage(m_hHelper, kMsgStoreIdentity, 0, 0);
  }
}

void CDeviceUpdater::StoreQueuedIdentities() {
  std::deque<PhoneIdentity> identities;
  {
    std::lock_guard<std::mutex> guard(m_QueueLock);
    // The swap empties the shared queue in one step, and the slow storing then runs without the
    // lock.
    identities.swap(m_Identities);
  }
  for (const PhoneIdentity& identity : identities) {
    std::u16string screenName;
    {
      System::Threading::CMonitorLock lock(*this);
      const CDevice* device = GetDeviceByIMEI(identity.imei);
      // Checked again because time has passed since the queueing. With two reports of one phone
      // queued, the first completes the record and the second is skipped here; a phone removed
      // meanwhile is skipped too.
      if (device == nullptr || (!device->GetManufacturer().empty() && !device->GetPhoneName().empty())) continue;
      screenName = std::u16string(device->GetScreenName());
    }
    LogInfo("CDeviceUpdater::Run - the phone %s gets its maker and model back (%s, %s).", UpdaterUtf8(screenName),
            UpdaterUtf8(identity.manufacturer), UpdaterUtf8(identity.model));
    (void)CAppDatas::GetInstance()->StorePhoneIdentity(screenName, identity.manufacturer, identity.model);
    // The monitor was free during the cache write, so the record is looked up anew instead of
    // keeping a pointer that RemoveDevice may have made invalid.
    System::Threading::CMonitorLock lock(*this);
    if (CDevice* device = GetDeviceByIMEI(identity.imei)) device->CompleteIdentity(identity.manufacturer, identity.model);
  }
}

// Puts the question to the user and writes the outcome into the event. On another thread it blocks
// until the answer or the end of detection; the caller must hold neither lock.
void CDeviceUpdater::AskNewDevice(const DeviceEventPtr& event) {
  // Shared ownership: when detection ends during the dialog, this method returns while the helper
  // window is still working on the question.
  auto question = std::make_shared<Question>();
  {
    System::Threading::CMonitorLock lock(*this);
    question->manufacturer = std::u16string(NSFieldText(event->Manufacturer));
    question->model = std::u16string(NSFieldText(event->Model));
    question->imei = std::u16string(NSFieldText(event->IMEI));
    question->devRef = event->DevRef;
  }
  LogVerbose("CDeviceUpdater::Run - New Device in UTF8 [ Man:%s * Model:%s * IMEI:%s ]",
             UpdaterUtf8(question->manufacturer), UpdaterUtf8(question->model), MaskImei(UpdaterUtf8(question->imei)));

  bool ended = false;
  // On the user-interface thread the dialog is run directly; posting and waiting would block the
  // very thread that has to answer.
  if (OnUiThread()) {
    (void)AnswerQuestion(*question);
  } else {
    {
      std::lock_guard<std::mutex> guard(m_QueueLock);
      m_pQuestion = question;
    }
    // If the message cannot be posted the wait is skipped, and the unanswered question counts as
    // ended below.
    if (plat::PostMessage(m_hHelper, kMsgAskNewDevice, 0, 0)) {
      // Reports queued meanwhile wait; the end of detection does not.
      plat::Waitable* const waits[] = {&question->answeredEvent, &m_Wake};
      while (true) {
        {
          std::lock_guard<std::mutex> guard(m_QueueLock);
          // The events merely wake the loop; the flags decide. A new report also sets m_Wake,
          // after which neither condition holds and the wait goes on.
          if (question->answered || !m_bRunning.load()) break;
        }
        (void)plat::WaitAny(waits, plat::kInfinite);
      }
    }
    std::lock_guard<std::mutex> guard(m_QueueLock);
    // An answer that arrived together with the end of detection still counts.
    ended = !question->answered;
    // A message that is handled later finds no question and opens no dialog.
    m_pQuestion.reset();
  }

  System::Threading::CMonitorLock lock(*this);
  if (ended) {
    // Detection ends, or the user-interface thread cannot be asked: not installed.
    event->IsAdded = false;
    // Not recorded as a refusal, so the phone can be asked about again.
    return;
  }
  // A confirmed phone that could not be added is not put among the refused ones, and its IsAdded
  // stays as it was.
  if (question->confirmed) {
    if (question->added) {
      event->IsAdded = true;
      LogVerbose("CDeviceUpdater::Run - New Device - Add succeed.");
    }
    return;
  }
  // The number is cut to 259 characters here and in IsCancelled alike, so that both compare the
  // same text.
  if (!IsCancelled(question->imei)) m_Cancelled.push_back(question->imei.substr(0, 259));
  event->IsAdded = false;
  LogVerbose("CDeviceUpdater::Run - New Device - User cancel add.");
}

// Runs the modal dialog, so it belongs on the user-interface thread and is called with neither
// lock held. The phone is created after a confirmation, under the name typed in the dialog.
bool CDeviceUpdater::AnswerQuestion(Question& question) {
  CAppDatas* app = CAppDatas::GetInstance();
  CNewMobileDlg dlg;
  dlg.m_pBanner = app->GetInterfaceImage(u"bandhaut.png");
  dlg.m_pLogo = app->GetInterfaceImage(u"teskor.png");
  CopyNSField(dlg.m_szManufacturer, question.manufacturer);
  CopyNSField(dlg.m_szModel, question.model);
  CopyNSField(dlg.m_szImei, question.imei);
  question.confirmed = dlg.DoModal({});
  if (question.confirmed) {
    const std::u16string name(NSFieldText(dlg.m_szName));
    question.added = app->NewDevice(UpdaterUtf8(question.manufacturer), UpdaterUtf8(question.model),
                                    UpdaterUtf8(question.imei), UpdaterUtf8(name), question.devRef);
  }
  return question.confirmed;
}

// Applies a report to the list, matching by IMEI. An unlisted phone is added unless it is lost or
// in use; a listed one stays on kDeviceDetected and is removed on any other code. Thus a lost
// report for a listed phone removes it, and a second one changes nothing.
void CDeviceUpdater::UpdateDetectedDeviceList(const DeviceEventPtr& event) {
  {
    System::Threading::CMonitorLock lock(*this);
    const std::u16string imei(NSFieldText(event->IMEI));
    const auto listed = std::find_if(m_Detected.begin(), m_Detected.end(),
                                     [&](const DeviceEventPtr& e) { return NSFieldText(e->IMEI) == imei; });
    // Tested before the general "not listed" case, which would add the lost phone.
    if (listed == m_Detected.end() && (event->Code == kDeviceLost || event->Code == kDeviceBusyInUse)) {
      // A phone lost or in use is not listed: such a report only removes a listed phone.
      LogVerbose("CDeviceUpdater::UpdateDetectedDeviceList - Lost or used device not in the collection.");
    } else if (listed == m_Detected.end()) {
      m_Detected.push_back(event);
      LogVerbose("CDeviceUpdater::UpdateDetectedDeviceList - Add device in the collection. (new device)");
      LogVerbose("CDeviceUpdater::UpdateDetectedDeviceList - IsAdded : %d, IsSupported : %d ", event->IsAdded ? 1 : 0,
                 event->IsSupported ? 1 : 0);
    } else if (event->Code == kDeviceDetected) {
      LogVerbose("CDeviceUpdater::UpdateDetectedDeviceList - Exisitng device no update needed.");
    } else {
      m_Detected.erase(listed);
      LogVerbose("CDeviceUpdater::UpdateDetectedDeviceList - Remove device from the collection.");
    }
  }
  // Outside the monitor, which DetectedPhones takes for itself when the dialog is filled.
  RequestDialogRedraw();
}

// The dialog is touched on its own thread; from elsewhere a message is posted without waiting for
// the redraw.
void CDeviceUpdater::RequestDialogRedraw() {
  if (OnUiThread()) {
    UpdateDetectionDlg();
  } else if (m_hHelper) {
    (void)plat::PostMessage(m_hHelper, kMsgRedrawDetection, 0, 0);
  }
}

plat::LResult CDeviceUpdater::HelperProc(plat::WindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                                         plat::LParam lParam) {
  auto* updater = reinterpret_cast<CDeviceUpdater*>(plat::GetWindowUserData(hWnd));
  // No updater is attached while the window is being created, nor once the destructor has cleared
  // the pointer.
  if (updater == nullptr) return plat::DefWindowProc(hWnd, message, wParam, lParam);
  if (message == kMsgRedrawDetection) {
    updater->UpdateDetectionDlg();
    return 0;
  }
  if (message == kMsgStoreIdentity) {
    updater->StoreQueuedIdentities();
    return 0;
  }
  if (message == kMsgAskNewDevice) {
    std::shared_ptr<Question> question;
    {
      std::lock_guard<std::mutex> guard(updater->m_QueueLock);
      // The copy keeps the question alive through the dialog, even if AskNewDevice drops its own
      // meanwhile.
      question = updater->m_pQuestion;
    }
    if (!question) return 0;
    (void)updater->AnswerQuestion(*question);
    {
      std::lock_guard<std::mutex> guard(updater->m_QueueLock);
      // Set after AnswerQuestion has written its results, so a thread that sees the flag under the
      // lock also sees confirmed and added. The event is signalled last, so that the woken thread
      // finds the flag set.
      question->answered = true;
    }
    question->answeredEvent.Set();
    return 0;
  }
  return plat::DefWindowProc(hWnd, message, wParam, lParam);
}

// --- lists ---------------------------------------------------------------------

DeviceEventPtr CDeviceUpdater::FindDetected(std::u16string_view imei) {
  System::Threading::CMonitorLock lock(*this);
  for (const DeviceEventPtr& event : m_Detected) {
    if (NSFieldText(event->IMEI) == imei) return event;
  }
  return nullptr;
}

bool CDeviceUpdater::IsCancelled(std::u16string_view imei) {
  System::Threading::CMonitorLock lock(*this);
  return std::find(m_Cancelled.begin(), m_Cancelled.end(), imei.substr(0, 259)) != m_Cancelled.end();
}

bool CDeviceUpdater::HasUserCancelledInstallation(std::u16string_view imei) { return IsCancelled(imei); }

// The record stays owned by m_Devices: the pointer is good until RemoveDevice or the destructor,
// so a caller on another thread should hold the monitor while using it.
CDevice* CDeviceUpdater::GetDeviceByScreenName(std::u16string_view name) {
  System::Threading::CMonitorLock lock(*this);
  for (const auto& device : m_Devices) {
    if (device->GetScreenName() == name) return device.get();
  }
  return nullptr;
}

CDevice* CDeviceUpdater::GetDeviceByIMEI(std::u16string_view imei) {
  System::Threading::CMonitorLock lock(*this);
  for (const auto& device : m_Devices) {
    if (device->GetIMEI() == imei) return device.get();
  }
  return nullptr;
}

// Takes ownership on success only. For a screen name already present it returns false and the
// caller keeps the record; names are thus unique in the collection.
bool CDeviceUpdater::AddDevice(std::unique_ptr<CDevice>& device) {
  if (!device) return false;
  System::Threading::CMonitorLock lock(*this);
  // Read before the move below, which leaves the caller's pointer null.
  const std::string name = UpdaterUtf8(device->GetScreenName());
  if (GetDeviceByScreenName(device->GetScreenName()) != nullptr) {
    LogVerbose("CDeviceUpdater::AddDevice - The device %s exist in the collection -> do nothink.", name);
    return false;
  }
  m_Devices.push_back(std::move(device));
  LogInfo("CDeviceUpdater::AddDevice - Add device in the cache device collection %s ", name);
  return true;
}

bool CDeviceUpdater::RemoveDevice(std::u16string_view screenName) {
  {
    System::Threading::CMonitorLock lock(*this);
    const auto found = std::find_if(m_Devices.begin(), m_Devices.end(),
                                    [&](const auto& device) { return device->GetScreenName() == screenName; });
    if (found == m_Devices.end()) return false;
    // Copied before the erase destroys the record it comes from.
    const std::u16string imei((*found)->GetIMEI());
    m_Devices.erase(found);
    for (const DeviceEventPtr& event : m_Detected) {
      if (NSFieldText(event->IMEI) == imei) {
        // The phone may still be connected: it stays listed but shows as not installed, and
        // PopNotInstalledOrCancelledDevices can offer it again.
        event->IsAdded = false;
        break;
      }
    }
  }
  RequestDialogRedraw();
  return true;
}

std::size_t CDeviceUpdater::DeviceCount() {
  System::Threading::CMonitorLock lock(*this);
  return m_Devices.size();
}

// Returns copies, so the dialog can walk them without the monitor while reports go on changing the
// list.
std::vector<DetectedPhoneRow> CDeviceUpdater::DetectedPhones() {
  System::Threading::CMonitorLock lock(*this);
  std::vector<DetectedPhoneRow> rows;
  rows.reserve(m_Detected.size());
  for (const DeviceEventPtr& event : m_Detected) {
    rows.push_back(DetectedPhoneRow{std::u16string(NSFieldText(event->IMEI)),
                                    std::u16string(NSFieldText(event->Manufacturer)),
                                    std::u16string(NSFieldText(event->Model)), event->IsAdded, event->IsSupported});
  }
  return rows;
}

// --- the detection dialog (user-interface thread) --------------------------------

void CDeviceUpdater::ShowDetectDlg() {
  // An existing dialog goes first, because CreateDetectionDlg does nothing while there is one.
  m_pDetectDlg.reset();
  CreateDetectionDlg();
  if (!m_pDetectDlg) {
    LogError("ShowDetectDlg - m_pDetectDlg is null.");
    return;
  }
  UpdateDetectionDlg();
  m_pDetectDlg->Show();
}

void CDeviceUpdater::CreateDetectionDlg() {
  if (m_pDetectDlg) return;
  CAppDatas* app = CAppDatas::GetInstance();
  auto dlg = std::make_unique<CDetectionDlg>();
  dlg->m_pBackground = app->GetInterfaceImage(u"deg.png");
  dlg->m_pBanner = app->GetInterfaceImage(u"bandhaut.png");
  dlg->m_pLogo = app->GetInterfaceImage(u"teskor.png");
  dlg->m_pUpdater = this;
  // On failure the member stays null, which is how ShowDetectDlg notices it.
  if (!dlg->Create({})) return;
  dlg->Show();
  m_pDetectDlg = std::move(dlg);
  LogVerbose("CreateDetectionDlg - Detection Dialog created.");
}

void CDeviceUpdater::UpdateDetectionDlg() {
  if (!m_pDetectDlg || !m_pDetectDlg->IsOpen()) return;
  // The rows are copied before the list is cleared, and the monitor is free again while the dialog
  // is filled.
  const std::vector<DetectedPhoneRow> rows = DetectedPhones();
  m_pDetectDlg->ClearList();
  for (const DetectedPhoneRow& row : rows) {
    LogVerbose("CDeviceUpdater::UpdateDetectionDlg - IsAdded : %d, IsSupported : %d ", row.isAdded ? 1 : 0,
               row.isSupported ? 1 : 0);
    m_pDetectDlg->AddDevice(row);
  }
}

void CDeviceUpdater::PopNotInstalledOrCancelledDevices() {
  // A snapshot: the question may remove a listed phone (a report other
  // than 101), and the walk goes on over what was listed when it began.
  std::vector<DeviceEventPtr> listed;
  {
    System::Threading::CMonitorLock lock(*this);
    listed = m_Detected;
  }
  for (const DeviceEventPtr& event : listed) {
    bool ask = false;
    {
      System::Threading::CMonitorLock lock(*this);
      // The comparison is by event, not by IMEI: a phone unplugged and listed anew during an
      // earlier question has another event and is passed over in this walk.
      if (std::find(m_Detected.begin(), m_Detected.end(), event) == m_Detected.end()) continue;
      const bool cancelled = IsCancelled(NSFieldText(event->IMEI));
      LogVerbose(
          "CDeviceUpdater::PopNotInstalledOrCancelledDevices - IsAdded : %d, IsSupported : %d, "
          "HasUserCancelledInstallation : %d ",
          event->IsAdded ? 1 : 0, event->IsSupported ? 1 : 0, cancelled ? 1 : 0);
      // Unlike ProcessDeviceEvent, this looks at neither running synchronisation nor open views; a
      // refused phone is left out.
      ask = !event->IsAdded && event->IsSupported && !cancelled;
    }
    if (!ask) continue;
    // The monitor is released first, as the question can wait on the user for a long time.
    AskNewDevice(event);
    UpdateDetectedDeviceList(event);
  }
}

}  // namespace kvshx
