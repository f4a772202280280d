/*
 * Puts a one-time load in front of each read of a mail item. The storage reader and the property
 * getters call Load() first and return an empty result when it answers false; otherwise they pass
 * the call straight to the platform's mail code. Between calls the object keeps flags only, no
 * open storage or message.
 */
#include "phonemanager/data/exchange/MapiLoader.h"

#include "platform/mapi/MailMessage.h"
#include "platform/mapi/MailStore.h"

namespace dravinsel {

CMapiLoader::~CMapiLoader() { Unload(); }

// tried_ is set on the first call and not reset here, so the first outcome sticks: a later
// SetAvailable has no effect, and after Unload this keeps answering false instead of loading
// again.
bool CMapiLoader::Load() {
  if (tried_) return loaded_;
  tried_ = true;
  loaded_ = available_;
  return loaded_;
}

void CMapiLoader::Unload() { loaded_ = false; }

std::vector<plat::mapi::MailMessage> CMapiLoader::OpenMessagesOnStorage(const std::filesystem::path& storage) {
  if (!Load()) return {};
  return plat::mapi::LoadMailStorage(storage);
}

std::optional<plat::FileTime> CMapiLoader::GetTimeProperty(const plat::mapi::MailMessage& message,
                                                           plat::mapi::PropTag tag) {
  if (!Load()) return std::nullopt;
  return message.GetTime(tag);
}

std::optional<std::int32_t> CMapiLoader::GetLongProperty(const plat::mapi::MailMessage& message,
                                                         plat::mapi::PropTag tag) {
  if (!Load()) return std::nullopt;
  return message.GetLong(tag);
}

std::optional<bool> CMapiLoader::GetBoolProperty(const plat::mapi::MailMessage& message, plat::mapi::PropTag tag) {
  if (!Load()) return std::nullopt;
  return message.GetBool(tag);
}

std::optional<std::string> CMapiLoader::GetStringProperty(const plat::mapi::MailMessage& message,
                                                          plat::mapi::PropTag tag) {
  if (!Load()) return std::nullopt;
  return message.GetString(tag);
}

std::optional<plat::mapi::PropTag> CMapiLoader::GetNamedPropertyTag(const plat::mapi::MailMessage& message,
                                                                    const plat::GUID& set, std::uint32_t lid) {
  if (!Load()) return std::nullopt;
  return message.GetIDsFromName(set, lid);
}

}  // namespace dravinsel
