#pragma once
#include <string>

namespace vl {

// A new random (version 4) UUID in the upper-case canonical form
// "XXXXXXXX-XXXX-4XXX-YXXX-XXXXXXXXXXXX".
std::string makeUUIDString();

}  // namespace vl
