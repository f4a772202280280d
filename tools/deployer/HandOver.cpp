/*
 * Passes one file path from a second process to the first through a named mapping, with a window
 * message as the signal. The sender holds the mutex from before the mapping is made until the
 * answer is in, so two senders cannot mix their paths. The receiver opens the mapping inside its
 * message handler, while the sender still waits in SendMessage and keeps the mapping alive.
 */
#include "tools/deployer/HandOver.h"

#include <cstring>
#include <string>

#include "platform/ipc/NamedFileMapping.h"
#include "platform/ipc/NamedMutex.h"
#include "platform/messages/Messages.h"

namespace deployer {
namespace {

constexpr plat::MessageId kHandOverMessage = 0x0400 + 1;  // WM_USER + 1

}  // namespace

bool HandOverToFirstInstance(const std::filesystem::path& file) {
  const plat::WindowHandle first = plat::FindWindow(kDeployerWindowClass);
  if (!first) return false;
  auto mutex = plat::NamedMutex::Create(kHandOverMutex, false);
  if (!mutex) return false;
  const plat::WaitResult taken = mutex->Wait(kHandOverWaitMs);
  // An abandoned wait also gives ownership: the last holder ended without a release, and the path
  // is written anew below anyway.
  if (taken != plat::kWaitObject0 && taken != plat::kWaitAbandoned0) return false;
  const std::string path = file.string();
  bool handed = false;
  // One byte more than the path for its terminator: "/a.nuvlnk" has 9 characters and takes 10
  // bytes.
  if (auto mapping = plat::NamedFileMapping::Create(kHandOverMapping, path.size() + 1)) {
    plat::MappedView view = mapping->Map(plat::NamedFileMapping::Access::ReadWrite);
    if (view.data() != nullptr && view.size() >= path.size() + 1) {
      std::memcpy(view.data(), path.c_str(), path.size() + 1);
      handed = plat::SendMessage(first, kHandOverMessage, 0, 0) == 1;
    }
  }
  (void)mutex->Release();
  return handed;
}

CHandOverWindow::CHandOverWindow(CDeployFileList& list) : list_(list) {
  plat::WindowClass windowClass;
  windowClass.name = kDeployerWindowClass;
  windowClass.findable = true;
  windowClass.proc = [this](plat::WindowHandle hwnd, plat::MessageId message, plat::WParam w,
                            plat::LParam l) -> plat::LResult {
    if (message != kHandOverMessage) return plat::DefWindowProc(hwnd, message, w, l);
    auto mapping = plat::NamedFileMapping::Open(kHandOverMapping, plat::NamedFileMapping::Access::ReadWrite);
    if (!mapping) return 0;
    plat::MappedView view = mapping->Map(plat::NamedFileMapping::Access::Read);
    if (view.data() == nullptr || view.size() == 0) return 0;
    const char* text = static_cast<const char*>(view.data());
    (void)list_.AddFile(std::string(text, strnlen(text, view.size())));
    // 1 says that the path was read, not that the list took it, since the result of AddFile is
    // dropped.
    return 1;
  };
  if (!plat::RegisterClass(windowClass)) return;
  window_ = plat::CreateWindow(kDeployerWindowClass);
}

// The handler holds `this`, so the window must be gone before the object is; the class follows its
// window.
CHandOverWindow::~CHandOverWindow() {
  if (window_) (void)plat::DestroyWindow(window_);
  (void)plat::UnregisterClass(kDeployerWindowClass);
}

}  // namespace deployer
