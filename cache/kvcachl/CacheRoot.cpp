/*
 * Keeps the list of phones of one cache, both as an XML document and as device objects. The
 * document is what gets saved. Each entry that is loaded becomes a device in m_devices, or in
 * m_unloadable when its file or its paths can't be used, except that a repeated IMEI is skipped.
 * Lookups see m_devices alone, while adding and removing also deal with the unloadable ones.
 * Changes to entries stay in memory until UpdateConfig writes the root file, so the root folder
 * and the config file name must be set first. LoadConfig also repairs a damaged list from its copy
 * or from the phones' folders.
 */
#include "cache/kvcachl/CacheRoot.h"

#include <algorithm>
#include <set>
#include <filesystem>
#include <system_error>

#include "cache/kvcachl/CacheNames.h"
#include "cache/kvcachl/CacheTrace.h"
#include "cache/kvcachl/CacheXml.h"
#include "cache/kvcachl/CommonDefs.h"
#include "commserver/frameworklib/Directory.h"
#include "commserver/frameworklib/TextUtils.h"
#include "platform/files/Confinement.h"
#include "platform/files/FileOperations.h"
#include "platform/files/PathNames.h"

namespace kvcache {

const std::string CCacheRoot::TAG_V1_EL_ROOT("root");
const std::string CCacheRoot::TAG_V1_ATT_TEMP_RELPATH("temp-relpath");
// Ends in a separator, as the temporary path does after loading; the folder comparisons below rely
// on that.
const std::string CCacheRoot::VAL_V1_DEFAULT_TEMP_RELPATH("temp\\");

namespace {

const char* const kRootDevice = "device";
const char* const kRootImei = "imei";
const char* const kRootModel = "model";
const char* const kRootManufacturer = "manufacturer";
const char* const kRootConfigFile = "config-file";
const char* const kRootRepositoryPath = "repository-path";
const char* const kRootScreenName = "screen-name";
const char* const kRootDispCategories = "disp-categories";
const char* const kRootDispCategory = "disp-category";
const char* const kRootCategoryValue = "value";
// The root file a root folder starts from when nothing of its own is left.
const char* const kEmptyRootText = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<root protocol-ver=\"0.1\" temp-relpath=\"temp\\\"/>";
// The categories a phone found again without any object is given.
constexpr std::uint32_t kEveryCategory = 0x7F;

}  // namespace

CCacheRoot::CCacheRoot() {
  if (plat::XmlDocument::Create(m_document.Put()) != plat::S_OK) {
    m_document.Reset();
    // The object still exists without XML; loading, saving and adding then return false instead of
    // using a missing document.
    m_xmlUnavailable = true;
  }
}

// Devices may outlive the root through shared references, so they are invalidated here, before the
// root they point to is gone.
CCacheRoot::~CCacheRoot() { DeleteDevices(); }

void CCacheRoot::put_RootRepository(const std::string& folder) {
  m_rootRepository = folder;
  System::Text::CTextUtils::AddBackskash(m_rootRepository);
}

plat::XmlPtr<plat::XmlNode> CCacheRoot::GetDocumentElement() const { return xml::DocumentElementOf(m_document.Get()); }

plat::XmlPtr<plat::XmlNode> CCacheRoot::FindDeviceElement(const std::string& imei) const {
  const auto root = GetDocumentElement();
  if (!root) return {};
  return xml::FirstChildWith(root.Get(), kRootDevice, kRootImei, imei);
}

// The document is asked as well as the two lists: an entry there blocks the IMEI even when no
// device object stands for it, as with a repeated entry that was skipped at load.
bool CCacheRoot::IsImeiKnown(const std::string& imei) const {
  const auto same = [&imei](const std::shared_ptr<CCacheDevice>& d) { return d->get_IMEI() == imei; };
  return std::any_of(m_devices.begin(), m_devices.end(), same) ||
         std::any_of(m_unloadable.begin(), m_unloadable.end(), same) || FindDeviceElement(imei);
}

// Builds the phone in stages: checks, folder with an empty device file, entry in the document,
// device in the list, save. Each stage needs the one before it. The returned pointer belongs to
// the root; use ShareDevice to keep the device beyond its removal.
bool CCacheRoot::AddDevice(const std::string& imei, const std::string& manufacturer, const std::string& model,
                           const std::string& screenName, std::uint32_t categories, ICacheDevice*& device) {
  device = nullptr;
  // Refused before anything is made. A phone without any category is refused too, since categories
  // is a mask and 0 selects none.
  if (imei.empty() || manufacturer.empty() || model.empty() || screenName.empty() || categories == 0) {
    CacheLogError("CCacheRoot::AddDevice - Fail - IMEI %s, Man %s, ScName %s, Cats %X", imei.c_str(),
                  manufacturer.c_str(), screenName.c_str(), categories);
    return false;
  }
  if (!names::IsAcceptedImei(imei)) {
    CacheLogError("CCacheRoot::AddDevice - Fail - IMEI refused (%zu bytes; only 0-9, A-Z, a-z and -)", imei.size());
    return false;
  }
  if (m_rootRepository.empty() || m_xmlUnavailable) {
    CacheLogError("CCacheRoot::AddDevice - Fail - no root folder or no XML");
    return false;
  }
  ICacheDevice* existing = nullptr;
  // A phone that is already loaded is not an error worth a trace here: the call returns false and
  // device stays null.
  if (GetDeviceByIMEI(imei, existing)) return false;
  // The phone comes back while its old device file cannot be read: that
  // file is set aside and the phone starts afresh, so the user can go on.
  SetAsideUnloadable(imei);
  if (IsImeiKnown(imei)) {
    CacheLogWarning("CCacheRoot::AddDevice - IMEI %s has an entry already", imei.c_str());
    return false;
  }
  auto made = std::make_shared<CCacheDevice>();
  made->put_IMEI(imei);
  made->put_Manufacturer(manufacturer);
  made->put_Model(model);
  made->put_ScreenName(screenName);
  // The folder name is a generated key rather than the IMEI, so a phone that comes back does not
  // land in the folder it had before.
  made->put_DeviceRepositoryPath(System::Text::CTextUtils::GenerateUniqueKey() + "\\");
  if (!made->CreateDevRepV1(m_rootRepository + made->get_DeviceRepositoryPath())) return false;
  made->put_Parent(this);
  // The entry is added before the device joins the list, so a failure here leaves no device in
  // m_devices without an entry.
  if (!AddDeviceEntry(made.get(), categories)) {
    made->Invalidate();
    return false;
  }
  m_devices.push_back(made);
  (void)made->LoadConfig();
  device = made.get();
  // The device is already listed and handed out at this point, so false with a non-null device
  // means that only the save failed.
  return UpdateConfig();
}

// Fills a detached element first and hangs it below the document's root as the very last step.
// When an attribute can't be written, the method returns early and the document keeps its old
// content. Nothing is saved here; the callers do that.
bool CCacheRoot::AddDeviceEntry(CCacheDevice* device, std::uint32_t categories) {
  const auto root = GetDocumentElement();
  if (!root || !device) return false;
  plat::XmlDocument* document = m_document.Get();
  auto element = xml::NewElement(document, kRootDevice);
  auto dispCategories = xml::NewElement(document, kRootDispCategories);
  if (!element || !dispCategories) return false;
  const bool written = xml::AddAttribute(document, element.Get(), kRootImei, device->get_IMEI()) &&
                       xml::AddAttribute(document, element.Get(), kRootModel, device->get_Model()) &&
                       xml::AddAttribute(document, element.Get(), kRootManufacturer, device->get_Manufacturer()) &&
                       xml::AddAttribute(document, element.Get(), kRootConfigFile, device->get_ConfigFileName()) &&
                       xml::AddAttribute(document, element.Get(), kRootRepositoryPath,
                                           device->get_DeviceRepositoryPath()) &&
                       xml::AddAttribute(document, element.Get(), kRootScreenName, device->get_ScreenName());
  if (!written) return false;
  (void)device->CreateCategories(document, dispCategories.Get(), categories);
  return xml::AppendChild(element.Get(), dispCategories.Get()) && xml::AppendChild(root.Get(), element.Get());
}

// Clears the way for AddDevice to start a phone afresh: the unreadable device file is renamed, its
// folder moved, its entries removed and the device dropped from m_unloadable. Does nothing when
// the IMEI is not among the unloadable ones.
void CCacheRoot::SetAsideUnloadable(const std::string& imei) {
  const auto found = std::find_if(m_unloadable.begin(), m_unloadable.end(),
                                  [&imei](const auto& d) { return d->get_IMEI() == imei; });
  if (found == m_unloadable.end()) return;
  // A copy of the shared pointer, because the device is still needed after its place in the list
  // has been erased.
  const std::shared_ptr<CCacheDevice> device = *found;
  // Only a device file inside the root folder is touched; an entry naming
  // a place outside it only loses its entry.
  if (names::IsRelativeInside(device->get_DeviceRepositoryPath()) && names::IsPlainFileName(device->get_ConfigFileName())) {
    const std::filesystem::path file =
        xml::FileSystemPath(m_rootRepository + device->get_DeviceRepositoryPath() + device->get_ConfigFileName());
    std::error_code error;
    // The error_code form reports a failed check as "not there" instead of throwing.
    if (std::filesystem::exists(file, error)) {
      const std::filesystem::path aside = xml::SetFileAside(file);
      if (aside.empty())
        CacheLogWarning("CCacheRoot::AddDevice - the unreadable device file %s could not be set aside",
                        file.string().c_str());
      else
        CacheLogWarning("CCacheRoot::AddDevice - the unreadable device file %s is set aside as %s",
                        file.string().c_str(), aside.filename().string().c_str());
    }
    SetAsideDeviceFolder(*device);
  }
  // Loops because a damaged list may hold the same IMEI twice. One entry left behind would make
  // IsImeiKnown true, and AddDevice would refuse the phone.
  while (RemoveDeviceEntry(imei)) {
  }
  m_unloadable.erase(found);
  device->Invalidate();
}

void CCacheRoot::SetAsideDeviceFolder(const CCacheDevice& device) {
  // The phone starts afresh in a folder of its own: its old folder, with
  // the files its unreadable list named, goes where the user is told to
  // look, never left unlisted beside the new one.
  const std::string relative = plat::ToSlashes(device.get_DeviceRepositoryPath());
  const std::string temp = plat::ToSlashes(m_tempRelativePath);
  const std::string setAside = plat::ToSlashes(names::kSetAsideFolder);
  // Folders in the temporary or the set-aside area stay where they are. An empty temporary path
  // would be a prefix of every folder and stop each move, but LoadDeviceList replaces an empty one
  // by the default.
  if (relative.empty() || relative.starts_with(temp) || relative.starts_with(setAside)) return;
  const std::filesystem::path folder = xml::FileSystemPath(m_rootRepository + device.get_DeviceRepositoryPath());
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) return;
  // IMEI "123" with the key "K" gives "set-aside\123-K". The key keeps a second setting aside of
  // the same phone from meeting the first one's folder.
  const std::string place =
      names::kSetAsideFolder + device.get_IMEI() + "-" + System::Text::CTextUtils::GenerateUniqueKey();
  const std::filesystem::path aside = xml::FileSystemPath(m_rootRepository + place);
  // Starts as the old place and changes only when the rename succeeds, so the trace and the notice
  // name the folder where the files really are.
  std::filesystem::path told = folder;
  if (plat::MakeFolders(aside.parent_path())) {
    std::filesystem::rename(folder, aside, error);
    if (!error) told = aside;
  }
  CacheLogWarning("CCacheRoot::AddDevice - the folder of the unreadable device file of %s is now %s",
                  device.get_IMEI().c_str(), told.string().c_str());
  (void)names::WriteSetAsideNotice(xml::FileSystemPath(m_rootRepository + place + ".notice"), device.get_IMEI(),
                                   device.get_ScreenName(), told);
}

// Removes one phone by its screen name, saves the list, and deletes the folder last. When a loaded
// and an unloadable phone share the name, the loaded one is taken. A name that fits no phone still
// saves and returns the result of that save.
bool CCacheRoot::RemoveDevice(const std::string& screenName) {
  std::string folder;
  // Guards the deletion below: without a removed entry no folder is touched.
  bool removedEntry = false;
  const auto found = std::find_if(m_devices.begin(), m_devices.end(), [&screenName](const auto& d) {
    return d->get_ScreenName() == screenName;
  });
  const auto unloadable = std::find_if(m_unloadable.begin(), m_unloadable.end(), [&screenName](const auto& d) {
    return d->get_ScreenName() == screenName;
  });
  if (found == m_devices.end() && unloadable != m_unloadable.end()) {
    // A phone whose device file cannot be read is removed as any other:
    // its entry and, when it lies below the root folder, its folder.
    const std::shared_ptr<CCacheDevice> device = *unloadable;
    while (RemoveDeviceEntry(device->get_IMEI())) removedEntry = true;
    // The path is read before the device is dropped, since the deletion further down needs it.
    folder = device->get_DeviceRepositoryPath();
    m_unloadable.erase(unloadable);
    device->Invalidate();
  } else if (found != m_devices.end()) {
    // Keeps the device alive past the erase, which may release the last other reference.
    const std::shared_ptr<CCacheDevice> device = *found;
    // The folder goes only with the device's entry: a device still listed
    // keeps its files.
    if (RemoveDeviceEntry(device->get_IMEI())) {
      folder = device->get_DeviceRepositoryPath();
      removedEntry = true;
      m_devices.erase(found);
      device->Invalidate();
    }
  }
  // The save comes before the deletion. The other way round, a failed save would leave a root file
  // that lists a phone whose folder is gone.
  const bool saved = UpdateConfig();
  if (saved && removedEntry) {
    // The stored path ends in a separator, so "abc\" becomes "abc/" and then "abc" before it is
    // checked against the root folder.
    std::string relative = plat::ToSlashes(folder);
    while (!relative.empty() && relative.back() == '/') relative.pop_back();
    // An unloadable phone may be one whose entry names a place outside the root folder. Its entry
    // goes all the same, but the folder is deleted only when it is confirmed to lie below the
    // root.
    const plat::ConfinedPath inside = plat::ConfineToFolder(xml::FileSystemPath(m_rootRepository), relative);
    if (!inside) {
      CacheLogWarning("CCacheRoot::RemoveDevice - folder \"%s\" is not below the root folder (%s), kept",
                      folder.c_str(), inside.reason.c_str());
    } else {
      (void)System::IO::FDirectory::Delete(inside.path.string().c_str(), true);
    }
  }
  return saved;
}

bool CCacheRoot::GetDeviceAt(std::uint32_t index, ICacheDevice*& device) {
  // An index out of range leaves device untouched, unlike the two lookups below, which set it to
  // null first.
  if (index >= m_devices.size()) return false;
  device = m_devices[index].get();
  return device != nullptr;
}

// Searches loaded devices only, so a phone whose device file did not load is reported as not
// found. The pointer stays owned by the root.
bool CCacheRoot::GetDeviceByIMEI(const std::string& imei, ICacheDevice*& device) {
  device = nullptr;
  for (const auto& d : m_devices) {
    if (d->get_IMEI() == imei) {
      device = d.get();
      return true;
    }
  }
  return false;
}

bool CCacheRoot::GetDeviceByScreenName(const std::string& name, ICacheDevice*& device) {
  device = nullptr;
  for (const auto& d : m_devices) {
    // The first match in list order wins; nothing here requires screen names to differ.
    if (d->get_ScreenName() == name) {
      device = d.get();
      return true;
    }
  }
  return false;
}

// Turns a plain pointer into an owning one by comparing addresses. The argument is not
// dereferenced, so a pointer to a device the root gave up just yields null.
std::shared_ptr<CCacheDevice> CCacheRoot::ShareDevice(ICacheDevice* device) const {
  for (const auto& d : m_devices) {
    if (d.get() == device) return d;
  }
  return {};
}

// Reads into a separate document and swaps it in only once it has a root element of the right
// protocol, so a false result leaves the present list and devices as they were. Afterwards the
// devices are rebuilt, and a list that was recovered is written again.
bool CCacheRoot::LoadConfig() {
  if (m_xmlUnavailable || m_configFileName.empty()) return false;
  plat::XmlPtr<plat::XmlDocument> loaded;
  if (plat::XmlDocument::Create(loaded.Put()) != plat::S_OK) return false;
  const std::filesystem::path file = xml::FileSystemPath(m_configFileName);
  std::string reason;
  xml::LoadedFrom from = xml::LoadRecovering(loaded.Get(), file, kRootDevice, reason);
  // A salvaged document counts only if its root element and protocol version survived; otherwise
  // it is treated as if nothing had been read.
  if (from == xml::LoadedFrom::Salvaged) {
    // A file cut inside its first element keeps no list worth the name.
    std::string salvagedVersion;
    const auto salvagedRoot = xml::DocumentElementOf(loaded.Get());
    if (!xml::IsElementNamed(salvagedRoot.Get(), TAG_V1_EL_ROOT) ||
        !xml::ReadAttribute(salvagedRoot.Get(), CCacheDevice::TAG_V1_ATT_PROTOCOL_VER.c_str(), salvagedVersion) ||
        salvagedVersion != CCacheDevice::VAL_V1_PROTOCOL_VER)
      from = xml::LoadedFrom::Nothing;
  }
  // With nothing left, an empty root is loaded in its place, provided the root folder exists to be
  // searched. That text carries version "0.1", so it passes the version check below.
  if (from != xml::LoadedFrom::File) {
    CacheLogError("CCacheRoot::LoadConfig - %s not loaded: %s", m_configFileName.c_str(), reason.c_str());
    std::error_code ec;
    // Nothing of the list is left: the phones are found again from their
    // folders below the root folder.
    if (from == xml::LoadedFrom::Nothing &&
        (m_rootRepository.empty() || !std::filesystem::is_directory(xml::FileSystemPath(m_rootRepository), ec) ||
         loaded->loadBytes(kEmptyRootText) != plat::S_OK))
      return false;
  }
  const auto root = xml::DocumentElementOf(loaded.Get());
  if (!root) return false;
  std::string version;
  // A missing attribute is refused like a wrong one, because version starts empty and "" is not
  // "0.1".
  xml::ReadAttribute(root.Get(), CCacheDevice::TAG_V1_ATT_PROTOCOL_VER.c_str(), version);
  if (version != CCacheDevice::VAL_V1_PROTOCOL_VER) {
    CacheLogError("CCacheRoot::LoadConfig - %s has protocol version %s", m_configFileName.c_str(), version.c_str());
    return false;
  }
  m_document = std::move(loaded);
  // The old devices go before the new ones are read: the check for repeated IMEIs looks in these
  // lists and would otherwise skip every phone that was loaded before.
  DeleteDevices();
  const bool listed = LoadDeviceList(root.Get());
  if (from == xml::LoadedFrom::File && !xml::FirstChildNamed(root.Get(), kRootDevice)) {
    // A root that lists no phone while phones' folders lie below it was
    // made afresh (its file lost, or set aside for another version): the
    // phones are listed again rather than offered as new beside their
    // own folders.
    const std::size_t before = m_devices.size() + m_unloadable.size();
    AddUnlistedDeviceFolders();
    // Saves only if the search found something, so an empty cache without phones' folders is not
    // written on each load.
    if (m_devices.size() + m_unloadable.size() != before) {
      CacheLogWarning("CCacheRoot::LoadConfig - %s listed no phone: %zu found again in their folders",
                      m_configFileName.c_str(), m_devices.size() + m_unloadable.size() - before);
      (void)UpdateConfig();
    }
  }
  if (from != xml::LoadedFrom::File) {
    CacheLogWarning("CCacheRoot::LoadConfig - %s %s", m_configFileName.c_str(),
                    from == xml::LoadedFrom::LastCopy   ? "read from its copy"
                    : from == xml::LoadedFrom::Salvaged ? "read as far as it is whole"
                                                        : "rebuilt from the phones' folders");
    // The copy is a complete list and is taken as it stands. A salvaged or rebuilt list may lack
    // phones, so their folders are searched.
    if (from != xml::LoadedFrom::LastCopy) AddUnlistedDeviceFolders();
    std::error_code ec;
    // The damaged file is moved away first, so that the save that follows does not write over it.
    if (std::filesystem::exists(file, ec) && xml::SetFileAside(file).empty())
      CacheLogWarning("CCacheRoot::LoadConfig - the damaged %s could not be set aside", file.string().c_str());
    (void)UpdateConfig();
  }
  return listed;
}

// Finds phones again from the folders directly below the root folder. A folder counts when no
// entry names it, it is neither the temporary nor the set-aside folder, and it holds a device file
// with an acceptable IMEI. Each one found gets an entry in the document and a device in one of the
// two lists; saving is left to LoadConfig.
void CCacheRoot::AddUnlistedDeviceFolders() {
  const auto root = GetDocumentElement();
  if (!root) return;
  std::set<std::string> known;
  for (const auto& child : xml::ElementChildren(root.Get())) {
    std::string path;
    if (xml::IsElementNamed(child.Get(), kRootDevice) && xml::ReadAttribute(child.Get(), kRootRepositoryPath, path))
      known.insert(plat::ToSlashes(path));
  }
  std::error_code ec;
  // If the root folder can't be opened, the error_code form gives an empty range and the loop does
  // nothing.
  for (const auto& folder : std::filesystem::directory_iterator(xml::FileSystemPath(m_rootRepository), ec)) {
    std::error_code kind;
    if (!folder.is_directory(kind)) continue;
    const std::string name = folder.path().filename().string();
    // Folder names carry no separator, so one is added to match the stored paths: an entry "abc\"
    // is known as "abc/", and the folder "abc" is compared as "abc/".
    if (known.count(name + "/") != 0 || plat::ToSlashes(m_tempRelativePath) == name + "/" ||
        plat::ToSlashes(names::kSetAsideFolder) == name + "/")
      continue;
    // A phone's folder holds "<IMEI>.dev" (or only its copy, when the
    // device file itself was lost).
    std::string imei;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path(), kind)) {
      std::string file = entry.path().filename().string();
      // Dropping the 5 characters of ".last" turns "123.dev.last" into "123.dev"; dropping the 4
      // of ".dev" then leaves the IMEI "123".
      if (file.ends_with(".dev.last")) file.resize(file.size() - 5);
      if (file.ends_with(".dev") && names::IsAcceptedImei(file.substr(0, file.size() - 4))) {
        imei = file.substr(0, file.size() - 4);
        break;
      }
    }
    // A second folder with an IMEI that is already listed is left alone, since two entries of one
    // IMEI would compete.
    if (imei.empty() || IsImeiKnown(imei)) continue;
    // Its categories are those of the objects it lists (every category
    // when it lists none); names and bookkeeping were in the lost entry:
    // the name is the IMEI until the user renames it, and the phone is
    // listed again in full at the next synchronisation.
    std::uint32_t categories = 0;
    plat::XmlPtr<plat::XmlDocument> list;
    std::string reason;
    // This document serves just to collect the categories; the device reads its file again in its
    // own LoadConfig.
    if (plat::XmlDocument::Create(list.Put()) == plat::S_OK &&
        xml::LoadRecovering(list.Get(), folder.path() / (imei + ".dev"), "object", reason) != xml::LoadedFrom::Nothing) {
      for (const auto& object : xml::ElementChildren(xml::DocumentElementOf(list.Get()).Get())) {
        std::string text;
        std::uint32_t category = 0;
        // Categories are bits, so they are joined: objects of 0x01 and 0x04 give 0x05. A category
        // text that CatXML2ID does not know adds nothing.
        if (xml::ReadAttribute(object.Get(), "category", text) && CCommonDefs::CatXML2ID(text, category))
          categories |= category;
      }
    }
    if (categories == 0) categories = kEveryCategory;
    auto device = std::make_shared<CCacheDevice>();
    device->put_IMEI(imei);
    device->put_ScreenName(imei);
    device->put_DeviceRepositoryPath(name + "\\");
    device->put_ConfigFileName(imei + ".dev");
    // Without an entry the phone would vanish from the saved list, so a folder whose entry can't
    // be added is passed over.
    if (!AddDeviceEntry(device.get(), categories)) continue;
    CacheLogWarning("CCacheRoot::LoadConfig - the phone %s found again in its folder %s", imei.c_str(), name.c_str());
    device->put_Parent(this);
    if (device->LoadConfig()) {
      m_devices.push_back(std::move(device));
    } else {
      device->Invalidate();
      // Its entry stays in the document, so the phone can still be removed, or set aside when it
      // is added again.
      m_unloadable.push_back(std::move(device));
    }
  }
}

bool CCacheRoot::LoadDeviceList(plat::XmlNode* element) {
  xml::ReadAttribute(element, CCacheDevice::TAG_V1_ATT_PROTOCOL_VER.c_str(), m_protocolVersion);
  xml::ReadAttribute(element, TAG_V1_ATT_TEMP_RELPATH.c_str(), m_tempRelativePath);
  System::Text::CTextUtils::AddBackskash(m_tempRelativePath);
  // An empty path fails this test as well, so the default also covers a root file without a usable
  // temp-relpath.
  if (!names::IsRelativeInside(m_tempRelativePath)) {
    // The temporary folder is emptied by its users: it must never be the
    // root folder (which holds the root file) or lie outside it.
    CacheLogWarning("CCacheRoot::LoadDeviceList - temp-relpath \"%s\" refused, %s used", m_tempRelativePath.c_str(),
                    VAL_V1_DEFAULT_TEMP_RELPATH.c_str());
    m_tempRelativePath = VAL_V1_DEFAULT_TEMP_RELPATH;
  }
  for (const auto& child : xml::ElementChildren(element)) LoadDeviceElement(child.Get());
  return true;
}

// Turns one entry into a device and sorts it into m_devices or m_unloadable. Children with another
// name are ignored.
void CCacheRoot::LoadDeviceElement(plat::XmlNode* element) {
  if (!xml::IsElementNamed(element, kRootDevice)) return;
  auto device = std::make_shared<CCacheDevice>();
  std::string text;
  if (xml::ReadAttribute(element, kRootImei, text)) device->put_IMEI(text);
  if (xml::ReadAttribute(element, kRootManufacturer, text)) device->put_Manufacturer(text);
  if (xml::ReadAttribute(element, kRootModel, text)) device->put_Model(text);
  if (xml::ReadAttribute(element, kRootRepositoryPath, text)) device->put_DeviceRepositoryPath(text);
  if (xml::ReadAttribute(element, kRootScreenName, text)) device->put_ScreenName(text);
  if (xml::ReadAttribute(element, kRootConfigFile, text)) device->put_ConfigFileName(text);
  for (const auto& child : xml::ElementChildren(element)) {
    if (xml::IsElementNamed(child.Get(), kRootDispCategories)) (void)device->LoadCategories(child.Get());
  }
  const std::string imei = device->get_IMEI();
  const auto same = [&imei](const std::shared_ptr<CCacheDevice>& d) { return d->get_IMEI() == imei; };
  // The first entry of an IMEI wins. Both lists are searched, so a first entry that did not load
  // still blocks a later one.
  if (std::any_of(m_devices.begin(), m_devices.end(), same) ||
      std::any_of(m_unloadable.begin(), m_unloadable.end(), same)) {
    CacheLogWarning("CCacheRoot::LoadDeviceElement - second entry of IMEI %s skipped", imei.c_str());
    return;
  }
  // Tested before LoadConfig, so that no device file outside the root folder is opened.
  if (!names::IsRelativeInside(device->get_DeviceRepositoryPath()) ||
      !names::IsPlainFileName(device->get_ConfigFileName())) {
    CacheLogWarning("CCacheRoot::LoadDeviceElement - IMEI %s: folder \"%s\" or device file \"%s\" is outside the "
                    "root folder, not loaded",
                    imei.c_str(), device->get_DeviceRepositoryPath().c_str(), device->get_ConfigFileName().c_str());
    device->Invalidate();
    // Keeping the device here keeps its IMEI taken and lets RemoveDevice find it by its screen
    // name.
    m_unloadable.push_back(std::move(device));
    return;
  }
  device->put_Parent(this);
  if (device->LoadConfig()) {
    m_devices.push_back(std::move(device));
    return;
  }
  CacheLogWarning("CCacheRoot::LoadDeviceElement - device file of IMEI %s did not load, kept aside", imei.c_str());
  device->Invalidate();
  m_unloadable.push_back(std::move(device));
}

void CCacheRoot::DeleteDevices() {
  // Clearing the lists alone would not be enough: a device that someone shares lives on and must
  // learn that the root gave it up.
  for (const auto& d : m_devices) d->Invalidate();
  for (const auto& d : m_unloadable) d->Invalidate();
  m_devices.clear();
  m_unloadable.clear();
}

// Writes the whole document, so it also saves changes made earlier through the attribute methods.
bool CCacheRoot::UpdateConfig() {
  if (m_configFileName.empty() || m_xmlUnavailable || !m_document) return false;
  return xml::SaveWithCopy(m_document.Get(), xml::FileSystemPath(m_configFileName));
}

// Changes the document in memory only; the new value reaches the disk with the next UpdateConfig.
// False when no entry has this IMEI.
bool CCacheRoot::UpdateDeviceAttribute(const std::string& imei, const std::string& attribute,
                                       const std::string& value) {
  if (m_xmlUnavailable) return false;
  const auto element = FindDeviceElement(imei);
  return element && xml::WriteAttribute(m_document.Get(), element.Get(), attribute.c_str(), value);
}

// Goes from the phone's entry through its category lists to the first category whose "value"
// equals the given text. Like UpdateDeviceAttribute it does not save, and it adds no category that
// is missing.
bool CCacheRoot::UpdateDeviceCategoryAttribute(const std::string& imei, const std::string& category,
                                               const std::string& attribute, const std::string& value) {
  if (m_xmlUnavailable) return false;
  const auto device = FindDeviceElement(imei);
  if (!device) return false;
  for (const auto& list : xml::ElementChildren(device.Get())) {
    if (!xml::IsElementNamed(list.Get(), kRootDispCategories)) continue;
    const auto entry = xml::FirstChildWith(list.Get(), kRootDispCategory, kRootCategoryValue, category);
    if (entry) return xml::WriteAttribute(m_document.Get(), entry.Get(), attribute.c_str(), value);
  }
  return false;
}

// Removes the first entry with this IMEI and returns false when there is none, which is what ends
// the callers' loops over repeated entries. The root file is unchanged until UpdateConfig.
bool CCacheRoot::RemoveDeviceEntry(const std::string& imei) {
  if (m_xmlUnavailable) return false;
  const auto root = GetDocumentElement();
  const auto element = FindDeviceElement(imei);
  return element && xml::RemoveChild(root.Get(), element.Get());
}

}  // namespace kvcache
