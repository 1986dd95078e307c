/*
 * Checks the conversion between doubles and the text a user sees or types, once under an English
 * and once under a German default locale. SetUp swaps the process-wide QLocale default and picks
 * the decimal separator, and TearDown puts the old default back. Expected texts are written once
 * with '#' for the separator, and local() turns them into the form of the locale under test. The
 * parsing test feeds the formatters' own output back in, which holds both directions to each
 * other.
 */
#include "text/number_format.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <cmath>
#include <limits>
#include <vector>

namespace {

class NumberFormat : public ::testing::TestWithParam<QLocale::Language> {
 protected:
  void SetUp() override {
    // QLocale() copies the current default, so it has to be taken before setDefault replaces it.
    saved_ = QLocale();
    QLocale::setDefault(QLocale(GetParam()));
    sep_ = GetParam() == QLocale::German ? "," : ".";
  }
  void TearDown() override { QLocale::setDefault(saved_); }
  // "1#5" -> "1.5" or "1,5"
  QString local(QString text) const { return text.replace('#', sep_); }

  QLocale saved_;
  QString sep_;
};

TEST_P(NumberFormat, Fixed) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  };
  const std::vector<Case> cases = {
      {1234567.891, 2, "1234567#89"},  // no digit grouping
      {0.005, 2, "0#01"},
      {2, 2, "2#00"},
      {-3.5, 1, "-3#5"},
      {-0.001, 2, "0#00"},  // no sign on a zero
      {59.94, 0, "60"},
      {1.5, -1, "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(format_fixed(c.value, c.decimals), local(c.text));
  }
}

TEST_P(NumberFormat, General) {
  struct Case {
    double value;
    const char* text;
  };
  // 0.1 + 0.2 is 0.30000000000000004 as a double, so "0.3" shows that fewer than 17 significant
  // digits are written, while 123456789012345 needs all of its 15.
  const std::vector<Case> cases = {
      {59.9, "59#9"},
      {2, "2"},
      {0, "0"},
      {-0.0, "0"},
      {-12.25, "-12#25"},
      {0.1 + 0.2, "0#3"},
      {1234567.5, "1234567#5"},
      {1e20, "1E20"},
      {1.5e-5, "1#5E-5"},
      {0.0001, "0#0001"},
      {123456789012345.0, "123456789012345"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(format_general(c.value), local(c.text));
  }
}

TEST_P(NumberFormat, ParseReadsWhatIsWritten) {
  for (double v : {0.0, 2.0, 59.9, -3.25, 1234567.89, 1e20, 1.5e-5}) {
    bool ok = false;
    EXPECT_DOUBLE_EQ(parse_user_number(format_general(v), &ok), v) << v;
    EXPECT_TRUE(ok);
    // Only two decimals survive in the fixed text, so 1.5e-5 has to come back as 0.
    EXPECT_DOUBLE_EQ(parse_user_number(format_fixed(v, 2), &ok), std::round(v * 100) / 100) << v;
    EXPECT_TRUE(ok);
  }
  bool ok = false;
  EXPECT_DOUBLE_EQ(parse_user_number(local("  7#5 "), &ok), 7.5);
  EXPECT_TRUE(ok);
}

TEST_P(NumberFormat, ParseRejects) {
  // The separator of the other locale is refused, not skipped as digit grouping: German must not
  // read "1.5" as 15.
  const QString other = sep_ == "," ? "1.5" : "1,5";
  for (const QString& bad : {QString(""), QString("  "), QString("abc"), QString("12abc"), other,
                             local("1#000#5"), QString("inf"), QString("nan"), local("1 000#5")}) {
    // Starts as true, so a parser that leaves it untouched on bad input fails here.
    bool ok = true;
    EXPECT_EQ(parse_user_number(bad, &ok), 0.0) << bad.toStdString();
    EXPECT_FALSE(ok) << bad.toStdString();
  }
  EXPECT_EQ(parse_user_number("x"), 0.0);  // ok may be left out
}

TEST_P(NumberFormat, NotFinite) {
  EXPECT_EQ(format_general(std::numeric_limits<double>::infinity()), "INF");
  EXPECT_EQ(format_fixed(-std::numeric_limits<double>::infinity(), 2), "-INF");
  EXPECT_EQ(format_general(std::nan("")), "NAN");
}

INSTANTIATE_TEST_SUITE_P(Locales, NumberFormat,
                         ::testing::Values(QLocale::English, QLocale::German),
                         [](const auto& info) {
                           return info.param == QLocale::German ? std::string("German")
                                                                : std::string("English");
                         });

}  // namespace
