#pragma once
// The change log of the phone's object store (contacts, events, tasks), as
// the "+KPSA" answer brings it: an anchor record, then one record per
// reported change of an object. CObjectChangeList parses the block at once
// into the 10-byte anchor and a list of (state, object id) records in which
// several reports about one object are folded into one, in the order the
// objects first appear.
//
// Block: 11-byte records, byte 0 the code (0 anchor, 1 added, 2 deleted,
// 3 modified, 4-255 ignored), bytes 1-10 the anchor or the object id. The
// anchor record comes first. A record ends early at the end of the block or
// at a CR that is the block's last byte (where the answer's line break
// begins).
//
// Folding (stored state, new report) → state:
//   added    then deleted  → the object is left out (it came and went)
//   added    then modified → added
//   deleted  then added    → modified (the phone re-created an object under
//                            the same id: it must be fetched again)
//   deleted  then modified → deleted
//   modified then added    → added;  modified then deleted → deleted
//   same state twice       → that state
// An object that was left out starts again from the next report about it,
// so one re-created after it came and went is still fetched.
//
// Archive form of the records (SerializeRecords / ReadRecords): the count,
// then each record as its state and its key; numbers are 32-bit
// little-endian, a key its 20 digits and a NUL. Reading checks every
// record (a state of 1-3, 20 lower-case hexadecimal digits) and the count
// against the bytes present, and keeps the records it had when anything is
// wrong.
//
// Failure modes: none reported. No block, a block of 10 bytes or fewer, a
// first byte other than 0, or an anchor record cut short give an empty list
// and an all-zero anchor; an object record cut short is skipped.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dravinsel {

class CObjectChangeList {
 public:
  static constexpr std::size_t kRecordSize = 11;
  static constexpr std::size_t kIdSize = 10;
  static constexpr int kAdded = 1;
  static constexpr int kDeleted = 2;
  static constexpr int kModified = 3;

  struct ChangeRecord {
    int state = 0;    // kAdded, kDeleted or kModified
    std::string key;  // the 10 id bytes as 20 lower-case hexadecimal digits
    friend bool operator==(const ChangeRecord&, const ChangeRecord&) = default;
  };

  // Keeps the block only while parsing: it may go once this returns.
  CObjectChangeList(const std::uint8_t* block, int length);
  explicit CObjectChangeList(std::string_view block);
  virtual ~CObjectChangeList() = default;

  [[nodiscard]] int GetLength() const { return length_; }
  [[nodiscard]] const std::array<std::uint8_t, kIdSize>& GetAnchor() const { return anchor_; }
  [[nodiscard]] int GetCount() const { return static_cast<int>(records_.size()); }
  // Record i (0 to GetCount() - 1).
  [[nodiscard]] const ChangeRecord& GetRecord(int i) const { return records_.at(static_cast<std::size_t>(i)); }
  [[nodiscard]] const std::vector<ChangeRecord>& GetRecords() const { return records_; }
  // How many records have this state.
  [[nodiscard]] int CountState(int state) const;

  // The records in archive form, and back; false (records unchanged) for
  // an archive cut short, with bytes left over or with a malformed record.
  [[nodiscard]] std::vector<std::uint8_t> SerializeRecords() const;
  [[nodiscard]] bool ReadRecords(std::span<const std::uint8_t> archive);

  // The folded state of a stored state and a new report; 0 when the object
  // is left out.
  [[nodiscard]] static int MergeState(int stored, int reported);

 private:
  void Parse(std::span<const std::uint8_t> block);

  int length_ = 0;
  std::array<std::uint8_t, kIdSize> anchor_{};
  std::vector<ChangeRecord> records_;
};

}  // namespace dravinsel
