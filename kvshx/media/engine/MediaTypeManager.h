#pragma once
// CMediaTypeManager: one kind of media file the explorer reads or writes,
// known by its extension: its kind (1 video, 2 sound) and type id, whether
// it may be decoded and encoded on this PC and with which filters, which
// codecs it can write, its media information and encoder settings lists.
// The media engine holds one per extension (MediaTypeManagers.h); media
// objects derive from it too, so they answer the same questions.
//
// Support levels are worked out again at every call from the filter
// snapshot (the filters installed when it was taken): 0 not supported,
// 1 partly (the system's own rendering may still do), 2 fully. Every query
// answers no (0, false, null) rather than failing. Direction 0 is decoding,
// 1 encoding, everywhere.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>

#include "kvshx/shell/EncoderSettings.h"
#include "kvshx/media/engine/FilterTables.h"
#include "kvshx/media/engine/MediaObject.h"

namespace nuvgprs {
class CLogClient;
}

namespace kvshx {

class IFilterSnapshot;

inline constexpr int kDecoding = 0;
inline constexpr int kEncoding = 1;

// Requirement and availability bits; decoding's are encoding's shifted by 4.
namespace codecmask {
inline constexpr std::uint32_t kSomeVideo = 0x001;
inline constexpr std::uint32_t kAllVideo = 0x005;
inline constexpr std::uint32_t kSomeAudio = 0x002;
inline constexpr std::uint32_t kAllAudio = 0x00A;
inline constexpr std::uint32_t kStrict = 0x100;  // a failed check gives level 0, not 1
}  // namespace codecmask

class CMediaTypeManager {
 public:
  explicit CMediaTypeManager(const IFilterSnapshot* filters);
  CMediaTypeManager(const IFilterSnapshot* filters, bool decodeEnabled, bool encodeEnabled, std::uint32_t kind,
                    std::int32_t type, std::u16string_view extension);
  virtual ~CMediaTypeManager();
  CMediaTypeManager(const CMediaTypeManager&) = delete;
  CMediaTypeManager& operator=(const CMediaTypeManager&) = delete;

  [[nodiscard]] virtual bool CanDecode() const;
  [[nodiscard]] virtual bool CanEncode() const;
  [[nodiscard]] virtual bool IsFullySupported(int direction) const;
  [[nodiscard]] virtual std::uint32_t GetKind() const { return kind_; }
  [[nodiscard]] virtual std::int32_t GetType() const { return type_; }
  [[nodiscard]] virtual std::u16string_view GetExtension() const;
  // Whether the path ends in the extension, ignoring case (no dot needed).
  [[nodiscard]] virtual bool AcceptsFile(std::u16string_view path) const;
  // The graph of one file of this type: here a generic media object
  // (GenericMediaObject.h), whatever the support level; the families with an
  // object of their own give it at level 2, a generic one at level 1 and
  // none at level 0.
  [[nodiscard]] virtual std::unique_ptr<CMediaObject> CreateMediaObject(int direction, nuvgprs::CLogClient* trace);
  // The format id of the first usable encoder row of the codec, or 0.
  [[nodiscard]] virtual std::uint32_t FindEncodingFormat(std::uint32_t codec) const;
  [[nodiscard]] virtual std::uint32_t GetEncoderSettingsCount(std::uint32_t formatId) const;
  // Writes the list into `list` when it fits `capacity`; the number written.
  virtual std::uint32_t GetEncoderSettings(std::uint32_t formatId, CEncoderSettings* list,
                                           std::uint32_t capacity) const;
  // What the file holds; all zero when nothing is recognised.
  virtual void GetMediaInfo(CEncoderSettings& info, std::u16string_view path) const;
  [[nodiscard]] virtual bool SupportsCodec(std::uint32_t codec) const;
  [[nodiscard]] virtual std::uint32_t NeedsEncoderSettings(std::uint32_t formatId) const;
  [[nodiscard]] virtual bool AreFileFiltersInstalled(int direction) const;
  [[nodiscard]] virtual int GetSupportLevel(int direction) const;
  [[nodiscard]] virtual std::uint32_t GetAvailableCodecMask(int direction) const;
  [[nodiscard]] virtual const FileFilterDesc* FindFileFilter(std::uint32_t role) const;
  [[nodiscard]] virtual const CodecFilterDesc* FindCodecBySubtype(const plat::GUID& subtype) const;
  // The encoder half of the first row of the format; false when none.
  [[nodiscard]] virtual bool GetEncoderRecord(std::uint32_t formatId, EncoderFilterDesc& record) const;
  [[nodiscard]] virtual const std::uint32_t* GetCodecList() const { return nullptr; }
  [[nodiscard]] virtual std::uint32_t GetCodecListSize() const { return 0; }
  [[nodiscard]] virtual const CodecFilterDesc* GetCodecTable() const { return nullptr; }
  [[nodiscard]] virtual std::uint32_t GetCodecTableSize() const { return 0; }
  [[nodiscard]] virtual const FileFilterDesc* GetFileFilterTable() const { return nullptr; }
  [[nodiscard]] virtual std::uint32_t GetFileFilterTableSize() const { return 0; }

  [[nodiscard]] const IFilterSnapshot* filterEnumerator() const { return filters_; }
  [[nodiscard]] std::uint32_t decodeRequirements() const { return decodeRequirements_; }
  [[nodiscard]] std::uint32_t encodeRequirements() const { return encodeRequirements_; }
  [[nodiscard]] bool decodeEnabled() const { return decodeEnabled_; }
  [[nodiscard]] bool encodeEnabled() const { return encodeEnabled_; }

 protected:
  void SetIdentity(std::uint32_t kind, std::int32_t type, std::u16string_view extension);
  void SetSwitches(bool decodeEnabled, bool encodeEnabled) {
    decodeEnabled_ = decodeEnabled;
    encodeEnabled_ = encodeEnabled;
  }
  void SetRequirements(std::uint32_t encode, std::uint32_t decode) {
    encodeRequirements_ = encode;
    decodeRequirements_ = decode;
  }
  [[nodiscard]] std::span<const CodecFilterDesc> CodecRows() const { return {GetCodecTable(), GetCodecTableSize()}; }
  [[nodiscard]] std::span<const FileFilterDesc> FileRows() const {
    return {GetFileFilterTable(), GetFileFilterTableSize()};
  }
  // A generic media object with this manager's snapshot, switches and identity.
  [[nodiscard]] std::unique_ptr<CMediaObject> MakeGenericObject(nuvgprs::CLogClient* trace) const;
  // A filter CLSID that is all zero needs nothing; any other must be installed.
  [[nodiscard]] bool FilterUsable(const plat::CLSID& clsid) const;

 private:
  const IFilterSnapshot* filters_;
  char16_t extension_[10] = {};
  std::int32_t type_ = -1;
  std::uint32_t kind_ = 0;
  bool decodeEnabled_ = false;
  bool encodeEnabled_ = false;
  std::uint32_t encodeRequirements_ = 0;
  std::uint32_t decodeRequirements_ = 0;
};

}  // namespace kvshx
