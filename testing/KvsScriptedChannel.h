#pragma once
// A scripted stand-in of the device communication library's object
// operations (kvcomml/KvsExports.h) for the tests of its callers: a
// phone's object store of one channel, answered the way the library
// answers, with completions and progress sent from a thread of its own.
//
//   nuvtest::KvsScriptedChannel phone(7);          // channel 7
//   phone.AddObject({"P1", "sunset", "jpg", "bytes", "small"});
//   phone.Script(KvsOp::Read, {.busy = 3});        // 3 busy answers first
//   kvcache::SetKvsObjectFunctions(&phone.Functions());
//
// Listing: by default a full listing of the store (a non-empty sync point);
// SetPartialListing gives the next listing as change entries instead.
// Reads write the main part to the first path, or, for an object with a
// small version, the small version to the first path and the main part to
// the second; writes take the second path as the main part when it is not
// empty. Every call is recorded (Calls()) as one line, e.g.
// "read P1", "write jpg sunset", "delete P1", "list 1 ''", "alea", "unlock".
//
// One stand-in is active at a time (the functions are plain C functions).
// Release() drops what is outstanding and sends nothing more, as a
// released channel does; HoldCompletions keeps completions back until
// ReleaseHeld(), so a test can act while an operation is outstanding.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kvcomml/KvsExports.h"
#include "platform/sync/Event.h"
#include "platform/sync/Thread.h"

namespace kvcache {
struct KvsObjectFunctions;
}

namespace nuvtest {

enum class KvsOp { List, Read, Write, Delete, ResetAlea, Unlock };

struct KvsPhoneObject {
  std::string id;
  std::string name;
  std::string extension;
  std::string content;
  std::string small;  // empty: no small version
  std::uint32_t checksum = KVS_NO_VALUE;
  std::optional<std::uint32_t> listedSize;  // the size the listing gives; default the content's
};

// One scripted answer to one call of an operation.
struct KvsAnswer {
  std::uint32_t busy = 0;            // busy (2022) answers before this one
  std::uint32_t startError = 0;      // the call refused with this error
  std::uint32_t completionError = 0;  // the call accepted, its completion carries this error
  std::uint32_t phoneError = 0;      // ExtError of either
  bool never = false;                // accepted, never completed
  bool noFiles = false;              // a read that reports success but writes nothing
};

class KvsScriptedChannel {
 public:
  explicit KvsScriptedChannel(std::uint32_t channel);
  ~KvsScriptedChannel();
  KvsScriptedChannel(const KvsScriptedChannel&) = delete;
  KvsScriptedChannel& operator=(const KvsScriptedChannel&) = delete;

  [[nodiscard]] const kvcache::KvsObjectFunctions& Functions() const;
  [[nodiscard]] std::uint32_t Channel() const { return channel_; }

  void AddObject(const KvsPhoneObject& object);
  [[nodiscard]] std::optional<KvsPhoneObject> Object(const std::string& id) const;
  [[nodiscard]] std::vector<std::string> ObjectIds() const;
  void ChangeObject(const std::string& id, const std::string& content, std::uint32_t checksum = KVS_NO_VALUE);
  void RemoveObject(const std::string& id);
  // The next listing: these entries, without a sync point (a partial one).
  void SetPartialListing(const std::vector<KvsObjectEntry>& entries);
  [[nodiscard]] static KvsObjectEntry Entry(std::uint32_t action, const std::string& id, const std::string& name,
                                            const std::string& extension, std::uint32_t size,
                                            std::uint32_t checksum = KVS_NO_VALUE);

  // Answers for the next calls of an operation, in order; later calls succeed.
  void Script(KvsOp op, const KvsAnswer& answer);
  [[nodiscard]] std::vector<std::string> Calls() const;
  [[nodiscard]] std::uint32_t CallCount(KvsOp op) const;
  [[nodiscard]] std::string LastSyncPoint() const;

  void HoldCompletions(bool hold);
  void ReleaseHeld();
  // Waits (on the platform clock) until an operation is outstanding or held.
  bool WaitForOutstanding(std::uint32_t timeoutMs);
  void Release();

  // The C entry points (public so the function table can name them).
  static std::uint32_t ListObjects(std::uint32_t channel, std::uint32_t category, const char* syncPoint,
                                   KvsCallbackProc callback, const void* user, KvsErrorRecord* error);
  static std::uint32_t ReadObject(std::uint32_t channel, const char* objectId, std::uint32_t category,
                                  const char* path, const char* smallPath, KvsCallbackProc callback,
                                  const void* user, KvsErrorRecord* error);
  static std::uint32_t WriteObject(std::uint32_t channel, std::uint32_t category, const char* extension,
                                   const char* name, const char* path, const char* smallPath,
                                   KvsCallbackProc callback, const void* user, KvsErrorRecord* error);
  static std::uint32_t DeleteObject(std::uint32_t channel, const char* objectId, std::uint32_t category,
                                    KvsCallbackProc callback, const void* user, KvsErrorRecord* error);
  static std::uint32_t ResetAlea(std::uint32_t channel, std::uint32_t category, KvsCallbackProc callback,
                                 const void* user, KvsErrorRecord* error);
  static std::uint32_t UnlockMobile(std::uint32_t channel, KvsCallbackProc callback, const void* user,
                                    KvsErrorRecord* error);

 private:
  struct Completion {
    KvsCallbackProc callback = nullptr;
    const void* user = nullptr;
    std::uint32_t progressCode = 0;
    std::uint32_t doneCode = 0;
    std::uint32_t error = 0;
    std::uint32_t phoneError = 0;
    std::function<void(KvsErrorRecord&, std::string&)> work;  // on the completion thread; fills a2's text
    bool list = false;
  };

  // The answer for this call: 0 when it goes ahead, else the error to refuse with.
  std::uint32_t Begin(KvsOp op, KvsErrorRecord* error, const std::string& call, KvsAnswer& answer);
  std::uint32_t Accept(Completion completion, const KvsAnswer& answer);
  void Deliver(Completion& completion);
  std::uint32_t Body(plat::StopToken stop);

  const std::uint32_t channel_;
  mutable std::mutex lock_;
  std::map<std::string, KvsPhoneObject> objects_;
  std::vector<std::string> order_;
  std::optional<std::vector<KvsObjectEntry>> partial_;
  std::map<KvsOp, std::deque<KvsAnswer>> script_;
  std::map<KvsOp, std::uint32_t> callCounts_;
  std::vector<std::string> calls_;
  std::deque<Completion> queue_;
  bool hold_ = false;
  bool released_ = false;
  std::uint32_t nextOperation_ = 1;
  std::uint32_t nextId_ = 1;
  std::uint32_t anchor_ = 1;
  std::string lastSyncPoint_;
  plat::Event wake_{plat::EventReset::Auto};
  plat::Event outstanding_{plat::EventReset::Manual};
  plat::Thread thread_;
};

}  // namespace nuvtest
