/*
 * Checks helpers that work on arrays of values: rectangle unions, distinct elements, calls and
 * property settings per element, and file listings by extension. A small counting object shows
 * whether a property was really set, and a fixture builds a folder tree anew for each file test.
 * The expected arrays also fix the order of the results. The last test covers a formatter that
 * shows fractions as percentages and reads them back.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <stdexcept>

#include "Platform/Foundation/Object.h"
#include "Support/TestEnvironment.h"
#include "VLPercentNumberFormatter.h"
#include "VelloraArrayAdditions.h"

namespace {

namespace A = VelloraArrayAdditions;

// Counts the calls of its setter, so a test can tell a skipped setting from one that stored an
// equal value. The registration below the class makes the setter reachable under the name "value",
// which setValueArray is given.
class Holder : public vl::Object {
  VL_OBJECT(Holder, vl::Object)
 public:
  vl::Value value() const { return value_; }
  void setValue(const vl::Value& v) {
    value_ = v;
    ++sets;
  }
  // Public so that a test can put a value in place without raising the count.
  vl::Value value_;
  int sets = 0;
};
VL_DEFINE_OBJECT(Holder, vl::Object)
void Holder::registerProperties(vl::ClassInfo& info) { info.property("value", &Holder::value, &Holder::setValue); }

TEST(VelloraArrayAdditionsTest, UnionBounds) {
  struct Case {
    const char* what;
    vl::Array rects;
    vl::Rect expected;
  };
  // The union runs from the smallest origin to the largest far edge: in the first row x ends at 20
  // + 5 = 25 and y at 5 + 30 = 35. In the last row the result starts at (3, 4), so the union must
  // begin with the first real rectangle and not with a zero one at the origin.
  const Case cases[] = {
      {"two", {vl::Value(vl::Rect(0, 0, 10, 10)), vl::Value(vl::Rect(20, 5, 5, 30))}, vl::Rect(0, 0, 25, 35)},
      {"empty", {}, vl::Rect()},
      {"negative origin", {vl::Value(vl::Rect(-5, -8, 2, 2)), vl::Value(vl::Rect(1, 1, 1, 1))}, vl::Rect(-5, -8, 7, 10)},
      {"non-rectangles skipped", {vl::Value("x"), vl::Value(vl::Rect(3, 4, 5, 6))}, vl::Rect(3, 4, 5, 6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(A::unionBounds(c.rects), c.expected);
  }
}

TEST(VelloraArrayAdditionsTest, DistinctObjectsAndIndexes) {
  const vl::Array a{vl::Value("a"), vl::Value(1), vl::Value("a"), vl::Value(2.5), vl::Value(1)};
  EXPECT_EQ(A::numberOfDistinctObjects(a), 3u);
  // The first occurrence keeps its place and later duplicates drop out.
  EXPECT_EQ(A::arrayWithDistinctObjects(a), (vl::Array{vl::Value("a"), vl::Value(1), vl::Value(2.5)}));
  EXPECT_FALSE(A::isAllObjectsIdentical(a));
  EXPECT_TRUE(A::isAllObjectsIdentical({vl::Value("z"), vl::Value("z")}));
  // An empty array does not count as identical, although it holds no two different elements.
  EXPECT_FALSE(A::isAllObjectsIdentical({}));
  // The number 1 stands at indexes 1 and 4, but only the first is reported. A value that is not
  // found adds nothing.
  EXPECT_EQ(A::indexesOfObjects(a, {vl::Value(1), vl::Value("missing"), vl::Value(2.5)}),
            (std::set<uint64_t>{1, 3}));

  vl::Array b{vl::Value(1), vl::Value(4)};
  A::insertObjects(b, {vl::Value(2), vl::Value(3)}, 1);
  EXPECT_EQ(b, (vl::Array{vl::Value(1), vl::Value(2), vl::Value(3), vl::Value(4)}));
}

TEST(VelloraArrayAdditionsTest, PerElementCallsAndSettings) {
  const vl::Array numbers{vl::Value(1), vl::Value(2), vl::Value(3)};
  auto times = [](const vl::Value& v, const vl::Array& args) {
    if (v.intValue() == 2) return vl::Value();  // a none result stays in place
    return vl::Value(v.intValue() * args.at(0).intValue());
  };
  EXPECT_EQ(A::resultsOfMakeObjectsPerformSelector(numbers, times, {vl::Value(10)}),
            (vl::Array{vl::Value(10), vl::Value(), vl::Value(30)}));
  try {
    A::resultsOfMakeObjectsPerformSelector(numbers, nullptr);
    ADD_FAILURE() << "no exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "aSelector cannot be NULL.");
  }

  auto h1 = std::make_shared<Holder>(), h2 = std::make_shared<Holder>();
  auto shared = std::make_shared<Holder>();
  // Written straight to the field, so the count stays 0 and any later setting would be seen.
  h2->value_ = vl::Value(std::static_pointer_cast<vl::Object>(shared));
  const vl::Array holders{vl::Value(std::static_pointer_cast<vl::Object>(h1)),
                          vl::Value(std::static_pointer_cast<vl::Object>(h2))};
  // the second already holds that very object: it is not set again
  EXPECT_TRUE(A::setValueArray(holders, {vl::Value("one"), vl::Value(std::static_pointer_cast<vl::Object>(shared))},
                               "value"));
  EXPECT_EQ(h1->value_, vl::Value("one"));
  EXPECT_EQ(h1->sets, 1);
  EXPECT_EQ(h2->sets, 0);
  // counts that differ set nothing
  EXPECT_FALSE(A::setValueArray(holders, {vl::Value("two")}, "value"));
  // Two holders against one value is refused as a whole. Setting as many as there are values would
  // have changed this first holder to "two".
  EXPECT_EQ(h1->value_, vl::Value("one"));
}

class ArrayFilesTest : public testing::Test {
 protected:
  // Leftovers of an earlier run go first, since a stray file would change the listings.
  void SetUp() override {
    root_ = vltest::sandboxRoot() + "/array-files";
    QDir(QString::fromStdString(root_)).removeRecursively();
    for (const char* f : {"a.png", "b.txt", ".hidden.png", "sub/c.png", "sub/deeper/d.png", "sub/e.jpg", "x.PNG"})
      touch(root_ + "/" + f);
  }
  // Makes an empty file and its parent folders. The path needs a slash: without one rfind finds
  // nothing and the whole name would become a folder.
  static void touch(const std::string& path) {
    QDir().mkpath(QString::fromStdString(path.substr(0, path.rfind('/'))));
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  std::string root_;
};

TEST_F(ArrayFilesTest, ListsFilesWithExtensions) {
  // No paths at all gives no result, which differs from an empty list.
  EXPECT_FALSE(A::listFilesWithExtensions({}, {"png"}, true).has_value());
  // SetUp does not create top.png, yet it is expected in both results, so a path with a fitting
  // extension is taken by its name alone. The folder "sub" is replaced by the files found in it.
  const std::vector<std::string> paths{root_ + "/top.png", root_ + "/sub", root_ + "/b.txt"};
  auto shallow = A::listFilesWithExtensions(paths, {"png", "jpg"}, false);
  ASSERT_TRUE(shallow.has_value());
  EXPECT_EQ(*shallow, (std::vector<std::string>{root_ + "/top.png", root_ + "/sub/c.png", root_ + "/sub/e.jpg"}));
  auto deep = A::listFilesWithExtensions(paths, {"png"}, true);
  ASSERT_TRUE(deep.has_value());
  EXPECT_EQ(*deep,
            (std::vector<std::string>{root_ + "/top.png", root_ + "/sub/c.png", root_ + "/sub/deeper/d.png"}));
}

TEST_F(ArrayFilesTest, ReadsFileNamesOfAFolder) {
  std::vector<std::string> names{"left alone"};
  EXPECT_FALSE(A::readFilesFromFolder(names, root_ + "/missing", "png"));
  EXPECT_EQ(names, std::vector<std::string>{"left alone"});
  // The extension works with or without its dot. The second pass starts with the names of the
  // first and still ends with one, so the list is replaced and not added to.
  for (const char* ext : {"png", ".png"}) {
    SCOPED_TRACE(ext);
    ASSERT_TRUE(A::readFilesFromFolder(names, root_, ext));
    EXPECT_EQ(names, std::vector<std::string>{"a.png"});  // not hidden, not another case
  }
}

TEST(VLPercentNumberFormatterTest, ShowsAndReadsPercentages) {
  VLPercentNumberFormatter f;
  struct Shown {
    double value;
    const char* text;
  };
  // Digits after the whole percentage are cut off towards zero: 45.6 shows as 45% and -1.9 as -1%.
  // A negative value is shown as it is.
  for (const Shown& c : {Shown{0.456, "45%"}, Shown{1, "100%"}, Shown{0, "0%"}, Shown{-0.019, "-1%"}})
    EXPECT_EQ(f.stringForObjectValue(vl::Value(c.value)), c.text) << c.value;
  struct Read {
    const char* text;
    double value;
  };
  // Reading limits the result to 0 to 1, so 150 gives 1 and -5 gives 0. Text without a number is
  // accepted as 0 and not refused.
  for (const Read& c : {Read{"150", 1}, Read{"-5", 0}, Read{"45", 0.45}, Read{" 7%", 0.07}, Read{"abc", 0}}) {
    vl::Value v;
    ASSERT_TRUE(f.getObjectValue(&v, c.text)) << c.text;
    EXPECT_EQ(v.type(), vl::Value::Type::Real) << c.text;
    EXPECT_DOUBLE_EQ(v.doubleValue(), c.value) << c.text;
  }
  EXPECT_FALSE(f.getObjectValue(nullptr, "50"));
}

}  // namespace
