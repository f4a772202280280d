/*
 * Plays the phone's side of the object calls from an in-memory store and a script of answers. A
 * call through the function table finds the live instance by channel number, asks Begin whether to
 * refuse it, and hands a Completion to Accept, which queues it and returns an operation number.
 * The instance's own thread takes completions in order, does their work on the store and calls the
 * caller's callback. The store, script, queue and call log are shared between the callers and that
 * thread under lock_.
 */
#include "testing/KvsScriptedChannel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "cache/kvsyncl/KvsObjectFunctions.h"
#include "platform/sync/Wait.h"

namespace nuvtest {
namespace {

// Guards only the pointer below; the state inside the instance has its own lock_.
std::mutex g_scriptedActiveLock;
KvsScriptedChannel* g_scriptedActive = nullptr;

// Cuts the text to capacity - 1 bytes and zeroes the rest, so the field always ends in a NUL. The
// capacity must be at least 1, as 0 would wrap round in the subtraction.
void FillKvsText(char* field, std::size_t capacity, const std::string& text) {
  std::memset(field, 0, capacity);
  std::memcpy(field, text.data(), std::min(text.size(), capacity - 1));
}

void ResetKvsRecord(KvsErrorRecord* error) {
  if (!error) return;
  error->cbSize = sizeof(KvsErrorRecord);
  error->Error = 0;
  error->ExtError = 0;
  error->AddInfo[0] = '\0';
}

// A file that cannot be opened reads as empty, so callers cannot tell it from an empty one.
std::string ReadScriptedFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool WriteScriptedFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Clears the caller's record before anything else, so an error from an earlier call cannot linger
// in it. The record may be null. On a null result the entry points return 0 in place of an
// operation number.
KvsScriptedChannel* ScriptedFor(std::uint32_t channel, KvsErrorRecord* error) {
  ResetKvsRecord(error);
  const std::lock_guard<std::mutex> hold(g_scriptedActiveLock);
  if (!g_scriptedActive || g_scriptedActive->Channel() != channel) {
    if (error) error->Error = kKvsError_UnknownChannel;
    return nullptr;
  }
  return g_scriptedActive;
}

}  // namespace

KvsScriptedChannel::KvsScriptedChannel(std::uint32_t channel) : channel_(channel) {
  {
    const std::lock_guard<std::mutex> hold(g_scriptedActiveLock);
    // The entry points are plain functions that get a channel number and no object, so they reach
    // the instance through this one global pointer.
    if (g_scriptedActive) throw std::logic_error("one KvsScriptedChannel at a time");
    g_scriptedActive = this;
  }
  if (!thread_.Start([this](plat::StopToken stop) { return Body(stop); }, "kvs-standin"))
    throw std::runtime_error("KvsScriptedChannel: no thread");
}

KvsScriptedChannel::~KvsScriptedChannel() {
  {
    // Clearing the pointer first turns away new calls as an unknown channel before the thread is
    // told to stop.
    const std::lock_guard<std::mutex> hold(g_scriptedActiveLock);
    g_scriptedActive = nullptr;
  }
  thread_.RequestStop();
  // Body waits on wake_ without a timeout and looks at the stop token only between rounds, so it
  // must be woken to see the request. Completions still queued then are dropped without a
  // callback.
  wake_.Set();
  (void)thread_.Join();
}

const kvcache::KvsObjectFunctions& KvsScriptedChannel::Functions() const {
  // Built once and shared by successive instances, which works because the table holds no
  // instance; each call looks up the live one.
  static const kvcache::KvsObjectFunctions table = [] {
    kvcache::KvsObjectFunctions made;
    made.ListObjects = &KvsScriptedChannel::ListObjects;
    made.ReadObject = &KvsScriptedChannel::ReadObject;
    made.WriteObject = &KvsScriptedChannel::WriteObject;
    made.DeleteObject = &KvsScriptedChannel::DeleteObject;
    made.ResetAlea = &KvsScriptedChannel::ResetAlea;
    made.UnlockMobile = &KvsScriptedChannel::UnlockMobile;
    return made;
  }();
  return table;
}

void KvsScriptedChannel::AddObject(const KvsPhoneObject& object) {
  const std::lock_guard<std::mutex> hold(lock_);
  // Adding an id again replaces the object but keeps its place in the listing. order_ and objects_
  // must hold the same ids, since a full listing looks up each id of order_ with at(), which
  // throws on a missing one.
  if (objects_.count(object.id) == 0) order_.push_back(object.id);
  objects_[object.id] = object;
}

std::optional<KvsPhoneObject> KvsScriptedChannel::Object(const std::string& id) const {
  const std::lock_guard<std::mutex> hold(lock_);
  const auto it = objects_.find(id);
  if (it == objects_.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> KvsScriptedChannel::ObjectIds() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return order_;
}

void KvsScriptedChannel::ChangeObject(const std::string& id, const std::string& content, std::uint32_t checksum) {
  const std::lock_guard<std::mutex> hold(lock_);
  auto it = objects_.find(id);
  if (it == objects_.end()) return;
  it->second.content = content;
  it->second.checksum = checksum;
  // Drops a made-up listed size, so the next listing reports the length of the new content.
  it->second.listedSize.reset();
}

void KvsScriptedChannel::RemoveObject(const std::string& id) {
  const std::lock_guard<std::mutex> hold(lock_);
  objects_.erase(id);
  order_.erase(std::remove(order_.begin(), order_.end(), id), order_.end());
}

// Serves one listing only: Deliver uses the entries up, and the listing after that is a full one
// again.
void KvsScriptedChannel::SetPartialListing(const std::vector<KvsObjectEntry>& entries) {
  const std::lock_guard<std::mutex> hold(lock_);
  partial_ = entries;
}

KvsObjectEntry KvsScriptedChannel::Entry(std::uint32_t action, const std::string& id, const std::string& name,
                                         const std::string& extension, std::uint32_t size, std::uint32_t checksum) {
  KvsObjectEntry entry;
  std::memset(&entry, 0, sizeof entry);
  entry.Action = action;
  FillKvsText(entry.ObjectId, sizeof entry.ObjectId, id);
  FillKvsText(entry.Name, sizeof entry.Name, name);
  FillKvsText(entry.Extension, sizeof entry.Extension, extension);
  entry.Size = size;
  entry.Checksum = checksum;
  return entry;
}

// Answers are kept per operation and used in the order given. Once they run out, calls get a
// default KvsAnswer.
void KvsScriptedChannel::Script(KvsOp op, const KvsAnswer& answer) {
  const std::lock_guard<std::mutex> hold(lock_);
  script_[op].push_back(answer);
}

std::vector<std::string> KvsScriptedChannel::Calls() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return calls_;
}

std::uint32_t KvsScriptedChannel::CallCount(KvsOp op) const {
  const std::lock_guard<std::mutex> hold(lock_);
  const auto it = callCounts_.find(op);
  return it == callCounts_.end() ? 0 : it->second;
}

std::string KvsScriptedChannel::LastSyncPoint() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return lastSyncPoint_;
}

void KvsScriptedChannel::HoldCompletions(bool hold) {
  const std::lock_guard<std::mutex> guard(lock_);
  hold_ = hold;
}

// Body does not poll hold_, so clearing the flag needs the wake below to get the held completions
// moving.
void KvsScriptedChannel::ReleaseHeld() {
  {
    const std::lock_guard<std::mutex> guard(lock_);
    hold_ = false;
  }
  wake_.Set();
}

// To catch an operation reliably, hold completions before starting it: Body clears the event only
// when the queue is empty, and a held completion stays queued.
bool KvsScriptedChannel::WaitForOutstanding(std::uint32_t timeoutMs) {
  return plat::WaitOne(outstanding_, timeoutMs) == plat::kWaitObject0;
}

// Later calls are refused as an unknown channel, and queued completions vanish without a callback.
// One that the thread has already taken is still delivered.
void KvsScriptedChannel::Release() {
  const std::lock_guard<std::mutex> guard(lock_);
  released_ = true;
  queue_.clear();
}

// Returns 0 when the call may go on, with the scripted answer in `answer`, or the error to refuse
// it with. Each call is counted, but only one that gets past the released and busy checks is
// logged. With busy = 2, the first two calls get Busy and the third takes the answer: CallCount is
// 3 and Calls has one entry.
std::uint32_t KvsScriptedChannel::Begin(KvsOp op, KvsErrorRecord* error, const std::string& call,
                                        KvsAnswer& answer) {
  const std::lock_guard<std::mutex> hold(lock_);
  ++callCounts_[op];
  if (released_) {
    if (error) error->Error = kKvsError_UnknownChannel;
    return kKvsError_UnknownChannel;
  }
  auto& queue = script_[op];
  if (!queue.empty()) {
    KvsAnswer& next = queue.front();
    // A busy answer stays at the front of the queue until its count is used up; only then is it
    // consumed.
    if (next.busy > 0) {
      --next.busy;
      if (error) error->Error = kKvsError_Busy;
      return kKvsError_Busy;
    }
    answer = next;
    queue.pop_front();
  }
  calls_.push_back(call);
  if (answer.startError != 0) {
    if (error) {
      error->Error = answer.startError;
      error->ExtError = answer.phoneError;
      std::snprintf(error->AddInfo, sizeof error->AddInfo, "refused by the script");
    }
    return answer.startError;
  }
  return 0;
}

// The callback runs on the instance's thread and may come before the caller has received the
// operation number returned here.
std::uint32_t KvsScriptedChannel::Accept(Completion completion, const KvsAnswer& answer) {
  completion.error = answer.completionError;
  completion.phoneError = answer.phoneError;
  std::uint32_t operation = 0;
  {
    const std::lock_guard<std::mutex> hold(lock_);
    operation = nextOperation_++;
    // A `never` answer still gets an operation number, but nothing is queued, so its callback does
    // not come.
    if (!answer.never) queue_.push_back(std::move(completion));
  }
  outstanding_.Set();
  wake_.Set();
  return operation;
}

void KvsScriptedChannel::Deliver(Completion& completion) {
  KvsErrorRecord record;
  ResetKvsRecord(&record);
  // These locals back the pointers passed to the callback. They live until Deliver returns, so the
  // callback must copy what it wants to keep.
  std::string text;
  std::unique_ptr<unsigned char[]> listBlock;
  std::vector<KvsObjectEntry> entries;
  // A scripted failure skips the work, so the store stays as it was: a delete failed this way
  // leaves its object in place.
  if (completion.error != 0) {
    record.Error = completion.error;
    record.ExtError = completion.phoneError;
    std::snprintf(record.AddInfo, sizeof record.AddInfo, "failed by the script");
  } else if (completion.work) {
    completion.work(record, text);
  }
  std::uintptr_t a2 = 0;
  if (completion.list && record.Error == 0) {
    // The listing: a full one of the store, or the partial entries set.
    bool full = true;
    {
      const std::lock_guard<std::mutex> hold(lock_);
      if (partial_) {
        entries = *partial_;
        partial_.reset();
        full = false;
      } else {
        for (const std::string& id : order_) {
          const KvsPhoneObject& object = objects_.at(id);
          // listedSize lets the listing claim a size that differs from the real content.
          const std::uint32_t size =
              object.listedSize ? *object.listedSize : static_cast<std::uint32_t>(object.content.size());
          entries.push_back(Entry(kKvsSyncAction_None, id, object.name, object.extension, size, object.checksum));
        }
      }
    }
    // Room for one pointer more than there are entries: three entries get four slots, and the
    // zeroed block leaves the last one null. An empty listing still has that null slot.
    const std::size_t bytes = offsetof(KvsObjectList, Entries) + sizeof(KvsObjectEntry*) * (entries.size() + 1);
    listBlock = std::make_unique<unsigned char[]>(bytes);
    std::memset(listBlock.get(), 0, bytes);
    auto* list = reinterpret_cast<KvsObjectList*>(listBlock.get());
    // Only a full listing carries a sync point; in a partial one the field stays empty.
    if (full) FillKvsText(list->SyncPoint, sizeof list->SyncPoint, "ANCHOR-" + std::to_string(anchor_));
    list->Count = static_cast<std::uint32_t>(entries.size());
    // The list points into the vector, which must not grow after this.
    for (std::size_t i = 0; i < entries.size(); ++i) list->Entries[i] = &entries[i];
    a2 = reinterpret_cast<std::uintptr_t>(list);
  } else if (!text.empty()) {
    a2 = reinterpret_cast<std::uintptr_t>(text.c_str());
  }
  // Progress is reported once, ahead of the done event, and not at all for a failed operation.
  if (completion.progressCode != 0 && record.Error == 0)
    completion.callback(completion.user, completion.progressCode, 1, 1, 1);
  completion.callback(completion.user, completion.doneCode, reinterpret_cast<std::uintptr_t>(&record), a2, 0);
}

std::uint32_t KvsScriptedChannel::Body(plat::StopToken stop) {
  while (!stop.StopRequested()) {
    std::optional<Completion> next;
    {
      const std::lock_guard<std::mutex> hold(lock_);
      if (!hold_ && !queue_.empty() && !released_) {
        next = std::move(queue_.front());
        queue_.pop_front();
      }
      // Cleared when the last completion leaves the queue, before its callback has run, so the
      // event tells of queued work and not of work being delivered.
      if (queue_.empty()) outstanding_.Reset();
    }
    if (!next) {
      (void)plat::WaitOne(wake_, plat::kInfinite);
      continue;
    }
    // Runs with lock_ free: the work functions and the listing take it themselves, and a callback
    // may start the next operation, which takes it too.
    Deliver(*next);
  }
  return 0;
}

// ---- the C entry points ------------------------------------------------------

std::uint32_t KvsScriptedChannel::ListObjects(std::uint32_t channel, std::uint32_t category, const char* syncPoint,
                                              KvsCallbackProc callback, const void* user, KvsErrorRecord* error) {
  KvsScriptedChannel* self = ScriptedFor(channel, error);
  if (!self) return 0;
  const std::string point = syncPoint ? syncPoint : "";
  KvsAnswer answer;
  if (self->Begin(KvsOp::List, error, "list " + std::to_string(category) + " '" + point + "'", answer) != 0) return 0;
  {
    // Recorded only once Begin has let the call through, so a refused listing leaves the previous
    // sync point in place.
    const std::lock_guard<std::mutex> hold(self->lock_);
    self->lastSyncPoint_ = point;
  }
  Completion completion;
  completion.callback = callback;
  completion.user = user;
  completion.progressCode = kKvsEvent_ListProgress;
  completion.doneCode = kKvsEvent_ListDone;
  completion.list = true;
  return self->Accept(std::move(completion), answer);
}

std::uint32_t KvsScriptedChannel::ReadObject(std::uint32_t channel, const char* objectId, std::uint32_t,
                                             const char* path, const char* smallPath, KvsCallbackProc callback,
                                             const void* user, KvsErrorRecord* error) {
  KvsScriptedChannel* self = ScriptedFor(channel, error);
  if (!self) return 0;
  const std::string id = objectId ? objectId : "";
  KvsAnswer answer;
  if (self->Begin(KvsOp::Read, error, "read " + id, answer) != 0) return 0;
  const std::string first = path ? path : "";
  const std::string second = smallPath ? smallPath : "";
  Completion completion;
  completion.callback = callback;
  completion.user = user;
  completion.progressCode = kKvsEvent_ReadProgress;
  completion.doneCode = kKvsEvent_ReadDone;
  const bool noFiles = answer.noFiles;
  // The strings are captured by value, because the work runs later on the instance's thread, when
  // the caller's pointers may no longer be valid.
  completion.work = [self, id, first, second, noFiles](KvsErrorRecord& record, std::string&) {
    std::optional<KvsPhoneObject> object = self->Object(id);
    // Ends in success with no file written, even when the id is unknown, since this comes before
    // the check for the object.
    if (noFiles) return;
    if (!object) {
      record.Error = kKvsError_PhoneError;
      record.ExtError = 1014;
      std::snprintf(record.AddInfo, sizeof record.AddInfo, "no object %s", id.c_str());
      return;
    }
    // With two parts, the first path gets the small part and the second the full content. If the
    // object has no small part or there is no second path, the full content goes to the first.
    // WriteObject reads its paths in the same arrangement.
    const bool twoParts = !object->small.empty() && !second.empty();
    const bool written = twoParts ? WriteScriptedFile(first, object->small) && WriteScriptedFile(second, object->content)
                                  : WriteScriptedFile(first, object->content);
    if (!written) {
      record.Error = 2030;
      std::snprintf(record.AddInfo, sizeof record.AddInfo, "%s", first.c_str());
    }
  };
  return self->Accept(std::move(completion), answer);
}

std::uint32_t KvsScriptedChannel::WriteObject(std::uint32_t channel, std::uint32_t, const char* extension,
                                              const char* name, const char* path, const char* smallPath,
                                              KvsCallbackProc callback, const void* user, KvsErrorRecord* error) {
  KvsScriptedChannel* self = ScriptedFor(channel, error);
  if (!self) return 0;
  const std::string ext = extension ? extension : "";
  const std::string shown = name ? name : "";
  KvsAnswer answer;
  if (self->Begin(KvsOp::Write, error, "write " + ext + " " + shown, answer) != 0) return 0;
  const std::string first = path ? path : "";
  const std::string second = smallPath ? smallPath : "";
  Completion completion;
  completion.callback = callback;
  completion.user = user;
  completion.progressCode = kKvsEvent_WriteProgress;
  completion.doneCode = kKvsEvent_WriteDone;
  // The files are read when the completion is delivered, not when the call is made, so the caller
  // has to leave them in place until the callback. With completions held, that can be much later.
  completion.work = [self, ext, shown, first, second](KvsErrorRecord& record, std::string& newId) {
    KvsPhoneObject object;
    object.name = shown;
    object.extension = ext;
    if (second.empty()) {
      object.content = ReadScriptedFile(first);
    } else {
      object.content = ReadScriptedFile(second);
      object.small = ReadScriptedFile(first);
    }
    // A missing file ends up here as well, as it reads as empty.
    if (object.content.empty()) {
      record.Error = kKvsError_PhoneError;
      record.ExtError = 1002;
      std::snprintf(record.AddInfo, sizeof record.AddInfo, "nothing to write");
      return;
    }
    {
      // The lock covers only the id counter and is let go before AddObject, which takes it again;
      // a std::mutex cannot be locked twice by one thread. A counter at 7 gives the id "W7" and
      // moves on to 8.
      const std::lock_guard<std::mutex> hold(self->lock_);
      object.id = "W" + std::to_string(self->nextId_++);
    }
    newId = object.id;
    self->AddObject(object);
  };
  return self->Accept(std::move(completion), answer);
}

std::uint32_t KvsScriptedChannel::DeleteObject(std::uint32_t channel, const char* objectId, std::uint32_t,
                                               KvsCallbackProc callback, const void* user, KvsErrorRecord* error) {
  KvsScriptedChannel* self = ScriptedFor(channel, error);
  if (!self) return 0;
  const std::string id = objectId ? objectId : "";
  KvsAnswer answer;
  if (self->Begin(KvsOp::Delete, error, "delete " + id, answer) != 0) return 0;
  Completion completion;
  completion.callback = callback;
  completion.user = user;
  completion.progressCode = kKvsEvent_DeleteProgress;
  completion.doneCode = kKvsEvent_DeleteDone;
  // Existence is checked at delivery, so of two queued deletes of one id the second fails with the
  // phone error.
  completion.work = [self, id](KvsErrorRecord& record, std::string&) {
    if (!self->Object(id)) {
      record.Error = kKvsError_PhoneError;
      record.ExtError = 1014;
      return;
    }
    self->RemoveObject(id);
  };
  return self->Accept(std::move(completion), answer);
}

std::uint32_t KvsScriptedChannel::ResetAlea(std::uint32_t channel, std::uint32_t, KvsCallbackProc callback,
                                            const void* user, KvsErrorRecord* error) {
  KvsScriptedChannel* self = ScriptedFor(channel, error);
  if (!self) return 0;
  KvsAnswer answer;
  if (self->Begin(KvsOp::ResetAlea, error, "alea", answer) != 0) return 0;
  Completion completion;
  completion.callback = callback;
  completion.user = user;
  completion.doneCode = kKvsEvent_ResetAleaDone;
  // Moves the anchor on and hands out the new value: from 4 it goes to "ANCHOR-5", which the next
  // full listing then reports as its sync point. The objects themselves are not touched.
  completion.work = [self](KvsErrorRecord&, std::string& anchor) {
    const std::lock_guard<std::mutex> hold(self->lock_);
    anchor = "ANCHOR-" + std::to_string(++self->anchor_);
  };
  return self->Accept(std::move(completion), answer);
}

std::uint32_t KvsScriptedChannel::UnlockMobile(std::uint32_t channel, KvsCallbackProc callback, const void* user,
                                               KvsErrorRecord* error) {
  KvsScriptedChannel* self = ScriptedFor(channel, error);
  if (!self) return 0;
  KvsAnswer answer;
  if (self->Begin(KvsOp::Unlock, error, "unlock", answer) != 0) return 0;
  // No work is set, so unless the script says otherwise the done event reports success and carries
  // no text.
  Completion completion;
  completion.callback = callback;
  completion.user = user;
  completion.doneCode = kKvsEvent_UnlockDone;
  return self->Accept(std::move(completion), answer);
}

}  // namespace nuvtest
