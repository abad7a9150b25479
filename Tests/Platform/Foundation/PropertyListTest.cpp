/*
 * Checks the property list reader and writer in both the XML and the binary form: exchange with
 * Python's plistlib, round trips through PL::write and PL::read, and refusal of malformed input.
 * The interchange table feeds the plistlib tests and the round-trip test, with strictlyEqual as
 * the judge because plain equality is too lax for some values. Binary input with chosen faults or
 * sharing comes from Crafted, which surrounds raw object bytes with a header, offset table and
 * trailer, and from CraftedRefs, which encodes containers on top of it. Tests share helpers but no
 * state; the plistlib tests also need python3 and the script fixture.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <set>
#include <sstream>

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyList.h"
#include "Support/TestEnvironment.h"

using vl::Array;
using vl::Data;
using vl::Date;
using vl::Dictionary;
using vl::Value;
namespace PL = vl::PropertyList;

namespace {

// The result is seconds from 2001-01-01 00:00:00, negative before it. For 2024-02-29 12:30:45 the
// years 2001 to 2023 give 8400 days, January adds 31 and the day of the month 28, so the value is
// 8459 * 86400 + 45045 = 730902645. The month must be 1 to 12, since it indexes monthDays
// unchecked.
Value dateOf(int y, unsigned m, unsigned d, int hh = 0, int mm = 0, int ss = 0) {
  // Days from 2001-01-01 computed independently of the reader (a plain loop).
  auto isLeap = [](int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; };
  static const int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  long days = 0;
  for (int year = 2001; year < y; ++year) days += isLeap(year) ? 366 : 365;
  // Earlier years are subtracted whole, from y up to 2000, and the months and days are then added
  // forwards as for later dates. 1970-01-01 comes out as -11323 days.
  for (int year = y; year < 2001; ++year) days -= isLeap(year) ? 366 : 365;
  // February counts here only when m is past it, so the leap day is added for March onwards. 29
  // February itself gets its 28 days from d - 1.
  for (unsigned month = 1; month < m; ++month) days += monthDays[month - 1] + (month == 2 && isLeap(y) ? 1 : 0);
  days += d - 1;
  return Value(Date{static_cast<double>(days) * 86400.0 + hh * 3600 + mm * 60 + ss});
}

Data bytesOf(const std::string& s) { return Data(s.begin(), s.end()); }

// The same table as interop.py builds on the Python side. -0.0 stands alone:
// plistlib's binary writer merges it with an earlier 0.0.
std::vector<std::pair<std::string, Value>> interchangeCases() {
  // Neighbours such as 255 and 256, or 65535 and 65536, lie on both sides of the point where an
  // integer needs more bytes in the binary form. The last two entries are the limits of the signed
  // 64-bit range.
  Array integers;
  for (long long i : std::initializer_list<long long>{0LL, 1LL, -1LL, 14LL, 15LL, 16LL, 255LL, 256LL, 65535LL, 65536LL, 2147483648LL, 4294967296LL,
                      -2147483648LL, static_cast<long long>(INT64_MAX), static_cast<long long>(INT64_MIN)})
    integers.push_back(Value(i));
  // One more than INT64_MAX, so this value and the next fit only an unsigned 64-bit integer.
  integers.push_back(Value(9223372036854775808ULL));
  integers.push_back(Value(UINT64_MAX));

  Data all256(256);
  for (int i = 0; i < 256; ++i) all256[i] = static_cast<uint8_t>(i);

  // Forty entries exceed 14, the largest count that fits in the low four bits of a binary marker,
  // so the binary form has to use the extended count.
  Dictionary wide;
  for (int i = 0; i < 40; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "key%02d", i);
    wide[key] = Value(i * 1.5);
  }
  Array longArray;
  // With 300 different integers, one-byte references can no longer number all the objects of the
  // binary form.
  for (int i = 0; i < 300; ++i) longArray.push_back(Value(i));

  return {
      {"true", Value(true)},
      {"false", Value(false)},
      {"integers", Value(integers)},
      {"unsigned_max", Value(UINT64_MAX)},
      {"int64_min", Value(static_cast<long long>(INT64_MIN))},
      {"negative_zero", Value(-0.0)},
      {"reals", vl::array({0.0, 0.1, 1e300, -1e300, 1e-300, 5e-324, -2.5, 3.141592653589793, 1.0})},
      {"strings", vl::array({"", "plain", "<&>\"'", "Gr\u00fc\u00dfe \u2013 \u65e5\u672c\u8a9e \U0001F3A8",
                             "tab\tline\nend", std::string(40, 'a')})},
      {"data", vl::array({Data{}, Data{0}, all256, Data(100, 0xFF)})},
      {"dates", vl::array({dateOf(2001, 1, 1), dateOf(2024, 2, 29, 12, 30, 45), dateOf(1970, 1, 1),
                           dateOf(1900, 6, 1, 23, 59, 59)})},
      {"nested", vl::dict({{"a", vl::array({1, vl::dict({{"b", vl::array({true, "x", Array{}})}})})},
                           {"\u00fc", vl::dict({{"empty", Dictionary{}},
                                                {"arr", vl::array({Array{}, vl::array({vl::array({0.5})})})}})},
                           {"zz", Data{1, 2}}})},
      {"wide_dict", Value(wide)},
      {"long_array", Value(longArray)},
  };
}

// Equality that also tells -0.0 from 0.0 and a boolean from an integer.
bool strictlyEqual(const Value& a, const Value& b) {
  // Comparing the types first means that the equality of Value is never asked to judge a boolean
  // against an integer or an integer against a real.
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case Value::Type::Real:
      // 0.0 == -0.0 is true in floating point, so the sign bit has to be compared as well. A NaN
      // would not equal even itself here.
      return a.doubleValue() == b.doubleValue() && std::signbit(a.doubleValue()) == std::signbit(b.doubleValue());
    case Value::Type::Array:
      if (a.count() != b.count()) return false;
      for (size_t i = 0; i < a.count(); ++i)
        if (!strictlyEqual(a.at(i), b.at(i))) return false;
      return true;
    case Value::Type::Dictionary:
      if (a.count() != b.count()) return false;
      // One direction is enough: with equal counts, and every key of a found in b, b has no room
      // for an extra key.
      for (const auto& [k, v] : a.dictionaryValue())
        if (!b.contains(k) || !strictlyEqual(v, b[k])) return false;
      return true;
    // The signedness must match too, so a value above INT64_MAX that was read back as a signed
    // number does not pass.
    case Value::Type::Integer: return a.isUnsignedInteger() == b.isUnsignedInteger() && a == b;
    default: return a == b;
  }
}

// A file that cannot be opened gives the same empty Data as an empty file.
Data readAll(const std::string& path) {
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) return {};
  QByteArray b = f.readAll();
  return Data(b.begin(), b.end());
}

std::string interopCommand(const std::string& mode, const QTemporaryDir& dir) {
  // The quotes keep a path with spaces together as one shell argument.
  return "python3 '" + vltest::fixturePath("plist/interop.py") + "' " + mode + " '" + dir.path().toStdString() + "'";
}

// The file names are built from the case names, as in "wide_dict.py.xml", so a case added to the
// table needs a case of the same name in the script.
TEST(PropertyListInterop, ReadsWhatPlistlibWrites) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  std::string out;
  ASSERT_EQ(vltest::runCommand(interopCommand("write", dir), &out), 0) << out;
  ASSERT_NE(out.find("WROTE"), std::string::npos) << out;
  for (const auto& [name, expected] : interchangeCases()) {
    for (auto [ext, format] : {std::pair{"xml", PL::Format::XML}, std::pair{"bin", PL::Format::Binary}}) {
      SCOPED_TRACE(name + "." + ext);
      std::string path = dir.path().toStdString() + "/" + name + ".py." + ext;
      PL::Format detected{};
      std::string error;
      Value got = PL::readFile(path, &detected, &error);
      EXPECT_TRUE(error.empty()) << error;
      EXPECT_EQ(detected, format);
      EXPECT_TRUE(strictlyEqual(got, expected)) << "read " << got.description() << "\nwant " << expected.description();
    }
  }
}

// Every file is written before the script starts, because a single run of it checks the whole
// directory.
TEST(PropertyListInterop, PlistlibReadsWhatWeWrite) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  auto cases = interchangeCases();
  for (const auto& [name, value] : cases) {
    std::string base = dir.path().toStdString() + "/" + name + ".ours.";
    ASSERT_TRUE(PL::writeFile(value, base + "xml", PL::Format::XML)) << name;
    ASSERT_TRUE(PL::writeFile(value, base + "bin", PL::Format::Binary)) << name;
  }
  std::string out;
  ASSERT_EQ(vltest::runCommand(interopCommand("check", dir), &out), 0) << out;
  // A set makes the order of the script's lines irrelevant and merges repeated ones.
  std::set<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.insert(line);
  for (const auto& [name, value] : cases)
    for (const char* ext : {"xml", "bin"}) EXPECT_TRUE(lines.count("OK " + name + " " + ext)) << name << "." << ext;
  // Two distinct lines per case and nothing else: 13 cases require 26. An additional line, such as
  // a report of a mismatch, fails the test even if all the OK lines are there.
  EXPECT_EQ(lines.size(), cases.size() * 2) << out;
}

TEST(PropertyList, RoundTripsEveryCaseInBothFormats) {
  for (const auto& [name, value] : interchangeCases()) {
    for (auto format : {PL::Format::XML, PL::Format::Binary}) {
      SCOPED_TRACE(name + (format == PL::Format::XML ? " xml" : " binary"));
      // A mistake made alike by writer and reader cancels out in a round trip. The plistlib tests,
      // fed from the same table, are what would expose it.
      auto bytes = PL::write(value, format);
      ASSERT_TRUE(bytes);
      PL::Format detected{};
      Value back = PL::read(*bytes, &detected);
      EXPECT_EQ(detected, format);
      EXPECT_TRUE(strictlyEqual(back, value)) << back.description();
    }
  }
}

TEST(PropertyList, GeometryAndUidsHaveTheirStoredForms) {
  // Points, rectangles, sizes and ranges come back as strings, so the type is lost and the reader
  // of a list must know what it expects. Whole numbers appear without a fraction, as the 1 in "{1,
  // 2.5}". The UID 300 does not fit in one byte, so its binary form needs at least two.
  Value v = vl::dict({{"p", vl::Point{1, 2.5}},
                      {"r", vl::Rect(0, 1, 2, 3)},
                      {"s", vl::Size{4, 5}},
                      {"n", vl::Range{3, 7}},
                      {"u", vl::PlistUID::make(300)}});
  for (auto format : {PL::Format::XML, PL::Format::Binary}) {
    auto bytes = PL::write(v, format);
    ASSERT_TRUE(bytes);
    Value back = PL::read(*bytes);
    EXPECT_EQ(back["p"], Value("{1, 2.5}"));
    EXPECT_EQ(back["r"], Value("{{0, 1}, {2, 3}}"));
    EXPECT_EQ(back["s"], Value("{4, 5}"));
    EXPECT_EQ(back["n"], Value("{3, 7}"));
    EXPECT_EQ(vl::PlistUID::from(back["u"]), std::optional<uint64_t>(300));
  }
  // XML carries a UID as a one-entry dictionary.
  std::string xml = [&] {
    auto b = PL::write(vl::PlistUID::make(7), PL::Format::XML);
    return std::string(b->begin(), b->end());
  }();
  EXPECT_NE(xml.find("<dict>\n\t<key>CF$UID</key>\n\t<integer>7</integer>\n</dict>"), std::string::npos) << xml;
}

TEST(PropertyList, WritesTheStandardXmlForm) {
  Value v = vl::dict({{"a & b", 1}, {"list", vl::array({true, 0.5, Data{0, 1, 2}})}, {"when", dateOf(2024, 2, 29, 12, 30, 45)}});
  auto bytes = PL::write(v, PL::Format::XML);
  ASSERT_TRUE(bytes);
  // The comparison is exact, so indentation and line ends are part of the contract: the root value
  // is not indented, each container adds one tab, and base64 text stands at the level of its tags.
  // The bytes 0, 1, 2 are 24 bits, which split into four groups of six with the values 0, 0, 4, 2,
  // giving AAEC.
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
            "<plist version=\"1.0\">\n"
            "<dict>\n"
            "\t<key>a &amp; b</key>\n"
            "\t<integer>1</integer>\n"
            "\t<key>list</key>\n"
            "\t<array>\n"
            "\t\t<true/>\n"
            "\t\t<real>0.5</real>\n"
            "\t\t<data>\n"
            "\t\tAAEC\n"
            "\t\t</data>\n"
            "\t</array>\n"
            "\t<key>when</key>\n"
            "\t<date>2024-02-29T12:30:45Z</date>\n"
            "</dict>\n"
            "</plist>\n");
}

// An object type that adds nothing to vl::Object, standing for anything that has no property list
// form.
class Unwritable : public vl::Object {};

TEST(PropertyList, RefusesValuesWithoutAPropertyListForm) {
  struct Case {
    const char* name;
    Value value;
  };
  // The faults sit at the root, inside containers and in a key, so the writer has to check at
  // every depth. In the string, 0xC3 announces a two-byte sequence but 0x28 is no continuation
  // byte; 0xFF occurs nowhere in UTF-8.
  const Case cases[] = {
      {"null root", Value()},
      {"null in array", vl::array({1, Value()})},
      {"null in dictionary", vl::dict({{"k", Value()}})},
      {"object", vl::dict({{"k", Value(std::make_shared<Unwritable>())}})},
      {"invalid UTF-8 string", vl::array({std::string("\xC3\x28")})},
      {"invalid UTF-8 key", vl::dict({{std::string("\xFF"), 1}})},
  };
  for (const Case& c : cases) {
    for (auto format : {PL::Format::XML, PL::Format::Binary}) {
      SCOPED_TRACE(c.name);
      vl::LogCapture log;
      std::string error;
      EXPECT_FALSE(PL::write(c.value, format, &error));
      EXPECT_FALSE(error.empty());
      EXPECT_TRUE(log.contains("PropertyList")) << error;
    }
  }
  // XML cannot carry most control characters; the binary form can.
  std::string error;
  // XML 1.0 allows only tab, line feed and carriage return below 0x20, and not even a character
  // reference can carry 0x01.
  EXPECT_FALSE(PL::write(Value(std::string("a\x01")), PL::Format::XML, &error));
  auto bin = PL::write(Value(std::string("a\x01")), PL::Format::Binary);
  ASSERT_TRUE(bin);
  EXPECT_EQ(PL::read(*bin), Value(std::string("a\x01")));
  // A carriage return survives the XML form.
  auto xml = PL::write(Value("a\r\nb\r"), PL::Format::XML);
  ASSERT_TRUE(xml);
  // An XML parser turns a literal CR or CR LF into a single LF. Equality therefore depends on the
  // writer emitting CR as a character reference.
  EXPECT_EQ(PL::read(*xml), Value("a\r\nb\r"));
}

// A binary list made by hand: objects in order, then the offset table and trailer.
struct Crafted {
  // An object's position in this vector is the number by which others refer to it. The field has
  // to stay first, because the cases initialise it by position, as in Crafted{{{0x09}}}.
  std::vector<Data> objects;
  unsigned offsetSize = 1;
  unsigned refSize = 1;
  uint64_t top = 0;
  int64_t numObjects = -1;        // -1: the real count
  int badOffsetIndex = -1;        // this entry of the offset table points past the objects
  int64_t tableOffsetShift = 0;   // moves the recorded offset-table position

  Data build() const {
    Data out = bytesOf("bplist00");
    std::vector<uint64_t> offsets;
    for (const Data& o : objects) {
      offsets.push_back(out.size());
      out.insert(out.end(), o.begin(), o.end());
    }
    uint64_t table = out.size();
    auto put = [&](uint64_t v, unsigned size) {
      // Big-endian, as the format requires: 300 in two bytes becomes 0x01 0x2C. Bits above the
      // given size are dropped, so the size must suit the largest value.
      for (int k = static_cast<int>(size) - 1; k >= 0; --k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
    };
    // The table is written with a usable width even when the trailer is to claim 0 or 9, so the
    // recorded size stays the only fault.
    unsigned os = std::clamp(offsetSize, 1u, 8u);
    // For objects of two bytes and one byte the offsets are 8 and 10 and the table starts at 11. A
    // badOffsetIndex of 1 then records 111 in a list of 45 bytes.
    for (size_t i = 0; i < offsets.size(); ++i)
      put(static_cast<int>(i) == badOffsetIndex ? table + 100 : offsets[i], os);
    // The trailer is exactly 32 bytes: six zeros, the two sizes, then object count, top object and
    // table position in 8 bytes each. A reader finds it by counting back from the end.
    for (int k = 0; k < 6; ++k) out.push_back(0);
    out.push_back(static_cast<uint8_t>(offsetSize));
    out.push_back(static_cast<uint8_t>(refSize));
    put(numObjects < 0 ? objects.size() : static_cast<uint64_t>(numObjects), 8);
    put(top, 8);
    put(table + tableOffsetShift, 8);
    return out;
  }
};

Data deeplyNestedBinary(int depth) {
  Crafted c;
  c.refSize = 2;
  c.offsetSize = 4;
  // Object i is a one-element array that refers to object i + 1, so the depth grows by one for
  // each three-byte object. For i = 257 the bytes are 0xA1 0x01 0x02. Two-byte references limit
  // the depth to 65535.
  for (int i = 0; i < depth; ++i) c.objects.push_back({0xA1, static_cast<uint8_t>((i + 1) >> 8), static_cast<uint8_t>(i + 1)});
  c.objects.push_back({0x09});
  return c.build();
}

TEST(PropertyList, RefusesMalformedBinaryLists) {
  Data valid = *PL::write(vl::dict({{"a", vl::array({1, "two", 3.0})}, {"b", Data{1, 2, 3}}}), PL::Format::Binary);
  Data truncated(valid.begin(), valid.begin() + static_cast<long>(valid.size() / 2));
  Data badMagicVersion = valid;
  // Byte 7 is the last character of "bplist00", so the header becomes "bplist01" and all else
  // stays valid.
  badMagicVersion[7] = '1';

  struct Case {
    const char* name;
    Data bytes;
  };
  // The high half of a marker is the type and the low half a count, or for numbers the power of
  // two of the size: 0xA1 is an array of one, 0x15 an integer of 32 bytes. A low half of F puts
  // the count in a following integer, so 0x23, a real, is no valid count. The string 0x5A claims
  // ten characters but has two; the other eight would still lie inside the file, in the table and
  // trailer, so the objects must be bounded by the table.
  std::vector<Case> cases = {
      {"empty", {}},
      {"garbage", bytesOf("hello, this is not a property list")},
      {"header only", bytesOf("bplist00")},
      {"truncated", truncated},
      {"unknown version", badMagicVersion},
      {"array containing itself", Crafted{{{0xA1, 0x00}}}.build()},
      {"two arrays containing each other", Crafted{{{0xA1, 0x01}, {0xA1, 0x00}}}.build()},
      {"dictionary value referring to the dictionary",
       Crafted{{{0xD1, 0x01, 0x00}, {0x51, 'k'}}}.build()},
      {"object reference past the objects", Crafted{{{0xA1, 0x05}}}.build()},
      {"offset past the objects", [] { Crafted c{{{0xA1, 0x01}, {0x09}}}; c.badOffsetIndex = 1; return c.build(); }()},
      {"offset size 0", [] { Crafted c{{{0x09}}}; c.offsetSize = 0; return c.build(); }()},
      {"offset size 9", [] { Crafted c{{{0x09}}}; c.offsetSize = 9; return c.build(); }()},
      {"reference size 0", [] { Crafted c{{{0x09}}}; c.refSize = 0; return c.build(); }()},
      {"top object out of range", [] { Crafted c{{{0x09}}}; c.top = 4; return c.build(); }()},
      {"object count beyond the table", [] { Crafted c{{{0x09}}}; c.numObjects = 1000000; return c.build(); }()},
      {"no objects", [] { Crafted c{{{0x09}}}; c.numObjects = 0; return c.build(); }()},
      {"offset table past the trailer", [] { Crafted c{{{0x09}}}; c.tableOffsetShift = 50; return c.build(); }()},
      {"huge array count", Crafted{{{0xAF, 0x13, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}}.build()},
      {"huge dictionary count", Crafted{{{0xDF, 0x13, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}}.build()},
      {"huge data length", Crafted{{{0x4F, 0x13, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00}}}.build()},
      {"string longer than the data", Crafted{{{0x5A, 'a', 'b'}}}.build()},
      {"bad count marker", Crafted{{{0x5F, 0x23, 0, 0, 0, 0, 0, 0, 0, 3, 'a', 'b', 'c'}}}.build()},
      {"integer size 32 bytes", Crafted{{{0x15, 0, 0, 0, 0}}}.build()},
      {"16-byte integer beyond 64 bits",
       Crafted{{{0x14, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}}}.build()},
      {"truncated 8-byte integer", Crafted{{{0x13, 0, 0}}}.build()},
      {"real of 2 bytes", Crafted{{{0x21, 0, 0}}}.build()},
      {"unpaired surrogate", Crafted{{{0x61, 0xD8, 0x00}}}.build()},
      {"non-ASCII byte in ASCII string", Crafted{{{0x51, 0xE9}}}.build()},
      {"dictionary key not a string", Crafted{{{0xD1, 0x01, 0x01}, {0x10, 0x01}}}.build()},
      {"unknown object type", Crafted{{{0x70}}}.build()},
      {"null object", Crafted{{{0x00}}}.build()},
      {"nesting deeper than the limit", deeplyNestedBinary(PL::kMaxDepth + 10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vl::LogCapture log;
    std::string error;
    Value v = PL::read(c.bytes, nullptr, &error);
    EXPECT_TRUE(v.isNull()) << v.description();
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(log.contains("PropertyList: cannot read property list")) << error;
  }
  // The crafted lists are well formed apart from their fault.
  EXPECT_EQ(PL::read(deeplyNestedBinary(PL::kMaxDepth - 10)).type(), Value::Type::Array);
  // Two references to one object are legal. A check for cycles must look at the objects currently
  // being decoded, not at all those seen before.
  EXPECT_EQ(PL::read(Crafted{{{0xA2, 0x01, 0x01}, {0x09}}}.build()), vl::array({true, true}));
}

// Builds crafted lists whose objects reference each other by index.
struct CraftedRefs {
  Crafted c;
  // Four-byte offsets leave room for lists past 255 bytes, where one-byte table entries would be
  // cut off.
  explicit CraftedRefs(unsigned refSize) { c.refSize = refSize; c.offsetSize = 4; }

  void putRef(Data& o, uint64_t ref) const {
    for (int k = static_cast<int>(c.refSize) - 1; k >= 0; --k) o.push_back(static_cast<uint8_t>(ref >> (8 * k)));
  }
  // A container marker with its count (extended form past 14).
  static Data header(uint8_t type, uint64_t count) {
    // A count up to 14 fits in the marker: an array of 3 starts with 0xA3. Beyond that a four-byte
    // integer follows, so 300 gives 0xAF 0x12 0x00 0x00 0x01 0x2C.
    if (count < 15) return {static_cast<uint8_t>(type << 4 | count)};
    return {static_cast<uint8_t>(type << 4 | 0x0F), 0x12, static_cast<uint8_t>(count >> 24),
            static_cast<uint8_t>(count >> 16), static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count)};
  }
  Data array(const std::vector<uint64_t>& refs) const {
    Data o = header(0xA, refs.size());
    for (uint64_t r : refs) putRef(o, r);
    return o;
  }
  Data dictionary(const std::vector<uint64_t>& keys, const std::vector<uint64_t>& values) const {
    // The count comes from the keys alone, so both vectors must have the same length. All key
    // references precede all value references; they are not interleaved.
    Data o = header(0xD, keys.size());
    for (uint64_t r : keys) putRef(o, r);
    for (uint64_t r : values) putRef(o, r);
    return o;
  }
  static Data ascii(const std::string& s) {
    // The length is in bytes and the marker stands for ASCII, so the text must not contain bytes
    // above 0x7F.
    Data o = header(0x5, s.size());
    o.insert(o.end(), s.begin(), s.end());
    return o;
  }
};

// A document-like list: {"layers": [20,000 references to one dictionary of
// `entries` keys]}, about 20 KB.
Data manyReferencesToOneDictionary(size_t references, unsigned entries) {
  CraftedRefs b(1);
  // 0 top, 1 "layers", 2 the array, 3 the shared dictionary, then its keys and values.
  std::vector<uint64_t> keys, values;
  for (unsigned k = 0; k < entries; ++k) {
    // Keys take the even indices from 4 and values the odd ones from 5: entry 39 uses 82 and 83.
    // One-byte references reach 255, which allows at most 126 entries.
    keys.push_back(4 + 2 * k);
    values.push_back(5 + 2 * k);
  }
  b.c.objects = {b.dictionary({1}, {2}), CraftedRefs::ascii("layers"),
                 b.array(std::vector<uint64_t>(references, 3)), b.dictionary(keys, values)};
  for (unsigned k = 0; k < entries; ++k) {
    b.c.objects.push_back(CraftedRefs::ascii("key" + std::to_string(k)));
    b.c.objects.push_back({0x10, static_cast<uint8_t>(k)});
  }
  return b.c.build();
}

// An object referenced many times decodes once and is shared copy-on-write;
// a small list that would stand for more values than the cap is refused.
TEST(PropertyList, SharedObjectsAreDecodedOnceAndCounted) {
  // Under the cap: 5,000 references to one dictionary of 40 entries (405,001 values).
  const Data shared = manyReferencesToOneDictionary(5000, 40);
  Value v = PL::read(shared);
  ASSERT_TRUE(v["layers"].isArray());
  const Value& layers = v["layers"];
  ASSERT_EQ(layers.count(), 5000u);
  EXPECT_EQ(layers.at(4999)["key39"], Value(39));
  // Equal contents would not prove sharing, so the addresses are compared.
  EXPECT_EQ(&layers.at(0).dictionaryValue(), &layers.at(4999).dictionaryValue()) << "one dictionary, shared";
  // Changing one element leaves the others alone.
  Value edited = v;
  // Each mutable accessor on the way down has to detach its own level from v. The checks below
  // look at a sibling in the edited copy and at the same element in the original.
  edited.mutableDictionary()["layers"].mutableArray()[7].mutableDictionary()["key0"] = Value("changed");
  EXPECT_EQ(edited["layers"].at(7)["key0"], Value("changed"));
  EXPECT_EQ(edited["layers"].at(8)["key0"], Value(0));
  EXPECT_EQ(v["layers"].at(7)["key0"], Value(0));

  struct Case {
    const char* name;
    Data bytes;
  };
  // A dictionary of 60 entries stands for 121 values: itself, 60 keys and 60 values. Times 20,000
  // that is 2.42 million. In the nested case 250 * 250 * 250 gives 15.6 million leaves, and the
  // arrays between them add the rest.
  const Case refused[] = {
      // 20,000 references to a dictionary of 60 entries: 20 KB standing for 2.4 million values.
      {"references to one big dictionary", manyReferencesToOneDictionary(20000, 60)},
      // Three levels of 250 references each: 15.7 million values from 800 bytes.
      {"nested references", [] {
         CraftedRefs b(1);
         b.c.objects = {b.array(std::vector<uint64_t>(250, 1)), b.array(std::vector<uint64_t>(250, 2)),
                        b.array(std::vector<uint64_t>(250, 3)), {0x09}};
         return b.c.build();
       }()},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    // Confirms that the input itself is small, so a limit on its size could not be what refuses
    // it.
    EXPECT_LT(c.bytes.size(), 22000u);
    vl::LogCapture log;
    std::string error;
    EXPECT_TRUE(PL::read(c.bytes, nullptr, &error).isNull());
    EXPECT_NE(error.find("expands to more than"), std::string::npos) << error;
    EXPECT_TRUE(log.contains("PropertyList: cannot read property list")) << error;
  }
}

// A shared object nests as deep at every place it is referenced: a chain
// reached again from deep inside another chain passes the nesting limit.
TEST(PropertyList, SharedObjectsKeepTheNestingLimit) {
  // With a chain of 2 the objects are 0: [1, 4], 1: [2], 2: [3], 3: true, 4: [5], 5: [1]. The
  // longest path is 0, 4, 5, 1, 2, 3, which is 2 * 2 + 2 = 6 levels. Indices pass 255 for the
  // chains used below, hence the two-byte references.
  auto build = [](int chain) {
    CraftedRefs b(2);
    // 0: [1, 2 + chain]; 1..chain: a chain of one-element arrays ending in true;
    // chain+1: true; chain+2..2*chain+1: a second chain ending in object 1.
    const uint64_t last = static_cast<uint64_t>(chain) + 1;
    // The chain at object 1 is listed first, at a shallow level, and met again at the end of the
    // second chain. A reader that reuses the decoded value must also take its height into account
    // there.
    b.c.objects.push_back(b.array({1, last + 1}));
    for (int i = 1; i <= chain; ++i) b.c.objects.push_back(b.array({static_cast<uint64_t>(i) + 1}));
    b.c.objects.push_back({0x09});
    for (int i = 0; i < chain; ++i) b.c.objects.push_back(b.array({i + 1 < chain ? last + 2 + i : 1}));
    return b.c.build();
  };
  // 2 * 200 + 2 levels: within the limit, and written back unchanged.
  const Value within = PL::read(build(200));
  ASSERT_TRUE(within.isArray());
  auto again = PL::write(within, PL::Format::Binary);
  ASSERT_TRUE(again);
  EXPECT_EQ(PL::read(*again), within);
  // 2 * 300 + 2 levels: each chain alone is within the limit, together they are not.
  vl::LogCapture log;
  std::string error;
  EXPECT_TRUE(PL::read(build(300), nullptr, &error).isNull());
  EXPECT_NE(error.find("nested too deeply"), std::string::npos) << error;
}

TEST(PropertyList, SurvivesDamageAnywhereInABinaryList) {
  Value v = vl::dict({{"name", "Gr\u00fc\u00dfe"}, {"items", vl::array({1, -1, 2.5, Data{9, 9}, dateOf(2020, 1, 1)})},
                      {"nested", vl::dict({{"x", vl::array({vl::array({true})})}})}});
  Data valid = *PL::write(v, PL::Format::Binary);
  ASSERT_EQ(PL::read(valid), v);
  vl::LogCapture log;
  // Every proper prefix must fail, since cutting the end moves the place where the trailer is
  // looked for.
  for (size_t len = 0; len < valid.size(); ++len) {
    Data cut(valid.begin(), valid.begin() + static_cast<long>(len));
    EXPECT_TRUE(PL::read(cut).isNull()) << "prefix of " << len << " bytes";
  }
  // Starts after the eight header bytes, so the damage falls on objects, offset table and trailer.
  for (size_t i = 8; i < valid.size(); ++i) {
    // The XOR flips the low half of a byte and keeps the type of a marker: 0xA1 becomes 0xAE, an
    // array of 14 instead of one.
    for (uint8_t b : {uint8_t(0x00), uint8_t(0xFF), uint8_t(valid[i] ^ 0x0F)}) {
      Data damaged = valid;
      damaged[i] = b;
      std::string error;
      Value r = PL::read(damaged, nullptr, &error);
      // Damage may leave a readable list, for instance with another number in it, or not change
      // the byte at all. Success is therefore allowed, but a null result and an error text must
      // come together.
      EXPECT_EQ(r.isNull(), !error.empty()) << "byte " << i;
    }
  }
}

TEST(PropertyList, RefusesMalformedXmlLists) {
  // This frame is valid in itself, as the last check of the test shows by reading a good
  // dictionary through it, so a refusal is due to the text between.
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
  const std::string tail = "\n</plist>\n";
  struct Case {
    const char* name;
    std::string text;
  };
  std::string deep;
  for (int i = 0; i < PL::kMaxDepth + 5; ++i) deep += "<array>";
  for (int i = 0; i < PL::kMaxDepth + 5; ++i) deep += "</array>";
  // The two out-of-range integers are the nearest possible: UINT64_MAX + 1 and INT64_MIN - 1.
  // Several other cases are well-formed XML, so the parser accepts them and the property list
  // rules have to refuse them.
  const Case cases[] = {
      {"wrong value tag", "<dict><key>a</key><strang>x</strang></dict>"},
      {"mismatched end tag", "<dict><key>a</key><string>x</integer></dict>"},
      {"key without a value", "<dict><key>a</key></dict>"},
      {"two keys in a row", "<dict><key>a</key><key>b</key><string>x</string></dict>"},
      {"value without a key", "<dict><string>x</string></dict>"},
      {"bad integer", "<integer>12abc</integer>"},
      {"integer beyond 64 bits", "<integer>18446744073709551616</integer>"},
      {"integer below INT64_MIN", "<integer>-9223372036854775809</integer>"},
      {"bad real", "<real>1.5.5</real>"},
      {"bad date", "<date>2024-13-01T00:00:00Z</date>"},
      {"date without Z", "<date>2024-01-01T00:00:00</date>"},
      {"bad base64", "<data>AA*=</data>"},
      {"element inside a string", "<string>a<b/>c</string>"},
      {"text in a dictionary", "<dict>loose<key>a</key><true/></dict>"},
      {"true with content", "<true>yes</true>"},
      {"two values", "<true/><false/>"},
      {"empty plist", ""},
      {"unterminated", "<array><string>x</string>"},
      {"nesting deeper than the limit", deep},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vl::LogCapture log;
    std::string error;
    Value v = PL::read(bytesOf(head + c.text + tail), nullptr, &error);
    EXPECT_TRUE(v.isNull()) << v.description();
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(log.contains("PropertyList: cannot read property list")) << error;
  }
  // Not well-formed XML at all.
  EXPECT_TRUE(PL::read(bytesOf("<plist><dict>")).isNull());
  EXPECT_TRUE(PL::read(bytesOf("<plist></dict>")).isNull());
  // The same frame holds good values.
  EXPECT_EQ(PL::read(bytesOf(head + "<dict><key>a</key><integer>0x1F</integer><key>b</key><string/></dict>" + tail)),
            vl::dict({{"a", 31}, {"b", ""}}));
}

TEST(PropertyList, RefusesEntityExpansionBombs) {
  std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [\n<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">\n";
  char prev = 'a';
  // Ten entities, b to k, each hold ten references to the one before, so &k; stands for 10^10
  // copies of the text of a. The reader must refuse this without expanding it.
  for (char c = 'b'; c <= 'k'; ++c) {
    xml += std::string("<!ENTITY ") + c + " \"";
    for (int i = 0; i < 10; ++i) xml += std::string("&") + prev + ";";
    xml += "\">\n";
    prev = c;
  }
  xml += "]>\n<plist><string>&k;</string></plist>\n";
  vl::LogCapture log;
  EXPECT_TRUE(PL::read(bytesOf(xml)).isNull());
  EXPECT_TRUE(log.contains("PropertyList"));
}

TEST(PropertyList, FilesAreWrittenAtomically) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  std::string path = dir.path().toStdString() + "/list.plist";
  Value v = vl::dict({{"k", "v"}});
  ASSERT_TRUE(PL::writeFile(v, path, PL::Format::Binary));
  PL::Format format{};
  // The format is neither passed in nor visible in the file name, so it has to be detected from
  // the contents.
  EXPECT_EQ(PL::readFile(path, &format), v);
  EXPECT_EQ(format, PL::Format::Binary);
  Data before = readAll(path);

  // A value that cannot be written leaves the old file as it was, with no stray files.
  std::string error;
  EXPECT_FALSE(PL::writeFile(vl::dict({{"k", Value()}}), path, PL::Format::XML, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(readAll(path), before);
  // Hidden files are included so that a leftover temporary file beside the target would be
  // counted, even with a leading dot. The one entry is list.plist.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);

  // An unwritable location and a missing file fail with an error.
  vl::LogCapture log;
  EXPECT_FALSE(PL::writeFile(v, dir.path().toStdString() + "/missing/list.plist", PL::Format::XML, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(PL::readFile(dir.path().toStdString() + "/nothing.plist", nullptr, &error).isNull());
  EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
}

}  // namespace
