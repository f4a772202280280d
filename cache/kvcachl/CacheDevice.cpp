/*
 * Keeps the object list of one device in two forms that must agree: items grouped by category, and
 * an XML document with an index from object id to element. Loading parses the device file into a
 * fresh document and builds the items from it; adding or removing an object changes both forms,
 * and UpdateConfig then writes the document to disk. Device properties and the sync state of
 * categories are passed to the parent root. Categories must be loaded or created before objects,
 * because an item without a category entry is refused. Without a parent there is no folder, so
 * loading and UpdateConfig fail.
 */
#include "cache/kvcachl/CacheDevice.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>
#include <vector>

#include "cache/kvcachl/CacheNames.h"
#include "cache/kvcachl/CacheTrace.h"
#include "cache/kvcachl/CacheXml.h"
#include "cache/kvcachl/CommonDefs.h"
#include "cache/kvcachl/ICacheRoot.h"
#include "cache/kvcachl/ObjectItem.h"
#include "commserver/frameworklib/Directory.h"
#include "commserver/frameworklib/TextUtils.h"
#include "commserver/frameworklib/XmlUtils.h"
#include "platform/files/FileAttributes.h"
#include "platform/files/FileOperations.h"
#include "platform/text/Unicode.h"

namespace kvcache {

const std::string CCacheDevice::TAG_V1_EL_OBJECT_LIST("object-list");
const std::string CCacheDevice::TAG_V1_ATT_PROTOCOL_VER("protocol-ver");
const std::string CCacheDevice::VAL_V1_PROTOCOL_VER("0.1");

namespace {

// The smallest file LoadConfig accepts: the root element and its version must match the constants
// above. It serves both as a new device's file and as the empty list when nothing could be
// recovered.
constexpr const char* kDeviceFileText =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<object-list protocol-ver=\"0.1\"/>\r\n";
constexpr std::size_t kDeviceMaxPathChars = 259;

const char* const kDispCategory = "disp-category";
const char* const kDispCategories = "disp-categories";
const char* const kCategoryValue = "value";
const char* const kCategorySyncPoint = "sync-point";
const char* const kCategoryLastSyncDate = "last-sync-date";

}  // namespace

// If no XML document can be made the device still exists, but m_xmlUnavailable makes loading,
// saving and changes to object elements answer false.
CCacheDevice::CCacheDevice() {
  if (plat::XmlDocument::Create(m_document.Put()) != plat::S_OK) {
    m_document.Reset();
    m_xmlUnavailable = true;
  }
}

// Items are shared and may outlive the device, so their parent pointers are cleared before the
// entries go.
CCacheDevice::~CCacheDevice() { ClearCategories(true); }

// Cuts the device off from its root. From then on property changes stay in memory, the full path
// is empty, and the calls that need a folder or a root answer false.
void CCacheDevice::Invalidate() {
  m_valid = false;
  m_parent = nullptr;
}

// The root finds the device by its IMEI. The result is dropped, so a property setter keeps its new
// value even if the root did not take it.
void CCacheDevice::UpdateRootAttribute(const std::string& imei, const char* attribute, const std::string& value) {
  if (m_parent) (void)m_parent->UpdateDeviceAttribute(imei, attribute, value);
}

void CCacheDevice::put_IMEI(const std::string& imei) {
  // The root still knows the device by the old IMEI at this point, so the update must look it up
  // by that one and write the new one as the value.
  const std::string before = m_imei;
  m_imei = imei;
  UpdateRootAttribute(before, "imei", imei);
}

void CCacheDevice::put_Manufacturer(const std::string& manufacturer) {
  m_manufacturer = manufacturer;
  UpdateRootAttribute(m_imei, "manufacturer", manufacturer);
}

void CCacheDevice::put_Model(const std::string& model) {
  m_model = model;
  UpdateRootAttribute(m_imei, "model", model);
}

void CCacheDevice::put_ScreenName(const std::string& name) {
  m_screenName = name;
  UpdateRootAttribute(m_imei, "screen-name", name);
}

void CCacheDevice::put_ConfigFileName(const std::string& name) {
  m_configFileName = name;
  UpdateRootAttribute(m_imei, "config-file", name);
}

void CCacheDevice::put_DeviceRepositoryPath(const std::string& path) {
  m_repositoryPath = path;
  // The separator goes on before the path is stored, because the full path and the file names are
  // later built by plain joining of strings.
  System::Text::CTextUtils::AddBackskash(m_repositoryPath);
  UpdateRootAttribute(m_imei, "repository-path", m_repositoryPath);
}

// An empty answer means there is no folder. Returning m_repositoryPath alone would give a relative
// path, and files would then be sought in the current directory.
std::string CCacheDevice::get_DeviceRepositoryFullPath() const {
  if (!m_parent) return {};
  const std::string root = m_parent->get_RootRepository();
  if (root.empty()) return {};
  return root + m_repositoryPath;
}

std::string CCacheDevice::ToString() const {
  return "\nIMEI: " + m_imei + "\nManufacturer: " + m_manufacturer + "\nModel: " + m_model +
         "\nScreenName: " + m_screenName + "\nConfigFileName: " + m_configFileName +
         "\nDeviceRepositoryPath: " + m_repositoryPath + "\n";
}

bool CCacheDevice::IsCategorySupported(std::uint32_t category) const { return m_categories.count(category) != 0; }

// Category ids are combined as bits: entries for 1 and 4 give 5. A device with no categories gives
// 0.
std::uint32_t CCacheDevice::GetCategories() const {
  std::uint32_t all = 0;
  for (const auto& [category, entry] : m_categories) all |= category;
  return all;
}

// The pointer is borrowed from the map and is dead once ClearCategories(true) has run, which
// LoadCategories also does.
CCategoryEntry* CCacheDevice::FindCategory(std::uint32_t category) const {
  const auto found = m_categories.find(category);
  return found == m_categories.end() ? nullptr : found->second.get();
}

// Searches across categories and stops at the first match; ids are kept unique within a category,
// not between them. On a miss item is left as it was. The pointer is borrowed from the list.
bool CCacheDevice::GetObjectByOID(const std::string& id, CObjectItem*& item) {
  for (const auto& [category, entry] : m_categories) {
    if (!entry->m_objects) continue;
    for (const auto& candidate : *entry->m_objects) {
      if (candidate->m_objectId == id) {
        item = candidate.get();
        return true;
      }
    }
  }
  return false;
}

// Turns a borrowed pointer back into a shared one by comparing addresses, so the caller can keep
// the item alive, and also tells which category entry holds it.
std::shared_ptr<CObjectItem> CCacheDevice::SharedItem(CObjectItem* item, CCategoryEntry** entryOut) const {
  for (const auto& [category, entry] : m_categories) {
    if (!entry->m_objects) continue;
    for (const auto& candidate : *entry->m_objects) {
      if (candidate.get() == item) {
        if (entryOut) *entryOut = entry.get();
        return candidate;
      }
    }
  }
  return {};
}

bool CCacheDevice::GetObjectsCount(std::uint32_t category, std::uint32_t& count) {
  const CCategoryEntry* entry = FindCategory(category);
  if (!entry || !entry->m_objects) return false;
  count = static_cast<std::uint32_t>(entry->m_objects->size());
  return true;
}

bool CCacheDevice::GetObjectAt(std::uint32_t category, std::uint32_t index, CObjectItem*& item) {
  const CCategoryEntry* entry = FindCategory(category);
  // With three objects, index 2 is the last one accepted. An index is good just until the next
  // removal, since later items then move up.
  if (!entry || !entry->m_objects || index >= entry->m_objects->size()) return false;
  item = (*entry->m_objects)[index].get();
  return true;
}

// Takes the object out of its list and out of the document. With commit it also deletes the
// object's files and saves the list; without it the disk stays untouched and a later UpdateConfig
// writes the change.
bool CCacheDevice::RemoveObject(const std::string& id, bool commit) {
  if (!m_parent) return false;
  CObjectItem* found = nullptr;
  if (!GetObjectByOID(id, found)) return false;
  CCategoryEntry* entry = nullptr;
  std::shared_ptr<CObjectItem> item = SharedItem(found, &entry);
  if (!item || !entry) return false;
  const std::string folder = get_DeviceRepositoryFullPath();
  // Folder and names are copied now because the item is let go below, before the files are
  // deleted.
  const std::string names[] = {item->get_TransferedPreviewFileName(), item->get_TransferedFileName(),
                               item->get_OriginalFileName(), item->get_WorkFileName()};
  ObjectList& list = *entry->m_objects;
  list.erase(std::find(list.begin(), list.end(), item));
  if (list.empty()) list.shrink_to_fit();
  // Someone else may still share the item, so it must not go on pointing at this device.
  item->put_Parent(nullptr);
  item.reset();

  const bool removed = RemoveObjectElement(id);
  if (removed && commit) {
    for (const std::string& name : names) {
      if (name.empty()) continue;
      // A name that carried a path could reach a file elsewhere once joined to the folder, so just
      // plain names are deleted.
      if (!names::IsPlainFileName(name)) {
        CacheLogWarning("CCacheDevice::RemoveObject - file name %s is not in the device folder, kept", name.c_str());
        continue;
      }
      (void)System::IO::FDirectory::Delete(xml::FileSystemPath(folder + name).string().c_str(), false);
    }
    (void)UpdateConfig();
  }
  return removed;
}

// False means the category is unknown; a known one that was never synchronised answers true with
// the date it was created with, 0.
bool CCacheDevice::GetLastSyncDate(std::uint32_t category, std::int64_t& date) {
  const CCategoryEntry* entry = FindCategory(category);
  if (!entry) return false;
  date = entry->m_lastSyncDate;
  return true;
}

// The root names categories by their XML text, not by number, so an id without such a text cannot
// be updated there.
bool CCacheDevice::UpdateCategoryInRoot(std::uint32_t category, const char* attribute, const std::string& value) {
  std::string name;
  if (!CCommonDefs::CatID2XML(category, name) || !m_parent) return false;
  return m_parent->UpdateDeviceCategoryAttribute(m_imei, name, attribute, value);
}

bool CCacheDevice::PutLastSyncDate(std::uint32_t category, std::int64_t date) {
  CCategoryEntry* entry = FindCategory(category);
  if (!entry) return false;
  // The root goes first and the member follows only if it accepted the date, so the two cannot
  // drift apart. PutSyncPoint keeps the same order.
  if (!UpdateCategoryInRoot(category, kCategoryLastSyncDate, xml::FormatInt64(date))) return false;
  entry->m_lastSyncDate = date;
  return true;
}

bool CCacheDevice::GetSyncPoint(std::uint32_t category, std::string& syncPoint) {
  const CCategoryEntry* entry = FindCategory(category);
  if (!entry) return false;
  syncPoint = entry->m_syncPoint;
  return true;
}

bool CCacheDevice::PutSyncPoint(std::uint32_t category, const std::string& syncPoint) {
  CCategoryEntry* entry = FindCategory(category);
  if (!entry) return false;
  if (!UpdateCategoryInRoot(category, kCategorySyncPoint, syncPoint)) return false;
  entry->m_syncPoint = syncPoint;
  return true;
}

// Loads the device file, or the best that can be recovered of it: the last copy, the objects
// before the damage, or an empty list. The current document and items are replaced only after the
// version check has passed. A recovered list is written back at once, so the next load finds a
// whole file.
bool CCacheDevice::LoadConfig() {
  const std::string path = GetConfigFullPath();
  if (m_xmlUnavailable || path.empty()) return false;
  // Read into a document of its own: a refused file leaves the document
  // and the items exactly as they were.
  plat::XmlPtr<plat::XmlDocument> loaded;
  if (plat::XmlDocument::Create(loaded.Put()) != plat::S_OK) return false;
  std::string reason;
  xml::LoadedFrom from = xml::LoadRecovering(loaded.Get(), xml::FileSystemPath(path), CObjectItem::TAG_V1_EL_OBJECT, reason);
  if (from != xml::LoadedFrom::File)
    CacheLogError("CCacheDevice::LoadConfig - %s not loaded: %s", path.c_str(), reason.c_str());
  if (from == xml::LoadedFrom::Salvaged) {
    // A file cut inside its first element keeps no list worth the name.
    std::string salvagedVersion;
    const auto salvagedRoot = xml::DocumentElementOf(loaded.Get());
    if (!xml::IsElementNamed(salvagedRoot.Get(), TAG_V1_EL_OBJECT_LIST) ||
        !xml::ReadAttribute(salvagedRoot.Get(), TAG_V1_ATT_PROTOCOL_VER.c_str(), salvagedVersion) ||
        salvagedVersion != VAL_V1_PROTOCOL_VER)
      from = xml::LoadedFrom::Nothing;
  }
  if (from == xml::LoadedFrom::Nothing) {
    // Nothing of the list is left, but the phone's folder is: the
    // repository goes on with an empty list (the phone lists its objects
    // again) and the files in the folder are set aside, never lost.
    std::error_code ec;
    // The empty list is used just when the device's folder exists. Without a folder there is
    // nothing to go on with, and the load fails.
    if (!std::filesystem::is_directory(xml::FileSystemPath(get_DeviceRepositoryFullPath()), ec) ||
        loaded->loadBytes(kDeviceFileText) != plat::S_OK)
      return false;
  }
  const auto root = xml::DocumentElementOf(loaded.Get());
  if (!root) return false;
  std::string version;
  xml::ReadAttribute(root.Get(), TAG_V1_ATT_PROTOCOL_VER.c_str(), version);
  // A missing attribute leaves version empty, so a file without a version is refused like one with
  // another version.
  if (version != VAL_V1_PROTOCOL_VER) {
    CacheLogError("CCacheDevice::LoadConfig - %s has protocol version %s", path.c_str(), version.c_str());
    return false;
  }
  // The document must be in place before the objects are read, because LoadObjectElement hands
  // m_document to each item. The old items go next; otherwise their ids would make the loaded ones
  // look like duplicates.
  m_document = std::move(loaded);
  ClearObjects();
  LoadObjectList(root.Get());
  if (from == xml::LoadedFrom::LastCopy) {
    CacheLogWarning("CCacheDevice::LoadConfig - %s read from its copy", path.c_str());
    // The copy holds a complete list, so the folder's files are not sorted out here. The two
    // partial cases below do that, since files may then be left that no item names.
    KeepRecoveredList(false);
  } else if (from != xml::LoadedFrom::File) {
    CacheLogWarning("CCacheDevice::LoadConfig - %s: %s", path.c_str(),
                    from == xml::LoadedFrom::Salvaged ? "the objects before the damage kept" : "nothing could be read");
    KeepRecoveredList(true);
  }
  return true;
}

// The damaged file is moved away before UpdateConfig writes to the same path, so its contents
// survive for a later look. If the move fails the list is saved all the same.
void CCacheDevice::KeepRecoveredList(bool partial) {
  const std::filesystem::path file = xml::FileSystemPath(GetConfigFullPath());
  std::error_code ec;
  if (std::filesystem::exists(file, ec) && xml::SetFileAside(file).empty())
    CacheLogWarning("CCacheDevice::LoadConfig - the damaged %s could not be set aside", file.string().c_str());
  (void)UpdateConfig();
  if (partial) SetAsideUnlistedFiles();
}

// Moves files that no item names out of the device folder into a new folder under the root
// repository and leaves a notice beside it. It must run after the recovered items are loaded,
// because their four file names decide what stays.
void CCacheDevice::SetAsideUnlistedFiles() {
  if (!m_parent) return;
  const std::filesystem::path folder = xml::FileSystemPath(get_DeviceRepositoryFullPath());
  std::set<std::string> listed;
  for (const auto& [category, entry] : m_categories) {
    if (!entry->m_objects) continue;
    for (const auto& item : *entry->m_objects) {
      for (const std::string& name : {item->get_OriginalFileName(), item->get_WorkFileName(),
                                      item->get_TransferedFileName(), item->get_TransferedPreviewFileName()})
        if (!name.empty()) listed.insert(name);
    }
  }
  // The paths are gathered first and moved later, so the folder is not changed while it is being
  // walked.
  std::vector<std::filesystem::path> unlisted;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    // The device file, its copy and what was set aside of it stay.
    if (name.starts_with(m_configFileName) || name.starts_with(".") || listed.count(name) != 0) continue;
    std::error_code kind;
    if (entry.is_regular_file(kind)) unlisted.push_back(entry.path());
  }
  if (unlisted.empty()) return;
  // The unique key gives each recovery a folder of its own, so files set aside earlier under the
  // same names are not overwritten.
  const std::string place = names::kSetAsideFolder + m_imei + "-" + System::Text::CTextUtils::GenerateUniqueKey();
  const std::filesystem::path aside = xml::FileSystemPath(m_parent->get_RootRepository() + place);
  // If the target folder cannot be made nothing is moved, and the files stay where they are.
  if (!plat::MakeFolders(aside)) return;
  for (const auto& file : unlisted) {
    std::error_code moved;
    std::filesystem::rename(file, aside / file.filename(), moved);
    if (moved) CacheLogWarning("CCacheDevice::LoadConfig - %s not set aside", file.string().c_str());
  }
  CacheLogWarning("CCacheDevice::LoadConfig - %zu files of %s no item names set aside in %s", unlisted.size(),
                  m_imei.c_str(), aside.string().c_str());
  names::WriteSetAsideNotice(xml::FileSystemPath(m_parent->get_RootRepository() + place + ".notice"), m_imei,
                             m_screenName, aside);
}

void CCacheDevice::LoadObjectList(plat::XmlNode* element) {
  xml::ReadAttribute(element, TAG_V1_ATT_PROTOCOL_VER.c_str(), m_protocolVersion);
  // The index still holds elements of the replaced document; a later update through them would
  // change a document that is never saved again.
  m_objectElements.clear();
  for (const auto& child : xml::ElementChildren(element)) LoadObjectElement(child.Get());
}

void CCacheDevice::LoadObjectElement(plat::XmlNode* element) {
  if (!xml::IsElementNamed(element, CObjectItem::TAG_V1_EL_OBJECT)) return;
  std::string id;
  if (!xml::ReadAttribute(element, CObjectItem::TAG_V1_ATT_ID.c_str(), id)) return;
  // The element is indexed even if its item is refused below. It stays in the document too, so the
  // next save writes it back and the file does not lose it.
  IndexObjectElement(id, element);
  auto item = std::make_shared<CObjectItem>();
  item->put_ObjectID(id);
  item->put_Parent(this);
  item->LoadXMLV1(m_document.Get(), element);
  if (!AddItem(item)) {
    CacheLogWarning("CCacheDevice::LoadObjectElement - object %s not kept (category %X or a second of its id)",
                    id.c_str(), item->get_Category());
    item->put_Parent(nullptr);
  }
}

bool CCacheDevice::UpdateConfig() {
  const std::string path = GetConfigFullPath();
  if (path.empty() || m_xmlUnavailable) return false;
  return Save(path);
}

bool CCacheDevice::Save(const std::string& path) {
  CacheLogTrace("CCacheDevice::Save - Begin Save in %s ", path.c_str());
  bool saved = false;
  if (!path.empty() && m_document) {
    saved = xml::SaveWithCopy(m_document.Get(), xml::FileSystemPath(path));
    if (!saved) CacheLogTrace("CCacheDevice::Save - save fail.");
  }
  CacheLogTrace("CCacheDevice::Save - end save %s", saved ? "Succeed" : "Fail");
  return saved;
}

// Empty if the folder or the file name is not known yet, which callers take as no file.
std::string CCacheDevice::GetConfigFullPath() const {
  const std::string folder = get_DeviceRepositoryFullPath();
  if (folder.empty() || m_configFileName.empty()) return {};
  return folder + m_configFileName;
}

plat::XmlPtr<plat::XmlNode> CCacheDevice::GetDocumentElement() const { return xml::DocumentElementOf(m_document.Get()); }

// Of several elements with one id the first indexed is used, which after a load is the first in
// the file. The pointer is borrowed; the index holds the reference.
plat::XmlNode* CCacheDevice::FindObjectElement(const std::string& id) const {
  const auto found = m_objectElements.find(id);
  if (found == m_objectElements.end() || found->second.empty()) return nullptr;
  return found->second.front().Get();
}

void CCacheDevice::IndexObjectElement(const std::string& id, plat::XmlNode* element) {
  m_objectElements[id].emplace_back(element);
}

// Removes one element by address, so others with the same id stay. An id with no elements left is
// dropped from the index.
void CCacheDevice::UnindexObjectElement(const std::string& id, plat::XmlNode* element) {
  const auto found = m_objectElements.find(id);
  if (found == m_objectElements.end()) return;
  auto& elements = found->second;
  std::erase_if(elements, [element](const plat::XmlPtr<plat::XmlNode>& e) { return e.Get() == element; });
  if (elements.empty()) m_objectElements.erase(found);
}

// Changes the document in memory alone; UpdateConfig has to follow for the change to reach the
// disk.
bool CCacheDevice::UpdateObjectAttribute(const std::string& id, const std::string& subPath,
                                         const std::string& attribute, const std::string& value) {
  if (m_xmlUnavailable || !m_document) return false;
  plat::XmlNode* object = FindObjectElement(id);
  if (!object) return false;
  const auto target = xml::FollowSubPath(object, subPath);
  if (!target || !xml::WriteAttribute(m_document.Get(), target.Get(), attribute.c_str(), value)) return false;
  if (subPath.empty() && attribute == CObjectItem::TAG_V1_ATT_ID && value != id) {
    // Unindexing releases the reference the index held, so keep holds the element until it is
    // filed again. Renaming "A" to "B" moves it from the key "A" to "B"; otherwise later updates
    // under "B" would find nothing.
    const plat::XmlPtr<plat::XmlNode> keep(object);
    UnindexObjectElement(id, object);
    IndexObjectElement(value, keep.Get());
  }
  return true;
}

// Can be called repeatedly: a child of that name that already exists counts as success and no
// second one is added.
bool CCacheDevice::EnsureObjectElement(const std::string& id, const std::string& subPath, const std::string& name) {
  if (m_xmlUnavailable || !m_document) return false;
  const auto base = xml::FollowSubPath(FindObjectElement(id), subPath);
  if (!base) return false;
  if (xml::FirstChildNamed(base.Get(), name)) return true;
  return static_cast<bool>(xml::AppendElement(m_document.Get(), base.Get(), name.c_str()));
}

// Makes the item and its element together, or neither. The returned pointer is borrowed from the
// category's list, and the device file is not saved here. No files are created either; the item
// just receives their names.
bool CCacheDevice::AddObject(const std::string& id, const std::string& screenName, const std::string& extension,
                             std::uint32_t category, std::uint32_t size, std::uint32_t checksum, CObjectItem*& item) {
  item = nullptr;
  const auto root = GetDocumentElement();
  if (!root || id.empty() || screenName.empty() || extension.empty() || category == 0) return false;
  if (!names::IsAcceptedObjectId(id)) {
    CacheLogError("CCacheDevice::AddObject - Fail - object id refused (%zu bytes)", id.size());
    return false;
  }
  if (!names::IsAcceptedExtension(extension)) {
    CacheLogError("CCacheDevice::AddObject - Fail - extension refused (%zu bytes)", extension.size());
    return false;
  }
  auto made = std::make_shared<CObjectItem>();
  made->put_ObjectID(id);
  made->put_Category(category);
  made->put_ScreenName(screenName, false);
  // One key ties the four files of an object together: with key K and extension "jpg" they are
  // O-K.jpg, W-K.jpg, T-K.jpg and M-K.jpg. The names do not depend on the object id or the screen
  // name.
  const std::string key = System::Text::CTextUtils::GenerateUniqueKey();
  // "jpg" and ".jpg" both give ".jpg" here, while the item keeps the extension as it was passed
  // in.
  const std::string suffix = extension.front() == '.' ? extension : "." + extension;
  made->put_OriginalFileName("O-" + key + suffix);
  made->put_WorkFileName("W-" + key + suffix);
  made->put_TransferedFileName("T-" + key + suffix);
  made->put_TransferedPreviewFileName("M-" + key + suffix);
  made->put_FileExtension(extension);
  made->put_Size(size);
  made->put_Checksum(checksum);
  made->put_CachePreviousState(0);
  made->put_CacheState(CCommonDefs::CacheState_NEW);
  made->put_SyncState(CCommonDefs::SyncState_TO_SYNC);
  made->put_Parent(this);
  plat::XmlNode* appended = nullptr;
  if (!made->CreateObjectV1(m_document.Get(), root.Get(), &appended)) {
    made->put_Parent(nullptr);
    return false;
  }
  const auto element = plat::XmlPtr<plat::XmlNode>::Adopt(appended);
  if (!AddItem(made)) {
    // Nothing of a refused object stays in the document.
    (void)xml::RemoveChild(root.Get(), element.Get());
    made->put_Parent(nullptr);
    return false;
  }
  // Indexed only once the item is in its list, so a refused object leaves no index entry to an
  // element that was taken out again.
  IndexObjectElement(id, element.Get());
  item = made.get();
  return true;
}

// The gate to the lists for loaded and new objects alike. The category must be one the device has,
// and an id may occur once per category, which is checked by walking the list.
bool CCacheDevice::AddItem(const std::shared_ptr<CObjectItem>& item) {
  if (!item || item->get_Category() == 0 || item->get_ObjectID().empty()) return false;
  CCategoryEntry* entry = FindCategory(item->get_Category());
  if (!entry || !entry->m_objects) return false;
  const std::string& id = item->m_objectId;
  for (const auto& other : *entry->m_objects) {
    if (other->m_objectId == id) return false;
  }
  entry->m_objects->push_back(item);
  return true;
}

bool CCacheDevice::RemoveObjectElement(const std::string& id) {
  if (m_xmlUnavailable || !m_document) return false;
  plat::XmlNode* found = FindObjectElement(id);
  if (!found) return false;
  // Holds the element through the removal, since both the document and the index give up their
  // references to it here.
  const plat::XmlPtr<plat::XmlNode> element(found);
  plat::XmlPtr<plat::XmlNode> parent;
  if (element->get_parentNode(parent.Put()) != plat::S_OK || !xml::RemoveChild(parent.Get(), element.Get()))
    return false;
  UnindexObjectElement(id, element.Get());
  return true;
}

// Empties the lists but keeps the categories with their sync points and dates. Parents are cleared
// first because an item may still be shared elsewhere.
void CCacheDevice::ClearObjects() {
  for (auto& [category, entry] : m_categories) {
    if (!entry->m_objects) continue;
    for (const auto& item : *entry->m_objects) item->put_Parent(nullptr);
    entry->m_objects->clear();
  }
}

void CCacheDevice::ClearCategories(bool withEntries) {
  ClearObjects();
  if (withEntries) m_categories.clear();
}

bool CCacheDevice::LoadCategories(plat::XmlNode* element) {
  // The element is checked before anything is cleared, so a wrong one leaves the present
  // categories and objects alone.
  if (!xml::IsElementNamed(element, kDispCategories)) return false;
  ClearCategories(true);
  for (const auto& child : xml::ElementChildren(element)) {
    if (!xml::IsElementNamed(child.Get(), kDispCategory)) continue;
    std::string text;
    std::uint32_t category = 0;
    xml::ReadAttribute(child.Get(), kCategoryValue, text);
    CCommonDefs::CatXML2ID(text, category);
    // A text that names no category leaves 0 and is skipped. Of two elements for one category the
    // first counts.
    if (category == 0 || m_categories.count(category) != 0) continue;
    auto entry = std::make_unique<CCategoryEntry>(category);
    xml::ReadAttribute(child.Get(), kCategorySyncPoint, entry->m_syncPoint);
    xml::ReadAttribute(child.Get(), kCategoryLastSyncDate, text);
    entry->m_lastSyncDate = xml::ParseInt64(text);
    m_categories.emplace(category, std::move(entry));
  }
  return true;
}

// Writes one element per category of the combined value, each with an empty sync point and date 0,
// then reads them back through LoadCategories so that memory matches the XML. That last step drops
// the categories and objects held before.
bool CCacheDevice::CreateCategories(plat::XmlDocument* document, plat::XmlNode* element, std::uint32_t categories) {
  if (!document || !element || categories == 0) return false;
  std::string names;
  CCommonDefs::CatID2XML(categories, names);
  std::string* pieces = nullptr;
  unsigned count = 0;
  if (System::XML::CXmlUtils::Tokenize(names.c_str(), ';', &pieces, &count)) {
    // Takes ownership of the array from Tokenize, so it is also freed when an element cannot be
    // written and the loop returns early.
    const std::unique_ptr<std::string[]> owned(pieces);
    for (unsigned i = 0; i < count; ++i) {
      auto category = xml::NewElement(document, kDispCategory);
      if (!category || !xml::AddAttribute(document, category.Get(), kCategoryValue, pieces[i]) ||
          !xml::AddAttribute(document, category.Get(), kCategorySyncPoint, "") ||
          !xml::AddAttribute(document, category.Get(), kCategoryLastSyncDate, "0") ||
          !xml::AppendChild(element, category.Get()))
        return false;
    }
  }
  return LoadCategories(element);
}

// Makes the device's folder and an empty device file in it. The IMEI must be set before, as it
// names the file, and folder must end with its separator, as the name is simply appended.
bool CCacheDevice::CreateDevRepV1(const std::string& folder) {
  if (!plat::IsValidUtf8(folder)) {
    CacheLogError("CCacheDevice::CreateDevRepV1 Convert UTF8->WCHAR fail.");
    return false;
  }
  const auto path = xml::FileSystemPath(folder);
  const bool created = plat::MakeFolder(path);
  if (created) (void)plat::SetReadOnly(path, false);
  CacheLogTrace("CCacheDevice::CreateDevRepV1 [UNI] - CreateDirectoryW( %s ) == %i", folder.c_str(), created ? 1 : 0);
  if (!created) return false;
  put_ConfigFileName(m_imei + ".dev");
  const std::string file = folder + m_configFileName;
  // The limit is on wide characters of the whole path, not on its UTF-8 bytes: 259 pass and 260
  // are refused.
  if (xml::WideLength(file) > kDeviceMaxPathChars) {
    CacheLogError("CCacheDevice::CreateDevRepV1 - path %s is longer than %zu characters", file.c_str(),
                  kDeviceMaxPathChars);
    return false;
  }
  return xml::WriteNewFile(xml::FileSystemPath(file), kDeviceFileText);
}

}  // namespace kvcache
