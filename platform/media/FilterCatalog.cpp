/*
 * Holds the process-wide catalogue of filters and their categories, and lets a scope replace it
 * for a while. The shared state starts as the system table, and one mutex guards it. Readers get a
 * full copy, while a ScopedFilterCatalog swaps its own list in when constructed and puts the
 * earlier one back when destroyed.
 */
#include "platform/media/FilterCatalog.h"

#include <mutex>
#include <utility>

#include "platform/media/MediaFileSource.h"
#include "platform/media/MediaInterfaces.h"
#include "platform/media/MidiFilters.h"
#include "platform/media/PhoneClipFilters.h"

namespace plat {
namespace {

struct CatalogState {
  std::mutex mutex;
  FilterCatalogContents contents = SystemFilterCatalog();
};

CatalogState& Catalog() {
  // Built on first use, which C++ makes safe between threads. It is not destroyed at exit, so
  // static objects torn down late can still lock the mutex.
  static CatalogState* state = new CatalogState;  // lives until the process ends
  return *state;
}

FilterEntry SystemFilter(const CLSID& clsid, std::u16string name, std::uint32_t merit, FilterRole role,
                         std::vector<GUID> inputs) {
  FilterEntry e;
  e.category = CLSID_LegacyAmFilterCategory;
  e.clsid = clsid;
  e.friendlyName = std::move(name);
  e.merit = merit;
  e.role = role;
  e.inputMajorTypes = std::move(inputs);
  return e;
}

}  // namespace

// Builds a fresh table on each call, unaffected by a scope in force.
FilterCatalogContents SystemFilterCatalog() {
  FilterCatalogContents c;
  c.categories = {
      {CLSID_LegacyAmFilterCategory, u"DirectShow Filters", {}},
      {CLSID_AudioRendererCategory, u"Audio Renderers", {}},
      {CLSID_AudioCompressorCategory, u"Audio Compressors", {}},
  };
  c.filters = {
      SystemFilter(CLSID_WavParser, u"Wave Parser", 0x400000, FilterRole::Source, {}),
      SystemFilter(CLSID_ACMWrapper, u"ACM Wrapper", 0x600000, FilterRole::Converter, {kMediaTypeAudio}),
      SystemFilter(CLSID_AudioRender, u"Audio Renderer", 0x800000, FilterRole::Renderer, {kMediaTypeAudio}),
      SystemFilter(CLSID_VideoRenderer, u"Video Renderer", 0x800001, FilterRole::Renderer, {kMediaTypeVideo}),
      SystemFilter(CLSID_FileWriter, u"File writer", 0x200000, FilterRole::Writer, {}),
      SystemFilter(CLSID_ZRQ_Mp4FileReaderFilter, u"ZRQ_Mp4FileReaderFilter", 0x200000, FilterRole::Source, {}),
      SystemFilter(CLSID_ZRQ_Mp4VidDecFilter, u"ZRQ_Mp4VidDecFilter", 0x600000, FilterRole::Converter, {kMediaTypeVideo}),
      SystemFilter(CLSID_H264VideoDecoder, u"H.264 Video Decoder", 0x600000, FilterRole::Converter, {kMediaTypeVideo}),
      SystemFilter(CLSID_ZRQ_AmrNbAudDecFilter, u"ZRQ_AmrNbAudDecFilter", 0x600000, FilterRole::Converter,
                   {kMediaTypeAudio}),
      SystemFilter(CLSID_ZRQ_Mp4AACAudDecFilter, u"ZRQ_Mp4AACAudDecFilter", 0x600000, FilterRole::Converter,
                   {kMediaTypeAudio}),
      SystemFilter(CLSID_ZRQ_ZRQWavDest, u"ZRQ_ZRQWavDest", 0x200000, FilterRole::None, {}),
      SystemFilter(CLSID_MidiFileSource, u"MIDI Parser", 0x300000, FilterRole::Source, {}),
      SystemFilter(CLSID_MidiRenderer, u"MIDI Renderer", 0x800000, FilterRole::Renderer, {kMediaTypeMidi}),
      // Tried last: every file the sources above leave.
      SystemFilter(CLSID_MediaFileSource, u"Media File Source", 0x100000, FilterRole::Source, {}),
  };
  // Lists the audio renderer's class a second time, under the audio renderer category. The role
  // None keeps this entry out of intelligent connection, where the first entry already stands for
  // it.
  FilterEntry renderer = SystemFilter(CLSID_AudioRender, u"Default Audio Device", 0x800000, FilterRole::None, {});
  renderer.category = CLSID_AudioRendererCategory;
  c.filters.push_back(renderer);
  return c;
}

FilterCatalogContents CurrentFilterCatalog() {
  CatalogState& state = Catalog();
  std::lock_guard lock(state.mutex);
  // Copied under the lock, so a later swap does not change what the caller holds.
  return state.contents;
}

ScopedFilterCatalog::ScopedFilterCatalog(FilterCatalogContents contents) {
  CatalogState& state = Catalog();
  std::lock_guard lock(state.mutex);
  previous_ = std::exchange(state.contents, std::move(contents));
}

// Scopes must end in reverse order. If A starts, then B, ending B restores A's list and ending A
// the first one; ending A first would leave A's list in force after both are gone.
ScopedFilterCatalog::~ScopedFilterCatalog() {
  CatalogState& state = Catalog();
  std::lock_guard lock(state.mutex);
  state.contents = std::move(previous_);
}

}  // namespace plat
