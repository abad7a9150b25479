// The document window's zoom over pages of every allowed size, and the
// floating inspector's own close button.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollArea>
#include <QTest>

#include "Canvas/VLView.h"
#include "Controls/VLComboView.h"
#include "Controls/VLSharpHeadButton.h"
#include "Controls/VLSharpPanel.h"
#include "Controls/VLSlider.h"
#include "Window/DocumentWindowFixture.h"
#include "Window/VLArrangement.h"
#include "Window/VLDocumentWindow.h"
#include "Window/VLWindowController.h"

namespace {

using vltest::DocumentWindow;

// The page drawn at the canvas's zoom fits inside what the scroll view shows.
bool wholePageShown(VLView& view, vl::Size page) {
  const QSize visible = view.scrollArea()->viewport()->size();
  return page.width * view.zoom() <= visible.width() && page.height * view.zoom() <= visible.height();
}

// Zoom to Fit and the slider's left end show the whole page, also one larger
// than the smallest fixed zoom (0.1) can show; ordinary pages keep that zoom
// as the slider's end.
TEST(VLWindowZoom, ZoomToFitAndTheSlidersEndShowAWholePageOfAnyAllowedSize) {
  for (const vl::Size page : {vl::Size{50000, 50000}, vl::Size{50000, 8}, vl::Size{600, 400}}) {
    SCOPED_TRACE(page.width);
    DocumentWindow w(page);
    ASSERT_TRUE(w.window);
    VLView& view = *w.canvas();
    VLSlider* slider = w.window->ui().zoomSlider;
    w.window->performAction(VLArrangement::Actions::zoomToFit, 0);
    QApplication::processEvents();
    const std::optional<double> fit = view.fitZoom();
    ASSERT_TRUE(fit);
    EXPECT_NEAR(view.zoom(), std::min(*fit, VLView::kMaxZoom), 1e-9);
    EXPECT_TRUE(wholePageShown(view, page));
    w.window->performAction(VLArrangement::Actions::zoomIn, 0);
    QApplication::processEvents();
    EXPECT_GT(view.zoom(), *fit);
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Home);
    QApplication::processEvents();
    EXPECT_TRUE(wholePageShown(view, page)) << view.zoom();
    EXPECT_NEAR(view.zoom(), std::min(VLView::kMinZoom, *fit), 1e-3);
    if (*fit >= VLView::kMinZoom) {
      EXPECT_EQ(slider->minimum(), int(VLView::kMinZoom * 1000));
    }
  }
}

// The floating inspector's close button, clicked as a person does, closes it,
// and it stays closed when the document window comes to the front again.
TEST(VLWindowFloatingInspector, ItsCloseButtonClosesIt) {
  DocumentWindow w;
  ASSERT_TRUE(w.window);
  VLWindowController& c = *w.window;
  w.add(vltest::shapeLayer({10, 10, 50, 50}));
  w.canvas()->setSelectedLayerIndexes({0});
  QApplication::processEvents();
  c.toggleInspectorHUDPanel();
  QApplication::processEvents();
  VLSharpPanel* panel = c.ui().inspectorHUDPanel;
  ASSERT_TRUE(panel->isVisible());
  VLSharpHeadButton* close = panel->headCloseButton();
  const QPoint at = close->mapTo(panel, close->rect().center());
  EXPECT_EQ(panel->childAt(at), close) << "the button is not covered";
  QTest::mouseClick(panel->windowHandle(), Qt::LeftButton, {}, at);
  QApplication::processEvents();
  EXPECT_FALSE(panel->isVisible());
  EXPECT_TRUE(c.inspectorFloatPanelMode()) << "the inspector stays floating";
  // The document window in front again (the focus comes back to it): the
  // panel the user closed stays closed.
  w.window->mainWindow()->activateWindow();
  c.windowDidBecomeMain();
  QApplication::processEvents();
  EXPECT_FALSE(panel->isVisible());
  // Asked for again, it comes back.
  c.toggleInspectorPanel();
  QApplication::processEvents();
  EXPECT_TRUE(panel->isVisible());
}

}  // namespace
