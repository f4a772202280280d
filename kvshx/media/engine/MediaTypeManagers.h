#pragma once
// The media type managers of the engine's catalogue, one class per family:
// which phone formats this PC reads, plays and writes, and with which
// filters (MediaTypeManager.h for the base and its support levels).
//
//   3GP family ("3gp", variants "3gpp", "mp4", "m4a"): video; opened only
//     when the user's "EnableDXCodecs" switch is set and the reader and a
//     video and an audio decoder are installed; never written.
//   AAC ("aac") and AMR ("amr", variant "awb"): sound; neither opened nor
//     written here, their media information still read.
//   WAV ("wav"): opened, and written when the wrapper, the file writer and
//     the WAV destination are installed; PCM and phone ADPCM lists.
//   MP3, MIDI ("midi", "mid"): opened with the system's rendering.
//   SMAF ("mmf"), iMelody ("imy", "emy"): described only.
//   The plain base for "avi", "wmv", "mpg", "mpeg", "gif".
#include "kvshx/media/engine/MediaTypeManager.h"

namespace kvshx {

// Where the 3GP family's switch lives (HKEY_CURRENT_USER).
inline constexpr char kMultimediaSettingsKey[] = "Software\\Velmoran\\DVMultimedia";
inline constexpr char kEnableDXCodecsValue[] = "EnableDXCodecs";

// The user's 3GP decoding switch: a readable, non-zero 4-byte value.
[[nodiscard]] bool ReadEnableDXCodecs();

class C3GPTypeManager : public CMediaTypeManager {
 public:
  explicit C3GPTypeManager(const IFilterSnapshot* filters);

  // Level 2: the clip object (ClipMediaObject.h) around a new manager of
  // this class; level 1: a generic one. The AAC and AMR managers too.
  [[nodiscard]] std::unique_ptr<CMediaObject> CreateMediaObject(int direction, nuvgprs::CLogClient* trace) override;
  void GetMediaInfo(CEncoderSettings& info, std::u16string_view path) const override;
  [[nodiscard]] std::uint32_t GetEncoderSettingsCount(std::uint32_t formatId) const override;
  std::uint32_t GetEncoderSettings(std::uint32_t formatId, CEncoderSettings* list,
                                   std::uint32_t capacity) const override;
  [[nodiscard]] const CodecFilterDesc* GetCodecTable() const override;
  [[nodiscard]] std::uint32_t GetCodecTableSize() const override;
  [[nodiscard]] const FileFilterDesc* GetFileFilterTable() const override;
  [[nodiscard]] std::uint32_t GetFileFilterTableSize() const override;

  // The scan behind the media information.
  bool FindCodecs(std::u16string_view path, std::uint32_t& audioCodec, std::uint32_t& videoCodec) const;

 protected:
  C3GPTypeManager(const IFilterSnapshot* filters, std::int32_t type, std::u16string_view extension);
};

class C3GPPTypeManager final : public C3GPTypeManager {
 public:
  explicit C3GPPTypeManager(const IFilterSnapshot* filters) : C3GPTypeManager(filters, 20, u"3gpp") {}
};
class CMP4TypeManager final : public C3GPTypeManager {
 public:
  explicit CMP4TypeManager(const IFilterSnapshot* filters) : C3GPTypeManager(filters, 19, u"mp4") {}
};
class CM4ATypeManager final : public C3GPTypeManager {
 public:
  explicit CM4ATypeManager(const IFilterSnapshot* filters) : C3GPTypeManager(filters, 18, u"m4a") {}
};

class CAACTypeManager final : public C3GPTypeManager {
 public:
  explicit CAACTypeManager(const IFilterSnapshot* filters);
  void GetMediaInfo(CEncoderSettings& info, std::u16string_view path) const override;
  [[nodiscard]] const std::uint32_t* GetCodecList() const override;
  [[nodiscard]] std::uint32_t GetCodecListSize() const override;
  [[nodiscard]] const CodecFilterDesc* GetCodecTable() const override;
  [[nodiscard]] std::uint32_t GetCodecTableSize() const override;
  [[nodiscard]] const FileFilterDesc* GetFileFilterTable() const override;
  [[nodiscard]] std::uint32_t GetFileFilterTableSize() const override;
};

class CAMRTypeManager : public C3GPTypeManager {
 public:
  explicit CAMRTypeManager(const IFilterSnapshot* filters) : CAMRTypeManager(filters, 2, u"amr") {}
  [[nodiscard]] const CodecFilterDesc* GetCodecTable() const override;
  [[nodiscard]] std::uint32_t GetCodecTableSize() const override;
  [[nodiscard]] const FileFilterDesc* GetFileFilterTable() const override;
  [[nodiscard]] std::uint32_t GetFileFilterTableSize() const override;

 protected:
  CAMRTypeManager(const IFilterSnapshot* filters, std::int32_t type, std::u16string_view extension);
};
class CAWBTypeManager final : public CAMRTypeManager {
 public:
  explicit CAWBTypeManager(const IFilterSnapshot* filters) : CAMRTypeManager(filters, 15, u"awb") {}
};

class CWAVTypeManager final : public CMediaTypeManager {
 public:
  explicit CWAVTypeManager(const IFilterSnapshot* filters);
  // Level 2: the WAV object (WavMediaObject.h); level 1: a generic one.
  [[nodiscard]] std::unique_ptr<CMediaObject> CreateMediaObject(int direction, nuvgprs::CLogClient* trace) override;
  void GetMediaInfo(CEncoderSettings& info, std::u16string_view path) const override;
  [[nodiscard]] std::uint32_t GetEncoderSettingsCount(std::uint32_t formatId) const override;
  std::uint32_t GetEncoderSettings(std::uint32_t formatId, CEncoderSettings* list,
                                   std::uint32_t capacity) const override;
  [[nodiscard]] const std::uint32_t* GetCodecList() const override;
  [[nodiscard]] std::uint32_t GetCodecListSize() const override;
  [[nodiscard]] const CodecFilterDesc* GetCodecTable() const override;
  [[nodiscard]] std::uint32_t GetCodecTableSize() const override;
  [[nodiscard]] const FileFilterDesc* GetFileFilterTable() const override;
  [[nodiscard]] std::uint32_t GetFileFilterTableSize() const override;

 private:
  // Runs `row` over the wrapper's media types; false without a wrapper or snapshot.
  template <class Visit>
  bool ForEachWrapperType(Visit visit) const;
};

class CMP3TypeManager final : public CMediaTypeManager {
 public:
  explicit CMP3TypeManager(const IFilterSnapshot* filters) : CMediaTypeManager(filters, true, false, 2, 6, u"mp3") {}
  void GetMediaInfo(CEncoderSettings& info, std::u16string_view path) const override;
};

class CSMAFTypeManager final : public CMediaTypeManager {
 public:
  explicit CSMAFTypeManager(const IFilterSnapshot* filters)
      : CMediaTypeManager(filters, false, false, 2, 16, u"mmf") {}
  void GetMediaInfo(CEncoderSettings& info, std::u16string_view path) const override;
};

class CIMelodyTypeManager : public CMediaTypeManager {
 public:
  explicit CIMelodyTypeManager(const IFilterSnapshot* filters) : CIMelodyTypeManager(filters, 13, u"imy") {}
  void GetMediaInfo(CEncoderSettings& info, std::u16string_view path) const override;

 protected:
  CIMelodyTypeManager(const IFilterSnapshot* filters, std::int32_t type, std::u16string_view extension)
      : CMediaTypeManager(filters, false, false, 2, type, extension) {}
};
class CEMYTypeManager final : public CIMelodyTypeManager {
 public:
  explicit CEMYTypeManager(const IFilterSnapshot* filters) : CIMelodyTypeManager(filters, 17, u"emy") {}
};

class CMIDITypeManager : public CMediaTypeManager {
 public:
  explicit CMIDITypeManager(const IFilterSnapshot* filters) : CMIDITypeManager(filters, 10, u"midi") {}
  void GetMediaInfo(CEncoderSettings& info, std::u16string_view path) const override;

 protected:
  CMIDITypeManager(const IFilterSnapshot* filters, std::int32_t type, std::u16string_view extension)
      : CMediaTypeManager(filters, true, false, 2, type, extension) {}
};
class CMIDTypeManager final : public CMIDITypeManager {
 public:
  explicit CMIDTypeManager(const IFilterSnapshot* filters) : CMIDITypeManager(filters, 11, u"mid") {}
};

}  // namespace kvshx
