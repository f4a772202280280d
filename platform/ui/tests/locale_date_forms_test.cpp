// The user's date forms from the user-interface layer's locale: once
// installed, the platform's dates are the locale's long and short forms in
// its own language, whichever locale the program runs in.
#include <gtest/gtest.h>

#include <QLocale>

#include "platform/clock/LocaleDates.h"
#include "platform/ui/LocaleDateForms.h"

namespace plat::ui {
namespace {

class LocaleDateFormsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = plat::SetLocaleDateFormatter({});
    InstallLocaleDateForms();
  }
  void TearDown() override {
    QLocale::setDefault(QLocale::c());
    (void)plat::SetLocaleDateFormatter(saved_);
  }

 private:
  plat::LocaleDateFormatter saved_;
};

TEST_F(LocaleDateFormsTest, EachLocaleWritesItsOwnLongAndShortForm) {
  const plat::SystemTime friday{2024, 3, 5, 1, 9, 5, 7, 0};
  struct Case {
    QLocale locale;
    const char* longForm;
    const char* shortForm;
  } const cases[] = {
      {QLocale(QLocale::German, QLocale::Germany), "Freitag, 1. M\xC3\xA4rz 2024", "01.03.24"},
      {QLocale(QLocale::English, QLocale::UnitedStates), "Friday, March 1, 2024", "3/1/24"},
      {QLocale(QLocale::Russian, QLocale::Russia),
       "\xD0\xBF\xD1\x8F\xD1\x82\xD0\xBD\xD0\xB8\xD1\x86\xD0\xB0, 1 \xD0\xBC\xD0\xB0\xD1\x80\xD1\x82\xD0\xB0 2024 \xD0\xB3.",
       "01.03.2024"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale.name().toStdString());
    QLocale::setDefault(c.locale);
    EXPECT_EQ(plat::FormatUserDate(friday, plat::DateForm::Long), c.longForm);
    EXPECT_EQ(plat::FormatUserDate(friday, plat::DateForm::Short), c.shortForm);
  }
}

}  // namespace
}  // namespace plat::ui
