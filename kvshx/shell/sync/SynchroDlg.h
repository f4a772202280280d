#pragma once
// CSynchroDlg: one phone's synchronisation with the media cache, shown to
// the user ("Synchronisation", template 619).
//
// StartSynchronization (user-interface thread) starts a worker thread that
// finds the phone's record, opens its device repository, reserves a phone
// channel (at most 120 s of the platform clock, the wait dialog's bar
// running to 500) and begins the first category through the cache server.
// Everything the user sees lives on the user-interface thread: the worker
// and the cache client's delivery thread hand their results and the
// synchroniser's events to it through a hidden window of that thread, in
// the order they came. A conflict or a failure that awaits an answer keeps
// the delivery thread waiting until the user (or a remembered answer, or
// the settings) answered on the user-interface thread, so the synchroniser
// waits for it; closing the dialog or losing the phone answers Abort.
//
// Each BeginSynchronization gets a route of the cache client (a handle, so
// a record never makes the client call through an address it carries);
// the route goes once its synchronisation was ended. The channel is always
// released before the synchronisation is ended, so that no phone
// completion reaches a synchroniser that is gone.
//
// A remembered Retry after a failure is given at most three times in a row,
// then the user is asked again. A failure the synchroniser awaits no answer
// for (flag kSyncFailNoAnswer in the phone-error flag's high bits) is only
// shown.
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <QPointer>

#include "cache/kvsyncl/SyncCodes.h"
#include "commserver/frameworklib/ComThread.h"
#include "commserver/frameworklib/IRunnable.h"
#include "commserver/frameworklib/Monitor.h"
#include "kvcomml/KvsExports.h"
#include "kvshx/shell/sync/SyncTaskLists.h"
#include "kvshx/shell/window/NSControls.h"
#include "kvshx/shell/window/NSDialog.h"
#include "kvshx/shell/window/NSWindow.h"
#include "platform/sync/Event.h"

class QProgressBar;
class QWidget;
class QTabBar;

namespace plat {
class Bitmap;
}

namespace kvshx {

class CAppDatas;
class CWaitDlg;
class IDeviceRepositoryLink;

inline constexpr std::uint16_t IDD_SYNCHRO = 619;
inline constexpr int IDC_SYNC_PHONE_NAME = 1101, IDC_SYNC_OPERATION = 1111, IDC_SYNC_COUNTER = 1112,
                     IDC_SYNC_OBJECT = 1114, IDC_SYNC_PROGRESS = 1115, IDC_SYNC_FILE_LABEL = 1116,
                     IDC_SYNC_RESULT_ICON = 1135, IDC_SYNC_RESULT_TEXT = 1136, IDC_SYNC_TABS = 1155,
                     IDC_SYNC_DELETE_UNSENT = 1156;
// The dialog's tab control tells its selection (WM_NOTIFY, NSListNotify::code NS_TCN_SELCHANGE of NSDialog.h).
// The channel budget and the pause between two categories, in milliseconds.
inline constexpr std::uint32_t kSyncChannelBudgetMs = 120000;
inline constexpr std::uint32_t kSyncNextCategoryMs = 3000;
// The synchroniser's events are shown at most once a frame, all those that
// came meanwhile at once and painted once: a picture makes half a dozen.
inline constexpr std::uint32_t kSyncFrameMs = 40;
// A remembered Retry is given this many times in a row, then the user is asked.
inline constexpr int kSyncMaxRememberedRetries = 3;
// The synchroniser's own error that aborts without a question.
inline constexpr std::uint32_t kSyncErrorAbortAtOnce = 2032;
// Set in the phone-error flag of a failure the synchroniser awaits no answer for.
inline constexpr std::uint32_t kSyncFailNoAnswer = kvcache::kSycFail_NoAnswerRecordFlag;

class CSynchroDlg : public CNSWindow, public System::Threading::IRunnable {
 public:
  // The banner pictures ("deg.png", "bandhaut.png", "teskor.png"; not owned, may be null).
  CSynchroDlg(CAppDatas& context, const plat::Bitmap* background, const plat::Bitmap* banner,
              const plat::Bitmap* logo);
  ~CSynchroDlg() override;

  // False for no category, or while a synchronisation of this object runs.
  bool StartSynchronization(std::u16string_view screenName, const std::uint32_t* categories, std::uint32_t count);
  // A phone went away (any thread): this synchronisation ends when it is
  // its phone (or the name is empty).
  void OnDeviceLost(std::u16string_view screenName);

  // IRunnable: the worker's channel search and first begin.
  void Run() override;
  bool Abort() override;

  // The cache client's route handler (its delivery thread).
  static void OnSyncEvent(void* receiver, std::uint32_t code, std::uintptr_t a1, std::uintptr_t a2,
                          std::uintptr_t a3, std::uintptr_t a4);

  plat::LResult WindowProc(NSWindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                           plat::LParam lParam) override;

  // "Fermer" / "Annuler": the channel released, the synchronisation cut off, the dialog closed.
  void CloseSynchronization();
  void DoOnClose(bool refresh);
  void DeleteUnsentObjects();

  // --- what the user sees, for the tests and the host --------------------------
  // A synchronisation of this object is under way (worker, dialog or result shown).
  [[nodiscard]] bool IsActive() const { return m_bActive.load(); }
  [[nodiscard]] bool IsFinished() const { return m_bFinished; }
  [[nodiscard]] bool IsSucceeded() const { return m_bSucceeded; }
  [[nodiscard]] NSWindowHandle WaitDialogHandle() const;
  [[nodiscard]] int WaitProgress() const { return m_nLastWaitProgress; }
  [[nodiscard]] CSyncTasksPage* TasksPage() const { return m_pTasksPage.get(); }
  [[nodiscard]] CSyncErrorsPage* ErrorsPage() const { return m_pErrorsPage.get(); }
  [[nodiscard]] int SelectedTab() const;
  [[nodiscard]] std::uint32_t CategoryIndex() const { return m_nCategoryIndex; }
  // The platform ticks at which each category began.
  [[nodiscard]] const std::vector<std::uint64_t>& CategoryStarts() const { return m_CategoryStarts; }
  [[nodiscard]] std::uint32_t QuestionsAsked() const { return m_nQuestionsAsked.load(); }
  [[nodiscard]] std::uint32_t AnswersGiven() const { return m_nAnswersGiven.load(); }
  [[nodiscard]] std::uint32_t HeldChannel() const;
  [[nodiscard]] const CNSLabel& NameLabel() const { return m_NameLabel; }
  // Events delivered and not shown yet (they wait for the next frame).
  [[nodiscard]] std::size_t QueuedEvents() const;

 private:
  struct Event;
  struct Sink;
  class TabBar;

  // Worker.
  bool ProcessSynchronization();
  bool ReserveChannel(std::uint32_t session, std::uint32_t device);
  bool BeginCategory(std::uint32_t category);
  void PostToUi(plat::MessageId message, plat::WParam wParam = 0);
  // User-interface thread.
  static plat::LResult HelperProc(plat::WindowHandle hWnd, plat::MessageId message, plat::WParam wParam,
                                  plat::LParam lParam);
  void OnWorkerDone(bool started);
  void OpenDialog();
  void InitDialog(NSWindowHandle hWnd);
  void DrainEvents();
  // kMsgEvents: the events drained now, or at the next frame when the last
  // drain was less than a frame ago.
  void ScheduleDrain();
  void DrainFrame();
  // The dialog's painting held while a frame's events change it, then one repaint.
  void HoldPainting();
  void ResumePainting();
  [[nodiscard]] QWidget* DialogItem(int id) const;
  void HandleEvent(Event& event);
  void OnFailure(Event& event);
  std::uint32_t UserChoiceFailure(const Event& event);
  std::uint32_t UserChoiceConflict(const Event& event);
  void Resume(std::uint32_t action);
  void Update_Config(std::uint32_t result);
  void StartNextCategory();
  void FinishCategories(bool lastSucceeded);
  void ShowResult(bool success);
  void OnDeviceLostUi();
  void EnableViews();
  void ShowTab(int tab);
  void Timer(std::uintptr_t id);
  void Paint(NSWindowHandle hWnd);
  // The channel released and the synchronisation ended (in that order), its route removed.
  void ReleaseAndEnd();
  void ReleaseChannel();
  void EndCurrent();
  void CloseWaitDialog();
  void StopWorker();
  // Task rows.
  void BeginTask(std::uint32_t operation);
  void TaskProgress(std::uint32_t amount, std::uint32_t total);
  void Terminate_Progress(std::int32_t error);
  // The size the cache gives the current task's object (0 when none).
  [[nodiscard]] std::uint32_t CachedTaskSize();
  void CopyTaskToErrors();
  void ResetCurrentTask();
  // What the cache alone did in a category (objects archived, or removed
  // when nothing is archived: no phone operation, so no task row of their
  // own), told as rows at the category's end: the objects as it began,
  // then the rows of what changed.
  void RememberCategoryObjects(std::uint32_t category);
  void AddCacheOnlyRows();

  CAppDatas& m_Context;
  const plat::Bitmap* m_pBackground;
  const plat::Bitmap* m_pBanner;
  const plat::Bitmap* m_pLogo;

  // Serialises the worker thread object's creation and destruction.
  System::Threading::CMonitor m_ThreadMonitor;
  std::unique_ptr<System::Threading::CComThread> m_pThread;
  std::atomic<bool> m_bRunning{false};
  std::atomic<bool> m_bActive{false};
  plat::Event m_AbortEvent{plat::EventReset::Manual};

  // Shared with the worker and the delivery thread.
  mutable std::mutex m_Lock;
  std::shared_ptr<IDeviceRepositoryLink> m_pRepository;
  std::uint32_t m_nChannel = 0;
  std::uint32_t m_nSyncRef = 0;
  std::uint32_t m_nRoute = 0;
  std::deque<std::shared_ptr<Event>> m_Events;
  bool m_bLost = false;
  std::u16string m_szLostName;  // the phone's screen name, for other threads

  Sink* m_pSink;  // lives as long as the process: a record may still name it
  plat::WindowHandle m_hHelper;

  // User-interface thread only.
  std::u16string m_szScreenName;
  std::vector<std::uint32_t> m_Categories;
  std::uint32_t m_nCategoryIndex = 0;
  std::vector<std::uint64_t> m_CategoryStarts;
  std::unique_ptr<CWaitDlg> m_pWaitDlg;
  int m_nLastWaitProgress = 0;
  int m_bFailDontAsk = 0;
  std::uint32_t m_nFailAnswer = 0;
  int m_nRememberedRetries = 0;
  int m_bConflictDontAsk = 0;
  std::uint32_t m_nConflictAnswer = 0;
  std::atomic<std::uint32_t> m_nQuestionsAsked{0};
  std::atomic<std::uint32_t> m_nAnswersGiven{0};
  bool m_bWaiting = false;
  int m_nWaitStep = 0;
  bool m_bFlashing = false;
  bool m_bFlashPhase = false;
  bool m_bFinished = false;
  bool m_bSucceeded = false;
  bool m_bClosing = false;
  bool m_bDialogOpen = false;
  bool m_bDrainPending = false;
  bool m_bPaintingHeld = false;
  std::uint64_t m_nLastDrainTick = 0;
  std::u16string m_szObjectId, m_szObjectName;
  // The current task.
  // The current task's row is found by its record: a header click sorts
  // the rows while the task runs.
  CSyncListPage* m_pTaskList = nullptr;
  const SyncTaskRecord* m_pTaskRecord = nullptr;
  mutable int m_nTaskRowSeen = -1;  // where the record was last found
  [[nodiscard]] int TaskRow() const;
  std::uint32_t m_nTaskKb = 0, m_nTaskTotal = 0, m_nTaskTotalKb = 0, m_nTaskBytes = 0;
  std::u16string m_szTaskObjectId;
  struct SeenObject {
    std::u16string name;
    std::uint32_t size = 0;
    bool archived = false;
  };
  std::map<std::u16string, SeenObject> m_CategoryObjects;  // by object id
  static std::map<std::u16string, SeenObject> CategoryObjects(IDeviceRepositoryLink* repository, std::uint32_t category);
  std::uint32_t m_nSeenCategory = 0;
  QPointer<QProgressBar> m_pRowProgress;
  std::unique_ptr<CSyncTasksPage> m_pTasksPage;
  std::unique_ptr<CSyncErrorsPage> m_pErrorsPage;
  QPointer<TabBar> m_pTabBar;
  std::unique_ptr<CNSBrush> m_hBrush;
  int m_nNameFontPoints = 14;
  // The phone's name in the banner, drawn on the dialog's surface.
  CNSLabel m_NameLabel;
};

}  // namespace kvshx
