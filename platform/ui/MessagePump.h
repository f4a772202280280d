#pragma once
// Drives the platform message queue of the user-interface thread from the Qt
// event loop, so that worker threads can PostMessage to windows (WM_USER + n)
// and timers fire while Qt runs: the queue's wake hook posts a Qt event to
// the UI thread, which then dispatches what is waiting; a Qt timer looks
// again when the next platform timer is due. WM_QUIT taken from the queue
// ends the Qt event loop with its exit code. The thread's waits for another
// program (RunProgramToEnd) pump its events the same way; its waits for a
// device's answer (a serial read) only repaint, without taking user input
// or platform messages (platform/sync/ThreadWaitPump.h).
//
// EnsureQtApplication creates the process's QApplication when there is none
// yet (on the calling thread, which becomes the UI thread) and attaches the
// pump. Headless runs use QT_QPA_PLATFORM=offscreen; a process without any
// display falls back to it by itself.
//
// PumpWaitingMessages handles every Qt event and platform message waiting
// now, without blocking: what a long operation on the UI thread calls at
// each step to stay responsive.
class QApplication;
class QLocale;
class QTranslator;

namespace plat::ui {

QApplication& EnsureQtApplication();

// Qt's own texts (the file dialogs', the standard buttons') in the language
// of `locale`, from the system's Qt translations; EnsureQtApplication
// installs them for the user's locale when it creates the application.
// The translator installed, or null when the system has none for it.
QTranslator* InstallQtTranslations(const QLocale& locale);

// Attaches the calling thread's platform queue to the Qt loop (idempotent).
void AttachMessagePump();

void PumpWaitingMessages();

}  // namespace plat::ui
