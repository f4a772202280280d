/*
 * Reads and edits an XML DOM in memory for callers that hold UTF-8 text; nothing here writes the
 * document back to a file. Names, values and paths are widened first, and the functions that take
 * a path find their node through XmlUtilsSelect. Its answer has three cases: a failure code,
 * S_FALSE for no match and S_OK with a node. S_FALSE counts as a success code, so plat::Failed
 * does not catch it, and each caller handles it before touching the node pointer.
 */
#include "commserver/frameworklib/XmlUtils.h"

#include <cstring>
#include <new>
#include <vector>

#include "commserver/frameworklib/TextUtils.h"
#include "platform/text/Unicode.h"

namespace System::XML {

namespace {

using plat::XmlNode;
using plat::XmlPtr;

// The XPath as the DOM takes it; nothing for a null or invalid text.
bool XmlUtilsWide(const char* utf8, std::u16string& wide) {
  if (!utf8) return false;
  std::optional<std::u16string> converted = plat::Utf8ToWideStrict(utf8);
  if (!converted) return false;
  wide = std::move(*converted);
  return true;
}

// The node the expression selects: S_OK with it, S_FALSE without, or a
// failure.
plat::HRESULT XmlUtilsSelect(plat::XmlDocument* document, const char* xpath, XmlPtr<XmlNode>& node) {
  std::u16string path;
  if (!document || !XmlUtilsWide(xpath, path)) return plat::E_INVALIDARG;
  return document->selectSingleNode(path.c_str(), node.Put());
}

}  // namespace

bool CXmlUtils::GetAttribute(plat::XmlNode* node, const char* name, std::string& value) {
  value.clear();
  std::u16string wideName;
  if (!node || !XmlUtilsWide(name, wideName)) return false;
  XmlPtr<XmlNode> attribute;
  const plat::HRESULT hr = node->getAttributeNode(wideName.c_str(), attribute.Put());
  if (plat::Failed(hr)) return false;
  // A missing attribute leaves the pointer empty, so this must come before its use. The caller
  // gets true and an empty value, the same answer as for an attribute that is present but empty.
  if (hr == plat::S_FALSE) return true;
  plat::BSTR text = nullptr;
  if (plat::Failed(attribute->get_nodeValue(&text))) return false;
  ConvertBSTRtoUTF8(text, value);
  plat::SysFreeString(text);
  return true;
}

bool CXmlUtils::IsElementExist(plat::XmlDocument* document, const char* xpath) {
  XmlPtr<XmlNode> node;
  return XmlUtilsSelect(document, xpath, node) == plat::S_OK;
}

bool CXmlUtils::AddNewElement(plat::XmlDocument* document, const char* parentXPath, const char* name,
                              unsigned nameLength) {
  if (!name) return false;
  XmlPtr<XmlNode> parent;
  const plat::HRESULT hr = XmlUtilsSelect(document, parentXPath, parent);
  if (plat::Failed(hr)) return false;
  // An absent parent ends the call before the name is converted, so an invalid name goes
  // unreported here.
  if (hr == plat::S_FALSE) return true;
  std::u16string wideName;
  // The name need not be terminated within nameLength bytes: strnlen stops at the limit or at an
  // earlier NUL, and the temporary string adds the terminator. "objects" with nameLength 6 makes
  // an element "object".
  if (!XmlUtilsWide(std::string(name, ::strnlen(name, nameLength)).c_str(), wideName)) return false;
  XmlPtr<XmlNode> element;
  if (document->createElement(wideName.c_str(), element.Put()) != plat::S_OK) return false;
  // No check is made for an element of that name, so a second call appends a second one.
  return parent->appendChild(element.Get(), nullptr) == plat::S_OK;
}

bool CXmlUtils::CreateAttribute(plat::XmlDocument* document, plat::XmlNode* node, const char* name,
                                const std::string& value) {
  std::u16string wideName;
  if (!document || !node || !XmlUtilsWide(name, wideName)) return false;
  std::u16string wideValue;
  if (!XmlUtilsWide(value.c_str(), wideValue)) return false;
  XmlPtr<XmlNode> attribute;
  if (document->createAttribute(wideName.c_str(), attribute.Put()) != plat::S_OK) return false;
  // The value is set before the attribute is attached, so a failure here leaves the node as it
  // was.
  if (attribute->put_text(wideValue.c_str()) != plat::S_OK) return false;
  return node->setAttributeNode(attribute.Get(), nullptr) == plat::S_OK;
}

bool CXmlUtils::ChangeAttributeValue(plat::XmlDocument* document, const char* xpath, const char* name,
                                     const std::string& value) {
  XmlPtr<XmlNode> node;
  const plat::HRESULT hr = XmlUtilsSelect(document, xpath, node);
  if (plat::Failed(hr)) return false;
  if (hr == plat::S_FALSE) return true;
  std::u16string wideName;
  if (!XmlUtilsWide(name, wideName)) return false;
  XmlPtr<XmlNode> attribute;
  const plat::HRESULT found = node->getAttributeNode(wideName.c_str(), attribute.Put());
  if (plat::Failed(found)) return false;
  // The node exists but lacks the attribute: CreateAttribute makes and attaches it, and its result
  // becomes this call's result.
  if (found == plat::S_FALSE) return CreateAttribute(document, node.Get(), name, value);
  std::u16string wideValue;
  if (!XmlUtilsWide(value.c_str(), wideValue)) return false;
  return attribute->put_nodeValue(wideValue.c_str()) == plat::S_OK;
}

bool CXmlUtils::RemoveNode(plat::XmlDocument* document, const char* xpath) {
  XmlPtr<XmlNode> node;
  const plat::HRESULT hr = XmlUtilsSelect(document, xpath, node);
  if (plat::Failed(hr)) return false;
  if (hr == plat::S_FALSE) return true;
  XmlPtr<XmlNode> parent;
  // Only S_OK will do: S_FALSE brings no parent to remove the node from, so here it means false,
  // unlike the S_FALSE of the selection above.
  if (node->get_parentNode(parent.Put()) != plat::S_OK) return false;
  if (node->nodeType() == plat::XmlNodeType::Attribute) return false;  // an attribute has no parent in the DOM
  return parent->removeChild(node.Get(), nullptr) == plat::S_OK;
}

bool CXmlUtils::Tokenize(const char* text, char separator, std::string** tokens, unsigned* count) {
  // The outputs are cleared before the arguments are checked, so a caller that passed both finds
  // null and 0 after a false return too.
  if (tokens) *tokens = nullptr;
  if (count) *count = 0;
  if (!text || !*text || !tokens || !count) return false;
  std::vector<std::string> pieces;
  const char* start = text;
  for (const char* p = text;; ++p) {
    if (*p == separator || *p == '\0') {
      // Only a non-empty piece is kept. ";a;;b" cut at ';' gives "a" and "b": the pieces before
      // the first and between the two middle separators have p equal to start. The terminating NUL
      // closes the last piece, so no separator is needed at the end.
      if (p > start) pieces.emplace_back(start, p);
      if (*p == '\0') break;
      start = p + 1;
    }
  }
  // Text made only of separators is a success with no array, so callers must go by count.
  if (pieces.empty()) return true;
  auto* array = new (std::nothrow) std::string[pieces.size()];
  if (!array) return false;
  for (std::size_t i = 0; i < pieces.size(); ++i) array[i] = std::move(pieces[i]);
  *tokens = array;
  *count = static_cast<unsigned>(pieces.size());
  return true;
}

void CXmlUtils::ConvertUTF8toBSTR(const std::string& utf8, plat::BSTR& text) {
  char16_t* wide = nullptr;
  const unsigned length = Text::CTextUtils::ConvertUTF8toWCHAR_NF(utf8, wide);
  // The length comes from the converter, not from a terminator. Without converted text, an empty
  // COM string is requested rather than handing back null.
  text = plat::SysAllocStringLen(wide ? wide : u"", wide ? length : 0);
  delete[] wide;
}

void CXmlUtils::ConvertBSTRtoUTF8(plat::BSTR text, std::string& utf8) {
  utf8.clear();
  if (text) (void)Text::CTextUtils::ConvertWCHARtoUTF8(text, utf8);
}

bool CXmlUtils::CmpBSTRwithSTR(plat::BSTR text, const std::string& utf8) {
  // Null differs from empty here: a null string does not match "", while an empty COM string does.
  if (!text) return false;
  std::string converted;
  ConvertBSTRtoUTF8(text, converted);
  return converted == utf8;
}

void CXmlUtils::ConvertBSTRtoTCHAR(plat::BSTR text, char16_t* buffer, unsigned size) {
  if (!buffer || size < sizeof(char16_t)) return;
  std::memset(buffer, 0, size);
  if (!text) return;
  // size counts bytes, and one character is held back for the terminator that the zero fill has
  // already written. A size of 10 leaves room for 4 characters; a size of 2 leaves none, and the
  // buffer is just an empty string.
  const std::size_t room = size / sizeof(char16_t) - 1;
  const std::size_t length = plat::SysStringLen(text);
  std::memcpy(buffer, text, (length < room ? length : room) * sizeof(char16_t));
}

}  // namespace System::XML
