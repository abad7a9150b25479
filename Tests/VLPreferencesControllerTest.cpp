/*
 * Checks the typed accessors over the user defaults: what they answer for a missing key, whether
 * that read also stores the default, and how stored values are converted, limited or replaced. A
 * table of keys drives the general rule, and separate tests cover the settings with more logic,
 * such as recent sizes, bookmarks and folders. The fixture clears the table's keys before each
 * test, because the defaults are shared by the process. Settings outside the table, or held in
 * memory, are cleaned up by the tests that change them.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <functional>
#include <string>
#include <vector>

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "VLPreferencesController.h"
#include "VLWorkspace.h"

namespace {

using P = VLPreferencesController;

// The same process-wide store that the accessors use, which lets a test look behind them or plant
// raw values.
vl::UserDefaults& defaults() { return vl::UserDefaults::standardUserDefaults(); }

// One row of the table: a key, its accessor and the behaviour expected while the key is missing.
struct KeyCase {
  const char* key;
  // Wrapped in a function so that the read happens inside the test, after the keys are cleared,
  // and can be repeated.
  std::function<vl::Value()> read;
  vl::Value expected;
  // True when the first read writes the default into the store; false when the key stays absent
  // after it.
  bool stores;
  // What a later read answers once the default is stored (when it differs).
  vl::Value expectedStored = vl::Value();
};

// Built once, at the first call, and shared by the fixture and the table test, so a row added here
// is both cleared and checked. A null `expected` stands for accessors that answer nothing until
// something is stored.
const std::vector<KeyCase>& keyCases() {
  static const std::vector<KeyCase> cases = {
      {"WZRotatePanels", [] { return vl::Value(P::rotatePanels()); }, true, true},
      {"WZUseTextFromStyle", [] { return vl::Value(P::useText()); }, true, true},
      {"WZShowEffects", [] { return vl::Value(P::showEffects()); }, true, true},
      {"VLShowBorders", [] { return vl::Value(P::showBorders()); }, true, false},
      {"WZPasteboardResolution", [] { return vl::Value(P::pasteboardResolution()); }, 150, true},
      {"WZMarginForSavingFrame", [] { return vl::Value(P::marginForSavingFrame()); }, 6, true},
      {"WZPasteboardFormat", [] { return vl::Value(P::pasteboardFormat()); }, 1, true},
      {"WZExportCompressionFactor", [] { return vl::Value(P::compressionFactor()); }, 0.7, true,
       static_cast<double>(0.7f)},
      {"VLGifDitherTransparency", [] { return vl::Value(P::gifDitherTransparency()); }, false, true},
      {"VLExportTransparentBackground", [] { return vl::Value(P::exportTransparentBackground()); }, true, true},
      {"WZRecentSaveType", [] { return vl::Value(P::resentSaveType()); }, 0, true},
      {"WZNumberFolderOfStyles", [] { return vl::Value(P::numberFolderOfStyles()); }, 0, true},
      {"VLShaderDialogDraggedMode", [] { return vl::Value(P::shaderDialogDraggedMode()); }, true, false},
      {"VLOnlyCPU", [] { return vl::Value(P::onlyCPU()); }, false, false},
      {"VLBackground", [] { return vl::Value(P::background()); }, "WhiteColor", false},
      {"VLMarginResizeDoc", [] { return vl::Value(P::marginResizeDoc()); }, 0, false},
      {"VLMaxCountRecentDocumentSizes", [] { return vl::Value(P::maxCountRecentDocumentSizes()); }, 10, true},
      {"VLDocSizes", [] { return vl::Value(P::documentSizes()); },
       vl::array({"{600, 400}", "{640, 480}", "{800, 600}", "{1024, 768}", "{1280, 800}", "{1440, 900}"}), true},
      {"VLRecentDocumentSizes", [] { return vl::Value(P::recentDocumentSizes()); },
       vl::array({vl::dict({{"size", "{200, 100}"}, {"unit", "pixels"}}),
                  vl::dict({{"size", "{600, 400}"}, {"unit", "pixels"}}),
                  vl::dict({{"size", "{21, 29.7}"}, {"unit", "cm"}}),
                  vl::dict({{"size", "{8.5, 11.5}"}, {"unit", "inches"}})}),
       true},
      {"VLIconEditorGridEnabled", [] { return vl::Value(P::iconEditorGridEnabled()); }, true, true},
      {"VLNeedDrawRotateDots", [] { return vl::Value(P::needDrawRotateDots()); }, false, true},
      {"VLReadSubfolders", [] { return vl::Value(P::readSubfolders()); }, false, false},
      {"VLRunsCount", [] { return vl::Value(P::runsCount()); }, 0, true},
      {"VLWasRatedRunsCount", [] { return vl::Value(P::wasRatedRunsCount()); }, 0, true},
      {"VLRecentFinderTexture", [] { return P::recentTextureDictionary(); }, vl::Value(), false},
      {"VLFinderSourcePopup", [] { return P::finderSourcePanelPopup(); }, vl::Value(), false},
      {"VLFinderSourcePopupFiles", [] { return P::finderSourcePanelPopupDict(); }, vl::Value(), false},
      {"VLFinderSourceSelected", [] { return P::finderSourcePanelSelected(); }, vl::Value(), false},
      {"VLSourcePanelHeaderDict", [] { return P::sourceImagePanelHeaderForTarget("t"); }, vl::Value(), false},
      {"VLSourcePanelCategoryDict", [] { return P::sourceImagePanelCategoryForTarget("t"); }, vl::Value(), false},
      {"VLSourcePanelFileDict", [] { return P::sourceImagePanelFileForTarget("t"); }, vl::Value(), false},
  };
  return cases;
}

// Gives each test a store without the table's keys; nothing is restored afterwards.
class VLPreferencesControllerTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const KeyCase& c : keyCases()) defaults().removeObjectForKey(c.key);
    // Keys without a table row that the size and popup tests depend on, so they are cleared by
    // name.
    for (const char* key : {"VLRecentDocumentSize", "VLFinderSourcePopupBookmarks"}) defaults().removeObjectForKey(key);
  }
};

TEST_F(VLPreferencesControllerTest, EveryKeyAnswersItsDefaultAndFollowsItsStoringRule) {
  for (const KeyCase& c : keyCases()) {
    // Must hold before the read: with a value already there, the row would test neither the
    // default nor the storing.
    ASSERT_FALSE(defaults().hasUserValue(c.key)) << c.key;
    // This read may store the default, so the check of the store has to come after it.
    EXPECT_EQ(c.read(), c.expected) << c.key;
    EXPECT_EQ(defaults().hasUserValue(c.key), c.stores) << c.key;
    if (c.stores) {
      // What was stored reads back as the default again.
      EXPECT_EQ(c.read(), c.expectedStored.isNull() ? c.expected : c.expectedStored) << c.key << " after storing";
    }
  }
}

// The values chosen differ from the defaults (12 against 6, for example), so an accessor that
// ignored the store would be caught.
TEST_F(VLPreferencesControllerTest, StoredValuesWinOverDefaults) {
  P::setRotatePanels(false);
  P::setShowBorders(false);
  P::setMarginForSavingFrame(12);
  P::setBackground("ChessDesc");
  P::setOnlyCPU(true);
  P::setResentSaveType(3);
  EXPECT_FALSE(P::rotatePanels());
  EXPECT_FALSE(P::showBorders());
  EXPECT_EQ(P::marginForSavingFrame(), 12);
  EXPECT_EQ(P::background(), "ChessDesc");
  EXPECT_TRUE(P::onlyCPU());
  EXPECT_EQ(P::resentSaveType(), 3);
  // A number stored as a string converts the way the platform converts.
  defaults().setObjectForKey("300", "WZPasteboardResolution");
  // Planted past the setter as the string "300", and answered as the number 300.
  EXPECT_EQ(P::pasteboardResolution(), 300);
}

TEST_F(VLPreferencesControllerTest, BackgroundColour) {
  // This key has no row in the table, so the fixture leaves it alone and the test removes it at
  // both ends.
  defaults().removeObjectForKey("VLBackgroundColor");
  EXPECT_EQ(P::backgroundColor(), vl::Color::white(1.0));
  // Reading the white default must not store it.
  EXPECT_FALSE(defaults().hasUserValue("VLBackgroundColor"));
  const vl::Color blue = vl::Color::rgb(0.1, 0.2, 0.9, 0.5);
  P::setBackgroundColor(blue);
  // The colour is kept as encoded bytes, and decoding them has to give back the alpha of 0.5 as
  // well.
  EXPECT_TRUE(defaults().objectForKey("VLBackgroundColor").isData());
  EXPECT_EQ(P::backgroundColor(), blue);
  // Undecodable data is logged and reads as white.
  defaults().setObjectForKey(vl::Data{'j', 'u', 'n', 'k'}, "VLBackgroundColor");
  // Has to be in place before the read that logs.
  vl::LogCapture log;
  EXPECT_EQ(P::backgroundColor(), vl::Color::white(1.0));
  // Only a fragment of the message is checked, so the rest of its wording may change.
  EXPECT_TRUE(log.contains("background colour"));
  defaults().removeObjectForKey("VLBackgroundColor");
}

TEST_F(VLPreferencesControllerTest, LowPasteboardResolutionReadsAs72AndStaysStored) {
  P::setPasteboardResolution(30);
  EXPECT_EQ(P::pasteboardResolution(), 72);
  // The limit of 72 is applied while reading, so the raw 30 remains in the store; 72 itself and
  // larger values pass unchanged.
  EXPECT_EQ(defaults().integerForKey("WZPasteboardResolution"), 30);
  P::setPasteboardResolution(72);
  EXPECT_EQ(P::pasteboardResolution(), 72);
  P::setPasteboardResolution(600);
  EXPECT_EQ(P::pasteboardResolution(), 600);
}

TEST_F(VLPreferencesControllerTest, CompressionFactorIsKeptAsSinglePrecision) {
  P::setCompressionFactor(0.85);
  // 0.85 has no exact binary form, and going through float gives about 0.85000002; comparing with
  // the plain double would fail.
  EXPECT_EQ(P::compressionFactor(), static_cast<double>(0.85f));
  EXPECT_NE(P::compressionFactor(), 0.85);
}

TEST_F(VLPreferencesControllerTest, RecentDocumentSizes) {
  // The first add starts from the four presets.
  P::addRecentDocumentSize({300, 200}, VLWorkspace::Millimeters);
  vl::Array list = P::recentDocumentSizes();
  // Four presets plus the new entry. Fatal, because the entries are indexed next.
  ASSERT_EQ(list.size(), 5u);
  // New entries go to the front and carry the short unit name "mm", while the presets spell theirs
  // out, as in "pixels".
  EXPECT_EQ(list[0], vl::dict({{"unit", "mm"}, {"size", "{300, 200}"}}));
  EXPECT_EQ(list[1]["size"], vl::Value("{200, 100}"));

  // Equal entries are kept; the list never grows past ten, dropping the oldest.
  P::addRecentDocumentSize({300, 200}, VLWorkspace::Millimeters);
  EXPECT_EQ(P::recentDocumentSizes().size(), 6u);
  // Six more entries would make twelve, so two fall off the end. What remains is 5 down to 0, the
  // two 300 x 200 entries, then {200, 100} and {600, 400}.
  for (int i = 0; i < 6; ++i) P::addRecentDocumentSize({double(i), 1}, VLWorkspace::Pixels);
  list = P::recentDocumentSizes();
  ASSERT_EQ(list.size(), 10u);
  EXPECT_EQ(list[0], vl::dict({{"unit", "px"}, {"size", "{5, 1}"}}));
  EXPECT_EQ(list[9]["size"], vl::Value("{600, 400}")) << "the two oldest presets went first";
  P::addRecentDocumentSize({7, 7}, VLWorkspace::Inches);
  list = P::recentDocumentSizes();
  ASSERT_EQ(list.size(), 10u);
  EXPECT_EQ(list[0]["unit"], vl::Value("in"));
  // One more entry at the front pushes {600, 400} out and leaves {200, 100} last.
  EXPECT_EQ(list[9]["size"], vl::Value("{200, 100}"));

  // Clearing keeps exactly the first entry; a list of one is left alone.
  P::clearRecentDocumentSizes();
  list = P::recentDocumentSizes();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["size"], vl::Value("{7, 7}"));
  P::clearRecentDocumentSizes();
  // The count alone is checked, so a second clearing must not empty the list.
  EXPECT_EQ(P::recentDocumentSizes().size(), 1u);

  // Clearing with nothing stored stores nothing.
  defaults().removeObjectForKey("VLRecentDocumentSizes");
  P::clearRecentDocumentSizes();
  // Reading this list stores the presets, so clearing must not leave them behind when the key was
  // missing.
  EXPECT_FALSE(defaults().hasUserValue("VLRecentDocumentSizes"));
}

// Picks the largest of three presets whose area fits. 640 x 480 is 307200, so 307199 still gives
// 600 x 400 and 307200 moves up; the next step is 800 x 600 at 480000. The smallest preset also
// serves area 0, and the largest has no upper limit. 1024 x 768 x 0.5625 is 442368, which falls in
// the middle step.
TEST_F(VLPreferencesControllerTest, PresetDocumentSizeForScreenArea) {
  struct Case {
    double area;
    vl::Size expected;
  };
  const Case cases[] = {{0, {600, 400}},
                        {307199, {600, 400}},
                        {307200, {640, 480}},
                        {1024.0 * 768 * 0.5625, {640, 480}},
                        {480000, {800, 600}},
                        {1440.0 * 900 * 0.5625, {800, 600}},
                        {1e9, {800, 600}}};
  for (const Case& c : cases) EXPECT_EQ(P::predefinedSizeLessThanSquare(c.area), c.expected) << c.area;
}

TEST_F(VLPreferencesControllerTest, LastDocumentSizeStoresThePresetOnce) {
  // The fixture removed the key, so this read has to choose a preset and store it.
  const vl::Size first = P::lastDocumentSize();
  ASSERT_TRUE(defaults().hasUserValue("VLRecentDocumentSize"));
  // Sizes are stored as text such as "{600, 400}", so the check goes through the same formatting.
  EXPECT_EQ(defaults().objectForKey("VLRecentDocumentSize"), vl::Value(vl::stringFromSize(first)));
  // Which preset is picked is left open here; any of the three is accepted.
  EXPECT_TRUE(first == vl::Size(600, 400) || first == vl::Size(640, 480) || first == vl::Size(800, 600));

  P::setLastDocumentSize({1234.5, 77});
  EXPECT_EQ(defaults().objectForKey("VLRecentDocumentSize"), vl::Value("{1234.5, 77}"));
  // An explicit size comes back as it was set, fraction included, and is not moved to a preset.
  EXPECT_EQ(P::lastDocumentSize(), vl::Size(1234.5, 77));
}

TEST_F(VLPreferencesControllerTest, RecentTextureFolderAndBookmarks) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const QString root = tmp.path();
  QFile f(root + "/a.png");
  // The file has to exist on disk, since the bookmark cases below tell existing paths from missing
  // ones.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("x");
  f.close();
  const std::string folder = root.toStdString();
  const std::string file = folder + "/a.png";

  // A folder that exists is bookmarked itself.
  P::setRecentTextureCategory(folder, {file});
  // With a folder bookmark the file names are kept as a plain list, without bookmarks of their
  // own.
  vl::Value stored = P::recentTextureDictionary();
  EXPECT_EQ(stored["category"], vl::Value(folder));
  EXPECT_EQ(stored["fileList"], vl::array({file}));
  EXPECT_TRUE(stored["categoryBookmark"].isData());
  EXPECT_EQ(P::recentTextureCategory(), folder);

  // No folder bookmark: the files that yield one are listed with theirs.
  const std::string missing = folder + "/gone";
  // The folder is missing but one of the two files exists, which is the case where files are
  // bookmarked one by one.
  P::setRecentTextureCategory(missing, {file, missing + "/b.png"});
  stored = P::recentTextureDictionary();
  // The keys from the first call must be gone: a new category replaces the stored dictionary
  // instead of being merged into it.
  EXPECT_FALSE(stored.contains("categoryBookmark"));
  EXPECT_FALSE(stored.contains("fileList"));
  // The file that does not exist yields no bookmark and drops out of the list. Fatal, because
  // entry 0 is read next.
  ASSERT_EQ(stored["bookmarkedFileList"].count(), 1u);
  EXPECT_EQ(stored["bookmarkedFileList"].at(0)["fileName"], vl::Value(file));

  // No bookmark at all: the plain list.
  P::setRecentTextureCategory(missing, {missing + "/b.png"});
  stored = P::recentTextureDictionary();
  EXPECT_EQ(stored["fileList"], vl::array({missing + "/b.png"}));
  // The list left by the previous call must not survive beside the plain one.
  EXPECT_FALSE(stored.contains("bookmarkedFileList"));

  defaults().removeObjectForKey("VLRecentFinderTexture");
  // With nothing stored, the category falls back to the Pictures folder in the user's home; the
  // folder need not exist for this.
  EXPECT_EQ(P::recentTextureCategory(), QDir::homePath().toStdString() + "/Pictures");
}

TEST_F(VLPreferencesControllerTest, TargetDictionariesAndSourcePopup) {
  // Targets are separate entries under one key, so setting "texture" must leave "mask" as it was;
  // numbers and strings are both accepted as values.
  P::setSourceImagePanelHeader(3, "mask");
  P::setSourceImagePanelHeader("x", "texture");
  P::setSourceImagePanelCategory("Wood", "mask");
  EXPECT_EQ(P::sourceImagePanelHeaderForTarget("mask"), vl::Value(3));
  EXPECT_EQ(P::sourceImagePanelHeaderForTarget("texture"), vl::Value("x"));
  EXPECT_TRUE(P::sourceImagePanelHeaderForTarget("other").isNull());
  EXPECT_EQ(P::sourceImagePanelCategoryForTarget("mask"), vl::Value("Wood"));
  // Header, category and file are kept apart: the two set for "mask" must not show up as its file.
  EXPECT_TRUE(P::sourceImagePanelFileForTarget("mask").isNull());

  const std::string home = QDir::homePath().toStdString();
  // The home folder exists and the other path does not, so one call covers both cases.
  P::setFinderSourcePanelPopupFromDict({{home, vl::array({"f1", "f2"})}, {"/no/such/folder", vl::array({})}});
  // Only the existing folder gets a bookmark; the list keeps both.
  EXPECT_EQ(defaults().objectForKey("VLFinderSourcePopupBookmarks").count(), 1u);
  const vl::Value dict = P::finderSourcePanelPopupDict();
  // The file lists travel with their folders, and an empty list comes back as an empty array, not
  // as a missing entry.
  EXPECT_EQ(dict, vl::dict({{home, vl::array({"f1", "f2"})}, {"/no/such/folder", vl::array({})}}));

  // Without the file lists each entry pairs with an empty array.
  defaults().removeObjectForKey("VLFinderSourcePopupFiles");
  // The folders are stored under a key of their own, so removing the lists leaves the home entry
  // in place.
  EXPECT_EQ(P::finderSourcePanelPopupDict()[home], vl::array({}));
}

TEST_F(VLPreferencesControllerTest, InMemorySettingsAreNotStored) {
  // Expects the initial values, so a test that changes these settings has to put them back, as
  // this one does at its end.
  EXPECT_EQ(P::drawMode(), 0);
  EXPECT_FALSE(P::isDrawGood());
  P::setDrawMode(2);
  P::setIsDrawGood(true);
  EXPECT_EQ(P::drawMode(), 2);
  EXPECT_TRUE(P::isDrawGood());
  // These two have to answer true without having been set.
  EXPECT_TRUE(P::useLeopardAdvantages());
  EXPECT_TRUE(P::useCIBlendModes());
  P::setDrawMode(0);
  P::setIsDrawGood(false);
}

TEST_F(VLPreferencesControllerTest, PreferenceControlsPostTheirNotifications) {
  // Collects names in the order of delivery; the callbacks hold a reference to it, and the checks
  // right after each call rely on delivery before the call returns.
  std::vector<std::string> posted;
  auto& center = vl::NotificationCenter::defaultCenter();
  auto a = center.addObserver("VLInvalidateShading", nullptr, [&](const vl::Notification& n) { posted.push_back(n.name); });
  auto b =
      center.addObserver("VLValidateViewFromPrefs", nullptr, [&](const vl::Notification& n) { posted.push_back(n.name); });

  P::changeOnlyCPU(true);
  EXPECT_TRUE(P::onlyCPU());
  // The order counts: shading is invalidated first, so the view is refreshed after the old shading
  // has been dropped.
  EXPECT_EQ(posted, (std::vector<std::string>{"VLInvalidateShading", "VLValidateViewFromPrefs"}));
  posted.clear();
  P::changeBackground("ChessDesc");
  EXPECT_EQ(P::background(), "ChessDesc");
  // A new background touches the view but not the shading, so one notification is expected.
  EXPECT_EQ(posted, (std::vector<std::string>{"VLValidateViewFromPrefs"}));
  posted.clear();
  P::changeGlassOverlay();
  EXPECT_EQ(posted, (std::vector<std::string>{"VLValidateViewFromPrefs"}));
}

TEST_F(VLPreferencesControllerTest, UserFoldersLieInTheDataFolder) {
  // On Linux this follows XDG_DATA_HOME, which the test program points into its private folder.
  const std::string data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString();
  // Read before a folder is set below, so the original path can be put back at the end.
  const std::string custom = P::folderCustomShaders();
  EXPECT_EQ(custom.rfind(data + "/", 0), 0u) << custom;
  EXPECT_TRUE(custom.ends_with("Resources/Shaders/Custom/")) << custom;
  // Asking for the path is enough for the folder to exist afterwards.
  EXPECT_TRUE(QDir(QString::fromStdString(custom)).exists());
  // The workspace must lead to the same folder, including the closing slash, as the strings are
  // compared whole.
  EXPECT_EQ(VLWorkspace::pathToShadersForCategory("Custom"), custom);
  EXPECT_TRUE(P::folderCustomStyles().ends_with("/Resources/Styles/"));
  EXPECT_TRUE(P::folderCustomTextIcons().ends_with("/Resources/TextIconArt/"));
  // Unlike the custom folders, this path ends without a slash.
  EXPECT_TRUE(P::folderShaders().ends_with("/Content/Shaders"));

  // A set folder replaces the cache, its tilde expanded.
  P::setFolderCustomShaders("~/shaders");
  EXPECT_EQ(P::folderCustomShaders(), QDir::homePath().toStdString() + "/shaders");
  // The folder setting lasts for the whole process, so later tests would otherwise get the path
  // set above.
  P::setFolderCustomShaders(custom);
}

}  // namespace
