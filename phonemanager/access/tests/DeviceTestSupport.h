#pragma once
// What the device object tests share: fakes of the neighbours the device
// object calls (the synchronisation manager, the main frame), a new message
// of the document, a device with nothing overridden, a profile section to fill, and
// reading a settings file back as its sections and keys.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "phonemanager/access/device/IMainFrame.h"
#include "phonemanager/access/device/MessageCodes.h"
#include "phonemanager/access/device/ISyncManager.h"
#include "phonemanager/access/device/PhoneDevice.h"
#include "phonemanager/access/device/PhoneProfile.h"
#include "phonemanager/access/device/VirtualPhoneDevice.h"
#include "phonemanager/data/ini/IniFile.h"
#include "phonemanager/data/messages/MessageRecord.h"
#include "platform/registry/RegKey.h"

namespace dravinsel::devtest {

// The manager of a profile folder: every profile but those in
// `realProfiles` is a virtual one, with its settings file in `folder`.
class FakeSyncManager : public ISyncManager {
 public:
  explicit FakeSyncManager(std::filesystem::path folder) : folder_(std::move(folder)) {}
  std::set<int> realProfiles;

  [[nodiscard]] std::filesystem::path GetVirtualPhoneIniPath(int profileNumber) const override {
    if (realProfiles.count(profileNumber) != 0) return {};
    return folder_ / CVirtualPhoneDevice::IniFileName(profileNumber);
  }

 private:
  std::filesystem::path folder_;
};

struct ShownBox {
  std::uint32_t id;
  std::uint32_t type;
  int helpId;
  friend bool operator==(const ShownBox&, const ShownBox&) = default;
};

class FakeMainFrame : public IMainFrame {
 public:
  std::vector<ShownBox> shown;
  int MessageBoxRes(std::uint32_t stringId, std::uint32_t type, int helpId) override {
    shown.push_back({stringId, type, helpId});
    return 1;
  }
};

inline constexpr std::time_t kMessageTime = 1709298000;  // 2024-03-01 13:00:00 UTC

// A message of the document as the composer hands it over: on the computer,
// no position, to a French mobile number.
inline CMessageRecord NewMessage(int action, int storageChoice = msgpreference::kSimThenPhone,
                                 const std::string& text = "Hello", const std::string& number = "+33612345678") {
  CMessageRecord message;
  message.pendingAction = action;
  message.storageChoice = storageChoice;
  message.timeStamp = kMessageTime;
  message.status = -1;
  message.SetTextAndEncoding(&text);
  message.SetNumber(&number);
  return message;
}

// The fields a completed action leaves in a message.
struct MessageFields {
  int status, pendingAction, memory, position, statusTextId;
  friend bool operator==(const MessageFields&, const MessageFields&) = default;
  friend std::ostream& operator<<(std::ostream& out, const MessageFields& f) {
    return out << "status " << f.status << ", action " << f.pendingAction << ", memory " << f.memory
               << ", position " << f.position << ", status text " << f.statusTextId;
  }
};

inline MessageFields FieldsOf(const CMessageRecord& m) {
  return {m.status, m.pendingAction, m.memory, m.position, m.statusTextId};
}

// A device object with every base answer.
class BaseDevice : public CPhoneDevice {
 public:
  explicit BaseDevice(nuvgprs::CLogClient* log = nullptr, IMainFrame* frame = nullptr) : CPhoneDevice(log, frame) {}
  using CPhoneDevice::CompleteLocally;
};

// The registry key of a profile section, made when missing.
inline plat::RegKey ProfileKey(int profile) {
  CPhoneProfile p;
  p.Bind(profile);
  return plat::RegKey::Create(plat::HKeyCurrentUser, p.KeyPath());
}

inline bool ApplicationKeyExists() {
  return plat::RegKey::Open(plat::HKeyCurrentUser, std::string(CPhoneProfile::kApplicationKey)).valid();
}

using IniEntry = std::tuple<std::string, std::string, std::string>;  // section, upper-cased key, value

// Every entry of an INI file as the phone manager's reader sees it.
inline std::vector<IniEntry> ReadEntries(const std::filesystem::path& path) {
  std::vector<IniEntry> entries;
  CIniFile file(path);
  if (!file.Open(false)) return entries;
  for (const CIniSection& section : file.sections()) {
    for (const auto& [key, value] : section.values().entries()) entries.emplace_back(section.GetName(), key, value);
  }
  return entries;
}

inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
  // The phone manager leaves its INI files read-only; a user edits them all the same.
  std::error_code ignored;
  std::filesystem::permissions(path, std::filesystem::perms::owner_write, std::filesystem::perm_options::add,
                               ignored);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace dravinsel::devtest
