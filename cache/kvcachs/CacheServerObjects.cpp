/*
 * Implements the cache server's COM objects as wrappers round the cache library's root, devices,
 * object items and item properties. A call passes through a small helper that checks the caller's
 * pointers and the wrapped object, then converts texts between BSTR and UTF-8. The access point
 * and each root wrapper hold a lease that keeps the cache library started; a device wrapper holds
 * its root wrapper, and wrappers further down share ownership of the cache's own objects.
 * Late-bound calls reach the same methods through the tables near the end.
 */
#include "cache/kvcachs/CacheServerObjects.h"

#include <dlfcn.h>

#include <atomic>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "cache/kvcachl/Cache.h"
#include "cache/kvcachl/CacheDevice.h"
#include "cache/kvcachl/CacheManager.h"
#include "cache/kvcachl/CacheRoot.h"
#include "cache/kvcachl/ImageProperties.h"
#include "cache/kvcachl/ObjectItem.h"
#include "cache/kvcachl/PropertiesBase.h"
#include "cache/kvcachl/RangeProperties.h"
#include "cache/kvcachs/CacheServerIds.h"
#include "cache/kvcachs/CacheServerInvoke.h"
#include "cache/kvcachs/CacheTypeLibrary.h"
#include "cache/kvcachs/SyncEventBridge.h"
#include "cache/kvcachs/SyncEventStream.h"
#include "commserver/frameworklib/XmlUtils.h"
#include "kvcomml/KvsExports.h"

namespace kvcache {
namespace {

constexpr plat::HRESULT kClassNotAvailable = plat::HResultOf(0x80040111);  // CLASS_E_CLASSNOTAVAILABLE
constexpr plat::HRESULT kNoAggregation = plat::HResultOf(0x80040110);      // CLASS_E_NOAGGREGATION

// Raised and lowered by the constructor and destructor of CacheServerObject, so each wrapper
// counts once. The class factories are static and not counted. DllCanUnloadNow answers S_FALSE
// while this is above zero.
std::atomic<std::uint32_t> g_serverObjects{0};
// LockServer adds or takes one. The count is signed because it is changed by adding -1, and it is
// turned into an unsigned number when read.
std::atomic<std::int32_t> g_serverLocks{0};

// The cache library runs while an access point or a root wrapper lives.
std::mutex g_leaseLock;
// Read and written under g_leaseLock, as the step from 0 to 1 starts the cache and the step from 1
// to 0 ends it.
std::uint32_t g_leases = 0;

// Starts the cache library with the first lease and ends it with the last. An access point takes
// the count from 0 to 1 and starts it; a root wrapper opened then makes it 2; whichever goes last
// brings it to 0 and ends the cache.
class CacheLease {
 public:
  CacheLease() {
    // The lock is held across InitCache as well as the count. Otherwise a second thread could see
    // a count of 1 and use the cache before the first had finished starting it.
    const std::lock_guard<std::mutex> hold(g_leaseLock);
    if (g_leases++ == 0) (void)InitCache();
  }
  ~CacheLease() {
    const std::lock_guard<std::mutex> hold(g_leaseLock);
    if (--g_leases == 0) (void)ExitCache();
  }
  // A copy would be destroyed without ever having been counted, which would end the cache while
  // another lease still needs it.
  CacheLease(const CacheLease&) = delete;
  CacheLease& operator=(const CacheLease&) = delete;
};

// A null BSTR becomes an empty string, so the cache cannot tell a missing text from an empty one.
std::string CacheUtf8(BSTR text) {
  std::string utf8;
  if (text) System::XML::CXmlUtils::ConvertBSTRtoUTF8(text, utf8);
  return utf8;
}

// The caller's pointer is cleared before the conversion, so whether it is still null afterwards
// tells if a text was made. A null is reported as lack of memory.
HRESULT PutCacheText(BSTR* out, const std::string& utf8) {
  if (!out) return plat::E_POINTER;
  *out = nullptr;
  System::XML::CXmlUtils::ConvertUTF8toBSTR(utf8, *out);
  return *out ? plat::S_OK : plat::E_OUTOFMEMORY;
}

// COM's VARIANT_TRUE is -1, not 1, so a C++ bool has to be mapped and not merely cast.
VARIANT_BOOL CacheBool(bool value) { return value ? plat::VARIANT_TRUE : plat::VARIANT_FALSE; }

// Value is deduced from both parameters, which therefore have to agree exactly. A call with a
// plain literal names the type, as GetTypeInfoCount does for its 0.
template <class Value>
HRESULT PutCacheValue(Value* out, Value value) {
  if (!out) return plat::E_POINTER;
  *out = value;
  return plat::S_OK;
}

// The late-bound call tables of the interfaces (defined at the end).
std::span<const CacheInvoker<ICacheServeurAP>> CacheInvokersFor(ICacheServeurAP*);
std::span<const CacheInvoker<IRootRepository>> CacheInvokersFor(IRootRepository*);
std::span<const CacheInvoker<IDeviceRepository>> CacheInvokersFor(IDeviceRepository*);
std::span<const CacheInvoker<IMultimediaObjectRepository>> CacheInvokersFor(IMultimediaObjectRepository*);
std::span<const CacheInvoker<IImageObjectProperties>> CacheInvokersFor(IImageObjectProperties*);
// Serves sound and video alike: pointers to both interfaces convert to this base, so neither needs
// an overload of its own.
std::span<const CacheInvoker<IRangeObjectProperties>> CacheInvokersFor(IRangeObjectProperties*);

// IUnknown, IDispatch (names from the type library, calls through the
// interface's table, no type information) and the connection points of one
// class.
template <class Interface>
class CacheServerObject : public Interface, public plat::IConnectionPointContainer {
 public:
  // With hasEvents false the list of connection points is empty and eventIid is not used at all.
  CacheServerObject(const plat::IID& eventIid, bool hasEvents)
      : m_points(hasEvents ? std::vector<plat::IID>{eventIid} : std::vector<plat::IID>{}) {
    ++g_serverObjects;
  }
  // Virtual because Release deletes through this class; the members of the derived wrapper, such
  // as its shared item or its lease, would otherwise not be let go.
  virtual ~CacheServerObject() { --g_serverObjects; }

  HRESULT QueryInterface(const plat::IID& iid, void** out) override {
    if (!out) return plat::E_POINTER;
    // IUnknown is answered through the Interface base and not through the connection point base.
    // COM compares objects by their IUnknown pointer, so it has to be the same one at every
    // request.
    if (iid == plat::IUnknown::kIid || iid == plat::IDispatch::kIid || iid == Interface::kIid) {
      *out = static_cast<Interface*>(this);
    } else if (iid == plat::IConnectionPointContainer::kIid) {
      *out = static_cast<plat::IConnectionPointContainer*>(this);
    } else {
      *out = nullptr;
      return plat::E_NOINTERFACE;
    }
    // Reached only when an interface was found; the failing path leaves the count alone, since the
    // caller then has nothing to release.
    AddRef();
    return plat::S_OK;
  }
  std::uint32_t AddRef() override { return m_refs.fetch_add(1) + 1; }
  // The remaining count is kept in a local variable because m_refs no longer exists once the
  // object has deleted itself.
  std::uint32_t Release() override {
    const std::uint32_t left = m_refs.fetch_sub(1) - 1;
    if (left == 0) delete this;
    return left;
  }
  // Zero tells late-binding clients that no type information can be had from the object, in line
  // with GetTypeInfo, which refuses each index.
  HRESULT GetTypeInfoCount(std::uint32_t* count) override { return PutCacheValue<std::uint32_t>(count, 0); }
  HRESULT GetTypeInfo(std::uint32_t, std::uint32_t, void** info) override {
    if (info) *info = nullptr;
    return plat::DISP_E_BADINDEX;
  }
  // Names are looked up in the type description found by the interface's identifier. E_UNEXPECTED
  // means there is no such description, which is different from a name that is not in it.
  HRESULT GetIDsOfNames(const std::u16string_view* names, std::uint32_t count, plat::DISPID* ids) override {
    const CacheTypeInterface* type = FindCacheTypeInterface(Interface::kIid);
    return type ? CacheIDsOfNames(*type, names, count, ids) : plat::E_UNEXPECTED;
  }
  HRESULT Invoke(plat::DISPID id, std::uint16_t flags, const std::vector<plat::Variant>& args,
                 plat::Variant* result) override {
    // The pointer's static type picks the overload of CacheInvokersFor and so the table. The call
    // then goes through the ordinary virtual method, so late-bound and v-table callers get the
    // same checks.
    Interface* self = this;
    return CacheInvokeFrom(CacheInvokersFor(self), *self, id, flags, args, result);
  }
  HRESULT FindConnectionPoint(const plat::IID& iid, plat::IConnectionPoint** point) override {
    return m_points.FindConnectionPoint(iid, point);
  }

 private:
  // Starts at 1, the reference of whoever creates the object. HandOut leaves that reference to the
  // client, while QueryMade releases it after its query.
  std::atomic<std::uint32_t> m_refs{1};
  plat::ConnectionPointContainer m_points;
};

template <class Object, class Interface>
HRESULT HandOut(Object* made, Interface** out) {
  *out = static_cast<Interface*>(made);  // the new object's own reference goes to the caller
  return plat::S_OK;
}

// --- properties -----------------------------------------------------------------

class CImageObjectProperties final : public CacheServerObject<IImageObjectProperties> {
 public:
  // Without an item, as when the class factory makes the object, there are no properties to reach:
  // the getters and setters answer E_FAIL.
  explicit CImageObjectProperties(std::shared_ptr<CObjectItem> item = nullptr)
      : CacheServerObject(kIidImageObjectPropertiesEvents, true), m_item(std::move(item)) {}

  HRESULT get_ImageOffsetX(std::int32_t* v) override { return Get(v, &CImageProperties::get_ImageOffsetX); }
  HRESULT get_ImageOffsetY(std::int32_t* v) override { return Get(v, &CImageProperties::get_ImageOffsetY); }
  HRESULT SetImageOffset(std::int32_t x, std::int32_t y) override {
    return Do([&](CImageProperties& p) { p.put_ImageOffset(x, y); });
  }
  HRESULT get_ZoomFactor(double* v) override { return Get(v, &CImageProperties::get_ZoomFactor); }
  HRESULT put_ZoomFactor(double v) override {
    return Do([&](CImageProperties& p) { p.put_ZoomFactor(v); });
  }
  HRESULT get_SelectionPosX(std::int32_t* v) override { return Get(v, &CImageProperties::get_SelectionPosX); }
  HRESULT get_SelectionPosY(std::int32_t* v) override { return Get(v, &CImageProperties::get_SelectionPosY); }
  HRESULT SetSelectionPos(std::int32_t x, std::int32_t y) override {
    return Do([&](CImageProperties& p) { p.put_SelectionPos(x, y); });
  }
  HRESULT get_SelectionSizeWidth(std::uint32_t* v) override { return Get(v, &CImageProperties::get_SelectionSizeX); }
  HRESULT get_SelectionSizeHeight(std::uint32_t* v) override { return Get(v, &CImageProperties::get_SelectionSizeY); }
  HRESULT SetSelectionSize(std::uint32_t w, std::uint32_t h) override {
    return Do([&](CImageProperties& p) { p.put_SelectionSize(w, h); });
  }
  HRESULT IsExtraInfos(VARIANT_BOOL* v) override {
    if (!v) return plat::E_POINTER;
    *v = plat::VARIANT_FALSE;
    // The lambda runs only when the properties are found; otherwise the false written above stays
    // and E_FAIL is returned.
    return Do([&](CImageProperties& p) { *v = CacheBool(p.IsValidExtraInfo()); });
  }
  HRESULT EnableExtraInfos() override {
    (void)Do([](CImageProperties& p) { p.EnableExtraInfo(); });
    return plat::S_OK;
  }
  HRESULT DisableExtraInfos() override {
    (void)Do([](CImageProperties& p) { p.DisableExtraInfo(); });
    return plat::S_OK;
  }

 private:
  // Looks the properties up anew at each call, because the item may have left its device or
  // changed since the last one. An item without a parent counts as gone. The kind is tested before
  // the cast, which is unchecked and would otherwise treat sound properties as image ones. The
  // pointer is meant for the current call and is not kept.
  CImageProperties* Properties() const {
    CPropertiesBase* base = nullptr;
    if (!m_item || !m_item->get_Parent() || !m_item->GetProperties(base) || !base) return nullptr;
    return base->IsType(CPropertiesBase::PropertiesType_Image) ? static_cast<CImageProperties*>(base) : nullptr;
  }
  // Takes the cache getter as a member pointer, and the out pointer and the getter must agree on
  // Value. On E_FAIL the caller's variable is not written.
  template <class Value>
  HRESULT Get(Value* out, Value (CImageProperties::*getter)() const) {
    if (!out) return plat::E_POINTER;
    CImageProperties* p = Properties();
    if (!p) return plat::E_FAIL;
    *out = (p->*getter)();
    return plat::S_OK;
  }
  template <class Action>
  HRESULT Do(Action action) {
    CImageProperties* p = Properties();
    if (!p) return plat::E_FAIL;
    action(*p);
    return plat::S_OK;
  }
  // Shared, so the item's memory outlives its removal from the device. That is why Properties has
  // to ask for the parent: the pointer alone does not show that the item has been removed.
  std::shared_ptr<CObjectItem> m_item;
};

// One class for both sound and video, which differ in their interface, in the kind of properties
// they accept and in whether they offer events. All three are fixed at construction.
template <class Interface>
class CRangeObjectProperties final : public CacheServerObject<Interface> {
 public:
  // type is the kind that Properties insists on, PropertiesType_Sounds or PropertiesType_Video. It
  // has to fit the Interface argument; NewSoundProperties and NewVideoProperties keep the two
  // together.
  CRangeObjectProperties(std::uint32_t type, const plat::IID& events, bool hasEvents,
                         std::shared_ptr<CObjectItem> item = nullptr)
      : CacheServerObject<Interface>(events, hasEvents), m_type(type), m_item(std::move(item)) {}

  HRESULT get_SelectionStartPos(std::int64_t* v) override { return Get(v, &CRangeProperties::get_SelectionStart); }
  HRESULT put_SelectionStartPos(std::int64_t v) override {
    return Do([&](CRangeProperties& p) { p.put_SelectionStart(v); });
  }
  HRESULT get_SelectionEndPos(std::int64_t* v) override { return Get(v, &CRangeProperties::get_SelectionEnd); }
  HRESULT put_SelectionEndPos(std::int64_t v) override {
    return Do([&](CRangeProperties& p) { p.put_SelectionEnd(v); });
  }
  HRESULT IsExtraInfos(VARIANT_BOOL* v) override {
    if (!v) return plat::E_POINTER;
    *v = plat::VARIANT_FALSE;
    return Do([&](CRangeProperties& p) { *v = CacheBool(p.IsValidExtraInfo()); });
  }
  HRESULT EnableExtraInfos() override {
    (void)Do([](CRangeProperties& p) { p.EnableExtraInfo(); });
    return plat::S_OK;
  }
  HRESULT DisableExtraInfos() override {
    (void)Do([](CRangeProperties& p) { p.DisableExtraInfo(); });
    return plat::S_OK;
  }
  HRESULT get_TrackLength(std::int64_t* v) override { return Get(v, &CRangeProperties::get_Length); }
  HRESULT put_TrackLength(std::int64_t v) override {
    return Do([&](CRangeProperties& p) { p.put_Length(v); });
  }

 private:
  // Sound and video properties are both cast to CRangeProperties, so the test against m_type is
  // what makes a sound wrapper refuse an item whose properties are those of a video.
  CRangeProperties* Properties() const {
    CPropertiesBase* base = nullptr;
    if (!m_item || !m_item->get_Parent() || !m_item->GetProperties(base) || !base) return nullptr;
    return base->IsType(m_type) ? static_cast<CRangeProperties*>(base) : nullptr;
  }
  // Not a template like its image counterpart, as the three values read through it are 64-bit
  // numbers.
  HRESULT Get(std::int64_t* out, std::int64_t (CRangeProperties::*getter)() const) {
    if (!out) return plat::E_POINTER;
    CRangeProperties* p = Properties();
    if (!p) return plat::E_FAIL;
    *out = (p->*getter)();
    return plat::S_OK;
  }
  template <class Action>
  HRESULT Do(Action action) {
    CRangeProperties* p = Properties();
    if (!p) return plat::E_FAIL;
    action(*p);
    return plat::S_OK;
  }
  std::uint32_t m_type;
  std::shared_ptr<CObjectItem> m_item;
};

using CSoundObjectProperties = CRangeObjectProperties<ISoundObjectProperties>;
using CVideoObjectProperties = CRangeObjectProperties<IVideoObjectProperties>;

// Sound objects offer a connection point for their events. The reference the new object starts
// with belongs to the caller, who passes it on through HandOut or QueryMade.
CSoundObjectProperties* NewSoundProperties(std::shared_ptr<CObjectItem> item = nullptr) {
  return new CSoundObjectProperties(CPropertiesBase::PropertiesType_Sounds, kIidSoundObjectPropertiesEvents, true,
                                    std::move(item));
}
// Video objects offer no connection point: false keeps the identifier given before it out of the
// list.
CVideoObjectProperties* NewVideoProperties(std::shared_ptr<CObjectItem> item = nullptr) {
  return new CVideoObjectProperties(CPropertiesBase::PropertiesType_Video, plat::IID{}, false, std::move(item));
}

// --- object repository ------------------------------------------------------------

class CMultimediaObjectRepository final : public CacheServerObject<IMultimediaObjectRepository> {
 public:
  // Keeps the device beside the item because Item compares the two at each call. With the defaults
  // both are empty and calls on the item answer E_FAIL.
  CMultimediaObjectRepository(std::shared_ptr<CCacheDevice> device = nullptr, std::shared_ptr<CObjectItem> item = nullptr)
      : CacheServerObject(kIidMultimediaObjectRepositoryEvents, true), m_device(std::move(device)), m_item(std::move(item)) {}

  HRESULT get_ObjectID(BSTR* v) override { return Text(v, [](CObjectItem& i) { return i.get_ObjectID(); }); }
  HRESULT put_ObjectID(BSTR v) override { return Do([&](CObjectItem& i) { i.put_ObjectID(CacheUtf8(v)); }); }
  HRESULT get_Category(std::uint32_t* v) override { return Number(v, [](CObjectItem& i) { return i.get_Category(); }); }
  HRESULT put_Category(std::uint32_t v) override { return Do([&](CObjectItem& i) { i.put_Category(v); }); }
  HRESULT get_ScreenName(BSTR* v) override { return Text(v, [](CObjectItem& i) { return i.get_ScreenName(); }); }
  // The false is the only difference from ChangeScreenName, which passes true to the same method
  // of the item.
  HRESULT put_ScreenName(BSTR v) override { return Do([&](CObjectItem& i) { i.put_ScreenName(CacheUtf8(v), false); }); }
  HRESULT get_OriginalFileName(BSTR* v) override {
    return Text(v, [](CObjectItem& i) { return i.get_OriginalFileName(); });
  }
  HRESULT put_OriginalFileName(BSTR v) override {
    return Do([&](CObjectItem& i) { i.put_OriginalFileName(CacheUtf8(v)); });
  }
  HRESULT get_OriginalFileFullPath(BSTR* v) override {
    // Plain joining: a repository path of /r/p/ and a name of a.jpg give /r/p/a.jpg. No separator
    // is put in between, so the path has to bring its own, and an empty name yields the path
    // alone.
    return Text(v, [](CObjectItem& i) { return i.get_RepositoryFullPath() + i.get_OriginalFileName(); });
  }
  HRESULT get_WorkFileName(BSTR* v) override { return Text(v, [](CObjectItem& i) { return i.get_WorkFileName(); }); }
  HRESULT put_WorkFileName(BSTR v) override { return Do([&](CObjectItem& i) { i.put_WorkFileName(CacheUtf8(v)); }); }
  HRESULT get_WorkFileFullPath(BSTR* v) override {
    return Text(v, [](CObjectItem& i) { return i.get_RepositoryFullPath() + i.get_WorkFileName(); });
  }
  HRESULT get_TransferedFileName(BSTR* v) override {
    return Text(v, [](CObjectItem& i) { return i.get_TransferedFileName(); });
  }
  HRESULT put_TransferedFileName(BSTR v) override {
    return Do([&](CObjectItem& i) { i.put_TransferedFileName(CacheUtf8(v)); });
  }
  HRESULT get_TransferedFileFullPath(BSTR* v) override {
    return Text(v, [](CObjectItem& i) { return i.get_RepositoryFullPath() + i.get_TransferedFileName(); });
  }
  HRESULT get_TransferedPreviewFileName(BSTR* v) override {
    return Text(v, [](CObjectItem& i) { return i.get_TransferedPreviewFileName(); });
  }
  HRESULT put_TransferedPreviewFileName(BSTR v) override {
    return Do([&](CObjectItem& i) { i.put_TransferedPreviewFileName(CacheUtf8(v)); });
  }
  HRESULT get_TransferedPreviewFileFullPath(BSTR* v) override {
    return Text(v, [](CObjectItem& i) { return i.get_RepositoryFullPath() + i.get_TransferedPreviewFileName(); });
  }
  HRESULT get_FileExtension(BSTR* v) override { return Text(v, [](CObjectItem& i) { return i.get_FileExtension(); }); }
  HRESULT put_FileExtension(BSTR v) override { return Do([&](CObjectItem& i) { i.put_FileExtension(CacheUtf8(v)); }); }
  HRESULT get_FileSize(std::uint32_t* v) override { return Number(v, [](CObjectItem& i) { return i.get_Size(); }); }
  HRESULT put_FileSize(std::uint32_t v) override { return Do([&](CObjectItem& i) { i.put_Size(v); }); }
  HRESULT get_CacheState(std::uint32_t* v) override {
    return Number(v, [](CObjectItem& i) { return i.get_CacheState(); });
  }
  HRESULT put_CacheState(std::uint32_t v) override { return Do([&](CObjectItem& i) { i.put_CacheState(v); }); }
  HRESULT get_SyncState(std::uint32_t* v) override { return Number(v, [](CObjectItem& i) { return i.get_SyncState(); }); }
  HRESULT put_SyncState(std::uint32_t v) override { return Do([&](CObjectItem& i) { i.put_SyncState(v); }); }
  HRESULT GetImageProperties(IImageObjectProperties** out) override {
    if (!out) return plat::E_POINTER;
    *out = nullptr;
    // The kind is tested before a wrapper is made, so a client is not given an image object for an
    // item that has no image properties at that moment. The wrapper tests again at each call,
    // since this may change later.
    if (!HasProperties(CPropertiesBase::PropertiesType_Image)) return plat::E_FAIL;
    return HandOut(new CImageObjectProperties(m_item), out);
  }
  HRESULT IsImageProperties(VARIANT_BOOL* v) override { return IsType(v, CPropertiesBase::PropertiesType_Image); }
  HRESULT SetModified(std::uint32_t* v) override { return Number(v, [](CObjectItem& i) { return i.SetModified(false); }); }
  HRESULT UnsetModified(std::uint32_t* v) override { return Number(v, [](CObjectItem& i) { return i.UnsetModified(); }); }
  HRESULT SetToDelete(std::uint32_t* v) override { return Number(v, [](CObjectItem& i) { return i.SetToDelete(); }); }
  HRESULT UnsetToDelete(std::uint32_t* v) override { return Number(v, [](CObjectItem& i) { return i.UnsetToDelete(); }); }
  HRESULT IsSoundProperties(VARIANT_BOOL* v) override { return IsType(v, CPropertiesBase::PropertiesType_Sounds); }
  HRESULT GetSoundProperties(ISoundObjectProperties** out) override {
    if (!out) return plat::E_POINTER;
    *out = nullptr;
    if (!HasProperties(CPropertiesBase::PropertiesType_Sounds)) return plat::E_FAIL;
    return HandOut(NewSoundProperties(m_item), out);
  }
  HRESULT get_ScreenNameWithExt(BSTR* v) override {
    // Adds the dot only when the extension lacks it: photo with jpg and photo with .jpg both give
    // photo.jpg. The test for an empty extension has to come first, because front() must not be
    // called on an empty string; photo then stays photo.
    return Text(v, [](CObjectItem& i) {
      const std::string extension = i.get_FileExtension();
      if (extension.empty()) return i.get_ScreenName();
      return i.get_ScreenName() + (extension.front() == '.' ? "" : ".") + extension;
    });
  }
  HRESULT ChangeScreenName(BSTR v) override { return Do([&](CObjectItem& i) { i.put_ScreenName(CacheUtf8(v), true); }); }
  HRESULT IsVideoProperties(VARIANT_BOOL* v) override { return IsType(v, CPropertiesBase::PropertiesType_Video); }
  HRESULT GetVideoProperties(IVideoObjectProperties** out) override {
    if (!out) return plat::E_POINTER;
    *out = nullptr;
    if (!HasProperties(CPropertiesBase::PropertiesType_Video)) return plat::E_FAIL;
    return HandOut(NewVideoProperties(m_item), out);
  }
  HRESULT get_IsConvertible(std::int32_t* v) override {
    return Number(v, [](CObjectItem& i) { return i.IsConvertible(); });
  }
  HRESULT put_IsConvertible(std::int32_t v) override { return Do([&](CObjectItem& i) { i.put_IsConvertible(v); }); }
  HRESULT get_MediaType(std::uint32_t* v) override { return Number(v, [](CObjectItem& i) { return i.get_MediaType(); }); }
  HRESULT put_MediaType(std::uint32_t v) override { return Do([&](CObjectItem& i) { i.put_MediaType(v); }); }
  HRESULT get_IsVideo(std::int32_t* v) override { return Number(v, [](CObjectItem& i) { return i.IsVideo(); }); }
  HRESULT put_IsVideo(std::int32_t v) override { return Do([&](CObjectItem& i) { i.put_IsVideo(v); }); }
  HRESULT get_AudioSubType(std::uint32_t* v) override {
    return Number(v, [](CObjectItem& i) { return i.get_AudioSubType(); });
  }
  HRESULT put_AudioSubType(std::uint32_t v) override { return Do([&](CObjectItem& i) { i.put_AudioSubType(v); }); }

 private:
  // The item while its device still holds it.
  CObjectItem* Item() const {
    // The item counts as present only while the device is valid and is still the item's parent.
    // The parent is compared by address, which is sound because m_device keeps that device alive,
    // so the address cannot pass to another one. The null tests come first as the later ones use
    // the pointers.
    if (!m_device || !m_item || !m_device->IsValid() || m_item->get_Parent() != m_device.get()) return nullptr;
    return m_item.get();
  }
  template <class Action>
  HRESULT Do(Action action) {
    CObjectItem* item = Item();
    if (!item) return plat::E_FAIL;
    action(*item);
    return plat::S_OK;
  }
  template <class Getter>
  HRESULT Text(BSTR* out, Getter getter) {
    // The caller's pointer is cleared before the item is looked up, so after E_FAIL it is null and
    // harmless to free.
    if (!out) return plat::E_POINTER;
    *out = nullptr;
    CObjectItem* item = Item();
    if (!item) return plat::E_FAIL;
    return PutCacheText(out, getter(*item));
  }
  // The getter may return another type, such as a signed number or a bool; the cast brings it to
  // the type the interface promises. Unlike Text, this writes nothing on failure.
  template <class Value, class Getter>
  HRESULT Number(Value* out, Getter getter) {
    if (!out) return plat::E_POINTER;
    CObjectItem* item = Item();
    if (!item) return plat::E_FAIL;
    *out = static_cast<Value>(getter(*item));
    return plat::S_OK;
  }
  // False for a missing item, for an item without properties and for properties of another kind.
  // Callers that need to tell the first case apart ask Item themselves, as IsType does.
  bool HasProperties(std::uint32_t type) const {
    CObjectItem* item = Item();
    CPropertiesBase* properties = nullptr;
    return item && item->GetProperties(properties) && properties && properties->IsType(type);
  }
  // Separates two negative answers: an item that is gone gives E_FAIL, an item with other
  // properties or none gives S_OK with VARIANT_FALSE.
  HRESULT IsType(VARIANT_BOOL* out, std::uint32_t type) {
    if (!out) return plat::E_POINTER;
    *out = plat::VARIANT_FALSE;
    if (!Item()) return plat::E_FAIL;
    *out = CacheBool(HasProperties(type));
    return plat::S_OK;
  }
  // Shared ownership of both objects lets this wrapper outlive the device repository that handed
  // it out.
  std::shared_ptr<CCacheDevice> m_device;
  std::shared_ptr<CObjectItem> m_item;
};

// --- root and device repositories ------------------------------------------------------


// The device library's driver record reader. The library is loaded with
// the extension that drives it, often in a scope of its own (a plug-in
// opened without global symbols), so it is asked for by name among the
// libraries already loaded before the process's global scope is tried.
using DriverInfoProc = bool (*)(unsigned int, unsigned int, KvsDrvInfoRecord*, KvsErrorRecord*);
DriverInfoProc FindDriverInfo() {
  if (void* library = dlopen("libkvcomml.so", RTLD_LAZY | RTLD_NOLOAD)) {
    auto proc = reinterpret_cast<DriverInfoProc>(dlsym(library, "KvsGetDriverInfo"));
    dlclose(library);  // only the reference NOLOAD added; the library stays
    if (proc) return proc;
  }
  // Null when no loaded library offers the function. NewDevice tests for that before it calls.
  return reinterpret_cast<DriverInfoProc>(dlsym(RTLD_DEFAULT, "KvsGetDriverInfo"));
}

class CRootRepository final : public CacheServerObject<IRootRepository> {
 public:
  // Wraps the active root (none when there is no active root).
  CRootRepository() : CacheServerObject(kIidRootRepositoryEvents, true) {
    // The lease is a member set up before this body runs, so the cache is started by the time its
    // manager is asked. The root is picked once: the wrapper does not follow if another root
    // becomes active later.
    m_root = static_cast<CCacheRoot*>(CCacheManager::Instance()->GetActiveRoot());
  }

  HRESULT get_ConfigFilePath(BSTR* v) override {
    if (!v) return plat::E_POINTER;
    *v = nullptr;
    return m_root ? PutCacheText(v, m_root->get_ConfigFileName()) : plat::E_FAIL;
  }
  HRESULT put_ConfigFilePath(BSTR v) override { return Do([&](CCacheRoot& r) { r.put_ConfigFileName(CacheUtf8(v)); }); }
  HRESULT LoadConfig(VARIANT_BOOL* v) override { return Bool(v, [](CCacheRoot& r) { return r.LoadConfig(); }); }
  HRESULT UpdateConfig(VARIANT_BOOL* v) override { return Bool(v, [](CCacheRoot& r) { return r.UpdateConfig(); }); }
  HRESULT NewDevice(BSTR imei, BSTR manufacturer, BSTR phoneName, BSTR screenName, std::uint32_t session,
                    std::uint32_t driver, VARIANT_BOOL* added) override {
    if (!added) return plat::E_POINTER;
    *added = plat::VARIANT_FALSE;
    if (!m_root) return plat::E_FAIL;
    // The phone's categories come from its driver's capability record.
    const DriverInfoProc driverInfo = FindDriverInfo();
    // A missing driver function, like a driver that gives no record below, is not treated as a
    // failure of the call: the client sees S_OK with added still false.
    if (!driverInfo) return plat::S_OK;
    auto info = std::make_unique<KvsDrvInfoRecord>();
    // The record is cleared before its size is filled in, as clearing it afterwards would wipe the
    // size the library is told. Categories is read only once the call has reported success.
    std::memset(info.get(), 0, sizeof *info);
    info->cbSize = sizeof(KvsDrvInfoRecord);
    KvsErrorRecord error{};
    error.cbSize = sizeof error;
    if (!driverInfo(session, driver, info.get(), &error)) return plat::S_OK;
    // AddDevice needs somewhere to put the new device, but it is not handed on. A client that
    // wants it asks for it, for instance with GetDeviceByIMEI.
    ICacheDevice* device = nullptr;
    *added = CacheBool(m_root->AddDevice(CacheUtf8(imei), CacheUtf8(manufacturer), CacheUtf8(phoneName),
                                         CacheUtf8(screenName), info->Categories, device));
    return plat::S_OK;
  }
  HRESULT GetDeviceCount(std::uint32_t* v) override {
    if (!v) return plat::E_POINTER;
    if (!m_root) return plat::E_FAIL;
    *v = m_root->GetDeviceCount();
    return plat::S_OK;
  }
  HRESULT GetDeviceAt(std::uint32_t index, IDeviceRepository** device, VARIANT_BOOL* valid) override {
    if (!device || !valid) return plat::E_POINTER;
    *device = nullptr;
    *valid = plat::VARIANT_FALSE;
    if (!m_root) return plat::E_FAIL;
    ICacheDevice* found = nullptr;
    // An index is expected to come from GetDeviceCount, so one that finds nothing is an error,
    // E_FAIL. The lookups by IMEI and by screen name treat finding nothing as an ordinary answer,
    // S_OK with valid false.
    if (!m_root->GetDeviceAt(index, found)) return plat::E_FAIL;
    return Wrap(found, device, valid);
  }
  HRESULT GetDeviceByIMEI(BSTR imei, IDeviceRepository** device, VARIANT_BOOL* valid) override {
    if (!device || !valid) return plat::E_POINTER;
    *device = nullptr;
    *valid = plat::VARIANT_FALSE;
    if (!m_root) return plat::E_FAIL;
    ICacheDevice* found = nullptr;
    if (!m_root->GetDeviceByIMEI(CacheUtf8(imei), found)) return plat::S_OK;
    return Wrap(found, device, valid);
  }
  HRESULT GetDeviceByScreenName(BSTR name, IDeviceRepository** device, VARIANT_BOOL* valid) override {
    if (!device || !valid) return plat::E_POINTER;
    *device = nullptr;
    *valid = plat::VARIANT_FALSE;
    if (!m_root) return plat::E_FAIL;
    ICacheDevice* found = nullptr;
    if (!m_root->GetDeviceByScreenName(CacheUtf8(name), found)) return plat::S_OK;
    return Wrap(found, device, valid);
  }
  HRESULT get_ProtocolVersion(BSTR* v) override { return Text(v, [](CCacheRoot& r) { return r.get_ProtocolVersion(); }); }
  HRESULT get_RootRepository(BSTR* v) override { return Text(v, [](CCacheRoot& r) { return r.get_RootRepository(); }); }
  HRESULT put_RootRepository(BSTR v) override { return Do([&](CCacheRoot& r) { r.put_RootRepository(CacheUtf8(v)); }); }
  HRESULT get_TempFullPath(BSTR* v) override { return Text(v, [](CCacheRoot& r) { return r.get_TempFullPath(); }); }
  // Answers S_OK with false when there is no root, where the methods that need one answer E_FAIL.
  HRESULT IsValidObject(VARIANT_BOOL* v) override { return PutCacheValue(v, CacheBool(m_root != nullptr)); }
  // Needs no root, as the name is that of the wrapper's own stream; it is answered even when there
  // was no active root to wrap.
  HRESULT GetStreamName(BSTR* name) override {
    if (!name) return plat::E_POINTER;
    *name = plat::SysAllocStringLen(m_stream.Name().data(), static_cast<std::uint32_t>(m_stream.Name().size()));
    return *name ? plat::S_OK : plat::E_OUTOFMEMORY;
  }
  HRESULT RemoveDevice(BSTR screenName, VARIANT_BOOL* v) override {
    return Bool(v, [&](CCacheRoot& r) { return r.RemoveDevice(CacheUtf8(screenName)); });
  }

  // A plain pointer into this wrapper, valid as long as the wrapper lives. Whoever keeps it has to
  // keep the wrapper too, as CDeviceRepository does through its m_root.
  CSyncEventStream* Stream() { return &m_stream; }

 private:
  HRESULT Wrap(ICacheDevice* found, IDeviceRepository** device, VARIANT_BOOL* valid);
  template <class Action>
  HRESULT Do(Action action) {
    if (!m_root) return plat::E_FAIL;
    action(*m_root);
    return plat::S_OK;
  }
  template <class Getter>
  HRESULT Text(BSTR* out, Getter getter) {
    if (!out) return plat::E_POINTER;
    *out = nullptr;
    return m_root ? PutCacheText(out, getter(*m_root)) : plat::E_FAIL;
  }
  // S_OK means the root was asked; what it answered, false included, is in *out. E_FAIL is kept
  // for a wrapper without a root.
  template <class Getter>
  HRESULT Bool(VARIANT_BOOL* out, Getter getter) {
    if (!out) return plat::E_POINTER;
    *out = plat::VARIANT_FALSE;
    if (!m_root) return plat::E_FAIL;
    *out = CacheBool(getter(*m_root));
    return plat::S_OK;
  }

  CacheLease m_lease;  // first: the cache outlives the fields below
  // Borrowed from the cache manager; this class does not delete it. It stays null when there was
  // no active root, so each use tests it first.
  CCacheRoot* m_root = nullptr;
  CSyncEventStream m_stream;
};

class CDeviceRepository final : public CacheServerObject<IDeviceRepository> {
 public:
  // The bridge is built from the members, because the parameters have been moved from by then.
  // This relies on m_root and m_device being declared before m_bridge, as members are set up in
  // order of declaration, whatever the order written here.
  CDeviceRepository(std::shared_ptr<CCacheDevice> device = nullptr, plat::ComPtr<CRootRepository> root = nullptr)
      : CacheServerObject(kIidDeviceRepositoryEvents, true),
        m_root(std::move(root)),
        m_device(std::move(device)),
        m_bridge(m_device.get(), m_root ? m_root->Stream() : nullptr) {}
  ~CDeviceRepository() override {
    // Synchronisations still running would call back into the bridge.
    std::set<std::uint32_t> running;
    {
      // The set is taken over under the lock and worked off outside it, so m_syncLock is not held
      // while the bridge ends a synchronisation. The members are destroyed after this body, so the
      // bridge is still there to be called.
      const std::lock_guard<std::mutex> hold(m_syncLock);
      running.swap(m_running);
    }
    for (std::uint32_t reference : running) (void)m_bridge.EndSynchronization(reference);
  }

  HRESULT get_IMEI(BSTR* v) override { return Text(v, [](CCacheDevice& d) { return d.get_IMEI(); }); }
  HRESULT put_IMEI(BSTR v) override { return Do([&](CCacheDevice& d) { d.put_IMEI(CacheUtf8(v)); }); }
  HRESULT get_Manufacturer(BSTR* v) override { return Text(v, [](CCacheDevice& d) { return d.get_Manufacturer(); }); }
  HRESULT put_Manufacturer(BSTR v) override { return Do([&](CCacheDevice& d) { d.put_Manufacturer(CacheUtf8(v)); }); }
  // The interface's phone name is the device's model.
  HRESULT get_PhoneName(BSTR* v) override { return Text(v, [](CCacheDevice& d) { return d.get_Model(); }); }
  HRESULT put_PhoneName(BSTR v) override { return Do([&](CCacheDevice& d) { d.put_Model(CacheUtf8(v)); }); }
  HRESULT get_ScreenName(BSTR* v) override { return Text(v, [](CCacheDevice& d) { return d.get_ScreenName(); }); }
  HRESULT put_ScreenName(BSTR v) override { return Do([&](CCacheDevice& d) { d.put_ScreenName(CacheUtf8(v)); }); }
  HRESULT get_Repository(BSTR* v) override {
    return Text(v, [](CCacheDevice& d) { return d.get_DeviceRepositoryPath(); });
  }
  HRESULT put_Repository(BSTR v) override {
    return Do([&](CCacheDevice& d) { d.put_DeviceRepositoryPath(CacheUtf8(v)); });
  }
  HRESULT get_RepositoryFullPath(BSTR* v) override {
    return Text(v, [](CCacheDevice& d) { return d.get_DeviceRepositoryFullPath(); });
  }
  HRESULT get_ConfigFileName(BSTR* v) override { return Text(v, [](CCacheDevice& d) { return d.get_ConfigFileName(); }); }
  HRESULT put_ConfigFileName(BSTR v) override { return Do([&](CCacheDevice& d) { d.put_ConfigFileName(CacheUtf8(v)); }); }
  HRESULT LoadConfig(VARIANT_BOOL* v) override { return Bool(v, [](CCacheDevice& d) { return d.LoadConfig(); }); }
  HRESULT UpdateConfig(VARIANT_BOOL* v) override { return Bool(v, [](CCacheDevice& d) { return d.UpdateConfig(); }); }
  HRESULT AddMultimediaObject(BSTR objectId, BSTR screenName, BSTR extension, std::uint32_t category,
                              std::uint32_t size, IMultimediaObjectRepository** object) override {
    if (!object) return plat::E_POINTER;
    *object = nullptr;
    CCacheDevice* device = Device();
    const std::string id = CacheUtf8(objectId), name = CacheUtf8(screenName), ext = CacheUtf8(extension);
    // The check comes after the conversion, so a null BSTR is refused just as an empty one is. A
    // size of 0 is let through.
    if (!device || id.empty() || name.empty() || ext.empty() || category == 0) return plat::E_FAIL;
    CObjectItem* item = nullptr;
    if (!device->AddObject(id, name, ext, category, size, 0, item) || !item) return plat::E_FAIL;
    return WrapItem(item, object);
  }
  HRESULT RemoveMultimediaObject(BSTR objectId, VARIANT_BOOL* v) override {
    return Bool(v, [&](CCacheDevice& d) { return d.RemoveObject(CacheUtf8(objectId), true); });
  }
  HRESULT GetObjectByOID(BSTR objectId, IMultimediaObjectRepository** object) override {
    if (!object) return plat::E_POINTER;
    *object = nullptr;
    CCacheDevice* device = Device();
    if (!device) return plat::E_FAIL;
    CObjectItem* item = nullptr;
    // Not finding the identifier is an ordinary answer: S_OK, with the object left null from
    // above.
    if (!device->GetObjectByOID(CacheUtf8(objectId), item) || !item) return plat::S_OK;
    return WrapItem(item, object);
  }
  HRESULT GetObjectsCount(std::uint32_t category, std::uint32_t* count) override {
    if (!count) return plat::E_POINTER;
    CCacheDevice* device = Device();
    // The device is tested first, so nothing is asked of a missing one. The device writes straight
    // into the caller's variable.
    return device && device->GetObjectsCount(category, *count) ? plat::S_OK : plat::E_FAIL;
  }
  HRESULT GetObjectAt(std::uint32_t category, std::uint32_t index, IMultimediaObjectRepository** object) override {
    if (!object) return plat::E_POINTER;
    *object = nullptr;
    CCacheDevice* device = Device();
    CObjectItem* item = nullptr;
    if (!device || !device->GetObjectAt(category, index, item) || !item) return plat::E_FAIL;
    return WrapItem(item, object);
  }
  HRESULT GetCategories(std::uint32_t* v) override {
    if (!v) return plat::E_POINTER;
    CCacheDevice* device = Device();
    if (!device) return plat::E_FAIL;
    *v = device->GetCategories();
    return plat::S_OK;
  }
  HRESULT IsCategorySupported(std::uint32_t category, VARIANT_BOOL* v) override {
    return Bool(v, [&](CCacheDevice& d) { return d.IsCategorySupported(category); });
  }
  HRESULT GetLastSyncDate(std::uint32_t category, std::int64_t* date, VARIANT_BOOL* v) override {
    // Only the date pointer is tested here; Bool tests the other one before it runs the lambda.
    if (!date) return plat::E_POINTER;
    return Bool(v, [&](CCacheDevice& d) { return d.GetLastSyncDate(category, *date); });
  }
  HRESULT PutLastSyncDate(std::uint32_t category, std::int64_t date, VARIANT_BOOL* v) override {
    return Bool(v, [&](CCacheDevice& d) { return d.PutLastSyncDate(category, date); });
  }
  HRESULT IsValidObject(VARIANT_BOOL* v) override { return PutCacheValue(v, CacheBool(Device() != nullptr)); }
  HRESULT BeginSynchronization(std::uint32_t category, std::uint32_t channel, std::uint32_t userData,
                               std::uint32_t* syncReference, VARIANT_BOOL* begun) override {
    // An invalid device is reported before null pointers are: E_FAIL wins over E_POINTER, and so
    // begun is tested on its own before it is written.
    if (!Device()) {
      if (begun) *begun = plat::VARIANT_FALSE;
      return plat::E_FAIL;
    }
    if (!syncReference || !begun) return plat::E_POINTER;
    // The reference is written only when a synchroniser was made.
    std::uint32_t made = 0;
    // The bridge writes into a local variable, so the caller's reference is untouched unless the
    // call gave S_OK and a reference other than 0.
    const HRESULT hr = m_bridge.BeginSynchronization(category, channel, userData, &made, begun);
    if (hr == plat::S_OK && made != 0) {
      *syncReference = made;
      const std::lock_guard<std::mutex> hold(m_syncLock);
      // Recorded so that the destructor can end it if the client does not.
      m_running.insert(made);
    }
    return hr;
  }
  HRESULT ResumeSynchronization(std::uint32_t action, std::uint32_t syncReference, VARIANT_BOOL* resumed) override {
    if (!Device()) return plat::E_FAIL;
    return m_bridge.ResumeSynchronization(action, syncReference, resumed);
  }
  HRESULT EndSynchronization(std::uint32_t syncReference) override {
    {
      const std::lock_guard<std::mutex> hold(m_syncLock);
      // Taken off the list before the bridge is called, so the destructor will not end it a second
      // time. Erasing a reference that is not listed does nothing.
      m_running.erase(syncReference);
    }
    return m_bridge.EndSynchronization(syncReference);
  }
  HRESULT ConfigureSynchronization(std::uint32_t flag) override { return m_bridge.ConfigureSynchronization(flag); }

 private:
  // Null for a wrapper without a device and for a device that is no longer valid, so callers need
  // one test for both. The shared pointer alone does not show the second case.
  CCacheDevice* Device() const { return m_device && m_device->IsValid() ? m_device.get() : nullptr; }
  // The cache returns plain pointers; ShareObject turns one into shared ownership so the new
  // wrapper can keep the item beyond this call. If none can be had the answer is E_FAIL and the
  // caller's pointer stays null. Callers have already checked the device through Device.
  HRESULT WrapItem(CObjectItem* item, IMultimediaObjectRepository** object) {
    std::shared_ptr<CObjectItem> shared = m_device->ShareObject(item);
    if (!shared) return plat::E_FAIL;
    return HandOut(new CMultimediaObjectRepository(m_device, std::move(shared)), object);
  }
  template <class Action>
  HRESULT Do(Action action) {
    CCacheDevice* device = Device();
    if (!device) return plat::E_FAIL;
    action(*device);
    return plat::S_OK;
  }
  template <class Getter>
  HRESULT Text(BSTR* out, Getter getter) {
    if (!out) return plat::E_POINTER;
    *out = nullptr;
    CCacheDevice* device = Device();
    return device ? PutCacheText(out, getter(*device)) : plat::E_FAIL;
  }
  template <class Getter>
  HRESULT Bool(VARIANT_BOOL* out, Getter getter) {
    if (!out) return plat::E_POINTER;
    *out = plat::VARIANT_FALSE;
    CCacheDevice* device = Device();
    if (!device) return plat::E_FAIL;
    *out = CacheBool(getter(*device));
    return plat::S_OK;
  }

  // The root wrapper (its lease on the cache, its stream) goes last.
  plat::ComPtr<CRootRepository> m_root;
  std::shared_ptr<CCacheDevice> m_device;
  // Was given plain pointers to the device and to the root's stream. Members are destroyed in
  // reverse order, so being declared after m_root and m_device it goes before either of them.
  CSyncEventBridge m_bridge;
  std::mutex m_syncLock;
  // References of synchronisations begun here and not yet ended; read and changed under
  // m_syncLock.
  std::set<std::uint32_t> m_running;
};

// --- access point -----------------------------------------------------------------

class CCacheServeurAP final : public CacheServerObject<ICacheServeurAP> {
 public:
  CCacheServeurAP() : CacheServerObject(kIidCacheServeurAPEvents, true) {}
  // Lets the root go while this object's lease still stands. If this was the last reference, the
  // root wrapper's lease takes the count from 2 to 1, and the access point's own then takes it
  // from 1 to 0, which ends the cache.
  ~CCacheServeurAP() override { m_root.Reset(); }

  HRESULT OpenRoot(BSTR rootPath, BSTR configFileName, IRootRepository** root, std::uint32_t* rootRef) override {
    if (!root || !rootRef) return plat::E_POINTER;
    *root = nullptr;
    ICacheRoot* active = CCacheManager::Instance()->GetActiveRoot();
    if (!active) return plat::E_FAIL;
    // Name and folder are set before the wrapper is made. The wrapper takes the same active root,
    // so the client receives a root that already points at the chosen place.
    active->put_ConfigFileName(CacheUtf8(configFileName));
    active->put_RootRepository(CacheUtf8(rootPath));
    plat::ComPtr<IRootRepository> made = WrapActiveCacheRoot();
    if (!made) return plat::E_OUTOFMEMORY;
    // Two references are wanted: the copy in m_root serves later GetRoot calls, and Detach gives
    // the other to the client. Opening again replaces the one kept here, while a client's earlier
    // reference is unaffected. The counter is raised before use, so the first reference number is
    // 1 and the second 2.
    m_root = made;
    *root = made.Detach();
    *rootRef = ++m_nextRootRef;
    return plat::S_OK;
  }
  HRESULT CreateRoot(BSTR rootPath, BSTR configFileName, BSTR tempRelPath, VARIANT_BOOL* created) override {
    if (!created) return plat::E_POINTER;
    *created = plat::VARIANT_FALSE;
    const std::string folder = CacheUtf8(rootPath), file = CacheUtf8(configFileName), temp = CacheUtf8(tempRelPath);
    // Missing texts are answered with S_OK and created false, without a call to the cache manager.
    if (folder.empty() || file.empty() || temp.empty()) return plat::S_OK;
    *created = CacheBool(CCacheManager::Instance()->CreateRoot(folder, file, temp));
    return plat::S_OK;
  }
  // The answer is VARIANT_FALSE in every case; the call starts nothing.
  HRESULT InitComm(VARIANT_BOOL* value) override { return PutCacheValue(value, plat::VARIANT_FALSE); }
  // Drops the access point's own reference only. A client that still holds the root, or a device
  // repository made from it, keeps the wrapper alive, and its lease keeps the cache running.
  HRESULT CloseRoot(std::uint32_t) override {
    m_root.Reset();
    return plat::S_OK;
  }
  HRESULT GetRoot(std::uint32_t, IRootRepository** root) override {
    // Copying the smart pointer adds a reference and Detach leaves it to the client, so m_root
    // keeps its own. With no root open the client gets null.
    if (!root) return plat::E_POINTER;
    *root = plat::ComPtr<IRootRepository>(m_root).Detach();
    return plat::S_OK;
  }

 private:
  CacheLease m_lease;
  plat::ComPtr<IRootRepository> m_root;
  std::uint32_t m_nextRootRef = 0;
};

// --- class factories ----------------------------------------------------------------

class CCacheServerFactory final : public plat::IClassFactory {
 public:
  // One factory object stands for one class; the class identifier kept here decides what
  // CreateInstance makes.
  explicit CCacheServerFactory(const plat::CLSID& clsid) : m_clsid(clsid) {}
  HRESULT QueryInterface(const plat::IID& iid, void** out) override {
    if (!out) return plat::E_POINTER;
    if (iid == plat::IUnknown::kIid || iid == plat::IClassFactory::kIid) {
      *out = static_cast<plat::IClassFactory*>(this);
      // No AddRef here, because the factory's counts are fixed numbers and change nothing.
      return plat::S_OK;
    }
    *out = nullptr;
    return plat::E_NOINTERFACE;
  }
  // The factories live as long as the library and are not deleted by their count, so AddRef and
  // Release answer constants. Because they do not count as live objects, a client that holds
  // nothing but a factory uses LockServer to keep the library loaded.
  std::uint32_t AddRef() override { return 2; }  // static objects
  std::uint32_t Release() override { return 1; }
  HRESULT CreateInstance(plat::IUnknown* outer, const plat::IID& iid, void** out) override {
    if (!out) return plat::E_POINTER;
    *out = nullptr;
    // Aggregation, where an outer object lends its IUnknown, is refused: the wrappers answer
    // IUnknown with their own pointer.
    if (outer) return kNoAggregation;
    return CreateCacheServerObject(m_clsid, iid, out);
  }
  HRESULT LockServer(bool lock) override {
    g_serverLocks += lock ? 1 : -1;
    return plat::S_OK;
  }

 private:
  plat::CLSID m_clsid;
};

// The order has to match kCacheServerClasses entry by entry, since CacheServerClassFactory finds
// the index in that table and uses it here. A new class needs an entry at the same place in both
// and a branch in CreateCacheServerObject.
CCacheServerFactory g_cacheServerFactories[] = {
    CCacheServerFactory(kClsidCacheServeurAP),         CCacheServerFactory(kClsidRootRepository),
    CCacheServerFactory(kClsidDeviceRepository),       CCacheServerFactory(kClsidMultimediaObjectRepository),
    CCacheServerFactory(kClsidImageObjectProperties),  CCacheServerFactory(kClsidSoundObjectProperties),
    CCacheServerFactory(kClsidVideoObjectProperties),
};

// Balances the reference a new object starts with. When the interface is found the count goes from
// 1 to 2 and back to 1, the caller's. When it is not, the count goes from 1 to 0 and the object
// deletes itself, so nothing is left over.
template <class Object>
HRESULT QueryMade(Object* made, const plat::IID& iid, void** out) {
  const HRESULT hr = made->QueryInterface(iid, out);
  made->Release();
  return hr;
}

// Stands after CDeviceRepository because it creates one, which needs the complete class. The new
// wrapper is given a pointer to this root wrapper, so the stream used by its bridge stays in
// being. The callers have set a null device and a false beforehand, and these remain when the
// device cannot be shared.
HRESULT CRootRepository::Wrap(ICacheDevice* found, IDeviceRepository** device, VARIANT_BOOL* valid) {
  std::shared_ptr<CCacheDevice> shared = m_root->ShareDevice(found);
  if (!shared) return plat::E_FAIL;
  *device = new CDeviceRepository(std::move(shared), plat::ComPtr<CRootRepository>(this));
  *valid = plat::VARIANT_TRUE;
  return plat::S_OK;
}


// --- late-bound call tables ---------------------------------------------------------

constexpr std::uint16_t kCallMethod = plat::DISPATCH_METHOD;
constexpr std::uint16_t kCallGet = plat::DISPATCH_PROPERTYGET;
constexpr std::uint16_t kCallPut = plat::DISPATCH_PROPERTYPUT;

template <auto Method, class Object>
constexpr CacheInvoker<Object> Row(plat::DISPID id, std::uint16_t flags) {
  return CacheInvoke<Object, Method>(id, flags);
}

using AP = ICacheServeurAP;
// OpenRoot, identifier 1, hands back two values, which one late-bound result cannot carry. Its row
// has no call but is still listed, so Invoke answers E_NOTIMPL and not that the member is unknown.
constexpr CacheInvoker<AP> kAccessPointCalls[] = {
    CacheVtableOnly<AP>(1),
    Row<&AP::CreateRoot, AP>(2, kCallMethod),
    Row<&AP::InitComm, AP>(3, kCallMethod),
    Row<&AP::CloseRoot, AP>(4, kCallMethod),
    Row<&AP::GetRoot, AP>(5, kCallMethod),
};
using RR = IRootRepository;
// Argument counts follow from the signatures: NewDevice has seven parameters, the last being the
// result, so Invoke expects six arguments. Rows 6 to 8 are the three device lookups, which return
// a device and a flag and so have no late-bound call.
constexpr CacheInvoker<RR> kRootCalls[] = {
    Row<&RR::get_ConfigFilePath, RR>(1, kCallGet), Row<&RR::put_ConfigFilePath, RR>(1, kCallPut),
    Row<&RR::LoadConfig, RR>(2, kCallMethod),      Row<&RR::UpdateConfig, RR>(3, kCallMethod),
    Row<&RR::NewDevice, RR>(4, kCallMethod),       Row<&RR::GetDeviceCount, RR>(5, kCallMethod),
    CacheVtableOnly<RR>(6),                        CacheVtableOnly<RR>(7),
    CacheVtableOnly<RR>(8),                        Row<&RR::get_ProtocolVersion, RR>(9, kCallGet),
    Row<&RR::get_RootRepository, RR>(10, kCallGet), Row<&RR::put_RootRepository, RR>(10, kCallPut),
    Row<&RR::get_TempFullPath, RR>(11, kCallGet),  Row<&RR::IsValidObject, RR>(12, kCallMethod),
    Row<&RR::GetStreamName, RR>(20, kCallMethod),  Row<&RR::RemoveDevice, RR>(21, kCallMethod),
};
using DR = IDeviceRepository;
// Rows 33 and 36 are GetLastSyncDate and BeginSynchronization. A late-bound client can therefore
// resume or end a synchronisation by its reference but cannot begin one. PutLastSyncDate, 34,
// takes two arguments, category and date.
constexpr CacheInvoker<DR> kDeviceCalls[] = {
    Row<&DR::get_IMEI, DR>(1, kCallGet),
    Row<&DR::put_IMEI, DR>(1, kCallPut),
    Row<&DR::get_Manufacturer, DR>(2, kCallGet),
    Row<&DR::put_Manufacturer, DR>(2, kCallPut),
    Row<&DR::get_PhoneName, DR>(3, kCallGet),
    Row<&DR::put_PhoneName, DR>(3, kCallPut),
    Row<&DR::get_ScreenName, DR>(4, kCallGet),
    Row<&DR::put_ScreenName, DR>(4, kCallPut),
    Row<&DR::get_Repository, DR>(5, kCallGet),
    Row<&DR::put_Repository, DR>(5, kCallPut),
    Row<&DR::get_RepositoryFullPath, DR>(6, kCallGet),
    Row<&DR::get_ConfigFileName, DR>(7, kCallGet),
    Row<&DR::put_ConfigFileName, DR>(7, kCallPut),
    Row<&DR::LoadConfig, DR>(10, kCallMethod),
    Row<&DR::UpdateConfig, DR>(11, kCallMethod),
    Row<&DR::AddMultimediaObject, DR>(20, kCallMethod),
    Row<&DR::RemoveMultimediaObject, DR>(21, kCallMethod),
    Row<&DR::GetObjectByOID, DR>(23, kCallMethod),
    Row<&DR::GetObjectsCount, DR>(24, kCallMethod),
    Row<&DR::GetObjectAt, DR>(25, kCallMethod),
    Row<&DR::GetCategories, DR>(31, kCallMethod),
    Row<&DR::IsCategorySupported, DR>(32, kCallMethod),
    CacheVtableOnly<DR>(33),
    Row<&DR::PutLastSyncDate, DR>(34, kCallMethod),
    Row<&DR::IsValidObject, DR>(35, kCallMethod),
    CacheVtableOnly<DR>(36),
    Row<&DR::ResumeSynchronization, DR>(37, kCallMethod),
    Row<&DR::EndSynchronization, DR>(38, kCallMethod),
    Row<&DR::ConfigureSynchronization, DR>(39, kCallMethod),
};
using OR = IMultimediaObjectRepository;
// Rows are tried in order, and one bit in common between the row's kind and the call's is enough.
// A call of 3 flagged as both method and property get thus finds get_ScreenName, while a property
// put of 3 passes over that row and takes the setter with its one argument.
constexpr CacheInvoker<OR> kObjectCalls[] = {
    Row<&OR::get_ObjectID, OR>(1, kCallGet),
    Row<&OR::put_ObjectID, OR>(1, kCallPut),
    Row<&OR::get_Category, OR>(2, kCallGet),
    Row<&OR::put_Category, OR>(2, kCallPut),
    Row<&OR::get_ScreenName, OR>(3, kCallGet),
    Row<&OR::put_ScreenName, OR>(3, kCallPut),
    Row<&OR::get_OriginalFileName, OR>(4, kCallGet),
    Row<&OR::put_OriginalFileName, OR>(4, kCallPut),
    Row<&OR::get_OriginalFileFullPath, OR>(5, kCallGet),
    Row<&OR::get_WorkFileName, OR>(6, kCallGet),
    Row<&OR::put_WorkFileName, OR>(6, kCallPut),
    Row<&OR::get_WorkFileFullPath, OR>(7, kCallGet),
    Row<&OR::get_TransferedFileName, OR>(8, kCallGet),
    Row<&OR::put_TransferedFileName, OR>(8, kCallPut),
    Row<&OR::get_TransferedFileFullPath, OR>(9, kCallGet),
    Row<&OR::get_TransferedPreviewFileName, OR>(10, kCallGet),
    Row<&OR::put_TransferedPreviewFileName, OR>(10, kCallPut),
    Row<&OR::get_TransferedPreviewFileFullPath, OR>(11, kCallGet),
    Row<&OR::get_FileExtension, OR>(12, kCallGet),
    Row<&OR::put_FileExtension, OR>(12, kCallPut),
    Row<&OR::get_FileSize, OR>(13, kCallGet),
    Row<&OR::put_FileSize, OR>(13, kCallPut),
    Row<&OR::get_CacheState, OR>(14, kCallGet),
    Row<&OR::put_CacheState, OR>(14, kCallPut),
    Row<&OR::get_SyncState, OR>(16, kCallGet),
    Row<&OR::put_SyncState, OR>(16, kCallPut),
    Row<&OR::GetImageProperties, OR>(17, kCallMethod),
    Row<&OR::IsImageProperties, OR>(18, kCallMethod),
    Row<&OR::SetModified, OR>(19, kCallMethod),
    Row<&OR::UnsetModified, OR>(20, kCallMethod),
    Row<&OR::SetToDelete, OR>(21, kCallMethod),
    Row<&OR::UnsetToDelete, OR>(22, kCallMethod),
    Row<&OR::IsSoundProperties, OR>(23, kCallMethod),
    Row<&OR::GetSoundProperties, OR>(24, kCallMethod),
    Row<&OR::get_ScreenNameWithExt, OR>(25, kCallGet),
    Row<&OR::ChangeScreenName, OR>(26, kCallMethod),
    Row<&OR::IsVideoProperties, OR>(27, kCallMethod),
    Row<&OR::GetVideoProperties, OR>(28, kCallMethod),
    Row<&OR::get_IsConvertible, OR>(29, kCallGet),
    Row<&OR::put_IsConvertible, OR>(29, kCallPut),
    Row<&OR::get_MediaType, OR>(30, kCallGet),
    Row<&OR::put_MediaType, OR>(30, kCallPut),
    Row<&OR::get_IsVideo, OR>(31, kCallGet),
    Row<&OR::put_IsVideo, OR>(31, kCallPut),
    Row<&OR::get_AudioSubType, OR>(32, kCallGet),
    Row<&OR::put_AudioSubType, OR>(32, kCallPut),
};
using IP = IImageObjectProperties;
// SetImageOffset has no pointer at the end, so both its parameters are inputs and it expects two
// arguments. IsExtraInfos has nothing but its result and expects none.
constexpr CacheInvoker<IP> kImageCalls[] = {
    Row<&IP::get_ImageOffsetX, IP>(1, kCallGet),        Row<&IP::get_ImageOffsetY, IP>(2, kCallGet),
    Row<&IP::SetImageOffset, IP>(3, kCallMethod),       Row<&IP::get_ZoomFactor, IP>(4, kCallGet),
    Row<&IP::put_ZoomFactor, IP>(4, kCallPut),          Row<&IP::get_SelectionPosX, IP>(5, kCallGet),
    Row<&IP::get_SelectionPosY, IP>(6, kCallGet),       Row<&IP::SetSelectionPos, IP>(7, kCallMethod),
    Row<&IP::get_SelectionSizeWidth, IP>(8, kCallGet),  Row<&IP::get_SelectionSizeHeight, IP>(9, kCallGet),
    Row<&IP::SetSelectionSize, IP>(10, kCallMethod),    Row<&IP::IsExtraInfos, IP>(11, kCallMethod),
    Row<&IP::EnableExtraInfos, IP>(12, kCallMethod),    Row<&IP::DisableExtraInfos, IP>(13, kCallMethod),
};
using RP = IRangeObjectProperties;
// Typed on the shared base, so this one table serves sound and video objects. The virtual call
// then finds the right class.
constexpr CacheInvoker<RP> kRangeCalls[] = {
    Row<&RP::get_SelectionStartPos, RP>(1, kCallGet), Row<&RP::put_SelectionStartPos, RP>(1, kCallPut),
    Row<&RP::get_SelectionEndPos, RP>(2, kCallGet),   Row<&RP::put_SelectionEndPos, RP>(2, kCallPut),
    Row<&RP::IsExtraInfos, RP>(11, kCallMethod),      Row<&RP::EnableExtraInfos, RP>(12, kCallMethod),
    Row<&RP::DisableExtraInfos, RP>(13, kCallMethod), Row<&RP::get_TrackLength, RP>(14, kCallGet),
    Row<&RP::put_TrackLength, RP>(14, kCallPut),
};

std::span<const CacheInvoker<ICacheServeurAP>> CacheInvokersFor(ICacheServeurAP*) { return kAccessPointCalls; }
std::span<const CacheInvoker<IRootRepository>> CacheInvokersFor(IRootRepository*) { return kRootCalls; }
std::span<const CacheInvoker<IDeviceRepository>> CacheInvokersFor(IDeviceRepository*) { return kDeviceCalls; }
std::span<const CacheInvoker<IMultimediaObjectRepository>> CacheInvokersFor(IMultimediaObjectRepository*) {
  return kObjectCalls;
}
std::span<const CacheInvoker<IImageObjectProperties>> CacheInvokersFor(IImageObjectProperties*) { return kImageCalls; }
// Chosen for sound and video wrappers through the conversion of their pointers to the base.
std::span<const CacheInvoker<IRangeObjectProperties>> CacheInvokersFor(IRangeObjectProperties*) { return kRangeCalls; }

}  // namespace

// Adopt takes over the reference the new object starts with, without adding another. The pointer
// is not null even when there is no active root; the wrapper then answers E_FAIL where a root is
// needed, and IsValidObject tells the client.
plat::ComPtr<IRootRepository> WrapActiveCacheRoot() {
  return plat::ComPtr<IRootRepository>::Adopt(new CRootRepository());
}

std::uint32_t CacheServerLiveObjects() { return g_serverObjects.load(); }
// DllCanUnloadNow compares this with zero, so locks and unlocks have to be paired for the library
// to become free to unload.
std::uint32_t CacheServerLocks() { return static_cast<std::uint32_t>(g_serverLocks.load()); }

// Makes one object for a class factory. Only the access point and the root come ready for use; a
// device, item or properties object made here wraps nothing and answers E_FAIL to calls that need
// it, as the working ones are handed out by their parents.
HRESULT CreateCacheServerObject(const plat::CLSID& clsid, const plat::IID& iid, void** out) {
  if (!out) return plat::E_POINTER;
  *out = nullptr;
  // The object is made before the interface identifier is looked at, so a request for an interface
  // it lacks still builds one, which QueryMade then destroys.
  if (clsid == kClsidCacheServeurAP) return QueryMade(new CCacheServeurAP(), iid, out);
  if (clsid == kClsidRootRepository) return QueryMade(new CRootRepository(), iid, out);
  if (clsid == kClsidDeviceRepository) return QueryMade(new CDeviceRepository(), iid, out);
  if (clsid == kClsidMultimediaObjectRepository) return QueryMade(new CMultimediaObjectRepository(), iid, out);
  if (clsid == kClsidImageObjectProperties) return QueryMade(new CImageObjectProperties(), iid, out);
  if (clsid == kClsidSoundObjectProperties) return QueryMade(NewSoundProperties(), iid, out);
  if (clsid == kClsidVideoObjectProperties) return QueryMade(NewVideoProperties(), iid, out);
  return kClassNotAvailable;
}

// Returns a pointer to a static factory, which the caller does not own or delete. Null means the
// class is not one of this server's.
plat::IClassFactory* CacheServerClassFactory(const plat::CLSID& clsid) {
  for (std::size_t i = 0; i < kCacheServerClasses.size(); ++i) {
    if (kCacheServerClasses[i].clsid == clsid) return &g_cacheServerFactories[i];
  }
  return nullptr;
}

}  // namespace kvcache
