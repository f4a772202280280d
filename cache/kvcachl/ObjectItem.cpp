/*
 * Keeps a media object's fields in step with its "object" element in the parent device's document.
 * The setters store a value and hand it to UpdateAttribute, which finds the element by object id
 * and does nothing without a parent. The state operations build on put_CacheState and
 * put_SyncState, so a changed cache state also records the one before it. CreateObjectV1 turns the
 * fields into a new element; LoadXMLV1 goes the other way and assigns the fields directly, so
 * loading writes nothing back. The properties object points back at its item, so creation, loading
 * and destruction must all look after that pointer.
 */
#include "cache/kvcachl/ObjectItem.h"

#include <cstdio>

#include "cache/kvcachl/CacheDevice.h"
#include "cache/kvcachl/CacheTrace.h"
#include "cache/kvcachl/CacheXml.h"
#include "cache/kvcachl/CommonDefs.h"
#include "cache/kvcachl/ImageProperties.h"
#include "cache/kvcachl/SoundProperties.h"
#include "cache/kvcachl/VideoProperties.h"

namespace kvcache {

const std::string CObjectItem::TAG_V1_EL_OBJECT("object");
const std::string CObjectItem::TAG_V1_ATT_ID("ID");
const std::string CObjectItem::TAG_V1_ATT_CATEGORY("category");
const std::string CObjectItem::TAG_V1_EL_FILE_INFO("file-info");
const std::string CObjectItem::TAG_V1_ATT_EXTENSION("extension");
// The spelling is part of the stored format: writer, loader and setter share this constant, and a
// changed value would no longer match attributes already saved.
const std::string CObjectItem::TAG_V1_ATT_ORIGINAL_FILENAME("orginal-filename");
const std::string CObjectItem::TAG_V1_ATT_SCREEN_NAME("screen-name");
const std::string CObjectItem::TAG_V1_ATT_UNDO_SCREEN_NAME("undo-screen-name");
const std::string CObjectItem::TAG_V1_ATT_TRANSFERED_FILENAME("transfered-filename");
const std::string CObjectItem::TAG_V1_ATT_TRANSFERED_PREVIEW_FILENAME("transfered-preview-filename");
const std::string CObjectItem::TAG_V1_ATT_WORK_FILENAME("work-filename");
const std::string CObjectItem::TAG_V1_ATT_SIZE("size");
const std::string CObjectItem::TAG_V1_ATT_PREVIOUS_SIZE("previous-size");
const std::string CObjectItem::TAG_V1_ATT_CHECKSUM("checksum");
const std::string CObjectItem::TAG_V1_EL_CACHE_STATE("cache-state");
// Used on both the cache-state and the sync-state element; the sub-path tells them apart.
const std::string CObjectItem::TAG_V1_ATT_VALUE("value");
// XML names are case-sensitive, so the capitals matter although the other names are lower case.
const std::string CObjectItem::TAG_V1_ATT_PREVIOUS_VALUE("PreviousValue");
const std::string CObjectItem::TAG_V1_EL_SYNC_STATE("sync-state");
const std::string CObjectItem::TAG_V1_EL_MEDIA_INFO("media-info");
const std::string CObjectItem::TAG_V1_ATT_CONVERTIBLE("convertible");
const std::string CObjectItem::TAG_V1_ATT_MEDIATYPE("mediatype");
const std::string CObjectItem::TAG_V1_ATT_VIDEOAVAILABLE("videoavailable");
const std::string CObjectItem::TAG_V1_ATT_SUBTYPE("subtype");

namespace {

// Sub-paths start at the object element: "file-info" becomes "/file-info", while "" stands for the
// object element itself.
std::string ItemSubPath(const std::string& element) { return "/" + element; }

// The conversion result is dropped; callers that update the document test for empty text instead.
std::string CacheStateText(std::uint32_t state) {
  std::string text;
  CCommonDefs::CacheID2XML(state, text);
  return text;
}

std::string ItemHex(std::uint32_t value) {
  // A 32-bit value needs at most 8 hex digits and the terminator, so 16 characters are enough.
  char text[16];
  std::snprintf(text, sizeof text, "%x", value);
  return text;
}

}  // namespace

CObjectItem::CObjectItem() = default;
// The member-wise copy takes over m_parent and the id as well, so setters on a copy that keeps its
// parent address the same element as the original.
CObjectItem::CObjectItem(const CObjectItem& other) = default;
CObjectItem& CObjectItem::operator=(const CObjectItem& other) = default;
// Properties shared by two items have a single back pointer. If it names the original, destroying
// the copy leaves it alone; destroying the original sets it to null, and UpdateItemAttribute then
// does nothing for the surviving copy.
CObjectItem::~CObjectItem() {
  // A copy may share the properties: they must not point at a gone item.
  if (m_properties && m_properties->get_Parent() == this) m_properties->put_Parent(nullptr);
}

// "photo" with "jpg" or ".jpg" gives "photo.jpg", and with no extension stays "photo". The dot is
// tested because LoadXMLV1 stores the extension as read, without the stripping done in
// put_FileExtension.
std::string CObjectItem::get_ScreenNameWithExtension() const {
  std::string text = m_screenName;
  if (!m_fileExtension.empty() && m_fileExtension.front() != '.') text += '.';
  return text + m_fileExtension;
}

std::string CObjectItem::get_RepositoryFullPath() const {
  return m_parent ? m_parent->get_DeviceRepositoryFullPath() : std::string();
}

// The pointer is borrowed: the item keeps ownership, and replacing the properties can free the
// object. On false the caller's variable is left untouched.
bool CObjectItem::GetProperties(CPropertiesBase*& properties) const {
  if (!m_properties) return false;
  properties = m_properties.get();
  return true;
}

// The element is looked up by the current m_objectId. The result is dropped, so a failed update
// leaves the field and the document different.
void CObjectItem::UpdateAttribute(const std::string& subPath, const std::string& attribute,
                                  const std::string& value) const {
  if (m_parent) (void)m_parent->UpdateObjectAttribute(m_objectId, subPath, attribute, value);
}

bool CObjectItem::IsRenamed() const {
  return (m_cacheState & CCommonDefs::CacheState_RENAMED) == CCommonDefs::CacheState_RENAMED;
}

// Assigning the field first would make UpdateAttribute search for an id the document does not hold
// yet.
void CObjectItem::put_ObjectID(const std::string& id) {
  UpdateAttribute("", TAG_V1_ATT_ID, id);
  m_objectId = id;
}

void CObjectItem::put_Category(std::uint32_t category) {
  m_category = category;
  std::string text;
  // A category without a text form changes only the field; the document keeps its earlier
  // attribute.
  if (CCommonDefs::CatID2XML(category, text)) UpdateAttribute("", TAG_V1_ATT_CATEGORY, text);
}

void CObjectItem::put_CacheState(std::uint32_t state) {
  // This must run before m_cacheState is overwritten. Setting the same state again skips it, so a
  // repeated call does not lose the real previous state.
  if (state != m_cacheState) put_CachePreviousState(m_cacheState);
  m_cacheState = state;
  const std::string text = CacheStateText(state);
  // A state without a text form is kept in the field only, rather than blanking the stored
  // attribute.
  if (!text.empty()) UpdateAttribute(ItemSubPath(TAG_V1_EL_CACHE_STATE), TAG_V1_ATT_VALUE, text);
}

void CObjectItem::put_CachePreviousState(std::uint32_t state) {
  m_cachePreviousState = state;
  const std::string text = CacheStateText(state);
  if (!text.empty()) UpdateAttribute(ItemSubPath(TAG_V1_EL_CACHE_STATE), TAG_V1_ATT_PREVIOUS_VALUE, text);
}

void CObjectItem::put_SyncState(std::uint32_t state) {
  m_syncState = state;
  std::string text;
  if (CCommonDefs::SyncID2XML(state, text)) UpdateAttribute(ItemSubPath(TAG_V1_EL_SYNC_STATE), TAG_V1_ATT_VALUE, text);
}

void CObjectItem::put_OriginalFileName(const std::string& name) {
  m_originalFileName = name;
  UpdateAttribute(ItemSubPath(TAG_V1_EL_FILE_INFO), TAG_V1_ATT_ORIGINAL_FILENAME, name);
}

void CObjectItem::put_WorkFileName(const std::string& name) {
  m_workFileName = name;
  UpdateAttribute(ItemSubPath(TAG_V1_EL_FILE_INFO), TAG_V1_ATT_WORK_FILENAME, name);
}

void CObjectItem::put_TransferedFileName(const std::string& name) {
  m_transferedFileName = name;
  UpdateAttribute(ItemSubPath(TAG_V1_EL_FILE_INFO), TAG_V1_ATT_TRANSFERED_FILENAME, name);
}

void CObjectItem::put_TransferedPreviewFileName(const std::string& name) {
  m_transferedPreviewFileName = name;
  UpdateAttribute(ItemSubPath(TAG_V1_EL_FILE_INFO), TAG_V1_ATT_TRANSFERED_PREVIEW_FILENAME, name);
}

void CObjectItem::put_FileExtension(const std::string& extension) {
  // Just one dot goes: ".jpg" becomes "jpg", and "..jpg" becomes ".jpg". The document gets the
  // stripped form.
  m_fileExtension = !extension.empty() && extension.front() == '.' ? extension.substr(1) : extension;
  UpdateAttribute(ItemSubPath(TAG_V1_EL_FILE_INFO), TAG_V1_ATT_EXTENSION, m_fileExtension);
}

void CObjectItem::put_Size(std::uint32_t size) {
  // Unlike put_CacheState, there is no test for an equal value. From size 100, put_Size(250) gives
  // previous 100; a second put_Size(250) makes the previous size 250 too.
  put_PreviousSize(m_size);
  m_size = size;
  UpdateAttribute(ItemSubPath(TAG_V1_EL_FILE_INFO), TAG_V1_ATT_SIZE, xml::FormatUnsigned(size));
}

void CObjectItem::put_PreviousSize(std::uint32_t size) {
  m_previousSize = size;
  UpdateAttribute(ItemSubPath(TAG_V1_EL_FILE_INFO), TAG_V1_ATT_PREVIOUS_SIZE, xml::FormatUnsigned(size));
}

void CObjectItem::put_Checksum(std::uint32_t checksum) {
  m_checksum = checksum;
  UpdateAttribute(ItemSubPath(TAG_V1_EL_FILE_INFO), TAG_V1_ATT_CHECKSUM, xml::FormatUnsigned(checksum));
}

void CObjectItem::put_IsConvertible(std::int32_t value) {
  m_convertible = value;
  UpdateAttribute(ItemSubPath(TAG_V1_EL_MEDIA_INFO), TAG_V1_ATT_CONVERTIBLE, xml::FormatSigned(value));
}

void CObjectItem::put_MediaType(std::uint32_t value) {
  m_mediaType = value;
  UpdateAttribute(ItemSubPath(TAG_V1_EL_MEDIA_INFO), TAG_V1_ATT_MEDIATYPE, xml::FormatUnsigned(value));
}

void CObjectItem::put_IsVideo(std::int32_t value) {
  m_videoAvailable = value;
  UpdateAttribute(ItemSubPath(TAG_V1_EL_MEDIA_INFO), TAG_V1_ATT_VIDEOAVAILABLE, xml::FormatSigned(value));
}

void CObjectItem::put_AudioSubType(std::uint32_t value) {
  m_audioSubType = value;
  UpdateAttribute(ItemSubPath(TAG_V1_EL_MEDIA_INFO), TAG_V1_ATT_SUBTYPE, xml::FormatUnsigned(value));
}

// With track set, the first rename records the name to return to. From "A" to "B" the undo name
// becomes "A" and the item is marked renamed; going on to "C" leaves the undo name at "A". With
// track false only the name changes, which the undo relies on.
void CObjectItem::put_ScreenName(const std::string& name, bool track) {
  // A rename to the name it has changes nothing: nothing to send again.
  if (track && name == m_screenName) return;
  // Worked out before put_CacheState below sets the renamed bit, because the later steps still
  // need to know that this call began the rename.
  const bool startsRename = track && !IsRenamed();
  if (startsRename) m_undoScreenName = m_screenName;
  m_screenName = name;
  // Without a parent only the names change; the cache and sync states stay as they are.
  if (!m_parent) return;
  UpdateAttribute(ItemSubPath(TAG_V1_EL_FILE_INFO), TAG_V1_ATT_SCREEN_NAME, name);
  if (!startsRename) return;
  UpdateAttribute(ItemSubPath(TAG_V1_EL_FILE_INFO), TAG_V1_ATT_UNDO_SCREEN_NAME, m_undoScreenName);
  // The bit is added to the current state, so the other state bits survive the rename.
  put_CacheState(m_cacheState | CCommonDefs::CacheState_RENAMED);
  // Only items with the DL bit that are not archived are queued for synchronisation; others keep
  // their sync state.
  if ((m_cacheState & CCommonDefs::CacheState_DL) && !(m_syncState & CCommonDefs::SyncState_ARCHIVED))
    put_SyncState(CCommonDefs::SyncState_TO_SYNC);
}

// Restores the name but leaves the renamed bit set; UnsetModified, which calls this, clears it
// afterwards.
void CObjectItem::UndoScreenNameModification() {
  if (m_undoScreenName.empty() || !IsRenamed()) return;
  // The argument is a reference to m_undoScreenName itself. Passing false keeps put_ScreenName
  // from overwriting that field during the call, and the field may be cleared only after it
  // returns.
  put_ScreenName(m_undoScreenName, false);
  m_undoScreenName.clear();
  UpdateAttribute(ItemSubPath(TAG_V1_EL_FILE_INFO), TAG_V1_ATT_UNDO_SCREEN_NAME, m_undoScreenName);
}

// The pointer must come from new and have no other owner. Handing back one obtained from
// GetProperties would give the object two owners and free it twice. The back pointer is not set
// here, so the caller must use put_Parent for later changes to reach the document.
bool CObjectItem::SetProperties(CPropertiesBase* properties) {
  if (!properties) return false;
  m_properties.reset(properties);
  return true;
}

// Replaces the properties held so far with a default-constructed object that has no parent yet. An
// unsupported category returns false and keeps the old properties.
bool CObjectItem::CreateProperties(std::uint32_t category) {
  std::shared_ptr<CPropertiesBase> made;
  if (category == CCommonDefs::Category_PICTURES) {
    made = std::make_shared<CImageProperties>();
  } else if (category == CCommonDefs::Category_SOUNDS) {
    made = std::make_shared<CSoundProperties>();
  } else if (category == CCommonDefs::Category_ANIMS) {
    made = std::make_shared<CVideoProperties>();
  } else {
    return false;
  }
  m_properties = std::move(made);
  return true;
}

std::uint32_t CObjectItem::SetModified(bool renamed) {
  // Adds one bit and keeps the rest; a rename flagged this way records no undo name, which is the
  // work of put_ScreenName.
  put_CacheState(m_cacheState | (renamed ? CCommonDefs::CacheState_RENAMED : CCommonDefs::CacheState_MODIFIED));
  if ((m_cacheState & CCommonDefs::CacheState_DL) && !(m_syncState & CCommonDefs::SyncState_ARCHIVED))
    put_SyncState(CCommonDefs::SyncState_TO_SYNC);
  return m_cacheState;
}

// Takes back one kind of change per call, the rename first: with both bits set, the first call
// clears RENAMED and leaves MODIFIED in place.
std::uint32_t CObjectItem::UnsetModified() {
  std::uint32_t state = 0;
  if (IsRenamed()) {
    UndoScreenNameModification();
    // Computed after the undo, which needs the renamed bit still set to do anything.
    state = m_cacheState & ~CCommonDefs::CacheState_RENAMED;
  } else {
    state = m_cacheState & ~CCommonDefs::CacheState_MODIFIED;
  }
  put_CacheState(state);
  if ((m_cacheState & CCommonDefs::CacheState_DL) && !(m_syncState & CCommonDefs::SyncState_ARCHIVED))
    put_SyncState(CCommonDefs::SyncState_SYNC);
  return m_cacheState;
}

// Replaces the whole state instead of adding a bit; put_CacheState saves the old one for
// UnsetToDelete. DL with MODIFIED becomes TO_DEL, with DL and MODIFIED as the previous state.
// Marking twice is harmless, since an equal state is not saved again.
std::uint32_t CObjectItem::SetToDelete() {
  put_CacheState(CCommonDefs::CacheState_TO_DEL);
  return m_cacheState;
}

std::uint32_t CObjectItem::UnsetToDelete() {
  // The argument is passed by value, so it survives put_CacheState overwriting
  // m_cachePreviousState. The two states swap, so call this only on an item marked for deletion: a
  // second call would bring TO_DEL back.
  put_CacheState(m_cachePreviousState);
  // Tests the restored state: an item that still carries local modifications must not be reported
  // as in sync.
  if ((m_cacheState & CCommonDefs::CacheState_DL) && !(m_cacheState & CCommonDefs::CacheState_MODIFIED) &&
      !(m_syncState & CCommonDefs::SyncState_ARCHIVED))
    put_SyncState(CCommonDefs::SyncState_SYNC);
  return m_cacheState;
}

bool CObjectItem::CreateObjectV1(plat::XmlDocument* document, plat::XmlNode* parent, plat::XmlNode** appended) {
  // Cleared first, so that each failure return below leaves the caller with null.
  if (appended) *appended = nullptr;
  if (!document || !parent) return false;
  using xml::AddAttribute;
  auto object = xml::NewElement(document, TAG_V1_EL_OBJECT.c_str());
  auto fileInfo = xml::NewElement(document, TAG_V1_EL_FILE_INFO.c_str());
  auto cacheState = xml::NewElement(document, TAG_V1_EL_CACHE_STATE.c_str());
  auto syncState = xml::NewElement(document, TAG_V1_EL_SYNC_STATE.c_str());
  auto mediaInfo = xml::NewElement(document, TAG_V1_EL_MEDIA_INFO.c_str());
  if (!object || !fileInfo || !cacheState || !syncState || !mediaInfo) return false;
  std::string category, syncText;
  // The results are ignored, so a category or sync state without a text form does not stop the
  // element from being built.
  CCommonDefs::CatID2XML(m_category, category);
  CCommonDefs::SyncID2XML(m_syncState, syncText);
  plat::XmlDocument* d = document;
  // The chain stops at the first failure. The four children join the object element only after the
  // attributes are written, and the object is still outside the document at this point.
  const bool written =
      AddAttribute(d, object.Get(), TAG_V1_ATT_ID.c_str(), m_objectId) &&
      AddAttribute(d, object.Get(), TAG_V1_ATT_CATEGORY.c_str(), category) &&
      AddAttribute(d, fileInfo.Get(), TAG_V1_ATT_EXTENSION.c_str(), m_fileExtension) &&
      AddAttribute(d, fileInfo.Get(), TAG_V1_ATT_ORIGINAL_FILENAME.c_str(), m_originalFileName) &&
      AddAttribute(d, fileInfo.Get(), TAG_V1_ATT_SCREEN_NAME.c_str(), m_screenName) &&
      AddAttribute(d, fileInfo.Get(), TAG_V1_ATT_UNDO_SCREEN_NAME.c_str(), m_undoScreenName) &&
      AddAttribute(d, fileInfo.Get(), TAG_V1_ATT_TRANSFERED_FILENAME.c_str(), m_transferedFileName) &&
      AddAttribute(d, fileInfo.Get(), TAG_V1_ATT_TRANSFERED_PREVIEW_FILENAME.c_str(), m_transferedPreviewFileName) &&
      AddAttribute(d, fileInfo.Get(), TAG_V1_ATT_WORK_FILENAME.c_str(), m_workFileName) &&
      AddAttribute(d, fileInfo.Get(), TAG_V1_ATT_SIZE.c_str(), xml::FormatUnsigned(m_size)) &&
      AddAttribute(d, fileInfo.Get(), TAG_V1_ATT_PREVIOUS_SIZE.c_str(), xml::FormatUnsigned(m_previousSize)) &&
      AddAttribute(d, fileInfo.Get(), TAG_V1_ATT_CHECKSUM.c_str(), xml::FormatUnsigned(m_checksum)) &&
      AddAttribute(d, cacheState.Get(), TAG_V1_ATT_VALUE.c_str(), CacheStateText(m_cacheState)) &&
      AddAttribute(d, cacheState.Get(), TAG_V1_ATT_PREVIOUS_VALUE.c_str(), CacheStateText(m_cachePreviousState)) &&
      AddAttribute(d, syncState.Get(), TAG_V1_ATT_VALUE.c_str(), syncText) &&
      AddAttribute(d, mediaInfo.Get(), TAG_V1_ATT_CONVERTIBLE.c_str(), xml::FormatSigned(m_convertible)) &&
      AddAttribute(d, mediaInfo.Get(), TAG_V1_ATT_MEDIATYPE.c_str(), xml::FormatUnsigned(m_mediaType)) &&
      AddAttribute(d, mediaInfo.Get(), TAG_V1_ATT_VIDEOAVAILABLE.c_str(), xml::FormatSigned(m_videoAvailable)) &&
      AddAttribute(d, mediaInfo.Get(), TAG_V1_ATT_SUBTYPE.c_str(), xml::FormatUnsigned(m_audioSubType)) &&
      xml::AppendChild(object.Get(), fileInfo.Get()) && xml::AppendChild(object.Get(), cacheState.Get()) &&
      xml::AppendChild(object.Get(), syncState.Get()) && xml::AppendChild(object.Get(), mediaInfo.Get());
  if (!written) return false;
  // False here is no error: other categories are simply written without a properties element.
  if (CreateProperties(m_category)) {
    if (!m_properties->CreateXMLV1(document, object.Get())) return false;
    // Set after the element is written, so later changes to the properties can find their way to
    // the device through this item.
    m_properties->put_Parent(this);
  }
  // Joining the parent comes last, so an earlier failure leaves the parent node unchanged.
  if (!xml::AppendChild(parent, object.Get())) return false;
  // Detach hands the element to the caller instead of letting the local holder give it up.
  if (appended) *appended = object.Detach();
  return true;
}

// Fields are assigned directly because the setters have side effects: put_Size would overwrite the
// previous size and put_CacheState the previous state. The ID attribute is not read, so m_objectId
// keeps its value. Children may come in any order, and unknown ones are skipped.
bool CObjectItem::LoadXMLV1(plat::XmlDocument* document, plat::XmlNode* element) {
  std::string text;
  if (xml::ReadAttribute(element, TAG_V1_ATT_CATEGORY.c_str(), text)) CCommonDefs::CatXML2ID(text, m_category);
  for (const auto& child : xml::ElementChildren(element)) {
    plat::XmlNode* node = child.Get();
    const std::string name = xml::NameOf(node);
    if (name == TAG_V1_EL_FILE_INFO) {
      xml::ReadAttribute(node, TAG_V1_ATT_ORIGINAL_FILENAME.c_str(), m_originalFileName);
      xml::ReadAttribute(node, TAG_V1_ATT_SCREEN_NAME.c_str(), m_screenName);
      xml::ReadAttribute(node, TAG_V1_ATT_UNDO_SCREEN_NAME.c_str(), m_undoScreenName);
      xml::ReadAttribute(node, TAG_V1_ATT_TRANSFERED_FILENAME.c_str(), m_transferedFileName);
      xml::ReadAttribute(node, TAG_V1_ATT_TRANSFERED_PREVIEW_FILENAME.c_str(), m_transferedPreviewFileName);
      xml::ReadAttribute(node, TAG_V1_ATT_WORK_FILENAME.c_str(), m_workFileName);
      xml::ReadAttribute(node, TAG_V1_ATT_EXTENSION.c_str(), m_fileExtension);
      xml::ReadAttribute(node, TAG_V1_ATT_SIZE.c_str(), text);
      m_size = xml::ParseUnsigned(text);
      xml::ReadAttribute(node, TAG_V1_ATT_PREVIOUS_SIZE.c_str(), text);
      m_previousSize = xml::ParseUnsigned(text);
      // A missing checksum resets the field to 0 rather than keeping an older value.
      m_checksum = xml::ReadAttribute(node, TAG_V1_ATT_CHECKSUM.c_str(), text) ? xml::ParseUnsigned(text) : 0;
    } else if (name == TAG_V1_EL_CACHE_STATE) {
      // Converted through a local, so a missing or unknown text leaves the field as it was.
      std::uint32_t state = 0;
      if (xml::ReadAttribute(node, TAG_V1_ATT_VALUE.c_str(), text) && CCommonDefs::CacheXML2ID(text, state))
        m_cacheState = state;
      if (xml::ReadAttribute(node, TAG_V1_ATT_PREVIOUS_VALUE.c_str(), text) && CCommonDefs::CacheXML2ID(text, state))
        m_cachePreviousState = state;
    } else if (name == TAG_V1_EL_SYNC_STATE) {
      if (xml::ReadAttribute(node, TAG_V1_ATT_VALUE.c_str(), text)) CCommonDefs::SyncXML2ID(text, m_syncState);
    } else if (name == TAG_V1_EL_MEDIA_INFO) {
      xml::ReadAttribute(node, TAG_V1_ATT_CONVERTIBLE.c_str(), text);
      m_convertible = xml::ParseSigned(text);
      xml::ReadAttribute(node, TAG_V1_ATT_MEDIATYPE.c_str(), text);
      m_mediaType = xml::ParseUnsigned(text);
      xml::ReadAttribute(node, TAG_V1_ATT_VIDEOAVAILABLE.c_str(), text);
      m_videoAvailable = xml::ParseSigned(text);
      xml::ReadAttribute(node, TAG_V1_ATT_SUBTYPE.c_str(), text);
      m_audioSubType = xml::ParseUnsigned(text);
    } else if (name == CImageProperties::TAG_V1_EL_PICTURE || name == CSoundProperties::TAG_V1_EL_SOUND ||
               name == CVideoProperties::TAG_V1_EL_VIDEO) {
      // The element's name, not m_category, chooses the kind of properties.
      std::shared_ptr<CPropertiesBase> made;
      if (name == CImageProperties::TAG_V1_EL_PICTURE) {
        made = std::make_shared<CImageProperties>();
      } else if (name == CSoundProperties::TAG_V1_EL_SOUND) {
        made = std::make_shared<CSoundProperties>();
      } else {
        made = std::make_shared<CVideoProperties>();
      }
      (void)made->LoadXMLV1(document, node);
      // Set only after the load, so a write-through attempted while loading finds no parent and
      // leaves the document alone.
      made->put_Parent(this);
      m_properties = std::move(made);
    }
  }
  // Testing first avoids building the whole dump when tracing is off.
  if (CacheTraceEnabled()) CacheLogTrace("%s", ToString().c_str());
  return true;
}

// Numbers appear in hex without a prefix, so a size of 4096 reads "1000". The undo name and the
// media information are not included.
std::string CObjectItem::ToString() const {
  std::string text = "ObjectID: " + m_objectId + "--------------------------------------\n";
  text += "CachePreviousState: " + ItemHex(m_cachePreviousState) + "\n";
  text += "CacheState: " + ItemHex(m_cacheState) + "\n";
  text += "Category: " + ItemHex(m_category) + "\n";
  text += "Size: " + ItemHex(m_size) + "\n";
  text += "Previous Size: " + ItemHex(m_previousSize) + "\n";
  text += "Checksum: " + ItemHex(m_checksum) + "\n";
  text += "SyncState: " + ItemHex(m_syncState) + "\n";
  text += "FileExtension: " + m_fileExtension + "\n";
  text += "OriginalFileName: " + m_originalFileName + "\n";
  text += "ScreenName: " + m_screenName + "\n";
  text += "TransferedFileName: " + m_transferedFileName + "\n";
  text += "TransferedPreviewFileName: " + m_transferedPreviewFileName + "\n";
  text += "WorkFileName: " + m_workFileName + "\n";
  if (m_properties) text += m_properties->ToString();
  return text;
}

}  // namespace kvcache
