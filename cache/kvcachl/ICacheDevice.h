#pragma once
// ICacheDevice: the cache's picture of one phone (its device repository):
// the phone's identity, the categories it supports and, per category, the
// cached objects with the synchronisation bookkeeping. The identity and the
// bookkeeping are kept in the root file; the objects in the device file (the
// IMEI followed by ".dev") in the device's own folder below the root folder.
// CCacheDevice is the only implementation; the root creates it.
//
// Failures are a false result and a trace line; nothing is thrown. Setters
// of the identity never fail. Devices are shared (std::shared_ptr, see
// CCacheDevice): a device its root gave up is marked invalid and keeps no
// parent, so it can no longer change the root file, the device file or the
// device's folder.
#include <cstdint>
#include <string>

#include "cache/kvcachl/CacheExport.h"

namespace kvcache {

class CObjectItem;
class ICacheRoot;

class KVCACHL_API ICacheDevice {
 public:
  ICacheDevice() = default;
  ICacheDevice(const ICacheDevice&) {}
  ICacheDevice& operator=(const ICacheDevice&) { return *this; }

  virtual ~ICacheDevice();
  virtual std::string get_IMEI() const = 0;
  virtual void put_IMEI(const std::string& imei) = 0;
  virtual std::string get_Manufacturer() const = 0;
  virtual void put_Manufacturer(const std::string& manufacturer) = 0;
  virtual std::string get_Model() const = 0;
  virtual void put_Model(const std::string& model) = 0;
  virtual std::string get_ScreenName() const = 0;
  virtual void put_ScreenName(const std::string& name) = 0;
  virtual std::string get_ConfigFileName() const = 0;
  virtual void put_ConfigFileName(const std::string& name) = 0;
  virtual std::string get_ProtocolVersion() const = 0;
  virtual void put_ProtocolVersion(const std::string& version) = 0;
  // Stored with a trailing "\".
  virtual void put_DeviceRepositoryPath(const std::string& path) = 0;
  virtual std::string get_DeviceRepositoryPath() const = 0;
  // The root folder followed by the repository path; "" without a parent
  // or root folder.
  virtual std::string get_DeviceRepositoryFullPath() const = 0;
  virtual std::string ToString() const = 0;
  virtual bool IsCategorySupported(std::uint32_t category) const = 0;
  virtual std::uint32_t GetCategories() const = 0;
  // The first item of that id, categories in ascending order.
  virtual bool GetObjectByOID(const std::string& id, CObjectItem*& item) = 0;
  virtual bool GetObjectsCount(std::uint32_t category, std::uint32_t& count) = 0;
  virtual bool GetObjectAt(std::uint32_t category, std::uint32_t index, CObjectItem*& item) = 0;
  // Takes the item and its element away; with commit also its files, and
  // saves the device file.
  virtual bool RemoveObject(const std::string& id, bool commit) = 0;
  virtual bool GetLastSyncDate(std::uint32_t category, std::int64_t& date) = 0;
  // The root update's result.
  virtual bool PutLastSyncDate(std::uint32_t category, std::int64_t date) = 0;
  virtual bool GetSyncPoint(std::uint32_t category, std::string& syncPoint) = 0;
  virtual bool PutSyncPoint(std::uint32_t category, const std::string& syncPoint) = 0;
  virtual bool LoadConfig() = 0;
  virtual bool UpdateConfig() = 0;
  virtual ICacheRoot* get_Parent() const = 0;
  // Sets one attribute of the object element of that id, or of the element
  // at subPath ("/file-info", "/picture/position") below it.
  virtual bool UpdateObjectAttribute(const std::string& id, const std::string& subPath,
                                     const std::string& attribute, const std::string& value) = 0;
  virtual bool AddObject(const std::string& id, const std::string& screenName, const std::string& extension,
                         std::uint32_t category, std::uint32_t size, std::uint32_t checksum, CObjectItem*& item) = 0;
};

}  // namespace kvcache
