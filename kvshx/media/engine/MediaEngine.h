#pragma once
// CMediaEngine: the front door of the explorer's sound and video machinery.
// It owns the catalogue of the nineteen media type managers, one per
// extension, in a fixed order (the order of every search):
//
//   3gp 3gpp wav mp3 avi wmv mpg mpeg mmf emy imy midi mid aac amr awb mp4
//   m4a gif
//
// and at most one open media object: the file OpenFile opened for playback
// (the probe), or the conversion graph (the converter, MediaConverter.h).
// Questions about a file (which manager takes it, what it holds, whether
// its codecs can be handled) and playback (run, pause, stop, seek, video
// window) go through it; without an open object the playback operations
// answer 0 or E_FAIL.
//
// Mode 0 (CMediaProbe) counts the managers' decoding in GetTypeDescriptor,
// mode 1 (the converter) their encoding. One thread uses an engine (the
// one whose window gets the graph's notifications); no locking.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "kvshx/media/engine/MediaObject.h"
#include "kvshx/media/engine/MediaTypeManager.h"

namespace kvshx {

// Kind, type id and extension (at most 9 characters and the end) of a type.
struct MediaTypeDescriptor {
  std::uint32_t kind = 0;
  std::int32_t type = 0;
  char16_t extension[10] = {};
};

class CMediaEngine {
 public:
  CMediaEngine(const IFilterSnapshot* filters, nuvgprs::CLogClient* trace);
  virtual ~CMediaEngine();
  CMediaEngine(const CMediaEngine&) = delete;
  CMediaEngine& operator=(const CMediaEngine&) = delete;

  // --- catalogue ---
  [[nodiscard]] CMediaTypeManager* FindManager(std::u16string_view path) const;
  [[nodiscard]] CMediaTypeManager* FindManagerByType(std::int32_t type) const;
  // The last manager of the type (able to decode in mode 0, to encode in
  // mode 1, when `checkCapability`); all zero without one.
  void GetTypeDescriptor(MediaTypeDescriptor& descriptor, std::int32_t type, bool checkCapability) const;
  void GetMediaInfo(CEncoderSettings& info, std::u16string_view path) const;
  // Whether the file's codecs can be handled by some manager (of `type`, when not 0).
  [[nodiscard]] bool IsDecodable(std::u16string_view path, std::int32_t type) const;
  [[nodiscard]] std::uint32_t FindEncodingFormat(std::int32_t type, std::uint32_t codec) const;
  [[nodiscard]] std::uint32_t GetEncoderSettingsCount(std::int32_t type, std::uint32_t formatId) const;
  std::uint32_t GetEncoderSettings(std::int32_t type, std::uint32_t formatId, CEncoderSettings* list,
                                   std::uint32_t capacity) const;
  [[nodiscard]] std::uint32_t NeedsEncoderSettings(std::int32_t type, std::uint32_t formatId) const;

  // --- the open object ---
  // E_FAIL with no manager (the open object stays); otherwise the open
  // object is replaced by the manager's new decoding object (E_FAIL when
  // none could be made) and the file rendered into it.
  HRESULT OpenFile(const char16_t* path);
  int GetState();
  bool IsAudioOnly();
  HRESULT SetVideoWindow(plat::WindowHandle owner);
  HRESULT SetEventWindow(plat::WindowHandle window);
  HRESULT ProcessEvents(DSEventCallback fn, std::intptr_t user);
  bool IsSeekable();
  HRESULT GetDuration(std::int64_t* duration);
  HRESULT GetCurrentPosition(std::int64_t* position);
  HRESULT SetCurrentPosition(std::int64_t position);
  HRESULT SetStartStopPosition(std::int64_t start, std::int64_t stop);
  HRESULT ShowVideoWindow(bool show);
  HRESULT Run();
  HRESULT Pause();
  HRESULT Stop(bool keepPosition);

  [[nodiscard]] int mode() const { return mode_; }
  [[nodiscard]] const std::vector<std::unique_ptr<CMediaTypeManager>>& managers() const { return managers_; }
  [[nodiscard]] CMediaObject* openObject() const { return openObject_.get(); }
  [[nodiscard]] const IFilterSnapshot* filterEnumerator() const { return filters_; }
  [[nodiscard]] nuvgprs::CLogClient* trace() const { return trace_; }

 protected:
  void SetMode(int mode) { mode_ = mode; }
  void SetOpenObject(std::unique_ptr<CMediaObject> object) { openObject_ = std::move(object); }

 private:
  int mode_ = 0;
  const IFilterSnapshot* filters_;
  std::vector<std::unique_ptr<CMediaTypeManager>> managers_;
  std::unique_ptr<CMediaObject> openObject_;
  nuvgprs::CLogClient* trace_;
};

// The engine in decoding mode: file information, and the file a player plays.
class CMediaProbe : public CMediaEngine {
 public:
  CMediaProbe(const IFilterSnapshot* filters, nuvgprs::CLogClient* trace) : CMediaEngine(filters, trace) {}
};

}  // namespace kvshx
