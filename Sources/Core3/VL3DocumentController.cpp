/*
 * Prepares process-wide services at construction, then answers the launch, quit and menu calls.
 * The constructor fills the transformer table, the user defaults and the factories for both
 * document types, so documents can be made before a launch step has run. Launch then comes in two
 * calls: the first copies old data and registers the SVG image type, the second works through its
 * numbered steps. Work that needs windows goes through callbacks that are tested before use, so
 * they have to be set before launch. User defaults carry state between launches and also link the
 * launch steps to the delayed welcome window.
 */
#include "Core3/VL3DocumentController.h"

#include <QDir>
#include <mutex>

#include "Core3/VL3Document.h"
#include "Core3/VL3Layer.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/ValueTransformer.h"
#include "Platform/Graphics/BezierPath.h"
#include "VLCartesianInverseTransformer.h"
#include "VLCubePowerTransformer.h"
#include "VLDegreeValueTransformer.h"
#include "VLEnvironment.h"
#include "VLMeasurementValueTransformer.h"
#include "VLOneDevideToXTransformer.h"
#include "VLOriginXTransformer.h"
#include "VLOriginYTransformer.h"
#include "VLPreferencesController.h"
#include "VLSizeHeightTransformer.h"
#include "VLSizeWidthTransformer.h"
#include "Geometry/SVG/VLSVGImageRep.h"
#include "Ogre/VL3Renderer3D.h"
#include "VLWorkspace.h"

namespace {

// Checks the stored type first, so a missing key or a value that is not a date reads as no date.
std::optional<vl::Date> storedDate(const char* key) {
  const vl::Value v = vl::UserDefaults::standardUserDefaults().objectForKey(key);
  if (v.type() != vl::Value::Type::Date) return std::nullopt;
  return v.dateValue();
}

}  // namespace

void VL3DocumentController::initialize() {
  // The constructor calls this each time, and the call is static, so it may also come before a
  // controller exists. The flag makes repeated or concurrent calls wait for one registration and
  // then do nothing.
  static std::once_flag once;
  std::call_once(once, [] {
    using vl::ValueTransformer;
    ValueTransformer::setValueTransformer("MeasurementValueTransformer",
                                          std::make_shared<VLMeasurementValueTransformer>());
    ValueTransformer::setValueTransformer("DegreeValueTransformer", std::make_shared<VLDegreeValueTransformer>());
    ValueTransformer::setValueTransformer("CubePowerValueTransformer", std::make_shared<VLCubePowerTransformer>());
    ValueTransformer::setValueTransformer("OriginXTransformer", std::make_shared<VLOriginXTransformer>());
    ValueTransformer::setValueTransformer("OriginYTransformer", std::make_shared<VLOriginYTransformer>());
    ValueTransformer::setValueTransformer("SizeWidthTransformer", std::make_shared<VLSizeWidthTransformer>());
    ValueTransformer::setValueTransformer("SizeHeightTransformer", std::make_shared<VLSizeHeightTransformer>());
    ValueTransformer::setValueTransformer("CartesianInverseTransformer",
                                          std::make_shared<VLCartesianInverseTransformer>());
    ValueTransformer::setValueTransformer("OneDevideToXTransformer", std::make_shared<VLOneDevideToXTransformer>());
  });
}

VL3DocumentController::VL3DocumentController() {
  initialize();
  vl::UserDefaults& defaults = vl::UserDefaults::standardUserDefaults();
  // The software-update framework does not exist here, so the first launch
  // only records its date.
  if (!defaults.hasUserValue(kFirstLaunchTimestampKey)) defaults.setObjectForKey(vl::Date::now(), kFirstLaunchTimestampKey);
  const std::pair<const char*, bool> registered[] = {
      {"VLStartupTemplateGallery", true},
      {"VLSnapLayers", true},
      {"VLRatingDialogDontShow", false},
      {"VLSharpViewGlassOverlay", true},
  };
  // A value the user already has is left alone, so a switch turned off stays off at the next
  // launch. With "VLSnapLayers" stored as false, hasUserValue is true and the line is skipped.
  for (const auto& [key, value] : registered)
    if (!defaults.hasUserValue(key)) defaults.setBool(value, key);

  // Both file types share one factory, so a document of the previous generation is opened by the
  // same class as a native one.
  auto makeDocument = [] { return std::make_shared<VL3Document>(); };
  setDocumentFactory(VL3Document::nativeType, makeDocument);
  setDocumentFactory(VL3Document::previousGenerationType, makeDocument);
}

VL3DocumentController::~VL3DocumentController() = default;

VL3Renderer3D* VL3DocumentController::startRenderer3D() {
  // The pointer is cached, so processRenderer3D is not asked again after it has answered. A
  // renderer given through setRenderer3D beforehand is kept.
  if (!renderer3D_) renderer3D_ = VL3Renderer3D::processRenderer3D();
  return renderer3D_;
}

std::shared_ptr<vl::Document> VL3DocumentController::makeUntitledDocumentOfType(const std::string& type,
                                                                              std::string* error) {
  if (type != VL3Document::nativeType) return vl::DocumentController::makeUntitledDocumentOfType(type, error);
  auto document = std::make_shared<VL3Document>();
  document->setFileType(type);
  const vl::Size size = VLPreferencesController::lastDocumentSize();
  document->setSize(size, 3);
  std::shared_ptr<VL3Layer> layer = VL3Layer::defaultLayer3D(false, size);
  // The insertion point is asked for before the layer joins the document, so the layer itself is
  // not in the stack at that moment. The later addLayer is the plain one, not addLayerWithUndo.
  layer->setOriginPoint(document->insertionPointForLayer(*layer, 0));
  layer->setTitle(vl::Bundle::mainBundle().localizedString("Text Layer"));
  document->addLayer(layer);
  return document;
}

// --- application delegate -------------------------------------------------------------

void VL3DocumentController::applicationWillFinishLaunching() {
  VLWorkspace::copyOldDataToGroupContainer();
  VLSVGImageRep::registerClass();
}

void VL3DocumentController::applicationDidFinishLaunching() {
  vl::UserDefaults& defaults = vl::UserDefaults::standardUserDefaults();

  // 1. The web-font view always starts closed.
  const bool googleFontsViewWasVisible = defaults.boolForKey(kGoogleFontsViewVisibleKey);
  // The old value is read before the reset because the font panel still needs to know how the view
  // was left.
  if (googleFontsViewWasVisible) defaults.setBool(false, kGoogleFontsViewVisibleKey);
  if (connections_.prepareFontPanel) connections_.prepareFontPanel(googleFontsViewWasVisible);

  // 2.
  launchDate_ = vl::Date::now();

  // 3.
  if (connections_.showColorPanelOpacity) connections_.showColorPanelOpacity();

  // 4. New paths join their lines round and flatten at 0.02.
  vl::BezierPath::setDefaultLineJoinStyle(vl::LineJoinStyle::Round);
  vl::BezierPath::setDefaultFlatness(0.02);

  // 5.
  if (VLEnvironment::useKovashEdition() && connections_.addDeveloperMenuItems) connections_.addDeveloperMenuItems();

  // 6. and 7.: the welcome window opens 0.5 s later unless a live-link edit
  // request has set "VLDidLinkBackRequest" in the meantime (showDialog checks).
  if (VLEnvironment::isNeedShowWelcomeWindow() && connections_.performAfterDelay && connections_.showWelcomeDialog)
    connections_.performAfterDelay(0.5, connections_.showWelcomeDialog);
  // Cleared after the welcome window is scheduled and before the live-link server is published. A
  // flag left by an earlier launch is thereby gone, while a request that arrives within the 0.5 s
  // sets it again in time for the check. Clearing it after publishing could wipe out a real
  // request.
  defaults.setBool(false, kDidLinkBackRequestKey);

  // 8.
  if (connections_.publishLinkBackServer) connections_.publishLinkBackServer(kLinkBackServerName);

  // 9.
  if (connections_.showVelloraFontCollection) connections_.showVelloraFontCollection();

  // 10. The upgrade announcement may show itself, once per launch.
  static bool otherDialogWasShown = false;
  // The flag is a static local, so its address stays valid after this method returns.
  if (connections_.showUpgradeAnnouncement) connections_.showUpgradeAnnouncement(&otherDialogWasShown);
}

void VL3DocumentController::applicationWillTerminate() {
  // An empty path has to be ruled out, since QDir takes it as the current directory and
  // removeRecursively would delete that.
  const std::string resources = VLWorkspace::getSandboxResourcesPath();
  // Every error is ignored: the folder is only the unpacked copies of open documents.
  if (!resources.empty()) QDir(QString::fromStdString(resources)).removeRecursively();
}

// Has a value once the constructor has run, unless the stored entry is not a date.
std::optional<vl::Date> VL3DocumentController::firstLaunchDate() const { return storedDate(kFirstLaunchTimestampKey); }

std::optional<vl::Date> VL3DocumentController::lastFeedbackDialogShowDate() const {
  return storedDate("VLFeedbackDialogShowTimestamp");
}

std::optional<vl::Date> VL3DocumentController::lastRatingDialogShowDate() const {
  return storedDate("VLRatingDialogShowTimestamp");
}

// --- menu actions ---------------------------------------------------------------------------

void VL3DocumentController::preferences() {
  if (connections_.showPreferences) connections_.showPreferences();
}

void VL3DocumentController::assistant() {
  // Kind 0 opens the welcome window for the assistant; sampleBrowser opens the same window with
  // kind 1.
  if (connections_.showWelcomeDialogWithKind) connections_.showWelcomeDialogWithKind(0);
}

void VL3DocumentController::sampleBrowser() {
  if (connections_.showWelcomeDialogWithKind) connections_.showWelcomeDialogWithKind(1);
}
