#pragma once
// The XML document object model of the library stack: documents read from
// and written to files and strings, nodes found with XPath 1.0, elements and
// attributes created, changed, appended and removed, texts as COM strings.
// It stands where the callers' platform had its DOM component, with the same
// shape: reference-counted objects, HRESULT results, BSTR texts, S_FALSE and
// a null result when a selection finds nothing.
//
// Backed by libxml2 and its XPath. Outside files are untrusted, so a
// document never reaches past its own bytes: a document type declaration
// (with the entities it could declare, internal or external, and the
// external subset it could name) is refused whole, nothing is ever loaded
// from the network or another file, and libxml2's own limits stop deep
// nesting and huge texts. Callers that put outside values into an XPath
// quote them with XPathLiteral (XPathLiteral.h).
//
// Lifetime. Every object is counted: AddRef / Release, or XmlPtr (ComPtr). A node
// keeps its document alive; a node removed from the tree (or created and
// never inserted) stays usable until its last reference goes, and the
// memory of such nodes is given back with the document. Loading another
// content into a document leaves earlier nodes valid but outside it.
//
// Results: S_OK; S_FALSE when there is nothing (no parent, no attribute of
// that name, a selection that matches nothing, a load that failed: the
// reason in parseReason()); E_POINTER for a missing out pointer;
// E_INVALIDARG for a null or foreign argument, a node that cannot go there
// (an ancestor into its descendant, a second document element, a node of
// another document), a bad XPath expression or one that gives no node set;
// E_FAIL for a name that is not an XML name, a save that could not be
// written (the Win32 number as the thread's last error); E_OUTOFMEMORY.
//
// Threads: one document and its nodes are used by one thread at a time;
// different documents are independent.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/com/Bstr.h"
#include "platform/com/HResult.h"
#include "platform/com/Unknown.h"

struct _xmlNode;
struct _xmlDoc;

namespace plat {

class XmlDocument;

// The node types of the DOM (the values of the standard's nodeType).
enum class XmlNodeType : int {
  Invalid = 0,
  Element = 1,
  Attribute = 2,
  Text = 3,
  CData = 4,
  EntityReference = 5,
  ProcessingInstruction = 7,
  Comment = 8,
  Document = 9,
  DocumentType = 10,
  DocumentFragment = 11,
};

// An owning pointer to a counted XML object.
template <class T>
using XmlPtr = ComPtr<T>;

class XmlNode {
 public:
  XmlNode(const XmlNode&) = delete;
  XmlNode& operator=(const XmlNode&) = delete;

  std::uint32_t AddRef() noexcept;
  std::uint32_t Release() noexcept;

  [[nodiscard]] XmlNodeType nodeType() const noexcept;
  // The node's name ("#text", "#document", ... for the nameless kinds).
  HRESULT get_nodeName(BSTR* name) const;
  // The text of the node and everything below it; an attribute's value.
  HRESULT get_text(BSTR* text) const;
  // Replaces what is below the node with one text (taken as it is: markup
  // characters in it stay characters).
  HRESULT put_text(const char16_t* text);
  // The value of an attribute, text, comment or instruction; S_FALSE and a
  // null value for elements and documents.
  HRESULT get_nodeValue(BSTR* value) const;
  HRESULT put_nodeValue(const char16_t* value);
  // The node written out as XML text.
  HRESULT get_xml(BSTR* xml) const;

  HRESULT get_parentNode(XmlNode** parent) const;
  HRESULT get_firstChild(XmlNode** child) const;
  HRESULT get_nextSibling(XmlNode** sibling) const;
  HRESULT get_childNodes(std::vector<XmlPtr<XmlNode>>* children) const;
  HRESULT get_ownerDocument(XmlDocument** document) const;

  // Moves newChild (from wherever it is in this document) behind the last
  // child; *added (may be null) is newChild.
  HRESULT appendChild(XmlNode* newChild, XmlNode** added);
  // Takes a child out of the tree; *removed (may be null) is the child.
  HRESULT removeChild(XmlNode* child, XmlNode** removed);

  // Attributes of an element, by name.
  HRESULT getAttributeNode(const char16_t* name, XmlNode** attribute) const;
  // Puts an attribute (created, or taken out of another element before)
  // among this element's, replacing one of the same name (*replaced, may
  // be null, gets that one, or null).
  HRESULT setAttributeNode(XmlNode* attribute, XmlNode** replaced);
  HRESULT removeAttribute(const char16_t* name);
  HRESULT get_attributes(std::vector<XmlPtr<XmlNode>>* attributes) const;

  // The first node in document order that the XPath 1.0 expression selects
  // from this node; S_FALSE and null when none.
  HRESULT selectSingleNode(const char16_t* xpath, XmlNode** found) const;
  HRESULT selectNodes(const char16_t* xpath, std::vector<XmlPtr<XmlNode>>* found) const;

 protected:
  friend class XmlDocument;
  XmlNode(_xmlNode* node, XmlDocument* document) noexcept;
  virtual ~XmlNode();
  // Hands out a reference to the object of node (S_FALSE and null for none).
  HRESULT HandOut(_xmlNode* node, XmlNode** out) const;

  _xmlNode* node_;
  XmlDocument* document_;  // null for the document itself
  std::atomic<std::uint32_t> refs_{0};
};

class XmlDocument : public XmlNode {
 public:
  // A new empty document.
  static HRESULT Create(XmlDocument** document);

  // Replaces the content with the file's; S_FALSE (content unchanged) when
  // it cannot be read or is not a well-formed document we accept.
  HRESULT load(const std::filesystem::path& path);
  // The same, keeping what a damaged file still holds: the elements read
  // before the damage, and the one it cut through as far as it was read
  // (its reader tells whether it is whole). A document type is refused as
  // by load; S_FALSE when not even a document element is left.
  HRESULT loadSalvaging(const std::filesystem::path& path);
  // The same from a text (its encoding declaration is not looked at).
  HRESULT loadXML(const char16_t* xml);
  // The same from bytes in the encoding they declare (UTF-8 when none).
  HRESULT loadBytes(std::string_view bytes);
  // Why the last load failed ("" after a load that worked).
  [[nodiscard]] const std::string& parseReason() const noexcept { return parseReason_; }

  // Writes the document to the file: a temporary beside it, renamed into
  // place, so the old file stays whole when anything fails.
  HRESULT save(const std::filesystem::path& path) const;

  HRESULT get_documentElement(XmlNode** root) const;
  HRESULT createElement(const char16_t* name, XmlNode** element);
  HRESULT createAttribute(const char16_t* name, XmlNode** attribute);

 private:
  friend class XmlNode;
  explicit XmlDocument(_xmlDoc* doc) noexcept;
  ~XmlDocument() override;

  // The one wrapper of a libxml2 node of this document (made on first use).
  XmlNode* Wrap(_xmlNode* node);
  HRESULT Parse(std::string_view bytes, const char* forcedEncoding, const char* url, bool salvage = false);
  // A node taken out of the tree: kept until the document goes.
  void Retire(_xmlNode* node);
  void Revive(_xmlNode* node);

  _xmlDoc* doc_;
  std::vector<_xmlDoc*> earlierDocs_;      // contents replaced by a load
  std::unordered_set<_xmlNode*> detached_;  // roots of subtrees outside the tree
  std::string parseReason_;
};

}  // namespace plat
