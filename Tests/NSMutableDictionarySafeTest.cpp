/*
 * Feeds small property lists to the NSMutableDictionarySafe readers and checks the resulting
 * dictionary, the missing result and the logged text. The fixture wraps an XML fragment, writes it
 * to a temporary directory and turns the path into a file URL, which the reader then opens.
 * Whole-file faults must give no dictionary, while a fault in one entry must leave the other
 * entries readable. The merge test needs no file and works on dictionaries in memory.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include "NSMutableDictionarySafe.h"
#include "Platform/Foundation/Log.h"

using vl::Value;

namespace {

class StrictReader : public ::testing::Test {
 protected:
  // The QFile closes when it goes out of scope, so the body is flushed before the caller hands the
  // path to the reader. Opening with WriteOnly truncates, which lets the case loops reuse one
  // name. The open check is an EXPECT because a fatal ASSERT can't be used in a function that
  // returns a value.
  std::string write(const std::string& name, const std::string& body) {
    const std::string path = dir_.path().toStdString() + "/" + name;
    QFile f(QString::fromStdString(path));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(body.data(), static_cast<qint64>(body.size()));
    return path;
  }
  static std::string plist(const std::string& inner) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + inner + "</plist>\n";
  }
  static std::string url(const std::string& path) { return QUrl::fromLocalFile(QString::fromStdString(path)).toString().toStdString(); }
  // GoogleTest builds a new fixture for each test, so each gets its own directory, removed with
  // the fixture.
  QTemporaryDir dir_;
};

TEST_F(StrictReader, ReadsEveryValueKind) {
  const std::string path = write("all.plist", plist(
      "<dict>"
      "<key>s</key><string>text &amp; more</string>"
      "<key>i</key><integer>-42</integer>"
      "<key>r</key><real>2.5</real>"
      "<key>t</key><true/><key>f</key><false/>"
      "<key>d</key><data>\n  TWFu\n  </data>"
      "<key>date</key><date>2001-01-02 01:00:00 +0100</date>"
      "<key>a</key><array><string>x</string><unknown/><integer>7</integer></array>"
      "<key>nested</key><dict><key>k</key><string>v</string></dict>"
      "</dict>"));
  auto d = NSMutableDictionarySafe::initSafeWithContentsOfURL(url(path));
  ASSERT_TRUE(d);
  const Value v(*d);
  EXPECT_EQ(v["s"], Value("text & more"));
  // The kind is checked apart from the value, so the test doesn't rest on how Value compares an
  // integer with a real.
  EXPECT_EQ(v["i"].type(), Value::Type::Integer);
  EXPECT_EQ(v["i"], Value(-42));
  EXPECT_EQ(v["r"], Value(2.5));
  EXPECT_EQ(v["t"], Value(true));
  EXPECT_EQ(v["f"], Value(false));
  EXPECT_EQ(v["d"], Value(vl::Data{'M', 'a', 'n'}));
  EXPECT_EQ(v["date"].dateValue().secondsSinceReferenceDate, 86400.0);  // 00:00 UTC on the second day
  EXPECT_EQ(v["a"], vl::array({"x", 7}));                                // the unknown element is left out
  EXPECT_EQ(v["nested"], vl::dict({{"k", "v"}}));
  // Nine keys went in and nine come out: the unknown element costs the array one item, not the key
  // "a".
  EXPECT_EQ(d->size(), 9u);
  // The path form reads the same file.
  EXPECT_EQ(NSMutableDictionarySafe::initSafeWithContentsOfFile(path), d);
  EXPECT_FALSE(NSMutableDictionarySafe::initSafeWithContentsOfFile(std::nullopt));
}

TEST_F(StrictReader, RejectsFilesWithoutExactlyOneTopDictionary) {
  struct Case {
    const char* name;
    std::string body;
    // The number expected in the log line. Only dictionaries directly under a plist root count, so
    // the one inside "other" gives 0.
    int count;
  };
  const Case cases[] = {
      {"array root", plist("<array><string>x</string></array>"), 0},
      {"two dictionaries", plist("<dict/><dict/>"), 2},
      {"not a plist root", "<?xml version=\"1.0\"?><other><dict/></other>", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string u = url(write("case.plist", c.body));
    vl::LogCapture log;
    EXPECT_FALSE(NSMutableDictionarySafe::initSafeWithContentsOfURL(u));
    EXPECT_TRUE(log.contains("Malformed plist at  " + u + ". It has " + std::to_string(c.count) + " top level dictionaries."));
  }
  vl::LogCapture log;
  // The key element is never closed, so the XML itself is broken; some log line is required, but
  // its wording is left open.
  EXPECT_FALSE(NSMutableDictionarySafe::initSafeWithContentsOfURL(url(write("broken.plist", "<plist><dict><key>a</dict>"))));
  EXPECT_FALSE(log.lines().empty());
  EXPECT_FALSE(NSMutableDictionarySafe::initSafeWithContentsOfURL(url(dir_.path().toStdString() + "/missing.plist")));
}

TEST_F(StrictReader, ABadEntryCostsOnlyItsKey) {
  struct Case {
    const char* name;
    std::string dict;
    Value expected;
    // Null means the log is not checked for that case.
    const char* message;
  };
  const Case cases[] = {
      {"element in a key's place", "<dict><key>a</key><string>1</string><key>b</key><other/></dict>", vl::dict({{"a", "1"}}),
       "Could not read value of type other for key b"},
      {"value where a key should be", "<dict><string>x</string><string>y</string><key>k</key><true/></dict>",
       vl::dict({{"k", true}}), "Dictionary key is not found: string"},
      {"date in another form", "<dict><key>when</key><date>2001-01-01T00:00:00Z</date><key>n</key><integer>1</integer></dict>",
       vl::dict({{"n", 1}}), "Could not read value of type date for key when"},
      {"one child only", "<dict><key>lonely</key></dict>", Value(vl::Dictionary{}), nullptr},
      {"last key unpaired", "<dict><key>a</key><integer>2</integer><key>b</key></dict>", vl::dict({{"a", 2}}), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vl::LogCapture log;
    auto d = NSMutableDictionarySafe::initSafeWithContentsOfURL(url(write("entry.plist", plist(c.dict))));
    // Even the lone key must produce a dictionary, though an empty one, rather than a missing
    // result.
    ASSERT_TRUE(d);
    EXPECT_EQ(Value(*d), c.expected);
    if (c.message) {
      EXPECT_TRUE(log.contains(c.message));
    }
  }
}

TEST(MergeRule, SetsTheArgumentsEntriesAndIgnoresOtherKinds) {
  vl::Dictionary d{{"a", 2}, {"b", 3}};
  NSMutableDictionarySafe::addEntriesFromDictionary(d, Value());
  NSMutableDictionarySafe::addEntriesFromDictionary(d, vl::array({1, 2}));
  NSMutableDictionarySafe::addEntriesFromDictionary(d, Value("a"));
  EXPECT_EQ(Value(d), vl::dict({{"a", 2}, {"b", 3}}));
  // A key present on both sides takes the argument's value, so "a" goes from 2 to 1, while "b"
  // keeps 3.
  NSMutableDictionarySafe::addEntriesFromDictionary(d, vl::dict({{"a", 1}}));
  EXPECT_EQ(Value(d), vl::dict({{"a", 1}, {"b", 3}}));
}

}  // namespace
