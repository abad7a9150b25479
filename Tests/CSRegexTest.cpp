/*
 * Checks searching, group capture, case folding and escaping, both on a compiled CSRegex and
 * through the CSRegexStrings helpers that take the pattern as text. A capture without a match
 * gives a result that tests false, while a bad pattern throws from the constructor.
 */
#include "CSRegex.h"

#include <gtest/gtest.h>

TEST(CSRegex, MatchesSubstringsGroupsAndEscapes) {
  const CSRegex digits("[0-9]+");
  EXPECT_TRUE(digits.matchesString("ab12cd"));
  EXPECT_FALSE(digits.matchesString("abcd"));
  EXPECT_EQ(digits.matchedSubstringOfString("ab12cd345"), "12");
  EXPECT_EQ(digits.matchedSubstringsOfString("ab12cd345e6"), (std::vector<std::string>{"12", "345", "6"}));
  // Later searches do not start a line: "^" matches only at the very start.
  EXPECT_EQ(CSRegex("^a").matchedSubstringsOfString("aaa"), std::vector<std::string>{"a"});
  // An empty match still ends.
  EXPECT_EQ(CSRegex("x*").matchedSubstringsOfString("ab").size(), 3u);

  // The match is "ac" inside "zacz". Group 2 takes no part but keeps its slot as an empty string,
  // so group 3 stays at index 3.
  const auto groups = CSRegex("(a)(b)?(c)").capturedSubstringsOfString("zacz");
  ASSERT_TRUE(groups);
  EXPECT_EQ(*groups, (std::vector<std::string>{"ac", "a", "", "c"}));
  EXPECT_FALSE(CSRegex("(q)").capturedSubstringsOfString("zz"));

  EXPECT_TRUE(CSRegexStrings::matchedByPattern("Hello", "hello", REG_ICASE));
  EXPECT_EQ(CSRegexStrings::escapedPattern("a.b*(c)|$^[{\\?+"), "a\\.b\\*\\(c\\)\\|\\$\\^\\[\\{\\\\\\?\\+");
  EXPECT_TRUE(CSRegexStrings::matchedByPattern("a.b*c", CSRegexStrings::escapedPattern("a.b*c")));
  // Unescaped, the pattern would match this text: "." takes the x and "b*" takes both b's.
  EXPECT_FALSE(CSRegexStrings::matchedByPattern("axbbc", CSRegexStrings::escapedPattern("a.b*c")));
  try {
    CSRegex bad("a(b");
    FAIL() << "a pattern that does not compile was accepted";
  } catch (const CSRegexException& e) {
    EXPECT_NE(std::string(e.what()).find("Could not compile regex \"a(b\""), std::string::npos) << e.what();
  }
}
