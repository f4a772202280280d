/*
 * Keeps the process's one application object, runs its life from start-up to exit code, and stores
 * its profile in the registry. The constructor registers the object in g_current and the
 * destructor clears it. The profile functions share registryKey_, so SetRegistryKey must come
 * before them; until then reads give the fallback and writes are refused.
 */
#include "platform/ui/Application.h"

#include <QApplication>
#include <stdexcept>

#include "platform/core/Errors.h"
#include "platform/registry/RegKey.h"
#include "platform/ui/LocaleDateForms.h"
#include "platform/ui/MessagePump.h"

namespace plat::ui {
namespace {

Application* g_current = nullptr;

}  // namespace

Application::Application(std::string appName) : appName_(std::move(appName)) {
  // Throws before g_current changes, and a constructor that throws runs no destructor, so the
  // first object stays registered. The message uses the member because the parameter has been
  // moved from.
  if (g_current != nullptr) throw std::logic_error("a second application object for " + appName_);
  g_current = this;
}

Application::~Application() {
  if (g_current == this) g_current = nullptr;
}

Application* Application::Current() { return g_current; }

int Application::Run(int, char**) {
  // Must come first: the name, the date forms and the widgets made in InitInstance come after the
  // Qt application exists.
  QApplication& app = EnsureQtApplication();
  app.setApplicationName(QString::fromStdString(appName_));
  InstallLocaleDateForms();
  if (!InitInstance()) return ExitInstance();
  // Overwrites a code set during InitInstance; such a code survives only when InitInstance returns
  // false.
  exitCode_ = app.exec();
  return ExitInstance();
}

void Application::SetRegistryKey(std::string_view company) {
  registryKey_ = "Software\\" + std::string(company) + "\\" + appName_;
}

std::string Application::SectionPath(std::string_view section) const {
  return section.empty() ? registryKey_ : registryKey_ + "\\" + std::string(section);
}

std::uint32_t Application::GetProfileInt(std::string_view section, std::string_view entry, std::uint32_t fallback) const {
  if (registryKey_.empty()) return fallback;
  // Opens without creating, so reading a missing section leaves no key behind.
  const RegKey key = RegKey::Open(HKeyCurrentUser, SectionPath(section), regaccess::Read);
  return key ? key.GetDword(entry, fallback) : fallback;
}

std::string Application::GetProfileString(std::string_view section, std::string_view entry, std::string_view fallback) const {
  if (registryKey_.empty()) return std::string(fallback);
  const RegKey key = RegKey::Open(HKeyCurrentUser, SectionPath(section), regaccess::Read);
  return key ? key.GetString(entry, fallback) : std::string(fallback);
}

bool Application::WriteProfileInt(std::string_view section, std::string_view entry, std::uint32_t value) {
  if (registryKey_.empty()) {
    SetLastError(err::InvalidParameter);
    return false;
  }
  RegKey key = RegKey::Create(HKeyCurrentUser, SectionPath(section));
  const ErrorCode error = key ? key.SetDword(entry, value) : key.error();
  // Set on success too, so LastError() speaks of this write and not of an earlier failure.
  SetLastError(error);
  return error == err::Success;
}

bool Application::WriteProfileString(std::string_view section, std::string_view entry, std::string_view value) {
  if (registryKey_.empty()) {
    SetLastError(err::InvalidParameter);
    return false;
  }
  RegKey key = RegKey::Create(HKeyCurrentUser, SectionPath(section));
  const ErrorCode error = key ? key.SetString(entry, value) : key.error();
  SetLastError(error);
  return error == err::Success;
}

bool Application::DeleteProfileEntry(std::string_view section, std::string_view entry) {
  if (registryKey_.empty()) return false;
  RegKey key = RegKey::Open(HKeyCurrentUser, SectionPath(section), regaccess::AllAccess);
  if (!key) return true;
  const ErrorCode error = key.DeleteValue(entry);
  SetLastError(error);
  // An entry that was not there counts as deleted, though LastError() then holds FileNotFound.
  return error == err::Success || error == err::FileNotFound;
}

}  // namespace plat::ui
