/*
 * Runs the shape editor: a window-modal dialog around a VLEditIconsView with tool buttons, rulers
 * and a row of closing buttons. One shared dialog serves its callers in turn; showPanel loads an
 * outline and stores the caller's callback, and each closing button passes a tag to the view,
 * whose completed signal leads to end() and from there to the callback. runForLayer and
 * runForCustomShape supply callbacks that read the edited outline back and put it into a layer or
 * save it as a PDF.
 */
#include "Canvas/ShapeEditor/VLEditIconsController.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

#include "Canvas/ShapeEditor/VLEditIconsRuler.h"
#include "Controls/VLBackgroundView.h"
#include "Controls/VLFlatButton.h"
#include "Controls/VLSkin.h"
#include "Controls/VLURLOpener.h"
#include "Core3/VL3DataProvider2D.h"
#include "Core3/VL3DataSource.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3TransformUnit2D.h"
#include "Geometry/VLToolBox.h"
#include "Geometry/VelloraAdditional.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/ConfinedPath.h"
#include "Platform/Foundation/Log.h"
#include "VLPreferencesController.h"
#include "VLWorkspace.h"
#include "VelloraStringAdditions.h"

using Tool = VLEditIconsView::Tool;

namespace {

// The tool tip doubles as the button's accessible name, and the short title is the button's text.
struct ToolEntry {
  Tool tool;
  const char* image;
  const char* toolTip;
  const char* shortTitle;
};

// The order here is the order of the buttons from left to right. Each image name must match one
// drawn in registerToolImages, since build() only passes the name on to the button.
constexpr ToolEntry kTools[] = {
    {Tool::Select, "edit_icon_select", "Selection Tool", "Sel"},
    {Tool::Line, "edit_icon_line", "Straight Segment", "Line"},
    {Tool::Curve, "edit_icon_curve", "Curved Segment", "Curve"},
    {Tool::Circle, "edit_icon_circle", "Circle Tool", "Oval"},
    {Tool::Rect, "edit_icon_rect", "Rectangle Tool", "Rect"},
    {Tool::Remove, "edit_icon_remove", "Remove Point", "-Pt"},
    {Tool::Add, "edit_icon_add", "Add Point", "+Pt"},
    {Tool::Clear, "edit_icon_clear", "Clear", "Clear"},
    {Tool::PointType, "edit_icon_point_type", "Change Segment Type", "Type"},
};

// The tool pictures, drawn once at twice their 20-point size.
void registerToolImages() {
  static bool done = false;
  if (done) return;
  done = true;
  // The body may paint directly, set a brush or add to the path; the path is drawn after it
  // returns, so a brush set in the body also fills the path. The painter is ended before the image
  // is handed to VLSkin, so that it no longer holds the image.
  auto draw = [](const char* name, const std::function<void(QPainter&, QPainterPath&)>& body) {
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Must come before the painter is opened, which takes its scale from the image. The 40 pixels
    // then span 20 units, and the coordinates below run from 0 to 20.
    image.setDevicePixelRatio(2);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor(215, 215, 215), 1.5);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    QPainterPath path;
    body(p, path);
    p.drawPath(path);
    p.end();
    VLSkin::registerImage(name, image);
  };
  draw("edit_icon_select", [](QPainter& p, QPainterPath& path) {
    path.moveTo(6, 3);
    path.lineTo(6, 16);
    path.lineTo(9.5, 12.5);
    path.lineTo(12, 17);
    path.lineTo(13.5, 16);
    path.lineTo(11, 12);
    path.lineTo(15, 12);
    path.closeSubpath();
    p.setBrush(QColor(215, 215, 215));
  });
  draw("edit_icon_line", [](QPainter& p, QPainterPath& path) {
    path.moveTo(4, 16);
    path.lineTo(16, 4);
    // The two squares are centred on the ends of the segment: 2.5 + 1.5 = 4 and 14.5 + 1.5 = 16.
    p.drawRect(QRectF(2.5, 14.5, 3, 3));
    p.drawRect(QRectF(14.5, 2.5, 3, 3));
  });
  draw("edit_icon_curve", [](QPainter&, QPainterPath& path) {
    path.moveTo(3, 16);
    path.cubicTo(5, 2, 15, 18, 17, 4);
  });
  draw("edit_icon_circle", [](QPainter&, QPainterPath& path) { path.addEllipse(QRectF(3.5, 3.5, 13, 13)); });
  draw("edit_icon_rect", [](QPainter&, QPainterPath& path) { path.addRect(QRectF(3.5, 4.5, 13, 11)); });
  // A point on a segment, with a minus above it (remove) or a plus (add).
  auto pointOnSegment = [](QPainter& p, QPainterPath& path, bool plus) {
    path.moveTo(3, 14);
    path.lineTo(17, 14);
    path.moveTo(7, 6);
    path.lineTo(13, 6);
    if (plus) {
      path.moveTo(10, 3);
      path.lineTo(10, 9);
    }
    p.drawRect(QRectF(8.5, 12.5, 3, 3));
  };
  draw("edit_icon_remove", [&](QPainter& p, QPainterPath& path) { pointOnSegment(p, path, false); });
  draw("edit_icon_add", [&](QPainter& p, QPainterPath& path) { pointOnSegment(p, path, true); });
  draw("edit_icon_clear", [](QPainter&, QPainterPath& path) {
    path.moveTo(5, 5);
    path.lineTo(15, 15);
    path.moveTo(15, 5);
    path.lineTo(5, 15);
  });
  draw("edit_icon_point_type", [](QPainter& p, QPainterPath& path) {
    path.moveTo(3, 16);
    path.lineTo(10, 5);
    path.lineTo(17, 16);
    p.drawEllipse(QRectF(8.5, 3.5, 3, 3));
  });
  // Not a tool and so not in kTools; it belongs to the separate grid button.
  draw("edit_icon_grid", [](QPainter&, QPainterPath& path) {
    for (double v : {7.0, 13.0}) {
      path.moveTo(v, 3);
      path.lineTo(v, 17);
      path.moveTo(3, v);
      path.lineTo(17, v);
    }
  });
}

// A QPointer turns null when the dialog is destroyed, for instance together with the window it was
// attached to. The next call of sharedEditIconsController then makes a new dialog instead of
// returning a dangling pointer.
QPointer<VLEditIconsController>& sharedInstance() {
  static QPointer<VLEditIconsController> instance;
  return instance;
}

}  // namespace

VLEditIconsController* VLEditIconsController::sharedEditIconsController() {
  QPointer<VLEditIconsController>& shared = sharedInstance();
  if (!shared) shared = new VLEditIconsController();
  return shared;
}

VLEditIconsController::VLEditIconsController(QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("Shape Editor"));
  setAccessibleName(tr("Shape Editor"));
  setWindowModality(Qt::WindowModal);
  build();
}

VLEditIconsController::~VLEditIconsController() = default;

// Builds the dialog once, from the constructor. The pictures are registered before the buttons
// that name them, and the view is made before the tool buttons because each one is handed to it.
void VLEditIconsController::build() {
  registerToolImages();
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  contentView_ = new VLBackgroundView(this);
  contentView_->setBackgroundColor(QColor(56, 56, 56));
  contentView_->setMouseDownCanMoveWindow(false);
  outer->addWidget(contentView_);

  auto* main = new QVBoxLayout(contentView_);
  main->setContentsMargins(12, 12, 12, 12);
  main->setSpacing(10);

  auto* tools = new QHBoxLayout();
  tools->setSpacing(2);
  // Has no parent yet; it comes under contentView_ when the grid layout that holds it is added to
  // main.
  view_ = new VLEditIconsView();
  view_->setFixedSize(480, 360);
  for (const ToolEntry& entry : kTools) {
    auto* button = new VLFlatButton(QString::fromLatin1(entry.image), contentView_);
    button->setText(tr(entry.shortTitle));
    button->setToolTip(tr(entry.toolTip));
    button->setAccessibleName(tr(entry.toolTip));
    button->setFixedSize(28, 28);
    view_->setToolButton(entry.tool, button);
    tools->addWidget(button);
  }
  tools->addSpacing(12);
  gridButton_ = new VLFlatButton(QStringLiteral("edit_icon_grid"), contentView_);
  gridButton_->setText(tr("Grid"));
  gridButton_->setToolTip(tr("Toggle Grid"));
  gridButton_->setAccessibleName(tr("Toggle Grid"));
  gridButton_->setFixedSize(28, 28);
  tools->addWidget(gridButton_);
  tools->addStretch();
  main->addLayout(tools);

  auto* area = new QGridLayout();
  area->setSpacing(0);
  auto* corner = new QWidget(contentView_);
  corner->setFixedSize(VLEditIconsRuler::kThickness, VLEditIconsRuler::kThickness);
  corner->setAutoFillBackground(true);
  corner->setPalette(QPalette(QColor(236, 236, 236)));
  horizontalRuler_ = new VLEditIconsRuler(Qt::Horizontal, contentView_);
  verticalRuler_ = new VLEditIconsRuler(Qt::Vertical, contentView_);
  // The rulers have exactly the view's length and sit against its edges without spacing, so a
  // position in the view and the same position on a ruler line up.
  horizontalRuler_->setFixedWidth(view_->width());
  verticalRuler_->setFixedHeight(view_->height());
  area->addWidget(corner, 0, 0);
  area->addWidget(horizontalRuler_, 0, 1);
  area->addWidget(verticalRuler_, 1, 0);
  area->addWidget(view_, 1, 1);
  main->addLayout(area);

  // Each ruler's zero near the middle of the editor view.
  horizontalRuler_->setOriginOffset(view_->width() / 2.0);
  verticalRuler_->setOriginOffset(view_->height() / 2.0);
  view_->setRulerOriginOffsets(horizontalRuler_->originOffset(), verticalRuler_->originOffset());
  view_->setGridButton(gridButton_);
  view_->setGridVisible(VLPreferencesController::iconEditorGridEnabled());

  auto* buttons = new QHBoxLayout();
  helpButton_ = new QPushButton(tr("?"), contentView_);
  helpButton_->setAccessibleName(tr("Help"));
  helpButton_->setToolTip(tr("Help"));
  helpButton_->setFixedWidth(28);
  revertButton_ = new QPushButton(tr("Revert"), contentView_);
  customShapeButton_ = new QPushButton(tr("Save as Custom Shape"), contentView_);
  cancelButton_ = new QPushButton(tr("Cancel"), contentView_);
  okButton_ = new QPushButton(tr("OK"), contentView_);
  okButton_->setDefault(true);
  buttons->addWidget(helpButton_);
  buttons->addWidget(revertButton_);
  buttons->addStretch();
  buttons->addWidget(customShapeButton_);
  buttons->addWidget(cancelButton_);
  buttons->addWidget(okButton_);
  main->addLayout(buttons);
  view_->setOkButton(okButton_);

  connect(revertButton_, &QPushButton::clicked, view_, &VLEditIconsView::revert);
  connect(helpButton_, &QPushButton::clicked, this, [] { openHelp(vl::Bundle::mainBundle()); });
  // The buttons don't close the dialog themselves. They give the view a tag, and end() runs on its
  // completed signal, so every way out shares one path.
  connect(okButton_, &QPushButton::clicked, this, [this] { view_->complete(kAcceptTag); });
  connect(customShapeButton_, &QPushButton::clicked, this, [this] { view_->complete(kCustomShapeTag); });
  connect(cancelButton_, &QPushButton::clicked, this, [this] { view_->complete(kCancelTag); });
  connect(view_, &VLEditIconsView::completed, this, &VLEditIconsController::end);
  // Saving as a custom shape is allowed just when OK is, so the rule for a usable outline stays in
  // the view.
  connect(view_, &VLEditIconsView::controlsChanged, this,
          [this] { customShapeButton_->setEnabled(okButton_->isEnabled()); });
  connect(view_, &VLEditIconsView::markersLocationChanged, this, &VLEditIconsController::setMarkersLocation);
  // Comes last, once the buttons are registered with the view and the signals are connected, so
  // the first update reaches them all.
  view_->updateControls();
}

VLFlatButton* VLEditIconsController::toolButton(Tool tool) const {
  // The cast relies on build() having registered a VLFlatButton for the tool.
  return static_cast<VLFlatButton*>(view_->toolButton(tool));
}

// The result goes to setMeasurementUnits of both rulers. A document unit without a case of its own
// falls through to the last name.
std::string VLEditIconsController::rulerUnitsForDocumentUnits(int units) {
  switch (units) {
    case 0:
    case 4:
      return "Centimeters";
    case 1:
      return "Inches";
    case 2:
    case 3:
    case kNoDocumentUnits:
      return "Points";
    default:
      return "Popuguys";
  }
}

double VLEditIconsController::gridStepForDocumentUnits(int units) { return units == 1 ? 72 : 50; }

void VLEditIconsController::showPanel(QWidget* window, const std::optional<vl::BezierPath>& path, int documentUnits,
                                      std::function<void(int)> done) {
  // A sheet still open for another caller ends as cancelled first.
  if (isVisible()) view_->complete(kCancelTag);
  // The flags are passed along because setParent without them would clear the dialog flag and
  // embed the panel in the window as a plain child. With a null window the earlier parent stays.
  if (window && parentWidget() != window) setParent(window, Qt::Dialog | Qt::Sheet);
  setWindowModality(Qt::WindowModal);
  // Stored only after an open sheet has been cancelled; set earlier, the new callback would
  // receive the previous caller's cancel. Clearing ending_ lets end() work again for this run.
  done_ = std::move(done);
  ending_ = false;
  view_->loadBezierPath(path);
  const std::string units = rulerUnitsForDocumentUnits(documentUnits);
  horizontalRuler_->setMeasurementUnits(units);
  verticalRuler_->setMeasurementUnits(units);
  view_->setGridStep(gridStepForDocumentUnits(documentUnits));
  // Returns at once, unlike exec(), so the outcome reaches the caller only through the callback.
  open();
  view_->setFocus(Qt::OtherFocusReason);
}

// Still gives the outline after the sheet has closed, as the view lives as long as the dialog; the
// callbacks of both run functions depend on this.
vl::BezierPath VLEditIconsController::bezierPath() const { return view_->bezierPath().bezierPath(); }

void VLEditIconsController::setMarkersLocation(QPointF location) {
  horizontalRuler_->setMarkerLocation(location.x());
  verticalRuler_->setMarkerLocation(location.y());
}

// QDialog calls this for Escape and for closing the window. Going through the view makes the
// caller's callback run with kCancelTag here too.
void VLEditIconsController::reject() { view_->complete(kCancelTag); }

// Acts once per showPanel; further completions are ignored until the next one. The dialog is
// closed and done_ emptied before the callback runs, so the callback may itself call showPanel
// without its new callback being overwritten or the sheet being cancelled again.
void VLEditIconsController::end(int tag) {
  if (ending_) return;
  ending_ = true;
  QDialog::done(tag);
  std::function<void(int)> done = std::move(done_);
  // A moved-from std::function has an unspecified state, so it is emptied explicitly.
  done_ = nullptr;
  if (done) done(tag);
}

bool VLEditIconsController::openHelp(const vl::Bundle& bundle) {
  const vl::Value folder = bundle.objectForInfoDictionaryKey("CFBundleHelpBookFolder");
  // The page name is looked up as a localized string, so a translation can name a page of its own.
  const std::string page = bundle.localizedString("layers_vector_editor.html");
  const std::string path = folder.isString() ? bundle.pathForResource(page, "", folder.stringValue()) : std::string();
  if (path.empty()) {
    VLLog("VLEditIconsController: the help page \"%s\" is not in the application's help folder", page.c_str());
    return false;
  }
  VLURLOpener::open(QUrl::fromLocalFile(QString::fromStdString(path)));
  return true;
}

// --- callers ------------------------------------------------------------------------------------

std::optional<vl::BezierPath> VLEditIconsController::outlineOfLayer(const VL3Layer& layer) {
  // No value means there is nothing to edit. That differs from an outline that is empty, with
  // which runForLayer still opens the editor.
  const auto& provider = layer.dataProvider2D();
  if (!provider) return std::nullopt;
  const auto transform = layer.transformUnit2D();
  // For these layers the outline comes from the data source's array of paths, joined into one by
  // unionPath, since the editor takes a single path. Other layers give their provider's path at
  // the layer's size.
  if (layer.is3D() || (transform && transform->mustDividePath())) {
    const auto& source = layer.dataSource();
    if (!source) return std::nullopt;
    const auto outlines = source->bezierPathArrayForSize(layer.size());
    const auto path = outlines ? outlines->unionPath() : nullptr;
    if (!path) return std::nullopt;
    return *path;
  }
  const auto path = provider->bezierPathForSize(layer.size());
  if (!path) return std::nullopt;
  return *path;
}

bool VLEditIconsController::applyOutlineToLayer(VL3Document& document, const std::shared_ptr<VL3Layer>& layer,
                                                const vl::BezierPath& outline) {
  if (!layer || !layer->dataProvider2D()) {
    VLLog("VLEditIconsController: the edited outline has no layer with content to go to");
    return false;
  }
  const vl::Rect bounds = outline.bounds();
  // Written as !(x > 0) so that NaN is refused along with zero. A straight horizontal line has
  // height 0 and stops here, which also keeps the division by the height below valid.
  if (outline.isEmpty() || !(bounds.width() > 0) || !(bounds.height() > 0)) {
    VLLog("VLEditIconsController: an edited outline without area is not applied");
    return false;
  }
  auto source = VL3DataSource::initWithBezierPathArray(VLBezierPathArray::bezierPathArrayWithPath(outline));
  if (!source) return false;
  // Worked out before the document is changed, from the layer's old bounds and the outline's
  // proportions: an outline 200 by 100 passes a ratio of 2.
  const vl::Rect frame = VLToolBox::rectWithEqualAreasTo(layer->bounds(), bounds.width() / bounds.height());
  vl::UndoManager& undo = document.undoManager();
  // The new source, origin and size form one group, so a single undo takes back all three. The
  // early returns lie above this line, which keeps begin and end paired.
  undo.beginUndoGrouping();
  document.setDataSource(source, {layer});
  document.setValue(vl::Value(frame.origin), VL3Layer::Keys::originPoint, layer);
  document.setValue(vl::Value(frame.size), VL3Layer::Keys::size, layer);
  undo.setActionName(QObject::tr("Edit Shape").toStdString());
  undo.endUndoGrouping();
  document.validateView();
  document.validateLayers();
  return true;
}

std::optional<std::string> VLEditIconsController::saveCustomShape(const vl::BezierPath& outline) {
  const vl::Data data = VelloraAdditional::pdfData(outline);
  // Checked before the folder is made, so an empty outline leaves nothing on disk.
  if (data.empty()) {
    VLLog("VLEditIconsController: an empty outline is not saved as a custom shape");
    return std::nullopt;
  }
  const std::string folder = VLWorkspace::folderCustomIcons();
  if (!VelloraStringAdditions::createDirectoriesWithAttributes(folder)) {
    VLLog("VLEditIconsController: cannot make the folder \"%s\"", folder.c_str());
    return std::nullopt;
  }
  // Only the last component of the unique path is kept; the target is then put together again from
  // folder and name by ConfinedPath::resolve, and no result there ends the save.
  const std::string name = VelloraStringAdditions::lastPathComponent(VelloraStringAdditions::generateUniqueFileNameWithGUID(folder + "/Custom Shape.pdf"));
  const auto target = vl::ConfinedPath::resolve(folder, name, "VLEditIconsController: custom shape");
  if (!target) return std::nullopt;
  // QSaveFile writes to a temporary file and puts it in place on commit. If opening, writing or
  // committing fails, or fewer bytes are written than asked, no half-written PDF is left under the
  // final name.
  QSaveFile file(QString::fromStdString(*target));
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(reinterpret_cast<const char*>(data.data()), static_cast<qint64>(data.size())) !=
          static_cast<qint64>(data.size()) ||
      !file.commit()) {
    VLLog("VLEditIconsController: cannot write the custom shape \"%s\"", target->c_str());
    return std::nullopt;
  }
  return target;
}

// Returns null without calling done when there is nothing to edit. Otherwise done gets the tag
// once the sheet ends, with the saved file's path, or an empty string when no file was written.
VLEditIconsController* VLEditIconsController::runForLayer(QWidget* parent, VL3Document* document,
                                                          const std::shared_ptr<VL3Layer>& layer,
                                                          std::function<void(int, const std::string&)> done) {
  if (!document || !layer) {
    VLLog("VLEditIconsController: the shape editor needs a document and a layer");
    return nullptr;
  }
  const auto outline = outlineOfLayer(*layer);
  if (!outline) {
    VLLog("VLEditIconsController: the layer \"%s\" has no outline to edit", layer->title().c_str());
    return nullptr;
  }
  // Fetched only after the checks, so a call that fails leaves a sheet open for someone else
  // alone.
  VLEditIconsController* sheet = sharedEditIconsController();
  // Held weakly so the open sheet does not keep a deleted layer alive; if it is gone by the time
  // OK is pressed, nothing is applied.
  std::weak_ptr<VL3Layer> weakLayer = layer;
  // Watches the parent widget, not the document, which is held as a plain pointer. The caller must
  // keep the document alive until the sheet ends or the parent is destroyed.
  QPointer<QObject> documentAlive = parent;
  sheet->showPanel(parent, outline->isEmpty() ? std::nullopt : outline, document->units(),
                   [sheet, document, weakLayer, documentAlive, parent, done = std::move(done)](int tag) {
                     std::string saved;
                     // A null parent never counts as gone. When a given parent has been destroyed,
                     // the document is not touched, but done is still called.
                     const bool windowGone = parent && !documentAlive;
                     if (tag == kAcceptTag && !windowGone) {
                       if (auto layer = weakLayer.lock()) applyOutlineToLayer(*document, layer, sheet->bezierPath());
                     } else if (tag == kCustomShapeTag) {
                       saved = saveCustomShape(sheet->bezierPath()).value_or(std::string());
                     }
                     if (done) done(tag, saved);
                   });
  return sheet;
}

// Nothing is applied to the document, which serves only for its units and may be null; the rulers
// then show points and the grid step is 50. OK and the custom shape button both save a file here,
// and an empty path passed to done means cancelled or not saved.
VLEditIconsController* VLEditIconsController::runForCustomShape(QWidget* parent, VL3Document* document,
                                                                const std::optional<vl::BezierPath>& path,
                                                                std::function<void(int, const std::string&)> done) {
  VLEditIconsController* sheet = sharedEditIconsController();
  sheet->showPanel(parent, path, document ? document->units() : kNoDocumentUnits,
                   [sheet, done = std::move(done)](int tag) {
                     std::string saved;
                     if (tag == kAcceptTag || tag == kCustomShapeTag)
                       saved = saveCustomShape(sheet->bezierPath()).value_or(std::string());
                     if (done) done(tag, saved);
                   });
  return sheet;
}
