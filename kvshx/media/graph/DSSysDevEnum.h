#pragma once
// CDSSysDevEnum: a snapshot, taken once at construction, of the media
// filters installed in the process: the filters category's CLSIDs and
// friendly names and, for the audio compression wrapper, the PCM formats
// its output offers. The application context makes one and hands it to the
// media probe and converter, which ask it whether a filter they need is
// installed and which formats the wrapper can produce.
//
// Only the DirectShow filters category is kept; the other categories of the
// category of categories are passed over. Names keep at most 254
// characters. Failures are traced as message 10000 and reported through
// valid() and through the empty or partial lists; callers treat a filter
// that is not in the snapshot as not installed. Built and read on one
// thread; no lock.
#include <cstdint>
#include <memory>
#include <vector>

#include "connect/app/tracelog/LogClient.h"
#include "platform/media/MediaInterfaces.h"

namespace kvshx {

// Moved, never copied: the type's format pointer points into its own block.
struct DSMediaTypeRecord {
  DSMediaTypeRecord() = default;
  DSMediaTypeRecord(DSMediaTypeRecord&&) noexcept = default;
  DSMediaTypeRecord& operator=(DSMediaTypeRecord&&) noexcept = default;
  DSMediaTypeRecord(const DSMediaTypeRecord&) = delete;
  DSMediaTypeRecord& operator=(const DSMediaTypeRecord&) = delete;

  plat::MediaType mediaType{};  // its format pointer points at `format`; no interface pointer
  std::vector<std::uint8_t> format;
};

// A category or a filter: its CLSID and friendly name, and its children
// (a category's filters; the wrapper's media types).
struct DSFilterRecord {
  plat::CLSID clsid{};
  char16_t name[256] = {};
  std::vector<DSFilterRecord> filters;
  std::vector<DSMediaTypeRecord> mediaTypes;
};

// What the media type managers ask of the installed filters; the snapshot
// below answers it, tests may answer it with chosen filters.
class IFilterSnapshot {
 public:
  virtual ~IFilterSnapshot() = default;
  [[nodiscard]] virtual bool IsFilterRegistered(const plat::CLSID& clsid) const = 0;
  virtual std::uint32_t GetFilterMediaTypes(const plat::CLSID& clsid, const DSMediaTypeRecord** types) const = 0;
};

class CDSSysDevEnum : public IFilterSnapshot {
 public:
  explicit CDSSysDevEnum(nuvgprs::CLogClient* log);
  ~CDSSysDevEnum() override;
  CDSSysDevEnum(const CDSSysDevEnum&) = delete;
  CDSSysDevEnum& operator=(const CDSSysDevEnum&) = delete;

  plat::HRESULT EnumCategories();
  plat::HRESULT EnumFilters(plat::IEnumMoniker* filters, DSFilterRecord& category);
  // The media types of the first filter record with that CLSID (0 and `types`
  // untouched when a category carries it or nothing does).
  std::uint32_t GetFilterMediaTypes(const plat::CLSID& clsid, const DSMediaTypeRecord** types) const override;
  [[nodiscard]] bool IsFilterRegistered(const plat::CLSID& clsid) const override;

  [[nodiscard]] bool valid() const { return valid_; }
  [[nodiscard]] const std::vector<DSFilterRecord>& categories() const { return categories_; }

 private:
  plat::HRESULT ReadMediaTypes(plat::IMoniker* moniker, DSFilterRecord& filter);
  void TraceFailure(const char* method, const char* function, plat::HRESULT hr);

  bool valid_ = false;
  std::vector<DSFilterRecord> categories_;
  nuvgprs::CLogClient* log_;
};

}  // namespace kvshx
