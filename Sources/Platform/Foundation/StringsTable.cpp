/*
 * Turns the bytes or text of a strings file into a map from key to value. readFromFile loads the
 * bytes, parseData picks the encoding from the byte-order mark and brings the text to UTF-8, and
 * parse runs a one-pass Parser over it. The Parser keeps a single read position that its methods
 * advance, and the first failure ends the run with a message in error_. A table is returned only
 * when the whole text parses, so callers do not see partial entries.
 */
#include "Platform/Foundation/StringsTable.h"

#include <QFile>
#include <QStringDecoder>
#include <cctype>

#include "Platform/Foundation/Log.h"

namespace vl {
namespace {

// Encodes one code point as one to four bytes. U+20AC takes the three-byte branch: 0xE0 | 2, 0x80
// | 0x02, 0x80 | 0x2C, giving E2 82 AC. Surrogates and values above 0x10FFFF have no UTF-8 form
// and become U+FFFD.
void appendUtf8(std::string& out, uint32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Bytes from 0x80 up are accepted so that multi-byte UTF-8 characters stay whole in a bare word. A
// slash is accepted too, so a//b is one word; comments are recognised only between tokens, where
// skipSpace looks for them.
bool isBareChar(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return std::isalnum(u) || c == '_' || c == '$' || c == '+' || c == '/' || c == ':' || c == '.' || c == '-' ||
         u >= 0x80;
}

class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  // Reads entries until the text ends after a complete one; empty text succeeds with no entries.
  // When a key occurs twice, the later entry replaces the earlier.
  bool run(std::map<std::string, std::string>& entries) {
    for (;;) {
      if (!skipSpace()) return false;
      if (at_ >= s_.size()) return true;
      std::string key, value;
      if (!token(key)) return false;
      if (!skipSpace()) return false;
      if (at_ < s_.size() && s_[at_] == ';') {
        ++at_;
        entries[key] = key;
        continue;
      }
      if (at_ >= s_.size() || s_[at_] != '=') return fail("expected '=' or ';' after a key");
      ++at_;
      if (!skipSpace()) return false;
      if (!token(value)) return false;
      if (!skipSpace()) return false;
      if (at_ >= s_.size() || s_[at_] != ';') return fail("expected ';' after a value");
      ++at_;
      entries[key] = std::move(value);
    }
  }

  const std::string& error() const { return error_; }

 private:
  // Counts the newlines before at_, so the reported line depends on where the caller left the
  // position. An unterminated comment is reported at its opening, an unterminated string at the
  // end of the text.
  bool fail(const std::string& what) {
    size_t line = 1;
    for (size_t i = 0; i < at_ && i < s_.size(); ++i)
      if (s_[i] == '\n') ++line;
    error_ = what + " at line " + std::to_string(line);
    return false;
  }

  // Skips blanks and comments; false on an unterminated block comment.
  bool skipSpace() {
    while (at_ < s_.size()) {
      char c = s_[at_];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
        ++at_;
      } else if (c == '/' && at_ + 1 < s_.size() && s_[at_ + 1] == '*') {
        size_t end = s_.find("*/", at_ + 2);
        if (end == std::string_view::npos) return fail("unterminated comment");
        at_ = end + 2;
      } else if (c == '/' && at_ + 1 < s_.size() && s_[at_ + 1] == '/') {
        size_t end = s_.find('\n', at_);
        at_ = end == std::string_view::npos ? s_.size() : end + 1;
      } else {
        break;
      }
    }
    return true;
  }

  bool token(std::string& out) {
    if (at_ >= s_.size()) return fail("unexpected end of text");
    if (s_[at_] == '"') return quoted(out);
    size_t start = at_;
    while (at_ < s_.size() && isBareChar(s_[at_])) ++at_;
    // An empty word must be an error: at_ has not moved, so accepting it would store an empty key
    // or value.
    if (at_ == start) return fail(std::string("unexpected character '") + s_[at_] + "'");
    out.assign(s_.substr(start, at_ - start));
    return true;
  }

  // Reads up to count digits and fails only when there is none, so a shorter escape is accepted:
  // \U41 followed by a quote gives 4 * 16 + 1 = 65, the letter A.
  bool hex(size_t count, uint32_t& v) {
    v = 0;
    size_t n = 0;
    for (; n < count && at_ < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[at_])); ++n, ++at_) {
      char c = s_[at_];
      v = v * 16 + static_cast<uint32_t>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                                                                                      : (std::tolower(c) - 'a' + 10));
    }
    return n > 0;
  }

  bool quoted(std::string& out) {
    ++at_;  // opening quote
    // Holds the first half of a UTF-16 surrogate pair until the next escape shows whether the
    // second half follows. Whatever else comes next must call flushHigh before appending, so that
    // U+FFFD lands in the place of the lone half.
    uint32_t pendingHigh = 0;
    auto flushHigh = [&] {
      if (pendingHigh) appendUtf8(out, 0xFFFD);
      pendingHigh = 0;
    };
    while (at_ < s_.size()) {
      char c = s_[at_++];
      if (c == '"') {
        flushHigh();
        return true;
      }
      // Unescaped bytes are copied as they are, line breaks included, so a quoted string may span
      // lines.
      if (c != '\\') {
        flushHigh();
        out += c;
        continue;
      }
      // A backslash as the last byte has nothing to escape; leaving the loop reports the string as
      // unterminated.
      if (at_ >= s_.size()) break;
      char e = s_[at_++];
      uint32_t unit = 0;
      switch (e) {
        case 'n': flushHigh(); out += '\n'; break;
        case 't': flushHigh(); out += '\t'; break;
        case 'r': flushHigh(); out += '\r'; break;
        case 'a': flushHigh(); out += '\a'; break;
        case 'b': flushHigh(); out += '\b'; break;
        case 'f': flushHigh(); out += '\f'; break;
        case 'v': flushHigh(); out += '\v'; break;
        case 'U':
        case 'u':
          if (!hex(4, unit)) return fail("bad \\U escape");
          if (unit >= 0xD800 && unit <= 0xDBFF) {
            flushHigh();
            pendingHigh = unit;
          } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            if (pendingHigh) {
              // Joins the two halves: \UD83D\UDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600,
              // appended as one four-byte character.
              appendUtf8(out, 0x10000 + ((pendingHigh - 0xD800) << 10) + (unit - 0xDC00));
              pendingHigh = 0;
            } else {
              appendUtf8(out, 0xFFFD);
            }
          } else {
            flushHigh();
            appendUtf8(out, unit);
          }
          break;
        default:
          flushHigh();
          // Takes at most three octal digits: \101 goes 1, 8, 65, the letter A. Three digits can
          // reach 511, so the mask keeps the low eight bits, and the result is encoded as a code
          // point, not written as a raw byte.
          if (e >= '0' && e <= '7') {
            uint32_t v = static_cast<uint32_t>(e - '0');
            for (int i = 0; i < 2 && at_ < s_.size() && s_[at_] >= '0' && s_[at_] <= '7'; ++i)
              v = v * 8 + static_cast<uint32_t>(s_[at_++] - '0');
            appendUtf8(out, v & 0xFF);
          } else {
            out += e;  // \" \\ \' and any other character stand for themselves
          }
      }
    }
    return fail("unterminated string");
  }

  std::string_view s_;
  size_t at_ = 0;
  std::string error_;
};

}  // namespace

std::optional<StringsTable> StringsTable::parse(std::string_view text, std::string* error) {
  StringsTable table;
  Parser parser(text);
  if (!parser.run(table.entries_)) {
    if (error)
      *error = parser.error();
    else
      VLLog("StringsTable: %s", parser.error().c_str());
    return std::nullopt;
  }
  return table;
}

std::optional<StringsTable> StringsTable::parseData(std::string_view bytes, std::string* error) {
  auto startsWith = [&](std::initializer_list<unsigned char> bom) {
    if (bytes.size() < bom.size()) return false;
    size_t i = 0;
    for (unsigned char b : bom)
      if (static_cast<unsigned char>(bytes[i++]) != b) return false;
    return true;
  };
  // Without a byte-order mark the bytes are taken as UTF-8.
  QStringConverter::Encoding encoding = QStringConverter::Utf8;
  size_t skip = 0;
  if (startsWith({0xEF, 0xBB, 0xBF})) {
    skip = 3;
  } else if (startsWith({0xFF, 0xFE})) {
    encoding = QStringConverter::Utf16LE;
    skip = 2;
  } else if (startsWith({0xFE, 0xFF})) {
    encoding = QStringConverter::Utf16BE;
    skip = 2;
  }
  std::string_view body = bytes.substr(skip);
  if (encoding == QStringConverter::Utf8) {
    // Stateless makes a sequence cut off at the end count as an error instead of being kept for a
    // later call. The decoded text is otherwise unused, but assigning it to a QString is what runs
    // the conversion and sets hasError().
    QStringDecoder check(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString decoded = check.decode(QByteArrayView(body.data(), static_cast<qsizetype>(body.size())));
    if (check.hasError()) {
      if (error) *error = "text is not valid UTF-8";
      return std::nullopt;
    }
    return parse(body, error);
  }
  if (body.size() % 2 != 0) {
    if (error) *error = "UTF-16 text of odd length";
    return std::nullopt;
  }
  QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
  QString decoded = decoder.decode(QByteArrayView(body.data(), static_cast<qsizetype>(body.size())));
  if (decoder.hasError()) {
    if (error) *error = "text is not valid UTF-16";
    return std::nullopt;
  }
  // The parser works on bytes and compares ASCII characters, so UTF-16 text is converted to UTF-8
  // first.
  return parse(decoded.toStdString(), error);
}

std::optional<StringsTable> StringsTable::readFromFile(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) {
    VLLog("StringsTable: cannot read %s: %s", path.c_str(), file.errorString().toUtf8().constData());
    return std::nullopt;
  }
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    VLLog("StringsTable: cannot read %s: %s", path.c_str(), file.errorString().toUtf8().constData());
    return std::nullopt;
  }
  std::string error;
  // Passing &error keeps parse from logging the message itself, so it is logged once, together
  // with the path.
  auto table = parseData(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), &error);
  if (!table) VLLog("StringsTable: %s: %s", path.c_str(), error.c_str());
  return table;
}

// A key stored with an empty value gives the same result as an absent one; contains() tells them
// apart.
std::string StringsTable::lookup(const std::string& key) const {
  auto it = entries_.find(key);
  return it == entries_.end() ? std::string() : it->second;
}

}  // namespace vl
