#pragma once
// CObjectStore: the maker's object store of the phones that have one (the
// "+KPS" commands): pictures, sounds, caller groups, vCards, calendar events
// and tasks, photos and ring tones kept as objects with a text identifier, a
// change log per category and change anchors. The device object, the
// phone-memory contacts and the short-message layer (caller groups and ring
// tones) reach the store through this interface; CObjectStoreCommands
// (models/ObjectStoreCommands.h) implements it over the AT channel, which
// every part of the object-store object shares as a virtual base.
//
// Every operation here gives the base answer of a store that can do
// nothing: 0 for the operations, WasIncrementalRead the flag, and the
// neutral values told below. Results of the implementation follow
// ATChannel.h: 1 success, 2 failure, (n << 16) + 2 the phone's error number
// n, 0 no answer.
//
// ObjectStoreEntry is one line of a "+KPSL" listing, values numbered from 1
// as the phone sends them. A value of the wrong type leaves its field empty
// or zero.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "phonemanager/access/channel/ATPhoneChannel.h"

namespace dravinsel {

class GSM_Generic;

// One object of a read: its change state (1 added, 2 deleted, 3 modified;
// -1 in a full read), its bytes (none for a deleted one) and identifier.
// Nonzero to go on.
using ObjectStoreCallback = std::function<int(int state, const std::string* data, std::string_view identifier)>;

struct ObjectStoreEntry {
  std::string identifier;  // value 1 without its quotes, at most 20 characters
  std::int32_t value2 = 0;
  std::string value4;      // at most 10 characters
  std::int16_t value3 = 0;
  std::string value5;      // at most 4 characters
  std::string value6;      // at most 10: the key of a caller group or ring tone
  std::string value7;      // at most 30
  std::string value8;      // at most 128: the name, in the phone's character set
};

class CObjectStore : public virtual CATPhoneChannel {
 public:
  // Categories (index; the command text in kCategoryNames).
  static constexpr int kCategoryPictures = 0;
  static constexpr int kCategorySound = 1;
  static constexpr int kCategoryAnimations = 2;
  static constexpr int kCategoryCallerGroups = 3;  // "CGS"
  static constexpr int kCategoryVCards = 4;
  static constexpr int kCategoryEvents = 5;
  static constexpr int kCategoryTasks = 6;
  static constexpr int kCategoryPhoto = 7;
  static constexpr int kCategoryRingTones = 8;
  static constexpr int kCategoryAll = 9;
  static constexpr int kCategoryCount = 10;
  static constexpr const char* kCategoryNames[kCategoryCount] = {
      "PICTURES", "SOUND", "ANIMATIONS", "CGS", "VCARDS", "VEVENT", "VTODO", "PHOTO", "RINGTONES", "ALL"};
  // The bit of a category in the unsupported-category mask (ALL has bit 0).
  [[nodiscard]] static constexpr std::uint32_t CategoryBit(int category) noexcept {
    return category == kCategoryAll ? 1u : (1u << (category + 1));
  }

  // Object formats of a write (index; the command text in kFormatNames).
  static constexpr int kFormatVCard = 14;     // "VCRD"
  static constexpr int kFormatVCalendar = 15; // "VCAL"
  static constexpr int kFormatCount = 17;
  static constexpr const char* kFormatNames[kFormatCount] = {"WBMP", "BMP",  "PNG",  "FGIF", "JPEG", "EMSG",
                                                             "OBWP", "WAV",  "MIDI", "IMEL", "MRV1", "MRV2",
                                                             "AGIF", "EMSA", "VCRD", "VCAL", "CGPS"};

  using ObjectCallback = ObjectStoreCallback;

  // The model object the store belongs to (not owned; may be null).
  explicit CObjectStore(GSM_Generic* model = nullptr) : model_(model) {}
  ~CObjectStore() override = default;

  // Lists the objects of a category into *entries (appended); extended:
  // values 3 to 8 too. The result code of the listing; 0 here.
  virtual int ListObjects(std::vector<ObjectStoreEntry>* entries, int category, bool extended) {
    (void)entries, (void)category, (void)extended;
    return 0;
  }
  // New change anchors for the kinds asked, then the "ALL" reset.
  virtual int UpdateSyncAnchors(int setFlag, int contacts, int events, int tasks) {
    (void)setFlag, (void)contacts, (void)events, (void)tasks;
    return 0;
  }
  virtual int PrepareObjectStore() { return 0; }
  // A new change anchor for one category (stored first with storeFlag).
  virtual int SetSyncAnchor(int category, int storeFlag) {
    (void)category, (void)storeFlag;
    return 0;
  }
  virtual int ResetSyncAnchors() { return 0; }
  // Reads the category's change log and drops it.
  virtual int RefreshObjectList(int category) {
    (void)category;
    return 0;
  }
  // 1 when the last object read delivered only the changes since the anchor.
  virtual int WasIncrementalRead() { return incrementalRead_; }
  // 1 for a store whose vCards sit at phone-book positions (+KPBR/+KPBW).
  virtual int IsIndexedStore() { return 0; }
  // 1 when the store keeps vCard and vCalendar objects (its texts are then
  // in a Unicode character set); 0 here.
  virtual int HasVObjects() { return 0; }
  // The changes of a category since its anchor: valid 1 and the counts when
  // the phone's anchor is the one stored. Here valid 0, result 1.
  virtual int GetObjectChanges(int category, int& valid, int& added, int& modified, int& deleted) {
    (void)category, (void)added, (void)modified, (void)deleted;
    valid = 0;
    return 1;
  }
  // The protocol version ("+KPSV?"); 0.0 here.
  virtual float GetObjectVersion() { return 0.0f; }
  virtual int DeleteObject(std::string_view identifier) {
    (void)identifier;
    return 0;
  }
  virtual int ExtraQuery1(int a, int b) {
    (void)a, (void)b;
    return 0;
  }
  virtual int ExtraQuery2(int a, int b, int c, int d) {
    (void)a, (void)b, (void)c, (void)d;
    return 0;
  }
  // The object's bytes into `out`.
  virtual int ReadObject(std::string& out, std::string_view identifier) {
    (void)out, (void)identifier;
    return 0;
  }
  // Writes an object in a format; `name`: its name in, its new identifier
  // out when outputSize is above 0 (at most outputSize - 1 characters).
  virtual int WriteObject(std::string_view data, int format, std::string& name, int outputSize) {
    (void)data, (void)format, (void)name, (void)outputSize;
    return 0;
  }
  virtual int GetIndexRange(int& first, int& last, int& first2, int& last2) {
    (void)first, (void)last, (void)first2, (void)last2;
    return 0;
  }
  virtual int GetObjectCount(int& count, int& capacity, int category) {
    (void)count, (void)capacity, (void)category;
    return 0;
  }
  // 1 when `text` holds a whole transfer answer of `prefix`; 1 here.
  virtual int IsAnswerComplete(std::string_view text, std::string_view prefix) {
    (void)text, (void)prefix;
    return 1;
  }

  [[nodiscard]] GSM_Generic* modelObject() const noexcept { return model_; }
  // While set, RefreshObjectList sends nothing; ResetSyncAnchors clears it.
  void SetRefreshDone(bool done) noexcept { refreshDone_ = done ? 1 : 0; }
  [[nodiscard]] int refreshDone() const noexcept { return refreshDone_; }
  [[nodiscard]] std::uint32_t unsupportedCategories() const noexcept { return unsupportedCategories_; }

 protected:
  GSM_Generic* model_;
  int refreshDone_ = 0;
  int incrementalRead_ = 0;
  std::uint32_t unsupportedCategories_ = 0xFFFFFFFFu;
};

}  // namespace dravinsel
