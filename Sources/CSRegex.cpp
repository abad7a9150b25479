/*
 * Compiles a POSIX pattern once and runs it against strings, turning the offsets regexec reports
 * into substrings. The matching methods leave the compiled pattern unchanged, so one CSRegex can
 * serve many searches. The CSRegexStrings functions that take a pattern compile it anew on each
 * call, and a bad pattern makes them throw as the constructor does.
 */
#include "CSRegex.h"

#include <cstring>

CSRegex::CSRegex(const std::string& pattern, int options) {
  const int status = regcomp(&regex_, pattern.c_str(), options | REG_EXTENDED);
  if (status != 0) {
    char message[256];
    regerror(status, &regex_, message, sizeof message);
    throw CSRegexException("Could not compile regex \"" + pattern + "\": " + message);
  }
  // For "(a)(b)?" this is 2, and capturedSubstringsOfString then asks for 3 matches, slot 0 being
  // the whole match.
  groups_ = (options & REG_NOSUB) ? 0 : regex_.re_nsub;
}

CSRegex::~CSRegex() { regfree(&regex_); }

bool CSRegex::matchesString(const std::string& s) const { return regexec(&regex_, s.c_str(), 0, nullptr, 0) == 0; }

std::optional<std::string> CSRegex::matchedSubstringOfString(const std::string& s) const {
  regmatch_t match{};
  if (regexec(&regex_, s.c_str(), 1, &match, 0) != 0 || match.rm_so < 0) return std::nullopt;
  return s.substr(static_cast<size_t>(match.rm_so), static_cast<size_t>(match.rm_eo - match.rm_so));
}

// Offsets are relative to the current start, so at is added back. With "[0-9]+" on "ab12c3", the
// first pass finds "12" and moves to 4; the second finds "3" at offset 1, which is position 5.
std::vector<std::string> CSRegex::matchedSubstringsOfString(const std::string& s) const {
  std::vector<std::string> out;
  size_t at = 0;
  int flags = 0;
  while (at <= s.size()) {
    regmatch_t match{};
    if (regexec(&regex_, s.c_str() + at, 1, &match, flags) != 0 || match.rm_so < 0) break;
    out.push_back(s.substr(at + static_cast<size_t>(match.rm_so), static_cast<size_t>(match.rm_eo - match.rm_so)));
    // An empty match moves on by one character so the search ends.
    at += static_cast<size_t>(match.rm_eo > match.rm_so ? match.rm_eo : match.rm_eo + 1);
    flags = REG_NOTBOL;
  }
  return out;
}

std::optional<std::vector<std::string>> CSRegex::capturedSubstringsOfString(const std::string& s) const {
  std::vector<regmatch_t> matches(groups_ + 1);
  if (regexec(&regex_, s.c_str(), matches.size(), matches.data(), 0) != 0) return std::nullopt;
  std::vector<std::string> out;
  for (const regmatch_t& m : matches)
    out.push_back(m.rm_so < 0 ? std::string() : s.substr(static_cast<size_t>(m.rm_so), static_cast<size_t>(m.rm_eo - m.rm_so)));
  return out;
}

namespace CSRegexStrings {

bool matchedByPattern(const std::string& s, const std::string& pattern, int options) {
  // Only yes or no is needed, so the offsets are not asked for.
  return CSRegex(pattern, options | REG_NOSUB).matchesString(s);
}

std::optional<std::string> substringMatchedByPattern(const std::string& s, const std::string& pattern, int options) {
  return CSRegex(pattern, options).matchedSubstringOfString(s);
}

std::optional<std::vector<std::string>> substringsCapturedByPattern(const std::string& s, const std::string& pattern,
                                                                    int options) {
  return CSRegex(pattern, options).capturedSubstringsOfString(s);
}

std::string escapedPattern(const std::string& s) {
  std::string out;
  for (char c : s) {
    // strchr also finds the terminating zero of its list, so a zero byte in s has to be ruled out
    // separately.
    if (std::strchr("$()*+.?[\\^{|", c) && c != '\0') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

}  // namespace CSRegexStrings
