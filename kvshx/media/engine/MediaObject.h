#pragma once
// CMediaObject: the graph builder of one file that a manager makes for
// playback, information or conversion. Only its lifetime is common here;
// the families' objects add their graphs.
namespace kvshx {

class CMediaObject {
 public:
  virtual ~CMediaObject() = default;
};

}  // namespace kvshx
