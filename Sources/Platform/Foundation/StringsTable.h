#pragma once
// StringsTable: a ".strings" file of localized texts:
//   /* comment */  "key" = "value";   // comment
// Keys and values are quoted strings (escapes \n \t \r \" \\ \' \a \b \f \v,
// \Uxxxx and \uxxxx UTF-16 units, \ooo octal) or bare words; "key"; alone maps
// the key to itself. Files are UTF-8 or UTF-16 with a byte-order mark.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vl {

class StringsTable {
 public:
  StringsTable() = default;
  // nullopt (logged) when the file cannot be read or does not parse.
  static std::optional<StringsTable> readFromFile(const std::string& path);
  // Text in UTF-8. nullopt on a syntax error: the message (with its line) goes
  // to *error when given, else to the log.
  static std::optional<StringsTable> parse(std::string_view text, std::string* error = nullptr);
  // Decodes file bytes (UTF-8, or UTF-16 with a byte-order mark) and parses them.
  static std::optional<StringsTable> parseData(std::string_view bytes, std::string* error = nullptr);

  // The value for the key, empty when absent.
  std::string lookup(const std::string& key) const;
  bool contains(const std::string& key) const { return entries_.count(key) != 0; }
  const std::map<std::string, std::string>& entries() const { return entries_; }

 private:
  std::map<std::string, std::string> entries_;
};

}  // namespace vl
