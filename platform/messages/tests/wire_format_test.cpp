/*
 * Checks the wire format by encoding requests and replies, splitting each frame at kHeaderSize and
 * decoding the two parts. One test compares every field after a round trip; the malformed cases
 * start from a valid body or header and change it by hand, so they depend on the exact byte
 * layout. A change to field order or widths in WireFormat must be matched by the offsets used
 * here.
 */
#include "platform/messages/WireFormat.h"

#include <gtest/gtest.h>

namespace plat {
namespace {

TEST(WireFormat, RequestsSurviveTheRoundTrip) {
  WireRequest find;
  find.kind = WireKind::Find;
  find.className = "NUVGPRS";
  find.hasTitle = true;
  find.title = "Connection manager";

  WireRequest post;
  post.kind = WireKind::Post;
  // The handle uses bits above the low 32, so a format that narrowed it would give back 0x42 and
  // fail the comparison. wParam with all bits set and a negative lParam test width and sign in the
  // same way.
  post.hwnd = WindowHandle(0x1234567800000042ull);
  post.message = WM_USER + 4;
  post.wParam = ~0ull;
  post.lParam = -2;

  WireRequest send = post;
  send.kind = WireKind::Send;
  send.message = WM_COPYDATA;
  send.timeoutMs = WireFormat::kNoTimeout;
  send.hasCopyData = true;
  send.copyDataTag = 7;
  // The zero bytes and 0xFF show that the payload travels by its length, not as terminated text.
  send.payload = {0, 1, 2, 0xFF};

  for (const WireRequest& original : {find, post, send}) {
    const auto bytes = WireFormat::EncodeRequest(original);
    const auto header = WireFormat::DecodeHeader(std::span(bytes).first(WireFormat::kHeaderSize));
    ASSERT_TRUE(header);
    // The announced length counts the body alone; a reader takes the header first and then exactly
    // this many bytes.
    ASSERT_EQ(header->bodyLength, bytes.size() - WireFormat::kHeaderSize);
    const auto decoded = WireFormat::DecodeRequest(header->kind, std::span(bytes).subspan(WireFormat::kHeaderSize));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->kind, original.kind);
    EXPECT_EQ(decoded->className, original.className);
    EXPECT_EQ(decoded->hasTitle, original.hasTitle);
    EXPECT_EQ(decoded->title, original.title);
    EXPECT_EQ(decoded->hwnd, original.hwnd);
    EXPECT_EQ(decoded->message, original.message);
    EXPECT_EQ(decoded->wParam, original.wParam);
    EXPECT_EQ(decoded->lParam, original.lParam);
    EXPECT_EQ(decoded->timeoutMs, original.timeoutMs);
    EXPECT_EQ(decoded->hasCopyData, original.hasCopyData);
    EXPECT_EQ(decoded->copyDataTag, original.copyDataTag);
    EXPECT_EQ(decoded->payload, original.payload);
  }
}

// The frame must hold at least kHeaderSize bytes, or the range would start past its end.
std::vector<std::uint8_t> Body(const std::vector<std::uint8_t>& frame) {
  return {frame.begin() + WireFormat::kHeaderSize, frame.end()};
}

TEST(WireFormat, MalformedBodiesAreRefused) {
  WireRequest find;
  find.kind = WireKind::Find;
  find.className = "NUV_DRAVINSEL";
  const auto good = Body(WireFormat::EncodeRequest(find));

  const std::vector<std::uint8_t> truncated(good.begin(), good.end() - 1);
  auto trailing = good;
  trailing.push_back(0);
  auto badFlag = good;
  // With a 4-byte length and the 13 bytes of "NUV_DRAVINSEL", the flag sits at index 17.
  badFlag[4 + find.className.size()] = 2;  // the has-title flag after the name
  auto hugeName = good;
  hugeName[0] = 0xFF;
  hugeName[1] = 0xFF;  // a name length past the bound and past the body

  std::vector<std::uint8_t> longName(4 + 257, 'a');
  // Lengths are little-endian: the bytes 1, 1, 0, 0 read as 1 + 256 = 257.
  longName[0] = 1;  // 257 bytes: one over the class-name bound
  longName[1] = 1;
  longName[2] = longName[3] = 0;

  WireRequest post;
  post.kind = WireKind::Send;
  post.message = WM_USER;
  auto payloadWithoutCopy = Body(WireFormat::EncodeRequest(post));
  // This request has no payload, so its body ends in a 4-byte length of zero, and the low byte of
  // that length is the one set.
  payloadWithoutCopy[payloadWithoutCopy.size() - 4] = 1;  // a payload length of 1 ...
  payloadWithoutCopy.push_back(9);                        // ... and its byte, with no copy-data flag

  const struct {
    const char* what;
    WireKind kind;
    std::vector<std::uint8_t> body;
  } cases[] = {
      {"cut short", WireKind::Find, truncated},
      {"bytes after the last field", WireKind::Find, trailing},
      {"a flag that is neither 0 nor 1", WireKind::Find, badFlag},
      {"a length past the body", WireKind::Find, hugeName},
      {"a class name over 256 bytes", WireKind::Find, longName},
      {"a payload without copy data", WireKind::Send, payloadWithoutCopy},
      {"a reply where a request belongs", WireKind::Reply, good},
      {"nothing at all", WireKind::Post, {}},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(WireFormat::DecodeRequest(c.kind, c.body)) << c.what;
  }
}

TEST(WireFormat, HeadersOutsideTheProtocolAreRefused) {
  WireRequest r;
  r.kind = WireKind::IsWindow;
  const auto frame = WireFormat::EncodeRequest(r);
  std::vector<std::uint8_t> header(frame.begin(), frame.begin() + WireFormat::kHeaderSize);
  // The untouched header must pass first; each altered copy below differs from it in one byte,
  // which is then the reason for its refusal.
  ASSERT_TRUE(WireFormat::DecodeHeader(header));

  auto magic = header;
  magic[0] ^= 1;
  auto version = header;
  version[4] = 2;
  auto kind = header;
  kind[6] = 99;
  auto length = header;
  // This is the top byte of the little-endian length, making it at least 0x7F000000, or
  // 2,130,706,432 bytes.
  length[11] = 0x7F;  // a body of about 2 GiB announced
  for (const auto& bad : {magic, version, kind, length}) EXPECT_FALSE(WireFormat::DecodeHeader(bad));
  EXPECT_FALSE(WireFormat::DecodeHeader(std::span(header).first(11)));
}

TEST(WireFormat, RepliesCarryStatusAndValue) {
  const auto frame = WireFormat::EncodeReply(WireReply{err::Timeout, -5});
  const auto header = WireFormat::DecodeHeader(std::span(frame).first(WireFormat::kHeaderSize));
  ASSERT_TRUE(header);
  const auto reply = WireFormat::DecodeReply(header->kind, Body(frame));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, err::Timeout);
  EXPECT_EQ(reply->value, -5);
  // The body is a valid reply, so the kind alone must cause the refusal.
  EXPECT_FALSE(WireFormat::DecodeReply(WireKind::Post, Body(frame)));
}

}  // namespace
}  // namespace plat
