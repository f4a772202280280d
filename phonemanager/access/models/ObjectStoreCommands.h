#pragma once
// CObjectStoreCommands: the maker's object store (CObjectStore) over its AT
// commands. "+KPSL" lists a category, "+KPSR" reads an object, "+KPSA" a
// category's change log, "+KPSW" writes an object, "+KPSD" deletes one,
// "+KPSC" sets a category's change anchor, "+KPSCAP" reads a category's
// capability text. Built on the shared AT channel of the object-store
// object (a virtual base), with the protocol version ("+KPSV?") and the
// profile number, under whose registry section the anchors are kept.
//
//   CObjectStoreCommands store(2.04f, profile, &serial, model);
//   store.ReadObjects(onObject, CObjectStore::kCategoryVCards, false, -1);
//   store.UpdateSyncAnchors(1, 1, 1, 1);   // the phone's state is now the reference
//
// Results (ATChannel.h): 1 success, 2 failure, (n << 16) + 2 the phone's
// error number n, 0 no answer. Error numbers keep that form, so
// "+CME ERROR: 1" is a failure, never success; 65511 is the phone's "busy"
// (every command waits 1000 ms and is sent again, within its attempts),
// 65512 on a deletion means the object is gone already (success), 22 on a
// read an empty category.
//
// Transfers ("+KPSR", "+KPSA", "+KPSCAP"): "<prefix> <size>", "CONNECT",
// exactly <size> bytes, "NO CARRIER". An announced size above
// kMaxTransferSize is refused before anything is kept for it (2), and so is
// a size of 0; bytes behind the data other than NO CARRIER (more than was
// announced) fail the transfer (2). Markers inside the data are data.
//
// Reads fail rather than report an empty phone: a listing that fails, or
// an object of the listing or of the change log that cannot be read, makes
// ReadObjects fail, after the objects that could be read were handed on.
//
// Change anchors: 10 bytes (UTC year % 100, month, day, hour, minute,
// second, four zero bytes), sent as 20 lower-case hexadecimal digits and
// kept as the binary value "ALEA_<category>" of the profile's section
// "Profile_<n>" under the application key; without the application key
// nothing is stored and every read is a full one. "KPSWTimeOut" (Settings,
// ms, default 40000, at most 65535) is the read time-out of a write.
//
// The change log of the last "+KPSA" is kept by the object (one category at
// a time): asking again for that category sends nothing, until a read of
// objects or a refresh is done with it.
//
// Object names and identifiers go into quoted parameters only when they
// cannot end their string or the line: a name's quotes become apostrophes
// and its control bytes are dropped; an identifier that is not quote-safe
// is refused (2) without sending anything.
//
// Threads: the caller's, over the shared channel; the device object keeps
// the poll thread off the port meanwhile.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "phonemanager/access/sms/ObjectStore.h"
#include "platform/clock/SystemTime.h"

namespace dravinsel {

// Removes the change anchor "ALEA_<category>" of profile `profileNumber`;
// 1 when a value was deleted, 0 otherwise (also without the application key).
int DeleteProfileAlea(int profileNumber, int category);

namespace objectstore {

using Anchor = std::array<std::uint8_t, 10>;
// The anchor of a UTC time.
[[nodiscard]] Anchor MakeAnchor(const plat::SystemTime& utc);
// 20 lower-case hexadecimal digits.
[[nodiscard]] std::string AnchorText(const Anchor& anchor);

// One accumulating transfer answer, judged as far as it has come.
struct Transfer {
  enum Status {
    kIncomplete,  // more bytes are needed
    kComplete,    // data holds the object
    kNoTransfer,  // no "<prefix> <size>" line (yet): a final result may stand instead
    kEmpty,       // the announced size is 0
    kRefused,     // a size that is not a number or above the bound, or bytes behind the data that do not end it
  };
  Status status = kIncomplete;
  std::uint64_t size = 0;  // the announced size, once read
  std::string_view data;   // kComplete: the object's bytes
};
[[nodiscard]] Transfer ParseTransfer(std::string_view text, std::string_view prefix, std::uint64_t maxSize);

// The values of one "+KPSL:" line (the text behind the colon).
[[nodiscard]] ObjectStoreEntry ParseListingEntry(std::string_view values);
// The values of a "+KPSL=?" answer: every category whose name stands among
// them in double quotes (in any case) is cleared from `mask`.
void ParseCategoryProbe(std::string_view values, std::uint32_t& mask);
// The identifier of a write's answer: the first value behind "KPSW:" or
// "KPSW :", unquoted; false when there is none or it is not a quoted text.
[[nodiscard]] bool ParseWriteAnswer(std::string_view answer, std::string& identifier);

}  // namespace objectstore

class CObjectStoreCommands : public virtual CATPhoneChannel, public virtual CObjectStore {
 public:
  static constexpr std::uint64_t kMaxTransferSize = 1u << 20;  // 1 MiB
  static constexpr std::uint32_t kBusyPauseMs = 1000;
  static constexpr int kErrorBusy = 65511;
  static constexpr int kErrorNoSuchObject = 65512;
  static constexpr std::uint32_t kDefaultWriteTimeoutMs = 40000;

  // The most derived class builds the channel and CObjectStore; built alone
  // (tests), this constructor does. Runs the category probe ("+KPSL=?").
  CObjectStoreCommands(float version, int profileNumber, IPortChannel* transport, GSM_Generic* model);
  ~CObjectStoreCommands() override;

  int ListObjects(std::vector<ObjectStoreEntry>* entries, int category, bool extended) override;
  int UpdateSyncAnchors(int setFlag, int contacts, int events, int tasks) override;
  int PrepareObjectStore() override { return 0; }
  int SetSyncAnchor(int category, int storeFlag) override;
  int ResetSyncAnchors() override;
  int RefreshObjectList(int category) override;
  int IsIndexedStore() override;
  int HasVObjects() override { return 1; }
  int GetObjectChanges(int category, int& valid, int& added, int& modified, int& deleted) override;
  float GetObjectVersion() override { return version_; }
  int DeleteObject(std::string_view identifier) override;
  int ReadObject(std::string& out, std::string_view identifier) override;
  int WriteObject(std::string_view data, int format, std::string& name, int outputSize) override;
  // All outputs -1; 0.
  int GetIndexRange(int& first, int& last, int& first2, int& last2) override;
  int GetObjectCount(int& count, int& capacity, int category) override;
  int IsAnswerComplete(std::string_view text, std::string_view prefix) override;

  // The objects of a category (-1 on failure); capacity -1 when not known.
  int CountObjects(int category, int& capacity);
  // Hands the category's objects to `callback`: only the changes since the
  // stored anchor when the phone's log starts from it and full is false,
  // else all (WasIncrementalRead says which). 0 with a 1.x protocol or when
  // the callback stopped; 1 when every object was handed on; otherwise the
  // failure (an object that could not be read, a failed listing).
  int ReadObjects(const ObjectCallback& callback, int category, bool full, int maximum);
  // The final result of a response held in bytes (the last 1026 of them).
  int CheckResultBytes(const char* bytes, std::size_t length);
  // The category's change log into `out` (its announced size in `size`).
  int ReadChangeLog(std::string& out, int category, std::uint64_t& size);
  // The capability text of a category ("+KPSCAP").
  int ReadCapabilities(std::string& out, int category);
  // 0 when `anchor` is the one stored for the category; 1 otherwise (none stored).
  int AnchorDiffers(int category, const objectstore::Anchor& anchor);
  int IsListComplete(std::string_view text);
  int IsTransferComplete(std::string_view bytes, std::string_view prefix);
  // The position behind the first `pattern` in `bytes`, npos when none.
  [[nodiscard]] static std::size_t FindBytes(std::string_view bytes, std::string_view pattern);
  // Up to 3 sends while the answer is none, 6 or busy (1000 ms between for
  // the last two); the last result.
  int ExecuteObjectCommand(std::string_view command, bool addSyntax = true);

  [[nodiscard]] float version() const noexcept { return version_; }
  [[nodiscard]] int profileNumber() const noexcept { return profile_; }
  [[nodiscard]] bool IsVersion1() const noexcept { return version_ >= 1.0f && version_ < 2.0f; }

 protected:
  // One transfer exchange, with its retries.
  int ReadTransfer(std::string_view command, std::string_view prefix, int sends, std::string& out, std::uint64_t* size);
  // A listing of "<prefix>" lines: each value text to `line`; the final result.
  int ReadListing(std::string_view command, std::string_view prefix, const std::function<void(std::string_view)>& line);

 private:
  void ProbeCategories();
  void DropChangeLog();
  // Stores the anchor of a category under the profile; false without the application key.
  bool StoreAnchor(int category, const objectstore::Anchor& anchor);
  [[nodiscard]] std::uint32_t WriteTimeout() const;

  float version_;
  int profile_;
  // The change log last read.
  std::string changeLog_;
  std::uint64_t changeLogSize_ = 0;
  int changeLogCategory_ = -1;
  bool changeLogValid_ = false;
};

}  // namespace dravinsel
