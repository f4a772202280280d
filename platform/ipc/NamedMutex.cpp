#include "platform/ipc/NamedMutex.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/ipc/NamedObjectOpen.h"

namespace plat {

namespace {

// The record at the start of the mutex's file. "Owned" from a take to its
// release: found "owned" by whoever gets the lock next, it tells that the
// owner died holding it. pid and tid are there for whoever looks at the file.
struct OwnerRecord {
  char magic[8];
  std::uint32_t state;
  std::uint32_t pid;
  std::uint32_t tid;
  std::uint32_t reserved;
};
static_assert(sizeof(OwnerRecord) == 24);

constexpr char kMagic[8] = {'N', 'U', 'V', 'M', 'U', 'T', 'E', 'X'};
constexpr std::uint32_t kFree = 0;
constexpr std::uint32_t kOwned = 1;
// Byte 0 and 1 of the file belong to NamedObjectFile.
constexpr off_t kOwnershipByte = 2;

OwnerRecord MakeRecord(std::uint32_t state, ThreadId tid) {
  OwnerRecord r{};
  std::memcpy(r.magic, kMagic, sizeof kMagic);
  r.state = state;
  r.pid = state == kOwned ? static_cast<std::uint32_t>(::getpid()) : 0;
  r.tid = state == kOwned ? tid : 0;
  return r;
}

// A record that cannot be read, or is not ours, counts as not free: the
// conservative answer is "someone may have left it half-changed".
bool IsFree(const OwnerRecord& r) { return std::memcmp(r.magic, kMagic, sizeof kMagic) == 0 && r.state == kFree; }

OwnerRecord ReadRecord(int fd) {
  OwnerRecord r{};
  if (::pread(fd, &r, sizeof r, 0) != static_cast<ssize_t>(sizeof r)) std::memset(&r, 0, sizeof r);
  return r;
}

bool WriteRecord(int fd, const OwnerRecord& r) { return ::pwrite(fd, &r, sizeof r, 0) == static_cast<ssize_t>(sizeof r); }

}  // namespace

struct NamedMutex::Object {
  explicit Object(std::unique_ptr<NamedObjectFile> f) : file(std::move(f)) {}

  std::unique_ptr<NamedObjectFile> file;
  // Kernel lock for all that follows.
  ThreadId owner = 0;
  std::uint32_t count = 0;
  OwnerRecord before{};  // the record as the latest take found it (see Unacquire)
  std::vector<NamedMutex*> handles;

  int fd() const { return file->fd(); }

  Acquired TakeFileLock(ThreadId tid) {
    if (!NamedObjectFile::TryLock(fd(), kOwnershipByte, true)) return Acquired::No;
    before = ReadRecord(fd());
    (void)WriteRecord(fd(), MakeRecord(kOwned, tid));
    owner = tid;
    count = 1;
    return IsFree(before) ? Acquired::Yes : Acquired::Abandoned;
  }

  void GiveBackFileLock(const OwnerRecord& record) {
    (void)WriteRecord(fd(), record);
    NamedObjectFile::Unlock(fd(), kOwnershipByte);
    owner = 0;
    count = 0;
  }
};

namespace {

ProcessObjectTable<NamedMutex::Object>& NamedMutexTable() {
  static ProcessObjectTable<NamedMutex::Object> table;
  return table;
}

}  // namespace

NamedMutex::NamedMutex(std::shared_ptr<Object> object, bool alreadyExisted)
    : object_(std::move(object)), alreadyExisted_(alreadyExisted) {
  auto lock = LockKernel();
  object_->handles.push_back(this);
}

NamedMutex::~NamedMutex() {
  {
    auto lock = LockKernel();
    std::erase(object_->handles, this);
  }
  // The last handle closes the file outside the kernel lock: closing waits
  // for the file's gate, and nothing else in the process may wait for that.
  object_.reset();
}

std::unique_ptr<NamedMutex> NamedMutex::Create(std::string_view name, bool initialOwner) {
  return Make(name, true, initialOwner);
}

std::unique_ptr<NamedMutex> NamedMutex::Open(std::string_view name) { return Make(name, false, false); }

std::unique_ptr<NamedMutex> NamedMutex::Make(std::string_view name, bool create, bool initialOwner) {
  const ThreadId self = CurrentThreadId();
  bool ownedFromStart = false;
  auto setup = [&](int fd, bool created) -> ErrorCode {
    if (!created) return err::Success;
    // A new mutex, perhaps in the file of one whose holders all died: start clean.
    if (!initialOwner) return WriteRecord(fd, MakeRecord(kFree, 0)) ? err::Success : ErrorFromErrno(errno);
    if (!NamedObjectFile::TryLock(fd, kOwnershipByte, true)) return err::GenFailure;
    if (!WriteRecord(fd, MakeRecord(kOwned, self))) return ErrorFromErrno(errno);
    ownedFromStart = true;
    return err::Success;
  };
  auto make = [&](std::unique_ptr<NamedObjectFile> file, bool) {
    auto object = std::make_shared<Object>(std::move(file));
    if (ownedFromStart) {
      object->owner = self;
      object->count = 1;
      object->before = MakeRecord(kFree, 0);
    }
    return object;
  };
  const auto disposition = create ? NamedObjectFile::Disposition::CreateOrOpen : NamedObjectFile::Disposition::OpenExisting;
  bool existed = false;
  auto object = OpenNamedObject(NamedMutexTable(), {ObjectKind::Mutex, name, disposition}, setup, make, existed);
  if (!object) return nullptr;
  const ErrorCode outcome = create ? LastError() : err::Success;
  std::unique_ptr<NamedMutex> handle(new NamedMutex(std::move(object), existed));
  SetLastError(outcome);
  return handle;
}

bool NamedMutex::Release() {
  auto lock = LockKernel();
  Object& o = *object_;
  if (o.count == 0) {
    SetLastError(kErrorNotOwner);
    return false;
  }
  if (--o.count == 0) {
    o.GiveBackFileLock(MakeRecord(kFree, 0));
    for (NamedMutex* handle : o.handles) handle->NotifyLocked();
  }
  return true;
}

ThreadId NamedMutex::owner() const {
  auto lock = LockKernel();
  return object_->owner;
}

std::uint32_t NamedMutex::recursion() const {
  auto lock = LockKernel();
  return object_->count;
}

bool NamedMutex::IsSignaled(ThreadId tid) const {
  // Free in this process: maybe free everywhere; Acquire() finds out.
  return object_->count == 0 || object_->owner == tid;
}

Waitable::Acquired NamedMutex::Acquire(ThreadId tid) {
  Object& o = *object_;
  if (o.count == 0) return o.TakeFileLock(tid);
  if (o.owner != tid) return Acquired::No;
  ++o.count;
  return Acquired::Yes;
}

void NamedMutex::Unacquire(ThreadId tid) {
  Object& o = *object_;
  if (o.count == 0 || o.owner != tid) return;
  if (o.count > 1) {
    --o.count;
    return;
  }
  // Put back what the take found, so that an abandoned mutex stays abandoned
  // for the wait that really takes it.
  o.GiveBackFileLock(o.before);
}

}  // namespace plat
