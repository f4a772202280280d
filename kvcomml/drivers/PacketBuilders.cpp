// The packets of an object write: the "+KPSW" command and body, and the
// "+KDOBJ" label and object commands and bodies. The sending flag of the
// output buffer is set before anything is written and cleared on every
// path. Values from the caller are checked before the first byte goes out:
// a length is decimal digits only and at most 64 MiB, an object identifier
// printable ASCII without a double quote or backslash and at most 100
// characters (1007 otherwise), so no value can end the command or make
// the body's length fields disagree with its content.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "commserver/frameworklib/Utf8Converter.h"
#include "kvcomml/CMDCustMessage.h"
#include "kvcomml/at/ParamKeys.h"
#include "kvcomml/drivers/ModelDriver.h"
#include "kvcomml/drivers/ObjectTypes.h"
#include "kvcomml/transport/OutputBuffer.h"

namespace kvcomml {

namespace {

// Also keeps the sums in BuildKpswPacket, two parts plus label and heads, well inside the 4-byte
// length field.
constexpr std::uint64_t kMaxWritePartBytes = 64ULL * 1024 * 1024;
constexpr std::size_t kMaxWriteObjectId = 100;

// The list ends at an entry with a null key. An entry with a null value is passed over and the
// search goes on, so a later one with the same key can still answer.
const char* PacketParameter(const DriverParameter* parameters, const char* key) {
  for (const DriverParameter* p = parameters; p != nullptr && p->key != nullptr; ++p) {
    if (std::strcmp(p->key, key) == 0 && p->value != nullptr) return p->value;
  }
  return nullptr;
}

// A length: 1 to 12 decimal digits, at most 64 MiB.
bool PacketLength(const char* text, std::uint32_t& length) {
  if (text == nullptr) return false;
  const std::size_t size = std::strlen(text);
  // Twelve digits cannot overflow the 64-bit sum, so the limit can be tested once, after the loop.
  // Leading zeros count as digits. `length` is written on success alone.
  if (size == 0 || size > 12) return false;
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
  }
  if (value > kMaxWritePartBytes) return false;
  length = static_cast<std::uint32_t>(value);
  return true;
}

// The id must not be null; an empty one passes.
bool PacketObjectId(const char* id) {
  const std::size_t size = std::strlen(id);
  if (size > kMaxWriteObjectId) return false;
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned char ch = static_cast<unsigned char>(id[i]);
    if (ch < 0x20 || ch > 0x7E || ch == '"' || ch == '\\') return false;
  }
  return true;
}

// Lowest byte first, whatever the byte order of the machine: 0x00010001 in four bytes gives 01 00
// 01 00.
void PutLittle(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

bool SendPacketBytes(TransportLayer::COutputBuffer& output, const std::string& bytes) {
  return bytes.empty() ||
         output.SendData(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()), 0);
}

// One file part: its 8 leading bytes, then exactly `length` bytes of the file.
int SendFilePart(TransportLayer::COutputBuffer& output, std::uint32_t code, std::uint16_t nature, const char* path,
                 std::uint32_t length, bool withHeader) {
  // Two bytes of code, two of nature and four of length: the 8 that BuildKpswPacket adds per part.
  // They go out before the file is opened, so a read error is reported after the head was sent.
  if (withHeader) {
    std::string head;
    PutLittle(head, code, 2);
    PutLittle(head, nature, 2);
    PutLittle(head, length, 4);
    if (!SendPacketBytes(output, head)) return PacketResult_WriteFailed;
  }
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return PacketResult_CannotRead;
  // The part is held in memory whole. Length 0 still asks for one byte, so a null pointer here
  // means lack of memory and nothing else.
  std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[length == 0 ? 1 : length]);
  if (buffer == nullptr) {
    std::fclose(file);
    return PacketResult_NoMemory;
  }
  const std::size_t got = length == 0 ? 0 : std::fread(buffer.get(), 1, length, file);
  // Must be asked before fclose, after which the stream may not be used.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return PacketResult_CannotRead;
  // The length has already been announced, so a shorter file is an error; a longer one is read up
  // to `length` and the rest ignored.
  if (got < length) return PacketResult_ShortFile;
  if (length > 0 && !output.SendData(buffer.get(), length, 0)) return PacketResult_WriteFailed;
  return PacketResult_Done;
}

// Clears the sending flag however the builder ends.
class CSendingScope {
 public:
  explicit CSendingScope(TransportLayer::COutputBuffer& output) : m_Output(output) { m_Output.SetSendingFlag(); }
  ~CSendingScope() { m_Output.ClearSendingFlag(); }
  // A copy would clear the flag when it ended, while the builder is still sending.
  CSendingScope(const CSendingScope&) = delete;
  CSendingScope& operator=(const CSendingScope&) = delete;

 private:
  TransportLayer::COutputBuffer& m_Output;
};

}  // namespace

// Each packet name selects a builder and its header or body half. The builders are virtual, so a
// model can replace one and keep these names.
int CModelDriver::BuildPacket(TransportLayer::COutputBuffer* output, const std::string& packet,
                              const DriverParameter* parameters, CCallMessage* callNode) {
  if (packet == "KPSW_HEADER") return BuildKpswPacket(output, parameters, true, callNode);
  if (packet == "KPSW_BODY") return BuildKpswPacket(output, parameters, false, callNode);
  if (packet == "KDOBJ_LABEL_HEADER") return BuildLabelPacket(output, parameters, true);
  if (packet == "KDOBJ_LABEL_BODY") return BuildLabelPacket(output, parameters, false);
  if (packet == "KDOBJ_OBJECT_HEADER") return BuildObjectPacket(output, parameters, true);
  if (packet == "KDOBJ_OBJECT_BODY") return BuildObjectPacket(output, parameters, false);
  return PacketResult_NotHandled;
}

// Builds either the command line or the body. Both halves repeat the same checks and length sums,
// so they must be called with the same parameters, or the body will not match the length
// announced.
int CModelDriver::BuildKpswPacket(TransportLayer::COutputBuffer* output, const DriverParameter* parameters,
                                  bool header, CCallMessage* callNode) {
  if (output == nullptr) return PacketResult_WriteFailed;
  CSendingScope sending(*output);
  const char* extension = PacketParameter(parameters, ParamKey_InExtension);
  if (extension == nullptr) return PacketResult_BadParameter;
  // The value is looked up as a type tag such as "JPEG", not as a file extension. The row supplies
  // both the tag in the command and the code in the file parts.
  const ObjectTypeRow& type = ObjectTypeAt(FindTypeByTag(extension));
  if (type.tag == nullptr || type.code == 0) return PacketResult_UnknownType;
  const char* mainPath = PacketParameter(parameters, ParamKey_InMainPath);
  std::uint32_t mainLength = 0;
  if (mainPath == nullptr || !PacketLength(PacketParameter(parameters, ParamKey_InMainLength), mainLength)) {
    return PacketResult_BadParameter;
  }
  const char* label = PacketParameter(parameters, ParamKey_InLabel);
  char labelBytes[256];
  // Stays 0 when there is no converter; a label that was given still takes its 8-byte head then.
  unsigned labelLength = 0;
  if (label != nullptr) {
    System::Text::Utf8Converter* converter = SelectConverter(this, 103);
    if (converter != nullptr) {
      (void)converter->FromUtf8(label, static_cast<unsigned>(std::strlen(label)), labelBytes, sizeof labelBytes,
                                labelLength);
    }
  }
  const char* objectId = PacketParameter(parameters, ParamKey_InObjectId);
  if (objectId != nullptr && !PacketObjectId(objectId)) return PacketResult_BadParameter;
  const char* optionalPath = PacketParameter(parameters, ParamKey_InOptionalPath);
  // An empty path counts as no optional part, and its length is then not looked at.
  if (optionalPath != nullptr && *optionalPath == '\0') optionalPath = nullptr;
  std::uint32_t optionalLength = 0;
  if (optionalPath != nullptr &&
      !PacketLength(PacketParameter(parameters, ParamKey_InOptionalLength), optionalLength)) {
    return PacketResult_BadParameter;
  }
  // 12 is the 4-byte constant after the length field plus the main part's 8-byte head. With a main
  // part of 1000 bytes and a label of 5, the sum is 12 + 1000 + 13 = 1025.
  std::uint64_t length = 12 + std::uint64_t{mainLength};
  if (label != nullptr) length += labelLength + 8;
  if (optionalPath != nullptr) length += optionalLength + 8;
  if (callNode != nullptr) callNode->SetDataSize(length);
  if (header) {
    // Announces 4 more than `length`, because the length field itself is part of the body: 1025
    // gives AT+KPSW="JPEG",1029.
    std::string command = "AT+KPSW=\"" + std::string(type.tag) + "\"," + std::to_string(length + 4);
    if (objectId != nullptr) command += ",\"" + std::string(objectId) + "\"";
    return output->WriteAt(command.c_str()) ? PacketResult_Done : PacketResult_WriteFailed;
  }
  std::string head;
  // Does not count its own four bytes, unlike the number in the command.
  PutLittle(head, length, 4);
  PutLittle(head, 0x00010001, 4);
  if (label != nullptr) {
    // The label part has code 0 and nature 0; the main file follows with nature 1 and the optional
    // one with nature 2.
    PutLittle(head, 0, 2);
    PutLittle(head, 0, 2);
    PutLittle(head, labelLength, 4);
    head.append(labelBytes, labelLength);
  }
  if (!SendPacketBytes(*output, head)) return PacketResult_WriteFailed;
  int result = SendFilePart(*output, type.code, 1, mainPath, mainLength, true);
  // The optional part goes out only if the main one was sent whole; otherwise the first error is
  // the result.
  if (result == PacketResult_Done && optionalPath != nullptr) {
    result = SendFilePart(*output, type.code, 2, optionalPath, optionalLength, true);
  }
  return result;
}

// Here the label is the whole content, so a missing one is an error, while BuildKpswPacket simply
// leaves it out. Header and body each convert it anew and must be given the same text.
int CModelDriver::BuildLabelPacket(TransportLayer::COutputBuffer* output, const DriverParameter* parameters,
                                   bool header) {
  if (output == nullptr) return PacketResult_WriteFailed;
  CSendingScope sending(*output);
  const char* label = PacketParameter(parameters, ParamKey_InLabel);
  if (label == nullptr) return PacketResult_BadParameter;
  char bytes[1024];
  unsigned length = 0;
  System::Text::Utf8Converter* converter = SelectConverter(this, 107);
  if (converter != nullptr) {
    (void)converter->FromUtf8(label, static_cast<unsigned>(std::strlen(label)), bytes, sizeof bytes, length);
  }
  if (header) {
    // Counts the bytes after conversion, which can differ from the length of the UTF-8 text.
    const std::string command = "AT+KDOBJ=2,1,3,0," + std::to_string(length);
    return output->WriteAt(command.c_str()) ? PacketResult_Done : PacketResult_WriteFailed;
  }
  return SendPacketBytes(*output, std::string(bytes, length)) ? PacketResult_Done : PacketResult_WriteFailed;
}

int CModelDriver::BuildObjectPacket(TransportLayer::COutputBuffer* output, const DriverParameter* parameters,
                                    bool header) {
  if (output == nullptr) return PacketResult_WriteFailed;
  CSendingScope sending(*output);
  const char* mainPath = PacketParameter(parameters, ParamKey_InMainPath);
  std::uint32_t mainLength = 0;
  // The extension must be present, but its value is not used in this packet.
  if (PacketParameter(parameters, ParamKey_InExtension) == nullptr || mainPath == nullptr ||
      !PacketLength(PacketParameter(parameters, ParamKey_InMainLength), mainLength)) {
    return PacketResult_BadParameter;
  }
  if (header) {
    // Announces the bare file length, as the body below is sent without the 8-byte head; the code
    // and nature passed there are therefore unused zeros.
    const std::string command = "AT+KDOBJ=2,1,0,1," + std::to_string(mainLength);
    return output->WriteAt(command.c_str()) ? PacketResult_Done : PacketResult_WriteFailed;
  }
  return SendFilePart(*output, 0, 0, mainPath, mainLength, false);
}

}  // namespace kvcomml
