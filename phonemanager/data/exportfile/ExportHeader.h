#pragma once
// The [INFOS] header of the export, profile and backup file (".dvz") and
// the numbers that go with it: export modes, reading types, and how the
// header's first positions turn into the offsets the contact sections are
// read with. Pure: values in, text or values out.
//
// Written form, always first and exactly these lines:
//   [INFOS] ExportVersion=1 TelPhoneStart= TelSIMStart= ExportMode=
//   TelVCARDStart= ContactStart=
// Reading: missing keys are 0, except ContactStart, which takes
// TelVCARDStart's value; a file whose ExportVersion is not 1 is not of this
// format.
#include <string>

#include "phonemanager/data/contacts/Contact.h"

namespace dravinsel {

class CIniFile;

// What the writer's mode argument and the header's ExportMode mean.
namespace exportmode {
inline constexpr int kContacts = 0;   // contacts, calls
inline constexpr int kEvents = 1;     // calls, events
inline constexpr int kTasks = 2;      // calls, tasks
inline constexpr int kMessages = 3;   // messages, calls
inline constexpr int kAll = 4;        // everything; messages read back into the computer
inline constexpr int kProfile = 5;    // everything; messages keep memories and pending actions
}  // namespace exportmode

// Reading types: which parts a reader takes.
namespace readtype {
inline constexpr int kContacts = 0;
inline constexpr int kEvents = 1;
inline constexpr int kTasks = 2;
inline constexpr int kMessages = 3;
inline constexpr int kAll = 4;
inline constexpr int kContactsMessages = 5;
inline constexpr int kRestoreReplace = 6;  // all, messages always into the computer
}  // namespace readtype

struct ExportParts {
  bool contacts = false;
  bool messages = false;
  bool calls = false;
  bool events = false;
  bool tasks = false;
};

// The sections a mode writes (calls in every mode).
[[nodiscard]] ExportParts PartsOfMode(int mode);
// The parts a reading type takes.
[[nodiscard]] ExportParts PartsOfReadType(int type);

// First positions of the memories, as the header stores them.
struct ExportPositions {
  int phoneStart = 0;
  int simStart = 0;
  int vCardStart = 0;    // 0 when the vCard-number map has no fixed positions
  int contactStart = 0;  // 0 when the vCard contact map has no fixed positions
};

struct ExportHeader {
  int version = 0;
  ExportPositions positions;
  int mode = 0;
};

[[nodiscard]] std::string FormatExportHeader(const ExportPositions& positions, int mode);
// The header of an open file; version 0 when there is no [INFOS].
[[nodiscard]] ExportHeader ReadExportHeader(CIniFile& file);

// Offsets to subtract from the file's positions so that each entry keeps its
// distance from the start of its memory on the current phone.
[[nodiscard]] PhonebookSectionContext SectionContextFor(const ExportPositions& file, const ExportPositions& current,
                                                        const IContactDevice* device);

}  // namespace dravinsel
