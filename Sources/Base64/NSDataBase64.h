#pragma once
// Base64 coding of data (RFC 4648 alphabet, "=" padding) on Qt's codec.
//
// NewBase64Encode breaks the text after every 64 characters with CR LF when
// asked (none after the last line). NewBase64Decode skips every character
// outside the alphabet ("=" and line breaks included); a final group of 2 or
// 3 characters gives 1 or 2 bytes, a single left-over character nothing.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Platform/Foundation/Value.h"

// `length` -1: the text ends at its first zero byte.
std::string NewBase64Encode(const uint8_t* bytes, size_t length, bool separateLines);
vl::Data NewBase64Decode(const char* text, ptrdiff_t length);

namespace NSDataBase64 {

// Encoded with line breaks.
std::string base64EncodedString(const vl::Data& data);
// A text with characters beyond ASCII decodes to empty data.
vl::Data dataFromBase64String(const std::string& text);

}  // namespace NSDataBase64
