/*
 * Answers questions about media types by walking one ordered list of managers, and passes playback
 * calls to the single open object. A manager is looked up by path or by type and the first match
 * wins, except in GetTypeDescriptor, where the last one does. OpenFile joins the two halves: the
 * manager that accepts the path makes the object, whose graph helper then serves the playback
 * calls. These have an effect only once an object is open, through OpenFile or through a derived
 * class that sets one.
 */
#include "kvshx/media/engine/MediaEngine.h"

#include <algorithm>

#include "kvshx/media/engine/MediaTypeManagers.h"

namespace kvshx {
namespace {

// The catalogue in its search order.
std::vector<std::unique_ptr<CMediaTypeManager>> MakeEngineCatalogue(const IFilterSnapshot* f) {
  // Position decides which manager answers when several accept a path or share a type id, so
  // moving a line can change the results of the searches.
  std::vector<std::unique_ptr<CMediaTypeManager>> list;
  list.reserve(19);
  list.push_back(std::make_unique<C3GPTypeManager>(f));
  list.push_back(std::make_unique<C3GPPTypeManager>(f));
  list.push_back(std::make_unique<CWAVTypeManager>(f));
  list.push_back(std::make_unique<CMP3TypeManager>(f));
  // These four types, like gif at the end, need no class of their own: the general manager is
  // given the type id and the extension.
  for (const auto& [type, extension] : {std::pair<std::int32_t, const char16_t*>{5, u"avi"}, {7, u"wmv"},
                                        {8, u"mpg"}, {9, u"mpeg"}})
    list.push_back(std::make_unique<CMediaTypeManager>(f, true, false, 1, type, extension));
  list.push_back(std::make_unique<CSMAFTypeManager>(f));
  list.push_back(std::make_unique<CEMYTypeManager>(f));
  list.push_back(std::make_unique<CIMelodyTypeManager>(f));
  list.push_back(std::make_unique<CMIDITypeManager>(f));
  list.push_back(std::make_unique<CMIDTypeManager>(f));
  list.push_back(std::make_unique<CAACTypeManager>(f));
  list.push_back(std::make_unique<CAMRTypeManager>(f));
  list.push_back(std::make_unique<CAWBTypeManager>(f));
  list.push_back(std::make_unique<CMP4TypeManager>(f));
  list.push_back(std::make_unique<CM4ATypeManager>(f));
  list.push_back(std::make_unique<CMediaTypeManager>(f, true, false, 1, 14, u"gif"));
  return list;
}

}  // namespace

CMediaEngine::CMediaEngine(const IFilterSnapshot* filters, nuvgprs::CLogClient* trace)
    : filters_(filters), managers_(MakeEngineCatalogue(filters)), trace_(trace) {}

CMediaEngine::~CMediaEngine() {
  // The managers go before the open object, so an object's destructor must not rely on the manager
  // that made it.
  for (auto& manager : managers_) manager.reset();
  openObject_.reset();
}

// The result stays owned by the engine and is valid only as long as the engine is. Null means that
// no manager accepts the path.
CMediaTypeManager* CMediaEngine::FindManager(std::u16string_view path) const {
  for (const auto& manager : managers_)
    if (manager->AcceptsFile(path)) return manager.get();
  return nullptr;
}

CMediaTypeManager* CMediaEngine::FindManagerByType(std::int32_t type) const {
  for (const auto& manager : managers_)
    if (manager->GetType() == type) return manager.get();
  return nullptr;
}

void CMediaEngine::GetTypeDescriptor(MediaTypeDescriptor& descriptor, std::int32_t type, bool checkCapability) const {
  // Cleared at once, so a type without a suitable manager leaves zeros and not the caller's old
  // values.
  descriptor = MediaTypeDescriptor{};
  for (const auto& manager : managers_) {
    if (manager->GetType() != type) continue;
    if (checkCapability && !(mode_ == 0 ? manager->CanDecode() : manager->CanEncode())) continue;
    // There is no break, so a later match overwrites an earlier one. Without this second clearing
    // a shorter extension would keep the tail of a longer one: "mpg" written over "mpeg" would
    // read "mpgg".
    descriptor = MediaTypeDescriptor{};
    descriptor.kind = manager->GetKind();
    descriptor.type = manager->GetType();
    const std::u16string_view extension = manager->GetExtension();
    // Nine characters at most leave the tenth element zero, which ends the text.
    std::copy_n(extension.begin(), std::min<std::size_t>(extension.size(), 9), descriptor.extension);
  }
}

void CMediaEngine::GetMediaInfo(CEncoderSettings& info, std::u16string_view path) const {
  if (const CMediaTypeManager* manager = FindManager(path)) {
    manager->GetMediaInfo(info, path);
  } else {
    // Without a manager the caller's structure is emptied, so details of a file asked about before
    // do not remain in it.
    info.Clear();
  }
}

// Works in two steps: the manager that accepts the path reads the file's codecs, then the
// managers, not just that one, are asked whether they support them.
bool CMediaEngine::IsDecodable(std::u16string_view path, std::int32_t type) const {
  const CMediaTypeManager* reader = FindManager(path);
  if (reader == nullptr) return false;
  CEncoderSettings info;
  reader->GetMediaInfo(info, path);
  if (info.kind != 1 && info.kind != 2) return false;
  const bool audio = info.audioCodec != 0;
  // A video codec counts only for kind 1. A file of kind 2 is judged by its sound alone, and one
  // with neither codec is refused.
  const bool video = info.kind == 1 && info.videoCodec != 0;
  if (!audio && !video) return false;
  for (const auto& manager : managers_) {
    if (type != 0 && manager->GetType() != type) continue;
    // One manager must support both streams; sound handled by one and video by another is not
    // enough. A stream the file lacks sets no condition, so a silent video needs only its video
    // codec supported.
    if ((!audio || manager->SupportsCodec(info.audioCodec)) && (!video || manager->SupportsCodec(info.videoCodec)))
      return true;
  }
  return false;
}

// 0 stands for no usable format, whether the type has no manager or its manager gives none;
// PrepareConversion relies on this when it refuses a codec.
std::uint32_t CMediaEngine::FindEncodingFormat(std::int32_t type, std::uint32_t codec) const {
  const CMediaTypeManager* manager = FindManagerByType(type);
  return manager != nullptr ? manager->FindEncodingFormat(codec) : 0;
}

std::uint32_t CMediaEngine::GetEncoderSettingsCount(std::int32_t type, std::uint32_t formatId) const {
  const CMediaTypeManager* manager = FindManagerByType(type);
  return manager != nullptr ? manager->GetEncoderSettingsCount(formatId) : 0;
}

// Without a manager for the type the list is left untouched and 0 is returned, so read only as
// many entries as the result says.
std::uint32_t CMediaEngine::GetEncoderSettings(std::int32_t type, std::uint32_t formatId, CEncoderSettings* list,
                                              std::uint32_t capacity) const {
  const CMediaTypeManager* manager = FindManagerByType(type);
  return manager != nullptr ? manager->GetEncoderSettings(formatId, list, capacity) : 0;
}

std::uint32_t CMediaEngine::NeedsEncoderSettings(std::int32_t type, std::uint32_t formatId) const {
  const CMediaTypeManager* manager = FindManagerByType(type);
  return manager != nullptr ? manager->NeedsEncoderSettings(formatId) : 0;
}

HRESULT CMediaEngine::OpenFile(const char16_t* path) {
  CMediaTypeManager* manager = path != nullptr ? FindManager(path) : nullptr;
  if (manager == nullptr) return plat::E_FAIL;
  // Reached only once a manager is found, so an unknown file leaves the current one open. The old
  // object is released before the new one is made, so the two never hold their graphs at the same
  // time.
  openObject_.reset();
  openObject_ = manager->CreateMediaObject(kDecoding, trace_);
  if (!openObject_) return plat::E_FAIL;
  // If rendering fails the new object still stays open, and later calls go to it, not to the file
  // opened before.
  return openObject_->GraphHelper().RenderFile(path);
}

// 0 is also the answer when nothing is open, so use openObject() to tell whether there is an
// object at all.
int CMediaEngine::GetState() { return openObject_ ? openObject_->GraphHelper().GetState() : 0; }
bool CMediaEngine::IsAudioOnly() { return openObject_ && openObject_->GraphHelper().IsAudioOnly(); }
bool CMediaEngine::IsSeekable() { return openObject_ && openObject_->GraphHelper().IsSeekable(); }

// From here on the graph helper's own result is returned unchanged. E_FAIL can therefore mean
// either that nothing is open or that the helper failed.
HRESULT CMediaEngine::SetVideoWindow(plat::WindowHandle owner) {
  return openObject_ ? openObject_->GraphHelper().SetVideoWindow(owner) : plat::E_FAIL;
}
HRESULT CMediaEngine::SetEventWindow(plat::WindowHandle window) {
  return openObject_ ? openObject_->GraphHelper().SetEventWindow(window) : plat::E_FAIL;
}
HRESULT CMediaEngine::ProcessEvents(DSEventCallback fn, std::intptr_t user) {
  return openObject_ ? openObject_->GraphHelper().ProcessEvents(fn, user) : plat::E_FAIL;
}
HRESULT CMediaEngine::GetDuration(std::int64_t* duration) {
  return openObject_ ? openObject_->GraphHelper().GetDuration(duration) : plat::E_FAIL;
}
HRESULT CMediaEngine::GetCurrentPosition(std::int64_t* position) {
  return openObject_ ? openObject_->GraphHelper().GetCurrentPosition(position) : plat::E_FAIL;
}
HRESULT CMediaEngine::SetCurrentPosition(std::int64_t position) {
  return openObject_ ? openObject_->GraphHelper().SetCurrentPosition(position) : plat::E_FAIL;
}
HRESULT CMediaEngine::SetStartStopPosition(std::int64_t start, std::int64_t stop) {
  return openObject_ ? openObject_->GraphHelper().SetStartStopPosition(start, stop) : plat::E_FAIL;
}
HRESULT CMediaEngine::ShowVideoWindow(bool show) {
  return openObject_ ? openObject_->GraphHelper().ShowVideoWindow(show) : plat::E_FAIL;
}
HRESULT CMediaEngine::Run() { return openObject_ ? openObject_->GraphHelper().Run() : plat::E_FAIL; }
HRESULT CMediaEngine::Pause() { return openObject_ ? openObject_->GraphHelper().Pause() : plat::E_FAIL; }
// The flag goes straight to the graph helper. The converter, which calls the helper directly,
// passes false before a run and true when it ends one.
HRESULT CMediaEngine::Stop(bool keepPosition) {
  return openObject_ ? openObject_->GraphHelper().Stop(keepPosition) : plat::E_FAIL;
}

}  // namespace kvshx
