#include "platform/ras/PppFraming.h"

#include <array>
#include <utility>

namespace plat::ras::ppp {
namespace {

constexpr std::array<std::uint16_t, 256> MakeFcsTable() {
  std::array<std::uint16_t, 256> table{};
  for (unsigned b = 0; b < 256; ++b) {
    unsigned v = b;
    for (int i = 0; i < 8; ++i) v = (v & 1) != 0 ? (v >> 1) ^ 0x8408 : v >> 1;
    table[b] = static_cast<std::uint16_t>(v);
  }
  return table;
}

constexpr std::array<std::uint16_t, 256> kFcsTable = MakeFcsTable();

bool MustEscape(unsigned char c, std::uint32_t accm) {
  return c == kFlag || c == kEscape || (c < 0x20 && ((accm >> c) & 1U) != 0);
}

void PutEscaped(std::string& out, unsigned char c, std::uint32_t accm) {
  if (MustEscape(c, accm)) {
    out.push_back(static_cast<char>(kEscape));
    out.push_back(static_cast<char>(c ^ 0x20));
  } else {
    out.push_back(static_cast<char>(c));
  }
}

}  // namespace

std::uint16_t Fcs16(std::uint16_t fcs, std::string_view bytes) noexcept {
  for (const char c : bytes) fcs = static_cast<std::uint16_t>((fcs >> 8) ^ kFcsTable[(fcs ^ static_cast<unsigned char>(c)) & 0xFF]);
  return fcs;
}

std::string EncodeFrame(std::uint16_t protocol, std::string_view information, std::uint32_t accm) {
  std::string body;
  body.reserve(information.size() + 4);
  body.push_back(static_cast<char>(0xFF));
  body.push_back(0x03);
  body.push_back(static_cast<char>(protocol >> 8));
  body.push_back(static_cast<char>(protocol & 0xFF));
  body.append(information);
  const std::uint16_t fcs = static_cast<std::uint16_t>(~Fcs16(kFcsInitial, body));
  body.push_back(static_cast<char>(fcs & 0xFF));
  body.push_back(static_cast<char>(fcs >> 8));

  std::string out;
  out.reserve(body.size() * 2 + 2);
  out.push_back(static_cast<char>(kFlag));
  // The address, control and protocol bytes of LCP frames are escaped with
  // the full map whatever was agreed: LCP must get through before and while
  // the map changes.
  const std::uint32_t map = protocol == 0xC021 ? kDefaultAccm : accm;
  for (const char c : body) PutEscaped(out, static_cast<unsigned char>(c), map);
  out.push_back(static_cast<char>(kFlag));
  return out;
}

void FrameDecoder::Feed(std::string_view bytes, const FrameSink& sink) {
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == kFlag) {
      EndFrame(sink);
      continue;
    }
    if (c == kEscape) {
      escaped_ = true;
      continue;
    }
    // Control characters the sender was asked to escape are line noise
    // (flow-control bytes a modem put in); without a map of our own we take
    // them, as most peers never send them raw.
    const unsigned char value = escaped_ ? static_cast<unsigned char>(c ^ 0x20) : c;
    escaped_ = false;
    if (frame_.size() >= maxFrame_) {
      tooLong_ = true;
      continue;
    }
    frame_.push_back(static_cast<char>(value));
  }
}

void FrameDecoder::EndFrame(const FrameSink& sink) {
  const bool aborted = escaped_;  // 0x7D 0x7E aborts the frame
  escaped_ = false;
  if (frame_.empty() && !tooLong_) return;  // back-to-back flags
  std::string frame;
  frame.swap(frame_);
  if (std::exchange(tooLong_, false) || aborted || frame.size() < 4 || Fcs16(kFcsInitial, frame) != kFcsGood) {
    ++badFrames_;
    return;
  }
  std::string_view body(frame.data(), frame.size() - 2);
  if (body.size() >= 2 && static_cast<unsigned char>(body[0]) == 0xFF && body[1] == 0x03) body.remove_prefix(2);
  if (body.empty()) {
    ++badFrames_;
    return;
  }
  std::uint16_t protocol = static_cast<unsigned char>(body[0]);
  if ((protocol & 1) != 0) {
    body.remove_prefix(1);  // a compressed protocol number: odd first byte
  } else {
    if (body.size() < 2) {
      ++badFrames_;
      return;
    }
    protocol = static_cast<std::uint16_t>(protocol << 8 | static_cast<unsigned char>(body[1]));
    body.remove_prefix(2);
  }
  ++goodFrames_;
  sink(protocol, body);
}

}  // namespace plat::ras::ppp
