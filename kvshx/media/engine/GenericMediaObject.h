#pragma once
// CZRQ_GenericManager: the media object of every type without one of its
// own, and the base of the WAV and 3GP objects. It plays a file with the
// graph manager's own rendering, and prepares conversions for the derived
// objects: the source is added whole through a source filter the graph
// manager chooses (the type's file reader row names it), or for a range of
// media times through an editing timeline; then the derived object's
// BuildEncodingGraph adds the encoding side and the source's outputs are
// rendered into it, so that intelligent connection puts the decoders
// between the source and the encoders already there.
//
// The generic object cannot convert: its type has no file reader row and
// its BuildEncodingGraph and SetEncodingParameters answer E_FAIL.
//
// Its type-manager part is a manager of its own, built like the one that
// made the object (MediaTypeManager.h): the object answers the same
// questions about filters and tables.
//
// A range conversion puts the source on the object's editing timeline
// (CDSTimeLine), once per kind asked, and converts from the graph its render
// engine built: the engine's group pins are rendered into the encoders.
#include <memory>

#include "kvshx/media/engine/MediaObject.h"
#include "kvshx/media/graph/DSTimeLine.h"
#include "kvshx/media/engine/MediaTypeManager.h"

namespace kvshx {

class CZRQ_GenericManager : public CMediaObject, public CDSGraphHelper {
 public:
  CZRQ_GenericManager(const IFilterSnapshot* filters, nuvgprs::CLogClient* trace, bool decodeEnabled,
                      bool encodeEnabled, std::uint32_t kind, std::int32_t type, std::u16string_view extension);
  ~CZRQ_GenericManager() override;

  HRESULT PrepareConversion(const char16_t* source, const char16_t* target, std::uint32_t videoFormat,
                            std::uint32_t audioFormat, std::int64_t start, std::int64_t stop) override;
  HRESULT SetEncodingParameters(CEncoderSettings settings) override;
  bool PrepareSourceFileForEncoding(const char16_t* source, char16_t* buffer, std::size_t capacity) override;
  [[nodiscard]] std::int32_t GetType() const override { return manager_->GetType(); }
  [[nodiscard]] std::uint32_t GetKind() const override { return manager_->GetKind(); }
  HRESULT BuildEncodingGraph(const char16_t* source, const char16_t* target, std::uint32_t videoFormat,
                             std::uint32_t audioFormat) override;
  HRESULT PrepareTimeline(const char16_t* source, std::uint32_t video, std::uint32_t audio, std::int64_t start,
                          std::int64_t stop, plat::IGraphBuilder** graph, plat::IPin** videoPin,
                          plat::IPin** audioPin) override;
  [[nodiscard]] CDSGraphHelper& GraphHelper() override { return *this; }

  // The object's type-manager part.
  [[nodiscard]] const CMediaTypeManager& TypeManager() const { return *manager_; }
  [[nodiscard]] std::uint32_t audioFormat() const { return audioFormat_; }
  [[nodiscard]] std::uint32_t videoFormat() const { return videoFormat_; }

 protected:
  // For the derived objects, which bring their family's manager.
  CZRQ_GenericManager(std::unique_ptr<CMediaTypeManager> manager, nuvgprs::CLogClient* trace);

  // The last step of a whole-file conversion graph: the source's outputs
  // rendered into what BuildEncodingGraph added.
  virtual HRESULT RenderSourceForEncoding(plat::IBaseFilter* source) { return RenderFilterOutput(source); }

  void SetFormats(std::uint32_t videoFormat, std::uint32_t audioFormat) {
    videoFormat_ = videoFormat;
    audioFormat_ = audioFormat;
  }
  void SetAudioFormat(std::uint32_t audioFormat) { audioFormat_ = audioFormat; }
  void SetVideoFormat(std::uint32_t videoFormat) { videoFormat_ = videoFormat; }
  // One failed call, traced once as message 10000 with its result.
  void TraceObjectFailure(const char* method, const char* function, std::uint32_t code) const;

 private:
  std::unique_ptr<CMediaTypeManager> manager_;
  std::unique_ptr<CDSTimeLine> timeline_;
  std::uint32_t audioFormat_ = 0;
  std::uint32_t videoFormat_ = 0;
};

// A path for a trace line (UTF-8).
[[nodiscard]] std::string MediaObjectTracePath(const char16_t* path);

}  // namespace kvshx
