// The cache's readers of its own files on any bytes: the same bytes are
// read as a device file and as a root file. A device file that loads is
// changed, saved and loaded again and must give back the same objects; a
// root file that loads lists only devices whose files loaded.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "cache/kvcachl/CacheDevice.h"
#include "cache/kvcachl/CacheNames.h"
#include "cache/kvcachl/CacheRoot.h"
#include "cache/kvcachl/CacheXml.h"
#include "cache/kvcachl/ObjectItem.h"

namespace {

const std::filesystem::path& CacheFuzzFolder() {
  static const std::filesystem::path folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "kvcachl-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) ::abort();
    std::filesystem::create_directories(std::filesystem::path(pattern) / "dev");
    return std::filesystem::path(pattern);
  }();
  return folder;
}

void WriteCacheFuzzFile(const std::filesystem::path& path, const uint8_t* data, size_t size) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) ::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) ::abort();
  std::fclose(file);
}

std::uint32_t CacheFuzzObjectCount(kvcache::CCacheDevice& device) {
  std::uint32_t total = 0;
  for (std::uint32_t category = 1; category <= 0x40; category <<= 1) {
    std::uint32_t count = 0;
    if (device.GetObjectsCount(category, count)) total += count;
  }
  return total;
}

void FuzzDeviceFile(const uint8_t* data, size_t size) {
  const std::filesystem::path& folder = CacheFuzzFolder();
  WriteCacheFuzzFile(folder / "dev" / "1.dev", data, size);
  kvcache::CCacheRoot root;
  root.put_RootRepository(folder.string());
  auto device = std::make_shared<kvcache::CCacheDevice>();
  device->put_IMEI("1");
  device->put_DeviceRepositoryPath("dev");
  device->put_ConfigFileName("1.dev");
  plat::XmlPtr<plat::XmlDocument> categories;
  if (plat::XmlDocument::Create(categories.Put()) != plat::S_OK) return;
  if (categories->loadBytes("<disp-categories><disp-category value=\"Pictures\"/><disp-category value=\"Sounds\"/>"
                            "<disp-category value=\"Animations\"/></disp-categories>") != plat::S_OK)
    ::abort();
  if (!device->LoadCategories(kvcache::xml::DocumentElementOf(categories.Get()).Get())) ::abort();
  device->put_Parent(&root);
  if (device->LoadConfig()) {
    const std::uint32_t loaded = CacheFuzzObjectCount(*device);
    for (std::uint32_t category : {1u, 2u, 8u}) {
      kvcache::CObjectItem* item = nullptr;
      for (std::uint32_t i = 0; device->GetObjectAt(category, i, item); ++i) {
        item->put_Size(item->get_Size() + 1);
        item->put_ScreenName(item->get_ScreenName() + "~", true);
        kvcache::CPropertiesBase* properties = nullptr;
        if (item->GetProperties(properties)) properties->EnableExtraInfo();
      }
    }
    // What loaded must save, and load again with the same objects (a file
    // declaring UTF-7 once came back unreadable).
    if (!device->UpdateConfig() || !device->LoadConfig()) ::abort();
    if (CacheFuzzObjectCount(*device) != loaded) ::abort();
    kvcache::CObjectItem* first = nullptr;
    if (device->GetObjectAt(1, 0, first) && !device->RemoveObject(first->get_ObjectID(), false)) ::abort();
  }
  device->put_Parent(nullptr);
}

void FuzzRootFile(const uint8_t* data, size_t size) {
  const std::filesystem::path& folder = CacheFuzzFolder();
  WriteCacheFuzzFile(folder / "root.xml", data, size);
  kvcache::CCacheRoot root;
  root.put_RootRepository(folder.string());
  root.put_ConfigFileName((folder / "root.xml").string());
  if (!root.LoadConfig()) return;
  for (std::uint32_t i = 0; i < root.GetDeviceCount(); ++i) {
    kvcache::ICacheDevice* device = nullptr;
    if (!root.GetDeviceAt(i, device) || !device || device->get_Parent() != &root) ::abort();
  }
  // The temporary folder (emptied by its users) stays inside the root.
  const std::string temp = root.get_TempFullPath();
  const std::string base = root.get_RootRepository();
  if (temp.compare(0, base.size(), base) != 0 || !kvcache::names::IsRelativeInside(temp.substr(base.size()))) ::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzDeviceFile(data, size);
  FuzzRootFile(data, size);
  return 0;
}
