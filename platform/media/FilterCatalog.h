#pragma once
// The filters installed in this process: what the system device enumerator
// lists (by category, with each entry's property bag) and what the graph
// manager's intelligent connection may add to a graph.
//
// The catalogue starts with the system's filters of this area (file source,
// WAV splitter, audio compression wrapper, audio renderer, file writer,
// video renderer). A test narrows or replaces it for a scope with
// ScopedFilterCatalog: the system enumerator and the graph then see only
// that list. The objects themselves are made through the class registry
// (platform/com/ClassRegistry.h), so an entry whose class is not registered
// is listed but cannot be created.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/Guid.h"

namespace plat {

// How a filter takes part in intelligent connection.
enum class FilterRole { None, Source, Converter, Renderer, Writer };

struct FilterEntry {
  GUID category{};
  CLSID clsid{};
  std::u16string friendlyName;
  // The property bag: "CLSID" (the identifier's text) and "FriendlyName"
  // come from the fields above unless `properties` gives them; a value set to
  // nullopt leaves the name out of the bag.
  std::map<std::u16string, std::optional<std::u16string>> properties;
  std::uint32_t merit = 0;
  FilterRole role = FilterRole::None;
  // Major types its input pin takes (converters and renderers).
  std::vector<GUID> inputMajorTypes;
};

// A category the enumerator lists in the category of categories.
struct FilterCategoryEntry {
  CLSID clsid{};
  std::u16string friendlyName;
  // As FilterEntry::properties.
  std::map<std::u16string, std::optional<std::u16string>> properties;
};

struct FilterCatalogContents {
  std::vector<FilterCategoryEntry> categories;
  std::vector<FilterEntry> filters;
};

// A copy of the catalogue as it is now.
[[nodiscard]] FilterCatalogContents CurrentFilterCatalog();
// The system's own catalogue (what a process starts with).
[[nodiscard]] FilterCatalogContents SystemFilterCatalog();

class ScopedFilterCatalog {
 public:
  explicit ScopedFilterCatalog(FilterCatalogContents contents);
  ~ScopedFilterCatalog();
  ScopedFilterCatalog(const ScopedFilterCatalog&) = delete;
  ScopedFilterCatalog& operator=(const ScopedFilterCatalog&) = delete;

 private:
  FilterCatalogContents previous_;
};

}  // namespace plat
