/*
 * Runs text through one iconv handle in pieces of 256 bytes, so the length of the output need not
 * be known beforehand. The handle keeps shift state between calls of Convert. Flush ends a text by
 * writing what that state still needs, while Reset drops it silently.
 */
#include "platform/text/IconvSession.h"

#include <cerrno>
#include <iconv.h>

namespace plat {

namespace {
iconv_t Handle(void* h) { return static_cast<iconv_t>(h); }
constexpr std::size_t kChunk = 256;
}  // namespace

std::unique_ptr<IconvSession> IconvSession::Open(const std::string& to, const std::string& from) {
  iconv_t h = iconv_open(to.c_str(), from.c_str());
  // iconv_open reports failure as the value -1, not as null, so a null test would miss it.
  if (h == reinterpret_cast<iconv_t>(-1)) return nullptr;
  return std::unique_ptr<IconvSession>(new IconvSession(h));
}

IconvSession::~IconvSession() { iconv_close(Handle(handle_)); }

IconvSession::Outcome IconvSession::Convert(std::string_view in, std::string& out, std::size_t& consumed) {
  char* src = const_cast<char*>(in.data());  // iconv's interface is not const-correct; it does not write
  std::size_t srcLeft = in.size();
  Outcome outcome = Outcome::Done;
  while (srcLeft > 0) {
    char buffer[kChunk];
    char* dst = buffer;
    std::size_t dstLeft = sizeof buffer;
    const std::size_t r = iconv(Handle(handle_), &src, &srcLeft, &dst, &dstLeft);
    out.append(buffer, static_cast<std::size_t>(dst - buffer));
    if (r != static_cast<std::size_t>(-1)) continue;
    // A full buffer is no error: src and srcLeft have moved past what was converted, and the next
    // round goes on with an empty buffer.
    if (errno == E2BIG) continue;
    outcome = errno == EINVAL ? Outcome::Incomplete : Outcome::Invalid;
    break;
  }
  consumed = in.size() - srcLeft;
  return outcome;
}

void IconvSession::Flush(std::string& out) {
  char buffer[kChunk];
  char* dst = buffer;
  std::size_t dstLeft = sizeof buffer;
  iconv(Handle(handle_), nullptr, nullptr, &dst, &dstLeft);
  out.append(buffer, static_cast<std::size_t>(dst - buffer));
}

void IconvSession::Reset() { iconv(Handle(handle_), nullptr, nullptr, nullptr, nullptr); }

}  // namespace plat
