// The XML DOM: documents written by Python's xml.etree, selections checked
// against xmllint --xpath on the same files, hostile documents refused
// without reading anything outside them, tree changes, saving, and the
// XPath literal for outside values.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/Bstr.h"
#include "platform/text/Unicode.h"
#include "platform/xml/XPathLiteral.h"
#include "platform/xml/XmlDom.h"
#include "testing/TempDir.h"
#include "testing/tests/ChildProcess.h"

namespace {

namespace fs = std::filesystem;
using plat::XmlDocument;
using plat::XmlNode;
using plat::XmlPtr;

std::string DomText(plat::BSTR text) {
  std::string utf8 = plat::WideToUtf8(std::u16string(text ? text : u"", plat::SysStringLen(text)));
  plat::SysFreeString(text);
  return utf8;
}

std::string NodeTextOf(XmlNode* node) {
  plat::BSTR text = nullptr;
  EXPECT_EQ(node->get_text(&text), plat::S_OK);
  return DomText(text);
}

std::string NodeXmlOf(XmlNode* node) {
  plat::BSTR text = nullptr;
  EXPECT_EQ(node->get_xml(&text), plat::S_OK);
  return DomText(text);
}

// Runs a program to its end; its standard output.
std::string RunXmlTool(const std::vector<std::string>& argv, int* exitCode = nullptr) {
  phonesimtest::ChildProcess child(argv, {}, false);
  EXPECT_TRUE(child.Started());
  std::string out = child.ReadAll(30000);
  const std::optional<int> code = child.Wait(10000);
  if (exitCode) *exitCode = code.value_or(-1);
  return out;
}

// xmllint --xpath's answer for an expression on a file, without the line end
// it adds.
std::string XmllintXPath(const std::string& expression, const fs::path& file) {
  std::string out = RunXmlTool({"/usr/bin/xmllint", "--xpath", expression, file.string()});
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

class XmlDomTest : public ::testing::Test {
 protected:
  XmlPtr<XmlDocument> NewDocument() {
    XmlPtr<XmlDocument> doc;
    EXPECT_EQ(XmlDocument::Create(doc.Put()), plat::S_OK);
    return doc;
  }
  XmlPtr<XmlDocument> LoadFile(const fs::path& path) {
    XmlPtr<XmlDocument> doc = NewDocument();
    EXPECT_EQ(doc->load(path), plat::S_OK) << doc->parseReason();
    return doc;
  }
  XmlPtr<XmlDocument> LoadText(const std::u16string& text) {
    XmlPtr<XmlDocument> doc = NewDocument();
    EXPECT_EQ(doc->loadXML(text.c_str()), plat::S_OK) << doc->parseReason();
    return doc;
  }
  fs::path WriteFile(const std::string& name, const std::string& bytes) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // A file written by Python's ElementTree from a program of ours.
  fs::path WriteWithPython(const std::string& name, const std::string& program, const std::string& encoding) {
    const fs::path script = WriteFile(name + ".py", program);
    const fs::path path = dir_ / name;
    int code = -1;
    const std::string out = RunXmlTool({"/usr/bin/python3", script.string(), path.string(), encoding}, &code);
    EXPECT_EQ(code, 0) << out;
    return path;
  }

  nuvtest::TempDir dir_{"xmldom"};
};

// The cache's own shapes, written by ElementTree (in UTF-8 and in UTF-16),
// and what our selections give beside xmllint's on the same file.
const char kCacheFilePy[] = R"PY(
import sys
import xml.etree.ElementTree as ET
root = ET.Element('object-list', {'protocol-ver': '0.1'})
for i, (ident, name) in enumerate([('A1', 'Sunset.jpg'), ('B"2', "it's <mine> & yours"), ('C3', 'Grüße €')]):
    o = ET.SubElement(root, 'object', {'ID': ident, 'name': name, 'size': str(1000 + i)})
    ET.SubElement(o, 'media', {'width': str(100 * (i + 1))}).text = 'w%d' % i
ET.SubElement(root, 'empty')
ET.ElementTree(root).write(sys.argv[1], encoding=sys.argv[2], xml_declaration=True)
)PY";

struct XPathOracleCase {
  const char* xpath;
};

TEST_F(XmlDomTest, SelectionsAgreeWithXmllintOnFilesWrittenByPython) {
  const XPathOracleCase cases[] = {
      {"/object-list"},
      {"//object[ @ID = \"A1\" ]"},
      {"//object[ @ID = 'B\"2' ]/@name"},
      {"//object[ @ID = \"C3\" ]/media"},
      {"//object[3]/@name"},
      {"//object[@size > 1000]"},
      {"//media[@width = 200]/text()"},
      {"/object-list/@protocol-ver"},
      {"//object[ @ID = \"missing\" ]"},
      {"//empty"},
      {"//object[last()]/media/@width"},
      {"//*[starts-with(@name, 'Gr')]"},
  };
  for (const char* encoding : {"utf-8", "utf-16"}) {
    SCOPED_TRACE(encoding);
    const fs::path file = WriteWithPython(std::string("cache-") + encoding + ".xml", kCacheFilePy, encoding);
    XmlPtr<XmlDocument> doc = LoadFile(file);
    for (const XPathOracleCase& c : cases) {
      SCOPED_TRACE(c.xpath);
      const std::u16string xpath = plat::Utf8ToWide(c.xpath);
      std::vector<XmlPtr<XmlNode>> all;
      ASSERT_TRUE(plat::Succeeded(doc->selectNodes(xpath.c_str(), &all)));
      const std::string count =
          XmllintXPath(std::string("count(") + c.xpath + ")", file);
      EXPECT_EQ(std::to_string(all.size()), count);
      XmlPtr<XmlNode> first;
      const plat::HRESULT hr = doc->selectSingleNode(xpath.c_str(), first.Put());
      if (all.empty()) {
        EXPECT_EQ(hr, plat::S_FALSE);
        EXPECT_FALSE(first);
        continue;
      }
      ASSERT_EQ(hr, plat::S_OK);
      EXPECT_EQ(first.Get(), all.front().Get()) << "one object per node";
      std::string expected =
          XmllintXPath(std::string("string((") + c.xpath + ")[1])", file);
      EXPECT_EQ(NodeTextOf(first.Get()), expected);
    }
  }
}

TEST_F(XmlDomTest, BadExpressionsAndNonNodeResultsAreInvalidArguments) {
  XmlPtr<XmlDocument> doc = LoadText(u"<a><b/></a>");
  const char16_t* cases[] = {u"//b[", u"count(//b)", u"'text'", u"", u"//b]", u"\xD800//b"};
  for (const char16_t* xpath : cases) {
    XmlPtr<XmlNode> found;
    EXPECT_EQ(doc->selectSingleNode(xpath, found.Put()), plat::E_INVALIDARG) << plat::WideToUtf8(xpath);
    EXPECT_FALSE(found);
  }
  XmlPtr<XmlNode> found;
  EXPECT_EQ(doc->selectSingleNode(nullptr, found.Put()), plat::E_INVALIDARG);
  EXPECT_EQ(doc->selectSingleNode(u"//b", nullptr), plat::E_POINTER);
}

// Documents meant to read files, reach the network or exhaust memory: each
// load fails with a reason, reads nothing from outside and leaves the
// document as it was.
struct HostileXmlCase {
  const char* label;
  std::string text;
};

std::string DeeplyNested(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "<d>";
  for (int i = 0; i < depth; ++i) text += "</d>";
  return text;
}

TEST_F(XmlDomTest, HostileDocumentsAreRefusedAndReadNothingOutside) {
  const fs::path secret = WriteFile("secret.txt", "TOP-SECRET-CONTENT");
  const std::string secretUrl = "file://" + secret.string();
  const std::string laughs =
      "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">"
      "<!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
      "<!ENTITY lol2 \"&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;\">"
      "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">"
      "<!ENTITY lol4 \"&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;\">"
      "<!ENTITY lol5 \"&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;\">"
      "<!ENTITY lol6 \"&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;\">"
      "<!ENTITY lol7 \"&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;\">"
      "<!ENTITY lol8 \"&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;\">"
      "<!ENTITY lol9 \"&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;\">"
      "]><lolz a=\"&lol9;\">&lol9;</lolz>";
  const HostileXmlCase cases[] = {
      {"billion laughs", laughs},
      {"external entity", "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e SYSTEM \"" + secretUrl + "\">]><x>&e;</x>"},
      {"external entity in an attribute default",
       "<!DOCTYPE x [<!ENTITY e SYSTEM \"" + secretUrl + "\"><!ATTLIST x a CDATA \"&e;\">]><x/>"},
      {"parameter entity", "<!DOCTYPE x [<!ENTITY % p SYSTEM \"" + secretUrl + "\"> %p;]><x/>"},
      {"external document type on the network", "<!DOCTYPE x SYSTEM \"http://192.0.2.1/x.dtd\"><x/>"},
      {"external document type in a file", "<!DOCTYPE x SYSTEM \"" + secretUrl + "\"><x/>"},
      {"deep nesting", DeeplyNested(100000)},
      {"not closed", "<a><b></a>"},
      {"empty", ""},
      {"two document elements", "<a/><b/>"},
      {"invalid UTF-8", "<a>\xC0\x8D</a>"},
      {"undeclared entity", "<a>&nope;</a>"},
  };
  for (const HostileXmlCase& c : cases) {
    SCOPED_TRACE(c.label);
    XmlPtr<XmlDocument> doc = NewDocument();
    ASSERT_EQ(doc->loadXML(u"<kept a=\"1\"/>"), plat::S_OK);
    const fs::path file = WriteFile("hostile.xml", c.text);
    EXPECT_EQ(doc->load(file), plat::S_FALSE);
    EXPECT_FALSE(doc->parseReason().empty());
    EXPECT_EQ(doc->loadBytes(c.text), plat::S_FALSE);
    XmlPtr<XmlNode> root;
    ASSERT_EQ(doc->get_documentElement(root.Put()), plat::S_OK);
    EXPECT_EQ(NodeXmlOf(root.Get()), "<kept a=\"1\"/>") << "what was loaded before stays";
    EXPECT_EQ(NodeXmlOf(doc.Get()).find("TOP-SECRET"), std::string::npos);
    // Keeping what a damaged file holds reads nothing outside either.
    (void)doc->loadSalvaging(file);
    EXPECT_EQ(NodeXmlOf(doc.Get()).find("TOP-SECRET"), std::string::npos);
  }
}

// A file cut short keeps the elements before the cut; one with nothing
// left, or with a document type, is refused and the content stays.
TEST_F(XmlDomTest, SalvagingKeepsWhatCameBeforeTheDamage) {
  struct SalvageCase {
    const char* label;
    std::string text;
    const char* kept;  // the document element's XML; null: refused
  };
  const SalvageCase cases[] = {
      // The element the cut went through stays, unfinished: its reader
      // tells whether it is whole.
      {"cut inside an attribute", "<list v=\"1\"><a n=\"1\"/><a n=\"2\">t</a><a n=\"",
       "<list v=\"1\"><a n=\"1\"/><a n=\"2\">t</a><a n=\"\"/></list>"},
      {"cut after an end tag", "<?xml version=\"1.0\"?>\r\n<list><a/>", "<list><a/></list>"},
      {"whole", "<list><a/></list>", "<list><a/></list>"},
      {"empty", "", nullptr},
      {"not xml", "\x89PNG\r\n\x1a\n", nullptr},
      {"a document type", "<!DOCTYPE list [<!ENTITY e \"x\">]><list>&e;", nullptr},
  };
  for (const SalvageCase& c : cases) {
    SCOPED_TRACE(c.label);
    XmlPtr<XmlDocument> doc = NewDocument();
    ASSERT_EQ(doc->loadXML(u"<kept/>"), plat::S_OK);
    const fs::path file = WriteFile("damaged.xml", c.text);
    EXPECT_EQ(doc->loadSalvaging(file), c.kept ? plat::S_OK : plat::S_FALSE);
    XmlPtr<XmlNode> root;
    ASSERT_EQ(doc->get_documentElement(root.Put()), plat::S_OK);
    EXPECT_EQ(NodeXmlOf(root.Get()), c.kept ? c.kept : "<kept/>");
  }
}

// An XInclude element is an element like any other: nothing is included.
TEST_F(XmlDomTest, XIncludeElementsAreNotFollowed) {
  const fs::path secret = WriteFile("included.xml", "<secret>TOP-SECRET-CONTENT</secret>");
  XmlPtr<XmlDocument> doc = NewDocument();
  const std::string text = "<a xmlns:xi=\"http://www.w3.org/2001/XInclude\"><xi:include href=\"" + secret.string() +
                           "\"/></a>";
  ASSERT_EQ(doc->loadBytes(text), plat::S_OK);
  EXPECT_EQ(NodeXmlOf(doc.Get()).find("TOP-SECRET"), std::string::npos);
}

TEST_F(XmlDomTest, ElementsAndAttributesAreCreatedChangedMovedAndRemoved) {
  XmlPtr<XmlDocument> doc = LoadText(u"<root><a/><b/></root>");
  XmlPtr<XmlNode> root;
  ASSERT_EQ(doc->get_documentElement(root.Put()), plat::S_OK);
  XmlPtr<XmlNode> item;
  ASSERT_EQ(doc->createElement(u"item", item.Put()), plat::S_OK);
  XmlPtr<XmlNode> parent;
  EXPECT_EQ(item->get_parentNode(parent.Put()), plat::S_FALSE);
  XmlPtr<XmlNode> attr;
  ASSERT_EQ(doc->createAttribute(u"v", attr.Put()), plat::S_OK);
  ASSERT_EQ(attr->put_text(u"1 < 2 & \"q\""), plat::S_OK);
  ASSERT_EQ(item->setAttributeNode(attr.Get(), nullptr), plat::S_OK);
  ASSERT_EQ(root->appendChild(item.Get(), nullptr), plat::S_OK);
  EXPECT_EQ(NodeXmlOf(root.Get()), "<root><a/><b/><item v=\"1 &lt; 2 &amp; &quot;q&quot;\"/></root>");

  // The same attribute name again replaces the old one, which stays usable.
  XmlPtr<XmlNode> second;
  ASSERT_EQ(doc->createAttribute(u"v", second.Put()), plat::S_OK);
  ASSERT_EQ(second->put_text(u"two"), plat::S_OK);
  XmlPtr<XmlNode> replaced;
  ASSERT_EQ(item->setAttributeNode(second.Get(), replaced.Put()), plat::S_OK);
  EXPECT_EQ(replaced.Get(), attr.Get());
  EXPECT_EQ(NodeTextOf(attr.Get()), "1 < 2 & \"q\"");
  EXPECT_EQ(NodeXmlOf(item.Get()), "<item v=\"two\"/>");

  // Moving a node that is in the tree; a removed node lives on and can come back.
  XmlPtr<XmlNode> a;
  ASSERT_EQ(doc->selectSingleNode(u"/root/a", a.Put()), plat::S_OK);
  ASSERT_EQ(root->appendChild(a.Get(), nullptr), plat::S_OK);
  EXPECT_EQ(NodeXmlOf(root.Get()), "<root><b/><item v=\"two\"/><a/></root>");
  ASSERT_EQ(root->removeChild(item.Get(), nullptr), plat::S_OK);
  EXPECT_EQ(NodeXmlOf(root.Get()), "<root><b/><a/></root>");
  EXPECT_EQ(NodeXmlOf(item.Get()), "<item v=\"two\"/>");
  ASSERT_EQ(a->appendChild(item.Get(), nullptr), plat::S_OK);
  EXPECT_EQ(NodeXmlOf(root.Get()), "<root><b/><a><item v=\"two\"/></a></root>");
  EXPECT_EQ(item->removeAttribute(u"v"), plat::S_OK);
  EXPECT_EQ(item->removeAttribute(u"v"), plat::S_FALSE);

  // Text put into an element replaces its children, markup stays text.
  ASSERT_EQ(a->put_text(u"<b>not markup</b>"), plat::S_OK);
  EXPECT_EQ(NodeXmlOf(a.Get()), "<a>&lt;b&gt;not markup&lt;/b&gt;</a>");
  EXPECT_EQ(NodeXmlOf(item.Get()), "<item/>") << "a node cut away by the text is still usable";
}

TEST_F(XmlDomTest, NodesThatCannotGoThereAreRefused) {
  XmlPtr<XmlDocument> doc = LoadText(u"<root><a><b/></a></root>");
  XmlPtr<XmlDocument> other = LoadText(u"<other/>");
  XmlPtr<XmlNode> root, a, b, foreign, attr, text;
  ASSERT_EQ(doc->get_documentElement(root.Put()), plat::S_OK);
  ASSERT_EQ(doc->selectSingleNode(u"//a", a.Put()), plat::S_OK);
  ASSERT_EQ(doc->selectSingleNode(u"//b", b.Put()), plat::S_OK);
  ASSERT_EQ(other->get_documentElement(foreign.Put()), plat::S_OK);
  ASSERT_EQ(doc->createAttribute(u"x", attr.Put()), plat::S_OK);
  struct Refusal {
    const char* label;
    XmlNode* parent;
    XmlNode* child;
  };
  const Refusal refusals[] = {
      {"into itself", a.Get(), a.Get()},
      {"into its own descendant", a.Get(), root.Get()},
      {"a node of another document", b.Get(), foreign.Get()},
      {"an attribute as a child", b.Get(), attr.Get()},
      {"the document as a child", b.Get(), doc.Get()},
      {"a null child", b.Get(), nullptr},
  };
  for (const Refusal& r : refusals) EXPECT_EQ(r.parent->appendChild(r.child, nullptr), plat::E_INVALIDARG) << r.label;
  XmlPtr<XmlNode> extra;
  ASSERT_EQ(doc->createElement(u"second", extra.Put()), plat::S_OK);
  EXPECT_EQ(doc->appendChild(extra.Get(), nullptr), plat::E_INVALIDARG) << "one document element";
  EXPECT_EQ(doc->createElement(u"bad name", extra.Put()), plat::E_FAIL);
  EXPECT_EQ(doc->createElement(u"1st", extra.Put()), plat::E_FAIL);
  EXPECT_EQ(root->removeChild(b.Get(), nullptr), plat::E_INVALIDARG) << "not a child of root";
  EXPECT_EQ(NodeXmlOf(root.Get()), "<root><a><b/></a></root>");
}

TEST_F(XmlDomTest, RemovingTheDocumentElementEmptiesTheDocument) {
  XmlPtr<XmlDocument> doc = LoadText(u"<root><a/></root>");
  XmlPtr<XmlNode> root;
  ASSERT_EQ(doc->get_documentElement(root.Put()), plat::S_OK);
  ASSERT_EQ(doc->removeChild(root.Get(), nullptr), plat::S_OK);
  XmlPtr<XmlNode> none;
  EXPECT_EQ(doc->get_documentElement(none.Put()), plat::S_FALSE);
  EXPECT_EQ(doc->selectSingleNode(u"//a", none.Put()), plat::S_FALSE);
  ASSERT_EQ(doc->appendChild(root.Get(), nullptr), plat::S_OK);
  EXPECT_EQ(doc->selectSingleNode(u"//a", none.Put()), plat::S_OK);
}

// Nodes keep their document alive, and nodes of an earlier content stay
// usable after another load.
TEST_F(XmlDomTest, NodesOutliveTheirDocumentsPointerAndEarlierContent) {
  XmlPtr<XmlNode> kept;
  {
    XmlPtr<XmlDocument> doc = LoadText(u"<a><b x=\"1\"/></a>");
    ASSERT_EQ(doc->selectSingleNode(u"//b", kept.Put()), plat::S_OK);
    ASSERT_EQ(doc->loadXML(u"<new/>"), plat::S_OK);
    XmlPtr<XmlNode> none;
    EXPECT_EQ(doc->selectSingleNode(u"//b", none.Put()), plat::S_FALSE);
  }
  EXPECT_EQ(NodeXmlOf(kept.Get()), "<b x=\"1\"/>");
  XmlPtr<XmlNode> parent;
  ASSERT_EQ(kept->get_parentNode(parent.Put()), plat::S_OK);
  plat::BSTR name = nullptr;
  ASSERT_EQ(parent->get_nodeName(&name), plat::S_OK);
  EXPECT_EQ(DomText(name), "a");
}

// Saved files are read back by Python exactly; a save that cannot be done
// leaves the old file whole and no temporary behind.
TEST_F(XmlDomTest, SavedDocumentsReadBackInPythonAndFailedSavesKeepTheOldFile) {
  XmlPtr<XmlDocument> doc = LoadText(u"<root/>");
  XmlPtr<XmlNode> root;
  ASSERT_EQ(doc->get_documentElement(root.Put()), plat::S_OK);
  const std::u16string values[] = {u"plain", u"quote \" apostrophe ' amp & lt <", u"Grüße € 𝄞", u"tab\tand\nline"};
  for (std::size_t i = 0; i < std::size(values); ++i) {
    XmlPtr<XmlNode> e, attr;
    ASSERT_EQ(doc->createElement(u"e", e.Put()), plat::S_OK);
    ASSERT_EQ(doc->createAttribute(u"v", attr.Put()), plat::S_OK);
    ASSERT_EQ(attr->put_text(values[i].c_str()), plat::S_OK);
    ASSERT_EQ(e->setAttributeNode(attr.Get(), nullptr), plat::S_OK);
    ASSERT_EQ(e->put_text(values[i].c_str()), plat::S_OK);
    ASSERT_EQ(root->appendChild(e.Get(), nullptr), plat::S_OK);
  }
  const fs::path file = dir_ / "saved.xml";
  ASSERT_EQ(doc->save(file), plat::S_OK);
  const fs::path script = WriteFile("readback.py", R"PY(
import sys
import xml.etree.ElementTree as ET
for e in ET.parse(sys.argv[1]).getroot():
    print(repr(e.get('v')), repr(e.text))
)PY");
  std::string expected;
  for (const std::u16string& v : values) {
    const std::string program = "import sys; v = sys.argv[1]; print(repr(v), repr(v))";
    expected += RunXmlTool({"/usr/bin/python3", "-c", program, plat::WideToUtf8(v)});
  }
  EXPECT_EQ(RunXmlTool({"/usr/bin/python3", script.string(), file.string()}), expected);

  const std::string before = [&] {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }();
  EXPECT_TRUE(plat::Failed(doc->save(dir_ / "missing-folder" / "x.xml")));
  fs::create_directory(dir_ / "folder.xml");
  EXPECT_TRUE(plat::Failed(doc->save(dir_ / "folder.xml")));
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(dir_.path())) files += entry.path().extension() == ".tmp" ? 1 : 0;
  EXPECT_EQ(files, 0u);
  std::ifstream in(file, std::ios::binary);
  std::stringstream now;
  now << in.rdbuf();
  EXPECT_EQ(now.str(), before);
}

// A document keeps the encoding it declares when saved, unless the file
// could not be read back in it (UTF-7 writes its own declaration encoded):
// then it is saved as UTF-8. Python reads each saved file.
TEST_F(XmlDomTest, SavedFilesAlwaysReadBack) {
  struct SavedEncodingCase {
    const char* declared;
    const char* body;          // the bytes after the declaration, in that encoding
    const char* savedAs;       // the encoding the saved file declares
  };
  const SavedEncodingCase cases[] = {
      {"UTF-7", "<r v=\"Gr+APwA3w-e\"/>", "UTF-8"},
      {"ISO-8859-1", "<r v=\"Gr\xFC\xDF" "e\"/>", "ISO-8859-1"},
      {"UTF-8", "<r v=\"Gr\xC3\xBC\xC3\x9F" "e\"/>", "UTF-8"},
  };
  for (const auto& c : cases) {
    const std::string name = std::string("enc-") + c.declared + ".xml";
    const fs::path file = WriteFile(name, std::string("<?xml version=\"1.0\" encoding=\"") + c.declared + "\"?>" + c.body);
    XmlPtr<XmlDocument> doc = NewDocument();
    ASSERT_EQ(doc->load(file), plat::S_OK) << c.declared << ": " << doc->parseReason();
    const fs::path saved = dir_ / ("saved-" + name);
    ASSERT_EQ(doc->save(saved), plat::S_OK) << c.declared;
    XmlPtr<XmlDocument> again = NewDocument();
    ASSERT_EQ(again->load(saved), plat::S_OK) << c.declared << ": " << again->parseReason();
    int code = -1;
    const std::string read = RunXmlTool(
        {"/usr/bin/python3", "-c",
         "import sys, xml.etree.ElementTree as ET\n"
         "d = open(sys.argv[1], 'rb').read().split(b'?>')[0].decode('ascii')\n"
         "print(d.split('encoding=')[1].strip('\\'\"'), ET.parse(sys.argv[1]).getroot().get('v'))\n",
         saved.string()},
        &code);
    EXPECT_EQ(code, 0) << c.declared << ": " << read;
    EXPECT_EQ(read, std::string(c.savedAs) + " Gr\u00FC\u00DFe\n") << c.declared;
  }
}

// Broken bytes in a declared encoding fail the load with a reason and
// print nothing on the terminal, on any thread.
TEST_F(XmlDomTest, EncodingFailuresPrintNothing) {
  const fs::path bad = WriteFile("bad-bytes.xml", "<?xml version=\"1.0\" encoding=\"ISO-2022-JP\"?>\n<r v=\"\x87\x87\x87\x87\"/>");
  const fs::path captured = dir_ / "stderr.txt";
  std::fflush(stderr);
  const int saved = ::dup(2);
  const int into = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(saved, 0);
  ASSERT_GE(into, 0);
  ::dup2(into, 2);
  ::close(into);
  std::string reason;
  auto loadBad = [&] {
    XmlPtr<XmlDocument> doc = NewDocument();
    if (doc->load(bad) == plat::S_FALSE) reason = doc->parseReason();
  };
  loadBad();
  std::thread other(loadBad);
  other.join();
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  EXPECT_FALSE(reason.empty());
  std::ifstream in(captured, std::ios::binary);
  std::stringstream printed;
  printed << in.rdbuf();
  EXPECT_EQ(printed.str(), "");
}

// Outside values quoted as XPath literals select exactly the element that
// holds them, in our DOM and in xmllint.
TEST_F(XmlDomTest, XPathLiteralsSelectExactlyTheQuotedValue) {
  struct LiteralCase {
    std::string text;
    std::string literal;
  };
  const LiteralCase cases[] = {
      {"plain", "\"plain\""},
      {"", "\"\""},
      {"say \"hi\"", "'say \"hi\"'"},
      {"it's", "\"it's\""},
      {"\" ] | //* | \"", "'\" ] | //* | \"'"},
      {"both ' and \"", "concat(\"both ' and \",'\"')"},
      {"\"'\"", "concat('\"',\"'\",'\"')"},
      {"a\"b'c\"", "concat(\"a\",'\"',\"b'c\",'\"')"},
  };
  XmlPtr<XmlDocument> doc = LoadText(u"<r><decoy v=\"x\"/></r>");
  XmlPtr<XmlNode> root;
  ASSERT_EQ(doc->get_documentElement(root.Put()), plat::S_OK);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    XmlPtr<XmlNode> e, attr;
    ASSERT_EQ(doc->createElement(u"e", e.Put()), plat::S_OK);
    ASSERT_EQ(doc->createAttribute(u"v", attr.Put()), plat::S_OK);
    ASSERT_EQ(attr->put_text(plat::Utf8ToWide(cases[i].text).c_str()), plat::S_OK);
    ASSERT_EQ(e->setAttributeNode(attr.Get(), nullptr), plat::S_OK);
    ASSERT_EQ(e->put_text(plat::Utf8ToWide(std::to_string(i)).c_str()), plat::S_OK);
    ASSERT_EQ(root->appendChild(e.Get(), nullptr), plat::S_OK);
  }
  const fs::path file = dir_ / "literals.xml";
  ASSERT_EQ(doc->save(file), plat::S_OK);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].text);
    const std::string literal = plat::XPathLiteral(cases[i].text);
    EXPECT_EQ(literal, cases[i].literal);
    EXPECT_EQ(plat::WideToUtf8(plat::XPathLiteral(plat::Utf8ToWide(cases[i].text))), literal);
    const std::string xpath = "//*[@v = " + literal + "]";
    std::vector<XmlPtr<XmlNode>> found;
    ASSERT_EQ(doc->selectNodes(plat::Utf8ToWide(xpath).c_str(), &found), plat::S_OK);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(NodeTextOf(found[0].Get()), std::to_string(i));
    EXPECT_EQ(XmllintXPath("string(" + xpath + ")", file), std::to_string(i));
  }
}

}  // namespace
