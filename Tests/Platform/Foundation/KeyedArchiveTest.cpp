/*
 * Checks the keyed archiver and the Color type it stores. Values and colours are archived and read
 * back, a Python script judges the written files and supplies others to read, and a class
 * registered by a test encodes its own keys. Hand-made archives come from archiveOf, where
 * references are positions in the object list and "$null" takes position 0. Broken ones must yield
 * a null value, an error text and a log line, and the last test bounds how far shared references
 * may expand.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Graphics/Color.h"
#include "Support/TestEnvironment.h"

using vl::Array;
using vl::Color;
using vl::Data;
using vl::Dictionary;
using vl::PlistUID;
using vl::Value;
namespace KA = vl::KeyedArchive;
namespace PL = vl::PropertyList;

namespace {

Value uid(uint64_t n) { return PlistUID::make(n); }

// The result of write is dereferenced unchecked, so the value must be one that a binary property
// list can hold.
Data toBinary(const Value& v) { return *PL::write(v, PL::Format::Binary); }

// An archive assembled by hand from its "$objects".
Data archiveOf(Array objects, uint64_t root = 1) {
  // The root defaults to object 1, right after "$null"; a test passes another index to make the
  // root reference dangle.
  return toBinary(vl::dict({{"$archiver", "NSKeyedArchiver"},
                            {"$version", 100000},
                            {"$top", vl::dict({{"root", uid(root)}})},
                            {"$objects", Value(std::move(objects))}}));
}

Value colorClass() { return vl::dict({{"$classname", "NSColor"}, {"$classes", vl::array({"NSColor", "NSObject"})}}); }

// Colour components are stored as text with a closing NUL, which is added by default. Pass false
// for raw bytes.
Data bytes(const std::string& s, bool nul = true) {
  Data d(s.begin(), s.end());
  if (nul) d.push_back(0);
  return d;
}

// A short write counts as failure. The file closes when f goes out of scope, so another process
// can read it in full once this returns.
bool writeFile(const std::string& path, const Data& d) {
  QFile f(QString::fromStdString(path));
  return f.open(QIODevice::WriteOnly) && f.write(reinterpret_cast<const char*>(d.data()), d.size()) == qint64(d.size());
}

// Equality is strict: model, space, alpha and the fallback of a named colour all count, even where
// two colours would look the same.
TEST(Color, ConvertsGreyAndCmykToRgbAndComparesExactly) {
  Color grey = Color::white(0.25, 0.5);
  EXPECT_EQ(grey.model(), Color::Model::Gray);
  EXPECT_DOUBLE_EQ(grey.red(), 0.25);
  EXPECT_DOUBLE_EQ(grey.blue(), 0.25);
  EXPECT_DOUBLE_EQ(grey.alpha(), 0.5);
  Color ink = Color::cmyk(0.1, 0.6, 1, 0.2);
  // Ink and black are added and capped at 1: red is 1 - (0.1 + 0.2) = 0.7, and blue is 1 - min(1,
  // 1 + 0.2) = 0. Multiplying the complements would give 0.72 for red.
  EXPECT_DOUBLE_EQ(ink.red(), 0.7);
  EXPECT_DOUBLE_EQ(ink.green(), 0.2);
  EXPECT_DOUBLE_EQ(ink.blue(), 0);
  // A named colour answers component queries from the fallback it was given.
  Color named = Color::named("System", "textColor", Color::rgb(0.1, 0.2, 0.3, 0.9));
  EXPECT_DOUBLE_EQ(named.green(), 0.2);
  EXPECT_DOUBLE_EQ(named.alpha(), 0.9);

  EXPECT_EQ(Color::rgb(1, 0, 0), Color::rgb(1, 0, 0));
  EXPECT_NE(Color::rgb(1, 0, 0), Color::rgb(1, 0, 0, 1, Color::Space::SRGB));
  // White as grey and white as RGB have the same components but differ in model.
  EXPECT_NE(Color::white(1), Color::rgb(1, 1, 1));
  EXPECT_NE(Color::rgb(1, 0, 0), Color::rgb(1, 0, 0, 0.999));
  EXPECT_NE(named, Color::named("System", "textColor"));

  // Boxed for key-value coding.
  Value boxed = vl::ValueConvert<Color>::to(ink);
  // Each conversion makes its own box, so the equality checks here must compare the colours inside
  // and not the objects' addresses.
  EXPECT_EQ(vl::ValueConvert<Color>::from(boxed), ink);
  EXPECT_EQ(boxed, vl::ValueConvert<Color>::to(Color::cmyk(0.1, 0.6, 1, 0.2)));
  EXPECT_NE(boxed, vl::ValueConvert<Color>::to(Color::cmyk(0.1, 0.6, 1, 0.3)));
  EXPECT_DOUBLE_EQ(boxed.objectValue()->valueForKey("redComponent").doubleValue(), 0.7);
}

// Exact equality is asked for, so values such as 1/3 and 0.30000000000000004 must be stored
// without losing a digit of the double.
TEST(KeyedArchive, ColorsRoundTripExactly) {
  using S = Color::Space;
  const Color colors[] = {
      Color::rgb(1, 0.5, 0, 0.25),
      Color::rgb(0.1, 0.2, 0.30000000000000004),
      Color::rgb(0.2, 0.4, 0.6, 1, S::CalibratedRGB),
      Color::rgb(0.9, 0.8, 0.7, 0.5, S::SRGB),
      Color::rgb(1.0 / 3, 2.0 / 3, 1, 1, S::GenericRGB),
      Color::white(0.79),
      Color::white(0.3, 0.5, S::CalibratedWhite),
      Color::cmyk(0.1, 0.2, 0.3, 0.4, 0.5),
      Color::named("System", "controlColor"),
      Color::named("Crayons", "Tangerine", Color::rgb(1, 0.5, 0, 1, S::SRGB)),
  };
  for (const Color& c : colors) {
    SCOPED_TRACE(c.description());
    Data archived = KA::archivedColor(c);
    ASSERT_FALSE(archived.empty());
    auto back = KA::unarchivedColor(archived);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, c) << back->description();
  }
}

// A round trip would miss a mistake shared by writer and reader, so a separate plist
// implementation inspects the files.
TEST(KeyedArchive, PlistlibSeesTheKeyedArchiveStructure) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::pair<const char*, Color> cases[] = {
      {"device-rgb", Color::rgb(1, 0.5, 0, 0.25)},
      {"calibrated-white", Color::white(0.75, 1, Color::Space::CalibratedWhite)},
      {"named", Color::named("System", "controlColor", Color::white(0.5))},
  };
  for (const auto& [kind, color] : cases) {
    SCOPED_TRACE(kind);
    std::string path = dir.path().toStdString() + "/" + kind + ".archive";
    ASSERT_TRUE(writeFile(path, KA::archivedColor(color)));
    std::string out;
    // The quotes keep a path with spaces in one argument. The last argument tells the script which
    // kind of colour to expect, and its output is shown when the exit code is not 0.
    ASSERT_EQ(vltest::runCommand("python3 '" + vltest::fixturePath("plist/archives.py") + "' check '" + path + "' " + kind,
                                 &out),
              0)
        << out;
    EXPECT_EQ(out, "VERDICT OK\n");
  }
}

TEST(KeyedArchive, ReadsArchivesInOtherWritersForms) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  std::string out;
  ASSERT_EQ(vltest::runCommand("python3 '" + vltest::fixturePath("plist/archives.py") + "' make '" +
                                   dir.path().toStdString() + "'",
                               &out),
            0)
      << out;
  // A file that cannot be opened is reported and gives empty data, so the comparison that uses it
  // fails too. ASSERT is not possible in a lambda that returns a value.
  auto load = [&](const std::string& name) {
    QFile f(dir.path() + "/" + QString::fromStdString(name) + ".archive");
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    QByteArray b = f.readAll();
    return Data(b.begin(), b.end());
  };
  using S = Color::Space;
  // No alpha in the archive means opaque.
  EXPECT_EQ(KA::unarchivedColor(load("rgb_no_alpha")), Color::rgb(0.2, 0.4, 0.6, 1, S::CalibratedRGB));
  EXPECT_EQ(KA::unarchivedColor(load("white_alpha")), Color::white(0.5, 0.25));
  EXPECT_EQ(KA::unarchivedColor(load("cmyk")), Color::cmyk(0.1, 0.2, 0.3, 0.4));
  EXPECT_EQ(KA::unarchivedColor(load("subclass")), Color::rgb(1, 0, 0));
  EXPECT_EQ(KA::unarchiveObjectWithData(load("collections")),
            vl::dict({{"list", vl::array({"text \u00e9", 1.5, Data{0, 1}, true})},
                      {"when", vl::Date{86400.5}},
                      {"size", 42}}));
  // A URL object decodes to its text, with the percent escape left as it is.
  EXPECT_EQ(KA::unarchiveObjectWithData(load("url")), Value("file:///tmp/My%20Style.vstyle"));
}

// Mixes scalar kinds, nested and empty containers, non-ASCII text and a boxed colour, and uses
// "name" both as a key and as a value, since equal strings may share one archived object.
TEST(KeyedArchive, ValuesRoundTrip) {
  Value v = vl::dict({{"name", "Gr\u00fc\u00dfe"},
                      {"items", vl::array({1, -2, 2.5, true, Data{1, 2}, vl::Date{12.5}, "name"})},
                      {"nested", vl::dict({{"empty", Array{}}, {"more", vl::dict({{"x", Dictionary{}}})}})},
                      {"color", vl::ValueConvert<Color>::to(Color::white(0.5))}});
  auto archived = KA::archivedDataWithRootObject(v);
  ASSERT_TRUE(archived);
  EXPECT_EQ(KA::unarchiveObjectWithData(*archived), v);
  // Scalars as roots, and a path archived as a file URL.
  for (const Value& root : {Value(3), Value("plain"), Value(Data{7})}) {
    auto a = KA::archivedDataWithRootObject(root);
    ASSERT_TRUE(a);
    EXPECT_EQ(KA::unarchiveObjectWithData(*a), root);
  }
  // The class name makes a plain path come out as a file URL. The space is not escaped, unlike in
  // the URL that was stored escaped to begin with.
  auto url = KA::archivedDataWithRootObjectOfClass(Value("/tmp/a b.vstyle"), "NSURL");
  ASSERT_TRUE(url);
  EXPECT_EQ(KA::unarchiveObjectWithData(*url), Value("file:///tmp/a b.vstyle"));
}

// A small object with one number and one string, used to try class registration. Unarchiving makes
// new instances, so isEqual has to compare contents for the round trip to be checked at all.
class Marker : public vl::Object {
  VL_OBJECT(Marker, vl::Object)
 public:
  explicit Marker(double w = 0, std::string label = {}) : weight(w), label(std::move(label)) {}
  bool isEqual(const vl::Object& o) const override {
    auto* m = dynamic_cast<const Marker*>(&o);
    return m && m->weight == weight && m->label == label;
  }
  double weight;
  std::string label;
};
VL_DEFINE_OBJECT(Marker, vl::Object)
void Marker::registerProperties(vl::ClassInfo&) {}

TEST(KeyedArchive, RegisteredClassesEncodeAndDecodeTheirKeys) {
  // Registration ties an archive name and its class chain to a decoder, an encoder and the C++
  // class. Both functions must use the same keys and types, or decoded markers would not equal the
  // originals.
  KA::registerClass(
      "VLTestMarker", {"VLTestMarker", "VLTestBase"},
      [](KA::Decoder& d) -> Value {
        return Value(std::make_shared<Marker>(d.decodeDouble("weight"), d.decodeString("label")));
      },
      [](const Value& v, KA::Encoder& e) {
        auto m = v.objectAs<Marker>();
        e.encodeDouble(m->weight, "weight");
        e.encodeString(m->label, "label");
      },
      &Marker::staticClassInfo());
  EXPECT_TRUE(KA::isRegisteredClass("VLTestMarker"));
  Value root = vl::array({Value(std::make_shared<Marker>(2.5, "first")), Value(std::make_shared<Marker>(-1, ""))});
  auto archived = KA::archivedDataWithRootObject(root);
  ASSERT_TRUE(archived);
  EXPECT_EQ(KA::unarchiveObjectWithData(*archived), root);
  // The class entry carries the registered chain.
  Value plist = PL::read(*archived);
  // Stays false if no class entry bears the name, so an absent entry fails as well as a wrong
  // chain. "NSObject" was not registered but must close the chain.
  bool found = false;
  for (const Value& o : plist["$objects"].arrayValue())
    if (o["$classname"] == Value("VLTestMarker"))
      found = o["$classes"] == vl::array({"VLTestMarker", "VLTestBase", "NSObject"});
  EXPECT_TRUE(found);
}

// Has no registration, so the archiver finds no archive class for it.
class Unregistered : public vl::Object {};

// One object that cannot be archived, even deep inside an array, makes the whole call fail; no
// partial archive is returned.
TEST(KeyedArchive, RefusesObjectsWithoutAnArchivableClass) {
  vl::LogCapture log;
  std::string error;
  EXPECT_FALSE(KA::archivedDataWithRootObject(vl::array({Value(std::make_shared<Unregistered>())}), &error));
  EXPECT_NE(error.find("no archivable class"), std::string::npos) << error;
  EXPECT_FALSE(KA::archivedDataWithRootObjectOfClass(Value(1), "NoSuchClass", &error));
  EXPECT_TRUE(log.contains("KeyedArchive: cannot archive"));
}

// Each case damages one part of an archive and gives a piece of the message it must cause. Cases
// that leave out or replace a top-level key use top, because archiveOf writes all four of them.
TEST(KeyedArchive, RefusesBrokenArchives) {
  const Value rgb = vl::dict({{"$class", uid(2)}, {"NSColorSpace", 2}, {"NSRGB", bytes("1 0 0")}});
  // Works on a copy, so rgb itself stays valid for the other cases and for the check after the
  // loop.
  auto withKey = [](Value v, const std::string& k, Value x) {
    v.mutableDictionary()[k] = std::move(x);
    return v;
  };
  auto top = [](Dictionary d) { return toBinary(Value(std::move(d))); };
  const Value objects = vl::array({"$null", rgb, colorClass()});
  struct Case {
    const char* name;
    Data data;
    const char* message;
  };
  const Case cases[] = {
      {"empty data", {}, "not a property list"},
      {"not a property list", bytes("garbage", false), "not a property list"},
      {"unknown class",
       archiveOf({"$null", vl::dict({{"$class", uid(2)}}),
                  vl::dict({{"$classname", "NSBundle"}, {"$classes", vl::array({"NSBundle", "NSObject"})}})}),
       "unknown class \"NSBundle\""},
      {"dangling root reference", archiveOf({"$null", rgb, colorClass()}, 9), "past the 3 archived objects"},
      {"dangling inner reference",
       archiveOf({"$null", vl::dict({{"$class", uid(2)}, {"NS.objects", vl::array({uid(40)})}}),
                  vl::dict({{"$classname", "NSArray"}, {"$classes", vl::array({"NSArray", "NSObject"})}})}),
       "past the"},
      {"array containing itself",
       archiveOf({"$null", vl::dict({{"$class", uid(2)}, {"NS.objects", vl::array({uid(1)})}}),
                  vl::dict({{"$classname", "NSArray"}, {"$classes", vl::array({"NSArray", "NSObject"})}})}),
       "refers to itself"},
      {"named colour whose fallback is itself",
       archiveOf({"$null", vl::dict({{"$class", uid(2)}, {"NSColorSpace", 6}, {"NSColor", uid(1)}}), colorClass()}),
       "refers to itself"},
      {"missing $top", top({{"$archiver", "NSKeyedArchiver"}, {"$version", 100000}, {"$objects", objects}}), "$top"},
      {"$top without root",
       top({{"$archiver", "NSKeyedArchiver"}, {"$version", 100000}, {"$top", vl::dict({{"x", uid(1)}})}, {"$objects", objects}}),
       "root"},
      {"root not a UID",
       top({{"$archiver", "NSKeyedArchiver"}, {"$version", 100000}, {"$top", vl::dict({{"root", 1}})}, {"$objects", objects}}),
       "root"},
      {"wrong archiver",
       top({{"$archiver", "Other"}, {"$version", 100000}, {"$top", vl::dict({{"root", uid(1)}})}, {"$objects", objects}}),
       "$archiver"},
      {"$objects not an array",
       top({{"$archiver", "NSKeyedArchiver"}, {"$version", 100000}, {"$top", vl::dict({{"root", uid(1)}})}, {"$objects", "x"}}),
       "$objects"},
      {"root not a dictionary", toBinary(vl::array({1})), "not a dictionary"},
      {"$class missing", archiveOf({"$null", vl::dict({{"NSColorSpace", 2}})}), "$class"},
      {"class entry without a name", archiveOf({"$null", vl::dict({{"$class", uid(2)}}), vl::dict({{"x", 1}})}),
       "$classname"},
      {"colour space a string", archiveOf({"$null", withKey(rgb, "NSColorSpace", "two"), colorClass()}), "not a number"},
      {"components not bytes", archiveOf({"$null", withKey(rgb, "NSRGB", "1 0 0"), colorClass()}), "not bytes"},
      {"components not numbers", archiveOf({"$null", withKey(rgb, "NSRGB", bytes("1 x 0")), colorClass()}), "NSRGB"},
      {"too few components", archiveOf({"$null", withKey(rgb, "NSRGB", bytes("1 0")), colorClass()}), "NSRGB"},
      {"unsupported colour space", archiveOf({"$null", withKey(rgb, "NSColorSpace", 12), colorClass()}), "colour space 12"},
      {"array references not UIDs",
       archiveOf({"$null", vl::dict({{"$class", uid(2)}, {"NS.objects", vl::array({1, 2})}}),
                  vl::dict({{"$classname", "NSArray"}, {"$classes", vl::array({"NSArray"})}})}),
       "references"},
      {"dictionary keys not strings",
       archiveOf({"$null", vl::dict({{"$class", uid(2)}, {"NS.keys", vl::array({uid(3)})}, {"NS.objects", vl::array({uid(3)})}}),
                  vl::dict({{"$classname", "NSDictionary"}, {"$classes", vl::array({"NSDictionary"})}}), 5}),
       "not a string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vl::LogCapture log;
    std::string error;
    // The failure must show in three ways: a null value, the reason in error and a line in the
    // log. The colour reader must refuse the same data.
    Value v = KA::unarchiveObjectWithData(c.data, &error);
    EXPECT_TRUE(v.isNull()) << v.description();
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_TRUE(log.contains("KeyedArchive: cannot unarchive")) << error;
    EXPECT_FALSE(KA::unarchivedColor(c.data));
  }
  // The frame of these cases is sound: the plain colour decodes.
  EXPECT_EQ(KA::unarchivedColor(archiveOf({"$null", rgb, colorClass()})), Color::rgb(1, 0, 0));
  // A well-formed archive of something else is not a colour.
  vl::LogCapture log;
  EXPECT_FALSE(KA::unarchivedColor(*KA::archivedDataWithRootObject(Value("red"))));
  EXPECT_TRUE(log.contains("not a colour"));
}

// An object referenced many times decodes once and is shared; an archive of
// arrays referencing arrays that stands for more objects than the cap is refused.
TEST(KeyedArchive, SharedObjectsAreDecodedOnceAndCounted) {
  // Kept in one value because the tests below put it at different positions; arrayOf is told which
  // one.
  const Value arrayClass = vl::dict({{"$classname", "NSArray"}, {"$classes", vl::array({"NSArray", "NSObject"})}});
  // Makes an array object whose elements are all the same reference, so a few bytes for each can
  // stand for a large object.
  auto arrayOf = [](uint64_t classRef, uint64_t element, size_t count) {
    return vl::dict({{"$class", uid(classRef)}, {"NS.objects", Value(Array(count, uid(element)))}});
  };
  const Value rgb = vl::dict({{"$class", uid(3)}, {"NSColorSpace", 2}, {"NSRGB", bytes("0 0 1")}});
  Value colours = KA::unarchiveObjectWithData(archiveOf({"$null", arrayOf(4, 2, 3000), rgb, colorClass(), arrayClass}));
  ASSERT_EQ(colours.count(), 3000u);
  // Compares the object pointers, so two equal but separate colours would fail here.
  EXPECT_EQ(colours.at(0).objectValue(), colours.at(2999).objectValue()) << "one colour object, shared";
  EXPECT_EQ(colours.at(2999).objectAs<vl::ColorObject>()->color(), Color::rgb(0, 0, 1));

  // Three levels of 200 references: 8 million objects from a few kilobytes.
  const Data nested =
      archiveOf({"$null", arrayOf(5, 2, 200), arrayOf(5, 3, 200), arrayOf(5, 4, 200), "x", arrayClass});
  EXPECT_LT(nested.size(), 8000u);
  vl::LogCapture log;
  std::string error;
  EXPECT_TRUE(KA::unarchiveObjectWithData(nested, &error).isNull());
  EXPECT_NE(error.find("expands to more than"), std::string::npos) << error;
  EXPECT_TRUE(log.contains("KeyedArchive: cannot unarchive"));
  // Two levels of the same arrays stay under the cap and decode.
  const Value twoLevels = KA::unarchiveObjectWithData(archiveOf({"$null", arrayOf(4, 2, 200), arrayOf(4, 3, 200), "x", arrayClass}));
  // Here 200 * 200 = 40,000 strings are allowed, so the limit does not get in the way of ordinary
  // sharing.
  ASSERT_EQ(twoLevels.count(), 200u);
  EXPECT_EQ(twoLevels.at(199).at(199), Value("x"));
}

}  // namespace
