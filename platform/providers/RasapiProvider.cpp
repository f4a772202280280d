// The dial-up networking provider ("Rasapi32.dll"): the entry points the
// programs bind by name, over the platform's dial-up area (platform/ras).
// Every call uses the user's default phone book: a phone-book path other
// than none is refused (621). The notifier of a dial must be a window
// (notifier type 0xFFFFFFFF), which gets the "RasDialEvent" messages.
// RasEditPhonebookEntry opens the provider's own entry editor
// (RasEntryEditor.h) modally over the given window.
#include <QApplication>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/messages/WindowHandle.h"
#include "platform/ras/RasConnections.h"
#include "platform/ras/RasErrors.h"
#include "platform/providers/RasEntryEditor.h"
#include "platform/ras/RasPhoneBook.h"
#include "platform/ui/WindowFromHandle.h"

namespace {

constexpr std::uint32_t kCannotOpenPhoneBook = 621;
constexpr std::uint32_t kNotSupported = 120;

// Null and the empty string both mean the default phone book, so callers may pass either.
bool DefaultBook(const char* phoneBook) { return phoneBook == nullptr || *phoneBook == '\0'; }

// Building a string_view from a null pointer is undefined, so null becomes an empty name here and
// the phone-book functions get to judge it. The view borrows the caller's text and copies nothing.
std::string_view NameOf(const char* text) { return text == nullptr ? std::string_view() : std::string_view(text); }

}  // namespace

extern "C" {

__attribute__((visibility("default"))) std::uint32_t RasGetEntryPropertiesA(const char* phoneBook, const char* entry,
                                                                            plat::ras::RASENTRYA* rasEntry,
                                                                            std::uint32_t* entrySize,
                                                                            std::uint8_t* deviceInfo,
                                                                            std::uint32_t* deviceInfoSize) {
  // The phone book is checked before the other arguments, so a call with a foreign book gets 621
  // even if its pointers are null too, and its outputs stay untouched.
  if (!DefaultBook(phoneBook)) return kCannotOpenPhoneBook;
  // No device information is handed out, and the zero size tells the caller so. It is written
  // before the record is checked, so it also holds when the call fails on a null record.
  if (deviceInfoSize != nullptr) *deviceInfoSize = 0;
  (void)deviceInfo;
  if (rasEntry == nullptr || entrySize == nullptr) return plat::ras::raserr::BufferInvalid;
  // The size goes on as a pointer, which lets GetEntry write to it; RasSetEntryPropertiesA takes
  // it by value.
  return plat::ras::GetEntry(NameOf(entry), *rasEntry, entrySize);
}

// The device arguments take part in the signature but not in the result: what is stored comes from
// rasEntry and entrySize alone.
__attribute__((visibility("default"))) std::uint32_t RasSetEntryPropertiesA(const char* phoneBook, const char* entry,
                                                                            plat::ras::RASENTRYA* rasEntry,
                                                                            std::uint32_t entrySize,
                                                                            std::uint8_t* deviceInfo,
                                                                            std::uint32_t deviceInfoSize) {
  if (!DefaultBook(phoneBook)) return kCannotOpenPhoneBook;
  (void)deviceInfo;
  (void)deviceInfoSize;
  if (rasEntry == nullptr) return plat::ras::raserr::BufferInvalid;
  return plat::ras::SetEntry(NameOf(entry), *rasEntry, entrySize);
}

__attribute__((visibility("default"))) std::uint32_t RasDialA(plat::ras::RASDIALEXTENSIONS* extensions,
                                                              const char* phoneBook,
                                                              plat::ras::RASDIALPARAMSA* params,
                                                              std::uint32_t notifierType, void* notifier,
                                                              plat::ras::HRASCONN* connection) {
  (void)extensions;
  if (!DefaultBook(phoneBook)) return kCannotOpenPhoneBook;
  // The connection pointer is required because the handle of the new connection is returned
  // through it; RasHangUpA and the status calls take that handle later.
  if (params == nullptr || connection == nullptr) return plat::ras::raserr::BufferInvalid;
  // The notifier type counts only with a notifier: a null one passes whatever its type, while a
  // non-null one of another type is refused with 120 before anything is dialled.
  if (notifier != nullptr && notifierType != plat::ras::kNotifierWindow) return kNotSupported;
  // The pointer is converted to an integer of its own width first and then widened to 64 bits, so
  // the handle value is the same number in 32-bit and 64-bit builds. A null notifier gives the
  // handle value 0.
  const plat::WindowHandle window(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(notifier)));
  return plat::ras::Dial(*params, window, connection);
}

__attribute__((visibility("default"))) std::uint32_t RasHangUpA(plat::ras::HRASCONN connection) {
  return plat::ras::HangUp(connection);
}

__attribute__((visibility("default"))) std::uint32_t RasGetErrorStringA(std::uint32_t error, char* text,
                                                                        std::uint32_t size) {
  return plat::ras::GetErrorString(error, text, size);
}

// This entry takes no phone-book argument, so the default-book check of its neighbours has no
// place here.
__attribute__((visibility("default"))) std::uint32_t RasEnumConnectionsA(plat::ras::RASCONNA* connections,
                                                                         std::uint32_t* size, std::uint32_t* count) {
  return plat::ras::EnumConnections(connections, size, count);
}

__attribute__((visibility("default"))) std::uint32_t RasValidateEntryNameA(const char* phoneBook, const char* entry) {
  if (!DefaultBook(phoneBook)) return kCannotOpenPhoneBook;
  return plat::ras::ValidateEntryName(NameOf(entry));
}

__attribute__((visibility("default"))) std::uint32_t RasDeleteEntryA(const char* phoneBook, const char* entry) {
  if (!DefaultBook(phoneBook)) return kCannotOpenPhoneBook;
  return plat::ras::DeleteEntry(NameOf(entry));
}

// Both names go through NameOf, so a null on either side reaches RenameEntry as an empty name.
__attribute__((visibility("default"))) std::uint32_t RasRenameEntryA(const char* phoneBook, const char* oldName,
                                                                     const char* newName) {
  if (!DefaultBook(phoneBook)) return kCannotOpenPhoneBook;
  return plat::ras::RenameEntry(NameOf(oldName), NameOf(newName));
}

__attribute__((visibility("default"))) std::uint32_t RasGetConnectionStatistics(plat::ras::HRASCONN connection,
                                                                                plat::ras::RAS_STATS* statistics) {
  return plat::ras::GetConnectionStatistics(connection, statistics);
}

// Not a Windows entry: why a connected link's name servers did not reach
// the machine's resolver, as text ("" when they did), cut to `size` - 1
// bytes. 6 for a handle that is no connected link, 87 without a buffer.
__attribute__((visibility("default"))) std::uint32_t NuvRasGetNameServerNote(plat::ras::HRASCONN connection, char* text,
                                                                             std::uint32_t size) {
  // A zero size has to be refused before the copy: size - 1 would wrap to 0xFFFFFFFF and no longer
  // limit it.
  if (text == nullptr || size == 0) return 87;
  const std::optional<plat::ras::LinkAddresses> link = plat::ras::GetLinkAddresses(connection);
  if (!link) return 6;
  // One byte is kept for the terminator: a 20-byte note with size 16 copies 15 bytes and puts the
  // zero at text[15].
  const std::size_t n = std::min<std::size_t>(link->nameServerNote.size(), size - 1);
  std::memcpy(text, link->nameServerNote.data(), n);
  text[n] = '\0';
  return 0;
}

__attribute__((visibility("default"))) std::uint32_t RasGetConnectStatusA(plat::ras::HRASCONN connection,
                                                                          plat::ras::RASCONNSTATUSA* status) {
  return plat::ras::GetConnectStatus(connection, status);
}

// The entry is edited as a copy: ReadEntry fetches the record, the editor changes it in memory,
// and SetEntry stores it after OK. Any earlier return leaves the phone book as it was.
__attribute__((visibility("default"))) std::uint32_t RasEditPhonebookEntryA(void* window, const char* phoneBook,
                                                                            const char* entry) {
  if (!DefaultBook(phoneBook)) return kCannotOpenPhoneBook;
  // The editor keeps a reference to this record, so it is declared before the editor and lives
  // until SetEntry has read it.
  std::optional<plat::ras::RASENTRYA> stored = plat::ras::ReadEntry(NameOf(entry));
  if (!stored) return plat::ras::raserr::CannotFindEntry;
  // A process without windows has no editor to show.
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return kNotSupported;
  const plat::WindowHandle handle(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(window)));
  // Without a window the editor gets no parent; otherwise the handle is resolved to the window it
  // should be modal over.
  plat::ras::EntryEditor editor(entry, *stored, window != nullptr ? plat::ui::WindowFromUiHandle(handle) : nullptr);
  // Cancel changes nothing and is no failure.
  if (editor.DoModal() != plat::ui::IDOK) return 0;
  // By now OnOK has put the control values into the record, and this call makes them last. Its
  // result becomes the result of the whole call, so a failed store is reported although the user
  // chose OK.
  return plat::ras::SetEntry(NameOf(entry), *stored, sizeof *stored);
}

}  // extern "C"
