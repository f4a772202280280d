/*
 * Walks the system device enumerator and copies what it finds into plain records, so that later
 * questions are answered from memory without COM calls. The constructor runs EnumCategories, which
 * keeps the legacy filter category and passes that category's enumerator to EnumFilters; this adds
 * a record per readable filter and, for the ACM wrapper, has ReadMediaTypes copy the formats its
 * output offers. Both lookups search categories_ in order. Running EnumCategories again clears the
 * list first and so invalidates pointers handed out earlier.
 */
#include "kvshx/media/graph/DSSysDevEnum.h"

#include <algorithm>
#include <string>

#include "platform/com/ClassRegistry.h"

namespace kvshx {
namespace {

constexpr std::uint32_t kDevEnumErrorMessage = 10000;  // "Error Method %s / Function %s"
// Together with the terminator this fills 255 of the 256 units of a record's name; a longer name
// is cut.
constexpr std::size_t kKeptNameLength = 254;

void KeepFilterName(char16_t (&target)[256], std::u16string_view name) {
  const std::size_t n = std::min(name.size(), kKeptNameLength);
  std::copy_n(name.data(), n, target);
  target[n] = 0;
}

// Runs the enumerator to its end, releasing each moniker, and rewinds it. Without the Reset the
// caller's own loop would start at the end and find nothing. The count only sizes a reserve, so a
// list that changes in between does no harm.
std::uint32_t CountMonikers(plat::IEnumMoniker* monikers) {
  std::uint32_t n = 0;
  plat::IMoniker* m = nullptr;
  while (monikers->Next(1, &m, nullptr) == plat::S_OK) {
    m->Release();
    ++n;
  }
  (void)monikers->Reset();
  return n;
}

}  // namespace

// EnumCategories runs in the body because it needs log_ and categories_ already constructed. It
// ends a normal walk with S_FALSE, which is a success code, so valid_ becomes true.
CDSSysDevEnum::CDSSysDevEnum(nuvgprs::CLogClient* log) : log_(log) { valid_ = plat::Succeeded(EnumCategories()); }

CDSSysDevEnum::~CDSSysDevEnum() = default;

void CDSSysDevEnum::TraceFailure(const char* method, const char* function, plat::HRESULT hr) {
  nuvgprs::LogTraceResError(log_, 'E', 2, kDevEnumErrorMessage, static_cast<std::uint32_t>(hr), method, function);
}

plat::HRESULT CDSSysDevEnum::EnumCategories() {
  const char* method = "CDSSysDevEnum::EnumCategories";
  categories_.clear();
  plat::ComPtr<plat::ICreateDevEnum> devices;
  plat::HRESULT hr = plat::CreateInstance(plat::CLSID_SystemDeviceEnum, devices);
  if (plat::Failed(hr)) {
    TraceFailure(method, "CoCreateInstance", hr);
    return hr;
  }
  plat::ComPtr<plat::IEnumMoniker> list;
  hr = devices->CreateClassEnumerator(plat::CLSID_ActiveMovieCategories, list.Put(), 0);
  if (plat::Failed(hr)) {
    TraceFailure(method, "ICreateDevEnum::CreateClassEnumerator", hr);
    return hr;
  }
  // An empty category yields S_FALSE and no enumerator. That is a success: the snapshot is valid
  // and has no categories.
  if (!list) return hr;
  categories_.reserve(CountMonikers(list.Get()));
  plat::IMoniker* raw = nullptr;
  plat::HRESULT step = plat::S_OK;
  while ((step = list->Next(1, &raw, nullptr)) == plat::S_OK) {
    // The reference that Next returned is taken over here, so it is released on each way out of
    // the loop body, the early return and the continues included.
    const auto moniker = plat::ComPtr<plat::IMoniker>::Adopt(raw);
    plat::ComPtr<plat::IPropertyBag> bag;
    hr = moniker->BindToStorage(plat::IPropertyBag::kIid, bag.PutVoid());
    if (plat::Failed(hr)) {
      TraceFailure(method, "IMoniker::BindToStorage", hr);
      // A moniker that cannot be bound ends the whole walk and leaves the snapshot invalid, with
      // the categories found so far kept. An unreadable CLSID, below, costs just that one entry.
      return hr;
    }
    std::u16string text;
    hr = bag->Read(u"CLSID", &text);
    if (plat::Failed(hr)) {
      TraceFailure(method, "IPropertyBag:Read", hr);
      continue;
    }
    const auto clsid = plat::GuidFromString(text);
    if (!clsid || *clsid != plat::CLSID_LegacyAmFilterCategory) continue;
    DSFilterRecord& category = categories_.emplace_back();
    category.clsid = *clsid;
    std::u16string name;
    // A category without a readable friendly name is listed under its CLSID text instead.
    KeepFilterName(category.name, plat::Succeeded(bag->Read(u"FriendlyName", &name)) ? name : text);
    plat::ComPtr<plat::IEnumMoniker> filters;
    // Compared with S_OK because an empty category answers S_FALSE, which Succeeded would let
    // through. The result of EnumFilters is dropped: a category stays in the list with whatever
    // filters could be read.
    if (devices->CreateClassEnumerator(*clsid, filters.Put(), 0) == plat::S_OK && filters)
      (void)EnumFilters(filters.Get(), category);
  }
  // step is the code that ended the loop: S_FALSE at the end of the list, or the enumerator's own
  // failure.
  return step == plat::S_FALSE ? plat::S_FALSE : step;
}

// Fills the category from an enumerator standing at its start; what the category held before is
// dropped, even when the enumerator is null. An enumerator with no first moniker gives E_FAIL.
plat::HRESULT CDSSysDevEnum::EnumFilters(plat::IEnumMoniker* filters, DSFilterRecord& category) {
  const char* method = "CDSSysDevEnum::EnumFilters";
  category.filters.clear();
  if (filters == nullptr) return plat::E_POINTER;
  category.filters.reserve(CountMonikers(filters));
  plat::IMoniker* raw = nullptr;
  if (filters->Next(1, &raw, nullptr) != plat::S_OK) return plat::E_FAIL;
  plat::HRESULT hr = plat::S_OK;
  // A continue in this loop jumps to the condition at the bottom, which fetches the next moniker,
  // so a skipped filter does not stall the walk.
  do {
    const auto moniker = plat::ComPtr<plat::IMoniker>::Adopt(raw);
    plat::ComPtr<plat::IPropertyBag> bag;
    hr = moniker->BindToStorage(plat::IPropertyBag::kIid, bag.PutVoid());
    if (plat::Failed(hr)) {
      TraceFailure(method, "IMoniker::BindToStorage", hr);
      continue;
    }
    std::u16string name;
    hr = bag->Read(u"FriendlyName", &name);
    if (plat::Failed(hr)) {
      TraceFailure(method, "IPropertyBag::Read", hr);
      continue;
    }
    std::u16string text;
    hr = bag->Read(u"CLSID", &text);
    if (plat::Failed(hr)) continue;
    const auto clsid = plat::GuidFromString(text);
    if (!clsid) continue;
    DSFilterRecord& filter = category.filters.emplace_back();
    filter.clsid = *clsid;
    KeepFilterName(filter.name, name);
    // Other filters are described from their property bag alone; the wrapper has to be
    // instantiated to learn its formats, so that cost is paid for this CLSID only.
    if (*clsid == plat::CLSID_ACMWrapper) hr = ReadMediaTypes(moniker.Get(), filter);
  } while (filters->Next(1, &raw, nullptr) == plat::S_OK);
  return hr;
}

plat::HRESULT CDSSysDevEnum::ReadMediaTypes(plat::IMoniker* moniker, DSFilterRecord& filter) {
  plat::ComPtr<plat::IBaseFilter> object;
  if (plat::Failed(moniker->BindToObject(plat::IBaseFilter::kIid, object.PutVoid())) || !object) return plat::E_FAIL;
  plat::ComPtr<plat::IEnumPins> pins;
  if (plat::Failed(object->EnumPins(pins.Put())) || !pins) return plat::E_FAIL;
  plat::HRESULT hr = plat::S_OK;
  plat::IPin* raw = nullptr;
  while (pins->Next(1, &raw, nullptr) == plat::S_OK) {
    const auto pin = plat::ComPtr<plat::IPin>::Adopt(raw);
    plat::PinDirection dir{};
    if (plat::Failed(pin->QueryDirection(&dir)) || dir != plat::PINDIR_OUTPUT) continue;
    plat::ComPtr<plat::IAMStreamConfig> config;
    // Only a pin with IAMStreamConfig can list its formats; others are passed over and leave the
    // types gathered so far alone.
    if (plat::Failed(pin.As(config)) || !config) continue;
    std::int32_t count = 0;
    std::int32_t size = 0;
    hr = config->GetNumberOfCapabilities(&count, &size);
    if (plat::Failed(hr)) continue;
    filter.mediaTypes.clear();  // the last such pin's types are kept
    filter.mediaTypes.reserve(static_cast<std::size_t>(std::max(count, 0)));
    // GetStreamCaps writes a block of the size the pin reported into caps, so the pin is asked
    // only when that size equals the audio structure's. Otherwise the list stays empty.
    for (std::int32_t i = 0; i < count && size == static_cast<std::int32_t>(sizeof(plat::AudioStreamConfigCaps)); ++i) {
      plat::MediaType* mt = nullptr;
      plat::AudioStreamConfigCaps caps;
      hr = config->GetStreamCaps(i, &mt, reinterpret_cast<std::uint8_t*>(&caps));
      if (hr != plat::S_OK || mt == nullptr) continue;
      DSMediaTypeRecord& record = filter.mediaTypes.emplace_back();
      record.mediaType = *mt;
      // The record takes no reference on pUnk, so it must not keep the pointer.
      record.mediaType.pUnk = nullptr;
      if (mt->pbFormat != nullptr && mt->cbFormat != 0) record.format.assign(mt->pbFormat, mt->pbFormat + mt->cbFormat);
      // The copied structure still points at the block that DeleteMediaType is about to free, so
      // it is redirected to the record's own bytes, after the assign that allocates them. Moving a
      // record hands over the vector's buffer, so the pointer survives growth of mediaTypes.
      record.mediaType.pbFormat = record.format.empty() ? nullptr : record.format.data();
      record.mediaType.cbFormat = static_cast<std::uint32_t>(record.format.size());
      plat::DeleteMediaType(mt);
    }
  }
  return hr;
}

// The pointer stored in types refers into the snapshot and holds until EnumCategories runs again.
// A registered filter without types sets it to null and returns 0.
std::uint32_t CDSSysDevEnum::GetFilterMediaTypes(const plat::CLSID& clsid, const DSMediaTypeRecord** types) const {
  for (const DSFilterRecord& category : categories_) {
    if (category.clsid == clsid) return 0;
    for (const DSFilterRecord& filter : category.filters) {
      if (filter.clsid != clsid) continue;
      if (types != nullptr) *types = filter.mediaTypes.empty() ? nullptr : filter.mediaTypes.data();
      return static_cast<std::uint32_t>(filter.mediaTypes.size());
    }
  }
  return 0;
}

// A category's own CLSID counts as registered too, although GetFilterMediaTypes answers 0 for it.
bool CDSSysDevEnum::IsFilterRegistered(const plat::CLSID& clsid) const {
  for (const DSFilterRecord& category : categories_) {
    if (category.clsid == clsid) return true;
    for (const DSFilterRecord& filter : category.filters)
      if (filter.clsid == clsid) return true;
  }
  return false;
}

}  // namespace kvshx
