#pragma once
// The strict property-list reader and the merge rule of mutable dictionaries.
//
// The strict reader parses the file as XML, wants exactly one "/plist/dict"
// node and reads it element by element: a malformed value costs only its key
// (logged), an element in a key's place is logged and skipped, and a "date"
// must be in the form "2001-01-01 00:00:00 +0000".
#include <optional>
#include <string>

#include "Platform/Foundation/Value.h"

namespace NSMutableDictionarySafe {

// `url` is a file URL ("file:///...") or a path.
std::optional<vl::Dictionary> initSafeWithContentsOfURL(const std::string& url);
std::optional<vl::Dictionary> initSafeWithContentsOfFile(const std::optional<std::string>& path);

// Sets every key of a dictionary argument in the receiver (existing values
// replaced); anything other than a dictionary changes nothing.
void addEntriesFromDictionary(vl::Dictionary& receiver, const vl::Value& argument);

}  // namespace NSMutableDictionarySafe
