/*
 * Gives each settings record blocks of its own. Assignment copies the plain fields and passes both
 * format blocks through the block setters, which store a fresh copy together with its size, so the
 * two change as a pair.
 */
#include "kvshx/shell/EncoderSettings.h"

#include <algorithm>
#include <cstring>

namespace kvshx {
namespace {

std::unique_ptr<std::uint8_t[]> CopySettingsBlock(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return nullptr;
  auto block = std::make_unique<std::uint8_t[]>(bytes.size());
  std::memcpy(block.get(), bytes.data(), bytes.size());
  return block;
}

}  // namespace

CEncoderSettings& CEncoderSettings::operator=(const CEncoderSettings& other) {
  if (this == &other) return *this;
  kind = other.kind;
  type = other.type;
  std::copy(std::begin(other.extension), std::end(other.extension), std::begin(extension));
  audioCodec = other.audioCodec;
  videoCodec = other.videoCodec;
  SetAudioFormat(other.audioFormatBytes());
  SetVideoFormat(other.videoFormatBytes());
  return *this;
}

// At most 9 characters are copied into the zeroed 10, so the last stays zero and extensionText
// finds its end: "3gp" leaves seven zeros, a 12-character extension is cut to 9.
void CEncoderSettings::SetManager(std::uint32_t managerKind, std::int32_t managerType, std::u16string_view ext) {
  kind = managerKind;
  type = managerType;
  std::fill(std::begin(extension), std::end(extension), u'\0');
  std::copy_n(ext.begin(), std::min<std::size_t>(ext.size(), 9), extension);
}

void CEncoderSettings::SetAudioFormat(std::span<const std::uint8_t> bytes) {
  // The copy is made before the old block is released, so `bytes` may even view this record's own
  // block.
  audioFormat = CopySettingsBlock(bytes);
  audioFormatSize = static_cast<std::uint32_t>(bytes.size());
}

void CEncoderSettings::SetVideoFormat(std::span<const std::uint8_t> bytes) {
  videoFormat = CopySettingsBlock(bytes);
  videoFormatSize = static_cast<std::uint32_t>(bytes.size());
}

std::u16string_view CEncoderSettings::extensionText() const {
  const auto* end = std::find(std::begin(extension), std::end(extension), u'\0');
  return {extension, static_cast<std::size_t>(end - extension)};
}

}  // namespace kvshx
