// The synchronisation dialog against a scripted synchroniser: the test plays
// the cache server's events on a delivery thread of its own, as the cache
// client's reader does, and the dialog's questions are answered by the test
// driver (or by the settings and remembered answers). The channel library
// is scripted too (busy for as long as a test wants, on virtual time); the
// cache is the real cache library.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cache/kvcachl/CacheXml.h"
#include "cache/kvsyncl/SyncCodes.h"
#include "kvshx/shell/InterfaceArt.h"
#include "kvshx/shell/sync/SynchroDlg.h"
#include "kvshx/shell/tests/DetectionFixture.h"
#include "kvshx/shell/tests/PumpUntil.h"
#include "kvshx/shell/window/SmallDialogs.h"
#include "platform/clock/Clock.h"
#include "platform/messages/Messages.h"
#include "platform/messages/WindowState.h"
#include "platform/text/Unicode.h"
#include "testing/OracleProcess.h"
#include "testing/VirtualTime.h"
#include "testing/uidriver/UiDriver.h"

namespace {

using kvshxtest::PumpUntil;

using namespace kvcache;

// Replays synchroniser events into the dialog and compares its rows, questions and result, and the
// calls it makes, with what each sequence should cause. Ev values become four integer arguments on
// a delivery thread, routed by the user value that the latest BeginSynchronization recorded. The
// dialog's answers come back as calls on ScriptedSyncDevice, noted in the same log as the channel
// library's, so their relative order can be checked. A test begins, usually discards the calls
// made so far, delivers events and closes before it begins again. The n-th begin gets reference
// 500 + n, which ties "resume 2 of 501" to the first.
constexpr std::uint32_t kPhoneRef = 31;
const kvshxtest::ScriptedPhone kSyncPhone{kPhoneRef, "MARVO", "M09 GPRS", "351000000000031", 7, true};

// The repository as the dialog reaches it, with the test's synchroniser behind
// its synchronisation calls; each call noted in order.
class ScriptedSyncDevice : public kvshx::IDeviceRepositoryLink {
 public:
  // Shares ownership of the inner link alone. The device is borrowed from the cache, and the log,
  // routes and lock are the fixture's, so they must outlive this object.
  ScriptedSyncDevice(std::shared_ptr<kvshx::IDeviceRepositoryLink> inner, kvcache::ICacheDevice* device,
                     kvshxtest::StackCallLog& log, std::vector<std::uint32_t>& routes, std::mutex& routesLock)
      : inner_(std::move(inner)), device_(device), log_(log), routes_(routes), routesLock_(routesLock) {}
  // Looks in the real cache, and answers a failed lookup and a null item alike with nullptr. A hit
  // gets a new wrapper, so two lookups of one object return different pointers.
  std::shared_ptr<kvshx::ICacheObjectLink> GetObjectByOID(std::u16string_view id) override {
    kvcache::CObjectItem* item = nullptr;
    if (!device_->GetObjectByOID(plat::WideToUtf8(id), item) || item == nullptr) return nullptr;
    return std::make_shared<Object>(item);
  }
  bool IsCategorySupported(std::uint32_t category) const override { return inner_->IsCategorySupported(category); }
  // A failed count becomes nullopt rather than 0, which keeps it distinct from an empty category.
  std::optional<std::uint32_t> GetObjectsCount(std::uint32_t category) override {
    std::uint32_t count = 0;
    return device_->GetObjectsCount(category, count) ? std::optional<std::uint32_t>(count) : std::nullopt;
  }
  std::shared_ptr<kvshx::ICacheObjectLink> GetObjectAt(std::uint32_t category, std::uint32_t index) override {
    kvcache::CObjectItem* item = nullptr;
    if (!device_->GetObjectAt(category, index, item) || item == nullptr) return nullptr;
    return std::make_shared<Object>(item);
  }
  bool UpdateConfig() override { return device_->UpdateConfig(); }
  // Notes the call and then carries it out on the real device, so a test can check the request as
  // well as the object's absence afterwards.
  bool RemoveMultimediaObject(std::u16string_view id) override {
    log_.Add("remove " + plat::WideToUtf8(id));
    return device_->RemoveObject(plat::WideToUtf8(id), true);
  }
  bool ConfigureSynchronization(std::uint32_t flag) override {
    log_.Add("configure " + std::to_string(flag));
    return true;
  }
  bool BeginSynchronization(std::uint32_t category, std::uint32_t channel, std::uint32_t user,
                            std::uint32_t& reference) override {
    // Logged before the route is stored: once Begin() in the fixture sees the new route, this
    // entry is already in the log and the Calls() that follows can discard it.
    log_.Add("begin " + std::to_string(category) + " on " + std::to_string(channel));
    std::lock_guard<std::mutex> hold(routesLock_);
    routes_.push_back(user);
    // Computed after the push and under the same lock, so the first begin gives 501 and the number
    // keeps matching the count of routes.
    reference = 500 + std::uint32_t(routes_.size());
    return true;
  }
  // Reports success and does nothing more; the events that would follow a retry or a skip are sent
  // by the test itself.
  bool ResumeSynchronization(std::uint32_t action, std::uint32_t reference) override {
    log_.Add("resume " + std::to_string(action) + " of " + std::to_string(reference));
    return true;
  }
  void EndSynchronization(std::uint32_t reference) override { log_.Add("end " + std::to_string(reference)); }

 private:
  // Reads the cache item at each call instead of keeping copies, so an identifier or state that a
  // test changes later shows through an existing wrapper.
  class Object : public kvshx::ICacheObjectLink {
   public:
    explicit Object(kvcache::CObjectItem* item) : item_(item) {}
    std::u16string ObjectId() const override { return plat::Utf8ToWide(item_->get_ObjectID()); }
    std::u16string ScreenNameWithExt() const override { return plat::Utf8ToWide(item_->get_ScreenNameWithExtension()); }
    bool GetCacheState(std::uint32_t& state) override {
      state = item_->get_CacheState();
      return true;
    }
    bool GetSyncState(std::uint32_t& state) override {
      state = item_->get_SyncState();
      return true;
    }
    std::uint32_t FileSize() const override { return item_->get_Size(); }

   private:
    // Borrowed from the cache; the wrapper does not keep the object alive.
    kvcache::CObjectItem* item_;
  };
  std::shared_ptr<kvshx::IDeviceRepositoryLink> inner_;
  kvcache::ICacheDevice* device_;
  kvshxtest::StackCallLog& log_;
  std::vector<std::uint32_t>& routes_;
  std::mutex& routesLock_;
};

// One event the test's synchroniser sends.
struct Ev {
  std::uint32_t code;
  // Send chooses the argument by code: a1 for an item's name or a conflict's object id, a2 for the
  // id of a start, a3 for the id of a finished transfer.
  std::string t1;  // a1's text (name, object id)
  // Passed as a2 and a3 unless text takes that place. For an item they are its zero-based index
  // and the count, for progress the amount and the total.
  std::uint32_t n2 = 0, n3 = 0;
  std::string t4;  // a4's text
  KvsErrorRecord error{};
  // Passed as a1 for starts, finished transfers, progress and the final result; for the other
  // codes Send replaces it with a pointer.
  std::uint32_t number1 = 0;  // a1 as a number
};

// Fills Ev by position: index and count land in n2 and n3, the identifier in t4, which travels as
// a4.
Ev Item(std::uint32_t code, const std::string& name, std::uint32_t index, std::uint32_t count, const std::string& id) {
  return Ev{code, name, index, count, id};
}
// The operation travels as a1 and the identifier as a2, one place earlier than in Done.
Ev Start(std::uint32_t operation, const std::string& id) {
  Ev e{kbKvcCmd_Progress_FileSyncStart, id};
  e.number1 = operation;
  return e;
}
// Here the operation is n2, so it travels as a2 and the identifier as a3.
Ev Done(std::uint32_t operation, const std::string& id) {
  Ev e{kbKvcCmd_Progress_FileSyncDone, id, operation};
  e.number1 = 16;
  return e;
}
// Amounts are in bytes: 1024 of 8192 appears in the list as "1 Ko / 8 Ko".
Ev Progress(std::uint32_t part, std::uint32_t amount, std::uint32_t total) {
  Ev e{kbKvcCmd_Progress_Read, {}, amount, total};
  e.number1 = part;
  return e;
}
// The flag travels as a2 and decides how the dialog reacts: 0 brings the retry or cancel question,
// 1 the one that can also skip, and kSyncFailNoAnswer a plain message with no resume.
Ev Fail(std::uint32_t error, std::uint32_t extError, const std::string& text, std::uint32_t phoneFlag) {
  Ev e{kbKvcCmd_SyncFail};
  e.error.cbSize = sizeof e.error;
  e.error.Error = error;
  e.error.ExtError = extError;
  // The record was zeroed and the copy stops one byte short, so the text stays terminated even
  // when it is cut.
  std::strncpy(e.error.AddInfo, text.c_str(), sizeof e.error.AddInfo - 1);
  e.n2 = phoneFlag;
  return e;
}
Ev Conflict(const std::string& id) { return Ev{kbKvcCmd_Conflict, id}; }
Ev SyncDone(std::uint32_t result = kSycResult_Done) {
  Ev e{kbKvcCmd_SyncDone};
  e.number1 = result;
  return e;
}

// Holds the clock, the call log, the routes and a single delivery thread. That thread must be
// joined before it is replaced or destroyed, because std::thread ends the program if it is still
// joinable then.
class SynchroDialogTest : public kvshxtest::DetectionFixture {
 protected:
  void SetUp() override {
    // Started before the base set-up and reset after the base tear-down, so that the base
    // fixture's own work also runs on virtual time. The optional makes this order possible.
    m_Clock.emplace();
    DetectionFixture::SetUp();
    // One log for the channel library and the repository, which is what lets a test check that
    // "release 77" comes before "end 501".
    phones_.channelLog = &m_Log;
    cache_.wrapDevice = [this](std::shared_ptr<kvshx::IDeviceRepositoryLink> inner, kvcache::ICacheDevice* device) {
      return std::make_shared<ScriptedSyncDevice>(std::move(inner), device, m_Log, m_Routes, m_RoutesLock);
    };
    phones_.AddPhone(kSyncPhone);
    PutInCache(kSyncPhone, "Phone");
    // This fixture only records the control classes; the banner's label is one.
    (void)kvshx::RegisterNSClass("Label_NSClass", kvshx::kCursorArrow, 5, 0);
    // The dialog's own windows are passed over, which leaves the questions as the windows the
    // answering scripts act on.
    m_Ui.PassOver(kvshx::IDD_SYNCHRO);
    m_Ui.PassOver(kvshx::IDD_SYNC_TASKS);
    m_Ui.PassOver(kvshx::IDD_SYNC_ERRORS);
    m_Ui.PassOver(kvshx::IDD_NS_WAIT);
  }
  void TearDown() override {
    // Joined first, since the thread delivers through cache_, which belongs to the fixture being
    // torn down.
    if (m_Delivery.joinable()) m_Delivery.join();
    DetectionFixture::TearDown();
    m_Clock.reset();
  }

  kvshx::CSynchroDlg* Dialog() const { return context_->GetSynchroDlg(); }

  // Starts the pictures' synchronisation and waits for the dialog.
  void Begin(std::vector<std::uint32_t> categories = {1}) {
    // Counted before the start, so the wait below recognises the new begin even when earlier
    // rounds have left routes behind.
    const std::size_t begun = Routes();
    ASSERT_TRUE(context_->Synchronize(u"Phone", categories.data(), std::uint32_t(categories.size())));
    // Waits for the route, which Send needs, and for the window and its tasks page, which the
    // tests read directly.
    ASSERT_TRUE(PumpUntil([&] { return Routes() > begun && Dialog()->m_hWnd && Dialog()->TasksPage() != nullptr; }));
  }
  // Sends events on a delivery thread of the test's (the route of the latest begin).
  void Send(std::vector<Ev> events) {
    // The old thread must end before m_Sent is cleared, or it could set the flag again for the new
    // batch.
    if (m_Delivery.joinable()) m_Delivery.join();
    m_Sent = false;
    // Taken on the calling thread, so the whole batch goes to one category even if another begins
    // meanwhile. There must have been a begin.
    const std::uint32_t route = LastRoute();
    // The events move into the thread's closure, so the text and error pointers passed below stay
    // valid until the last delivery has returned.
    m_Delivery = std::thread([this, route, events = std::move(events)] {
      for (const Ev& e : events) {
        std::uintptr_t a1 = e.number1, a2 = e.n2, a3 = e.n3, a4 = 0;
        // The codes differ in which arguments carry text, so the pointer overwrites the number set
        // above; a start's n2, for example, never reaches the dialog.
        switch (e.code) {
          case kbKvcCmd_Progress_FullMobileToCache:
          case kbKvcCmd_Progress_FullUpdateCache:
            a1 = reinterpret_cast<std::uintptr_t>(e.t1.c_str());
            a4 = reinterpret_cast<std::uintptr_t>(e.t4.c_str());
            break;
          case kbKvcCmd_Progress_FileSyncStart: a2 = reinterpret_cast<std::uintptr_t>(e.t1.c_str()); break;
          case kbKvcCmd_Progress_FileSyncDone: a3 = reinterpret_cast<std::uintptr_t>(e.t1.c_str()); break;
          case kbKvcCmd_Conflict: a1 = reinterpret_cast<std::uintptr_t>(e.t1.c_str()); break;
          case kbKvcCmd_SyncFail: a1 = reinterpret_cast<std::uintptr_t>(&e.error); break;
          default: break;
        }
        (void)cache_.DeliverToRoute(route, e.code, a1, a2, a3, a4);
      }
      // Says that the deliveries have returned, not that the dialog has shown the events, so the
      // waits also look at its queue.
      m_Sent = true;
    });
  }
  // Pumps until the events were all delivered and shown (the dialog shows
  // them at most once a frame).
  void Deliver(std::vector<Ev> events) {
    Send(std::move(events));
    // The flag is tested before the queue: an empty queue means nothing while the thread may still
    // add to it.
    ASSERT_TRUE(PumpUntil([&] { return m_Sent.load() && Dialog()->QueuedEvents() == 0; }));
    m_Delivery.join();
    plat::ui::PumpWaitingMessages();
  }
  // Sends the events; the question that comes is answered by `script`.
  void DeliverAnswering(std::vector<Ev> events, const std::function<void()>& script) {
    // Taken before anything is sent. The wait in RunModal ends when a new question has been put
    // and the count of answers has passed this number too.
    const std::uint32_t asked = Dialog()->QuestionsAsked();
    m_Ui.RunModal(
        [&] {
          Send(events);
          return int(PumpUntil([&] { return Dialog()->QuestionsAsked() > asked && Dialog()->AnswersGiven() > asked; }));
        },
        script);
    // The answer may come before the batch is fully delivered, so the wait for the flag and the
    // queue is still needed here.
    ASSERT_TRUE(PumpUntil([&] { return m_Sent.load() && Dialog()->QueuedEvents() == 0; }));
    m_Delivery.join();
    plat::ui::PumpWaitingMessages();
  }
  // Empties the log and keeps the entries that start with one of these words, in order. Anything
  // else is dropped for good, and a second call returns just what happened since the first.
  std::vector<std::string> Calls() {
    std::vector<std::string> calls;
    for (std::string& call : m_Log.Take())
      if (call.rfind("channel", 0) == 0 || call.rfind("release", 0) == 0 || call.rfind("begin", 0) == 0 ||
          call.rfind("resume", 0) == 0 || call.rfind("end", 0) == 0 || call.rfind("remove", 0) == 0 ||
          call.rfind("configure", 0) == 0)
        calls.push_back(call);
    return calls;
  }
  // The result's icon is the extension's own, of that number, at the small-icon size.
  void ExpectResultIcon(int id) {
    auto* icon = qobject_cast<QLabel*>(kvshx::NSDialogOf(Dialog()->m_hWnd)->FindControl(kvshx::IDC_SYNC_RESULT_ICON));
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->isVisible());
    EXPECT_EQ(icon->property("nsIcon").toInt(), id);
    EXPECT_EQ(icon->pixmap().size(), QSize(16, 16));
  }
  // On the tasks page column 0 is the state, 1 the name and 3 the size; on the errors page 1 is
  // the name and 2 the error text. A missing column throws through at() rather than reading past
  // the row.
  std::u16string Cell(kvshx::CSyncListPage* page, int row, int column) { return page->RowTexts(row).at(std::size_t(column)); }
  void Close() {
    (void)plat::SendMessage(Dialog()->m_hWnd, kvshx::WM_NS_COMMAND, 1, 1);
    // The dialog is gone only after some pumping, and a test must not begin again before that.
    EXPECT_TRUE(PumpUntil([&] { return !Dialog()->IsActive(); }));
  }

  std::optional<nuvtest::VirtualTimeScope> m_Clock;
  kvshxtest::StackCallLog m_Log;
  // The begins' routes (the first begin runs on the dialog's worker).
  std::size_t Routes() {
    std::lock_guard<std::mutex> hold(m_RoutesLock);
    return m_Routes.size();
  }
  // Needs at least one begin, since back() on an empty vector is undefined.
  std::uint32_t LastRoute() {
    std::lock_guard<std::mutex> hold(m_RoutesLock);
    return m_Routes.back();
  }
  // Guards m_Routes, which grows on the thread that begins a category while the test's thread
  // polls it.
  std::mutex m_RoutesLock;
  std::vector<std::uint32_t> m_Routes;
  std::thread m_Delivery;
  // Written by the delivery thread and read by the test's thread without a lock, hence atomic.
  std::atomic<bool> m_Sent{false};
  nuvtest::UiDriver m_Ui;
};

TEST_F(SynchroDialogTest, ConflictsFollowTheArbitrationSettingAndARememberedChoice) {
  struct Case {
    std::int32_t arbitration;
    std::uint32_t action;
  };
  // Setting 0 copies one way and 1 the other; 7, which is neither of these nor the 2 that asks,
  // behaves like 0.
  for (const Case c : {Case{0, kSycAction_CopyTE2ME}, Case{1, kSycAction_CopyME2TE}, Case{7, kSycAction_CopyTE2ME}}) {
    SCOPED_TRACE(c.arbitration);
    context_->m_nArbitration = c.arbitration;
    Begin();
    (void)Calls();
    Deliver({Conflict("OID-1"), SyncDone()});
    EXPECT_EQ(Dialog()->QuestionsAsked(), 0u);
    // The number of begins so far gives the current reference: 501, 502 and 503 for the three
    // rounds.
    const std::string reference = std::to_string(500 + Routes());
    EXPECT_EQ(Calls(), (std::vector<std::string>{"resume " + std::to_string(c.action) + " of " + reference,
                                                 "release 77", "end " + reference}));
    Close();
  }
  // Asked: the phone's version, and not again.
  context_->m_nArbitration = 2;
  Begin();
  (void)Calls();
  // Sends the conflict alone, so that the second one arrives after the choice has been remembered.
  DeliverAnswering({Conflict("OID-1")}, [&] {
    EXPECT_EQ(m_Ui.Active().templateId(), kvshx::IDD_NS_SYNC_CHOICE);
    EXPECT_NE(m_Ui.Text(kvshx::IDC_NS_MESSAGE).find("OID-1"), std::string::npos);
    (void)nuvtest::UiDriver::Screenshot(*m_Ui.Active().widget(), std::filesystem::path(NUV_SCREENSHOT_DIR) / "synchro_conflict.png");
    m_Ui.ChooseRadio(kvshx::IDC_NS_KEEP_MOBILE);
    m_Ui.SetCheck(kvshx::IDC_NS_DONT_ASK, true);
    m_Ui.Click(1);
  });
  // The remembered choice answers this conflict: the question count stays at 1 and the same resume
  // is logged twice.
  Deliver({Conflict("OID-2"), SyncDone()});
  EXPECT_EQ(Dialog()->QuestionsAsked(), 1u);
  // Reference 504, because the three rounds above have already used 501 to 503.
  const std::string resume = "resume " + std::to_string(kSycAction_CopyME2TE) + " of 504";
  EXPECT_EQ(Calls(), (std::vector<std::string>{resume, resume, "release 77", "end 504"}));
  Close();
}

TEST_F(SynchroDialogTest, FailuresAnsweredRetrySkipAndAbort) {
  Begin();
  (void)Calls();
  // An item and the start of its transfer come before a failure, because the failure event names
  // no object and is charged to the one in progress.
  const std::vector<Ev> write = {Item(kbKvcCmd_Progress_FullUpdateCache, "plage.jpg", 0, 1, "OID-7"), Start(1, "OID-7")};
  // Without the phone's flag: "Réessayer" / "Annuler"; Retry leaves the row in the list, failed.
  std::vector<Ev> first = write;
  first.push_back(Fail(2010, 0, "", 0));
  DeliverAnswering(first, [&] {
    EXPECT_EQ(m_Ui.Active().templateId(), kvshx::IDD_NS_CONFIRM);
    EXPECT_EQ(m_Ui.Text(1), "Réessayer");
    EXPECT_EQ(m_Ui.Text(2), "Annuler");
    m_Ui.Click(1);
  });
  // The numbers after "resume" are the answers: 2 for retry here, 4 for skip and 1 for abort
  // further down.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"resume 2 of 501"}));
  EXPECT_EQ(Cell(Dialog()->TasksPage(), 0, 0), u"Echec");
  EXPECT_EQ(Dialog()->ErrorsPage()->RowCount(), 0);
  // With it: "Ignorer" skips; the row goes to the errors page with the phone's number (ExtError first).
  DeliverAnswering({Start(1, "OID-7"), Fail(2002, 20, "write refused,65534", 1)}, [&] {
    EXPECT_EQ(m_Ui.Active().templateId(), kvshx::IDD_NS_RETRY);
    // Error 2002 supplies the words "Mémoire pleine", and the record's own text follows in
    // brackets.
    EXPECT_NE(m_Ui.Text(kvshx::IDC_NS_MESSAGE).find("Mémoire pleine [write refused,65534]"), std::string::npos);
    // In this dialog button 1 skips, whereas in the confirmation above it retries.
    m_Ui.Click(1);
  });
  EXPECT_EQ(Calls(), (std::vector<std::string>{"resume 4 of 501"}));
  ASSERT_EQ(Dialog()->ErrorsPage()->RowCount(), 1);
  EXPECT_EQ(Cell(Dialog()->ErrorsPage(), 0, 1), u"plage.jpg");
  // ExtError 20 wins over the 65534 at the end of the text, and 20 has no wording of its own.
  EXPECT_EQ(Cell(Dialog()->ErrorsPage(), 0, 2), u"Erreur 20 : Erreur inconnue");
  // The same object failing again is not copied twice; "Annuler" aborts, and the text's number serves without ExtError.
  DeliverAnswering({Start(1, "OID-7"), Fail(2002, 0, "write refused,65534", 1)}, [&] { m_Ui.Click(2); });
  EXPECT_EQ(Calls(), (std::vector<std::string>{"resume 1 of 501"}));
  EXPECT_EQ(Dialog()->ErrorsPage()->RowCount(), 1);
  // With ExtError at 0 the number after the comma is used. The task's record takes the new error
  // although the errors page keeps its single row.
  EXPECT_EQ(Dialog()->TasksPage()->Record(0)->nError, 65534u);
  Deliver({SyncDone(kSycResult_Aborted)});
  // An aborted run is finished but not successful: it opens the errors tab, offers the removal of
  // unsent objects and shows icon 608, where success shows 609.
  EXPECT_TRUE(Dialog()->IsFinished());
  EXPECT_FALSE(Dialog()->IsSucceeded());
  EXPECT_EQ(Dialog()->SelectedTab(), 1);
  EXPECT_TRUE(kvshx::NSDialogOf(Dialog()->m_hWnd)->FindControl(kvshx::IDC_SYNC_DELETE_UNSENT)->isVisible());
  ExpectResultIcon(608);
  (void)nuvtest::UiDriver::Screenshot(*kvshx::NSDialogOf(Dialog()->m_hWnd)->widget(),
                                      std::filesystem::path(NUV_SCREENSHOT_DIR) / "synchro_failed.png");
  Close();
}

// A row's file-type icon comes from its extension, whatever its case (the
// phones give their names in lower case).
TEST(SynchroTaskIconTest, TheExtensionChoosesTheIconWhateverItsCase) {
  struct Case {
    const char16_t* name;
    int icon;
  };
  // The last extension counts, so "a.b.gif" gets 24. An unknown extension and a name without one
  // share icon 20.
  for (const Case c : {Case{u"plage.jpg", 21}, Case{u"PLAGE.JPG", 21}, Case{u"son.Mp3", 18}, Case{u"clip.3gp", 17},
                       Case{u"sonnerie.amr", 26}, Case{u"a.b.gif", 24}, Case{u"notes.txt", 20}, Case{u"OID-7", 20}}) {
    SCOPED_TRACE(plat::WideToUtf8(c.name));
    EXPECT_EQ(kvshx::SyncTaskIconOf(c.name), c.icon);
  }
}

// The rows sorted by a header click while an object is being sent: the
// result, the errors page and the removal of unsent objects go to that
// object's row, wherever the sort put it, never to the row now in its place.
TEST_F(SynchroDialogTest, AFailureAfterASortMarksTheObjectThatFailed) {
  Begin();
  (void)Calls();
  // The first object is complete and the second merely started, so the failure that follows
  // belongs to alpha.jpg in row 1.
  Deliver({Item(kbKvcCmd_Progress_FullUpdateCache, "zeta.jpg", 0, 2, "OID-Z"), Start(1, "OID-Z"), Done(1, "OID-Z"),
           Item(kbKvcCmd_Progress_FullUpdateCache, "alpha.jpg", 1, 2, "OID-A"), Start(1, "OID-A")});
  kvshx::CSyncListPage* tasks = Dialog()->TasksPage();
  ASSERT_EQ(tasks->RowCount(), 2);
  ASSERT_EQ(Cell(tasks, 1, 1), u"alpha.jpg");
  // Sorting by name moves alpha.jpg from row 1 to row 0 in the middle of its transfer.
  tasks->SortBy(1);
  ASSERT_EQ(Cell(tasks, 0, 1), u"alpha.jpg");
  // The event carries no identifier, so the dialog must remember the running object itself; a
  // remembered row number would now point at zeta.jpg.
  DeliverAnswering({Fail(2002, 0, "write refused,65534", 1)}, [&] { m_Ui.Click(1); });
  struct Row {
    int row;
    const char16_t* name;
    const char16_t* state;
  };
  for (const Row r : {Row{0, u"alpha.jpg", u"Echec"}, Row{1, u"zeta.jpg", u"Envoy\u00e9"}}) {
    SCOPED_TRACE(r.row);
    EXPECT_EQ(Cell(tasks, r.row, 1), r.name);
    EXPECT_EQ(Cell(tasks, r.row, 0), r.state);
  }
  ASSERT_EQ(Dialog()->ErrorsPage()->RowCount(), 1);
  EXPECT_EQ(Cell(Dialog()->ErrorsPage(), 0, 1), u"alpha.jpg");
  // ExtError is 0, so the number comes from the text after the comma, and 65534 does have a
  // wording.
  EXPECT_EQ(Cell(Dialog()->ErrorsPage(), 0, 2), u"Erreur 65534 : M\u00e9moire pleine");
  (void)nuvtest::UiDriver::Screenshot(*kvshx::NSDialogOf(Dialog()->m_hWnd)->widget(),
                                      std::filesystem::path(NUV_SCREENSHOT_DIR) / "synchro_sorted_failure.png");
  Deliver({SyncDone()});
  Close();
}

TEST_F(SynchroDialogTest, Error2032AbortsWithoutAQuestionAndARememberedRetryIsCapped) {
  Begin();
  (void)Calls();
  // Error 2032 is answered with an abort at once, and the object still gets its row on the errors
  // page.
  Deliver({Item(kbKvcCmd_Progress_FullUpdateCache, "son.mid", 0, 1, "OID-3"), Start(0, "OID-3"),
           Fail(2032, 0, "", 0)});
  EXPECT_EQ(Dialog()->QuestionsAsked(), 0u);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"resume 1 of 501"}));
  ASSERT_EQ(Dialog()->ErrorsPage()->RowCount(), 1);
  // Retry remembered: given three times by itself, then the user is asked again.
  DeliverAnswering({Start(0, "OID-3"), Fail(2010, 0, "", 0)}, [&] {
    m_Ui.SetCheck(kvshx::IDC_NS_DONT_ASK, true);
    m_Ui.Click(1);
  });
  // Three more failures use up the automatic retries, with the question count still at 1.
  Deliver({Start(0, "OID-3"), Fail(2010, 0, "", 0), Start(0, "OID-3"), Fail(2010, 0, "", 0), Start(0, "OID-3"),
           Fail(2010, 0, "", 0)});
  EXPECT_EQ(Dialog()->QuestionsAsked(), 1u);
  // The next failure exceeds the cap, so the question returns although the choice was remembered;
  // this time it is cancelled.
  DeliverAnswering({Start(0, "OID-3"), Fail(2010, 0, "", 0)}, [&] { m_Ui.Click(2); });
  EXPECT_EQ(Dialog()->QuestionsAsked(), 2u);
  // Four retries, one from the user and three automatic, then the abort.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"resume 2 of 501", "resume 2 of 501", "resume 2 of 501",
                                               "resume 2 of 501", "resume 1 of 501"}));
  // A failure the synchroniser awaits no answer for is only shown.
  m_Ui.AnswerNextMessageBox(plat::ui::IDOK);
  // The message box needs its answer prepared beforehand. No resume may follow, so the log holds
  // just the release and the end.
  Deliver({Fail(2010, 0, "unlock", kvshx::kSyncFailNoAnswer), SyncDone(kSycResult_Aborted)});
  EXPECT_EQ(Dialog()->QuestionsAsked(), 2u);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"release 77", "end 501"}));
  Close();
}

TEST_F(SynchroDialogTest, ThreeCategoriesThreeSecondsApartThenSuccess) {
  // The banner as the installation has it (24 pixels high).
  const auto band = kvshx::DrawInterfacePicture(u"bandhaut.png");
  ASSERT_NE(band, nullptr);
  // Must be in the picture folder before LoadBitmapsInterface runs, because the banner is looked
  // up again below.
  ASSERT_EQ(plat::SaveToFile(*band, PictureFolder() / "bandhaut.png", "image/png"), plat::ImageStatus::Ok);
  context_->LoadBitmapsInterface();
  Begin({1, 2, 8});
  // The size shown comes from the progress total: 4096 bytes make "4 Ko".
  Deliver({Item(kbKvcCmd_Progress_FullUpdateCache, "a.jpg", 0, 1, "OID-1"), Start(0, "OID-1"), Progress(1, 2048, 4096),
           Progress(1, 4096, 4096), Done(0, "OID-1"), SyncDone()});
  EXPECT_EQ(Cell(Dialog()->TasksPage(), 0, 3), u"4 Ko");
  // A finished row no longer shows the progress bar.
  EXPECT_EQ(Dialog()->TasksPage()->ProgressRow(), -1);
  // The bar is a widget set on column 2 of the row, so it has to be gone from there as well as
  // from the page's own record.
  EXPECT_EQ(Dialog()->TasksPage()->List()->itemWidget(Dialog()->TasksPage()->List()->topLevelItem(0), 2), nullptr);
  // Waits for the next category's route; sent earlier, the following SyncDone would go to the
  // category that has just ended.
  ASSERT_TRUE(PumpUntil([&] { return Routes() == 2; }));
  Deliver({SyncDone()});
  ASSERT_TRUE(PumpUntil([&] { return Routes() == 3; }));
  Deliver({SyncDone()});
  ASSERT_TRUE(Dialog()->IsFinished());
  EXPECT_TRUE(Dialog()->IsSucceeded());
  const std::vector<std::uint64_t>& starts = Dialog()->CategoryStarts();
  ASSERT_EQ(starts.size(), 3u);
  EXPECT_GE(starts[1] - starts[0], 3000u);
  EXPECT_GE(starts[2] - starts[1], 3000u);
  // One channel serves the three categories. The first two end without a release, and after the
  // third the channel is released before the end call. The log was not emptied after Begin, so the
  // opening entries are here too.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"channel 77", "begin 1 on 77", "end 501", "begin 2 on 77", "end 502",
                                               "begin 8 on 77", "release 77", "end 503"}));
  ExpectResultIcon(609);
  // The phone's name in the banner: the framework's label, drawn in black
  // on the dialog, centred in its place.
  EXPECT_EQ(kvshx::NSFieldText(Dialog()->NameLabel().m_szText), u"Phone");
  EXPECT_EQ(Dialog()->NameLabel().m_fFontSize, 14.0f);
  {
    const QImage shown = kvshx::NSDialogOf(Dialog()->m_hWnd)->widget()->grab().toImage();
    plat::WindowRect place;
    ASSERT_TRUE(plat::GetWindowPlacementRect(Dialog()->NameLabel().m_hWnd, place));
    // Inside the banner or under it, never across its edge, which cuts it.
    const plat::Bitmap* banner = context_->GetInterfaceImage(u"bandhaut.png");
    ASSERT_NE(banner, nullptr);
    const int band = int(banner->Height());
    // Fails when the label starts above the banner's lower edge and ends below it: with a 24 pixel
    // banner, 20 to 40 fails and 24 to 44 passes.
    EXPECT_FALSE(place.top < band && place.bottom > band) << place.top << ".." << place.bottom << " across " << band;
    // Adds up the positions of the dark pixels; divided by their number they give the centre of
    // the drawn name.
    long black = 0, sumX = 0, sumY = 0;
    for (int y = place.top; y < std::min(place.bottom, shown.height()); ++y)
      for (int x = place.left; x < std::min(place.right, shown.width()); ++x) {
        const QRgb p = shown.pixel(x, y);
        // A pixel counts when its three channels are 60 or less, which leaves out the lighter
        // smoothed edges of the letters.
        if (qRed(p) > 60 || qGreen(p) > 60 || qBlue(p) > 60) continue;
        ++black, sumX += x, sumY += y;
      }
    // Also keeps the divisions below from running on a count of zero.
    ASSERT_GT(black, 40) << "the name is drawn";
    // The centre may be up to 12 pixels off across and 6 down: for a label from 100 to 300 the
    // middle is 200, and 188 to 212 passes.
    EXPECT_NEAR(double(sumX) / double(black), (place.left + place.right) / 2.0, 12.0);
    EXPECT_NEAR(double(sumY) / double(black), (place.top + place.bottom) / 2.0, 6.0);
  }
  (void)nuvtest::UiDriver::Screenshot(*kvshx::NSDialogOf(Dialog()->m_hWnd)->widget(),
                                      std::filesystem::path(NUV_SCREENSHOT_DIR) / "synchro_success.png");
  Close();
  EXPECT_FALSE(context_->get_SynchroRunning());
}

TEST_F(SynchroDialogTest, APhoneBusyForTheWholeBudgetFailsAfterTheWaitBarReachedItsEnd) {
  // Far beyond the waiting budget, so the channel never becomes free during this test.
  phones_.channelBusyUntil = plat::TickCount64() + 10'000'000;
  nuvtest::VirtualStopwatch watch;
  m_Ui.AnswerNextMessageBox(plat::ui::IDOK);
  ASSERT_TRUE(context_->SynchronizeCategory(u"Phone", 1));
  // Waits for the dialog to go away by itself; there is no Close() here, because a failed wait
  // ends without a result to dismiss.
  ASSERT_TRUE(PumpUntil([&] { return !Dialog()->IsActive(); }));
  EXPECT_GE(watch.ElapsedMs(), kvshx::kSyncChannelBudgetMs);
  EXPECT_EQ(Dialog()->WaitProgress(), 500);
  ASSERT_EQ(m_Ui.MessageBoxes().size(), 1u);
  EXPECT_EQ(m_Ui.MessageBoxes()[0].text, "La synchronisation a échoué.");
  EXPECT_EQ(m_Ui.MessageBoxes()[0].caption, "Dravinsel Multimedia");
  // Without a channel no category may begin.
  EXPECT_EQ(Routes(), 0u);
  EXPECT_FALSE(context_->get_SynchroRunning());
}

TEST_F(SynchroDialogTest, ALostPhoneReleasesTheChannelFirstAndEndsInTheErrorsTab) {
  Begin();
  (void)Calls();
  // Stops in the middle of the transfer, so the loss strikes an object that is still in progress.
  Deliver({Item(kbKvcCmd_Progress_FullUpdateCache, "photo.jpg", 0, 1, "OID-9"), Start(0, "OID-9"), Progress(1, 1024, 8192)});
  EXPECT_EQ(Cell(Dialog()->TasksPage(), 0, 3), u"1 Ko / 8 Ko");
  (void)nuvtest::UiDriver::Screenshot(*kvshx::NSDialogOf(Dialog()->m_hWnd)->widget(),
                                      std::filesystem::path(NUV_SCREENSHOT_DIR) / "synchro_running.png");
  // Another phone's loss changes nothing.
  context_->OnDeviceLost(u"Other phone");
  EXPECT_TRUE(Calls().empty());
  // The loss comes from another thread while this one blocks in join and pumps nothing, so the
  // release and the end must not depend on the dialog's thread.
  std::thread([&] { context_->OnDeviceLost(u"Phone"); }).join();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"release 77", "end 501"}));
  // The display, unlike the two calls above, catches up through messages and needs pumping.
  ASSERT_TRUE(PumpUntil([&] { return Dialog()->IsFinished(); }));
  EXPECT_FALSE(Dialog()->IsSucceeded());
  EXPECT_EQ(Dialog()->SelectedTab(), 1);
  ASSERT_EQ(Dialog()->ErrorsPage()->RowCount(), 1);
  // The object in progress is charged with error -100, and it alone gets a row.
  EXPECT_EQ(Cell(Dialog()->ErrorsPage(), 0, 2), u"Erreur -100 : Echec du mobile");
  Close();
}

// What the cache alone does (objects the phone deleted archived on the PC,
// or removed when nothing is archived) is no phone operation: the tasks
// list tells it all the same, never "Aucune opération à effectuer".
TEST_F(SynchroDialogTest, ObjectsArchivedOrRemovedByTheCacheAloneAreListed) {
  kvcache::ICacheDevice* device = nullptr;
  ASSERT_TRUE(CacheRoot()->GetDeviceByScreenName("Phone", device));
  // Three objects start in the same states. KEPT is never touched afterwards and must not appear,
  // which is why two rows are expected.
  for (const char* id : {"OLD-1", "OLD-2", "KEPT"}) {
    kvcache::CObjectItem* item = nullptr;
    ASSERT_TRUE(device->AddObject(id, std::string("photo ") + id, ".jpg", 1, 2048, 0, item));
    item->put_CacheState(8);
    item->put_SyncState(4);
  }
  ASSERT_TRUE(device->UpdateConfig());
  struct Case {
    const char* what;
    bool archive;
    const char* shown;
  };
  // Archiving goes first because it can be undone for the next round; a removal cannot.
  for (const Case& c : {Case{"archived", true, "Archivé"}, Case{"removed", false, "Supprimé"}}) {
    SCOPED_TRACE(c.what);
    Begin();
    // The synchroniser's work in the cache: the two objects the phone no
    // longer has are archived under new identifiers, or removed.
    for (const char* id : {"OLD-1", "OLD-2"}) {
      kvcache::CObjectItem* item = nullptr;
      ASSERT_TRUE(device->GetObjectByOID(id, item));
      if (c.archive) {
        item->put_SyncState(8);
        // The object now answers to a new identifier, so a search for the old one no longer finds
        // it.
        item->put_ObjectID(std::string("ARCH-") + id);
      } else {
        ASSERT_TRUE(device->RemoveObject(id, true));
      }
    }
    // No event mentions the two objects, so their rows can come only from what changed in the
    // cache since the start.
    Deliver({SyncDone()});
    ASSERT_TRUE(Dialog()->IsFinished());
    EXPECT_TRUE(Dialog()->IsSucceeded());
    kvshx::CSyncListPage* tasks = Dialog()->TasksPage();
    ASSERT_EQ(tasks->RowCount(), 2);
    std::vector<std::u16string> names;
    for (int row = 0; row < 2; ++row) {
      EXPECT_EQ(plat::WideToUtf8(Cell(tasks, row, 0)), c.shown);
      EXPECT_EQ(Cell(tasks, row, 3), u"2 Ko");
      names.push_back(Cell(tasks, row, 1));
    }
    // Sorted because the order of these rows is not part of what is checked.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::u16string>{u"photo OLD-1.jpg", u"photo OLD-2.jpg"}));
    Close();
    if (!c.archive) break;
    // Back as they were for the second round.
    for (const char* id : {"OLD-1", "OLD-2"}) {
      kvcache::CObjectItem* item = nullptr;
      ASSERT_TRUE(device->GetObjectByOID(std::string("ARCH-") + id, item));
      // State and identifier go back to their first values, so that the removal round starts from
      // the same cache as the archiving round.
      item->put_SyncState(4);
      item->put_ObjectID(id);
    }
  }
}

TEST_F(SynchroDialogTest, ClosingWithTheBoxCheckedRemovesANewObjectThatWasNotSent) {
  kvcache::ICacheDevice* device = nullptr;
  ASSERT_TRUE(CacheRoot()->GetDeviceByScreenName("Phone", device));
  kvcache::CObjectItem* item = nullptr;
  ASSERT_TRUE(device->AddObject("NEW-1", "vacances", ".jpg", 1, 10, 0, item));
  // Marks the object as new, the kind that the check box may remove when it was not sent.
  item->put_CacheState(kvshx::kCacheStateNew);
  const std::filesystem::path folder = kvcache::xml::FileSystemPath(device->get_DeviceRepositoryFullPath());
  item->put_OriginalFileName("NEW-1_O.jpg");
  item->put_WorkFileName("NEW-1_W.jpg");
  // Real files on disk, so the test can see that the removal takes them along with the cache
  // entry.
  for (const char* name : {"NEW-1_O.jpg", "NEW-1_W.jpg"}) {
    std::FILE* file = std::fopen((folder / name).string().c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("picture", file);
    std::fclose(file);
  }
  ASSERT_TRUE(device->UpdateConfig());
  Begin();
  DeliverAnswering({Item(kbKvcCmd_Progress_FullUpdateCache, "vacances.jpg", 0, 1, "NEW-1"), Start(1, "NEW-1"),
                    Fail(2002, 1004, "", 1)},
                   [&] { m_Ui.Click(1); });
  Deliver({SyncDone()});
  ASSERT_TRUE(Dialog()->IsFinished());
  // The synchroniser reports a normal end, yet the object skipped after its failure keeps the run
  // from counting as a success.
  EXPECT_FALSE(Dialog()->IsSucceeded());
  (void)Calls();
  // Checked before Close(), since the removal is done on closing; the log was emptied just before,
  // so "remove NEW-1" can only come from there.
  kvshx::NSCheckDlgButton(Dialog()->m_hWnd, kvshx::IDC_SYNC_DELETE_UNSENT, 1);
  Close();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"remove NEW-1"}));
  EXPECT_FALSE(device->GetObjectByOID("NEW-1", item));
  EXPECT_FALSE(std::filesystem::exists(folder / "NEW-1_O.jpg"));
  EXPECT_FALSE(std::filesystem::exists(folder / "NEW-1_W.jpg"));
}

}  // namespace

namespace {

TEST_F(SynchroDialogTest, UnloadingWithTheDialogOpenReleasesTheChannelThenEndsTheSynchronisation) {
  Begin();
  (void)Calls();
  Deliver({Item(kbKvcCmd_Progress_FullUpdateCache, "a.jpg", 0, 1, "OID-1"), Start(0, "OID-1")});
  // Detaches in the middle of a transfer with the window still open, so the dialog must release
  // the channel and end the synchronisation without being closed first. Dialog() is not used after
  // this point.
  kvshx::ModuleDetach();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"release 77", "end 501"}));
  plat::ui::PumpWaitingMessages();  // what the dialog left behind finds nothing
}

}  // namespace
