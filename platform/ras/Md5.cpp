/*
 * Runs Nettle's MD5 over a byte string in one init, update and digest pass and returns 16 raw
 * bytes.
 */
#include "platform/ras/Md5.h"

#include <nettle/md5.h>

namespace plat::ras {

std::array<std::uint8_t, 16> Md5(std::string_view bytes) {
  md5_ctx ctx;
  md5_init(&ctx);
  md5_update(&ctx, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
  std::array<std::uint8_t, 16> digest{};
  md5_digest(&ctx, digest.size(), digest.data());
  return digest;
}

}  // namespace plat::ras
