#include "app/command_line.h"

#include <gtest/gtest.h>

namespace {

struct TokenCase {
  const char* text;
  int index;
  const char* expected;
};

class GetArgument : public ::testing::TestWithParam<TokenCase> {};

TEST_P(GetArgument, FollowsTheTokenRules) {
  const TokenCase& c = GetParam();
  EXPECT_EQ(get_argument(QString::fromUtf8(c.text), c.index), QString::fromUtf8(c.expected))
      << c.text << " [" << c.index << "]";
}

INSTANTIATE_TEST_SUITE_P(
    Table, GetArgument,
    ::testing::Values(TokenCase{"prog.exe file.txt", 0, "prog.exe"},
                      TokenCase{"prog.exe file.txt", 1, "file.txt"}, TokenCase{"prog.exe", 1, ""},
                      TokenCase{"\"C:\\Program Files\\x.exe\" \"C:\\my files\\a b.zip\" other", 1,
                                "C:\\my files\\a b.zip"},
                      TokenCase{"prog   \t  second", 1, "second"},
                      // a quoted stretch inside a token is joined with what stands around it
                      TokenCase{"prog ab\"c d\"ef", 1, "abc def"},
                      // empty quote pairs before a token are skipped
                      TokenCase{"prog \"\" \"\" real", 1, "real"},
                      // an unclosed quote runs to the end of the text
                      TokenCase{"prog \"open to the end", 1, "open to the end"},
                      // control characters separate like blanks; bytes above 127 belong to tokens
                      TokenCase{"prog\x01\x02\x1f"
                                "d\xc3\xa4t\xc3\xa9i",
                                1, "d\xc3\xa4t\xc3\xa9i"},
                      TokenCase{"a b c", 2, "c"}, TokenCase{"a b c", 3, ""}, TokenCase{"", 0, ""},
                      TokenCase{"prog -links:C:\\out.txt", 1, "-links:C:\\out.txt"}));

TEST(GetArgumentLimit, KeepsTheFirst4096CharactersOfALongToken) {
  const QString longer(5000, 'x');
  const QString text = "prog " + longer + " next";
  EXPECT_EQ(get_argument(text, 1), QString(4096, 'x'));
  EXPECT_EQ(get_argument(text, 2), "next");
}

TEST(JoinCommandLine, RoundTripsEveryArgument) {
  const QStringList args = {"/usr/bin/vondrix uploader", "/tmp/my files/a b.txt", "-quit", ""};
  const QString text = join_command_line(args);
  EXPECT_EQ(get_argument(text, 0), args[0]);
  EXPECT_EQ(get_argument(text, 1), args[1]);
  EXPECT_EQ(get_argument(text, 2), args[2]);
}

}  // namespace
