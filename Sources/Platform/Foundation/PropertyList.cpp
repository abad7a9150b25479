/*
 * Turns Value trees into binary or XML property-list bytes and back, in memory or through files.
 * On reading, the leading bytes choose a decoder, which builds the tree recursively from the root
 * value. On writing, the binary form first flattens the tree into numbered nodes and then encodes
 * them, while the XML form emits text in one walk. Each reader or writer object serves one run and
 * keeps the first error it meets. A null Value stands for a failed read, so null never appears
 * inside a decoded tree, and a failure is logged and copied to the caller's error string.
 */
#include "Platform/Foundation/PropertyList.h"

#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <QString>
#include <QXmlStreamReader>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "Platform/Foundation/Log.h"

namespace vl {

// The property is registered with a getter and no setter, so the number is read-only through
// key-value coding.
VL_DEFINE_OBJECT(PlistUID, Object)
void PlistUID::registerProperties(ClassInfo& info) { info.property(Keys::value, &PlistUID::value); }

// Equality goes by number, not identity, so two objects made separately for UID 5 are equal. An
// object of another class is never equal.
bool PlistUID::isEqual(const Object& other) const {
  auto* o = dynamic_cast<const PlistUID*>(&other);
  return o && o->value_ == value_;
}

// Serves both as the class test and as the way to get the number: anything that is not an object,
// or is an object of another class, gives nullopt. Both writers rely on this to tell a UID from an
// object they must refuse.
std::optional<uint64_t> PlistUID::from(const Value& v) {
  if (!v.isObject()) return std::nullopt;
  auto uid = v.objectAs<PlistUID>();
  if (!uid) return std::nullopt;
  return uid->value();
}

namespace PropertyList {
namespace {

// Seconds from 1970-01-01 to 2001-01-01 UTC: 11323 days of 86400 seconds. Adding it turns a
// reference-date time into Unix time, subtracting it goes back.
constexpr double kUnixToReference = 978307200.0;

// ---- UTF-8 / UTF-16 ----

// Decodes strict UTF-8 into code points; false on malformed input.
bool decodeUtf8(const std::string& s, std::vector<char32_t>* out) {
  out->clear();
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    uint8_t c = static_cast<uint8_t>(s[i]);
    char32_t cp;
    int extra;
    // The lead byte fixes how many continuation bytes follow and supplies the top bits. For C3 A9,
    // the lead gives 3 with one byte to come, and (3 << 6) | 0x29 is 0xE9.
    if (c < 0x80) {
      cp = c;
      extra = 0;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      extra = 2;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      extra = 3;
    } else {
      // Reached by a continuation byte (0x80 to 0xBF) with no lead before it, and by 0xF8 and
      // above, which start no UTF-8 sequence.
      return false;
    }
    for (int k = 1; k <= extra; ++k) {
      // The string ends inside a sequence. The test must come before the byte is read.
      if (i + k >= n) return false;
      uint8_t cc = static_cast<uint8_t>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // The smallest code point that needs each length, indexed by the number of continuation bytes.
    // It rejects overlong forms: C0 80 decodes to 0 with one extra byte, below 0x80. The same test
    // refuses surrogates, such as ED A0 80 for 0xD800, and values past the Unicode limit.
    static const char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
    if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    out->push_back(cp);
    i += extra + 1;
  }
  return true;
}

// Appends one code point in its shortest form; 0x20AC becomes E2 82 AC. Nothing here checks for
// surrogates or values above 0x10FFFF, so the caller must pass a valid code point, as the binary
// reader does after joining surrogate pairs.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// A cheap test that lets callers skip full UTF-8 decoding, since pure ASCII is already valid. The
// empty string counts as ASCII. The cast matters because char may be signed, which would make high
// bytes negative.
bool isAscii(const std::string& s) {
  for (char c : s)
    if (static_cast<uint8_t>(c) >= 0x80) return false;
  return true;
}

// ---- calendar (proleptic Gregorian, UTC) ----

int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Counts years from March, so January and February belong to the year before and the leap day
  // falls at the end of the year. Month lengths then follow one formula in leap and common years
  // alike.
  y -= m <= 2;
  // Rounds down for negative years too, so the year within the 400-year era stays between 0 and
  // 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Months run from 0 for March to 11 for February, and the 153/5 factor yields the days before
  // each. January is month 10: (153 * 10 + 2) / 5 = 306 days after 1 March.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era has 146097 days, and 719468 moves day zero from 0000-03-01 to 1970-01-01. For
  // 2001-01-01 the era is 5 and the day within it 306, so 730485 + 306 - 719468 = 11323.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of daysFromCivil. Day 11323 becomes 730791 after the shift, which is era 5, day 306,
// month index 10, and so 2001-01-01.
void civilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days already passed before dividing by 365; otherwise the last days of long
  // spans would land in the following year.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<int64_t>(yoe) + era * 400 + (*m <= 2);
}

bool formatDate(Date date, std::string* out) {
  // Rounds down to a whole second, since the text form has no fraction. Half a second before the
  // reference date is written as 2000-12-31T23:59:59Z. The finite and range test that follows must
  // come before the cast to an integer, which is undefined for NaN or a value that does not fit.
  double unix = std::floor(date.secondsSinceReferenceDate + kUnixToReference);
  // Years 1 to 9999, the range of the XML date form.
  if (!std::isfinite(unix) || unix < -62135596800.0 || unix > 253402300799.0) return false;
  int64_t secs = static_cast<int64_t>(unix);
  // Division that rounds down for times before 1970. For -1 second it gives day -1, leaving a
  // remainder of 86399, which is 23:59:59; plain division would give day 0 and a negative time.
  int64_t days = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
  int64_t rem = secs - days * 86400;
  int64_t y;
  unsigned m, d;
  civilFromDays(days, &y, &m, &d);
  const int r = static_cast<int>(rem);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(y), m, d, r / 3600, r / 60 % 60,
                r % 60);
  *out = buf;
  return true;
}

// "YYYY[-MM[-DD[THH[:MM[:SS[.fff]]]]]]Z"
bool parseDate(std::string_view s, Date* out) {
  size_t i = 0;
  // Reads exactly count decimal digits at i and moves past them. If one is missing or not a digit,
  // neither i nor the output changes.
  auto digits = [&](size_t count, int* value) {
    if (i + count > s.size()) return false;
    int v = 0;
    for (size_t k = 0; k < count; ++k) {
      char c = s[i + k];
      if (c < '0' || c > '9') return false;
      v = v * 10 + (c - '0');
    }
    i += count;
    *value = v;
    return true;
  };
  // Fields left out of the text keep these defaults, so "2001Z" means midnight on 1 January 2001.
  int year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  double fraction = 0;
  if (!digits(4, &year)) return false;
  if (i < s.size() && s[i] == '-') {
    ++i;
    if (!digits(2, &month)) return false;
    if (i < s.size() && s[i] == '-') {
      ++i;
      if (!digits(2, &day)) return false;
      if (i < s.size() && s[i] == 'T') {
        ++i;
        if (!digits(2, &hour)) return false;
        if (i < s.size() && s[i] == ':') {
          ++i;
          if (!digits(2, &minute)) return false;
          if (i < s.size() && s[i] == ':') {
            ++i;
            if (!digits(2, &second)) return false;
            if (i < s.size() && s[i] == '.') {
              // start stays on the dot so that the number parser sees the fraction as ".25" and
              // yields 0.25. The scan takes digits only, which keeps exponents out.
              size_t start = i;
              ++i;
              while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
              // A dot must be followed by at least one digit.
              if (i == start + 1) return false;
              std::from_chars(s.data() + start, s.data() + i, fraction);
            }
          }
        }
      }
    }
  }
  // Exactly one character must remain and it must be Z. The length is tested first, so s[i] is
  // never read past the end.
  if (i + 1 != s.size() || s[i] != 'Z') return false;
  static const int monthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is checked before it indexes the table. Second 60 is let through for leap seconds
  // and rolls over in the sum below, so 23:59:60 becomes midnight of the next day.
  if (month < 1 || month > 12 || day < 1 || day > monthDays[month - 1] || hour > 23 || minute > 59 || second > 60)
    return false;
  int64_t days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  double unix = static_cast<double>(days * 86400 + hour * 3600 + minute * 60 + second) + fraction;
  *out = Date{unix - kUnixToReference};
  return true;
}

// ---- numbers in text ----

bool parseInteger(std::string_view s, Value* out) {
  // Accepts a sign, then decimal digits or 0x with hex digits, so "-0x10" is -16. The sign is
  // handled apart from the digits so that the full unsigned range can be parsed first.
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  // Needs at least one character after the prefix. A bare "0x" stays decimal and fails at the x.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  if (s.empty()) return false;
  uint64_t magnitude = 0;
  auto res = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
  // Overflow past 64 bits and trailing characters both fail. The unsigned parser takes no sign of
  // its own, so "+-5" fails as well.
  if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return false;
  if (negative) {
    // A negative number may reach 2^63, one more than the largest positive signed value.
    // Subtracting from zero in unsigned arithmetic gives the right bit pattern even for that
    // minimum. Positive numbers are stored as unsigned, so values up to 2^64 - 1 survive.
    if (magnitude > uint64_t(1) << 63) return false;
    *out = Value(static_cast<long long>(0 - magnitude));
  } else {
    *out = Value(static_cast<unsigned long long>(magnitude));
  }
  return true;
}

bool parseReal(std::string_view s, double* out) {
  // The special names match in any letter case, and formatReal's spellings "nan", "+infinity" and
  // "-infinity" are among them, so those values survive an XML round trip.
  std::string lower(s);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "nan" || lower == "+nan" || lower == "-nan") {
    *out = std::nan("");
    return true;
  }
  if (lower == "inf" || lower == "+inf" || lower == "infinity" || lower == "+infinity") {
    *out = INFINITY;
    return true;
  }
  if (lower == "-inf" || lower == "-infinity") {
    *out = -INFINITY;
    return true;
  }
  std::string_view t = s;
  // std::from_chars accepts a leading minus but no plus, so a plus is dropped first.
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  if (t.empty()) return false;
  auto res = std::from_chars(t.data(), t.data() + t.size(), *out);
  // Out-of-range text reads as the infinity or zero it tends to, like strtod.
  if (res.ec == std::errc::result_out_of_range && res.ptr == t.data() + t.size()) {
    *out = std::strtod(std::string(t).c_str(), nullptr);
    return true;
  }
  // The whole text must be consumed, so "1.5x" fails even though a number was read.
  return res.ec == std::errc() && res.ptr == t.data() + t.size();
}

std::string formatReal(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "+infinity" : "-infinity";
  char buf[64];
  // Writes the shortest text that reads back as the same double, whatever the locale: 0.1 stays
  // "0.1". The longest such form fits well within the buffer.
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

// Geometry has no type of its own in either format and is written as a string, so it reads back as
// a string. Other types give an empty string here, so callers test isGeometry first.
std::string geometryString(const Value& v) {
  switch (v.type()) {
    case Value::Type::Point: return stringFromPoint(v.pointValue());
    case Value::Type::Size: return stringFromSize(v.sizeValue());
    case Value::Type::Rect: return stringFromRect(v.rectValue());
    case Value::Type::Range: return stringFromRange(v.rangeValue());
    default: return {};
  }
}

bool isGeometry(Value::Type t) {
  return t == Value::Type::Point || t == Value::Type::Size || t == Value::Type::Rect || t == Value::Type::Range;
}

// Expects a null or an object; the second branch dereferences the object pointer, so other types
// must not be passed.
std::string notPlistMessage(const Value& v) {
  if (v.isNull()) return "a null value has no property-list form";
  return std::string("an object of class ") + v.objectValue()->className() + " has no property-list form";
}

// ======================= binary reader =======================

// The logical size of a decoded object: the values it holds, itself included,
// each shared value once per reference, and how deep its containers nest.
struct Extent {
  // Sharing makes this differ from the number of stored objects. An array holding the same
  // ten-element array twice counts 1 + 11 + 11 = 23, though only one inner array is decoded.
  uint64_t objects = 1;
  int height = 0;

  // Adds a held value; false once the total passes the cap (the sum cannot
  // overflow: both parts are at most the cap).
  bool add(const Extent& held) {
    objects += held.objects;
    height = std::max(height, held.height + 1);
    // The cap bounds what later code meets when it walks the tree. Arrays that each hold the
    // previous one twice double the total at every level, although the file grows by only a few
    // bytes.
    return objects <= kMaxObjects;
  }
};

std::string tooManyObjectsMessage() {
  return "property list expands to more than " + std::to_string(kMaxObjects) + " values";
}

class BinaryReader {
 public:
  // Keeps a pointer into the caller's bytes and copies nothing, so the data must outlive the
  // reader.
  BinaryReader(const Data& bytes) : p_(bytes.data()), n_(bytes.size()) {}

  Value run(std::string* error) {
    Value result;
    // The trailer comes first because it sets the sizes and limits that the object reads depend
    // on. The top object has no holder, so its extent is added to nothing.
    if (!parseTrailer() || !readObject(top_, 0, &result, nullptr)) {
      *error = error_;
      return Value();
    }
    return result;
  }

 private:
  bool fail(const std::string& message) {
    // Keeps the first message, which is the innermost cause, while the callers unwind. It returns
    // false so that a check can report and leave in one statement.
    if (error_.empty()) error_ = message;
    return false;
  }

  // Joins up to eight bytes, most significant first: 01 02 gives 258. It does no bounds check, so
  // callers must first make sure the bytes exist.
  uint64_t readBE(uint64_t pos, unsigned size) const {
    uint64_t v = 0;
    for (unsigned k = 0; k < size; ++k) v = (v << 8) | p_[pos + k];
    return v;
  }

  bool parseTrailer() {
    // The least possible size: an 8-byte header, one object byte and the 32-byte trailer. It also
    // keeps the subtraction below from wrapping.
    if (n_ < 8 + 1 + 32) return fail("binary property list too short");
    const uint64_t t = n_ - 32;
    offsetSize_ = p_[t + 6];
    refSize_ = p_[t + 7];
    numObjects_ = readBE(t + 8, 8);
    top_ = readBE(t + 16, 8);
    tableOffset_ = readBE(t + 24, 8);
    if (offsetSize_ < 1 || offsetSize_ > 8) return fail("bad offset size in trailer");
    if (refSize_ < 1 || refSize_ > 8) return fail("bad object reference size in trailer");
    if (numObjects_ < 1) return fail("no objects in binary property list");
    if (top_ >= numObjects_) return fail("top object out of range");
    // The table lies after the header and at least one object byte, and no later than the trailer.
    // From here on tableOffset_ is the upper limit for object bytes.
    if (tableOffset_ < 9 || tableOffset_ > t) return fail("offset table out of range");
    // Dividing the space avoids the overflow that multiplying a huge count could cause: 10 bytes
    // of table with 2-byte offsets allow 5 objects. It also ties the three vectors below to the
    // size of the input.
    if (numObjects_ > (t - tableOffset_) / offsetSize_) return fail("offset table truncated");
    // Sized once and never resized, which matters because parseObject writes through pointers to
    // these elements while it recurses.
    state_.assign(numObjects_, 0);
    cache_.resize(numObjects_);
    sizes_.assign(numObjects_, {});
    return true;
  }

  // The count of a container or string: the low nibble, or a following integer.
  bool readCount(uint8_t info, uint64_t* pos, uint64_t* count) {
    if (info != 0x0F) {
      *count = info;
      return true;
    }
    // A low nibble of 15 means that an integer object follows with the real count. The bytes 5F 10
    // 14 describe a string of 20 characters: marker, one-byte integer, 0x14. On success pos is
    // left at the first content byte.
    if (*pos >= tableOffset_) return fail("truncated object count");
    uint8_t marker = p_[*pos];
    if ((marker & 0xF0) != 0x10 || (marker & 0x0F) > 3) return fail("bad object count");
    unsigned size = 1u << (marker & 0x0F);
    if (*pos + 1 + size > tableOffset_) return fail("truncated object count");
    *count = readBE(*pos + 1, size);
    *pos += 1 + size;
    return true;
  }

  // Whether count elements of elementSize bytes fit before the offset table.
  bool fits(uint64_t pos, uint64_t count, uint64_t elementSize) const {
    if (pos > tableOffset_) return false;
    // Division keeps a huge count from overflowing a product. elementSize must not be zero;
    // callers pass 1, 2 or the checked reference size.
    return count <= (tableOffset_ - pos) / elementSize;
  }

  // Reads a reference without testing that its bytes exist, so the container must pass fits for
  // its whole table first.
  bool readRef(uint64_t pos, uint64_t* ref) {
    *ref = readBE(pos, refSize_);
    if (*ref >= numObjects_) return fail("object reference out of range");
    return true;
  }

  // Reads object index at nesting depth; an object referenced again answers
  // the value decoded the first time (containers are shared, not copied).
  // Adds the object's logical size to *total when given.
  bool readObject(uint64_t index, int depth, Value* out, Extent* total) {
    if (index >= numObjects_) return fail("object reference out of range");
    // State 1 means the object is still being read further up the call chain, so it contains
    // itself. Without this test the recursion would go round until the depth limit.
    if (state_[index] == 1) return fail("object refers to itself (cycle)");
    if (state_[index] == 0) {
      // Tested before descending, which bounds the recursion and so the use of the call stack.
      if (depth > kMaxDepth) return fail("property list nested too deeply");
      uint64_t offset = readBE(tableOffset_ + index * offsetSize_, offsetSize_);
      // An object must start after the 8-byte header and before the offset table, which makes
      // reading its marker byte valid.
      if (offset < 8 || offset >= tableOffset_) return fail("object offset out of range");
      state_[index] = 1;
      // On failure the state stays at 1, which does no harm because the whole read is given up.
      if (!parseObject(offset, depth, &cache_[index], &sizes_[index])) return false;
      state_[index] = 2;
    }
    // A shared object counts once per reference, with everything it holds,
    // and nests as deep as it did where it was first read.
    const Extent& size = sizes_[index];
    // The first read checked the depth only at that place. A container of height 5 first met at
    // depth 2 reaches 7, but met again at depth 10 it reaches 15, so the sum is tested at each
    // reference.
    if (depth + size.height > kMaxDepth) return fail("property list nested too deeply");
    if (total && !total->add(size)) return fail(tooManyObjectsMessage());
    *out = cache_[index];
    return true;
  }

  // Decodes the object whose marker is at pos. The high nibble gives the type and the low nibble a
  // size, a count or a variant. Containers recurse through readObject and pass their own size as
  // the total, so each child adds itself to the parent.
  bool parseObject(uint64_t pos, int depth, Value* out, Extent* size) {
    *size = Extent{};
    const uint8_t marker = p_[pos];
    const uint8_t type = marker >> 4, info = marker & 0x0F;
    ++pos;
    switch (type) {
      case 0x0:
        if (marker == 0x08 || marker == 0x09) {
          *out = Value(marker == 0x09);
          return true;
        }
        // The format's null marker ends here too. A null Value means failure to the callers, so it
        // could not be told from an error.
        return fail("unsupported simple object");
      case 0x1: {
        // The nibble is a power of two, so 4 means 16 bytes, the widest integer accepted.
        if (info > 4) return fail("bad integer size");
        unsigned size = 1u << info;
        if (!fits(pos, size, 1)) return fail("truncated integer");
        // Integers of 1, 2 and 4 bytes are unsigned and only 8 bytes carry a sign: a single FF is
        // 255, while eight of them are -1.
        if (size <= 4) {
          *out = Value(static_cast<long long>(readBE(pos, size)));
        } else if (size == 8) {
          *out = Value(static_cast<long long>(static_cast<int64_t>(readBE(pos, 8))));
        } else {
          // A 16-byte integer is accepted if it fits 64 bits. A zero high half leaves an unsigned
          // number, which is how values above the signed maximum are stored; a high half of ones
          // with the low sign bit set is a negative one.
          uint64_t high = readBE(pos, 8), low = readBE(pos + 8, 8);
          if (high == 0)
            *out = Value(static_cast<unsigned long long>(low));
          else if (high == ~uint64_t(0) && (low >> 63))
            *out = Value(static_cast<long long>(static_cast<int64_t>(low)));
          else
            return fail("integer out of 64-bit range");
        }
        return true;
      }
      case 0x2:
        if (info == 2) {
          if (!fits(pos, 4, 1)) return fail("truncated real");
          uint32_t bits = static_cast<uint32_t>(readBE(pos, 4));
          float f;
          // Copies the bits to reinterpret them as a float. readBE has already put them in the
          // machine's own order, so no byte swap is needed.
          std::memcpy(&f, &bits, 4);
          *out = Value(static_cast<double>(f));
          return true;
        }
        if (info == 3) {
          if (!fits(pos, 8, 1)) return fail("truncated real");
          uint64_t bits = readBE(pos, 8);
          double d;
          std::memcpy(&d, &bits, 8);
          *out = Value(d);
          return true;
        }
        return fail("bad real size");
      case 0x3: {
        if (info != 3) return fail("bad date");
        if (!fits(pos, 8, 1)) return fail("truncated date");
        uint64_t bits = readBE(pos, 8);
        double d;
        std::memcpy(&d, &bits, 8);
        *out = Value(Date{d});
        return true;
      }
      case 0x4: {
        uint64_t count;
        if (!readCount(info, &pos, &count)) return false;
        if (!fits(pos, count, 1)) return fail("truncated data");
        *out = Value(Data(p_ + pos, p_ + pos + count));
        return true;
      }
      case 0x5: {
        uint64_t count;
        if (!readCount(info, &pos, &count)) return false;
        // Testing the count against the space left comes before the string is built, so a false
        // count cannot cause a huge allocation.
        if (!fits(pos, count, 1)) return fail("truncated string");
        std::string s(reinterpret_cast<const char*>(p_ + pos), count);
        if (!isAscii(s)) return fail("non-ASCII byte in ASCII string");
        *out = Value(std::move(s));
        return true;
      }
      case 0x6: {
        uint64_t count;
        if (!readCount(info, &pos, &count)) return false;
        // The count is in 16-bit UTF-16 units, not in characters or bytes.
        if (!fits(pos, count, 2)) return fail("truncated string");
        std::string s;
        s.reserve(count);
        for (uint64_t k = 0; k < count; ++k) {
          char32_t u = static_cast<char32_t>(readBE(pos + 2 * k, 2));
          if (u >= 0xD800 && u <= 0xDBFF) {
            if (k + 1 >= count) return fail("unpaired surrogate in string");
            char32_t lo = static_cast<char32_t>(readBE(pos + 2 * (k + 1), 2));
            if (lo < 0xDC00 || lo > 0xDFFF) return fail("unpaired surrogate in string");
            // Each half carries ten bits. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600. The extra step of k skips the low half just used.
            u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
            ++k;
          } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return fail("unpaired surrogate in string");
          }
          appendUtf8(s, u);
        }
        *out = Value(std::move(s));
        return true;
      }
      case 0x8: {
        // Here the nibble is the byte count less one, not a power of two: 0x80 has one byte and
        // 0x83 has four.
        unsigned size = info + 1u;
        if (size > 8) return fail("bad UID size");
        if (!fits(pos, size, 1)) return fail("truncated UID");
        *out = PlistUID::make(readBE(pos, size));
        return true;
      }
      case 0xA: {
        uint64_t count;
        if (!readCount(info, &pos, &count)) return false;
        // Bounds the reserve below as well as the reads, since each item takes at least one byte
        // of reference.
        if (!fits(pos, count, refSize_)) return fail("array count exceeds the data");
        Array items;
        items.reserve(count);
        for (uint64_t k = 0; k < count; ++k) {
          uint64_t ref;
          Value item;
          if (!readRef(pos + k * refSize_, &ref) || !readObject(ref, depth + 1, &item, size)) return false;
          items.push_back(std::move(item));
        }
        *out = Value(std::move(items));
        return true;
      }
      case 0xD: {
        uint64_t count;
        if (!readCount(info, &pos, &count)) return false;
        // The first test keeps count * 2 from overflowing before fits sees it.
        if (count > UINT64_MAX / 2 || !fits(pos, count * 2, refSize_)) return fail("dictionary count exceeds the data");
        Dictionary items;
        for (uint64_t k = 0; k < count; ++k) {
          uint64_t keyRef, valueRef;
          Value key, value;
          // All key references come first, then all value references. With three entries and
          // one-byte references, the keys are at offsets 0 to 2 and the values at 3 to 5.
          if (!readRef(pos + k * refSize_, &keyRef) || !readRef(pos + (count + k) * refSize_, &valueRef)) return false;
          if (!readObject(keyRef, depth + 1, &key, size)) return false;
          if (!key.isString()) return fail("dictionary key is not a string");
          if (!readObject(valueRef, depth + 1, &value, size)) return false;
          // If a key occurs twice, the later entry replaces the earlier one.
          items[key.stringValue()] = std::move(value);
        }
        *out = Value(std::move(items));
        return true;
      }
      default: break;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "unknown object type 0x%02x", marker);
    return fail(buf);
  }

  const uint8_t* p_;
  uint64_t n_;
  unsigned offsetSize_ = 0, refSize_ = 0;
  uint64_t numObjects_ = 0, top_ = 0, tableOffset_ = 0;
  std::vector<uint8_t> state_;  // 0 unread, 1 being read, 2 read
  std::vector<Value> cache_;
  std::vector<Extent> sizes_;
  std::string error_;
};

// ======================= binary writer =======================

class BinaryWriter {
 public:
  std::optional<Data> run(const Value& root, std::string* error) {
    uint64_t top;
    // The whole tree must be flattened before anything is encoded, because the width of a
    // reference depends on the final number of nodes.
    if (!flatten(root, 0, &top)) {
      *error = error_;
      return std::nullopt;
    }
    const uint64_t count = nodes_.size();
    // The largest index is count - 1, so 256 nodes still fit one-byte references and 257 need two.
    refSize_ = bytesFor(count - 1);
    out_.assign({'b', 'p', 'l', 'i', 's', 't', '0', '0'});
    std::vector<uint64_t> offsets;
    offsets.reserve(count);
    for (const Node& node : nodes_) {
      offsets.push_back(out_.size());
      encode(node);
    }
    const uint64_t tableOffset = out_.size();
    // The table starts after every object, so a width that holds its position holds each object
    // offset too.
    const unsigned offsetSize = bytesFor(tableOffset);
    for (uint64_t o : offsets) putBE(o, offsetSize);
    // Six filler bytes, two size bytes and three 8-byte numbers make up the 32-byte trailer that
    // parseTrailer expects.
    for (int k = 0; k < 6; ++k) out_.push_back(0);
    out_.push_back(static_cast<uint8_t>(offsetSize));
    out_.push_back(static_cast<uint8_t>(refSize_));
    putBE(count, 8);
    putBE(top, 8);
    putBE(tableOffset, 8);
    // Moves the buffer out, which leaves the writer spent.
    return std::move(out_);
  }

 private:
  // One object of the output. Its position in nodes_ is the number that references use and also
  // its place in the offset table.
  struct Node {
    Value scalar;  // null for containers
    enum Kind : uint8_t { Scalar, String, Array, Dictionary } kind = Scalar;
    std::string string;
    std::vector<uint64_t> refs;  // arrays: items; dictionaries: keys then values
  };

  // Rounds up to 1, 2, 4 or 8 bytes, the widths that an integer marker can express as a power of
  // two.
  static unsigned bytesFor(uint64_t v) {
    if (v < (1ull << 8)) return 1;
    if (v < (1ull << 16)) return 2;
    if (v < (1ull << 32)) return 4;
    return 8;
  }

  bool fail(const std::string& message) {
    if (error_.empty()) error_ = message;
    return false;
  }

  // Equal strings share one node, whether they are dictionary keys or values, so repeated keys
  // cost one reference each. Other scalars get a node per occurrence.
  uint64_t addString(const std::string& s) {
    auto it = strings_.find(s);
    if (it != strings_.end()) return it->second;
    Node node;
    node.kind = Node::String;
    node.string = s;
    nodes_.push_back(std::move(node));
    strings_.emplace(s, nodes_.size() - 1);
    return nodes_.size() - 1;
  }

  // Numbers a value and everything below it. A container takes its slot before its children, so
  // the root has index 0. Values with no property-list form are refused here, which lets encode
  // run without error checks.
  bool flatten(const Value& v, int depth, uint64_t* index) {
    if (depth > kMaxDepth) return fail("property list nested too deeply");
    const Value::Type t = v.type();
    if (t == Value::Type::Null) return fail(notPlistMessage(v));
    if (t == Value::Type::Object && !PlistUID::from(v)) return fail(notPlistMessage(v));
    if (t == Value::Type::String || isGeometry(t)) {
      std::string s = t == Value::Type::String ? v.stringValue() : geometryString(v);
      std::vector<char32_t> cps;
      // Strings are validated now because encode ignores the result of decoding.
      if (!isAscii(s) && !decodeUtf8(s, &cps)) return fail("string is not valid UTF-8");
      *index = addString(s);
      return true;
    }
    if (t == Value::Type::Array) {
      *index = nodes_.size();
      nodes_.emplace_back();
      nodes_[*index].kind = Node::Array;
      std::vector<uint64_t> refs;
      refs.reserve(v.arrayValue().size());
      for (const Value& item : v.arrayValue()) {
        uint64_t r;
        if (!flatten(item, depth + 1, &r)) return false;
        refs.push_back(r);
      }
      // Looked up again by index: the recursion appends to nodes_ and may reallocate it, so a
      // reference taken before the loop would dangle.
      nodes_[*index].refs = std::move(refs);
      return true;
    }
    if (t == Value::Type::Dictionary) {
      *index = nodes_.size();
      nodes_.emplace_back();
      nodes_[*index].kind = Node::Dictionary;
      const Dictionary& d = v.dictionaryValue();
      // Keys fill the first half and values the second. For entries a: 1 and b: 2, visited in that
      // order, the dictionary is node 0, its keys are 1 and 3, its values 2 and 4, and refs is 1,
      // 3, 2, 4.
      std::vector<uint64_t> refs(d.size() * 2);
      size_t k = 0;
      for (const auto& [key, value] : d) {
        std::vector<char32_t> cps;
        if (!isAscii(key) && !decodeUtf8(key, &cps)) return fail("dictionary key is not valid UTF-8");
        refs[k] = addString(key);
        uint64_t r;
        if (!flatten(value, depth + 1, &r)) return false;
        refs[d.size() + k] = r;
        ++k;
      }
      nodes_[*index].refs = std::move(refs);
      return true;
    }
    Node node;
    node.scalar = v;
    nodes_.push_back(std::move(node));
    *index = nodes_.size() - 1;
    return true;
  }

  void putBE(uint64_t v, unsigned size) {
    for (int k = static_cast<int>(size) - 1; k >= 0; --k) out_.push_back(static_cast<uint8_t>(v >> (8 * k)));
  }

  void putMarker(uint8_t type, uint64_t count) {
    // Counts up to 14 fit the nibble. 15 is the signal for a following integer, so a count of 15
    // already needs the long form.
    if (count < 15) {
      out_.push_back(static_cast<uint8_t>((type << 4) | count));
      return;
    }
    out_.push_back(static_cast<uint8_t>((type << 4) | 0x0F));
    unsigned size = bytesFor(count);
    // Stores the width as its power of two: 1, 2, 4 and 8 bytes become 0 to 3, the inverse of the
    // shift in readCount.
    out_.push_back(static_cast<uint8_t>(0x10 | (size == 1 ? 0 : size == 2 ? 1 : size == 4 ? 2 : 3)));
    putBE(count, size);
  }

  void putDouble(uint8_t marker, double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    out_.push_back(marker);
    putBE(bits, 8);
  }

  void encode(const Node& node) {
    switch (node.kind) {
      case Node::String: {
        // ASCII takes one byte per character. Anything else goes out as UTF-16, since the ASCII
        // string type cannot hold it.
        if (isAscii(node.string)) {
          putMarker(0x5, node.string.size());
          out_.insert(out_.end(), node.string.begin(), node.string.end());
          return;
        }
        std::vector<char32_t> cps;
        decodeUtf8(node.string, &cps);
        std::vector<uint16_t> units;
        for (char32_t cp : cps) {
          if (cp >= 0x10000) {
            // Splits a code point above 0xFFFF into two ten-bit halves: 0x1F600 becomes D83D DE00.
            units.push_back(static_cast<uint16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            units.push_back(static_cast<uint16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
          } else {
            units.push_back(static_cast<uint16_t>(cp));
          }
        }
        // The count is of units, so a character written as a pair counts twice.
        putMarker(0x6, units.size());
        for (uint16_t u : units) putBE(u, 2);
        return;
      }
      case Node::Array:
        putMarker(0xA, node.refs.size());
        for (uint64_t r : node.refs) putBE(r, refSize_);
        return;
      case Node::Dictionary:
        // refs holds a key and a value for each entry, so the entry count is half its size.
        putMarker(0xD, node.refs.size() / 2);
        for (uint64_t r : node.refs) putBE(r, refSize_);
        return;
      case Node::Scalar: break;
    }
    const Value& v = node.scalar;
    switch (v.type()) {
      case Value::Type::Boolean: out_.push_back(v.boolValue() ? 0x09 : 0x08); return;
      case Value::Type::Integer: {
        // Uses the 16-byte form with a zero high half, because eight bytes alone would be read
        // back as signed and a large value would turn negative.
        if (v.isUnsignedInteger()) {
          out_.push_back(0x14);
          putBE(0, 8);
          putBE(v.unsignedValue(), 8);
          return;
        }
        int64_t i = v.integerValue();
        // Negative numbers take all eight bytes, since shorter integers are read as unsigned: one
        // byte FF would come back as 255.
        if (i < 0) {
          out_.push_back(0x13);
          putBE(static_cast<uint64_t>(i), 8);
          return;
        }
        unsigned size = bytesFor(static_cast<uint64_t>(i));
        out_.push_back(static_cast<uint8_t>(0x10 | (size == 1 ? 0 : size == 2 ? 1 : size == 4 ? 2 : 3)));
        putBE(static_cast<uint64_t>(i), size);
        return;
      }
      case Value::Type::Real: putDouble(0x23, v.doubleValue()); return;
      case Value::Type::Date: putDouble(0x33, v.dateValue().secondsSinceReferenceDate); return;
      case Value::Type::Data: {
        const Data& d = v.dataValue();
        putMarker(0x4, d.size());
        out_.insert(out_.end(), d.begin(), d.end());
        return;
      }
      case Value::Type::Object: {
        // Dereferenced without a test because flatten refused every object that is not a PlistUID.
        uint64_t uid = *PlistUID::from(v);
        unsigned size = bytesFor(uid);
        out_.push_back(static_cast<uint8_t>(0x80 | (size - 1)));
        putBE(uid, size);
        return;
      }
      default: return;  // flatten admits no other kind
    }
  }

  std::vector<Node> nodes_;
  std::unordered_map<std::string, uint64_t> strings_;
  unsigned refSize_ = 1;
  Data out_;
  std::string error_;
};

// ======================= XML writer =======================

class XmlWriter {
 public:
  std::optional<Data> run(const Value& root, std::string* error) {
    out_ =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n";
    // A failure part way leaves incomplete text in out_, which is dropped and never returned.
    if (!writeValue(root, 0)) {
      *error = error_;
      return std::nullopt;
    }
    out_ += "</plist>\n";
    return Data(out_.begin(), out_.end());
  }

 private:
  bool fail(const std::string& message) {
    if (error_.empty()) error_ = message;
    return false;
  }

  void indent(int level) { out_.append(static_cast<size_t>(level), '\t'); }

  bool escaped(const std::string& s) {
    std::vector<char32_t> cps;
    // Checked before any character is appended, since the loop below copies bytes above 0x7F
    // unchanged.
    if (!isAscii(s) && !decodeUtf8(s, &cps)) return fail("string is not valid UTF-8");
    for (char c : s) {
      switch (c) {
        case '&': out_ += "&amp;"; break;
        case '<': out_ += "&lt;"; break;
        case '>': out_ += "&gt;"; break;
        // An XML parser turns a raw carriage return into a newline, so it is written as a
        // character reference to survive reading.
        case '\r': out_ += "&#13;"; break;
        case '\t':
        case '\n': out_ += c; break;
        default:
          // XML 1.0 allows no control characters below 0x20 besides tab, newline and carriage
          // return, not even as references. The cast keeps UTF-8 bytes, negative where char is
          // signed, from being taken for controls.
          if (static_cast<uint8_t>(c) < 0x20) return fail("string holds a control character XML cannot carry");
          out_ += c;
      }
    }
    return true;
  }

  // Only the text is escaped. The tag goes out as given, so it must be a plain element name.
  bool element(const char* tag, const std::string& text) {
    out_ += '<';
    out_ += tag;
    out_ += '>';
    if (!escaped(text)) return false;
    out_ += "</";
    out_ += tag;
    out_ += ">\n";
    return true;
  }

  bool writeValue(const Value& v, int level) {
    if (level > kMaxDepth) return fail("property list nested too deeply");
    const Value::Type t = v.type();
    if (isGeometry(t)) {
      indent(level);
      return element("string", geometryString(v));
    }
    switch (t) {
      case Value::Type::Null: return fail(notPlistMessage(v));
      case Value::Type::Object: {
        auto uid = PlistUID::from(v);
        if (!uid) return fail(notPlistMessage(v));
        // XML has no UID element, so the number is wrapped in a dictionary with the single key
        // CF$UID, which readDict turns back into a PlistUID. The level stays the same because the
        // dictionary takes the place of the value.
        return writeValue(dict({{"CF$UID", Value(static_cast<unsigned long long>(*uid))}}), level);
      }
      case Value::Type::Boolean:
        indent(level);
        out_ += v.boolValue() ? "<true/>\n" : "<false/>\n";
        return true;
      case Value::Type::Integer:
        indent(level);
        return element("integer",
                       v.isUnsignedInteger() ? std::to_string(v.unsignedValue()) : std::to_string(v.integerValue()));
      case Value::Type::Real: indent(level); return element("real", formatReal(v.doubleValue()));
      case Value::Type::String: indent(level); return element("string", v.stringValue());
      case Value::Type::Date: {
        std::string text;
        // The XML date has whole seconds, so a fraction is lost here, while the binary form stores
        // the full double.
        if (!formatDate(v.dateValue(), &text)) return fail("date outside the years 1 to 9999");
        indent(level);
        return element("date", text);
      }
      case Value::Type::Data: {
        QByteArray b64 =
            QByteArray(reinterpret_cast<const char*>(v.dataValue().data()), static_cast<qsizetype>(v.dataValue().size()))
                .toBase64();
        // Lines shorten with the indentation, counting a tab as 8 columns, but never go below 16
        // characters: 76 at level 0, 52 at level 3, and 16 from level 8 on. Empty data writes the
        // two tags with no line between them.
        const int lineLength = std::max(16, 76 - 8 * level);
        indent(level);
        out_ += "<data>\n";
        for (qsizetype k = 0; k < b64.size(); k += lineLength) {
          indent(level);
          out_.append(b64.constData() + k, static_cast<size_t>(std::min<qsizetype>(lineLength, b64.size() - k)));
          out_ += '\n';
        }
        indent(level);
        out_ += "</data>\n";
        return true;
      }
      case Value::Type::Array: {
        indent(level);
        // Empty containers use the self-closing tag. The reader sees a start and an end element
        // for it, as for the open form.
        if (v.arrayValue().empty()) {
          out_ += "<array/>\n";
          return true;
        }
        out_ += "<array>\n";
        for (const Value& item : v.arrayValue())
          if (!writeValue(item, level + 1)) return false;
        indent(level);
        out_ += "</array>\n";
        return true;
      }
      case Value::Type::Dictionary: {
        indent(level);
        if (v.dictionaryValue().empty()) {
          out_ += "<dict/>\n";
          return true;
        }
        out_ += "<dict>\n";
        for (const auto& [key, value] : v.dictionaryValue()) {
          indent(level + 1);
          if (!element("key", key) || !writeValue(value, level + 1)) return false;
        }
        indent(level);
        out_ += "</dict>\n";
        return true;
      }
      default: return fail("value has no property-list form");
    }
  }

  std::string out_;
  std::string error_;
};

// ======================= XML reader =======================

class XmlReader {
 public:
  // fromRawData makes no copy, so the caller's bytes must stay alive and unchanged until the
  // reader is done.
  explicit XmlReader(const Data& bytes)
      : r_(QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()))) {
    // Limits how many characters one entity may expand to, so a short document cannot grow into a
    // huge text. Going past the limit is a parse error.
    r_.setEntityExpansionLimit(1024);
  }

  Value run(std::string* error) {
    Value result;
    if (!parseDocument(&result)) {
      *error = error_;
      return Value();
    }
    return result;
  }

 private:
  bool fail(const std::string& message) {
    if (error_.empty()) {
      // The line is where the parser stands when the error is found, which may be past the start
      // of the faulty element.
      error_ = message + " (line " + std::to_string(r_.lineNumber()) + ")";
    }
    return false;
  }

  bool xmlError() { return fail("malformed XML: " + r_.errorString().toStdString()); }

  // Advances to the next start or end element, skipping whitespace, comments
  // and processing instructions; other text is an error.
  bool nextElement(QXmlStreamReader::TokenType* token) {
    while (true) {
      QXmlStreamReader::TokenType t = r_.readNext();
      switch (t) {
        case QXmlStreamReader::StartElement:
        case QXmlStreamReader::EndElement:
        // The end of the document is returned as a success, so callers must check which token they
        // got.
        case QXmlStreamReader::EndDocument: *token = t; return true;
        case QXmlStreamReader::Invalid: return xmlError();
        case QXmlStreamReader::Characters:
          if (!r_.isWhitespace()) return fail("unexpected text \"" + r_.text().toString().toStdString() + "\"");
          break;
        default: break;  // StartDocument, DTD, Comment, ProcessingInstruction, EntityReference
      }
    }
  }

  bool parseDocument(Value* out) {
    QXmlStreamReader::TokenType t;
    if (!nextElement(&t)) return false;
    if (t != QXmlStreamReader::StartElement) return fail("no property-list element");
    // The plist wrapper is optional: a document whose root is itself a value, such as a bare dict,
    // is read directly. Inside the wrapper exactly one value is allowed.
    if (r_.name() == u"plist") {
      if (!nextElement(&t)) return false;
      if (t != QXmlStreamReader::StartElement) return fail("empty property list");
      if (!readValue(0, out)) return false;
      if (!nextElement(&t)) return false;
      if (t == QXmlStreamReader::StartElement) return fail("more than one value in the property list");
      if (t != QXmlStreamReader::EndElement) return fail("unterminated property list");
    } else if (!readValue(0, out)) {
      return false;
    }
    if (!nextElement(&t)) return false;
    if (t != QXmlStreamReader::EndDocument) return fail("content after the property list");
    if (r_.hasError()) return xmlError();
    return true;
  }

  bool text(std::string* out) {
    // Collects the text up to the end tag and leaves the parser on it, so the next nextElement
    // call moves past this element. A child element inside the text is an error.
    QString s = r_.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    if (r_.hasError()) return xmlError();
    *out = s.toStdString();
    return true;
  }

  // The view points into s, so the string must outlive it. Text made of whitespace alone gives an
  // empty view, which the number and date parsers refuse.
  static std::string_view trimmed(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return std::string_view(s).substr(b, e - b + 1);
  }

  // Reads the element just started into out.
  bool readValue(int depth, Value* out) {
    // On entry the parser stands on the value's start element, and on success it stands on the
    // matching end element. The container loops depend on that balance.
    if (depth > kMaxDepth) return fail("property list nested too deeply");
    const std::string tag = r_.name().toString().toStdString();
    if (tag == "dict") return readDict(depth, out);
    if (tag == "array") {
      Array items;
      QXmlStreamReader::TokenType t;
      while (true) {
        if (!nextElement(&t)) return false;
        // Each item consumes its own end tag, so an end element seen here closes the array.
        if (t == QXmlStreamReader::EndElement) break;
        if (t != QXmlStreamReader::StartElement) return fail("unterminated array");
        Value item;
        if (!readValue(depth + 1, &item)) return false;
        items.push_back(std::move(item));
      }
      *out = Value(std::move(items));
      return true;
    }
    if (tag == "true" || tag == "false") {
      QXmlStreamReader::TokenType t;
      if (!nextElement(&t)) return false;
      if (t != QXmlStreamReader::EndElement) return fail("<" + tag + "> must be empty");
      *out = Value(tag == "true");
      return true;
    }
    std::string body;
    if (tag == "string") {
      // String text is kept as it is, with leading and trailing whitespace, while numbers and
      // dates are trimmed before parsing.
      if (!text(&body)) return false;
      *out = Value(std::move(body));
      return true;
    }
    if (tag == "integer") {
      if (!text(&body)) return false;
      if (!parseInteger(trimmed(body), out)) return fail("bad integer \"" + body + "\"");
      return true;
    }
    if (tag == "real") {
      if (!text(&body)) return false;
      double d;
      if (!parseReal(trimmed(body), &d)) return fail("bad real \"" + body + "\"");
      *out = Value(d);
      return true;
    }
    if (tag == "date") {
      if (!text(&body)) return false;
      Date d;
      if (!parseDate(trimmed(body), &d)) return fail("bad date \"" + body + "\"");
      *out = Value(d);
      return true;
    }
    if (tag == "data") {
      if (!text(&body)) return false;
      QByteArray compact;
      // Line breaks and indentation are part of the normal layout of data, but the strict decoder
      // below stops at any character outside the base64 alphabet, so they are removed first.
      for (char c : body)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') compact.push_back(c);
      auto decoded = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
      if (!decoded) return fail("bad base64 in <data>");
      *out = Value(Data(decoded.decoded.begin(), decoded.decoded.end()));
      return true;
    }
    return fail("unexpected element <" + tag + ">");
  }

  bool readDict(int depth, Value* out) {
    Dictionary items;
    QXmlStreamReader::TokenType t;
    while (true) {
      if (!nextElement(&t)) return false;
      if (t == QXmlStreamReader::EndElement) break;
      if (t != QXmlStreamReader::StartElement) return fail("unterminated dictionary");
      if (r_.name() != u"key") return fail("dictionary value without a key");
      std::string key;
      if (!text(&key)) return false;
      if (!nextElement(&t)) return false;
      if (t != QXmlStreamReader::StartElement) return fail("dictionary key \"" + key + "\" without a value");
      // Two keys in a row get the missing-value message; otherwise readValue would only call the
      // second key an unexpected element.
      if (r_.name() == u"key") return fail("dictionary key \"" + key + "\" without a value");
      Value value;
      if (!readValue(depth + 1, &value)) return false;
      // A repeated key keeps its last value, as in the binary reader.
      items[key] = std::move(value);
    }
    // Undoes the writer's wrapping of UIDs. It needs exactly one entry, CF$UID, with a
    // non-negative integer; with a second key, a negative number or another type, the dictionary
    // stays as it is.
    if (items.size() == 1) {
      auto it = items.find("CF$UID");
      if (it != items.end() && it->second.type() == Value::Type::Integer &&
          (it->second.isUnsignedInteger() || it->second.integerValue() >= 0)) {
        *out = PlistUID::make(it->second.unsignedValue());
        return true;
      }
    }
    *out = Value(std::move(items));
    return true;
  }

  QXmlStreamReader r_;
  std::string error_;
};

// The log gets the message even when the caller passes no error string.
void report(const char* what, const std::string& message, std::string* error) {
  logMessage("PropertyList: %s: %s", what, message.c_str());
  if (error) *error = message;
}

}  // namespace

// Picks the decoder by content and not by any file name. formatOut is set as soon as the format is
// recognised, so it is filled even if decoding then fails, and it is left alone when the data is
// neither format.
Value read(const Data& bytes, Format* formatOut, std::string* error) {
  std::string message;
  Value result;
  static const char kMagic[] = "bplist00";
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), kMagic, 8) == 0) {
    if (formatOut) *formatOut = Format::Binary;
    // The same first six bytes with another version are refused below instead of being tried as
    // XML.
    result = BinaryReader(bytes).run(&message);
  } else if (bytes.size() >= 6 && std::memcmp(bytes.data(), kMagic, 6) == 0) {
    message = "unsupported binary property-list version";
  } else {
    size_t i = 0;
    // The byte order mark and whitespace are skipped only to find the first real character. The
    // XML reader still gets the full bytes.
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) i = 3;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n')) ++i;
    if (i < bytes.size() && bytes[i] == '<') {
      if (formatOut) *formatOut = Format::XML;
      result = XmlReader(bytes).run(&message);
    } else {
      message = bytes.empty() ? "empty data" : "not a property list";
    }
  }
  // Null marks failure without doubt, since neither reader yields a null value on success.
  if (result.isNull()) {
    report("cannot read property list", message, error);
    return Value();
  }
  if (error) error->clear();
  return result;
}

std::optional<Data> write(const Value& value, Format format, std::string* error) {
  std::string message;
  std::optional<Data> out =
      format == Format::Binary ? BinaryWriter().run(value, &message) : XmlWriter().run(value, &message);
  if (!out) {
    report("cannot write property list", message, error);
    return std::nullopt;
  }
  // Success empties the string, so a message left from an earlier call cannot be mistaken for a
  // new one.
  if (error) error->clear();
  return out;
}

Value readFile(const std::string& path, Format* formatOut, std::string* error) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) {
    report("cannot read property list", "cannot open " + path + ": " + file.errorString().toStdString(), error);
    return Value();
  }
  QByteArray bytes = file.readAll();
  std::string message;
  // read has already logged the reason, but it does not know the path, so the log line below adds
  // it.
  Value v = read(Data(bytes.begin(), bytes.end()), formatOut, &message);
  if (v.isNull()) {
    logMessage("PropertyList: the file %s is not a readable property list", path.c_str());
    if (error) *error = message;
  } else if (error) {
    error->clear();
  }
  return v;
}

bool writeFile(const Value& value, const std::string& path, Format format, std::string* error) {
  // Encoding comes before the file is touched, so a value that cannot be written leaves an
  // existing file as it was.
  std::optional<Data> bytes = write(value, format, error);
  if (!bytes) return false;
  // QSaveFile writes to a temporary file and puts it in place of the target on commit, so a
  // failure part way keeps the old contents.
  QSaveFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::WriteOnly)) {
    report("cannot write property list", "cannot open " + path + ": " + file.errorString().toStdString(), error);
    return false;
  }
  // A short write counts as failure, and commit runs only after a full write. The error text is
  // taken before cancelWriting discards the temporary file.
  if (file.write(reinterpret_cast<const char*>(bytes->data()), static_cast<qint64>(bytes->size())) !=
          static_cast<qint64>(bytes->size()) ||
      !file.commit()) {
    report("cannot write property list", "cannot write " + path + ": " + file.errorString().toStdString(), error);
    file.cancelWriting();
    return false;
  }
  return true;
}

}  // namespace PropertyList
}  // namespace vl
