/*
 * Computes both halves of the MS-CHAP v2 exchange with Nettle's primitives. The password becomes
 * an MD4 hash; GenerateNtResponse uses that hash as DES key material to encrypt the 8 bytes from
 * ChallengeHash, and GenerateAuthenticatorResponse feeds the finished response back in to derive
 * the other side's proof. Both ends must therefore pass the same two challenges, user name and
 * response, or the results differ.
 */
#include "platform/ras/MsChapV2.h"

#include <nettle/des.h>
#include <nettle/md4.h>
#include <nettle/sha1.h>

#include <algorithm>
#include <vector>

namespace plat::ras::mschap {
namespace {

// RFC 2759 section 8.7's two constants.
constexpr char kMagic1[] = "Magic server to client signing constant";
constexpr char kMagic2[] = "Pad to make it do more than one iteration";

// Writing through a volatile pointer keeps the stores in place even though the memory is not read
// again.
void Wipe(void* data, std::size_t size) {
  volatile auto* p = static_cast<volatile std::uint8_t*>(data);
  while (size-- > 0) *p++ = 0;
}

std::vector<std::uint8_t> Utf16Le(std::u16string_view text) {
  std::vector<std::uint8_t> bytes;
  // Reserving the exact size matters beyond speed: a growing vector would free smaller buffers
  // still holding parts of the password, which the caller's Wipe could not reach.
  bytes.reserve(text.size() * 2);
  for (const char16_t c : text) {
    // Low byte first whatever the machine's byte order: 'A' (0x0041) gives 41 00.
    bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  return bytes;
}

std::array<std::uint8_t, 16> Md4(const std::uint8_t* data, std::size_t size) {
  md4_ctx ctx;
  md4_init(&ctx);
  md4_update(&ctx, size, data);
  std::array<std::uint8_t, 16> digest{};
  md4_digest(&ctx, digest.size(), digest.data());
  return digest;
}

// DES of one block with a 7-byte key spread over 8 bytes (parity bits set).
void DesEncrypt(const std::uint8_t* clear, const std::uint8_t* key7, std::uint8_t* cipher) {
  // The 56 key bits are laid out seven to a byte, in the upper bits, leaving the lowest for
  // parity. With key7 starting 01 80, key[1] is 0x80 | 0x40 = 0xC0, and odd parity then makes it
  // 0xC1.
  std::uint8_t key[8];
  key[0] = key7[0];
  key[1] = static_cast<std::uint8_t>(key7[0] << 7 | key7[1] >> 1);
  key[2] = static_cast<std::uint8_t>(key7[1] << 6 | key7[2] >> 2);
  key[3] = static_cast<std::uint8_t>(key7[2] << 5 | key7[3] >> 3);
  key[4] = static_cast<std::uint8_t>(key7[3] << 4 | key7[4] >> 4);
  key[5] = static_cast<std::uint8_t>(key7[4] << 3 | key7[5] >> 5);
  key[6] = static_cast<std::uint8_t>(key7[5] << 2 | key7[6] >> 6);
  key[7] = static_cast<std::uint8_t>(key7[6] << 1);
  des_fix_parity(sizeof key, key, key);
  des_ctx ctx;
  // A weak key is still a key: the hash decides it, not the user.
  (void)des_set_key(&ctx, key);
  des_encrypt(&ctx, 8, cipher, clear);
  Wipe(key, sizeof key);
  Wipe(&ctx, sizeof ctx);
}

}  // namespace

std::array<std::uint8_t, 16> NtPasswordHash(std::u16string_view password) {
  std::vector<std::uint8_t> bytes = Utf16Le(password);
  const std::array<std::uint8_t, 16> hash = Md4(bytes.data(), bytes.size());
  Wipe(bytes.data(), bytes.size());
  return hash;
}

std::array<std::uint8_t, 8> ChallengeHash(const Challenge16& peer, const Challenge16& authenticator,
                                          std::string_view user) {
  sha1_ctx ctx;
  sha1_init(&ctx);
  sha1_update(&ctx, peer.size(), peer.data());
  sha1_update(&ctx, authenticator.size(), authenticator.data());
  sha1_update(&ctx, user.size(), reinterpret_cast<const std::uint8_t*>(user.data()));
  std::uint8_t digest[SHA1_DIGEST_SIZE];
  sha1_digest(&ctx, sizeof digest, digest);
  std::array<std::uint8_t, 8> challenge{};
  std::copy_n(digest, challenge.size(), challenge.begin());
  return challenge;
}

NtResponse24 GenerateNtResponse(const Challenge16& authenticator, const Challenge16& peer, std::string_view user,
                                std::u16string_view password) {
  const std::array<std::uint8_t, 8> challenge = ChallengeHash(peer, authenticator, user);
  // Three DES keys of 7 bytes need 21, but the hash has 16, so the last five stay zero. The loop
  // takes keys at offsets 0, 7 and 14 and writes cipher blocks at 0, 8 and 16.
  std::array<std::uint8_t, 21> key{};
  const std::array<std::uint8_t, 16> hash = NtPasswordHash(password);
  std::copy(hash.begin(), hash.end(), key.begin());
  NtResponse24 response{};
  for (int i = 0; i < 3; ++i) DesEncrypt(challenge.data(), key.data() + 7 * i, response.data() + 8 * i);
  Wipe(key.data(), key.size());
  return response;
}

std::string GenerateAuthenticatorResponse(std::u16string_view password, const NtResponse24& response,
                                          const Challenge16& peer, const Challenge16& authenticator,
                                          std::string_view user) {
  std::array<std::uint8_t, 16> hash = NtPasswordHash(password);
  std::array<std::uint8_t, 16> hashHash = Md4(hash.data(), hash.size());
  std::uint8_t digest[SHA1_DIGEST_SIZE];
  sha1_ctx ctx;
  sha1_init(&ctx);
  sha1_update(&ctx, hashHash.size(), hashHash.data());
  sha1_update(&ctx, response.size(), response.data());
  // The - 1 leaves out the literal's terminating zero, which is not part of the hashed text.
  sha1_update(&ctx, sizeof kMagic1 - 1, reinterpret_cast<const std::uint8_t*>(kMagic1));
  sha1_digest(&ctx, sizeof digest, digest);
  const std::array<std::uint8_t, 8> challenge = ChallengeHash(peer, authenticator, user);
  sha1_init(&ctx);
  // The second round hashes the first round's digest, which is consumed here before the same
  // buffer is overwritten with the final result.
  sha1_update(&ctx, sizeof digest, digest);
  sha1_update(&ctx, challenge.size(), challenge.data());
  sha1_update(&ctx, sizeof kMagic2 - 1, reinterpret_cast<const std::uint8_t*>(kMagic2));
  sha1_digest(&ctx, sizeof digest, digest);
  Wipe(hash.data(), hash.size());
  Wipe(hashHash.data(), hashHash.size());
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text = "S=";
  // 20 digest bytes give 40 digits, so the text is 42 characters with its "S=".
  for (const std::uint8_t b : digest) {
    text.push_back(kHex[b >> 4]);
    text.push_back(kHex[b & 0xF]);
  }
  return text;
}

}  // namespace plat::ras::mschap
