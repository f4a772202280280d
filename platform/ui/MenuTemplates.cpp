/*
 * Holds one process-wide table of menus by id, behind one mutex. Table and lock are created on
 * first use, so registrations made during static initialisation can rely on them.
 */
#include "platform/ui/MenuTemplates.h"

#include <map>
#include <mutex>
#include <stdexcept>

namespace plat::ui {
namespace {

std::mutex& TableLock() {
  static std::mutex lock;
  return lock;
}

std::map<std::uint32_t, MenuTemplate>& Table() {
  static std::map<std::uint32_t, MenuTemplate> table;
  return table;
}

}  // namespace

MenuTemplateRegistration::MenuTemplateRegistration(MenuTemplate menu) : id_(menu.id) {
  std::lock_guard<std::mutex> guard(TableLock());
  if (!Table().emplace(menu.id, std::move(menu)).second) {
    // A throwing constructor means no destructor runs, so the earlier registration keeps its
    // entry.
    throw std::invalid_argument("menu resource " + std::to_string(id_) + " is registered twice");
  }
}

MenuTemplateRegistration::~MenuTemplateRegistration() {
  std::lock_guard<std::mutex> guard(TableLock());
  Table().erase(id_);
}

bool FindMenuTemplate(std::uint32_t id, MenuTemplate& out) {
  std::lock_guard<std::mutex> guard(TableLock());
  auto it = Table().find(id);
  if (it == Table().end()) return false;
  // Copied under the lock, so the caller's menu outlives the registration.
  out = it->second;
  return true;
}

}  // namespace plat::ui
