#pragma once
// The resources of a program and its libraries: strings, bitmaps and icons by
// numeric id, as LoadString and friends gave them.
//
// Each program and library compiles its resource script in (see
// cmake/NuvResources.cmake: nuv_add_string_table), which defines one static
// ResourceTable: it registers its entries when the program starts or the
// library is loaded, and takes them away again when it is destroyed (a
// library unloaded). Lookups search every registered table.
//
// Ids (and a named resource's type and name) are unique per kind across all
// tables registered at once: a table that
// brings an id already registered (or the same id twice) is refused whole
// with std::invalid_argument naming both tables, and what was registered
// before stays as it was. For the tables compiled into a program this stops
// it at start-up with that message, which is where such a clash belongs.
//
// A missing id is no error here: the lookup says "missing" (std::nullopt)
// and the caller decides, e.g. traces "Can't load resource string %u.".
// Lookups may run on any thread, also while a library registers its table.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/resources/ImageFormat.h"
#include "platform/resources/ResourceScript.h"

namespace plat {

// One compiled-in resource; `data` points at `size` bytes that live as long as
// the table (static storage in generated tables).
struct ResourceEntry {
  ResourceKind kind;
  std::uint32_t id;
  const char* data;
  std::size_t size;
  // A named resource's type and name (kind Named, id 0); null otherwise.
  const char* type = nullptr;
  const char* name = nullptr;
};

class ResourceTable {
 public:
  // `name` shows in error messages ("Dravinsel.strings").
  ResourceTable(std::string name, std::span<const ResourceEntry> entries);
  ~ResourceTable();
  ResourceTable(const ResourceTable&) = delete;
  ResourceTable& operator=(const ResourceTable&) = delete;

  [[nodiscard]] const std::string& name() const { return name_; }

 private:
  std::string name_;
  std::span<const ResourceEntry> entries_;
};

// The UTF-8 text of a string id.
[[nodiscard]] std::optional<std::string> LoadResourceString(std::uint32_t id);

struct ResourceImage {
  ImageFormat format = ImageFormat::Unknown;
  std::string bytes;  // the file's bytes as it was compiled in
};

// A bitmap or icon (kind Bitmap or Icon) by id.
[[nodiscard]] std::optional<ResourceImage> LoadResourceImage(ResourceKind kind, std::uint32_t id);

// The bytes of the resource `name` of the program-defined type `type`
// (FindResource with a named type); both compare without regard to case.
[[nodiscard]] std::optional<std::string> LoadNamedResource(std::string_view type, std::string_view name);

}  // namespace plat
