/*
 * Prints a 3D document as one image, fitted to the paper and centred on it. A print request
 * reaches the installed handler, which runs the dialog; the accepted printer then goes to
 * printDocument(). There the layout is worked out in points, a rendering view draws the document
 * into a bitmap, and a painter places that bitmap on the paper. The user's scale is read before
 * the settings are turned into fit-to-page ones, and the printer is prepared both before and after
 * the dialog.
 */
#include "Window/VL3PrintOperation.h"

#include <QApplication>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QWidget>

#include <cmath>

#include "Core3/VL3Document.h"
#include "Core3/VL3RenderingView.h"
#include "Platform/AppKit/Core/WindowController.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Graphics/GraphicsContext.h"

namespace {
// The bounds and the scale factor are both multiplied by this, so the page is rendered finer but
// keeps its printed size: 600 points become 1800 units.
constexpr double kDeviceUnitsPerPoint = 3.0;

// A document held by a shared pointer is shared as usual. Otherwise the result has a deleter that
// does nothing, so the caller's document must outlive it.
std::shared_ptr<VL3Document> sharedDocument(VL3Document& document) {
  if (auto self = std::dynamic_pointer_cast<VL3Document>(document.weak_from_this().lock())) return self;
  return std::shared_ptr<VL3Document>(&document, [](VL3Document*) {});
}

// Falls back to the application's active window, which may be null, when the document has no
// loaded window that is a widget.
QWidget* windowOfDocument(VL3Document& document) {
  if (vl::WindowController* controller = document.windowController(); controller && controller->isWindowLoaded())
    if (auto* widget = qobject_cast<QWidget*>(controller->window())) return widget;
  return QApplication::activeWindow();
}
}  // namespace

VL3PrintOperation::Layout VL3PrintOperation::layoutForPage(vl::Size pageSize, vl::Size paperSize,
                                                           double scalingFactor) {
  Layout layout;
  // Written as "not greater than 0" so that NaN is refused as well as zero and negative sizes.
  // printDocument() recognises the untouched layout by its printed width.
  if (!(pageSize.width > 0) || !(pageSize.height > 0) || !(paperSize.width > 0) || !(paperSize.height > 0))
    return layout;
  // Fits the page to the tighter side. A 400 x 200 page has q = 2; paper of 600 x 800 has 0.75, so
  // the width decides: 600 x 300, with the origin at (0, 250).
  const double q = pageSize.width / pageSize.height;
  if (paperSize.width / paperSize.height > q)
    layout.printedSize = {q * paperSize.height, paperSize.height};
  else
    layout.printedSize = {paperSize.width, paperSize.width / q};
  layout.paperOrigin = {(paperSize.width - layout.printedSize.width) / 2,
                        (paperSize.height - layout.printedSize.height) / 2};
  layout.frame = {{0, 0}, layout.printedSize};
  layout.bounds = {0, 0, layout.printedSize.width * kDeviceUnitsPerPoint,
                   layout.printedSize.height * kDeviceUnitsPerPoint};
  // In that example a scaling of 1 gives 600 / 400 * 3 = 4.5. A scaling of 0.5 halves this to 2.25
  // but leaves the frame alone: only the content shrinks.
  layout.scaleFactor = scalingFactor * layout.printedSize.width / pageSize.width * kDeviceUnitsPerPoint;
  return layout;
}

double VL3PrintOperation::scalingFactorOfSettings(const vl::Dictionary& settings) {
  auto it = settings.find("NSScalingFactor");
  if (it == settings.end() || it->second.isNull()) return 1.0;
  const double factor = it->second.doubleValue();
  // Zero, negative, infinite and NaN factors all count as 1, so the layout is never multiplied by
  // an unusable number.
  return factor > 0 && std::isfinite(factor) ? factor : 1.0;
}

vl::Dictionary VL3PrintOperation::fitToPageSettings(const vl::Dictionary& settings) {
  vl::Dictionary fit = settings;
  fit["NSHorizontalPagination"] = vl::Value(int64_t(1));
  fit["NSVerticalPagination"] = vl::Value(int64_t(1));
  // The scale is reset in the copy only, so the user's factor must be read from the original
  // settings.
  fit["NSScalingFactor"] = vl::Value(1.0);
  fit["NSHorizontallyCentered"] = vl::Value(true);
  fit["NSVerticallyCentered"] = vl::Value(true);
  for (const char* key : {"NSLeftMargin", "NSRightMargin", "NSTopMargin", "NSBottomMargin"})
    fit[key] = vl::Value(0.0);
  return fit;
}

void VL3PrintOperation::preparePrinter(QPrinter& printer) {
  // With the full page in use, painting starts at the paper's corner and not at that of the
  // printable area, which the centring relies on.
  printer.setFullPage(true);
  printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
}

bool VL3PrintOperation::printDocument(VL3Document& document, QPrinter& printer, double scalingFactor) {
  const QSizeF paper = printer.pageLayout().fullRect(QPageLayout::Point).size();
  const Layout layout = layoutForPage(document.size(), {paper.width(), paper.height()}, scalingFactor);
  if (layout.printedSize.width <= 0) {
    VLLog("VL3PrintOperation: nothing to print for a page of %g x %g points", document.size().width,
          document.size().height);
    return false;
  }
  VL3RenderingView view(sharedDocument(document));
  view.setFrame(layout.frame);
  view.setBounds(layout.bounds);
  view.setScaleFactor(layout.scaleFactor);
  // The bitmap is rendered before the painter opens the printer, so a failed rendering does not
  // start a print job.
  std::unique_ptr<vl::GraphicsContext> bitmap = view.bitmapContextOfBounds();
  if (!bitmap) {
    VLLog("VL3PrintOperation: the page could not be rendered");
    return false;
  }
  const QImage image = bitmap->image();
  QPainter painter;
  if (!painter.begin(&printer)) {
    VLLog("VL3PrintOperation: the printer could not be opened");
    return false;
  }
  // Paper points to device units, y down from the top of the paper.
  const QRect device = painter.viewport();
  const double kx = device.width() / paper.width(), ky = device.height() / paper.height();
  // The layout measures its origin from the bottom of the paper and the painter from the top, so y
  // becomes the paper height less the origin and the printed height: 800 - 250 - 300 = 250.
  const QRectF target(layout.paperOrigin.x * kx,
                      (paper.height() - layout.paperOrigin.y - layout.printedSize.height) * ky,
                      layout.printedSize.width * kx, layout.printedSize.height * ky);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, image);
  return painter.end();
}

// Returns false when the user cancels as well as when printing fails.
bool VL3PrintOperation::runModal(VL3Document& document, QWidget* window, const vl::Dictionary& settings) {
  const double scaling = scalingFactorOfSettings(settings);
  const vl::Dictionary fit = fitToPageSettings(settings);
  QPrinter printer(QPrinter::HighResolution);
  if (auto job = fit.find("NSJobName"); job != fit.end() && job->second.isString())
    printer.setDocName(QString::fromStdString(job->second.stringValue()));
  preparePrinter(printer);
  QPrintDialog dialog(&printer, window);
  dialog.setOption(QAbstractPrintDialog::PrintShowPageSize, true);
  dialog.setWindowModality(Qt::WindowModal);
  if (dialog.exec() != QDialog::Accepted) return false;
  // The dialog may have changed the page set-up, so full page and zero margins are set again
  // before the paper size is read.
  preparePrinter(printer);
  return printDocument(document, printer, scaling);
}

void VL3PrintOperation::install() {
  // The handler passes empty settings, so these prints have a scaling of 1 and no job name.
  VL3Document::setPrintHandler([](VL3Document& document) {
    return runModal(document, windowOfDocument(document), {});
  });
}
