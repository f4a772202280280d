// The description reader on well-formed skins and on every kind of mistake
// a hand-written or hostile skin holds.
#include "platform/skin/SkinDescription.h"

#include <gtest/gtest.h>

namespace {

// The text mixes what the reader must accept: a byte order mark, both line endings, both comment
// signs, numbers parted by blanks or commas, and kinds in upper case. The last section names its
// parent in lower case, so parents are matched without regard to case.
TEST(SkinDescription, SectionsButtonsAndPropertiesAsWritten) {
  const std::string text =
      "\xEF\xBB\xBF# a skin\r\n"
      "NUVSKIN 1\r\n"
      "[MainFrame]\n"
      "kind = frame\n"
      "color = #0A0b0C\n"
      "; another comment\n"
      "[WelcomeSkin2]\n"
      "kind = dialog\n"
      "size = 324 207\n"
      "background = back.jpg\n"
      "text-color = #FFFFFF\n"
      "[WelcomeSkin2/60100]\n"
      "kind = BUTTON\n"
      "rect = 1,2 , 30, 40\n"
      "image = b.png\n"
      "states = 2\n"
      "label = \"  Connect; now \\\"quoted\\\" \"\n"
      "DV.FUNCTION = 27\n"
      "dv.parameter = 1;RIGHT;BICON\n"
      "DV.ALPHA =\n"
      "[welcomeskin2/Close]\n"
      "kind = button\n";
  plat::SkinDescription d;
  plat::SkinError e;
  ASSERT_TRUE(plat::ParseSkinDescription(text, "skin.txt", d, e)) << e.Text();
  ASSERT_EQ(d.objects.size(), 4u);
  EXPECT_EQ(d.objects[0].kind, plat::kSkinKindFrame);
  EXPECT_EQ(d.objects[0].color, 0x0A0B0Cu);
  const auto& dialog = d.objects[1];
  EXPECT_EQ(dialog.kind, plat::kSkinKindDialog);
  EXPECT_EQ(dialog.width, 324);
  EXPECT_EQ(dialog.height, 207);
  // Children and parent are positions in d.objects, in the order of the text, and both directions
  // must agree: the dialog at 1 lists 2 and 3, and the button at 2 points back to 1.
  EXPECT_EQ(dialog.children, (std::vector<int>{2, 3}));
  const auto& button = d.objects[2];
  EXPECT_EQ(button.name, "60100");
  EXPECT_EQ(button.parent, 1);
  EXPECT_TRUE(button.rectSet);
  EXPECT_EQ(button.rect, (plat::SkinRect{1, 2, 30, 40}));
  EXPECT_EQ(button.states, 2);
  // Quotes keep the outer blanks, which an unquoted value would not show, and a semicolon inside a
  // value starts no comment. Only the escaped quotes are resolved.
  EXPECT_EQ(button.label, "  Connect; now \"quoted\" ");
  using Property = std::pair<std::string, std::string>;
  // DV keys keep their spelling and order, and their values stay unsplit text. A key with nothing
  // after the equals sign is kept with an empty value, not dropped.
  EXPECT_EQ(button.properties, (std::vector<Property>{{"DV.FUNCTION", "27"}, {"dv.parameter", "1;RIGHT;BICON"}, {"DV.ALPHA", ""}}));
  // A button without a rect line is valid, so code that uses rect must look at rectSet first.
  EXPECT_FALSE(d.objects[3].rectSet);
  ASSERT_EQ(d.pictures.size(), 2u);
  EXPECT_EQ(d.pictures[0].name, "back.jpg");
  EXPECT_EQ(d.pictures[1].name, "b.png");
  // The number of cells comes from "states = 2", which follows the image line in the text, so it
  // can't be settled when the image line is read.
  EXPECT_EQ(d.pictures[1].cells, 2);
}

// Lines count from 1, and 0 stands for a text in which no header was found. A mistake seen only
// once a section is over, such as a missing kind, is reported at the section's own line.
TEST(SkinDescription, MistakesNameTheirLine) {
  struct Case { const char* text; int line; const char* message; };
  // The message column is a part of the expected text, so wording around it may change. Some rows
  // depend on the order of checks: "../../etc" is split at a slash and fails for its missing
  // parent, while ".." alone is a bad name. "[a]" after "[A]" is a repeat, because case is
  // ignored.
  const Case cases[] = {
      {"", 0, "no \"NUVSKIN 1\" line"},
      {"# only a comment\n", 0, "no \"NUVSKIN 1\" line"},
      {"[Dialog]\nkind = dialog\n", 1, "expected \"NUVSKIN 1\""},
      {"NUVSKIN 2\n", 1, "unsupported skin version \"2\""},
      {"NUVSKIN 1\nkind = dialog\n", 2, "a key before the first section"},
      {"NUVSKIN 1\n[Dialog\n", 2, "missing ']'"},
      {"NUVSKIN 1\n[]\n", 2, "bad section name"},
      {"NUVSKIN 1\n[../../etc]\nkind = dialog\n", 2, "is not given before its child"},
      {"NUVSKIN 1\n[..]\nkind = dialog\n", 2, "bad section name"},
      {"NUVSKIN 1\n[abcdefghijabcdefghijabcdefghijabcdefghijabcdefghijX]\n", 2, "bad section name"},
      {"NUVSKIN 1\n[A]\nkind = dialog\n[a]\n", 4, "section a is already given on line 2"},
      {"NUVSKIN 1\n[A/1]\n", 2, "section A is not given before its child"},
      {"NUVSKIN 1\n[A]\nkind = dialog\n[A/123456789012345678901234567890]\n", 4, "bad object name"},
      {"NUVSKIN 1\n[A]\nkind = dialog\n[A/1]\nkind = button\n[A/1]\n", 6, "already given on line 4"},
      {"NUVSKIN 1\n[A]\nkind = buton\n", 3, "unknown kind \"buton\""},
      {"NUVSKIN 1\n[A]\nkind = button\n", 3, "must be inside a dialog section"},
      {"NUVSKIN 1\n[A]\nkind = frame\n[A/1]\nkind = button\n", 5, "dialog sections only"},
      {"NUVSKIN 1\n[A]\nkind = dialog\n[A/1]\nkind = dialog\n", 5, "must be a button"},
      {"NUVSKIN 1\n[A]\ncolor = #000000\n", 3, "\"kind\" must come first"},
      {"NUVSKIN 1\n[A]\n", 2, "section A has no kind"},
      {"NUVSKIN 1\n[A]\nkind = dialog\nkind = frame\n", 4, "key kind is already given on line 3"},
      {"NUVSKIN 1\n[A]\nkind = dialog\nno equals sign\n", 4, "expected \"key = value\""},
      {"NUVSKIN 1\n[A]\nkind = dialog\n = 3\n", 4, "missing key"},
      {"NUVSKIN 1\n[A]\nkind = dialog\nba d = 3\n", 4, "bad key"},
      {"NUVSKIN 1\n[A]\nkind = dialog\nwidth = 3\n", 4, "unknown key \"width\""},
      {"NUVSKIN 1\n[A]\nkind = dialog\ncolor = red\n", 4, "bad colour \"red\""},
      {"NUVSKIN 1\n[A]\nkind = dialog\ncolor = #12345G\n", 4, "bad colour"},
      {"NUVSKIN 1\n[A]\nkind = dialog\nsize = 10\n", 4, "bad size"},
      {"NUVSKIN 1\n[A]\nkind = dialog\nsize = 0, 10\n", 4, "leaves 1 to 4096"},
      {"NUVSKIN 1\n[A]\nkind = dialog\nsize = 99999999999, 10\n", 4, "bad size"},
      {"NUVSKIN 1\n[A]\nkind = dialog\nrect = 1, 2, 3, 4\n", 4, "key rect does not apply to a dialog"},
      {"NUVSKIN 1\n[A]\nkind = dialog\n[A/1]\nkind = button\nrect = 1, 2, 3\n", 6, "bad rect"},
      {"NUVSKIN 1\n[A]\nkind = dialog\n[A/1]\nkind = button\nrect = 1, 2, 3, 4, 5\n", 6, "bad rect"},
      {"NUVSKIN 1\n[A]\nkind = dialog\n[A/1]\nkind = button\nrect = 10, 2, 3, 4\n", 6, "is empty"},
      {"NUVSKIN 1\n[A]\nkind = dialog\n[A/1]\nkind = button\nrect = -1, 2, 3, 4\n", 6, "leaves 0 to 4096"},
      {"NUVSKIN 1\n[A]\nkind = dialog\n[A/1]\nkind = button\nrect = 1, 2, 5000, 4\n", 6, "leaves 0 to 4096"},
      {"NUVSKIN 1\n[A]\nkind = dialog\n[A/1]\nkind = button\nstates = 5\n", 6, "bad states"},
      {"NUVSKIN 1\n[A]\nkind = dialog\n[A/1]\nkind = button\nsize = 1, 1\n", 6, "does not apply to a button"},
      {"NUVSKIN 1\n[A]\nkind = dialog\nbackground = ../x.png\n", 4, "bad picture name"},
      {"NUVSKIN 1\n[A]\nkind = dialog\nbackground = /etc/x.png\n", 4, "bad picture name"},
      {"NUVSKIN 1\n[A]\nkind = dialog\nbackground = x.gif\n", 4, "bad picture name"},
      {"NUVSKIN 1\n[A]\nkind = dialog\nbackground = .png\n", 4, "bad picture name"},
      {"NUVSKIN 1\n[A]\nkind = dialog\nbackground = a\\b.png\n", 4, "bad picture name"},
      {"NUVSKIN 1\n[A]\nkind = dialog\nDV.X = \"open\n", 4, "missing closing quote"},
      {"NUVSKIN 1\n[A]\nkind = dialog\nDV.X = \"a\" b\n", 4, "unexpected text after the closing quote"},
      {"NUVSKIN 1\n[A]\nkind = dialog\nDV.X = \"a\\n\"\n", 4, "unknown escape"},
      {"NUVSKIN 1\n[A]\nkind = dialog\nDV.X = a\0b\n", 4, "NUL byte"},
  };
  for (const auto& c : cases) {
    std::string text(c.text);
    // Building a string from a C string stops at the NUL, which would leave the valid line "DV.X =
    // a" and no error. The explicit length of 38 takes in the NUL and the "b" after it, but not
    // the last line feed.
    if (std::string_view(c.message) == "NUL byte") text = std::string("NUVSKIN 1\n[A]\nkind = dialog\nDV.X = a\0b\n", 38);
    plat::SkinDescription d;
    plat::SkinError e;
    EXPECT_FALSE(plat::ParseSkinDescription(text, "x.smf", d, e)) << c.text;
    EXPECT_EQ(e.line, c.line) << c.text << " -> " << e.Text();
    EXPECT_NE(e.message.find(c.message), std::string::npos) << c.text << " -> " << e.Text();
    EXPECT_EQ(e.file, "x.smf");
    // A failed read must hand back no objects, even when valid sections came before the mistake.
    EXPECT_TRUE(d.objects.empty()) << c.text;
  }
}

TEST(SkinDescription, BoundsOfValuesSectionsAndProperties) {
  // Drops the description, as only the verdict and the error matter here. The error object is
  // shared by all calls below, so each failed read has to replace the message left by the one
  // before.
  auto parse = [](const std::string& text, plat::SkinError& e) {
    plat::SkinDescription d;
    return plat::ParseSkinDescription(text, "b.smf", d, e);
  };
  plat::SkinError e;
  const std::string head = "NUVSKIN 1\n[A]\nkind = dialog\n";
  // The limit itself is accepted: 255 bytes pass and 256 fail.
  EXPECT_TRUE(parse(head + "DV.P = " + std::string(255, 'x') + "\n", e)) << e.Text();
  EXPECT_FALSE(parse(head + "DV.P = " + std::string(256, 'x') + "\n", e));
  EXPECT_NE(e.message.find("longer than 255"), std::string::npos) << e.Text();

  std::string many = head;
  for (int i = 0; i < 65; ++i) many += "DV.P" + std::to_string(i) + " = 1\n";
  EXPECT_FALSE(parse(many, e));
  EXPECT_EQ(e.line, 4 + 64) << e.Text();

  std::string sections = "NUVSKIN 1\n";
  // One section over the limit of 512. The names differ because a repeated one would fail earlier
  // with another message.
  for (int i = 0; i < 513; ++i) sections += "[S" + std::to_string(i) + "]\nkind = dialog\n";
  EXPECT_FALSE(parse(sections, e));
  EXPECT_NE(e.message.find("more than 512 sections"), std::string::npos) << e.Text();

  // This value breaks the 255 limit as well, so the message shows that the length of the line is
  // checked before its value.
  EXPECT_FALSE(parse(head + "DV.P = " + std::string(5000, 'x') + "\n", e));
  EXPECT_NE(e.message.find("longer than 4096"), std::string::npos) << e.Text();
  // 300 KiB in a single line also breaks the line limit, so the size of the whole text has to be
  // checked before any line is read.
  EXPECT_FALSE(parse(std::string(300 * 1024, '#'), e));
  EXPECT_NE(e.message.find("larger than 256 KiB"), std::string::npos) << e.Text();
}

TEST(SkinDescription, PictureNamesAndTheirDoubleScaleForm) {
  struct Case { const char* name; bool ok; };
  const Case cases[] = {{"a.png", true}, {"A-b_c.1.JPG", true}, {"x.jpeg", true}, {"a@2x.png", true},
                        {"a.bmp", false}, {"png", false}, {".png", false}, {"a/b.png", false},
                        {"..png", false}, {"a b.png", false}, {"", false}};
  for (const auto& c : cases) EXPECT_EQ(plat::IsSkinPictureName(c.name), c.ok) << c.name;
  // With its ending this name has 65 characters, which is too long.
  EXPECT_FALSE(plat::IsSkinPictureName(std::string(61, 'a') + ".png"));
  // The mark goes in front of the ending, which stays as it was, so both scales are read as the
  // same picture format.
  EXPECT_EQ(plat::SkinDoubleScaleName("pill-96x22-blue.png"), "pill-96x22-blue@2x.png");
  EXPECT_EQ(plat::SkinDoubleScaleName("welcome.jpg"), "welcome@2x.jpg");
}

}  // namespace
