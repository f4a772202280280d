#pragma once
// The records that the stream tests and their peer program write: writer,
// sequence number, a payload whose length and bytes follow from both, so
// a reader can tell a whole record in its place from a torn or mixed one.
#include <map>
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

// Cuts what a reader got into records, keeping an incomplete one for the
// next read; false (and why) when a record is torn, mixed with another or
// not the next of its writer.
inline bool TakeStreamPeerRecords(std::string& pending, std::map<int, int>& nextSeq, std::string& fault) {
  std::size_t pos = 0;
  while (pending.size() - pos >= 6) {
    const int writer = static_cast<unsigned char>(pending[pos]);
    int seq = 0;
    for (int i = 0; i < 4; ++i) seq |= static_cast<unsigned char>(pending[pos + 1 + i]) << (8 * i);
    const std::size_t size = 6 + static_cast<unsigned char>(pending[pos + 5]);
    if (pending.size() - pos < size) break;
    if (seq != nextSeq[writer] || pending.compare(pos, size, StreamPeerRecord(writer, seq)) != 0) {
      fault = "writer " + std::to_string(writer) + " record " + std::to_string(seq) + " where " +
              std::to_string(nextSeq[writer]) + " was next";
      return false;
    }
    ++nextSeq[writer];
    pos += size;
  }
  pending.erase(0, pos);
  return true;
}

}  // namespace kvfrmkltest
