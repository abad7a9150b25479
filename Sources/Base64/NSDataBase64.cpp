#include "Base64/NSDataBase64.h"

#include <cstring>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kLineCharacters = 64;

// 0..63 for alphabet characters, -1 otherwise.
int decodeCharacter(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string NewBase64Encode(const uint8_t* bytes, size_t length, bool separateLines) {
  std::string out;
  if (!bytes || length == 0) return out;
  const size_t chars = (length + 2) / 3 * 4;
  out.reserve(chars + (separateLines ? chars / kLineCharacters * 2 : 0));
  size_t lineLength = 0;
  auto put = [&](char c) {
    if (separateLines && lineLength == kLineCharacters) {
      out += "\r\n";
      lineLength = 0;
    }
    out += c;
    ++lineLength;
  };
  size_t i = 0;
  for (; i + 3 <= length; i += 3) {
    const uint32_t v = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
    put(kAlphabet[v >> 18 & 63]);
    put(kAlphabet[v >> 12 & 63]);
    put(kAlphabet[v >> 6 & 63]);
    put(kAlphabet[v & 63]);
  }
  const size_t rest = length - i;
  if (rest > 0) {
    uint32_t v = uint32_t(bytes[i]) << 16;
    if (rest == 2) v |= uint32_t(bytes[i + 1]) << 8;
    put(kAlphabet[v >> 18 & 63]);
    put(kAlphabet[v >> 12 & 63]);
    put(rest == 2 ? kAlphabet[v >> 6 & 63] : '=');
    put('=');
  }
  return out;
}

vl::Data NewBase64Decode(const char* text, ptrdiff_t length) {
  vl::Data out;
  if (!text) return out;
  const size_t n = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
  out.reserve(n / 4 * 3 + 2);
  uint32_t group = 0;
  int count = 0;
  for (size_t i = 0; i < n; ++i) {
    const int v = decodeCharacter(static_cast<unsigned char>(text[i]));
    if (v < 0) continue;
    group = group << 6 | static_cast<uint32_t>(v);
    if (++count == 4) {
      out.push_back(static_cast<uint8_t>(group >> 16));
      out.push_back(static_cast<uint8_t>(group >> 8));
      out.push_back(static_cast<uint8_t>(group));
      group = 0;
      count = 0;
    }
  }
  if (count == 2) {
    out.push_back(static_cast<uint8_t>(group >> 4));
  } else if (count == 3) {
    out.push_back(static_cast<uint8_t>(group >> 10));
    out.push_back(static_cast<uint8_t>(group >> 2));
  }
  return out;
}

namespace NSDataBase64 {

std::string base64EncodedString(const vl::Data& data) { return NewBase64Encode(data.data(), data.size(), true); }

vl::Data dataFromBase64String(const std::string& text) {
  for (unsigned char c : text)
    if (c > 0x7F) return {};
  return NewBase64Decode(text.data(), static_cast<ptrdiff_t>(text.size()));
}

}  // namespace NSDataBase64
