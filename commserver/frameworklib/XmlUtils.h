#pragma once
// CXmlUtils: the framework's functions over the XML DOM
// (platform/xml/XmlDom.h) with which the media cache reads and changes its
// small XML files: an attribute as UTF-8, whether a path selects a node, a
// new element, a new or changed attribute, a removed node, a list value cut
// into tokens; and conversions between UTF-8 and COM strings.
//
// Nodes are addressed by XPath 1.0 expressions given as UTF-8. A caller that
// builds one from outside values (an identifier from a phone, a name from a
// file) quotes each value with plat::XPathLiteral (platform/xml/XPathLiteral.h).
//
// Results: false when a document or node is null, the expression is not
// valid XPath, or a DOM call fails; nothing is logged and nothing is thrown.
// A target that is absent is not a failure: GetAttribute of a missing
// attribute, and ChangeAttributeValue, AddNewElement and RemoveNode of a
// path that selects nothing, are true and change nothing. Callers that need
// to know test IsElementExist first.
#include <cstdint>
#include <string>

#include "commserver/frameworklib/FrameworkExport.h"
#include "platform/com/Bstr.h"
#include "platform/xml/XmlDom.h"

namespace System::XML {

inline constexpr std::uint32_t MAX_TAG_LEN = 255;
inline constexpr std::uint32_t MAX_TAG_VALUE = 500;

class KVFRMKL_API CXmlUtils {
 public:
  // Empties value; the attribute's value in UTF-8 when the node has it.
  static bool GetAttribute(plat::XmlNode* node, const char* name, std::string& value);
  // Whether the expression selects a node.
  static bool IsElementExist(plat::XmlDocument* document, const char* xpath);
  // Appends an element named by the first nameLength bytes of name as the
  // last child of the node parentXPath selects.
  static bool AddNewElement(plat::XmlDocument* document, const char* parentXPath, const char* name,
                            unsigned nameLength);
  // Sets the attribute on the node (replacing one of that name).
  static bool CreateAttribute(plat::XmlDocument* document, plat::XmlNode* node, const char* name,
                              const std::string& value);
  // Sets the attribute of the node the expression selects, creating it
  // when missing.
  static bool ChangeAttributeValue(plat::XmlDocument* document, const char* xpath, const char* name,
                                   const std::string& value);
  // Takes the node the expression selects out of its parent.
  static bool RemoveNode(plat::XmlDocument* document, const char* xpath);
  // Cuts text at every separator, dropping empty pieces, into a new array
  // (free it with delete[]; null when no piece remains). False for an empty
  // or null text.
  static bool Tokenize(const char* text, char separator, std::string** tokens, unsigned* count);

  // A new COM string of the UTF-8 text (free it with plat::SysFreeString).
  static void ConvertUTF8toBSTR(const std::string& utf8, plat::BSTR& text);
  static void ConvertBSTRtoUTF8(plat::BSTR text, std::string& utf8);
  // False for a null COM string; else whether its UTF-8 form is utf8.
  static bool CmpBSTRwithSTR(plat::BSTR text, const std::string& utf8);
  // Zero-fills the buffer of size bytes and copies as many characters as
  // fit before a terminator (at most size / 2 - 1).
  static void ConvertBSTRtoTCHAR(plat::BSTR text, char16_t* buffer, unsigned size);
};

}  // namespace System::XML
