#pragma once
// What the running application is and how its interface looks by default:
// the bundle, the build version stamped into stored documents, the links of
// the Info dictionary, the shared operation queue, the start-up flags, the
// canvas cursors chosen by handle orientation and layer angle, and the
// default interface fonts.
#include <cstdint>
#include <string>

#include <QFont>

#include "Platform/Foundation/Geometry.h"
#include "Platform/Text/AttributedString.h"
#include "VLDot.h"

class QCursor;
class QThreadPool;
namespace vl {
class Bundle;
}

class VLEnvironment {
 public:
  static vl::Bundle& appBundle();
  // At most four operations per processor run at once. Made once, on first
  // use, safely from any thread.
  static QThreadPool* sharedQueue();
  static std::string bundleVersion();
  static double buildVersion() { return 691.0; }
  // The support page ("YPTechSupportURL" formatted with the short version).
  static std::string homePageURL();
  static void gotoHomePage();
  // A mailto: address for the feedback e-mail.
  static std::string feedbackMailURL();
  static void sendFeedBack();
  static constexpr const char* kSupportAddress = "support@quenmark.com";

  static void setVersioningMode(bool on);
  static bool isVersioningMode();
  static bool isNeedShowWelcomeWindow();
  static void setNeedShowWelcomeWindow(bool on);
  static bool showUpgradeAnnouncementDialog();
  static void setShowUpgradeAnnouncementDialog(bool on);
  static bool useKovashEdition();
  static std::string languageCode();
  static uint64_t experienceExportSaveCount();
  static void increaseExperienceExportSaveCount();

  // Handle orientation bits.
  enum : int64_t { DT_LEFT = 1, DT_RIGHT = 2, DT_TOP = 4, DT_BOTTOM = 8, DT_HCENTER = 0x10, DT_VCENTER = 0x20,
                   DT_SPLINE = 0x40 };

  // Cursor type of a handle (orientation, point in layer coordinates) of a
  // layer of the given size and flips, turned by angle degrees; group 0 are
  // the resize handles, 1 the rotate handles.
  static int64_t cursorTypeForDot(int64_t orientation, vl::Point point, vl::Size layerSize, bool flipX, bool flipY,
                                  int64_t groupIndex, double angle);
  // The same for a handle of a layer (anything with a size, flips and an
  // angle): with the layer's own angle, or with the angle given.
  template <class Layer>
  static int64_t cursorTypeForDot(const VLDot& dot, const Layer& layer, int64_t groupIndex) {
    return cursorTypeForDot(dot, layer, groupIndex, layer.angle());
  }
  template <class Layer>
  static int64_t cursorTypeForDot(const VLDot& dot, const Layer& layer, int64_t groupIndex, double angle) {
    return cursorTypeForDot(dot.orientation(), dot.point(), layer.size(), layer.isFlipX(), layer.isFlipY(), groupIndex,
                            angle);
  }
  // The same about a centre (the centre is not used).
  static int64_t cursorTypeForDotAtCenter(int64_t orientation, vl::Point center, int64_t groupIndex);

  // One cursor per type 1 to 13, cached; any other type answers the arrow.
  static const QCursor& cursorWithType(int64_t type);
  static bool isCursorResizing(const QCursor* cursor);
  static bool isCursorRotating(const QCursor* cursor);
  static bool isCursorSplining(const QCursor* cursor);
  // Bundle image name of a cursor type, empty when it has none.
  static std::string cursorImageName(int64_t type);

  static QFont defaultFont();
  static QFont defaultFontWithSize(double points);
  static QFont defaultBoldFontWithSize(double points);
  static double defaultAnimationDuration() { return 0.2; }

  // Text attributes of interface titles and captions (VLEnvironmentTextAttributes.cpp):
  // the system font of the size, grey 0.76 (highlighted: white), captions with
  // a paragraph style of the alignment (centred unless said).
  static vl::TextAttributes defaultTitleAttributesWithFontSize(double points);
  static vl::TextAttributes defaultTitleAttributes();
  static vl::TextAttributes defaultHighlightedTitleAttributesWithSize(double points);
  static vl::TextAttributes defaultHighlightedTitleAttributes();
  static vl::TextAttributes defaultCaptionAttributesWithSize(double points, vl::TextAlignment alignment);
  static vl::TextAttributes defaultCaptionAttributesWithSize(double points);
  static vl::TextAttributes defaultCaptionAttributes();
  // That font, grey 0.76, left-aligned.
  static vl::TextAttributes defaultCaptionAttributesWithFont(const QFont& font);
  static vl::FontDescriptor fontDescriptorForFont(const QFont& font);
};
