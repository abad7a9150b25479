// Every section of the docked inspector, for every kind of layer, at the
// window sizes of maximised windows on 1366 x 768 and 1920 x 1080 screens:
// each visible control lies inside the inspector column, or is brought into
// it by the column's scrolling, and number fields show their whole value.
// Pictures of each section go to the sandbox's "inspector-layout" folder.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Browsers/VLImageBrowserView.h"
#include "Canvas/VLView.h"
#include "Controls/VLBackgroundView.h"
#include "Controls/VLComboView.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3DocumentController.h"
#include "Core3/VL3GradientUnit.h"
#include "Core3/VL3ImageDataSource.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3ShapeDataSource.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VL3TextDataSource.h"
#include "Core3/VLShape.h"
#include "Support/TestEnvironment.h"
#include "Support/TestText.h"
#include "Window/VLDocumentWindow.h"
#include "Window/VLInspectorSections.h"
#include "Window/VLWindowController.h"

namespace {

// The name is more than a label: it goes into failure traces and picture file names, and the first
// test compares it with "textured" to run its texture grid checks. Calling make builds a new layer
// each time, so no two documents share one.
struct LayerKind {
  const char* name;
  std::function<std::shared_ptr<VL3Layer>()> make;
};

// Only the image kind passes a tag, and since tag is the last parameter it must spell out is3D as
// false. The switch to 3D comes last, on a layer that already has its source and bounds.
std::shared_ptr<VL3Layer> layerWith(std::shared_ptr<VL3DataSource> source, bool is3D = false, long long tag = 0) {
  auto layer = std::make_shared<VL3Layer>();
  layer->init2D();
  layer->setDataSource(std::move(source));
  layer->setBounds({60, 80, 260, 120});
  layer->setTag(tag);
  if (is3D) layer->set3D(true);
  return layer;
}

const std::vector<LayerKind>& layerKinds() {
  // Built once, on first use, and then shared by both tests. The text kind must stay first,
  // because the second test takes element 0 and expects the Text section for it.
  static const std::vector<LayerKind> kinds = {
      {"text", [] { return layerWith(VL3TextDataSource::initWithText(vltest::dejaVuText("Layout"))); }},
      {"shape", [] { return layerWith(VL3ShapeDataSource::initWithShape(VLShape::shapeWithType(41))); }},
      {"image",
       [] {
         return layerWith(VL3ImageDataSource::initWithSourceImagePath(vltest::fixturePath("window/empty-1x.png")),
                          false, VLInspectorSections::kPlainImageTag);
       }},
      {"textured",
       [] {
         auto layer = layerWith(VL3ShapeDataSource::initWithShape(VLShape::shapeWithType(41)));
         // The fill type and the kind's name belong together: the first test looks for a visible
         // texture grid in the Fill section of the kind named "textured".
         layer->styleUnit2D()->setFillType(1);
         return layer;
       }},
      {"gradient",
       [] {
         // The gradient page: the stops bar, the angle dial and the blend mode below it.
         auto layer = layerWith(VL3ShapeDataSource::initWithShape(VLShape::shapeWithType(41)));
         layer->styleUnit2D()->setFillType(VL3FillTypeGradient);
         layer->styleUnit2D()->gradientUnit()->setType(VL3GradientUnit::kLinear);
         return layer;
       }},
      {"text3D", [] { return layerWith(VL3TextDataSource::initWithText(vltest::dejaVuText("Deep")), true); }},
  };
  return kinds;
}

// The window sizes of maximised windows: the screen less a panel and the title bar.
const QSize kWindowSizes[] = {{1366, 705}, {1920, 1017}};

// Leaves of the view tree a person works with: controls, fields and captions.
bool isControl(QWidget* widget) {
  // This test must come before the slider test below, because QScrollBar is itself a
  // QAbstractSlider and would otherwise count as a control.
  if (qobject_cast<QScrollBar*>(widget)) return false;
  // The content of a scroll area inside a section is a container, scrolled by its own area.
  if (QWidget* viewport = widget->parentWidget())
    if (auto* scroll = qobject_cast<QScrollArea*>(viewport->parentWidget()); scroll && scroll->widget() == widget)
      return false;
  // A label without text shows no caption, so it is left out, and so is a label that holds only a
  // picture.
  if (auto* label = qobject_cast<QLabel*>(widget)) return !label->text().isEmpty();
  if (qobject_cast<QAbstractButton*>(widget) || qobject_cast<QAbstractSlider*>(widget) || qobject_cast<QLineEdit*>(widget))
    return true;
  // A widget with a visible child widget is a container and is judged through its children.
  // Buttons, sliders and fields have already been accepted above, so a field with a child button
  // inside it still counts.
  for (QObject* child : widget->children())
    if (auto* w = qobject_cast<QWidget*>(child); w && w->isVisible()) return false;
  // What remains are widgets that draw themselves. They count only if they have an accessible name
  // and can take the focus, which leaves out plain spacers and backgrounds.
  return !widget->accessibleName().isEmpty() && widget->focusPolicy() != Qt::NoFocus;
}

// Walks up from the parent and answers the innermost scroll area whose content holds the widget.
// The walk stops at the column, so an area around the column itself is never answered. Null means
// that nothing scrolls the widget and it must fit the column as it stands.
QScrollArea* enclosingScrollArea(QWidget* widget, QWidget* column) {
  for (QWidget* w = widget->parentWidget(); w && w != column; w = w->parentWidget())
    if (auto* scroll = qobject_cast<QScrollArea*>(w); scroll && scroll->widget() && scroll->widget()->isAncestorOf(widget))
      return scroll;
  return nullptr;
}

// The ancestor must be a real parent of the widget, as QWidget::mapTo demands. The result is in
// the ancestor's coordinates and has negative positions when the widget is scrolled off above or
// to the left.
QRect rectIn(QWidget* widget, QWidget* ancestor) { return QRect(widget->mapTo(ancestor, QPoint(0, 0)), widget->size()); }

class InspectorLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    VL3Layer::setDefaultTextFontFile(vltest::dejaVuSansPath());
    // Done before a test asks a document for its window controller, which both tests cast to
    // VLWindowController.
    VLWindowController::registerInterface();
  }
  // The font file is a static setting of VL3Layer, so without this it would stay set for the tests
  // that run afterwards.
  void TearDown() override { VL3Layer::setDefaultTextFontFile(""); }

  // The controls of the open section that the column does not show whole,
  // even scrolled to them.
  std::vector<std::string> misfits(VLWindowController& window, const QString& section) {
    std::vector<std::string> found;
    QWidget* column = window.ui().rightPanelView;
    QWidget* content = window.sectionViewForIdentifier(section);
    // Hidden or absent content is answered as a misfit of its own. An empty list would read as a
    // section in which everything fits.
    if (!content || !content->isVisible()) return {"the section's content is not shown"};
    const QRect columnRect = column->rect();
    for (QWidget* widget : content->findChildren<QWidget*>()) {
      // QWidget::isVisible is false when any ancestor is hidden, so controls on pages that are not
      // showing are skipped with their page.
      if (!widget->isVisible() || !isControl(widget)) continue;
      QScrollArea* scroll = enclosingScrollArea(widget, column);
      // Starts as the whole column and is only ever narrowed, to the part of it that the scroll
      // area's viewport covers.
      QRect area = columnRect;
      // A scroll area whose scroller is off brings nothing into view for a person.
      if (scroll && scroll->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff) {
        area &= rectIn(scroll->viewport(), column);
        // Forgetting the area skips the scrolling below. ensureWidgetVisible would move the
        // content even with the scroller off, and so hide a control that a person cannot reach.
        scroll = nullptr;
      }
      if (scroll) {
        scroll->ensureWidgetVisible(widget, 0, 0);
        QApplication::processEvents();
        area &= rectIn(scroll->viewport(), column);
      }
      // Measured after the scrolling, since that moves the widget. QRect::right is the last pixel
      // inside, so equal edges fit: in an area from 0 to 299, a control at 280 that is 20 wide
      // ends at 299 and passes, while one 21 wide ends at 300 and is reported.
      const QRect r = rectIn(widget, column);
      // A control taller than the area shows from its top.
      const bool fits = r.left() >= area.left() && r.right() <= area.right() && r.top() >= area.top() &&
                        (r.bottom() <= area.bottom() || r.height() > area.height());
      const std::string name = (widget->accessibleName().isEmpty() ? widget->objectName() : widget->accessibleName())
                                   .toStdString() + " (" + widget->metaObject()->className() + ")";
      if (!fits)
        found.push_back(name + " at " + std::to_string(r.x()) + "," + std::to_string(r.y()) + " " +
                        std::to_string(r.width()) + "x" + std::to_string(r.height()) + " outside " +
                        std::to_string(area.x()) + "," + std::to_string(area.y()) + " " +
                        std::to_string(area.width()) + "x" + std::to_string(area.height()));
      if (auto* field = qobject_cast<QLineEdit*>(widget); field && !field->text().isEmpty()) {
        // Four pixels of the contents width are held back. A field with contents 60 wide has room
        // for 56: a text 56 wide passes and one 57 wide is reported. This check is separate from
        // the position, so one field can be listed twice.
        const int room = field->contentsRect().width() - 4;
        if (field->fontMetrics().horizontalAdvance(field->text()) > room)
          found.push_back(name + " cuts its value \"" + field->text().toStdString() + "\"");
      }
    }
    return found;
  }
};

TEST_F(InspectorLayout, EverySectionOfEveryLayerKindFitsTheDockedColumn) {
  const QString folder = QString::fromStdString(vltest::sandboxRoot()) + "/inspector-layout";
  // QPixmap::save creates no folders, so this one must exist before the first picture. mkpath also
  // succeeds when it is already there.
  QDir().mkpath(folder);
  for (const QSize size : kWindowSizes) {
    for (const LayerKind& kind : layerKinds()) {
      // Each pair of size and kind gets its own controller and document, twelve in all, so no
      // selection or scroll position carries over.
      VL3DocumentController controller;
      std::string error;
      auto document = std::dynamic_pointer_cast<VL3Document>(controller.openUntitledDocumentAndDisplay(true, &error));
      ASSERT_TRUE(document) << error;
      auto* window = dynamic_cast<VLWindowController*>(document->windowController());
      ASSERT_NE(window, nullptr);
      window->mainWindow()->resize(size);
      QApplication::processEvents();
      document->addLayer(kind.make());
      document->validateLayers();
      // The layer just added is the last in the stack, so its index is the size less one.
      window->canvas()->setSelectedLayerIndexes({static_cast<size_t>(document->layers().size() - 1)});
      QApplication::processEvents();
      const QStringList sections = window->inspectorComboViewIdentifiersForLayer(document->layers().back());
      // Guards the loop below, which would pass without checking anything if the list were empty.
      ASSERT_GE(sections.size(), 4) << kind.name;
      for (const QString& section : sections) {
        SCOPED_TRACE(std::string(kind.name) + " " + section.toStdString() + " at " + std::to_string(size.width()) + "x" +
                     std::to_string(size.height()));
        window->switchInspectorViewWithIdentifier(section);
        QApplication::processEvents();
        const std::optional<QStringList> shown = window->ui().inspector2DContentView->visibleIdentifiers();
        // Confirms that the switch took effect before anything is measured. Testing the optional
        // first keeps an empty one from being dereferenced.
        ASSERT_TRUE(shown && shown->front() == section);
        for (const std::string& misfit : misfits(*window, section)) ADD_FAILURE() << misfit;
        if (std::string(kind.name) == "textured" && section == QLatin1String(VLInspectorSections::Fill)) {
          // The texture grid has the room of its page: rows of textures, no empty strip below.
          VLImageBrowserView* grid = nullptr;
          for (auto* view : window->ui().fillView->findChildren<VLImageBrowserView*>())
            if (view->identifier() == QLatin1String("TextureBrowser")) grid = view;
          ASSERT_NE(grid, nullptr);
          EXPECT_TRUE(grid->isVisible());
          EXPECT_GE(grid->viewport()->height(), 2 * 75 + 10);
          for (QWidget* strip : window->ui().fillView->findChildren<QWidget*>())
            if (strip->accessibleName() == QLatin1String("Dropped textures")) {
              EXPECT_FALSE(strip->isVisible());
            }
        }
        // Taken after misfits has scrolled through the section, so the picture shows the position
        // of the last control it scrolled to. A gradient layer at the smaller size is saved as
        // "1366-gradient-" and the section's identifier.
        window->ui().rightPanelView->grab().save(folder + QStringLiteral("/%1-%2-%3.png")
                                                              .arg(size.width())
                                                              .arg(QString::fromLatin1(kind.name), section));
      }
      document->close();
      QApplication::processEvents();
    }
  }
}

TEST_F(InspectorLayout, TheTextSectionOfADocumentOpenedWithItsLayersFitsAtOnce) {
  for (const QSize size : kWindowSizes) {
    SCOPED_TRACE(std::to_string(size.width()));
    // As a document read from a file: the layers are there before the window.
    auto document = std::make_shared<VL3Document>();
    document->setSize({640, 480});
    document->addLayer(layerKinds()[0].make());
    // The layer is added before this call, so the window finds it on creation. Nothing here
    // selects a layer or switches the inspector.
    document->makeWindowControllers();
    auto* window = dynamic_cast<VLWindowController*>(document->windowController());
    ASSERT_NE(window, nullptr);
    // Sized before it is shown, so that the first layout is already made for the final size.
    window->mainWindow()->resize(size);
    window->showWindow();
    QApplication::processEvents();
    const std::optional<QStringList> shown = window->ui().inspector2DContentView->visibleIdentifiers();
    // The inspector has to open on the Text section by itself.
    ASSERT_TRUE(shown && shown->front() == QLatin1String(VLInspectorSections::Text));
    for (const std::string& misfit : misfits(*window, QString::fromLatin1(VLInspectorSections::Text)))
      ADD_FAILURE() << misfit;
    window->ui().rightPanelView->grab().save(QString::fromStdString(vltest::sandboxRoot()) +
                                             QStringLiteral("/inspector-layout/opened-%1-TEXT.png").arg(size.width()));
    document->close();
    QApplication::processEvents();
  }
}

}  // namespace
