// The version texts in their eight forms and the About box over real
// widgets, with the program's version and without one.
#include <gtest/gtest.h>

#include "connect/app/application/AboutDlg.h"
#include "connect/app/application/VersionStatic.h"
#include "testing/uidriver/UiDriver.h"

namespace nuvgprs {
namespace {

// Sets a program version for one scope and puts the earlier one back at its end, since the version
// is process-wide and would otherwise carry over into the next test. The earlier value is read in
// the initializer list, before the body overwrites it.
class AboutVersionScope {
 public:
  explicit AboutVersionScope(std::optional<ProductVersion> version) : saved_(GetProgramVersion()) {
    SetProgramVersion(version);
  }
  ~AboutVersionScope() { SetProgramVersion(saved_); }

 private:
  std::optional<ProductVersion> saved_;
};

TEST(VersionText, EveryFormOfTheProductVersion) {
  // The two-digit parts and the zero show that nothing is padded or dropped: 5, 10, 0 and 12
  // without dots give 510012.
  const AboutVersionScope version(ProductVersion{{5, 10, 0, 12}});
  struct Case {
    bool twoParts, prefix, dotted;
    const char* text;
  } const cases[] = {
      {false, true, true, "Version 5.10.0.12"}, {false, false, true, "5.10.0.12"},
      {true, true, true, "Version 5.10"},       {true, false, true, "5.10"},
      {false, true, false, "Version 510012"},   {false, false, false, "510012"},
      {true, true, false, "Version 510"},       {true, false, false, "510"},
  };
  const CVersionStatic label;
  for (const Case& c : cases) {
    EXPECT_EQ(label.GetVersionText(c.twoParts, c.prefix, c.dotted), c.text)
        << c.twoParts << c.prefix << c.dotted;
  }
  // The program's version is still registered here, so the "?" comes from the module number alone.
  EXPECT_EQ(CVersionStatic(0x1234).GetVersionText(false, true, true), "?") << "another module has no version";
}

TEST(VersionText, AProgramWithoutAVersionShowsAQuestionMark) {
  const AboutVersionScope version(std::nullopt);
  const CVersionStatic label;
  for (const bool twoParts : {false, true}) {
    for (const bool prefix : {false, true}) {
      // The prefix must not appear either: the text is "?" and not "Version ?".
      EXPECT_EQ(label.GetVersionText(twoParts, prefix, true), "?");
      EXPECT_EQ(label.GetVersionText(twoParts, prefix, false), "?");
    }
  }
}

TEST(AboutBox, ShowsTheEditionsProductNameTheVersionAndItsTitle) {
  nuvtest::UiDriver ui;
  struct Case {
    std::optional<ProductVersion> version;
    const char* shown;
  } const cases[] = {{ProductVersion{{1, 0, 0, 68}}, "Version 1.0.0.68"}, {std::nullopt, "?"}};
  for (const Case& c : cases) {
    // Set before the box is made, so the box cannot pick up the version of the previous case.
    const AboutVersionScope version(c.version);
    CAboutDlg about;
    std::string product, shown, title;
    // The second function runs while the box is open; it copies the texts into locals, and its
    // click on Cancel ends DoModal with IDCANCEL.
    const int result = ui.RunModal([&] { return about.DoModal(); }, [&] {
      product = ui.Text(CAboutDlg::kProduct);
      shown = ui.Text(CAboutDlg::kVersion);
      title = ui.Active().GetWindowText();
      ui.Click(plat::ui::IDCANCEL);
    });
    EXPECT_EQ(result, plat::ui::IDCANCEL);
    EXPECT_EQ(product, "NUV Connection Manager");
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(title, "About NUV Connection Manager");
  }
}

}  // namespace
}  // namespace nuvgprs
