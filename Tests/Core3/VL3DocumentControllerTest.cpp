/*
 * Follows the document controller through a run of the program: first-launch defaults, value
 * transformers, untitled documents, the steps after launching and the cleanup at the end. The
 * tests share state through the standard user defaults, which the fixture empties before and after
 * each one. A later launch is played by resetting the defaults object and making another
 * controller. The launch steps are replaced by callbacks that record their order, so no window or
 * timer is needed.
 */
#include <gtest/gtest.h>

#include "Platform/Graphics/BezierPath.h"

#include <QDir>
#include <QFile>
#include <cstdio>

#include "Core3/VL3Document.h"
#include "Core3/VL3DocumentController.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3TextDataSource.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/ValueTransformer.h"
#include "VLCartesianInverseTransformer.h"
#include "VLDegreeValueTransformer.h"
#include "VLMeasurementValueTransformer.h"
#include "VLOneDevideToXTransformer.h"
#include "VLPreferencesController.h"
#include "VLWorkspace.h"

namespace {

// Each test starts from an empty defaults file in the private HOME.
class VL3DocumentControllerTest : public ::testing::Test {
 protected:
  void SetUp() override { freshDefaults(); }
  void TearDown() override { freshDefaults(); }
  // Resets on both sides of the removal, so no value held in memory survives the deletion and the
  // next access starts without a file. The result of remove is ignored because the file may not
  // exist yet.
  static void freshDefaults() {
    vl::UserDefaults::resetStandardUserDefaults();
    std::remove(vl::UserDefaults::standardFilePath().c_str());
    vl::UserDefaults::resetStandardUserDefaults();
  }
  // Asks for the shared object on every call. A reference kept across resetStandardUserDefaults
  // could refer to the object from before the reset.
  static vl::UserDefaults& defaults() { return vl::UserDefaults::standardUserDefaults(); }
};

TEST_F(VL3DocumentControllerTest, FirstLaunchStoresTheFourDefaultsAndLaterLaunchesKeepTheUsersValues) {
  const struct {
    const char* key;
    // The value expected after the first launch. The test later stores its opposite, so a default
    // written a second time would be noticed.
    bool firstLaunch;
  } cases[] = {
      {"VLStartupTemplateGallery", true},
      {"VLSnapLayers", true},
      {"VLRatingDialogDontShow", false},
      {"VLSharpViewGlassOverlay", true},
  };
  // Without this stored time the next controller counts as a first launch, which the rest of the
  // test relies on.
  ASSERT_FALSE(defaults().hasUserValue("VLFirstLaunchTimestampObject"));
  const vl::Date before = vl::Date::now();
  std::optional<vl::Date> firstLaunch;
  {
    VL3DocumentController controller;
    for (const auto& c : cases) {
      // Tells a stored false from a missing key. For VLRatingDialogDontShow, boolForKey alone
      // could not.
      EXPECT_TRUE(defaults().hasUserValue(c.key)) << c.key;
      EXPECT_EQ(defaults().boolForKey(c.key), c.firstLaunch) << c.key;
    }
    firstLaunch = controller.firstLaunchDate();
    ASSERT_TRUE(firstLaunch.has_value());
    EXPECT_GE(firstLaunch->secondsSinceReferenceDate, before.secondsSinceReferenceDate - 1);
    EXPECT_LE(firstLaunch->secondsSinceReferenceDate, vl::Date::now().secondsSinceReferenceDate + 1);
    // The user turns every one of them around.
    for (const auto& c : cases) defaults().setBool(!c.firstLaunch, c.key);
    // The turned values have to be in the file before the reset, since the second launch is meant
    // to read them from there.
    ASSERT_TRUE(defaults().synchronize());
  }
  vl::UserDefaults::resetStandardUserDefaults();
  VL3DocumentController second;
  for (const auto& c : cases) EXPECT_EQ(defaults().boolForKey(c.key), !c.firstLaunch) << c.key;
  ASSERT_TRUE(second.firstLaunchDate().has_value());
  // The file keeps whole seconds.
  EXPECT_NEAR(second.firstLaunchDate()->secondsSinceReferenceDate, firstLaunch->secondsSinceReferenceDate, 1.0);
  // This date has already been through the file and lost its fraction, so the third launch can be
  // compared exactly. The first launch's date needed a tolerance of one second.
  const vl::Date stored = *second.firstLaunchDate();
  vl::UserDefaults::resetStandardUserDefaults();
  VL3DocumentController third;
  EXPECT_EQ(*third.firstLaunchDate(), stored) << "not stored again";
}

// Only the first nine names are compared, so further transformers may be registered behind them,
// but not before or between them.
TEST_F(VL3DocumentControllerTest, NineTransformersRegisteredInOrder) {
  VL3DocumentController::initialize();
  const std::vector<std::string> expected = {
      "MeasurementValueTransformer", "DegreeValueTransformer",  "CubePowerValueTransformer",
      "OriginXTransformer",          "OriginYTransformer",      "SizeWidthTransformer",
      "SizeHeightTransformer",       "CartesianInverseTransformer", "OneDevideToXTransformer"};
  const std::vector<std::string> names = vl::ValueTransformer::registeredNames();
  // Must stop the test when there are fewer names, because begin() + 9 would then run past the
  // end.
  ASSERT_GE(names.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 9), expected);
  using vl::ValueTransformer;
  // The cast checks the class behind the name, which the list of names cannot show.
  EXPECT_TRUE(std::dynamic_pointer_cast<VLMeasurementValueTransformer>(
      ValueTransformer::valueTransformerForName("MeasurementValueTransformer")));
  EXPECT_TRUE(std::dynamic_pointer_cast<VLDegreeValueTransformer>(
      ValueTransformer::valueTransformerForName("DegreeValueTransformer")));
  EXPECT_TRUE(std::dynamic_pointer_cast<VLCartesianInverseTransformer>(
      ValueTransformer::valueTransformerForName("CartesianInverseTransformer")));
  EXPECT_TRUE(std::dynamic_pointer_cast<VLOneDevideToXTransformer>(
      ValueTransformer::valueTransformerForName("OneDevideToXTransformer")));
  EXPECT_EQ(ValueTransformer::valueTransformerForName("VLBooleanValueTransformer"), nullptr);
}

TEST_F(VL3DocumentControllerTest, UntitledDocumentHasTheLastSizeAndOneTextLayer) {
  // Sets the preference that the new document takes its size from, so 640 x 480 below cannot be a
  // built-in default.
  VLPreferencesController::setLastDocumentSize({640, 480});
  VL3DocumentController controller;
  std::string error;
  auto made = controller.makeUntitledDocumentOfType("com.quenmark.vellora3document", &error);
  auto document = std::dynamic_pointer_cast<VL3Document>(made);
  ASSERT_TRUE(document) << error;
  EXPECT_EQ(document->fileType(), "com.quenmark.vellora3document");
  EXPECT_EQ(document->size(), (vl::Size{640, 480}));
  EXPECT_EQ(document->units(), 3);
  ASSERT_EQ(document->layers().size(), 1u);
  const auto& layer = document->layers()[0];
  EXPECT_FALSE(layer->is3D());
  EXPECT_EQ(layer->tag(), 103);
  EXPECT_EQ(layer->title(), vl::Bundle::mainBundle().localizedString("Text Layer"));
  EXPECT_EQ(layer->title(), "Text Layer");
  ASSERT_TRUE(std::dynamic_pointer_cast<VL3TextDataSource>(layer->dataSource()));
  // Compared with the document's own calculation, so the test needs no coordinates that would
  // change with the layer's size.
  EXPECT_EQ(layer->originPoint(), document->insertionPointForLayer(*layer, 0));
  // Ends the open event group before asking about undo. Adding the first layer must leave neither
  // an undo step nor an edited mark, so an untouched new document counts as unchanged.
  document->undoManager().endEventGroup();
  EXPECT_FALSE(document->undoManager().canUndo());
  EXPECT_FALSE(document->isDocumentEdited());
}

// The older document type still gives a VL3Document, but without the text layer. An unknown type
// gives null and an error text that names it.
TEST_F(VL3DocumentControllerTest, OtherTypesGoToTheBase) {
  VL3DocumentController controller;
  std::string error;
  auto old = controller.makeUntitledDocumentOfType("com.quenmark.velloradocument", &error);
  ASSERT_TRUE(std::dynamic_pointer_cast<VL3Document>(old));
  EXPECT_TRUE(std::dynamic_pointer_cast<VL3Document>(old)->layers().empty());
  EXPECT_EQ(controller.makeUntitledDocumentOfType("public.png", &error), nullptr);
  EXPECT_NE(error.find("public.png"), std::string::npos);
  EXPECT_FALSE(controller.applicationShowsOpenPanelInsteadOfUntitledFile());
}

TEST_F(VL3DocumentControllerTest, DidFinishLaunchingRunsItsStepsInOrder) {
  for (bool welcome : {true, false}) {
    // SetUp runs once for both rounds, so the second round has to clear the defaults itself.
    freshDefaults();
    VL3DocumentController controller;
    // These are set after the controller is made, because its constructor stores first-launch
    // values on empty defaults and would turn VLStartupTemplateGallery back to true.
    defaults().setBool(true, "VLGoogleFontsViewVisible");
    defaults().setBool(true, "VLDidLinkBackRequest");
    defaults().setBool(welcome, "VLStartupTemplateGallery");
    std::vector<std::string> steps;
    // Stays at -1 if no delay is ever requested.
    double delay = -1;
    std::function<void()> delayed;
    VL3DocumentController::Connections c;
    c.prepareFontPanel = [&](bool wasVisible) { steps.push_back(wasVisible ? "fontPanel(open)" : "fontPanel"); };
    // Keeps the call instead of running it, so the welcome dialog can be seen to be postponed and
    // not shown at once.
    c.performAfterDelay = [&](double seconds, std::function<void()> call) {
      steps.push_back("delay");
      delay = seconds;
      delayed = std::move(call);
    };
    c.showWelcomeDialog = [&] { steps.push_back("welcome"); };
    c.publishLinkBackServer = [&](const std::string& name) { steps.push_back("publish " + name); };
    c.showVelloraFontCollection = [&] { steps.push_back("collection"); };
    // Records whether a flag pointer was passed, without writing through it.
    c.showUpgradeAnnouncement = [&](bool* shown) { steps.push_back(shown ? "announcement" : "announcement without flag"); };
    controller.setConnections(c);
    EXPECT_FALSE(controller.launchDate().has_value());
    controller.applicationDidFinishLaunching();

    // The font panel must be told true although the default is false afterwards, so the old value
    // has to be read before it is cleared. The welcome dialog is missing from this list because it
    // has only been scheduled.
    std::vector<std::string> expected = {"fontPanel(open)"};
    if (welcome) expected.push_back("delay");
    expected.insert(expected.end(), {"publish Vellora 3", "collection", "announcement"});
    EXPECT_EQ(steps, expected) << welcome;
    EXPECT_FALSE(defaults().boolForKey("VLGoogleFontsViewVisible")) << "the web-font view starts closed";
    EXPECT_FALSE(defaults().boolForKey("VLDidLinkBackRequest"));
    EXPECT_TRUE(controller.launchDate().has_value());
    // A path made after launching shows the round join, so launching changes the defaults for new
    // paths, not one particular path.
    EXPECT_EQ(vl::BezierPath().lineJoinStyle(), vl::LineJoinStyle::Round);
    EXPECT_EQ(vl::BezierPath::defaultFlatness(), 0.02);
    if (welcome) {
      EXPECT_EQ(delay, 0.5);
      // Stops here if nothing was kept, since calling an empty std::function throws.
      ASSERT_TRUE(delayed);
      delayed();
      EXPECT_EQ(steps.back(), "welcome");
    }
  }
}

TEST_F(VL3DocumentControllerTest, WillTerminateDeletesTheUnpackedResources) {
  VL3DocumentController controller;
  const QString resources = QString::fromStdString(VLWorkspace::getSandboxResourcesPath());
  // With an empty path the names below would start at the root, as "/Fonts", so the test must not
  // go on.
  ASSERT_FALSE(resources.isEmpty());
  // A file inside a subfolder means the folder has to be deleted with all its contents; removing
  // an empty directory would not be enough.
  ASSERT_TRUE(QDir().mkpath(resources + "/Fonts"));
  QFile file(resources + "/Fonts/a.ttf");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("x");
  file.close();
  controller.applicationWillTerminate();
  EXPECT_FALSE(QDir(resources).exists());
  controller.applicationWillTerminate();  // nothing left: no error
  EXPECT_FALSE(QDir(resources).exists());
}

}  // namespace
