/*
 * Wraps a libxml2 tree in reference-counted objects that answer with HRESULT and BSTR, and keeps
 * handed-out nodes valid while the tree changes under them. A libxml2 node points to its wrapper
 * through _private; Wrap reuses or creates it, and every such wrapper holds a reference on its
 * document. Nodes removed from the tree or not yet placed in it sit in detached_, entered by
 * Retire and taken out by Revive, until the document's destructor frees them. Loading parses into
 * a new tree and swaps it in on success, keeping the old one for nodes still held.
 */
#include "platform/xml/XmlDom.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlIO.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>

#include "platform/core/Errors.h"
#include "platform/files/FileContent.h"
#include "platform/text/Unicode.h"

namespace plat {

namespace {

// The pointer borrows from text and lasts only as long as that string; libxml2 reads it up to the
// first zero byte.
const xmlChar* XmlChars(const std::string& text) { return reinterpret_cast<const xmlChar*>(text.c_str()); }

// Nothing outside the document is ever read: not through an entity, a
// document type, an XInclude or a stylesheet reference.
xmlParserInputPtr RefuseOutsideInput(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

void SilenceXmlError(void*, xmlErrorPtr) {}

void SilenceGenericXmlError(void*, const char*, ...) {}

// Create, Parse, save and EvaluateXPath call this before they use libxml2, from whatever thread
// they run on.
void StartLibxml() {
  static std::once_flag once;
  // The entity loader is one setting for the whole process, so it is set once here and not per
  // parser.
  std::call_once(once, [] {
    xmlInitParser();
    xmlSetExternalEntityLoader(RefuseOutsideInput);
  });
  // Messages that do not come through a parser (the character encoders,
  // the output buffers) go to libxml2's generic handler, which prints to
  // standard error; it is set per thread. Failures reach the caller as
  // results and parseReason() instead.
  thread_local bool silenced = false;
  if (!silenced) {
    xmlSetGenericErrorFunc(nullptr, SilenceGenericXmlError);
    silenced = true;
  }
}

// A document type declaration stops the parse before any of its
// declarations is read: entities cannot be declared, expanded or fetched.
void RefuseDocumentType(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
  auto* parser = static_cast<xmlParserCtxtPtr>(context);
  // Parse points _private at a local flag. A stopped parse alone does not say why it stopped; the
  // flag lets Parse name the reason.
  if (parser->_private) *static_cast<bool*>(parser->_private) = true;
  xmlStopParser(parser);
}

// Null and invalid UTF-16, such as a lone surrogate, both give no value, which most callers turn
// into E_INVALIDARG.
std::optional<std::string> Utf8Of(const char16_t* text) {
  if (!text) return std::nullopt;
  return WideToUtf8Strict(std::u16string_view(text));
}

// A null input counts as an empty string, so the one failure is the allocation.
HRESULT BstrOut(const xmlChar* utf8, BSTR* out) {
  const std::u16string wide = Utf8ToWide(utf8 ? reinterpret_cast<const char*>(utf8) : "");
  *out = SysAllocStringLen(wide.data(), static_cast<std::uint32_t>(wide.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT BstrOut(const std::string& utf8, BSTR* out) { return BstrOut(XmlChars(utf8), out); }

bool IsAttribute(const xmlNode* node) { return node->type == XML_ATTRIBUTE_NODE; }
bool IsDocument(const xmlNode* node) {
  return node->type == XML_DOCUMENT_NODE || node->type == XML_HTML_DOCUMENT_NODE;
}
// These kinds keep their text in the node itself. Elements and attributes keep it in child text
// nodes, so put_text has to treat the two groups differently.
bool HoldsContent(const xmlNode* node) {
  return node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE || node->type == XML_COMMENT_NODE ||
         node->type == XML_PI_NODE;
}

// Links child behind parent's last child; child is outside any tree. The
// links are made by hand because libxml2's own calls merge neighbouring
// texts and free the node a caller still holds.
void LinkLastChild(xmlNode* parent, xmlNode* child) {
  child->parent = parent;
  child->next = nullptr;
  child->prev = parent->last;
  if (parent->last) parent->last->next = child;
  else parent->children = child;
  parent->last = child;
}

// Matches attributes without a namespace only. One such as xml:lang is skipped here, though
// get_attributes lists it.
xmlAttr* FindAttribute(xmlNode* element, const std::string& name) {
  for (xmlAttr* a = element->properties; a; a = a->next) {
    if (!a->ns && std::strcmp(reinterpret_cast<const char*>(a->name), name.c_str()) == 0) return a;
  }
  return nullptr;
}

// Kinds without a name of their own get the fixed DOM names; elements and attributes with a
// namespace prefix get "prefix:name".
std::string NodeName(const xmlNode* node) {
  switch (node->type) {
    case XML_TEXT_NODE: return "#text";
    case XML_CDATA_SECTION_NODE: return "#cdata-section";
    case XML_COMMENT_NODE: return "#comment";
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE: return "#document";
    case XML_DOCUMENT_FRAG_NODE: return "#document-fragment";
    default: break;
  }
  std::string name = node->name ? reinterpret_cast<const char*>(node->name) : "";
  if ((node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE) && node->ns && node->ns->prefix)
    name = std::string(reinterpret_cast<const char*>(node->ns->prefix)) + ":" + name;
  return name;
}

// Strings allocated by libxml2 go back through xmlFree, its own deallocator.
struct XmlCharsFree {
  void operator()(xmlChar* p) const { xmlFree(p); }
};
using XmlCharsPtr = std::unique_ptr<xmlChar, XmlCharsFree>;

}  // namespace

// ---- XmlNode ------------------------------------------------------------

XmlNode::XmlNode(_xmlNode* node, XmlDocument* document) noexcept : node_(node), document_(document) {
  // The document passes null for itself: a reference to itself would keep its count from ever
  // reaching zero.
  if (document_) document_->AddRef();
}

XmlNode::~XmlNode() {
  if (document_) {
    // Clears the back pointer so that a later Wrap builds a new wrapper instead of returning this
    // dead one. It must come before Release, which may destroy the document and the node with it.
    // The node itself stays in the tree or in detached_.
    node_->_private = nullptr;
    document_->Release();
  }
}

std::uint32_t XmlNode::AddRef() noexcept { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }

std::uint32_t XmlNode::Release() noexcept {
  // The release half publishes this thread's writes and the acquire half lets the deleting thread
  // see those of the others before the destructor runs.
  const std::uint32_t left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return left;
}

XmlNodeType XmlNode::nodeType() const noexcept {
  switch (node_->type) {
    case XML_ELEMENT_NODE: return XmlNodeType::Element;
    case XML_ATTRIBUTE_NODE: return XmlNodeType::Attribute;
    case XML_TEXT_NODE: return XmlNodeType::Text;
    case XML_CDATA_SECTION_NODE: return XmlNodeType::CData;
    case XML_ENTITY_REF_NODE: return XmlNodeType::EntityReference;
    case XML_PI_NODE: return XmlNodeType::ProcessingInstruction;
    case XML_COMMENT_NODE: return XmlNodeType::Comment;
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE: return XmlNodeType::Document;
    case XML_DOCUMENT_TYPE_NODE:
    case XML_DTD_NODE: return XmlNodeType::DocumentType;
    case XML_DOCUMENT_FRAG_NODE: return XmlNodeType::DocumentFragment;
    default: return XmlNodeType::Invalid;
  }
}

namespace {

// A null document means that self is the document, which makes the downcast valid. The const is
// cast away because even read methods may have to create wrappers.
XmlDocument* OwnerOf(const XmlNode* self, XmlDocument* document) {
  return document ? document : static_cast<XmlDocument*>(const_cast<XmlNode*>(self));
}

}  // namespace

HRESULT XmlNode::get_nodeName(BSTR* name) const {
  if (!name) return E_POINTER;
  return BstrOut(NodeName(node_), name);
}

HRESULT XmlNode::get_text(BSTR* text) const {
  if (!text) return E_POINTER;
  // For an element this joins the text of all its descendants: <a>x<b>y</b></a> gives "xy". A null
  // result comes out as an empty string.
  XmlCharsPtr content(xmlNodeGetContent(node_));
  return BstrOut(content.get(), text);
}

HRESULT XmlNode::put_text(const char16_t* text) {
  // Null clears the text here, whereas Utf8Of would treat it as an error.
  const std::optional<std::string> utf8 = text ? WideToUtf8Strict(std::u16string_view(text)) : std::string();
  if (!utf8) return E_INVALIDARG;
  if (HoldsContent(node_)) {
    xmlNodeSetContent(node_, XmlChars(*utf8));
    return S_OK;
  }
  if (node_->type != XML_ELEMENT_NODE && !IsAttribute(node_)) return E_FAIL;
  XmlDocument* owner = OwnerOf(this, document_);
  // Created before the old children go, so running out of memory leaves the node as it was. The
  // text is taken literally: "&" is a character, not the start of an entity.
  xmlNode* textNode = xmlNewDocText(node_->doc, XmlChars(*utf8));
  if (!textNode) return E_OUTOFMEMORY;
  // Old children are retired, not freed, because a caller may still hold their wrappers. Unlinking
  // moves node_->children on, which ends the loop.
  while (xmlNode* child = node_->children) {
    xmlUnlinkNode(child);
    owner->Retire(child);
  }
  LinkLastChild(node_, textNode);
  return S_OK;
}

HRESULT XmlNode::get_nodeValue(BSTR* value) const {
  if (!value) return E_POINTER;
  *value = nullptr;
  // Elements and documents have no value of their own: the result is S_FALSE and null, not their
  // inner text.
  if (!IsAttribute(node_) && !HoldsContent(node_)) return S_FALSE;
  return get_text(value);
}

HRESULT XmlNode::put_nodeValue(const char16_t* value) {
  if (!IsAttribute(node_) && !HoldsContent(node_)) return E_FAIL;
  return put_text(value);
}

HRESULT XmlNode::get_xml(BSTR* xml) const {
  if (!xml) return E_POINTER;
  // A document is written with its XML declaration, any other node as bare markup.
  if (IsDocument(node_)) {
    xmlChar* memory = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(reinterpret_cast<xmlDoc*>(node_), &memory, &size, "UTF-8");
    XmlCharsPtr owned(memory);
    if (!memory) return E_OUTOFMEMORY;
    return BstrOut(std::string(reinterpret_cast<const char*>(memory), static_cast<std::size_t>(size)), xml);
  }
  xmlBuffer* buffer = xmlBufferCreate();
  if (!buffer) return E_OUTOFMEMORY;
  // Level 0 and format 0: no indentation is added, so the text matches the node's content.
  xmlNodeDump(buffer, node_->doc, node_, 0, 0);
  const HRESULT hr = BstrOut(xmlBufferContent(buffer), xml);
  xmlBufferFree(buffer);
  return hr;
}

// Shared end of the navigation calls. No node gives S_FALSE and null; otherwise the caller
// receives one reference and has to release it. out must not be null, which the callers check
// first.
HRESULT XmlNode::HandOut(_xmlNode* node, XmlNode** out) const {
  *out = nullptr;
  if (!node) return S_FALSE;
  XmlNode* wrapped = OwnerOf(this, document_)->Wrap(node);
  wrapped->AddRef();
  *out = wrapped;
  return S_OK;
}

HRESULT XmlNode::get_parentNode(XmlNode** parent) const {
  if (!parent) return E_POINTER;
  return HandOut(node_->parent, parent);
}

HRESULT XmlNode::get_firstChild(XmlNode** child) const {
  if (!child) return E_POINTER;
  // libxml2 keeps an attribute's value in child text nodes; they are not shown to callers.
  return HandOut(IsAttribute(node_) ? nullptr : node_->children, child);
}

HRESULT XmlNode::get_nextSibling(XmlNode** sibling) const {
  if (!sibling) return E_POINTER;
  // An attribute's next pointer leads to the element's next attribute, which is not a sibling in
  // the DOM sense.
  return HandOut(IsAttribute(node_) ? nullptr : node_->next, sibling);
}

HRESULT XmlNode::get_childNodes(std::vector<XmlPtr<XmlNode>>* children) const {
  if (!children) return E_POINTER;
  children->clear();
  if (IsAttribute(node_)) return S_OK;
  XmlDocument* owner = OwnerOf(this, document_);
  for (xmlNode* c = node_->children; c; c = c->next) children->emplace_back(owner->Wrap(c));
  return S_OK;
}

HRESULT XmlNode::get_ownerDocument(XmlDocument** document) const {
  if (!document) return E_POINTER;
  *document = nullptr;
  // The document has no owner.
  if (!document_) return S_FALSE;
  document_->AddRef();
  *document = document_;
  return S_OK;
}

HRESULT XmlNode::appendChild(XmlNode* newChild, XmlNode** added) {
  if (added) *added = nullptr;
  if (!newChild) return E_INVALIDARG;
  xmlNode* child = newChild->node_;
  XmlDocument* owner = OwnerOf(this, document_);
  // Both tests are needed: a node kept from before a reload has the same owner but belongs to an
  // earlier xmlDoc, and linking it in would mix two trees.
  if (child->doc != node_->doc || OwnerOf(newChild, newChild->document_) != owner) return E_INVALIDARG;
  if (IsAttribute(child) || IsDocument(child) || IsAttribute(node_) || HoldsContent(node_)) return E_INVALIDARG;
  for (xmlNode* up = node_; up; up = up->parent) {
    if (up == child) return E_INVALIDARG;  // into itself or its own descendant
  }
  if (IsDocument(node_)) {
    // Directly under the document, text is refused and a second element too. The c != child test
    // still allows the present root to be appended again, which moves it behind the comments.
    if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) return E_INVALIDARG;
    if (child->type == XML_ELEMENT_NODE) {
      for (xmlNode* c = node_->children; c; c = c->next) {
        if (c->type == XML_ELEMENT_NODE && c != child) return E_INVALIDARG;  // one document element
      }
    }
  }
  // Has to be read before xmlUnlinkNode, which clears the parent. A node without a parent is in
  // detached_ and must leave it on being linked; if it stayed, the destructor would free it once
  // from there and once with the tree.
  const bool wasDetached = child->parent == nullptr;
  xmlUnlinkNode(child);
  if (wasDetached) owner->Revive(child);
  LinkLastChild(node_, child);
  if (added) {
    newChild->AddRef();
    *added = newChild;
  }
  return S_OK;
}

HRESULT XmlNode::removeChild(XmlNode* child, XmlNode** removed) {
  if (removed) *removed = nullptr;
  // An attribute's parent is also its element, so the type is tested as well; attributes are
  // removed through removeAttribute.
  if (!child || child->node_->parent != node_ || IsAttribute(child->node_)) return E_INVALIDARG;
  xmlUnlinkNode(child->node_);
  // The removed subtree stays alive in detached_, whether or not the caller takes it, until it is
  // appended again or the document goes.
  OwnerOf(this, document_)->Retire(child->node_);
  if (removed) {
    child->AddRef();
    *removed = child;
  }
  return S_OK;
}

HRESULT XmlNode::getAttributeNode(const char16_t* name, XmlNode** attribute) const {
  if (!attribute) return E_POINTER;
  *attribute = nullptr;
  const std::optional<std::string> utf8 = Utf8Of(name);
  if (!utf8) return E_INVALIDARG;
  if (node_->type != XML_ELEMENT_NODE) return S_FALSE;
  // xmlAttr begins with the same fields as xmlNode, which is what libxml2 relies on for this cast.
  // A null from FindAttribute stays null and comes out as S_FALSE.
  return HandOut(reinterpret_cast<xmlNode*>(FindAttribute(node_, *utf8)), attribute);
}

HRESULT XmlNode::setAttributeNode(XmlNode* attribute, XmlNode** replaced) {
  if (replaced) *replaced = nullptr;
  if (!attribute || node_->type != XML_ELEMENT_NODE || !IsAttribute(attribute->node_)) return E_INVALIDARG;
  auto* attr = reinterpret_cast<xmlAttr*>(attribute->node_);
  XmlDocument* owner = OwnerOf(this, document_);
  if (attr->doc != node_->doc || OwnerOf(attribute, attribute->document_) != owner) return E_INVALIDARG;
  // Already on this element: nothing changes and nothing counts as replaced.
  if (attr->parent == node_) {
    if (replaced) *replaced = nullptr;
    return S_OK;
  }
  if (attr->parent) return E_INVALIDARG;  // still another element's
  const std::string name = reinterpret_cast<const char*>(attr->name);
  // An element keeps one attribute of a name, so the old one is retired before the new one is
  // linked, and it is handed out if the caller asked for it.
  if (xmlAttr* old = FindAttribute(node_, name)) {
    xmlUnlinkNode(reinterpret_cast<xmlNode*>(old));
    owner->Retire(reinterpret_cast<xmlNode*>(old));
    if (replaced) (void)HandOut(reinterpret_cast<xmlNode*>(old), replaced);
  }
  // The attribute had no parent, so it was in detached_; from here on the tree frees it.
  owner->Revive(attribute->node_);
  attr->parent = node_;
  attr->next = nullptr;
  attr->prev = nullptr;
  if (!node_->properties) {
    node_->properties = attr;
  } else {
    // An element has a pointer to its last child but none to its last attribute, so the end is
    // found by walking the list.
    xmlAttr* last = node_->properties;
    while (last->next) last = last->next;
    last->next = attr;
    attr->prev = last;
  }
  return S_OK;
}

HRESULT XmlNode::removeAttribute(const char16_t* name) {
  const std::optional<std::string> utf8 = Utf8Of(name);
  if (!utf8) return E_INVALIDARG;
  if (node_->type != XML_ELEMENT_NODE) return S_FALSE;
  xmlAttr* found = FindAttribute(node_, *utf8);
  // Removing what is not there is S_FALSE, not an error.
  if (!found) return S_FALSE;
  xmlUnlinkNode(reinterpret_cast<xmlNode*>(found));
  OwnerOf(this, document_)->Retire(reinterpret_cast<xmlNode*>(found));
  return S_OK;
}

HRESULT XmlNode::get_attributes(std::vector<XmlPtr<XmlNode>>* attributes) const {
  if (!attributes) return E_POINTER;
  attributes->clear();
  if (node_->type != XML_ELEMENT_NODE) return S_FALSE;
  XmlDocument* owner = OwnerOf(this, document_);
  for (xmlAttr* a = node_->properties; a; a = a->next)
    attributes->emplace_back(owner->Wrap(reinterpret_cast<xmlNode*>(a)));
  return S_OK;
}

namespace {

struct XPathObjectFree {
  void operator()(xmlXPathObject* p) const { xmlXPathFreeObject(p); }
};
struct XPathContextFree {
  void operator()(xmlXPathContext* p) const { xmlXPathFreeContext(p); }
};

// Evaluates the expression from node; the node set in document order, or
// an error result.
HRESULT EvaluateXPath(xmlNode* node, const char16_t* xpath, std::vector<xmlNode*>& nodes, bool firstOnly) {
  nodes.clear();
  const std::optional<std::string> expression = Utf8Of(xpath);
  if (!expression) return E_INVALIDARG;
  StartLibxml();
  std::unique_ptr<xmlXPathContext, XPathContextFree> context(xmlXPathNewContext(node->doc));
  if (!context) return E_OUTOFMEMORY;
  // Relative expressions start from this node: "b" finds its own children named b, not those of
  // the root.
  context->node = node;
  context->error = SilenceXmlError;
  std::unique_ptr<xmlXPathObject, XPathObjectFree> result(xmlXPathEvalExpression(XmlChars(*expression), context.get()));
  // A syntax error gives no result, and an expression such as count(//a) gives a number; both end
  // as E_INVALIDARG because callers want nodes.
  if (!result || result->type != XPATH_NODESET) return E_INVALIDARG;
  xmlNodeSet* set = result->nodesetval;
  if (!set || set->nodeNr == 0) return S_FALSE;
  // Evaluation does not promise an order. Sorting first also makes the single node taken for
  // firstOnly the first in the document.
  xmlXPathNodeSetSort(set);
  for (int i = 0; i < set->nodeNr; ++i) {
    xmlNode* found = set->nodeTab[i];
    if (found->type == XML_NAMESPACE_DECL) continue;  // copies owned by the result, not nodes of the tree
    nodes.push_back(found);
    if (firstOnly) break;
  }
  return nodes.empty() ? S_FALSE : S_OK;
}

}  // namespace

HRESULT XmlNode::selectSingleNode(const char16_t* xpath, XmlNode** found) const {
  if (!found) return E_POINTER;
  *found = nullptr;
  std::vector<xmlNode*> nodes;
  const HRESULT hr = EvaluateXPath(node_, xpath, nodes, true);
  // Covers S_FALSE as well as errors, so nodes.front() is reached only with at least one node.
  if (hr != S_OK) return hr;
  return HandOut(nodes.front(), found);
}

HRESULT XmlNode::selectNodes(const char16_t* xpath, std::vector<XmlPtr<XmlNode>>* found) const {
  if (!found) return E_POINTER;
  found->clear();
  std::vector<xmlNode*> nodes;
  const HRESULT hr = EvaluateXPath(node_, xpath, nodes, false);
  // S_FALSE passes through here and is returned with an empty list.
  if (Failed(hr)) return hr;
  XmlDocument* owner = OwnerOf(this, document_);
  for (xmlNode* n : nodes) found->emplace_back(owner->Wrap(n));
  return hr;
}

// ---- XmlDocument --------------------------------------------------------

XmlDocument::XmlDocument(_xmlDoc* doc) noexcept : XmlNode(reinterpret_cast<xmlNode*>(doc), nullptr), doc_(doc) {
  doc_->_private = this;
}

XmlDocument::~XmlDocument() {
  // Subtrees outside the tree first: their names may live in a document's
  // dictionary.
  for (xmlNode* node : detached_) xmlFreeNode(node);
  detached_.clear();
  doc_->_private = nullptr;
  // The base destructor runs after this and does not touch node_, now freed, because document_ is
  // null.
  xmlFreeDoc(doc_);
  // Trees replaced by later loads were kept for wrappers still in use. Each wrapper holds a
  // reference on the document, so by now none is left.
  for (xmlDoc* earlier : earlierDocs_) xmlFreeDoc(earlier);
}

HRESULT XmlDocument::Create(XmlDocument** document) {
  if (!document) return E_POINTER;
  *document = nullptr;
  StartLibxml();
  xmlDoc* doc = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
  if (!doc) return E_OUTOFMEMORY;
  // The new object owns doc from here on; if the allocation fails, doc still has to be freed by
  // hand.
  auto* created = new (std::nothrow) XmlDocument(doc);
  if (!created) {
    xmlFreeDoc(doc);
    return E_OUTOFMEMORY;
  }
  created->AddRef();
  *document = created;
  return S_OK;
}

// Gives one wrapper per node, so asking twice while the first is held returns the same pointer.
// The result carries no reference for the caller; HandOut adds it.
XmlNode* XmlDocument::Wrap(_xmlNode* node) {
  if (node == reinterpret_cast<xmlNode*>(doc_)) return this;
  if (node->_private) return static_cast<XmlNode*>(node->_private);
  auto* wrapped = new XmlNode(node, this);
  node->_private = wrapped;
  return wrapped;
}

// The set holds the tops of subtrees without a parent; their descendants are freed with them and
// are not entered.
void XmlDocument::Retire(_xmlNode* node) { detached_.insert(node); }

void XmlDocument::Revive(_xmlNode* node) { detached_.erase(node); }

// Content the parser refuses gives S_FALSE with the cause in parseReason_, and the document keeps
// the content it had.
HRESULT XmlDocument::Parse(std::string_view bytes, const char* forcedEncoding, const char* url, bool salvage) {
  StartLibxml();
  // xmlCtxtReadMemory takes the size as an int.
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) {
    parseReason_ = "the document is too large";
    return S_FALSE;
  }
  xmlParserCtxtPtr parser = xmlNewParserCtxt();
  if (!parser) return E_OUTOFMEMORY;
  bool sawDocumentType = false;
  parser->_private = &sawDocumentType;
  // Replaces the handler in this parser's own table, so other users of libxml2 in the process are
  // unaffected.
  parser->sax->internalSubset = RefuseDocumentType;
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOXINCNODE |
                      (salvage ? XML_PARSE_RECOVER : 0);
  xmlDoc* parsed = xmlCtxtReadMemory(parser, bytes.data(), static_cast<int>(bytes.size()), url, forcedEncoding, options);
  std::string reason;
  // Tested first, so a document type is refused even when salvaging, where the part already read
  // might otherwise be accepted.
  if (sawDocumentType) {
    reason = "a document type declaration is not accepted";
  } else if (salvage && parsed && xmlDocGetRootElement(parsed) != nullptr) {
    // What was read before the damage is the content.
  } else if (!parsed || !parser->wellFormed) {
    // The error belongs to the parser, so its text is copied into reason before the parser is
    // freed.
    const xmlError* error = xmlCtxtGetLastError(parser);
    reason = error && error->message ? error->message : "the document is not well-formed";
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
    if (error) reason += " (line " + std::to_string(error->line) + ")";
  }
  xmlFreeParserCtxt(parser);
  if (!reason.empty()) {
    // Salvaging can return a tree without a root element, which is refused and freed here.
    if (parsed) xmlFreeDoc(parsed);
    parseReason_ = reason;
    return S_FALSE;
  }
  // Earlier nodes stay valid, outside the new content.
  doc_->_private = nullptr;
  // The old tree lives as long as this object. Its _private was cleared so that Wrap, reaching the
  // old document node from an old element, does not answer with this document and its new content.
  earlierDocs_.push_back(doc_);
  doc_ = parsed;
  doc_->_private = this;
  // The base class works through node_, so it has to move together with doc_.
  node_ = reinterpret_cast<xmlNode*>(doc_);
  parseReason_.clear();
  return S_OK;
}

HRESULT XmlDocument::load(const std::filesystem::path& path) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) {
    parseReason_ = "the file cannot be read (error " + std::to_string(LastError()) + ")";
    return S_FALSE;
  }
  // No forced encoding: the byte order mark or the file's declaration decides. The path serves as
  // the document's address.
  return Parse(bytes, nullptr, path.c_str());
}

HRESULT XmlDocument::loadSalvaging(const std::filesystem::path& path) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) {
    parseReason_ = "the file cannot be read (error " + std::to_string(LastError()) + ")";
    return S_FALSE;
  }
  // Salvaging keeps what was read before the damage, provided there is a root element; an
  // unreadable file still fails above.
  return Parse(bytes, nullptr, path.c_str(), true);
}

HRESULT XmlDocument::loadXML(const char16_t* xml) {
  const std::optional<std::string> utf8 = Utf8Of(xml);
  if (!utf8) {
    parseReason_ = "the text is not valid UTF-16";
    return S_FALSE;
  }
  // The text is UTF-8 by now, so the encoding is forced: a declaration such as encoding="UTF-16"
  // no longer fits the bytes and has to be overruled.
  return Parse(*utf8, "UTF-8", nullptr);
}

HRESULT XmlDocument::loadBytes(std::string_view bytes) { return Parse(bytes, nullptr, nullptr); }

namespace {

// Whether a reader finds the declaration of written bytes again: "<?xml"
// in an ASCII-compatible encoding, or a byte order mark, or UTF-16 without
// one. Encodings such as UTF-7 or the EBCDIC pages write the declaration
// itself encoded, and nothing (libxml2 included) reads such a file back.
bool DeclarationReadsBack(const xmlChar* bytes, int size) {
  const std::string_view start(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size < 5 ? size : 5));
  // The UTF-16 patterns contain zero bytes, hence the explicit lengths; a plain literal would stop
  // after "<" or be empty.
  return start.starts_with("<?xml") || start.starts_with("\xEF\xBB\xBF") || start.starts_with("\xFF\xFE") ||
         start.starts_with("\xFE\xFF") || start.starts_with(std::string_view("<\0?\0", 4)) ||
         start.starts_with(std::string_view("\0<\0?", 4));
}

}  // namespace

HRESULT XmlDocument::save(const std::filesystem::path& path) const {
  StartLibxml();
  xmlChar* memory = nullptr;
  int size = 0;
  // Without a declared encoding the file is written as UTF-8.
  const char* encoding = doc_->encoding ? reinterpret_cast<const char*>(doc_->encoding) : "UTF-8";
  xmlDocDumpMemoryEnc(doc_, &memory, &size, encoding);
  if (memory && !DeclarationReadsBack(memory, size)) {
    // Kept in the declared encoding, the file could never be loaded again:
    // it is written as UTF-8 instead.
    xmlFree(memory);
    memory = nullptr;
    xmlDocDumpMemoryEnc(doc_, &memory, &size, "UTF-8");
  }
  XmlCharsPtr owned(memory);
  // Nothing could be produced, for example for an encoding libxml2 does not know. The file has not
  // been touched yet, because the whole text is built in memory first.
  if (!memory) return E_FAIL;
  if (!WriteWholeFile(path, std::string_view(reinterpret_cast<const char*>(memory), static_cast<std::size_t>(size))))
    return HResultFromWin32(LastError());
  return S_OK;
}

HRESULT XmlDocument::get_documentElement(XmlNode** root) const {
  if (!root) return E_POINTER;
  *root = nullptr;
  // A document just created has no root yet and answers S_FALSE.
  return HandOut(xmlDocGetRootElement(doc_), root);
}

HRESULT XmlDocument::createElement(const char16_t* name, XmlNode** element) {
  if (!element) return E_POINTER;
  *element = nullptr;
  const std::optional<std::string> utf8 = Utf8Of(name);
  if (!utf8) return E_INVALIDARG;
  // Returns 0 for a valid name; "1a" or "a b" is refused. A colon is allowed, and "p:a" is then
  // stored whole as the name, with no namespace attached.
  if (xmlValidateName(XmlChars(*utf8), 0) != 0) return E_FAIL;
  xmlNode* node = xmlNewDocNode(doc_, nullptr, XmlChars(*utf8), nullptr);
  if (!node) return E_OUTOFMEMORY;
  // A new element has no parent yet, so detached_ owns it until appendChild revives it; one that
  // is never placed is freed with the document.
  Retire(node);
  return HandOut(node, element);
}

HRESULT XmlDocument::createAttribute(const char16_t* name, XmlNode** attribute) {
  if (!attribute) return E_POINTER;
  *attribute = nullptr;
  const std::optional<std::string> utf8 = Utf8Of(name);
  if (!utf8) return E_INVALIDARG;
  if (xmlValidateName(XmlChars(*utf8), 0) != 0) return E_FAIL;
  xmlAttr* attr = xmlNewDocProp(doc_, XmlChars(*utf8), nullptr);
  if (!attr) return E_OUTOFMEMORY;
  auto* node = reinterpret_cast<xmlNode*>(attr);
  // As for elements: setAttributeNode takes it out of detached_ when it links it.
  Retire(node);
  return HandOut(node, attribute);
}

}  // namespace plat
