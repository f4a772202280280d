#pragma once
// CTextUtils: conversions between the three text forms of the stack (UTF-8,
// wide characters, the ANSI code page), COM strings, a few string functions
// and the generator of unique keys.
//
// Every conversion goes through the converters (Utf8Converter.h): UTF-8 and
// wide text through UcsConv (wide text is UTF-16 in char16_t units), UTF-8
// and the ANSI page through NativeConv; wide and ANSI through UTF-8. The
// converters' result codes are not passed on: invalid input gives the part
// that converted. Lengths returned count characters of the result form up
// to its terminator.
//
// Every operation named ..._NF hands back, through its last argument, a new
// zero-terminated buffer allocated with new[]: the caller frees it with
// delete[]. When there is nothing to return (a null text, memory short, the
// converters not started) the argument is set to null and the result is 0.
// A converter that is not started is reported as "s_InitCount > 0".
//
// All operations are re-entrant. GenerateUniqueKey raises NumberOfKey and
// reads the new value in one indivisible step, so two threads never get one
// key.
#include <atomic>
#include <cstdint>
#include <string>

#include "commserver/frameworklib/FrameworkExport.h"
#include "platform/com/Bstr.h"

namespace System::Text {

class KVFRMKL_API CTextUtils {
 public:
  static std::atomic<std::uint32_t> NumberOfKey;

  static unsigned ConvertUTF8toWCHAR_NF(const char* utf8, unsigned count, char16_t*& wide);
  static unsigned ConvertUTF8toWCHAR_NF(const std::string& utf8, char16_t*& wide);
  // `cch` only sizes the result (3 cch + 2 bytes): the whole text up to its
  // zero is converted, cut at a character boundary when it is longer.
  static unsigned ConvertCchWCHARtoUTF8_NF(const char16_t* wide, unsigned cch, char*& utf8);
  static unsigned ConvertBSTRtoUTF8_NF(plat::BSTR text, char*& utf8);
  static unsigned ConvertWCHARtoUTF8(const char16_t* wide, std::string& utf8);
  static unsigned ConvertLOCALCPtoUTF8_NF(const char* local, unsigned count, char*& utf8);
  static unsigned ConvertUTF8toLOCALCP_NF(const char* utf8, unsigned count, char*& local);
  static unsigned ConvertLOCALCPtoUTF8(const std::string& local, std::string& utf8);
  static unsigned ConvertUTF8toLOCALCP(const std::string& utf8, std::string& local);
  static unsigned ConvertLOCALCPtoWCHAR_NF(const char* local, unsigned count, char16_t*& wide);
  static unsigned ConvertLOCALCPtoWCHAR_NF(const std::string& local, char16_t*& wide);
  static unsigned ConvertWCHARtoLOCALCP_NF(const char16_t* wide, char*& local);
  static unsigned ConvertWCHARtoLOCALCP(const char16_t* wide, std::string& local);
  // A new COM string (free it with plat::SysFreeString); null on failure.
  static unsigned ConvertUTF8toBSTR(const char* const& utf8, unsigned count, plat::BSTR& text);
  static void ConvertWCHAR_NFtoBSTR(const char16_t* wide, plat::BSTR& text);
  static void ConvertLOCALCPtoBSTR(const char* local, unsigned count, plat::BSTR& text);

  // Zero-fills the buffer and copies the text with its terminator. False for
  // an empty text, a size or length above 2^31 - 1, and a text that does not
  // fit (the buffer then holds its first size - 1 bytes, terminated).
  static bool ConvertStringToChar(const std::string& text, char* buffer, unsigned size);
  // A text longer than one character gets, or loses, its final "\".
  static void AddBackskash(std::string& text);
  static void RemoveBackskash(std::string& text);
  // "%03X-%X": the raised counter and the time in seconds since 1970.
  static std::string GenerateUniqueKey();
};

}  // namespace System::Text
