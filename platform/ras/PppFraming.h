#pragma once
// PPP's HDLC-like framing on an asynchronous line: each frame is the
// address and control bytes (0xFF 0x03), the protocol number (two bytes),
// the information, and a 16-bit frame check sequence, between flag bytes
// (0x7E). The flag, the escape byte (0x7D) and every control character the
// receiver's async control character map names are sent as 0x7D followed by
// the byte XOR 0x20.
//
// The frame check is the CCITT CRC-16 (polynomial x^16 + x^12 + x^5 + 1,
// bits taken least significant first), started at 0xFFFF and sent
// complemented, low byte first; over a whole frame with its check it gives
// 0xF0B8.
//
// The decoder takes the line's bytes in any pieces, undoes the escapes,
// drops frames whose check is wrong or that are too short (counted), and
// accepts the compressed forms a peer may send once they were agreed:
// without address and control bytes, and with a one-byte protocol number.
// Pure code, no threads.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace plat::ras::ppp {

inline constexpr std::uint16_t kFcsInitial = 0xFFFF;
inline constexpr std::uint16_t kFcsGood = 0xF0B8;
inline constexpr unsigned char kFlag = 0x7E;
inline constexpr unsigned char kEscape = 0x7D;
// Every control character escaped, as both ends assume until LCP agrees on
// another map.
inline constexpr std::uint32_t kDefaultAccm = 0xFFFFFFFF;

[[nodiscard]] std::uint16_t Fcs16(std::uint16_t fcs, std::string_view bytes) noexcept;

// One whole frame, flags included, for the protocol and its information.
[[nodiscard]] std::string EncodeFrame(std::uint16_t protocol, std::string_view information, std::uint32_t accm);

class FrameDecoder {
 public:
  // protocol, information (valid during the call only)
  using FrameSink = std::function<void(std::uint16_t, std::string_view)>;

  // Frames longer than this (unescaped, check included) are dropped.
  explicit FrameDecoder(std::size_t maxFrame = 1500 + 8) : maxFrame_(maxFrame) {}

  void Feed(std::string_view bytes, const FrameSink& sink);

  [[nodiscard]] std::uint32_t BadFrames() const noexcept { return badFrames_; }
  [[nodiscard]] std::uint32_t GoodFrames() const noexcept { return goodFrames_; }

 private:
  void EndFrame(const FrameSink& sink);

  std::size_t maxFrame_;
  std::string frame_;
  bool escaped_ = false;
  bool tooLong_ = false;
  std::uint32_t badFrames_ = 0;
  std::uint32_t goodFrames_ = 0;
};

}  // namespace plat::ras::ppp
