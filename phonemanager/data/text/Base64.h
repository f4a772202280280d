#pragma once
// Base64 with the standard alphabet and "=" padding, as contact photos are
// kept in vCards and in the export file. The encoder folds its text as a
// vCard line is folded: after every 76 characters a CR LF and one blank.
//
// Failure modes (results, nothing throws):
//  - Base64Encode: false when the data pointer is null while n > 0, the
//    output is null, or it is smaller than Base64FoldedSize(n).
//  - Base64Decode: 0 when the text is null or the output is null; when
//    nothing is left after removing what is not of the alphabet (CR, LF,
//    blanks); when the rest is not a multiple of 4 long, ends with more
//    than two "=", or holds an "=" before its end; when the output is
//    smaller than the decoded data.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dravinsel {

// Bytes for the unfolded text of n bytes with its terminator:
// (n + 2) / 3 * 4 + 1, and 0 for 0.
[[nodiscard]] std::size_t Base64EncodedSize(std::size_t n);
// Bytes for the folded text with its terminator (3 more per folded line).
[[nodiscard]] std::size_t Base64FoldedSize(std::size_t n);

[[nodiscard]] bool Base64Encode(const std::uint8_t* data, std::size_t n, char* out, std::size_t outSize);
// The number of bytes written, 0 on failure.
[[nodiscard]] std::size_t Base64Decode(const char* text, std::uint8_t* out, std::size_t outSize);

// The characters of the alphabet and "=" of `text`, in order.
[[nodiscard]] std::string FilterBase64(std::string_view text);

// The same for callers that hold their data in containers.
[[nodiscard]] std::string Base64EncodeFolded(std::span<const std::uint8_t> data);
[[nodiscard]] std::optional<std::vector<std::uint8_t>> Base64DecodeText(std::string_view text);

}  // namespace dravinsel
