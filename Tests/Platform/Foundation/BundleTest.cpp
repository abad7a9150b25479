/*
 * Exercises bundle lookup in two settings: the application's own main bundle, and small bundles
 * assembled in temporary directories. The fixture writes property lists, string tables and
 * resource files to disk before it opens a bundle on them, so each of its tests starts from a
 * fresh tree. Expected failures are checked by counting captured log lines as well as by return
 * value, which makes the point where a capture begins part of the test.
 */
#include "Platform/Foundation/Bundle.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <filesystem>

#include "Platform/Foundation/Log.h"

using vl::Bundle;

namespace {

// Parent directories are created first because QFile does not make them when opening for writing.
// A failed assertion here returns from this helper only, so the caller carries on; the QFile
// destructor flushes and closes the file.
void put(const QTemporaryDir& dir, const QString& rel, const QByteArray& bytes) {
  QString path = dir.filePath(rel);
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

}  // namespace

TEST(BundleTest, MainBundleHasTheInfoDictionaryAndStrings) {
  Bundle& main = Bundle::mainBundle();
  EXPECT_TRUE(std::filesystem::is_directory(main.resourcePath())) << main.resourcePath();
  EXPECT_EQ(main.bundleIdentifier(), "com.quenmark.vellora3");
  EXPECT_EQ(main.objectForInfoDictionaryKey("CFBundleName").stringValue(), "Vellora 3");
  EXPECT_EQ(main.objectForInfoDictionaryKey("CFBundleVersion").stringValue(), "691");
  EXPECT_EQ(main.objectForInfoDictionaryKey("CFBundleShortVersionString").stringValue(), "3.0");
  for (const char* key : {"CFBundleHelpBookFolder", "YPTechSupportURL", "YPRatingURL", "YPYouTubeURL",
                          "YPFacebookURL", "YPTwitterURL"})
    EXPECT_TRUE(main.objectForInfoDictionaryKey(key).isString()) << key;
  EXPECT_EQ(main.localizedString("Text Layer"), "Text Layer");
  EXPECT_EQ(main.pathForResource("Info", "plist"), main.resourcePath() + "/Info.plist");
}

class LocalBundleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    put(dir_, "Info.plist",
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
        "<string>com.example.test</string></dict></plist>");
    put(dir_, "en.lproj/Localizable.strings", "\"Close\" = \"Close\";\n\"Only English\" = \"Only English\";");
    // The literal is split after \x9F because a hex escape takes every hex digit that follows, and
    // the "e" of "en" would be read as part of it.
    put(dir_, "de.lproj/Localizable.strings", "\"Close\" = \"Schlie\xC3\x9F" "en\";");
    put(dir_, "en.lproj/LocalizableNames.strings", "\"ZeroStyle\" = \"Zero Style\";");
    // Cut off after the equals sign so that parsing fails; the English table of the same name
    // supplies the value expected instead.
    put(dir_, "de.lproj/Broken.strings", "\"x\" = ");
    put(dir_, "en.lproj/Broken.strings", "\"x\" = \"fallback\";");
    put(dir_, "Shaders/Metal/a.xml", "a");
    put(dir_, "Shaders/Metal/b.xml", "b");
    put(dir_, "Shaders/Metal/notes.txt", "n");
    put(dir_, "de.lproj/Shaders/Metal/c.xml", "c");
    put(dir_, "fx/Glow.cikernel", "k");
    put(dir_, "en.lproj/index.html", "<html/>");
    bundle_ = std::make_unique<Bundle>(dir_.path().toStdString() + "/");
    bundle_->setPreferredLocalizations({"de-DE"});
  }
  // Declared before bundle_ so that it is destroyed after it: the directory is removed only once
  // the bundle is gone.
  QTemporaryDir dir_;
  std::unique_ptr<Bundle> bundle_;
};

TEST_F(LocalBundleTest, LocalizedStringsFallBackToEnglishThenTheValue) {
  EXPECT_EQ(bundle_->localizations(), (std::vector<std::string>{"de_DE", "de", "en"}));
  struct Case {
    const char* key;
    const char* value;
    const char* table;
    const char* expected;
  };
  const Case cases[] = {
      {"Close", "", "", "Schlie\xC3\x9F" "en"},
      {"Only English", "", "", "Only English"},
      {"Missing", "", "", "Missing"},
      {"Missing", "Shown instead", "", "Shown instead"},
      {"ZeroStyle", "", "LocalizableNames", "Zero Style"},
      {"Close", "", "NoSuchTable", "Close"},
      {"x", "", "Broken", "fallback"},  // the broken German table is skipped
      {"Close", "", "../Info", "Close"},
  };
  // One capture spans all eight lookups, so the count below also shows that the absent table and
  // the "../Info" table name log nothing.
  vl::LogCapture log;
  for (const Case& c : cases)
    EXPECT_EQ(bundle_->localizedString(c.key, c.value, c.table), c.expected) << c.key << " / " << c.table;
  EXPECT_EQ(log.lines().size(), 1u);  // the broken table, logged once
  // Asking for the broken table again must leave the count at one.
  bundle_->localizedString("x", "", "Broken");
  EXPECT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(bundle_->bundleIdentifier(), "com.example.test");
}

TEST_F(LocalBundleTest, ResourcePathsStayInsideTheBundle) {
  const std::string root = dir_.path().toStdString();
  EXPECT_EQ(bundle_->resourcePath(), root);
  EXPECT_EQ(bundle_->pathForResource("Glow", "cikernel", "fx"), root + "/fx/Glow.cikernel");
  EXPECT_EQ(bundle_->pathForResource("Glow.cikernel", "", "fx"), root + "/fx/Glow.cikernel");
  EXPECT_EQ(bundle_->pathForResource("index", "html"), root + "/en.lproj/index.html");
  EXPECT_EQ(bundle_->pathForResource("Glow", "png", "fx"), "");
  vl::LogCapture log;
  // From fx this would reach the Info.plist that exists at the root, so the empty result means the
  // path was refused, not that the file was absent.
  EXPECT_EQ(bundle_->pathForResource("../Info", "plist", "fx"), "");
  EXPECT_EQ(bundle_->pathForResource("Info", "plist", "/etc"), "");
  EXPECT_EQ(log.lines().size(), 2u);

  auto xml = bundle_->pathsForResourcesOfType("xml", "Shaders/Metal");
  // Order matters in this comparison: the unlocalized a.xml and b.xml come first, then c.xml from
  // de.lproj.
  EXPECT_EQ(xml, (std::vector<std::string>{root + "/Shaders/Metal/a.xml", root + "/Shaders/Metal/b.xml",
                                           root + "/de.lproj/Shaders/Metal/c.xml"}));
  // An empty type matches any extension, so notes.txt joins the three xml files to make four.
  EXPECT_EQ(bundle_->pathsForResourcesOfType("", "Shaders/Metal").size(), 4u);
  EXPECT_TRUE(bundle_->pathsForResourcesOfType("xml", "Nothing").empty());
}

TEST(BundleTest, MissingInfoPlistIsEmptyAndLogged) {
  QTemporaryDir dir;
  Bundle b(dir.path().toStdString());
  // Capturing starts after construction, so the single line must come from the reads below, and
  // the second read must not add another.
  vl::LogCapture log;
  EXPECT_TRUE(b.infoDictionary().empty());
  EXPECT_EQ(b.bundleIdentifier(), "");
  EXPECT_EQ(log.lines().size(), 1u);
}
