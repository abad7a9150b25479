/*
 * Builds the document window's widget tree in one pass and returns raw pointers to its parts; Qt
 * parents own the widgets. Tool strip, canvas column, inspector column, section hosts and floating
 * panel are made in that order, because later parts are nested in earlier ones. Several views are
 * made without a parent and belong to nobody until they are placed. The tag lookup depends on the
 * "tag" property that the button helper sets, and the start-up frame is worked out separately,
 * without any widget.
 */
#include "Window/VLDocumentWindow.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QMainWindow>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "Canvas/VLView.h"
#include "Controls/SwitcherMatrix.h"
#include "Controls/VLBackgroundView.h"
#include "Controls/VLComboView.h"
#include "Controls/VLSharpButton.h"
#include "Controls/VLSharpPanel.h"
#include "Controls/VLSharpView.h"
#include "Controls/VLSkin.h"
#include "Controls/VLSlider.h"
#include "Controls/VLStereoSlider.h"
#include "Platform/Foundation/Bundle.h"

namespace {

QString localized(const char* key) {
  return QString::fromStdString(vl::Bundle::mainBundle().localizedString(key));
}

// The name serves as both object name and accessible name. The default colour is invalid, which
// leaves the view's own background in place.
VLBackgroundView* backgroundView(QWidget* parent, const char* name, const QColor& color = {}) {
  auto* view = new VLBackgroundView(parent);
  view->setObjectName(QString::fromUtf8(name));
  view->setAccessibleName(QString::fromUtf8(name));
  view->setMouseDownCanMoveWindow(false);
  if (color.isValid()) view->setBackgroundColor(color);
  return view;
}

// The untranslated title doubles as the object name, so lookups by name do not depend on the
// language; the accessible name is localized. Each button gets a tag here, so one that should have
// none must have it removed afterwards.
VLSharpButton* toolbarButton(QWidget* parent, const char* title, const char* toolTipKey, int tag) {
  auto* button = new VLSharpButton(QString::fromUtf8(title), parent);
  button->setProperty("tag", tag);
  button->setObjectName(QString::fromUtf8(title));
  button->setAccessibleName(localized(toolTipKey));
  // Tab reaches the button, but a click does not take the keyboard focus from the view being
  // edited.
  button->setFocusPolicy(Qt::TabFocus);
  return button;
}

// Looks at direct children in their child order and does not descend, so a button inside a nested
// group is found only when that group is passed as the parent.
QWidget* firstChildWithTag(const QWidget* parent, int tag) {
  if (!parent) return nullptr;
  for (QObject* child : parent->children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    // A missing property converts to 0, so without the isValid() test a search for tag 0 would
    // match any untagged widget.
    if (widget && widget->property("tag").isValid() && widget->property("tag").toInt() == tag) return widget;
  }
  return nullptr;
}

// A section host with a caption until the inspectors fill it.
VLBackgroundView* sectionView(QWidget* store, const char* name, int height, bool flexibleHeight) {
  auto* view = backgroundView(store, name, VLSkin::contentPanelBackgroundColor());
  view->resize(kDocumentInspectorWidth, height);
  view->setMinimumHeight(height);
  // In a layout, an Expanding host takes up spare height while a Fixed one does not; the minimum
  // height set above holds for both.
  view->setSizePolicy(QSizePolicy::Preferred, flexibleHeight ? QSizePolicy::Expanding : QSizePolicy::Fixed);
  return view;
}

// The content tabs' pictures, drawn here when the bundle has none: a light
// outline on a transparent 24 x 20 point field, at twice the size.
void registerContentTabPictures() {
  // Each entry pairs an image name with a lambda that captures nothing and so converts to a plain
  // function pointer. The lambdas draw in point coordinates and use the pen and font set up in the
  // loop below.
  struct Picture {
    const char* name;
    void (*draw)(QPainter&);
  } pictures[] = {
      {"style_icon",
       [](QPainter& p) {
         p.drawRoundedRect(QRectF(3, 2, 18, 16), 3, 3);
         p.drawText(QRectF(3, 2, 18, 16), Qt::AlignCenter, QStringLiteral("A"));
       }},
      {"folders_icon",
       [](QPainter& p) {
         QPainterPath folder;
         folder.moveTo(2, 17);
         folder.lineTo(2, 4);
         folder.lineTo(9, 4);
         folder.lineTo(11, 6);
         folder.lineTo(22, 6);
         folder.lineTo(22, 17);
         folder.closeSubpath();
         p.drawPath(folder);
       }},
      {"shapes_icon",
       [](QPainter& p) {
         p.drawEllipse(QRectF(2, 3, 11, 11));
         p.drawRect(QRectF(10, 8, 11, 10));
       }},
      {"layers_icon",
       [](QPainter& p) {
         // Each diamond is 6 points high and starts 4 below the last, so neighbours overlap by 2:
         // they span 4 to 10, 8 to 14 and 12 to 18, inside the 20-point field.
         for (double y : {4.0, 8.0, 12.0}) {
           const QPointF diamond[] = {{12, y}, {22, y + 3}, {12, y + 6}, {2, y + 3}};
           p.drawPolygon(diamond, 4);
         }
       }},
  };
  for (const Picture& picture : pictures) {
    if (VLSkin::hasImage(QString::fromUtf8(picture.name))) continue;
    QImage image(48, 40, QImage::Format_ARGB32_Premultiplied);
    // The 48 x 40 pixels become a 24 x 20 point drawing area. The ratio has to be set before the
    // painter opens, since the painter takes its scale from the image.
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(VLSkin::sharpTextColor(), 1.4));
    painter.setFont(VLSkin::font(11));
    picture.draw(painter);
    // The painter must let go of the image before the image is handed on.
    painter.end();
    VLSkin::registerImage(QString::fromUtf8(picture.name), image);
  }
}

}  // namespace

VLDocumentWindowStartFrame startupDocumentWindowFrame(const QRect& available) {
  QRect frame(QPoint(0, 0), kDocumentWindowDefaultSize);
  // Centring on the available area keeps its offset, so the frame lands on the right screen when
  // that area does not start at 0, 0. The frame is centred even when it does not fit.
  frame.moveCenter(available.center());
  // The height needed is 720 + 64 = 784. An area of 1366 x 768 is wide enough but 16 too low, so
  // the window starts zoomed.
  const bool fits = kDocumentWindowDefaultSize.width() <= available.width() &&
                    kDocumentWindowDefaultSize.height() + kDocumentWindowDecorationRoom <= available.height();
  return {frame, !fits};
}

// The zoom buttons are children of zoomView, which the search of the tool strip does not enter, so
// the group gets a search of its own. Before the window is built both parents are null and the
// answer is null.
QWidget* VLDocumentWindowUI::toolbarViewWithTag(int tag) const {
  if (QWidget* view = firstChildWithTag(toolbarView, tag)) return view;
  return firstChildWithTag(zoomView, tag);
}

// Lists the same hosts, in the same order, as the table in buildDocumentWindow. A new section
// needs an entry in both, or it is built but left out here.
std::vector<QWidget*> VLDocumentWindowUI::sectionViews() const {
  return {textView,     fillView,     strokeView,          glowView,      maskView,
          miscView,     advancedMaterialSettingsView, shadowsView, mask3DView, geometryView,
          settingsPermitView, settingsPermitView2D};
}

// The result is a plain struct of non-owning pointers, valid while the widgets live.
// contentSwitcher and glassOverlayView are still null on return, so code that uses them has to set
// them first.
VLDocumentWindowUI buildDocumentWindow(QMainWindow* window) {
  VLDocumentWindowUI ui;
  ui.window = window;
  // Comes before the views so that the tab pictures are registered by the time anything asks the
  // skin for them.
  registerContentTabPictures();
  ui.contentView = new QWidget(window);
  ui.contentView->setObjectName(QStringLiteral("contentView"));
  // A plain QWidget does not paint its palette's Window colour unless this is on.
  ui.contentView->setAutoFillBackground(true);
  QPalette palette = ui.contentView->palette();
  palette.setColor(QPalette::Window, VLSkin::sharpBackgroundViewColor());
  ui.contentView->setPalette(palette);
  window->setCentralWidget(ui.contentView);

  // Tool strip: add layer, document size and export at the left, the zoom
  // group in the middle, share at the right.
  ui.toolbarView = backgroundView(ui.contentView, "toolbarView", VLSkin::sharpContentViewColor());
  ui.toolbarView->setSeparatorColor(VLSkin::sharpBackgroundViewColor());
  ui.addLayerButton = toolbarButton(ui.toolbarView, "Add Layer", "Add Layer...", kToolbarAddLayerTag);
  ui.documentSizeButton = toolbarButton(ui.toolbarView, "Size", "Document Size", kToolbarDocumentSizeTag);
  ui.exportButton = toolbarButton(ui.toolbarView, "Export", "Export...", kToolbarExportTag);
  ui.shareServiceButton = toolbarButton(ui.toolbarView, "Share", "Share", 0);
  // Setting an invalid QVariant removes a dynamic property. The share button thus carries no tag
  // at all, and a search for tag 0 passes it by.
  ui.shareServiceButton->setProperty("tag", QVariant());
  // Has no parent yet: whoever places the zoom group in the strip also gives it an owner.
  ui.zoomView = new QWidget();
  ui.zoomView->setObjectName(QStringLiteral("zoomView"));
  ui.zoomOutButton = toolbarButton(ui.zoomView, "-", "Zoom Out", kToolbarZoomOutTag);
  ui.zoomSlider = new VLSlider(ui.zoomView);
  ui.zoomSlider->setObjectName(QStringLiteral("zoomSlider"));
  ui.zoomSlider->setAccessibleName(QStringLiteral("Zoom"));
  ui.zoomInButton = toolbarButton(ui.zoomView, "+", "Zoom In", kToolbarZoomInTag);
  // The group is laid out by hand with gaps of 4: 28 for the button, 140 for the slider from 32 to
  // 172, and 28 from 176 to 204, which is the width set below.
  ui.zoomOutButton->setGeometry(0, 6, 28, 22);
  ui.zoomSlider->setGeometry(32, 7, 140, 21);
  ui.zoomInButton->setGeometry(176, 6, 28, 22);
  ui.zoomView->resize(204, 34);
  int x = 10;
  // Buttons 80 wide with gaps of 6 start at x = 10, 96 and 182.
  for (VLSharpButton* button : {ui.addLayerButton, ui.documentSizeButton, ui.exportButton}) {
    button->setGeometry(x, 10, 80, 24);
    x += 86;
  }

  // Container: content panel and canvas column.
  ui.containerSplitView = new QWidget(ui.contentView);
  ui.containerSplitView->setObjectName(QStringLiteral("containerSplitView"));
  ui.leftPanelView = backgroundView(ui.containerSplitView, "leftPanelView");
  ui.leftPanel2DView = backgroundView(ui.leftPanelView, "leftPanel2DView");
  ui.contentToolboxContainerView = new QWidget(ui.leftPanel2DView);
  ui.contentToolboxContainerView->setObjectName(QStringLiteral("contentToolboxContainerView"));
  ui.contentTabView = new QStackedWidget(ui.leftPanel2DView);
  ui.contentTabView->setObjectName(QStringLiteral("contentTabView"));
  // Made without a parent, to become a page of the content tabs or be nested elsewhere later.
  ui.layersView = backgroundView(nullptr, "layersView");
  ui.layersControlsBottomContainerView = backgroundView(ui.layersView, "layersControlsBottomContainerView");
  auto* contentLayout = new QVBoxLayout(ui.leftPanel2DView);
  contentLayout->setContentsMargins(0, 0, 0, 0);
  contentLayout->setSpacing(0);
  ui.contentToolboxContainerView->setFixedHeight(32);
  contentLayout->addWidget(ui.contentToolboxContainerView);
  // The stretch of 1 gives the tabs the height left over by the fixed 32-point strip above them.
  contentLayout->addWidget(ui.contentTabView, 1);
  auto* layersLayout = new QVBoxLayout(ui.layersView);
  layersLayout->setContentsMargins(0, 0, 0, 0);
  ui.layersControlsBottomContainerView->setFixedHeight(28);
  // The strip is the layout's only item so far. A view meant to sit above it must be inserted
  // before it, not appended.
  layersLayout->addWidget(ui.layersControlsBottomContainerView);

  ui.rightSplitView = new QWidget(ui.containerSplitView);
  ui.rightSplitView->setObjectName(QStringLiteral("rightSplitView"));
  ui.editViewTabView = new QStackedWidget(ui.rightSplitView);
  ui.editViewTabView->setObjectName(QStringLiteral("editViewTabView"));
  ui.canvasScrollView = new QScrollArea(ui.editViewTabView);
  ui.canvasScrollView->setFrameShape(QFrame::NoFrame);
  ui.canvasScrollView->setAccessibleName(QStringLiteral("Canvas scroll area"));
  // Viewport and scroll area both give up their background, so whatever lies behind the canvas
  // column shows through around the canvas.
  ui.canvasScrollView->viewport()->setAutoFillBackground(false);
  ui.canvasScrollView->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  ui.editView = new VLView();
  ui.editView->setAccessibleName(QStringLiteral("Canvas"));
  // The scroll area takes ownership of the canvas. It is not set to resize its widget, so the
  // canvas keeps its own size and scrolls when it is larger than the viewport.
  ui.canvasScrollView->setWidget(ui.editView);
  ui.editViewTabView->addWidget(ui.canvasScrollView);

  // Inspector column.
  ui.rightPanelView = backgroundView(ui.contentView, "rightPanelView");
  ui.rightPanelView->resize(kDocumentInspectorWidth, 100);
  // The 2D and 3D panels and their content views start without parents, because which of them the
  // column shows is decided outside this function.
  ui.rightPanel2DView = backgroundView(nullptr, "rightPanel2DView");
  ui.rightPanel3DView = backgroundView(nullptr, "rightPanel3DView");
  ui.inspectorRight3DContentView = new QWidget();
  ui.inspectorRight3DContentView->setObjectName(QStringLiteral("inspectorRight3DContentView"));
  ui.inspector2DContentView = new VLComboView();
  ui.inspector2DContentView->setObjectName(QStringLiteral("inspector2DContentView"));
  ui.inspector2DContentView->setAccessibleName(QStringLiteral("Inspector"));
  // The column's width from the start: sections added before the window is
  // first laid out take their width from the accordion.
  for (QWidget* view : {static_cast<QWidget*>(ui.rightPanel2DView), static_cast<QWidget*>(ui.rightPanel3DView),
                        ui.inspectorRight3DContentView, static_cast<QWidget*>(ui.inspector2DContentView)})
    view->resize(kDocumentInspectorWidth, 600);
  ui.emptySelectionView = backgroundView(nullptr, "emptySelectionView");
  auto* emptyLabel = new QLabel(QStringLiteral("No Selection"), ui.emptySelectionView);
  emptyLabel->setObjectName(QStringLiteral("emptySelectionLabel"));
  emptyLabel->setAlignment(Qt::AlignCenter);
  emptyLabel->setFont(VLSkin::font(13));
  QPalette labelPalette = emptyLabel->palette();
  labelPalette.setColor(QPalette::WindowText, VLSkin::sharpDisabledTextColor());
  emptyLabel->setPalette(labelPalette);
  auto* emptyLayout = new QVBoxLayout(ui.emptySelectionView);
  emptyLayout->addWidget(emptyLabel);

  // Section hosts.
  ui.sectionStore = new QWidget(window);
  ui.sectionStore->setObjectName(QStringLiteral("sectionStore"));
  // Children of a hidden widget are not shown, so hosts waiting here stay out of sight while the
  // window still owns them through this parent.
  ui.sectionStore->hide();
  // The first member is a pointer to a field of the result struct, which lets one loop create each
  // host and store it in its own field. In the table, advancedMaterialSettingsView alone has a
  // flexible height.
  struct Host {
    VLBackgroundView* VLDocumentWindowUI::*view;
    const char* name;
    int height;
    bool flexibleHeight;
  } hosts[] = {{&VLDocumentWindowUI::textView, "textView", 180, false},
               {&VLDocumentWindowUI::fillView, "fillView", 200, false},
               {&VLDocumentWindowUI::strokeView, "strokeView", 160, false},
               {&VLDocumentWindowUI::glowView, "glowView", 220, false},
               {&VLDocumentWindowUI::maskView, "maskView", 140, false},
               {&VLDocumentWindowUI::miscView, "miscView", 150, false},
               {&VLDocumentWindowUI::advancedMaterialSettingsView, "advancedMaterialSettingsView", 300, true},
               {&VLDocumentWindowUI::shadowsView, "shadowsView", 200, false},
               {&VLDocumentWindowUI::mask3DView, "mask3DView", 140, false},
               {&VLDocumentWindowUI::geometryView, "geometryView", 180, false},
               {&VLDocumentWindowUI::settingsPermitView, "settingsPermitView", 120, false},
               {&VLDocumentWindowUI::settingsPermitView2D, "settingsPermitView2D", 120, false}};
  // Member access binds tighter than .*, so this reads as ui.*(host.view).
  for (const Host& host : hosts) ui.*host.view = sectionView(ui.sectionStore, host.name, host.height, host.flexibleHeight);
  // Must follow the loop, since the catalog's parent is one of the hosts made there. The catalog
  // takes the top 120 of that host's 300 points.
  ui.materialCatalogBackgroundView = backgroundView(ui.advancedMaterialSettingsView, "materialCatalogBackgroundView");
  ui.materialCatalogBackgroundView->setGeometry(0, 0, kDocumentInspectorWidth, 120);
  ui.shadowPositionSlider = new VLStereoSlider(ui.shadowsView);
  ui.shadowPositionSlider->setObjectName(QStringLiteral("shadowPositionSlider"));
  ui.shadowPositionSlider->setAccessibleName(QStringLiteral("Shadow light position"));
  ui.shadowPositionSlider->setGeometry(10, 10, 80, 80);

  // The floating inspector.
  ui.inspectorHUDPanel = new VLSharpPanel(window);
  ui.inspectorHUDPanel->setObjectName(QStringLiteral("inspectorHUDPanel"));
  ui.inspectorHUDPanel->setAccessibleName(localized("Inspector"));
  // The extra 10 matches the layout's side margins of 5 each, so the container inside keeps the
  // full inspector width of 260.
  ui.inspectorHUDPanel->resize(kDocumentInspectorWidth + 10, 300);
  auto* hudContent = new QWidget();
  ui.inspectorHUDBody = new QWidget(hudContent);
  ui.inspectorHUDBody->setObjectName(QStringLiteral("inspectorHUDBody"));
  auto* hudLayout = new QVBoxLayout(ui.inspectorHUDBody);
  // The top margin keeps the title and container below the strip the panel reserves for its own
  // title bar.
  hudLayout->setContentsMargins(5, VLSharpPanel::kTitleStrip, 5, 2);
  hudLayout->setSpacing(0);
  ui.inspectorHUDTitleTextField = new QLabel(localized("Inspector"));
  ui.inspectorHUDTitleTextField->setObjectName(QStringLiteral("inspectorHUDTitleTextField"));
  ui.inspectorHUDTitleTextField->setAlignment(Qt::AlignCenter);
  ui.inspectorHUDContainerView = new QWidget();
  ui.inspectorHUDContainerView->setObjectName(QStringLiteral("inspectorHUDContainerView"));
  hudLayout->addWidget(ui.inspectorHUDTitleTextField);
  hudLayout->addWidget(ui.inspectorHUDContainerView, 1);
  // The body sits in hudContent without a layout, so its size is copied from the panel by hand;
  // this must come after the panel's resize above.
  ui.inspectorHUDBody->setGeometry(ui.inspectorHUDPanel->rect());
  ui.inspectorHUDPanel->setContentView(hudContent);
  ui.inspectorHUDPanel->hide();
  return ui;
}
