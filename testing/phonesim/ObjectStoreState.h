#pragma once
// The maker's object store of a simulated phone (the "+KPS" commands and the
// indexed vCard memory of "+KPBR"/"+KPBW", ObjectStoreCommands.h): objects by
// category with a change log per category, the change anchors the host set,
// and the phone's habits as settings (version, offered categories,
// capability texts, scripted error answers).
//
// Two dialects: by default the store speaks as the phones the phone manager
// drives; ObjectProtocolSettings switches, one setting at a time, to the
// forms the maker's device library expects of its models (list lines with
// the hidden flag and type tag, blocks of parts, the synchronisation lock,
// the second write command "+KDOBJ").
//
// A phone without an object store has an empty `version`: every command of
// the family then answers ERROR, as on phones of other makers.
//
// Changes made on the phone (Add, Modify, Remove) and changes the host makes
// (+KPSW, +KPSD) are logged in the category's change log; setting a
// category's anchor (+KPSC) empties its log. The "ALL" reset with the zero
// anchor (the host's end of a synchronisation) ends the host's session: it
// changes neither anchors nor logs and is only counted.
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace nuvtest {

struct StoredObject {
  std::string id;      // 20 hexadecimal digits (10 bytes), lower case unless upperCaseIds
  int category = 4;    // index into ObjectStoreState::kCategories
  std::string format;  // the +KPSW format text ("VCRD", "VCAL", ...)
  std::string name;    // the name the host gave, or a key (caller groups)
  std::string data;    // the object's bytes
  bool hidden = false;   // listed with the hidden flag 1 (flagged list lines)
  int typeCode = 0;      // the type code of its parts (parted blocks); 0: the format's own
  std::string optional;  // the second content (part of nature 2), empty: none
};

// The forms of the maker's device library; each off keeps the phone
// manager's form.
struct ObjectProtocolSettings {
  // +KPSL="CAT",1 writes "id",hidden,size,,"TAG",,,"name", the name in the
  // line's +CSCS set.
  bool flaggedListLines = false;
  // +KPSR sends, and +KPSW takes, a block of parts: the length of what
  // follows (4 bytes), the protocol word 0x00010001, then per part its type
  // code and nature (2 bytes each), its length (4) and its bytes; nature 0
  // is the label (UCS-2, low byte first), 1 the content, 2 the second one.
  bool partedBlocks = false;
  // +KPSA locks the store until +KPSC; a +KPSA while it is locked answers
  // the maker's "locked" error (65506 + errorBase).
  bool syncLock = false;
  bool writeFinalOk = false;        // +KPSW ends with OK after its "+KPSW:" line
  bool secondWriteCommand = false;  // +KDOBJ is answered
  bool versionAsAction = false;     // "AT+KPSV" answers as "AT+KPSV?" does
  long errorBase = 0;               // added to the maker's error numbers (10000000: the GPRS numbering)
  // The change records of +KPSA number a deleted object 1, a created one 2
  // and a modified one 3 (the phone manager's phones: 1 added, 2 deleted).
  bool deletedFirstChangeCodes = false;
  // New objects get upper-case identifiers, the form in which the host
  // reads the change records' 10 binary bytes back, so that a listed object
  // and its change record name it alike.
  bool upperCaseIds = false;

  // Every form of the device library's models; `gprsNumbering` for the
  // models whose error numbers carry 10000000, `writeFinalOk` for those
  // whose write ends with OK.
  [[nodiscard]] static ObjectProtocolSettings DeviceLibraryModel(bool gprsNumbering, bool finalOk);
};

struct ObjectStoreState {
  // Category texts by index, as the host names them.
  static constexpr const char* kCategories[] = {"PICTURES", "SOUND", "ANIMATIONS", "CGS",       "VCARDS",
                                                "VEVENT",   "VTODO", "PHOTO",      "RINGTONES", "ALL"};
  static constexpr int kAll = 9;

  // --- settings ---------------------------------------------------------
  std::string version;                  // the +KPSV? answer ("2.04"); empty: no object store
  std::vector<int> offered{0, 1, 2, 3, 4, 5, 6, 7, 8};  // categories listed by +KPSL=?
  std::map<int, std::string> capabilities;  // +KPSCAP answer text by category (absent: +CME ERROR: 22)
  int capacity = 1000;                  // per category, for +KPSL="..",2
  // Scripted answers by command name ("+KPSD"): each use of the command
  // takes the front number and answers "+CME ERROR: n" (-1: plain ERROR)
  // instead of doing anything. 65511 is the phone's "busy".
  std::map<std::string, std::deque<int>> answers;
  // Sizes announced by +KPSR that differ from the data sent (the data stays
  // what the object holds), by object id: a phone that lies about a size.
  std::map<std::string, std::uint64_t> announcedSize;

  // --- contents ---------------------------------------------------------
  std::vector<StoredObject> objects;  // in listing order
  // Per category: (state 1 added, 2 deleted, 3 modified; object id) since
  // the anchor. ChangeLog writes them in the dialect's numbering.
  std::map<int, std::vector<std::pair<int, std::string>>> changes;
  std::map<int, std::string> anchors;  // per category: the 20 hexadecimal digits last set
  int allResets = 0;                   // "ALL" resets received
  std::uint64_t nextId = 1;
  // The indexed vCard memory ("+KPBR"/"+KPBW"): vCard bytes by position;
  // a position in use is also an entry of the "ME" phone book.
  std::map<int, std::string> vcards;
  int vcardFirst = 1;
  int vcardLast = 10;
  int vcardNumberLength = 20;
  int vcardTextLength = 100;
  std::vector<std::string> received;  // every object and vCard the host wrote, in order
  ObjectProtocolSettings protocol;
  bool locked = false;   // a +KPSA lock is held (syncLock)
  int lockCount = 0;     // +KPSA locks granted
  // +KDOBJ: the session is open, and the label sent in it (Windows-1252 bytes).
  bool kdobjOpen = false;
  std::string kdobjLabel;

  // The phone's own doings (the user edits on the phone): logged as changes.
  std::string Add(int category, std::string data, std::string name = {}, std::string format = "VCRD");
  bool Modify(const std::string& id, std::string data);
  bool Remove(const std::string& id);

  [[nodiscard]] StoredObject* Find(const std::string& id);
  [[nodiscard]] std::vector<const StoredObject*> InCategory(int category) const;
  [[nodiscard]] std::string NewId();
  void Log(int category, int state, const std::string& id);
  // The +KPSA block of a category: the anchor record, then one record per change.
  [[nodiscard]] std::string ChangeLog(int category) const;
  // The +KPSR block of an object in the parted form.
  [[nodiscard]] std::string PartedBlock(const StoredObject& object) const;
  // The type code of a +KPSW format, 0 when the phone knows none.
  [[nodiscard]] static int TypeCodeOf(const std::string& format);
  // The category index of a text ("SOUNDS" is SOUND too), nullopt when none.
  [[nodiscard]] static std::optional<int> CategoryOf(const std::string& text);
};

}  // namespace nuvtest
