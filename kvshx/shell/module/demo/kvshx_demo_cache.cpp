// kvshx_demo_cache: puts a demonstration phone and its objects into the
// media cache, as a synchronisation would have left them, so that the
// explorer shows something on a fresh machine (scripts/run.sh kvshx).
//
//   kvshx_demo_cache <cache root folder> <IMEI> <screen name> <category>:<name.ext>...
//   kvshx_demo_cache --from-phone <scenario> <cache root folder> <screen name>
//   kvshx_demo_cache --pictures <folder>
//
// The --from-phone form puts in the phone of a phone simulator scenario
// (testing/phonesim) exactly as a first synchronisation of all its
// categories leaves it: each of its pictures, sounds and videos under the
// phone's own id, name and type, downloaded and synchronised, its files
// holding the phone's bytes; the next synchronisation finds nothing to do.
//
// Pictures and WAV sounds get working and transfer files of our own
// drawing (a landscape, a tone); other objects none.
//
// The second form draws the interface pictures the installation puts in
// its picture folder (InterfaceArt.h), for a machine without the
// installer's files.
//
// The root (CacheRoot.xml, temporary folder "temp") is made when it is
// missing; a phone of that IMEI already there is left as it is. Exit code
// 0 on success, 1 when the cache refused something, 2 for a bad command line.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <filesystem>
#include <optional>
#include <string>

#include "cache/kvcachl/Cache.h"
#include "cache/kvcachl/CacheManager.h"
#include "cache/kvcachl/CommonDefs.h"
#include "cache/kvcachl/ICacheDevice.h"
#include "cache/kvcachl/ICacheRoot.h"
#include "cache/kvcachl/ObjectItem.h"
#include "kvshx/shell/InterfaceArt.h"
#include "platform/clock/Clock.h"
#include "platform/clock/SystemTime.h"
#include "platform/files/PathNames.h"
#include "platform/image/Bitmap.h"
#include "platform/image/Encoders.h"
#include "testing/phonesim/PhoneScenario.h"

namespace {

// A landscape of our own drawing for a demonstration picture: a sky, a sea
// and a sun whose place follows `seed`, 320 × 240.
std::unique_ptr<plat::Bitmap> DemoPicture(int seed) {
  auto picture = plat::Bitmap::Create(320, 240, plat::PixelFormat::Argb32);
  if (!picture) return nullptr;
  const int sunX = 60 + (seed * 70) % 200, sunY = 60 + (seed * 23) % 50;
  for (std::uint32_t y = 0; y < 240; ++y)
    for (std::uint32_t x = 0; x < 320; ++x) {
      std::uint32_t r = 0, g = 0, b = 0;
      if (y < 150) {  // the sky, lighter towards the horizon
        r = 70 + y, g = 130 + y / 2, b = 220;
      } else {  // the sea, darker towards the shore
        r = 20, g = 90 - (y - 150) / 3, b = 160 - (y - 150) / 2;
      }
      const int dx = int(x) - sunX, dy = int(y) - sunY;
      if (dx * dx + dy * dy < 26 * 26) r = 255, g = 210, b = 60;
      picture->SetPixelArgb(x, y, 0xFF000000u | r << 16 | g << 8 | b);
    }
  return picture;
}

void PutLe(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(char((value >> (8 * i)) & 0xFF));
}

// Three seconds of a 440 Hz tone as 8 kHz 16-bit mono PCM.
std::string DemoSound() {
  constexpr std::uint32_t rate = 8000, samples = 3 * rate;
  std::string wav = "RIFF";
  PutLe(wav, 36 + samples * 2, 4);
  wav += "WAVEfmt ";
  PutLe(wav, 16, 4);
  PutLe(wav, 1, 2);
  PutLe(wav, 1, 2);
  PutLe(wav, rate, 4);
  PutLe(wav, rate * 2, 4);
  PutLe(wav, 2, 2);
  PutLe(wav, 16, 2);
  wav += "data";
  PutLe(wav, samples * 2, 4);
  for (std::uint32_t i = 0; i < samples; ++i)
    PutLe(wav, std::uint32_t(std::int16_t(8000.0 * std::sin(2.0 * 3.14159265358979 * 440.0 * i / rate))) & 0xFFFF, 2);
  return wav;
}

// The object's working and transfer files, for the types drawn here
// (pictures and WAV sounds); others keep none, as an object not yet read
// from the phone.
bool WriteDemoFiles(const kvcache::CObjectItem& item, const std::string& extension, int seed) {
  const std::filesystem::path folder = plat::ToSlashes(item.get_RepositoryFullPath());
  std::string ext = extension;
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  const std::pair<const char*, const char*> pictures[] = {
      {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"}, {".png", "image/png"}, {".gif", "image/gif"}, {".bmp", "image/bmp"}};
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  for (const auto& [type, mime] : pictures) {
    if (ext != type) continue;
    const std::unique_ptr<plat::Bitmap> picture = DemoPicture(seed);
    if (!picture) return false;
    for (const std::string& name : {item.get_WorkFileName(), item.get_TransferedFileName()})
      if (plat::SaveToFile(*picture, folder / name, mime) != plat::ImageStatus::Ok) return false;
    return true;
  }
  if (ext == ".wav") {
    const std::string sound = DemoSound();
    for (const std::string& name : {item.get_WorkFileName(), item.get_TransferedFileName()}) {
      std::ofstream out(folder / name, std::ios::binary);
      out.write(sound.data(), std::streamsize(sound.size()));
      if (!out) return false;
    }
  }
  return true;
}

// The root under `rootFolder` (CacheRoot.xml, temporary folder "temp"),
// made when it is missing, loaded; null when the cache refused it.
kvcache::ICacheRoot* OpenDemoRoot(const std::string& rootFolder) {
  const std::string config = (std::filesystem::path(rootFolder) / "CacheRoot.xml").string();
  kvcache::CCacheManager* manager = kvcache::CCacheManager::Instance();
  if (!std::filesystem::exists(config) && !manager->CreateRoot(rootFolder, "CacheRoot.xml", "temp\\")) return nullptr;
  kvcache::ICacheRoot* root = manager->GetActiveRoot();
  if (root == nullptr) return nullptr;
  root->put_ConfigFileName(config);
  root->put_RootRepository(rootFolder);
  return root->LoadConfig() ? root : nullptr;
}

// The cache's category and extension of a phone object (the maker's
// category and type tag), false for objects the explorer does not show.
bool CacheKindOf(const nuvtest::StoredObject& object, std::uint32_t& category, std::string& extension) {
  static const std::pair<const char*, const char*> kTypes[] = {
      {"FGIF", ".gif"}, {"AGIF", ".gif"}, {"PNG", ".png"}, {"JPEG", ".jpg"}, {"BMP", ".bmp"},  {"WAV", ".wav"},
      {"MIDI", ".mid"}, {"AMR", ".amr"},  {"MP3", ".mp3"}, {"3GPP", ".3gp"}, {"MPG4", ".mp4"},
  };
  // PICTURES, SOUND, ANIMATIONS (ObjectStoreState::kCategories): the
  // categories the explorer's folders synchronise. The phone's PHOTO and
  // RINGTONES lists are never read by them, so a synchronisation leaves
  // no such object in the cache (seeded, the next one archives it).
  switch (object.category) {
    case 0: category = 1; break;
    case 1: category = 2; break;
    case 2: category = 8; break;
    default: return false;
  }
  for (const auto& [tag, ext] : kTypes)
    if (object.format == tag) {
      extension = ext;
      return true;
    }
  return false;
}

// The --from-phone form (see the top of the file).
int SeedFromPhone(const std::string& scenarioFile, const std::string& rootFolder, const std::string& screenName) {
  std::string error;
  const std::optional<nuvtest::PhoneScenario> scenario = nuvtest::PhoneScenario::Load(scenarioFile, &error);
  if (!scenario) {
    std::fprintf(stderr, "kvshx_demo_cache: %s: %s\n", scenarioFile.c_str(), error.c_str());
    return 2;
  }
  const nuvtest::PhoneState& phone = scenario->state;
  if (!InitCache()) return 1;
  kvcache::ICacheRoot* root = OpenDemoRoot(rootFolder);
  int code = root != nullptr ? 0 : 1;
  kvcache::ICacheDevice* device = nullptr;
  if (code == 0 && !root->GetDeviceByIMEI(phone.identity.serialNumber, device)) {
    if (!root->AddDevice(phone.identity.serialNumber, phone.identity.manufacturer, phone.identity.model, screenName,
                         0x0B, device) ||
        device == nullptr)
      code = 1;
    for (const nuvtest::StoredObject& object : phone.objectStore.objects) {
      std::uint32_t category = 0;
      std::string extension;
      if (code != 0 || !CacheKindOf(object, category, extension)) continue;
      kvcache::CObjectItem* item = nullptr;
      if (!device->AddObject(object.id, object.name, extension, category, std::uint32_t(object.data.size()), 0, item) ||
          item == nullptr) {
        code = 1;
        break;
      }
      item->put_CacheState(kvcache::CCommonDefs::CacheState_DL);
      item->put_SyncState(kvcache::CCommonDefs::SyncState_SYNC);
      const std::filesystem::path folder = plat::ToSlashes(item->get_RepositoryFullPath());
      std::error_code ec;
      std::filesystem::create_directories(folder, ec);
      for (const std::string& name :
           {item->get_TransferedFileName(), item->get_OriginalFileName(), item->get_WorkFileName()}) {
        std::ofstream out(folder / name, std::ios::binary);
        out.write(object.data.data(), std::streamsize(object.data.size()));
        if (!out) code = 1;
      }
    }
    // The date each folder's synchronisation records: a folder never
    // synchronised asks the user to synchronise it when it opens.
    const std::int64_t now = plat::FileTimeToUnix(plat::FileTimeNow());
    for (const std::uint32_t folder : {1u, 2u, 8u})
      if (code == 0 && !device->PutLastSyncDate(folder, now)) code = 1;
    // The phone's file, then the root's, which holds the dates.
    if (code == 0 && (!device->UpdateConfig() || !root->UpdateConfig())) code = 1;
  }
  ExitCache();
  if (code != 0) std::fprintf(stderr, "kvshx_demo_cache: the cache under %s refused the phone\n", rootFolder.c_str());
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--pictures") return kvshx::WriteInterfacePictures(argv[2]) ? 0 : 1;
  if (argc == 5 && std::string(argv[1]) == "--from-phone") return SeedFromPhone(argv[2], argv[3], argv[4]);
  if (argc < 4) {
    std::fprintf(stderr, "usage: kvshx_demo_cache <root folder> <IMEI> <screen name> <category>:<name.ext>...\n");
    return 2;
  }
  const std::string rootFolder = argv[1];
  if (!InitCache()) return 1;
  kvcache::ICacheRoot* root = OpenDemoRoot(rootFolder);
  int code = root != nullptr ? 0 : 1;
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
                             std::uint32_t(std::stoul(spec.substr(0, colon))), 1024u * std::uint32_t(i), 0, item) ||
          item == nullptr || !WriteDemoFiles(*item, spec.substr(dot), i))
        code = 1;
    }
    if (code == 0 && !device->UpdateConfig()) code = 1;
  }
  ExitCache();
  if (code != 0) std::fprintf(stderr, "kvshx_demo_cache: the cache under %s refused the demonstration phone\n", rootFolder.c_str());
  return code;
}
