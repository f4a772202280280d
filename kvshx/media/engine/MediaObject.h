#pragma once
// CMediaObject: the graph of one file that a type manager makes for one
// direction (0 playback, information or conversion source; 1 conversion
// target). Playback goes through its graph helper (GraphHelper(), whose
// RenderFile some objects replace); a conversion is built by
// PrepareConversion from a source file into a file of the object's own type,
// whole (start and stop both -1) or for a range of media times.
//
// Results are HRESULTs; nothing throws. Format ids are the encoding-format
// bits of FilterTables.h (0: no stream of that kind).
#include <cstddef>
#include <cstdint>

#include "kvshx/shell/EncoderSettings.h"
#include "kvshx/media/graph/DSGraphHelper.h"

namespace kvshx {

// -1 as a range bound: not set.
inline constexpr std::int64_t kNoMediaTime = -1;

class CMediaObject {
 public:
  virtual ~CMediaObject() = default;

  virtual HRESULT PrepareConversion(const char16_t* source, const char16_t* target, std::uint32_t videoFormat,
                                    std::uint32_t audioFormat, std::int64_t start, std::int64_t stop) = 0;
  virtual HRESULT SetEncodingParameters(CEncoderSettings settings) = 0;
  // Names in `buffer` (capacity + 1 characters) the file a conversion from
  // `source` really reads; false when there is none.
  virtual bool PrepareSourceFileForEncoding(const char16_t* source, char16_t* buffer, std::size_t capacity) = 0;
  [[nodiscard]] virtual std::int32_t GetType() const = 0;
  [[nodiscard]] virtual std::uint32_t GetKind() const = 0;
  virtual HRESULT BuildEncodingGraph(const char16_t* source, const char16_t* target, std::uint32_t videoFormat,
                                     std::uint32_t audioFormat) = 0;
  virtual HRESULT PrepareTimeline(const char16_t* source, std::uint32_t video, std::uint32_t audio, std::int64_t start,
                                  std::int64_t stop, plat::IGraphBuilder** graph, plat::IPin** videoPin,
                                  plat::IPin** audioPin) = 0;

  [[nodiscard]] virtual CDSGraphHelper& GraphHelper() = 0;
};

}  // namespace kvshx
