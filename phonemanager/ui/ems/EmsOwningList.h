#pragma once
// What the three EMS media libraries share: an ordered list that owns its
// items, finds the first of a name, and shows itself to the message codec
// as its library interface (the item's Info(), a copy, for the codec).
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "phonemanager/ui/ems/EmsMediaFiles.h"
#include "phonemanager/ui/ems/EmsResources.h"

namespace dravinsel {

template <class Item, class Library>
class EmsOwningList {
 public:
  EmsOwningList() : codec_(*this) {}
  EmsOwningList(const EmsOwningList&) = delete;
  EmsOwningList& operator=(const EmsOwningList&) = delete;

  [[nodiscard]] int GetCount() const { return static_cast<int>(items_.size()); }
  [[nodiscard]] Item* GetAt(int index) const {
    if (index < 0 || index >= GetCount()) return nullptr;
    return items_[static_cast<std::size_t>(index)].get();
  }
  void RemoveAll() { items_.clear(); }
  // The first item with exactly that name (case included), or null.
  [[nodiscard]] Item* FindByName(std::string_view name) const {
    return FindFirst([name](const Item& item) { return item.GetName() == name; });
  }
  [[nodiscard]] const Library& Codec() const { return codec_; }

 protected:
  ~EmsOwningList() = default;

  Item* Append(std::unique_ptr<Item> item) {
    items_.push_back(std::move(item));
    return items_.back().get();
  }
  template <class Pred>
  [[nodiscard]] Item* FindFirst(Pred pred) const {
    for (const auto& item : items_) {
      if (pred(*item)) return item.get();
    }
    return nullptr;
  }
  // The resources in their order, then the folder's "<prefix>*<extension>"
  // files named after their titles; what fails to load is left out.
  void LoadResourcesAndFiles(std::span<const EmsTextResource> resources, const std::filesystem::path& folder,
                             std::string_view prefix, std::string_view extension) {
    for (const EmsTextResource& resource : resources) {
      auto item = std::make_unique<Item>();
      if (item->LoadFromResource(resource.id)) Append(std::move(item));
    }
    for (const auto& file : ListEmsMediaFiles(folder, prefix, extension)) {
      auto item = std::make_unique<Item>();
      if (item->LoadFromFile(file, file.stem().string())) Append(std::move(item));
    }
  }

 private:
  class CodecView final : public Library {
   public:
    explicit CodecView(const EmsOwningList& list) : list_(list) {}
    auto FindByName(std::string_view name) const -> decltype(std::declval<Library>().FindByName(name)) override {
      const Item* item = list_.FindByName(name);
      if (item == nullptr) return std::nullopt;
      return item->Info();
    }

   private:
    const EmsOwningList& list_;
  };

  std::vector<std::unique_ptr<Item>> items_;
  CodecView codec_;
};

}  // namespace dravinsel
