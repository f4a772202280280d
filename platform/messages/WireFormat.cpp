/*
 * Turns requests and replies into byte frames and back, with integers little-endian and each text
 * or block preceded by its 32-bit length. Writer gathers the body and puts the header in front
 * once the length is known; Reader walks the bytes with bounds checks. Decoding takes two steps:
 * DecodeHeader yields the kind and body length, then DecodeRequest or DecodeReply takes the body.
 * Nothing in a body names its fields, so the encoding and decoding of a kind must keep the same
 * order.
 */
#include "platform/messages/WireFormat.h"

#include "platform/messages/EndpointNames.h"

namespace plat {

namespace {

class Writer {
 public:
  void U8(std::uint8_t v) { bytes_.push_back(v); }
  void U16(std::uint16_t v) { Le(v, 2); }
  void U32(std::uint32_t v) { Le(v, 4); }
  void U64(std::uint64_t v) { Le(v, 8); }
  void Bytes(const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    U32(static_cast<std::uint32_t>(size));
    bytes_.insert(bytes_.end(), p, p + size);
  }
  void Text(const std::string& s) { Bytes(s.data(), s.size()); }
  // The header takes 4 + 2 + 2 + 4 = 12 bytes. A Post body is 8 + 4 + 8 + 8 = 28 bytes, so its
  // whole frame is 40.
  std::vector<std::uint8_t> Frame(WireKind kind) {
    Writer frame;
    frame.U32(WireFormat::kMagic);
    frame.U16(WireFormat::kVersion);
    frame.U16(static_cast<std::uint16_t>(kind));
    frame.U32(static_cast<std::uint32_t>(bytes_.size()));
    frame.bytes_.insert(frame.bytes_.end(), bytes_.begin(), bytes_.end());
    // The explicit move is needed because a member of a local object is not moved implicitly on
    // return.
    return std::move(frame.bytes_);
  }

 private:
  // Lowest byte first, whatever the machine's own order: 0x0102 with n = 2 is written as 02 01.
  void Le(std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  std::vector<std::uint8_t> bytes_;
};

// Reads fields in order; once a read fails every later one fails too, so a
// decoder checks ok() once at the end.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> in) : in_(in) {}
  std::uint8_t U8() { return static_cast<std::uint8_t>(Le(1)); }
  std::uint16_t U16() { return static_cast<std::uint16_t>(Le(2)); }
  std::uint32_t U32() { return static_cast<std::uint32_t>(Le(4)); }
  std::uint64_t U64() { return Le(8); }
  // Accepts only 0 and 1; another value fails the whole decode instead of counting as true.
  bool Flag() {
    const std::uint8_t v = U8();
    if (v > 1) ok_ = false;
    return v == 1;
  }
  std::vector<std::uint8_t> Bytes(std::size_t max) {
    const std::uint32_t size = U32();
    // Checked before anything is allocated, so a huge length costs no memory. Comparing with the
    // bytes left avoids a sum that could overflow, and pos_ never passes the end, so the
    // subtraction cannot wrap.
    if (!ok_ || size > max || size > in_.size() - pos_) {
      ok_ = false;
      return {};
    }
    std::vector<std::uint8_t> out(in_.begin() + static_cast<std::ptrdiff_t>(pos_),
                                  in_.begin() + static_cast<std::ptrdiff_t>(pos_ + size));
    pos_ += size;
    return out;
  }
  std::string Text(std::size_t max) {
    const auto bytes = Bytes(max);
    return std::string(bytes.begin(), bytes.end());
  }
  // Bytes left over count as failure too, so a body must match its layout exactly.
  [[nodiscard]] bool Finished() const { return ok_ && pos_ == in_.size(); }

 private:
  std::uint64_t Le(std::size_t n) {
    if (!ok_ || in_.size() - pos_ < n) {
      ok_ = false;
      return 0;
    }
    std::uint64_t v = 0;
    // Each byte is widened before the shift, as shifting a 32-bit int by 32 or more is undefined.
    for (std::size_t i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(in_[pos_ + i]) << (8 * i);
    pos_ += n;
    return v;
  }
  std::span<const std::uint8_t> in_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

// Post and Send both begin with these fields, so a change here alters both layouts and must be
// mirrored in ReadMessageFields.
void WriteMessageFields(Writer& w, const WireRequest& r) {
  w.U64(r.hwnd.value);
  w.U32(r.message);
  w.U64(r.wParam);
  w.U64(static_cast<std::uint64_t>(r.lParam));
}

void ReadMessageFields(Reader& rd, WireRequest& r) {
  r.hwnd = WindowHandle(rd.U64());
  r.message = rd.U32();
  r.wParam = rd.U64();
  r.lParam = static_cast<LParam>(rd.U64());
}

}  // namespace

std::vector<std::uint8_t> WireFormat::EncodeRequest(const WireRequest& r) {
  Writer w;
  switch (r.kind) {
    case WireKind::Find:
      w.Text(r.className);
      w.U8(r.hasTitle ? 1 : 0);
      w.Text(r.title);
      break;
    case WireKind::IsWindow:
      w.U64(r.hwnd.value);
      break;
    case WireKind::Post:
      WriteMessageFields(w, r);
      break;
    case WireKind::Send:
      WriteMessageFields(w, r);
      w.U32(r.timeoutMs);
      // The copy-data fields are written even when unused, which keeps the order of Send fields
      // fixed; an empty payload is just a zero length.
      w.U8(r.hasCopyData ? 1 : 0);
      w.U64(r.copyDataTag);
      w.Bytes(r.payload.data(), r.payload.size());
      break;
    case WireKind::Reply:
      break;
  }
  return w.Frame(r.kind);
}

std::vector<std::uint8_t> WireFormat::EncodeReply(const WireReply& reply) {
  Writer w;
  w.U32(reply.status);
  w.U64(static_cast<std::uint64_t>(reply.value));
  return w.Frame(WireKind::Reply);
}

std::optional<WireHeader> WireFormat::DecodeHeader(std::span<const std::uint8_t> header) {
  if (header.size() != kHeaderSize) return std::nullopt;
  Reader rd(header);
  const std::uint32_t magic = rd.U32();
  const std::uint16_t version = rd.U16();
  const std::uint16_t kind = rd.U16();
  const std::uint32_t length = rd.U32();
  // Bounds the body length here, before a caller makes room for the body.
  if (!rd.Finished() || magic != kMagic || version != kVersion || length > kMaxBody) return std::nullopt;
  // The kind is a raw 16-bit number from the wire. Only the listed values get through; others fall
  // out of the switch and are refused.
  switch (static_cast<WireKind>(kind)) {
    case WireKind::Find:
    case WireKind::IsWindow:
    case WireKind::Post:
    case WireKind::Send:
    case WireKind::Reply:
      return WireHeader{static_cast<WireKind>(kind), length};
  }
  return std::nullopt;
}

// The kind comes from the header, as the body does not repeat it.
std::optional<WireRequest> WireFormat::DecodeRequest(WireKind kind, std::span<const std::uint8_t> body) {
  Reader rd(body);
  WireRequest r;
  r.kind = kind;
  switch (kind) {
    case WireKind::Find:
      r.className = rd.Text(EndpointNames::kMaxClassName);
      r.hasTitle = rd.Flag();
      r.title = rd.Text(kMaxTitle);
      break;
    case WireKind::IsWindow:
      r.hwnd = WindowHandle(rd.U64());
      break;
    case WireKind::Post:
      ReadMessageFields(rd, r);
      break;
    case WireKind::Send:
      ReadMessageFields(rd, r);
      r.timeoutMs = rd.U32();
      r.hasCopyData = rd.Flag();
      r.copyDataTag = rd.U64();
      r.payload = rd.Bytes(kMaxPayload);
      // A payload without its flag contradicts itself and is refused; the flag with an empty
      // payload is accepted.
      if (!r.hasCopyData && !r.payload.empty()) return std::nullopt;
      break;
    case WireKind::Reply:
      return std::nullopt;
  }
  // This one check covers all the reads above, since a failed read makes the later ones fail.
  if (!rd.Finished()) return std::nullopt;
  return r;
}

std::optional<WireReply> WireFormat::DecodeReply(WireKind kind, std::span<const std::uint8_t> body) {
  if (kind != WireKind::Reply) return std::nullopt;
  Reader rd(body);
  WireReply reply;
  reply.status = rd.U32();
  // Restores the sign that EncodeReply cast away: -1 travels as eight FF bytes and comes back as
  // -1.
  reply.value = static_cast<std::int64_t>(rd.U64());
  if (!rd.Finished()) return std::nullopt;
  return reply;
}

}  // namespace plat
