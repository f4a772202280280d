#pragma once
// The records that the stream tests and their peer program write: writer,
// sequence number, a payload whose length and bytes follow from both, so
// a reader can tell a whole record in its place from a torn or mixed one.
#include <string>

namespace kvfrmkltest {

inline std::string StreamPeerRecord(int writer, int seq) {
  const int payload = 1 + (seq * 7 + writer) % 23;
  std::string record;
  record.push_back(static_cast<char>(writer));
  for (int shift = 0; shift < 32; shift += 8) record.push_back(static_cast<char>((seq >> shift) & 0xFF));
  record.push_back(static_cast<char>(payload));
  record.append(static_cast<std::size_t>(payload), static_cast<char>('a' + (writer * 5 + seq) % 26));
  return record;
}

}  // namespace kvfrmkltest
