#pragma once
// The named objects this process has open, so that every handle the process
// opens to one name shares one object, as handles to one kernel object do
// (a thread that owns a mutex through one handle also owns it through
// another; a mapping is one region however often it is opened).
//
// Entries are weak: an object lives as long as its handles, and goes away
// with the last one. An entry made before a fork() belongs to the parent:
// a forked child that opens the same name gets an object of its own, with
// its own file description, so that its locks are its own.
#include <unistd.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace plat {

template <class T>
class ProcessObjectTable {
 public:
  // The live object of this process under key, or the one make() returns
  // (nullptr when make fails; then nothing is stored). make runs under the
  // table's lock, so two threads never make the same object twice.
  // found tells whether the object existed in this process already.
  template <class Make>
  std::shared_ptr<T> FindOrMake(const std::string& key, Make&& make, bool& found) {
    std::lock_guard lock(mutex_);
    const pid_t self = ::getpid();
    auto it = entries_.find(key);
    if (it != entries_.end() && it->second.pid == self) {
      if (auto live = it->second.object.lock()) {
        found = true;
        return live;
      }
    }
    found = false;
    std::shared_ptr<T> made = make();
    Prune();
    if (made) entries_[key] = Entry{self, made};
    return made;
  }

 private:
  // Drops the entries of objects that are gone, so that names used once
  // (a stream named after a tick count) do not pile up.
  void Prune() {
    for (auto it = entries_.begin(); it != entries_.end();) {
      if (it->second.object.expired()) it = entries_.erase(it);
      else ++it;
    }
  }

  struct Entry {
    pid_t pid = 0;
    std::weak_ptr<T> object;
  };
  std::mutex mutex_;
  std::map<std::string, Entry> entries_;
};

}  // namespace plat
