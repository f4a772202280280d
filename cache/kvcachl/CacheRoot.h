#pragma once
// CCacheRoot: the cache root (ICacheRoot) and its root file
// ("root" with "protocol-ver" and "temp-relpath", one "device" child per
// phone).
//
// Devices are found in the root file by walking "root"'s children and
// comparing "imei", never by an XPath made of an IMEI. An IMEI must be 1 to
// 63 of [0-9A-Za-z-] (it names the device file), or AddDevice refuses it.
// A root or device file that does not parse is recovered (CacheXml.h
// LoadRecovering: its copy, what it still holds, or nothing but the
// phones' folders) and written again; files a recovered list no longer
// names are set aside below the root with a notice. A device whose device
// file is refused (another protocol) is kept aside as unloadable:
// it is not listed and its entry stays in the root file. When the phone is
// added again, that device file is set aside (renamed, traced), the old
// entry goes and the phone starts afresh in a new folder; RemoveDevice
// removes it by its screen name as a listed one. A device entry naming a
// folder outside the root or a device file outside its folder is treated
// the same way, but no file outside the root is ever touched. RemoveDevice
// deletes a device's folder only when it lies strictly below the root
// folder. A "temp-relpath" that is empty, absolute or climbs out of the
// root loads as "temp\".
//
// Devices are shared (std::shared_ptr): a device the root gives up
// (removed, reloaded, destroyed) is invalidated, not freed under its
// holders.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cache/kvcachl/CacheDevice.h"
#include "cache/kvcachl/ICacheRoot.h"
#include "platform/xml/XmlDom.h"

namespace kvcache {

class KVCACHL_API CCacheRoot : public ICacheRoot {
 public:
  static const std::string TAG_V1_EL_ROOT;
  static const std::string TAG_V1_ATT_TEMP_RELPATH;
  static const std::string VAL_V1_DEFAULT_TEMP_RELPATH;

  CCacheRoot();
  CCacheRoot(const CCacheRoot&) = delete;
  CCacheRoot& operator=(const CCacheRoot&) = delete;
  ~CCacheRoot() override;

  void put_ConfigFileName(const std::string& name) override { m_configFileName = name; }
  std::string get_ConfigFileName() const override { return m_configFileName; }
  void put_RootRepository(const std::string& folder) override;
  std::string get_RootRepository() const override { return m_rootRepository; }
  std::string get_ProtocolVersion() const override { return m_protocolVersion; }
  std::string get_TempFullPath() const override { return m_rootRepository + m_tempRelativePath; }
  bool AddDevice(const std::string& imei, const std::string& manufacturer, const std::string& model,
                 const std::string& screenName, std::uint32_t categories, ICacheDevice*& device) override;
  bool RemoveDevice(const std::string& screenName) override;
  bool GetDeviceAt(std::uint32_t index, ICacheDevice*& device) override;
  bool GetDeviceByIMEI(const std::string& imei, ICacheDevice*& device) override;
  bool GetDeviceByScreenName(const std::string& name, ICacheDevice*& device) override;
  std::uint32_t GetDeviceCount() override { return static_cast<std::uint32_t>(m_devices.size()); }
  bool LoadConfig() override;
  bool UpdateConfig() override;
  bool UpdateDeviceAttribute(const std::string& imei, const std::string& attribute, const std::string& value) override;
  bool UpdateDeviceCategoryAttribute(const std::string& imei, const std::string& category,
                                     const std::string& attribute, const std::string& value) override;
  bool RemoveDeviceEntry(const std::string& imei) override;

  plat::XmlPtr<plat::XmlNode> GetDocumentElement() const;
  bool AddDeviceEntry(CCacheDevice* device, std::uint32_t categories);
  bool LoadDeviceList(plat::XmlNode* element);
  void LoadDeviceElement(plat::XmlNode* element);
  void DeleteDevices();

  // A listed device as a shared reference (null when it is not listed).
  std::shared_ptr<CCacheDevice> ShareDevice(ICacheDevice* device) const;
  // Devices whose entry is in the root file but whose device file did not
  // load.
  std::uint32_t GetUnloadableCount() const { return static_cast<std::uint32_t>(m_unloadable.size()); }

 private:
  plat::XmlPtr<plat::XmlNode> FindDeviceElement(const std::string& imei) const;
  bool IsImeiKnown(const std::string& imei) const;
  // The unloadable device of that IMEI given up: its device file renamed
  // aside (inside the root only), its entries removed.
  void SetAsideUnloadable(const std::string& imei);
  // Moves the folder of a phone set aside below "set-aside\" with a notice.
  void SetAsideDeviceFolder(const CCacheDevice& device);
  // After a root file read from less than itself: every phone's folder
  // below the root that no entry names comes back as a phone.
  void AddUnlistedDeviceFolders();

  plat::XmlPtr<plat::XmlDocument> m_document;
  std::vector<std::shared_ptr<CCacheDevice>> m_devices;
  std::string m_configFileName;
  std::string m_protocolVersion;
  std::string m_rootRepository;
  std::string m_tempRelativePath;
  bool m_xmlUnavailable = false;
  std::vector<std::shared_ptr<CCacheDevice>> m_unloadable;
};

}  // namespace kvcache
