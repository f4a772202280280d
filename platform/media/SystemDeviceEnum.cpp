/*
 * Lists the filter catalogue as monikers and makes filters from them. CreateClassEnumerator takes
 * the catalogue once, builds a DeviceMoniker for each matching entry and hands the finished list
 * to an enumerator. A moniker carries its own property map and class identifier, so it answers
 * later calls without going back to the catalogue. BindToStorage gives a property bag over those
 * values, and BindToObject creates the filter through CoCreateInstance.
 */
#include "platform/media/SystemDeviceEnum.h"

#include <map>
#include <vector>

#include "platform/com/ClassRegistry.h"
#include "platform/media/FilterBase.h"
#include "platform/media/FilterCatalog.h"
#include "platform/media/MediaInterfaces.h"

namespace plat {
namespace {

using DevicePropertyMap = std::map<std::u16string, std::u16string>;

// The overrides are applied last, so an entry can replace or remove even the two standard values.
// An override of "FriendlyName" without a value, for example, leaves a bag with "CLSID" alone.
DevicePropertyMap DeviceBagOf(const CLSID& clsid, const std::u16string& name,
                              const std::map<std::u16string, std::optional<std::u16string>>& overrides) {
  DevicePropertyMap bag{{u"CLSID", GuidToWideString(clsid)}, {u"FriendlyName", name}};
  for (const auto& [key, value] : overrides) {
    if (value) {
      bag[key] = *value;
    } else {
      bag.erase(key);
    }
  }
  return bag;
}

class DevicePropertyBag final : public RefCounted<IPropertyBag> {
 public:
  explicit DevicePropertyBag(DevicePropertyMap values) : values_(std::move(values)) {}
  HRESULT QueryInterface(const IID& iid, void** out) override { return QueryOneOf<IPropertyBag>(iid, out); }
  HRESULT Read(const char16_t* name, std::u16string* value) override {
    if (name == nullptr || value == nullptr) return E_POINTER;
    const auto it = values_.find(name);
    // Win32 error 2 is "file not found", so an absent property reads as 0x80070002 and *value
    // keeps what it held.
    if (it == values_.end()) return HResultFromWin32(2);
    *value = it->second;
    return S_OK;
  }

 private:
  DevicePropertyMap values_;
};

class DeviceMoniker final : public RefCounted<IMoniker> {
 public:
  DeviceMoniker(DevicePropertyMap bag, CLSID clsid, bool isCategory)
      : bag_(std::move(bag)), clsid_(clsid), isCategory_(isCategory) {}
  HRESULT QueryInterface(const IID& iid, void** out) override { return QueryOneOf<IMoniker>(iid, out); }
  HRESULT BindToStorage(const IID& iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    // Each call makes a new bag from a copy of the map; the moniker keeps its own for the next
    // call.
    return QueryNewObject(MakeComObject<DevicePropertyBag>(bag_), iid, out);
  }
  HRESULT BindToObject(const IID& iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (isCategory_) return E_NOINTERFACE;
    return CoCreateInstance(clsid_, nullptr, CLSCTX_INPROC_SERVER, iid, out);
  }

 private:
  DevicePropertyMap bag_;
  // BindToObject uses this identifier, not the bag's "CLSID" text, so an override of that text
  // does not change which filter is made.
  CLSID clsid_;
  bool isCategory_;
};

class SystemDeviceEnum final : public RefCounted<ICreateDevEnum> {
 public:
  HRESULT QueryInterface(const IID& iid, void** out) override { return QueryOneOf<ICreateDevEnum>(iid, out); }
  HRESULT CreateClassEnumerator(const GUID& category, IEnumMoniker** monikers, std::uint32_t /*flags*/) override {
    if (monikers == nullptr) return E_POINTER;
    *monikers = nullptr;
    const FilterCatalogContents catalogue = CurrentFilterCatalog();
    std::vector<ComPtr<IMoniker>> list;
    if (category == CLSID_ActiveMovieCategories) {
      for (const FilterCategoryEntry& c : catalogue.categories)
        list.push_back(MakeComObject<DeviceMoniker>(DeviceBagOf(c.clsid, c.friendlyName, c.properties), c.clsid, true));
    } else {
      for (const FilterEntry& f : catalogue.filters)
        if (f.category == category)
          list.push_back(MakeComObject<DeviceMoniker>(DeviceBagOf(f.clsid, f.friendlyName, f.properties), f.clsid, false));
    }
    // S_FALSE counts as success, so a caller has to compare with S_OK or test the pointer, which
    // is null here.
    if (list.empty()) return S_FALSE;
    *monikers = MakeComObject<ListEnumerator<IEnumMoniker, IMoniker>>(std::move(list)).Detach();
    return S_OK;
  }
};

}  // namespace

HRESULT CreateSystemDeviceEnum(const IID& iid, void** out) {
  return QueryNewObject(MakeComObject<SystemDeviceEnum>(), iid, out);
}

}  // namespace plat
