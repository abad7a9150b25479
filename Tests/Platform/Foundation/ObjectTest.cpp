/*
 * These tests cover access to object properties by string key: reading and writing, key paths
 * through children and arrays, observation, and the log message for unknown keys. Thing supplies a
 * number, a child and an array of items. Its registered accessors connect the keys to the C++
 * methods, and its setters announce changes, so that direct calls and keyed writes both reach
 * observers.
 */
#include <gtest/gtest.h>

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Object.h"
#include "Platform/ImageFilter/Filter.h"

namespace {

class Thing : public vl::Object {
  VL_OBJECT(Thing, vl::Object)
 public:
  double width() const { return width_; }
  void setWidth(double w) {
    // The value is stored before the change is announced, because observers are handed the new
    // value during that call.
    width_ = w;
    didChangeValueForKey("width");
  }
  std::shared_ptr<Thing> child() const { return child_; }
  void setChild(std::shared_ptr<Thing> c) {
    child_ = std::move(c);
    didChangeValueForKey("child");
  }
  std::vector<std::shared_ptr<Thing>> items() const { return items_; }
  void setItems(std::vector<std::shared_ptr<Thing>> i) {
    items_ = std::move(i);
    didChangeValueForKey("items");
  }

 private:
  double width_ = 0;
  std::shared_ptr<Thing> child_;
  std::vector<std::shared_ptr<Thing>> items_;
};

VL_DEFINE_OBJECT(Thing, vl::Object)
void Thing::registerProperties(vl::ClassInfo& info) {
  // Each key is the same string that the setter passes to didChangeValueForKey. If the two
  // differed, observers of the registered key would miss the change.
  info.property("width", &Thing::width, &Thing::setWidth);
  info.property("child", &Thing::child, &Thing::setChild);
  info.property("items", &Thing::items, &Thing::setItems);
}

TEST(ObjectTest, KeyValueCodingReadsWritesAndAnswersNullForUnknownKeys) {
  auto t = std::make_shared<Thing>();
  t->setValueForKey(vl::Value(3.5), "width");
  EXPECT_EQ(t->width(), 3.5);
  EXPECT_EQ(t->valueForKey("width"), vl::Value(3.5));
  EXPECT_TRUE(t->valueForKey("nope").isNull());
  t->setValueForKey(vl::Value(1), "nope");  // ignored, no crash
  EXPECT_STREQ(t->className(), "Thing");
}

TEST(ObjectTest, KeyPathThroughArrayFansOut) {
  auto t = std::make_shared<Thing>();
  auto a = std::make_shared<Thing>();
  auto b = std::make_shared<Thing>();
  a->setWidth(1);
  b->setWidth(2);
  t->setItems({a, b});
  // Reading through an array collects one result per element, and writing below gives the same 7
  // to each. "@count" answers for the array itself, and a path through the unset child gives null.
  EXPECT_EQ(t->valueForKeyPath("items.width"), vl::array({1.0, 2.0}));
  t->setValueForKeyPath(vl::Value(7.0), "items.width");
  EXPECT_EQ(a->width(), 7);
  EXPECT_EQ(b->width(), 7);
  EXPECT_EQ(t->valueForKeyPath("items.@count"), vl::Value(2));
  EXPECT_TRUE(t->valueForKeyPath("child.width").isNull());
}

TEST(ObjectTest, ObserverFiresOncePerSetWithNewValueAndStopsWhenReset) {
  auto t = std::make_shared<Thing>();
  std::vector<double> seen;
  auto obs = t->observe("width", [&](const vl::Value& v) { seen.push_back(v.doubleValue()); });
  t->setWidth(2);
  t->setValueForKey(vl::Value(4.0), "width");
  // Both ways of setting notify exactly once. A second announcement from the keyed write would
  // show up as {2, 4, 4}.
  EXPECT_EQ(seen, (std::vector<double>{2, 4}));
  obs.reset();
  t->setWidth(5);
  EXPECT_EQ(seen.size(), 2u);
}

TEST(ObjectTest, ObservationOutlivingObjectIsHarmless) {
  vl::Observation obs;
  {
    auto t = std::make_shared<Thing>();
    obs = t->observe("width", [](const vl::Value&) {});
    EXPECT_TRUE(obs.isActive());
  }
  // The observation does not keep the object alive, so it turns inactive when the last shared_ptr
  // goes.
  EXPECT_FALSE(obs.isActive());
  obs.reset();
}

TEST(ObjectTest, KeyPathObservationFollowsReplacedIntermediateObjects) {
  auto root = std::make_shared<Thing>();
  auto c1 = std::make_shared<Thing>();
  root->setChild(c1);
  std::vector<double> seen;
  vl::KeyPathObservation kpo(root, "child.width", [&](const vl::Value& v) { seen.push_back(v.doubleValue()); });
  c1->setWidth(1);
  auto c2 = std::make_shared<Thing>();
  c2->setWidth(9);
  // Swapping the child changes the value at the end of the path, so the callback runs with 9
  // although c2 got that width before it was attached.
  root->setChild(c2);
  c1->setWidth(3);  // detached: no callback
  c2->setWidth(4);
  EXPECT_EQ(seen, (std::vector<double>{1, 9, 4}));
}

}  // namespace

namespace {

// A class that refuses key-path edits, as a locked layer does.
class Guarded : public Thing {
 public:
  // Only writes by key path are held back; setWidth and setValueForKey still work on a locked
  // object.
  void setValueForKeyPath(const vl::Value& value, std::string_view keyPath) override {
    if (!locked) Thing::setValueForKeyPath(value, keyPath);
  }
  bool locked = true;
};

TEST(ObjectTest, KeyPathSetThroughArrayReachesTheElementsOwnOverride) {
  auto root = std::make_shared<Thing>();
  auto guarded = std::make_shared<Guarded>();
  auto open = std::make_shared<Thing>();
  root->setItems({guarded, open});
  vl::setValueForKeyPath(vl::Value(root), vl::Value(3.0), "items.width");
  // The width stays 0 only if the array step calls each element's virtual setValueForKeyPath.
  // Writing the property directly would get past the override and give 3.
  EXPECT_EQ(guarded->width(), 0);
  EXPECT_EQ(open->width(), 3);
}

}  // namespace

// A key a class does not have (a mistyped binding) is logged at its first use
// through reading, setting, a key path or observing; known keys and filter
// inputs are not, and turning the reporting off silences it.
TEST(ObjectTest, UndefinedKeysAreReportedOnceEach) {
  ASSERT_TRUE(vl::Object::reportsUndefinedKeys()) << "the tests run with the reporting on";
  auto t = std::make_shared<Thing>();
  t->setChild(std::make_shared<Thing>());
  struct Case {
    const char* key;
    std::function<void()> use;
    const char* how;
  };
  // Every case needs a key of its own, since a key that was already reported stays silent. The two
  // paths through the child expect the last part of the path to be named, on the child's class,
  // which is Thing as well.
  const Case cases[] = {
      {"widht", [&] { (void)t->valueForKey("widht"); }, "read"},
      {"hieght", [&] { t->setValueForKey(vl::Value(2.0), "hieght"); }, "set"},
      {"colour", [&] { (void)t->valueForKeyPath("child.colour"); }, "read"},
      {"tint", [&] { t->setValueForKeyPath(vl::Value(1), "child.tint"); }, "set"},
      {"dpeth", [&] { auto o = t->observe("dpeth", [](const vl::Value&) {}); }, "observed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    vl::LogCapture log;
    // The use runs twice and a single line is expected, which shows that the repeat is not logged.
    c.use();
    c.use();
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find(std::string("Thing has no key \"") + c.key + "\" (" + c.how + ")"), std::string::npos)
        << log.lines()[0];
  }
  vl::LogCapture quiet;
  (void)t->valueForKeyPath("child.width");
  t->setValueForKey(vl::Value(4.0), "width");
  auto watching = t->observe("items", [](const vl::Value&) {});
  auto filter = vl::Filter::withName("CIColorControls");
  ASSERT_TRUE(filter);
  auto input = filter->observe("inputBrightness", [](const vl::Value&) {});
  // The switch is static and so shared by all objects. It is turned back on below because this
  // test asserts at its start that reporting is on, and would fail if repeated in the same
  // process.
  vl::Object::setReportsUndefinedKeys(false);
  (void)t->valueForKey("silenced");
  vl::Object::setReportsUndefinedKeys(true);
  // The streamed message is evaluated only on failure, when there is at least one line, so the
  // index is valid.
  EXPECT_TRUE(quiet.lines().empty()) << quiet.lines()[0];
}
