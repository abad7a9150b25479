/*
 * Turns bytes into Base64 text and back, with the two NSDataBase64 functions as thin wrappers that
 * choose line breaks for encoding and turn away non-ASCII text before decoding.
 */
#include "Base64/NSDataBase64.h"

#include <QByteArray>
#include <algorithm>
#include <cstring>

#include "Platform/Foundation/Log.h"

namespace {

constexpr qsizetype kLineCharacters = 64;

bool isAlphabetCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

}  // namespace

std::string NewBase64Encode(const uint8_t* bytes, size_t length, bool separateLines) {
  if (!bytes || length == 0) return {};
  // fromRawData copies nothing, so the caller's bytes must stay valid until toBase64 has built its
  // own array.
  const QByteArray text =
      QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(length)).toBase64();
  if (!separateLines) return text.toStdString();
  std::string out;
  // Room for the breaks as well: 100 bytes give 136 characters, so 136 / 64 * 2 = 4 more, for
  // lines of 64, 64 and 8.
  out.reserve(static_cast<size_t>(text.size() + text.size() / kLineCharacters * 2));
  for (qsizetype i = 0; i < text.size(); i += kLineCharacters) {
    if (i > 0) out += "\r\n";
    out.append(text.constData() + i, static_cast<size_t>(std::min(kLineCharacters, text.size() - i)));
  }
  return out;
}

vl::Data NewBase64Decode(const char* text, ptrdiff_t length) {
  if (!text) return {};
  const size_t n = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
  // Everything outside the alphabet ("=", blanks and line breaks included)
  // is skipped; what is left decodes strictly, short final groups included.
  QByteArray letters;
  letters.reserve(static_cast<qsizetype>(n));
  for (size_t i = 0; i < n; ++i)
    if (isAlphabetCharacter(text[i])) letters.append(text[i]);
  const QByteArray::FromBase64Result decoded =
      QByteArray::fromBase64Encoding(letters, QByteArray::AbortOnBase64DecodingErrors);
  // A failure gives the same empty data as an empty text; just the log tells them apart.
  if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok) {
    VLLog("Base64: the text cannot be decoded");
    return {};
  }
  return vl::Data(decoded.decoded.begin(), decoded.decoded.end());
}

namespace NSDataBase64 {

std::string base64EncodedString(const vl::Data& data) { return NewBase64Encode(data.data(), data.size(), true); }

vl::Data dataFromBase64String(const std::string& text) {
  // Read as unsigned char, because a signed char would be negative above 0x7F and pass the test.
  for (unsigned char c : text)
    if (c > 0x7F) return {};
  return NewBase64Decode(text.data(), static_cast<ptrdiff_t>(text.size()));
}

}  // namespace NSDataBase64
