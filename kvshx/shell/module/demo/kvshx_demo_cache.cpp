// kvshx_demo_cache: puts a demonstration phone and its objects into the
// media cache, as a synchronisation would have left them, so that the
// explorer shows something on a fresh machine (scripts/run.sh kvshx).
//
//   kvshx_demo_cache <cache root folder> <IMEI> <screen name> <category>:<name.ext>...
//   kvshx_demo_cache --pictures <folder>
//
// The second form draws the interface pictures the installation puts in
// its picture folder (InterfaceArt.h), for a machine without the
// installer's files.
//
// The root (CacheRoot.xml, temporary folder "temp") is made when it is
// missing; a phone of that IMEI already there is left as it is. Exit code
// 0 on success, 1 when the cache refused something, 2 for a bad command line.
#include <cstdio>
#include <filesystem>
#include <string>

#include "cache/kvcachl/Cache.h"
#include "cache/kvcachl/CacheManager.h"
#include "cache/kvcachl/ICacheDevice.h"
#include "cache/kvcachl/ICacheRoot.h"
#include "cache/kvcachl/ObjectItem.h"
#include "kvshx/shell/InterfaceArt.h"

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--pictures") return kvshx::WriteInterfacePictures(argv[2]) ? 0 : 1;
  if (argc < 4) {
    std::fprintf(stderr, "usage: kvshx_demo_cache <root folder> <IMEI> <screen name> <category>:<name.ext>...\n");
    return 2;
  }
  const std::string rootFolder = argv[1];
  const std::string config = (std::filesystem::path(rootFolder) / "CacheRoot.xml").string();
  if (!InitCache()) return 1;
  kvcache::CCacheManager* manager = kvcache::CCacheManager::Instance();
  int code = 0;
  if (!std::filesystem::exists(config) && !manager->CreateRoot(rootFolder, "CacheRoot.xml", "temp\\")) code = 1;
  kvcache::ICacheRoot* root = manager->GetActiveRoot();
  if (code == 0 && root != nullptr) {
    root->put_ConfigFileName(config);
    root->put_RootRepository(rootFolder);
    if (!root->LoadConfig()) code = 1;
  }
  kvcache::ICacheDevice* device = nullptr;
  bool known = false;
  for (std::uint32_t i = 0; code == 0 && i < root->GetDeviceCount(); ++i) {
    kvcache::ICacheDevice* existing = nullptr;
    if (root->GetDeviceAt(i, existing) && existing != nullptr && existing->get_IMEI() == argv[2]) known = true;
  }
  if (code == 0 && !known) {
    if (!root->AddDevice(argv[2], "MARVO", "M09 GPRS", argv[3], 0x0B, device) || device == nullptr) code = 1;
    for (int i = 4; code == 0 && i < argc; ++i) {
      const std::string spec = argv[i];
      const std::size_t colon = spec.find(':'), dot = spec.rfind('.');
      if (colon == std::string::npos || dot == std::string::npos || dot < colon) {
        code = 2;
        break;
      }
      kvcache::CObjectItem* item = nullptr;
      if (!device->AddObject("DEMO" + std::to_string(i - 3), spec.substr(colon + 1, dot - colon - 1), spec.substr(dot),
                             std::uint32_t(std::stoul(spec.substr(0, colon))), 1024u * std::uint32_t(i), 0, item))
        code = 1;
    }
    if (code == 0 && !device->UpdateConfig()) code = 1;
  }
  ExitCache();
  if (code != 0) std::fprintf(stderr, "kvshx_demo_cache: the cache under %s refused the demonstration phone\n", rootFolder.c_str());
  return code;
}
