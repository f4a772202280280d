#include "platform/ui/MessagePump.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QTimer>
#include <atomic>
#include <cstdlib>
#include <memory>

#include "platform/clock/Clock.h"
#include "platform/messages/Messages.h"
#include "platform/sync/ThreadWaitPump.h"

namespace plat::ui {
namespace {

constexpr QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::User + 0x4E55);

// Lives on the UI thread; receives the wake events and owns the timer.
class PumpObject : public QObject {
 public:
  PumpObject() {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { Dispatch(); });
  }

  void Wake() {
    if (!pending_.exchange(true)) QCoreApplication::postEvent(this, new QEvent(kWakeEvent));
  }

  void Dispatch() {
    pending_ = false;
    // Inside a paint-only wait the queue is left for later (see PaintOnly).
    if (paintOnlyDepth_ > 0) {
      deferred_ = true;
      return;
    }
    const PumpResult result = DispatchPendingMessages();
    if (result.quitCode) {
      QCoreApplication::exit(*result.quitCode);
      return;
    }
    ArmTimer();
  }

  // Before the Qt loop sleeps: what this thread queued for itself (a post to
  // its own window, a quit, a timer) may not have woken the loop, so look.
  void BeforeSleep() {
    Message waiting;
    if (PeekMessage(waiting, WindowHandle{}, 0, 0, PM_NOREMOVE)) return Wake();
    ArmTimer();
  }

  // The windows repaint and their timers run; user input and the platform
  // messages wait until the wait is over.
  void PaintOnly() {
    ++paintOnlyDepth_;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    --paintOnlyDepth_;
    if (paintOnlyDepth_ == 0 && deferred_) {
      deferred_ = false;
      Wake();
    }
  }

  bool event(QEvent* e) override {
    if (e->type() != kWakeEvent) return QObject::event(e);
    Dispatch();
    return true;
  }

 private:
  void ArmTimer() {
    const std::uint32_t delay = NextTimerDelayMs();
    if (delay == kInfinite) {
      timer_.stop();
      return;
    }
    timer_.start(static_cast<int>(std::min<std::uint32_t>(delay, 24u * 3600 * 1000)));
  }

  std::atomic<bool> pending_{false};
  QTimer timer_;
  int paintOnlyDepth_ = 0;
  bool deferred_ = false;
};

PumpObject* g_pump = nullptr;  // the UI thread's, created once

}  // namespace

void AttachMessagePump() {
  if (g_pump != nullptr) return;
  EnsureMessageQueue();
  g_pump = new PumpObject();  // lives until the process ends, with the application
  PumpObject* pump = g_pump;
  SetMessageWakeHook([pump] { pump->Wake(); });
  // A wait of this thread for another program or a device keeps the windows
  // alive.
  SetThreadWaitPump([] { PumpWaitingMessages(); });
  SetThreadPaintPump([pump] { pump->PaintOnly(); });
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, pump, [pump] { pump->BeforeSleep(); });
  }
  pump->Wake();  // whatever was posted before the hook
}

QTranslator* InstallQtTranslations(const QLocale& locale) {
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return nullptr;
  }
  QCoreApplication::installTranslator(translator);
  return translator;
}

QApplication& EnsureQtApplication() {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
    AttachMessagePump();
    return *app;
  }
  if (std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("DISPLAY") == nullptr &&
      std::getenv("WAYLAND_DISPLAY") == nullptr) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  }
  static int argc = 1;
  static char name[] = "nuv";
  static char* argv[] = {name, nullptr};
  static auto* app = new QApplication(argc, argv);  // one per process, never destroyed before exit
  // The desktop's language (LC_ALL, LC_MESSAGES, LANG), as the system's own dialogs speak it.
  (void)InstallQtTranslations(QLocale::system());
  AttachMessagePump();
  return *app;
}

void PumpWaitingMessages() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  if (g_pump != nullptr) g_pump->Dispatch();
}

}  // namespace plat::ui
