// Packets of every format code fed arbitrary bytes, the way the input
// buffer feeds them: one packet at a time, each offered what is still
// queued, in blocks of the sizes the input chooses or byte by byte. The
// header of the input picks the format codes, a raw block's announced
// length (any 64-bit value) and the block sizes. Checked beyond "no crash"
// (every array is exactly its size under AddressSanitizer): a packet takes
// no more than it is offered, never holds more than the limit or, raw, more
// than its expected length; a raw packet's array never exceeds what it
// expects; a refused offer changes nothing; a finished packet takes no more;
// the texts read out are never longer than the packet.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kvcomml/transport/Packet.h"

namespace {

using namespace TransportLayer;

void CheckPacket(bool condition) {
  if (!condition) std::abort();
}

constexpr std::uint32_t kPacketFuzzCodes[] = {0x4, 0x120, 0x140, 0x10140, 0x20140, 0x100, 0x0, 0x999};

std::uint64_t ReadPacketFuzz64(const std::uint8_t*& data, std::size_t& size) {
  std::uint64_t value = 0;
  for (int i = 0; i < 8 && size > 0; ++i, ++data, --size) value |= std::uint64_t{*data} << (8 * i);
  return value;
}

void CheckTexts(const CPacketBase& packet) {
  std::string text;
  if (packet.GetText(text)) CheckPacket(!text.empty() && text.size() <= packet.GetLength());
  std::string value;
  if (packet.GetValue(value)) CheckPacket(!value.empty() && value.size() <= text.size());
  std::int64_t number = 0;
  (void)packet.GetNumber(number);
  std::vector<unsigned char> end(3);
  std::uint64_t got = 0;
  (void)packet.ReadEnd(end.data(), end.size(), got);
  CheckPacket(got <= end.size() && got <= packet.GetLength());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t codes = data[0];
  const std::uint8_t sizes = data[1];
  data += 2;
  size -= 2;
  std::uint64_t announced = ReadPacketFuzz64(data, size);
  // Mostly small lengths, so that raw blocks complete; any value now and then.
  if ((announced >> 63) == 0) announced &= 0x3F;
  const std::string stream(reinterpret_cast<const char*>(data), size);

  std::size_t queuedFrom = 0;
  for (int n = 0; n < 64 && queuedFrom < stream.size(); ++n) {
    const std::uint32_t code = kPacketFuzzCodes[(codes >> ((n % 3) * 2)) % 8];
    std::unique_ptr<CPacketBase> packet(CreatePacket(code));
    if (code == 4) {
      packet->SetExpectedLength(announced);
      auto* raw = static_cast<CRawDataPacket*>(packet.get());
      CheckPacket(raw->Capacity() <= announced && raw->Capacity() <= kMaxPacketBytes);
    }
    const bool bytewise = (sizes & 0x80) != 0;
    const std::size_t block = 1 + (sizes & 0x7F);
    bool progressed = false;
    while (queuedFrom < stream.size() && packet->IsState(0x10)) {
      const std::uint64_t before = packet->GetLength();
      const std::uint64_t stateBefore = packet->GetState();
      std::uint64_t taken = 0;
      bool accepted = false;
      if (bytewise) {
        accepted = packet->Add(static_cast<unsigned char>(stream[queuedFrom]));
        taken = accepted ? 1 : 0;
      } else {
        const std::size_t offer = std::min(block, stream.size() - queuedFrom);
        // An exact-size copy: a read past the offered bytes is caught.
        std::unique_ptr<unsigned char[]> bytes(new unsigned char[offer]);
        std::memcpy(bytes.get(), stream.data() + queuedFrom, offer);
        accepted = packet->Add(bytes.get(), offer, taken);
        CheckPacket(taken <= offer);
      }
      CheckPacket(accepted || taken == 0);
      CheckPacket(packet->GetLength() == before + taken);
      if (!accepted && (stateBefore & 0x10) == 0) CheckPacket(packet->GetState() == stateBefore);
      CheckPacket(packet->GetLength() <= kMaxPacketBytes);
      if (code == 4) CheckPacket(packet->GetLength() <= packet->GetExpectedLength());
      queuedFrom += static_cast<std::size_t>(taken);
      if (taken == 0) break;
      progressed = true;
    }
    if (!packet->IsState(0x10)) {
      std::uint64_t taken = 0;
      const unsigned char more = 'x';
      const std::uint32_t length = packet->GetLength();
      CheckPacket(!packet->Add(&more, 1, taken) && taken == 0 && packet->GetLength() == length);
    }
    CheckTexts(*packet);
    std::unique_ptr<CPacketBase> copy(packet->Clone());
    CheckPacket(copy->GetLength() == packet->GetLength() && copy->GetState() == packet->GetState());
    if (!progressed) ++queuedFrom;  // a refused byte is dropped, as a purge would
  }
  return 0;
}
