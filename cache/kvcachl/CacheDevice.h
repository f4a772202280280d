#pragma once
// CCacheDevice: the device repository (ICacheDevice) of one phone.
//
// The device file is an XML document: the element "object-list" with
// "protocol-ver" "0.1" and one "object" element per item. Elements are
// found by walking "object-list"'s children and comparing "ID" (an index
// kept beside the document makes that one look-up), never by an XPath made
// of an id, so an id's quotes or brackets can't reach another element.
//
// Safety of what the files and the phone give: object ids must be accepted
// by names::IsAcceptedObjectId, extensions by names::IsAcceptedExtension,
// or AddObject refuses them with a trace and makes nothing; files are
// deleted only by plain names inside the device's folder.
//
// A device file that can't be read, isn't well-formed XML, carries a
// document type or another protocol than "0.1" is refused by LoadConfig
// with a trace: the document and the items stay as they were.
//
// Devices are created by the root as std::shared_ptr (shared_from_this):
// whoever must survive a removal or a reload of the root keeps a reference;
// a device the root gave up is invalid (IsValid) and has no parent.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "cache/kvcachl/CategoryEntry.h"
#include "cache/kvcachl/ICacheDevice.h"
#include "platform/xml/XmlDom.h"

namespace kvcache {

class KVCACHL_API CCacheDevice : public ICacheDevice, public std::enable_shared_from_this<CCacheDevice> {
 public:
  static const std::string TAG_V1_EL_OBJECT_LIST;
  static const std::string TAG_V1_ATT_PROTOCOL_VER;
  static const std::string VAL_V1_PROTOCOL_VER;

  CCacheDevice();
  CCacheDevice(const CCacheDevice&) = delete;
  CCacheDevice& operator=(const CCacheDevice&) = delete;
  ~CCacheDevice() override;

  std::string get_IMEI() const override { return m_imei; }
  void put_IMEI(const std::string& imei) override;
  std::string get_Manufacturer() const override { return m_manufacturer; }
  void put_Manufacturer(const std::string& manufacturer) override;
  std::string get_Model() const override { return m_model; }
  void put_Model(const std::string& model) override;
  std::string get_ScreenName() const override { return m_screenName; }
  void put_ScreenName(const std::string& name) override;
  std::string get_ConfigFileName() const override { return m_configFileName; }
  void put_ConfigFileName(const std::string& name) override;
  std::string get_ProtocolVersion() const override { return m_protocolVersion; }
  void put_ProtocolVersion(const std::string& version) override { m_protocolVersion = version; }
  void put_DeviceRepositoryPath(const std::string& path) override;
  std::string get_DeviceRepositoryPath() const override { return m_repositoryPath; }
  std::string get_DeviceRepositoryFullPath() const override;
  std::string ToString() const override;
  bool IsCategorySupported(std::uint32_t category) const override;
  std::uint32_t GetCategories() const override;
  bool GetObjectByOID(const std::string& id, CObjectItem*& item) override;
  bool GetObjectsCount(std::uint32_t category, std::uint32_t& count) override;
  bool GetObjectAt(std::uint32_t category, std::uint32_t index, CObjectItem*& item) override;
  bool RemoveObject(const std::string& id, bool commit) override;
  bool GetLastSyncDate(std::uint32_t category, std::int64_t& date) override;
  bool PutLastSyncDate(std::uint32_t category, std::int64_t date) override;
  bool GetSyncPoint(std::uint32_t category, std::string& syncPoint) override;
  bool PutSyncPoint(std::uint32_t category, const std::string& syncPoint) override;
  bool LoadConfig() override;
  bool UpdateConfig() override;
  ICacheRoot* get_Parent() const override { return m_parent; }
  bool UpdateObjectAttribute(const std::string& id, const std::string& subPath, const std::string& attribute,
                             const std::string& value) override;
  bool AddObject(const std::string& id, const std::string& screenName, const std::string& extension,
                 std::uint32_t category, std::uint32_t size, std::uint32_t checksum, CObjectItem*& item) override;
  // Adds an empty element name below the object element's subPath when
  // it has none; false when the document or the object's element at
  // subPath is missing.
  virtual bool EnsureObjectElement(const std::string& id, const std::string& subPath, const std::string& name);

  void put_Parent(ICacheRoot* root) { m_parent = root; }
  // Repository folder and config file name; "" when either is empty.
  std::string GetConfigFullPath() const;
  plat::XmlPtr<plat::XmlNode> GetDocumentElement() const;
  plat::XmlDocument* GetDocument() const { return m_document.Get(); }
  bool Save(const std::string& path);
  // Creates the device's folder (a full path ending in "\") and its new,
  // empty device file; false when the folder exists already.
  bool CreateDevRepV1(const std::string& folder);
  bool RemoveObjectElement(const std::string& id);
  CCategoryEntry* FindCategory(std::uint32_t category) const;
  void ClearObjects();
  void ClearCategories(bool withEntries);
  bool AddItem(const std::shared_ptr<CObjectItem>& item);
  void LoadObjectElement(plat::XmlNode* element);
  void LoadObjectList(plat::XmlNode* element);
  bool LoadCategories(plat::XmlNode* element);
  bool CreateCategories(plat::XmlDocument* document, plat::XmlNode* element, std::uint32_t categories);

  // False once the root gave the device up (removed, reloaded, closed).
  bool IsValid() const { return m_valid; }
  // An item of this device as a shared reference (null when it is none of
  // its items), for holders that must survive its removal.
  std::shared_ptr<CObjectItem> ShareObject(CObjectItem* item) const { return SharedItem(item, nullptr); }
  void Invalidate();

 private:
  plat::XmlNode* FindObjectElement(const std::string& id) const;
  void IndexObjectElement(const std::string& id, plat::XmlNode* element);
  void UnindexObjectElement(const std::string& id, plat::XmlNode* element);
  void UpdateRootAttribute(const std::string& imei, const char* attribute, const std::string& value);
  bool UpdateCategoryInRoot(std::uint32_t category, const char* attribute, const std::string& value);
  std::shared_ptr<CObjectItem> SharedItem(CObjectItem* item, CCategoryEntry** entry) const;
  // After a device file was read from less than itself: the damaged file
  // kept beside as "<name>.unreadable", the list written again, and the
  // folder's files that no item names any more set aside with a notice.
  void KeepRecoveredList(bool partial);
  void SetAsideUnlistedFiles();

  std::map<std::uint32_t, std::unique_ptr<CCategoryEntry>> m_categories;
  plat::XmlPtr<plat::XmlDocument> m_document;
  bool m_xmlUnavailable = false;
  std::string m_imei;
  std::string m_manufacturer;
  std::string m_model;
  std::string m_screenName;
  std::string m_protocolVersion;
  std::string m_configFileName;
  std::string m_repositoryPath;
  ICacheRoot* m_parent = nullptr;
  bool m_valid = true;
  // The "object" children of "object-list" by ID, in document order.
  std::unordered_map<std::string, std::vector<plat::XmlPtr<plat::XmlNode>>> m_objectElements;
};

}  // namespace kvcache
