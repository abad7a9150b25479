#include "Platform/Foundation/UUID.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <cctype>

namespace vl {

std::string makeUUIDString() {
  // The generator is not thread-safe; one per thread.
  thread_local boost::uuids::random_generator generator;
  std::string s = boost::uuids::to_string(generator());
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace vl
