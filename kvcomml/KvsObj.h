#pragma once
// KvsObj: the base of the objects a caller names by number (sessions). A
// new object takes the next reference of a process-wide counter (4096 first,
// then counting up, 0 skipped) and is linked into a table of 4096 buckets;
// Find answers an object only when it is not deleted and carries the wanted
// four-character tag, and then holds a reference on it that the caller gives
// back with Release. Delete unlinks the object at once; it is destroyed by
// whichever comes last, the Delete or the last Release.
//
// One monitor (the object-table lock) guards the table, every reference
// count and every deleted flag; Lock/Unlock/Locked act on it. The table is
// started and stopped in counted pairs (InitTable/TerminateTable); every
// other call asserts that it is started.
//
// Lock order: the device-manager lock and the session-list lock may be held
// when the table lock is taken, never the reverse.
#include <cstdint>

namespace kvcomml {

// A four-character tag, the first character in the most significant byte.
[[nodiscard]] constexpr std::uint32_t KvsTag(const char (&text)[5]) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(text[3]));
}

class KvsObj {
 public:
  static constexpr std::uint32_t kHashTableSize = 4096;
  static constexpr std::uint32_t kFirstRef = 4096;

  explicit KvsObj(std::uint32_t tag);
  virtual void Lock();
  virtual void Unlock();
  [[nodiscard]] virtual bool Locked();
  virtual ~KvsObj();
  KvsObj(const KvsObj&) = delete;
  KvsObj& operator=(const KvsObj&) = delete;

  [[nodiscard]] std::uint32_t get_Ref() const { return m_Ref; }
  [[nodiscard]] std::uint32_t get_Tag() const { return m_Tag; }

  // The live object with `ref` and `tag`, held (Release it), or null.
  [[nodiscard]] static KvsObj* Find(std::uint32_t ref, std::uint32_t tag);
  // Gives back a reference Find took; the last one frees a deleted object.
  void Release();
  // Unlinks the object (its reference no longer resolves); frees it when
  // nobody holds it. A second Delete does nothing.
  void Delete();

  static void InitTable();
  static void TerminateTable();
  [[nodiscard]] static bool TableStarted();
  // The counter's next reference (tests start it where they need it).
  static void put_NextRef(std::uint32_t ref);

 private:
  const std::uint32_t m_Tag;
  std::uint32_t m_RefCount = 0;
  bool m_Deleted = false;
  KvsObj* m_Next = nullptr;
  std::uint32_t m_Ref = 0;
};

}  // namespace kvcomml
