#pragma once
// ICacheRoot: the top of the media cache: the root folder, its root file
// listing the known phones (one "device" element each, with the identity,
// folder, device file and per-category bookkeeping), the temporary folder
// below it and one device repository per phone. CCacheRoot is the only
// implementation; the cache manager owns the active one.
//
// Failures are a false result and a trace line.
#include <cstdint>
#include <string>

#include "cache/kvcachl/CacheExport.h"

namespace kvcache {

class ICacheDevice;

class KVCACHL_API ICacheRoot {
 public:
  ICacheRoot() = default;
  ICacheRoot(const ICacheRoot&) {}
  ICacheRoot& operator=(const ICacheRoot&) { return *this; }

  virtual ~ICacheRoot();
  virtual void put_ConfigFileName(const std::string& name) = 0;
  virtual std::string get_ConfigFileName() const = 0;
  // Stored with a trailing "\".
  virtual void put_RootRepository(const std::string& folder) = 0;
  virtual std::string get_RootRepository() const = 0;
  virtual std::string get_ProtocolVersion() const = 0;
  virtual std::string get_TempFullPath() const = 0;
  // A new phone: its folder and device file, its entry in the root file.
  virtual bool AddDevice(const std::string& imei, const std::string& manufacturer, const std::string& model,
                         const std::string& screenName, std::uint32_t categories, ICacheDevice*& device) = 0;
  // The first phone of that screen name leaves the root file; its folder
  // goes once the root file is saved.
  virtual bool RemoveDevice(const std::string& screenName) = 0;
  virtual bool GetDeviceAt(std::uint32_t index, ICacheDevice*& device) = 0;
  virtual bool GetDeviceByIMEI(const std::string& imei, ICacheDevice*& device) = 0;
  virtual bool GetDeviceByScreenName(const std::string& name, ICacheDevice*& device) = 0;
  virtual std::uint32_t GetDeviceCount() = 0;
  virtual bool LoadConfig() = 0;
  virtual bool UpdateConfig() = 0;
  virtual bool UpdateDeviceAttribute(const std::string& imei, const std::string& attribute,
                                     const std::string& value) = 0;
  virtual bool UpdateDeviceCategoryAttribute(const std::string& imei, const std::string& category,
                                             const std::string& attribute, const std::string& value) = 0;
  virtual bool RemoveDeviceEntry(const std::string& imei) = 0;
};

}  // namespace kvcache
