#pragma once
// CSRegex: one compiled POSIX extended regular expression, and a few
// matching operations on strings. Strings are UTF-8.
#include <regex.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class CSRegexException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class CSRegex {
 public:
  // Compiled with REG_EXTENDED added to the flags (REG_ICASE, REG_NOSUB,
  // REG_NEWLINE); throws CSRegexException when the pattern does not compile.
  CSRegex(const std::string& pattern, int options = 0);
  ~CSRegex();
  CSRegex(const CSRegex&) = delete;
  CSRegex& operator=(const CSRegex&) = delete;

  bool matchesString(const std::string& s) const;
  // The first match.
  std::optional<std::string> matchedSubstringOfString(const std::string& s) const;
  // Successive non-overlapping matches; later searches do not take their
  // start for the beginning of a line.
  std::vector<std::string> matchedSubstringsOfString(const std::string& s) const;
  // The whole match and every group ("" for a group that took no part).
  std::optional<std::vector<std::string>> capturedSubstringsOfString(const std::string& s) const;

 private:
  regex_t regex_{};
  size_t groups_ = 0;
};

namespace CSRegexStrings {
bool matchedByPattern(const std::string& s, const std::string& pattern, int options = 0);
std::optional<std::string> substringMatchedByPattern(const std::string& s, const std::string& pattern, int options = 0);
std::optional<std::vector<std::string>> substringsCapturedByPattern(const std::string& s, const std::string& pattern,
                                                                    int options = 0);
// A backslash before each of $ ( ) * + . ? [ \ ^ { |.
std::string escapedPattern(const std::string& s);
}  // namespace CSRegexStrings
