#pragma once
// CCacheManager: the process's one cache manager, owner of the active cache
// root. Instance() makes it (with an empty root) on the first call; it is
// not safe to make it from two threads at once. Terminate() destroys it
// with the root; devices and items handed out before are invalidated
// (shared holders keep them, detached from the root).
//
// CreateRoot makes a new cache on disk: the root folder, its temporary
// folder and the root file. It never replaces an existing root file.
#include <string>

#include "cache/kvcachl/CacheExport.h"
#include "cache/kvcachl/ICacheRoot.h"

namespace kvcache {

class KVCACHL_API CCacheManager {
 public:
  static CCacheManager* instance;

  static CCacheManager* Instance();
  static void Terminate();

  CCacheManager(const CCacheManager& other) : m_activeRoot(other.m_activeRoot) {}
  CCacheManager& operator=(const CCacheManager& other) {
    m_activeRoot = other.m_activeRoot;
    return *this;
  }
  virtual ~CCacheManager();

  ICacheRoot* GetActiveRoot() const { return m_activeRoot; }
  // Root folder (more than 2 characters), root file name and temporary
  // folder relative to the root (not empty, not absolute, not climbing out).
  bool CreateRoot(const std::string& rootFolder, const std::string& fileName, const std::string& tempRelativePath);

 protected:
  CCacheManager();

 private:
  ICacheRoot* m_activeRoot = nullptr;
};

}  // namespace kvcache
