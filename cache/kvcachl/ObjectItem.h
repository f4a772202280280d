#pragma once
// CObjectItem: one media object of one phone as the cache knows it: its id
// on the phone, display name, the names of its four local files (names
// only: the device's repository folder goes in front), size and checksum,
// cache and synchronisation states, media information and, for pictures,
// sounds and videos, a properties object.
//
// Items belong to a device repository (CCacheDevice), which stores each as
// an "object" element of its device file. While an item has a parent
// device, every setter also changes the matching attribute in the device's
// document, so the next save of the device file keeps the change; setters
// never fail (a failed document update leaves only the field changed).
//
// Items are shared (std::shared_ptr, see shared_from_this): the device
// holds one reference, and a caller that must outlive a removal or reload
// takes its own; an item its device gave up has no parent any more, so it
// can no longer reach the device's document or folder.
//
// The properties object is owned through a shared pointer: a copy of an
// item shares it with the original (and the last of them frees it).
#include <cstdint>
#include <memory>
#include <string>

#include "cache/kvcachl/CacheExport.h"
#include "cache/kvcachl/PropertiesBase.h"
#include "platform/xml/XmlDom.h"

namespace kvcache {

class CCacheDevice;

class KVCACHL_API CObjectItem : public std::enable_shared_from_this<CObjectItem> {
 public:
  static const std::string TAG_V1_EL_OBJECT;
  static const std::string TAG_V1_ATT_ID;
  static const std::string TAG_V1_ATT_CATEGORY;
  static const std::string TAG_V1_EL_FILE_INFO;
  static const std::string TAG_V1_ATT_EXTENSION;
  static const std::string TAG_V1_ATT_ORIGINAL_FILENAME;
  static const std::string TAG_V1_ATT_SCREEN_NAME;
  static const std::string TAG_V1_ATT_UNDO_SCREEN_NAME;
  static const std::string TAG_V1_ATT_TRANSFERED_FILENAME;
  static const std::string TAG_V1_ATT_TRANSFERED_PREVIEW_FILENAME;
  static const std::string TAG_V1_ATT_WORK_FILENAME;
  static const std::string TAG_V1_ATT_SIZE;
  static const std::string TAG_V1_ATT_PREVIOUS_SIZE;
  static const std::string TAG_V1_ATT_CHECKSUM;
  static const std::string TAG_V1_EL_CACHE_STATE;
  static const std::string TAG_V1_ATT_VALUE;
  static const std::string TAG_V1_ATT_PREVIOUS_VALUE;
  static const std::string TAG_V1_EL_SYNC_STATE;
  static const std::string TAG_V1_EL_MEDIA_INFO;
  static const std::string TAG_V1_ATT_CONVERTIBLE;
  static const std::string TAG_V1_ATT_MEDIATYPE;
  static const std::string TAG_V1_ATT_VIDEOAVAILABLE;
  static const std::string TAG_V1_ATT_SUBTYPE;

  CObjectItem();
  CObjectItem(const CObjectItem& other);
  CObjectItem& operator=(const CObjectItem& other);
  ~CObjectItem();

  std::string get_ObjectID() const { return m_objectId; }
  std::uint32_t get_Category() const { return m_category; }
  std::string get_ScreenName() const { return m_screenName; }
  std::string get_UndoScreenName() const { return m_undoScreenName; }
  // The screen name, a "." unless the extension is empty or starts with
  // one, and the extension.
  std::string get_ScreenNameWithExtension() const;
  std::string get_FileExtension() const { return m_fileExtension; }
  std::string get_OriginalFileName() const { return m_originalFileName; }
  std::string get_WorkFileName() const { return m_workFileName; }
  std::string get_TransferedFileName() const { return m_transferedFileName; }
  std::string get_TransferedPreviewFileName() const { return m_transferedPreviewFileName; }
  // The parent device's repository folder; "" without a parent.
  std::string get_RepositoryFullPath() const;
  std::uint32_t get_Size() const { return m_size; }
  std::uint32_t get_PreviousSize() const { return m_previousSize; }
  std::uint32_t get_Checksum() const { return m_checksum; }
  std::int32_t IsConvertible() const { return m_convertible; }
  std::uint32_t get_MediaType() const { return m_mediaType; }
  std::int32_t IsVideo() const { return m_videoAvailable; }
  std::uint32_t get_AudioSubType() const { return m_audioSubType; }
  std::uint32_t get_CacheState() const { return m_cacheState; }
  std::uint32_t get_CachePreviousState() const { return m_cachePreviousState; }
  std::uint32_t get_SyncState() const { return m_syncState; }
  CCacheDevice* get_Parent() const { return m_parent; }
  // False when the item has no properties object.
  bool GetProperties(CPropertiesBase*& properties) const;

  // Only the parent changes; the document is not touched.
  void put_Parent(CCacheDevice* device) { m_parent = device; }

  // The element is found by the old id; the field changes afterwards.
  void put_ObjectID(const std::string& id);
  void put_Category(std::uint32_t category);
  // Moves the current state into the previous state first when it differs.
  void put_CacheState(std::uint32_t state);
  void put_CachePreviousState(std::uint32_t state);
  void put_SyncState(std::uint32_t state);
  void put_OriginalFileName(const std::string& name);
  void put_WorkFileName(const std::string& name);
  void put_TransferedFileName(const std::string& name);
  void put_TransferedPreviewFileName(const std::string& name);
  // Stored without one leading ".".
  void put_FileExtension(const std::string& extension);
  // Moves the current size into the previous size first.
  void put_Size(std::uint32_t size);
  void put_PreviousSize(std::uint32_t size);
  void put_Checksum(std::uint32_t checksum);
  void put_IsConvertible(std::int32_t value);
  void put_MediaType(std::uint32_t value);
  void put_IsVideo(std::int32_t value);
  void put_AudioSubType(std::uint32_t value);
  // A tracked rename keeps the first undo name and marks the item renamed.
  void put_ScreenName(const std::string& name, bool track);

  // The item takes ownership; null is refused.
  bool SetProperties(CPropertiesBase* properties);
  // A new properties object of the category's kind (pictures, sounds,
  // animations); false for any other category.
  bool CreateProperties(std::uint32_t category);

  // State operations; each returns the cache state after the change.
  std::uint32_t SetModified(bool renamed);
  std::uint32_t UnsetModified();
  std::uint32_t SetToDelete();
  std::uint32_t UnsetToDelete();

  // Builds the "object" element from the fields and appends it to parent;
  // false when the XML engine fails (nothing is appended then). *appended
  // (when given) receives the element.
  bool CreateObjectV1(plat::XmlDocument* document, plat::XmlNode* parent, plat::XmlNode** appended = nullptr);
  // Reads an "object" element into the fields, without touching the
  // document; never fails. The item's dump goes to the verbose trace.
  bool LoadXMLV1(plat::XmlDocument* document, plat::XmlNode* element);
  std::string ToString() const;

 protected:
  void UndoScreenNameModification();

 private:
  friend class CCacheDevice;  // compares ids without copying them

  // Writes value into attribute of the element at subPath below the
  // object element, when the item has a parent.
  void UpdateAttribute(const std::string& subPath, const std::string& attribute, const std::string& value) const;
  bool IsRenamed() const;

  std::uint32_t m_cachePreviousState = 0;
  std::uint32_t m_cacheState = 0;
  std::uint32_t m_syncState = 0;
  std::uint32_t m_category = 0;
  std::string m_originalFileName;
  std::string m_workFileName;
  std::string m_transferedFileName;
  std::string m_transferedPreviewFileName;
  std::string m_screenName;
  std::string m_undoScreenName;
  std::string m_fileExtension;
  std::string m_objectId;
  std::uint32_t m_size = 0;
  std::uint32_t m_previousSize = 0;
  std::uint32_t m_checksum = 0;
  std::int32_t m_convertible = 0;
  std::uint32_t m_mediaType = 0;
  std::int32_t m_videoAvailable = 0;
  std::uint32_t m_audioSubType = 0;
  std::shared_ptr<CPropertiesBase> m_properties;
  CCacheDevice* m_parent = nullptr;
};

}  // namespace kvcache
