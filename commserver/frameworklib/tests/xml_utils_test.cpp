// The framework's DOM functions on the cache's file shapes: attributes read
// and changed, elements added and removed, list values cut into tokens, the
// string conversions; results checked with xmllint on the saved file.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commserver/frameworklib/XmlUtils.h"
#include "commserver/frameworklib/tests/FrameworkFixture.h"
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
using System::XML::CXmlUtils;

// Exercises the XML helpers on this small document, which is loaded afresh for each test. Changes
// are mostly read back by saving the document and putting an XPath question to xmllint, a separate
// program, so the answer does not rest on the DOM code under test. The calls that change what an
// expression selects share one rule: selecting nothing counts as success, while a null document, a
// malformed expression or an invalid name returns false. Further tests cover token splitting and
// COM string conversion, where the test frees what it receives.
constexpr char16_t kDeviceFile[] =
    u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    u"<object-list protocol-ver=\"0.1\">"
    u"<object ID=\"A1\" name=\"Sunset.jpg\"><media width=\"640\"/></object>"
    u"<object ID=\"B2\" name=\"Grüße.amr\"/>"
    u"</object-list>";

class XmlUtilsTest : public kvfrmkltest::FrameworkTest {
 protected:
  // The base class is set up first. A failed assertion here keeps the test body from running on a
  // document that did not load.
  void SetUp() override {
    FrameworkTest::SetUp();
    ASSERT_EQ(XmlDocument::Create(doc_.Put()), plat::S_OK);
    ASSERT_EQ(doc_->loadXML(kDeviceFile), plat::S_OK) << doc_->parseReason();
  }
  // The saved document as xmllint answers an expression on it.
  std::string XmllintOnSaved(const std::string& expression) {
    const fs::path file = dir_ / "device.dev";
    EXPECT_EQ(doc_->save(file), plat::S_OK);
    phonesimtest::ChildProcess child({"/usr/bin/xmllint", "--xpath", expression, file.string()}, {}, false);
    std::string out = child.ReadAll(30000);
    (void)child.Wait(10000);
    // xmllint ends its answer with a line break; one is cut so that answers compare as plain text.
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  // The status is dropped on purpose: an empty pointer already tells that nothing was selected.
  XmlPtr<XmlNode> Select(const char16_t* xpath) {
    XmlPtr<XmlNode> node;
    (void)doc_->selectSingleNode(xpath, node.Put());
    return node;
  }

  XmlPtr<XmlDocument> doc_;
  nuvtest::TempDir dir_{"xmlutils"};
};

TEST_F(XmlUtilsTest, TheExportedLimits) {
  EXPECT_EQ(System::XML::MAX_TAG_LEN, 255u);
  EXPECT_EQ(System::XML::MAX_TAG_VALUE, 500u);
}

TEST_F(XmlUtilsTest, GetAttributeGivesUtf8AndTrueForAMissingOne) {
  struct GetAttributeCase {
    const char16_t* node;
    const char* name;
    bool result;
    const char* value;
  };
  const GetAttributeCase cases[] = {
      {u"//object[2]", "name", true, "Grüße.amr"},
      {u"//object[1]", "ID", true, "A1"},
      {u"//object[1]", "missing", true, ""},
      {u"//object[1]", nullptr, false, ""},
      {u"/", "name", true, ""},  // the document has no attributes
  };
  for (const GetAttributeCase& c : cases) {
    // The old text proves that the value is cleared even when the call returns false. A missing
    // attribute is no error and gives true with an empty value; a null name or node gives false.
    std::string value = "stale";
    XmlPtr<XmlNode> node = Select(c.node);
    ASSERT_TRUE(node);
    EXPECT_EQ(CXmlUtils::GetAttribute(node.Get(), c.name, value), c.result) << plat::WideToUtf8(c.node);
    EXPECT_EQ(value, c.value);
  }
  std::string value = "stale";
  EXPECT_FALSE(CXmlUtils::GetAttribute(nullptr, "name", value));
  EXPECT_EQ(value, "");
}

TEST_F(XmlUtilsTest, ChangeAttributeValueSetsOrCreatesAndToleratesAnEmptySelection) {
  const std::string a1 = "//object[ @ID = " + plat::XPathLiteral("A1") + " ]";
  EXPECT_TRUE(CXmlUtils::ChangeAttributeValue(doc_.Get(), a1.c_str(), "name", "Morning <sun> & \"sea\".jpg"));
  // The media element has no height yet, so the attribute is created.
  EXPECT_TRUE(CXmlUtils::ChangeAttributeValue(doc_.Get(), (a1 + "/media").c_str(), "height", "480"));
  EXPECT_TRUE(CXmlUtils::ChangeAttributeValue(doc_.Get(), "//object[ @ID = \"none\" ]", "name", "x"));
  // The unclosed bracket makes the expression invalid, unlike the line above, which is valid but
  // matches nothing.
  EXPECT_FALSE(CXmlUtils::ChangeAttributeValue(doc_.Get(), "//object[", "name", "x"));
  EXPECT_FALSE(CXmlUtils::ChangeAttributeValue(nullptr, a1.c_str(), "name", "x"));
  EXPECT_FALSE(CXmlUtils::ChangeAttributeValue(doc_.Get(), a1.c_str(), "bad name", "x"));
  // The markup characters come back as they were given, so saving escaped them and the file stayed
  // well formed.
  EXPECT_EQ(XmllintOnSaved("string(//object[@ID='A1']/@name)"), "Morning <sun> & \"sea\".jpg");
  EXPECT_EQ(XmllintOnSaved("string(//object[@ID='A1']/media/@height)"), "480");
  // Still one name for each of the two objects: the calls that failed or matched nothing added
  // none.
  EXPECT_EQ(XmllintOnSaved("count(//@name)"), "2");
}

// An identifier from a phone that tries to widen the selection only ever
// selects the object with that very identifier.
TEST_F(XmlUtilsTest, AQuotedOutsideIdentifierCannotWidenTheSelection) {
  // Simply put between double quotes, this value would turn the condition into @ID = "" or @ID !=
  // "", which is true for both objects. XPathLiteral keeps it a single string to compare with.
  const std::string hostile = "\" or @ID != \"";
  const std::string path = "//object[ @ID = " + plat::XPathLiteral(hostile) + " ]";
  EXPECT_FALSE(CXmlUtils::IsElementExist(doc_.Get(), path.c_str()));
  // True because an empty selection is no error; the count of 0 below shows that no object was
  // touched.
  EXPECT_TRUE(CXmlUtils::ChangeAttributeValue(doc_.Get(), path.c_str(), "name", "changed"));
  EXPECT_EQ(XmllintOnSaved("count(//object[@name='changed'])"), "0");
}

TEST_F(XmlUtilsTest, AddNewElementAppendsTheNamedBytesAsTheLastChild) {
  // The last argument is the number of name bytes to use, so 9 cuts the text to "thumbnail" and
  // the name needs no terminator there.
  EXPECT_TRUE(CXmlUtils::AddNewElement(doc_.Get(), "//object[ @ID = \"A1\" ]", "thumbnailXYZ", 9));
  EXPECT_TRUE(CXmlUtils::AddNewElement(doc_.Get(), "/object-list", "empty", 5));
  EXPECT_TRUE(CXmlUtils::AddNewElement(doc_.Get(), "//nothing", "x", 1));
  // An XML name cannot begin with a digit.
  EXPECT_FALSE(CXmlUtils::AddNewElement(doc_.Get(), "/object-list", "1x", 2));
  EXPECT_FALSE(CXmlUtils::AddNewElement(doc_.Get(), "/object-list", nullptr, 0));
  EXPECT_FALSE(CXmlUtils::AddNewElement(doc_.Get(), "][", "x", 1));
  EXPECT_EQ(XmllintOnSaved("name(//object[@ID='A1']/*[last()])"), "thumbnail");
  EXPECT_EQ(XmllintOnSaved("name(/object-list/*[last()])"), "empty");
  EXPECT_EQ(XmllintOnSaved("count(//x)"), "0");
}

TEST_F(XmlUtilsTest, CreateAttributeReplacesOneOfTheSameName) {
  XmlPtr<XmlNode> node = Select(u"//object[2]");
  EXPECT_TRUE(CXmlUtils::CreateAttribute(doc_.Get(), node.Get(), "name", "new.amr"));
  EXPECT_TRUE(CXmlUtils::CreateAttribute(doc_.Get(), node.Get(), "size", "2048"));
  EXPECT_FALSE(CXmlUtils::CreateAttribute(doc_.Get(), nullptr, "size", "1"));
  EXPECT_FALSE(CXmlUtils::CreateAttribute(nullptr, node.Get(), "size", "1"));
  // ID, the replaced name and the new size make three; a name added beside the old one would make
  // four.
  EXPECT_EQ(XmllintOnSaved("count(//object[2]/@*)"), "3");
  EXPECT_EQ(XmllintOnSaved("string(//object[2]/@name)"), "new.amr");
}

TEST_F(XmlUtilsTest, RemoveNodeRemovesWhatTheExpressionSelects) {
  EXPECT_TRUE(CXmlUtils::IsElementExist(doc_.Get(), "//object[ @ID = \"B2\" ]"));
  EXPECT_TRUE(CXmlUtils::RemoveNode(doc_.Get(), "//object[ @ID = \"B2\" ]"));
  EXPECT_FALSE(CXmlUtils::IsElementExist(doc_.Get(), "//object[ @ID = \"B2\" ]"));
  EXPECT_TRUE(CXmlUtils::RemoveNode(doc_.Get(), "//object[ @ID = \"B2\" ]")) << "nothing selected";
  EXPECT_FALSE(CXmlUtils::RemoveNode(doc_.Get(), "//object/@ID")) << "an attribute has no parent";
  EXPECT_FALSE(CXmlUtils::RemoveNode(doc_.Get(), "/")) << "the document has no parent";
  EXPECT_EQ(XmllintOnSaved("count(//object)"), "1");
  // Without its root element the document is no longer well-formed XML, so xmllint is asked before
  // this step and the DOM after it.
  EXPECT_TRUE(CXmlUtils::RemoveNode(doc_.Get(), "/object-list"));
  EXPECT_FALSE(CXmlUtils::IsElementExist(doc_.Get(), "/*"));
  EXPECT_FALSE(CXmlUtils::IsElementExist(nullptr, "/*"));
}

TEST_F(XmlUtilsTest, TokenizeCutsAtTheSeparatorAndDropsEmptyPieces) {
  struct TokenizeCase {
    const char* text;
    char separator;
    bool result;
    std::vector<std::string> tokens;
  };
  // Empty pieces are dropped: ";;Pictures;Sounds;;Videos" gives three tokens. A lone separator
  // succeeds with none, while empty or null text returns false.
  const TokenizeCase cases[] = {
      {"a;;b;", ';', true, {"a", "b"}},
      {";", ';', true, {}},
      {"", ';', false, {}},
      {nullptr, ';', false, {}},
      {"one", ';', true, {"one"}},
      {";;Pictures;Sounds;;Videos", ';', true, {"Pictures", "Sounds", "Videos"}},
      {"a,b;c", ',', true, {"a", "b;c"}},
  };
  for (const TokenizeCase& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(null)");
    // Both outputs start with junk, so every case proves that they are set, failures included;
    // otherwise the delete[] below would get a wild pointer.
    std::string* tokens = reinterpret_cast<std::string*>(1);
    unsigned count = 99;
    EXPECT_EQ(CXmlUtils::Tokenize(c.text, c.separator, &tokens, &count), c.result);
    // An assertion that ends the test, because the loop indexes both arrays up to this count.
    ASSERT_EQ(count, c.tokens.size());
    for (unsigned i = 0; i < count; ++i) EXPECT_EQ(tokens[i], c.tokens[i]);
    if (count == 0) EXPECT_EQ(tokens, nullptr);
    delete[] tokens;
  }
}

TEST_F(XmlUtilsTest, StringConversions) {
  plat::BSTR text = nullptr;
  CXmlUtils::ConvertUTF8toBSTR("Grüße €", text);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::u16string(text, plat::SysStringLen(text)), u"Grüße €");
  std::string back = "stale";
  CXmlUtils::ConvertBSTRtoUTF8(text, back);
  EXPECT_EQ(back, "Grüße €");
  EXPECT_TRUE(CXmlUtils::CmpBSTRwithSTR(text, "Grüße €"));
  EXPECT_FALSE(CXmlUtils::CmpBSTRwithSTR(text, "Gruesse"));
  // A null COM string does not match even the empty text.
  EXPECT_FALSE(CXmlUtils::CmpBSTRwithSTR(nullptr, ""));

  char16_t buffer[8];
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  // The size is in bytes, not characters: 10 bytes hold five units, so the text is cut to four
  // letters and a terminator.
  CXmlUtils::ConvertBSTRtoTCHAR(text, buffer, 10);
  EXPECT_EQ(std::u16string(buffer, 5), std::u16string(u"Grüß") + u'\0');
  EXPECT_EQ(buffer[5], u'#') << "nothing past the 10 bytes";
  // A null source clears the whole stated size, here 16 bytes or all eight units.
  CXmlUtils::ConvertBSTRtoTCHAR(nullptr, buffer, 16);
  EXPECT_EQ(std::u16string(buffer, 8), std::u16string(8, u'\0'));
  plat::SysFreeString(text);

  // Empty text gives a real string of length 0 rather than null, so it has to be freed as well.
  CXmlUtils::ConvertUTF8toBSTR("", text);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(plat::SysStringLen(text), 0u);
  plat::SysFreeString(text);
  CXmlUtils::ConvertBSTRtoUTF8(nullptr, back);
  EXPECT_EQ(back, "");
}

}  // namespace
