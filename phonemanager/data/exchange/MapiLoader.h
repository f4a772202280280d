#pragma once
// CMapiLoader: the mail system's item reader, loaded on first use and
// unloaded when the program ends (the application object owns one).
//
// Here the mail system is the platform's read side (platform/mapi): it
// presents the mail client's contacts, appointments and tasks - read from
// its files - as messages with Extended MAPI properties. Load succeeds once
// that side is there and is not retried after a failure; every getter
// answers "absent" while the loader is not loaded, so an item then imports
// nothing and says nothing.
//
// An item storage here is what the desktop mail clients keep on disk: their
// address book databases, their calendar files, their profile and data
// folders, or a folder of vCard and iCalendar files (MailStore.h). Each is
// read read-only; a storage that is none of these holds no message.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock/SystemTime.h"
#include "platform/mapi/MailMessage.h"
#include "platform/mapi/MailProperties.h"


namespace dravinsel {

class CMapiLoader {
 public:
  CMapiLoader() = default;
  virtual ~CMapiLoader();
  CMapiLoader(const CMapiLoader&) = delete;
  CMapiLoader& operator=(const CMapiLoader&) = delete;

  // The first call loads; later calls answer whether it is usable.
  bool Load();
  void Unload();
  [[nodiscard]] bool IsLoaded() const { return loaded_; }
  // For tests and a system without the read side: the next first Load fails.
  void SetAvailable(bool available) { available_ = available; }

  // Every item the storage holds, in its own order; none while not loaded.
  [[nodiscard]] std::vector<plat::mapi::MailMessage> OpenMessagesOnStorage(const std::filesystem::path& storage);
  [[nodiscard]] std::optional<plat::FileTime> GetTimeProperty(const plat::mapi::MailMessage& message,
                                                              plat::mapi::PropTag tag);
  [[nodiscard]] std::optional<std::int32_t> GetLongProperty(const plat::mapi::MailMessage& message,
                                                            plat::mapi::PropTag tag);
  [[nodiscard]] std::optional<bool> GetBoolProperty(const plat::mapi::MailMessage& message, plat::mapi::PropTag tag);
  // Non-empty strings only.
  [[nodiscard]] std::optional<std::string> GetStringProperty(const plat::mapi::MailMessage& message,
                                                             plat::mapi::PropTag tag);
  [[nodiscard]] std::optional<plat::mapi::PropTag> GetNamedPropertyTag(const plat::mapi::MailMessage& message,
                                                                       const plat::GUID& set, std::uint32_t lid);

 private:
  bool tried_ = false;
  bool loaded_ = false;
  bool available_ = true;
};

}  // namespace dravinsel
