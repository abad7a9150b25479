#pragma once
// VL3PrintOperation: prints a document page fitted to the paper and centred,
// drawn through a VL3RenderingView at three device units per printed point.
#include <memory>

#include "Platform/Foundation/Geometry.h"
#include "Platform/Foundation/Value.h"

class QPrinter;
class QWidget;
class VL3Document;

class VL3PrintOperation {
 public:
  // Where the page goes on the paper (points, y up) and how the view draws it.
  struct Layout {
    vl::Size printedSize;  // the page's proportion fitted into the paper
    vl::Point paperOrigin;  // lower-left corner of the printed page, centred
    vl::Rect frame;        // (0, 0, printed size)
    vl::Rect bounds;       // three times the printed size
    double scaleFactor = 1;  // page points to bounds units
  };
  static Layout layoutForPage(vl::Size pageSize, vl::Size paperSize, double scalingFactor);

  // The scaling factor of print settings ("NSScalingFactor"), 1 when absent
  // or not a positive number.
  static double scalingFactorOfSettings(const vl::Dictionary& settings);
  // Fit-to-page settings: the copy of the settings with both paginations
  // fitting, scaling 1, centred both ways and all margins 0.
  static vl::Dictionary fitToPageSettings(const vl::Dictionary& settings);

  // Full-page printing without margins.
  static void preparePrinter(QPrinter& printer);
  // Draws the page onto the printer's first page; false (logged) on failure.
  static bool printDocument(VL3Document& document, QPrinter& printer, double scalingFactor);
  // Shows the print dialog, with the page-size options, modally for the
  // window, and prints when it is accepted; false when cancelled or failed.
  static bool runModal(VL3Document& document, QWidget* window, const vl::Dictionary& settings);

  // Installs the document's print handler: the dialog shows for the
  // document's window (the active window when it has none).
  static void install();
};
