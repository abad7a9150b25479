/*
 * Runs one document window from lazy construction to teardown. The first request for the window
 * builds its widgets, joins the canvas to the layer selection and subscribes to notifications,
 * which then end in updateView(), updateControls() or a new title. Section views are shared
 * between the accordion, the floating panel and the advanced material view; between uses they wait
 * in ui_.sectionStore, and a view is taken out of one place before it goes to another. Menus and
 * buttons reach their behaviour by action name through one command table. loadWindow() fills ui_,
 * so outside callers get it from ui(), which loads the window.
 */
#include "Window/VLWindowController.h"

#include "Window/VLArrangement.h"
#include "Window/VLArrangementCommands.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QNativeGestureEvent>
#include <QParallelAnimationGroup>
#include <QScreen>
#include <QPropertyAnimation>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "Canvas/VLView.h"
#include "Controls/SwitcherMatrix.h"
#include "Controls/VLBackgroundView.h"
#include "Controls/VLComboView.h"
#include "Controls/VLSharpScrollView.h"
#include "Controls/VLComboViewItem.h"
#include "Controls/VLFlatButtonCell.h"
#include "Controls/VLSharpButton.h"
#include "Controls/VLSharpPanel.h"
#include "Controls/VLSharpWindow.h"
#include "Controls/VLSkin.h"
#include "Controls/VLSlider.h"
#include "Controls/VLStereoSlider.h"
#include "Core3/VL3DataSource.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3DocumentController.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3TextDataSource.h"
#include "Core3/VLLayersController.h"
#include "Platform/AppKit/Core/DocumentController.h"
#include "Platform/AppKit/Core/InterfaceRegistry.h"
#include "Platform/AppKit/MainMenu.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/KeyedArchiveText.h"
#include "Platform/Foundation/Log.h"
#include "Platform/AppKit/Alert.h"
#include "Ogre/VL3Renderer3D.h"
#include "Platform/Foundation/UserDefaults.h"
#include "VLEnvironment.h"
#include "VLNotifications.h"
#include "Window/VLContentSourceController.h"
#include "Window/VLDocumentWindowFiles.h"
#include "Window/VLInspectorSections.h"
#include "Window/VLLayersPanelController.h"
#include "Window/VLTextSourceController.h"
#include "Window/VLStyleController.h"
#include "Window/VL3MaterialUnitController.h"  // 3D material inspector
#include "Window/VL3LightingUnitController.h"  // lighting inspector
#include "Window/VL3MapPopoverController.h"  // 3D map pop-overs

namespace {

QString localized(const char* key) { return QString::fromStdString(vl::Bundle::mainBundle().localizedString(key)); }

constexpr int kColumnAnimationMs = 150;
constexpr int kFlexibleSectionHeight = 625;
constexpr int kHUDPanelExtraHeight = 20;
constexpr const char* kInspectorHUDPanelVisibleKey = "VLInspectorHUDPanelVisible";
constexpr const char* kRecentContentSourceIndexKey = VLContentSourceController::kRecentContentSourceIndexKey;
constexpr const char* kSourceElementKey = "sourceElement";
constexpr const char* kSourceElementHeaderKey = "header";
constexpr const char* kSourceElementObjectKey = "object";
constexpr const char* kTextHeader = "Text";

// The content-tab switcher's cells: image, alternate image, tab identifier, tool tip key.
struct ContentTab {
  const char* image;
  const char* alternateImage;
  const char* identifier;
  const char* toolTipKey;
};
constexpr ContentTab kContentTabs[] = {{"style_icon", "style_iconS", "TEMPLATES", "Templates"},
                                       {"folders_icon", "folders_iconS", "FINDER_EX", "Images"},
                                       {"shapes_icon", "shapes_iconS", "ICONS", "Shapes"},
                                       {"layers_icon", "layers_iconS", "LAYERS", "Layers"}};

// The document window: closing an edited document asks first; closing the
// window closes its document.
class VLDocumentWindow : public VLSharpWindow {
 public:
  explicit VLDocumentWindow(VLWindowController* owner) : owner_(owner) {}

 protected:
  void closeEvent(QCloseEvent* event) override {
    // The qualified call takes the base class's vl::Document pointer; the plain document() used
    // elsewhere in this file gives a VL3Document. A window without a document closes without
    // asking.
    vl::Document* document = owner_->vl::WindowController::document();
    if (document && !VLDocumentWindowFiles::shouldCloseDocument(*document, this)) {
      event->ignore();
      return;
    }
    QMainWindow::closeEvent(event);
    if (!event->isAccepted() || !document) return;
    // Dropping the document releases this window's controller, so finish the
    // close first.
    QMetaObject::invokeMethod(
        qApp, [document] { VLDocumentWindowFiles::closeDocument(document); }, Qt::QueuedConnection);
  }
  void resizeEvent(QResizeEvent* event) override {
    VLSharpWindow::resizeEvent(event);
    owner_->windowDidResize();
  }
  void changeEvent(QEvent* event) override {
    VLSharpWindow::changeEvent(event);
    // ActivationChange arrives both when the window gains activation and when it loses it, so
    // isActiveWindow() has to tell the two cases apart.
    if (event->type() != QEvent::ActivationChange) return;
    if (isActiveWindow())
      owner_->windowDidBecomeMain();
    else
      owner_->windowDidResignKey();
  }

 private:
  VLWindowController* owner_;
};

// Bindings of the window's controls start at the controller: "self." and
// "selectedLayersController." lead to the selection controller.
class VLWindowBindingRoot : public vl::Object {
  VL_OBJECT(VLWindowBindingRoot, vl::Object)

 public:
  explicit VLWindowBindingRoot(VLWindowController* owner) : owner_(owner) {}
  // The key path is taken by value as a view, so forward() can trim this local copy without
  // touching the caller's. A path that does not lead to the selection controller reads as a null
  // value, and writing to one does nothing.
  vl::Value valueForKeyPath(std::string_view keyPath) const override {
    VLLayersController* layers = forward(keyPath);
    return layers ? layers->valueForKeyPath(keyPath) : vl::Value();
  }
  void setValueForKeyPath(const vl::Value& value, std::string_view keyPath) override {
    if (VLLayersController* layers = forward(keyPath)) layers->setValueForKeyPath(value, keyPath);
  }

 private:
  // Trims keyPath in place, hence the reference:
  // "self.selectedLayersController.selection.styleUnit3D" becomes "selection.styleUnit3D", and the
  // same path without "self." gives the same result. The "self." part is optional, the controller
  // part is required; null means the path belongs to nobody here.
  VLLayersController* forward(std::string_view& keyPath) const {
    constexpr std::string_view self = "self.", controller = "selectedLayersController.";
    if (keyPath.substr(0, self.size()) == self) keyPath.remove_prefix(self.size());
    if (keyPath.substr(0, controller.size()) != controller) return nullptr;
    keyPath.remove_prefix(controller.size());
    return owner_->selectedLayersController();
  }
  VLWindowController* owner_;
};

VL_DEFINE_OBJECT(VLWindowBindingRoot, vl::Object)
void VLWindowBindingRoot::registerProperties(vl::ClassInfo&) {}

// Makes every direct child of a watched container fill it.
class FillingContainers : public QObject {
 public:
  using QObject::QObject;
  void watch(QWidget* container) {
    if (container) container->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) {
      auto* container = static_cast<QWidget*>(watched);
      // Only direct children are resized, since deeper ones belong to their own layouts. Child
      // windows are skipped because their geometry is in screen coordinates, not in the
      // container's.
      for (QWidget* child : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->isWindow()) child->setGeometry(container->rect());
    }
    return QObject::eventFilter(watched, event);
  }
};

// The dictionary's value for the key; null for a missing key or a value that is not a dictionary.
vl::Value entry(const vl::Value& dictionary, const char* key) {
  if (!dictionary.isDictionary()) return {};
  const vl::Dictionary& d = dictionary.dictionaryValue();
  const auto found = d.find(key);
  return found == d.end() ? vl::Value() : found->second;
}

// Reuses the view's opacity effect when it has one. Otherwise a new one is installed;
// setGraphicsEffect() takes ownership of it and deletes an effect of another kind that was there
// before.
QGraphicsOpacityEffect* opacityOf(QWidget* view) {
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
  if (!effect) {
    effect = new QGraphicsOpacityEffect(view);
    view->setGraphicsEffect(effect);
  }
  return effect;
}

// Sizes the view once; it follows later resizes only if the container is watched by
// FillingContainers. Changing a widget's parent hides it in Qt, so a caller that needs the view
// visible has to call show() afterwards.
void fill(QWidget* container, QWidget* view) {
  if (view->parentWidget() != container) view->setParent(container);
  view->setGeometry(container->rect());
}

}  // namespace

// What the window keeps besides its outlets.
class VLWindowControllerPrivate : public QObject {
 public:
  explicit VLWindowControllerPrivate(VLWindowController* owner)
      : owner(owner), bindingRoot(std::make_shared<VLWindowBindingRoot>(owner)) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == owner->ui_.contentView && event->type() == QEvent::Resize) {
      // The filter sees the resize before the content view itself handles it, but the view's
      // geometry is already the new one, so the frames computed from its width and height are
      // current.
      owner->layoutToolbar();
      owner->applyColumnFrames(containerFrame(), canvasColumnFrame());
    } else if (watched == owner->ui_.inspectorHUDPanel && event->type() == QEvent::Hide) {
      // Every hide of the panel passes here, whether the user closed it or
      // closeInspectorHUDPanel() or setWideViewMode() hid it, so the sections are collapsed in
      // each case.
      owner->inspectorHUDPanelWillClose();
    } else if (watched == owner->ui_.inspectorHUDPanel && event->type() == QEvent::Resize) {
      owner->ui_.inspectorHUDBody->setGeometry(owner->ui_.inspectorHUDPanel->rect());
    } else if (watched == owner->ui_.editView && event->type() == QEvent::NativeGesture) {
      auto* gesture = static_cast<QNativeGestureEvent*>(event);
      switch (gesture->gestureType()) {
        case Qt::BeginNativeGesture: owner->beginGesture(); break;
        case Qt::EndNativeGesture: owner->endGesture(); break;
        case Qt::ZoomNativeGesture: owner->magnify(gesture->value()); break;
        // The swipe's value is an angle in degrees, reduced here to a horizontal direction: 0
        // gives -1 and 180 gives 1. swipe() looks only at the sign.
        case Qt::SwipeNativeGesture: owner->swipe(-std::cos(gesture->value() * M_PI / 180)); break;
        default: break;
      }
      // Native gestures over the canvas end here, also the kinds the switch leaves alone; the
      // other watched events go on to their widget.
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

  // The container's and the canvas column's frames for the panel flags.
  QRect containerFrame() const {
    const QWidget* content = owner->ui_.contentView;
    const int top = kDocumentToolbarHeight;
    // The inspector's width is taken off only while its column is shown. The clamps below keep the
    // size at 0 or more when the content view is smaller than the column or the toolbar.
    const int width = content->width() - (owner->isRightPanelVivisble_ ? kDocumentInspectorWidth : 0);
    return {0, top, std::max(0, width), std::max(0, content->height() - top)};
  }
  QRect canvasColumnFrame() const {
    const QRect container = containerFrame();
    const int x = owner->isLeftPanelVivisble_ ? kDocumentContentPanelWidth : 0;
    // The rectangle is in the container's coordinates, so y is 0 although the container itself
    // starts below the toolbar. Hiding the content panel moves x to 0 and gives its width to the
    // canvas.
    return {x, 0, std::max(0, container.width() - x), container.height()};
  }

  VLWindowController* owner;
  std::shared_ptr<VLWindowBindingRoot> bindingRoot;
  FillingContainers filling;
  // The two animations are started with DeleteWhenStopped and go away by themselves, so they are
  // held in QPointers, which turn null at that moment.
  QPointer<QParallelAnimationGroup> columns;
  QPointer<QPropertyAnimation> fade;
  QPointer<QLabel> fadePicture;
  std::vector<std::shared_ptr<vl::ValueBinding>> bindings;
  // The view being faded from. It stays in its container, hidden, until the fade ends, so whoever
  // cuts a fade short has to move it to the store.
  QPointer<QWidget> fadeSource;
  // The advanced-material view: its Done and Save bar over the material settings.
  QPointer<QWidget> advancedMaterialView;
  QPointer<QScrollArea> advancedMaterialScroll;
};

std::function<void(VLWindowController&)> VLWindowController::exportHook;

VLWindowController::VLWindowController()
    : VLGeneralWindowController("Document"), d_(std::make_unique<VLWindowControllerPrivate>(this)) {}

VLWindowController::~VLWindowController() {
  textSourceController_.reset();  // text inspector: before the views it watches
  materialUnitController_.reset();  // 3D material inspector: before the views it fills
  styleController_.reset();  // style inspector: before the views it fills
  observations_.clear();
  documentObservations_.clear();
  d_->bindings.clear();
  // The animations act on widgets of this window and their finished handlers use this controller,
  // so they stop before either goes away.
  if (d_->columns) d_->columns->stop();
  if (d_->fade) d_->fade->stop();
  if (window_) {
    window_->hide();
    // The section hosts may be in the accordion or in the floating panel;
    // both die with the window, the hosts with their store.
    for (QWidget* view : ui_.sectionViews())
      if (view) view->setParent(ui_.sectionStore);
    // The content panel is out of the window while it is hidden, an
    // inspector column while the other is shown; their views observe
    // notifications and must go with the window.
    for (QWidget* view : {static_cast<QWidget*>(ui_.rightPanel2DView), static_cast<QWidget*>(ui_.rightPanel3DView),
                          static_cast<QWidget*>(ui_.emptySelectionView), static_cast<QWidget*>(ui_.layersView),
                          static_cast<QWidget*>(ui_.leftPanel2DView), ui_.zoomView})
      if (view && !view->parentWidget()) view->setParent(ui_.sectionStore);
    if (VLView* view = canvas()) view->setDocument(nullptr);
  }
  // The widgets go before the helpers that watch them; the hide and resize
  // events of their teardown reach no handler, which would read widgets
  // already gone.
  for (QWidget* watched : {static_cast<QWidget*>(ui_.inspectorHUDPanel), ui_.contentView})
    if (watched) watched->removeEventFilter(d_.get());
  window_.reset();
}

void VLWindowController::registerInterface() {
  // The window's bindings use the application's value transformers.
  VL3DocumentController::initialize();
  // The engine starts once, on first 3D use, from wherever that happens: its
  // failure is shown once the event loop is back, in front of the window,
  // without taking the keyboard from what the person is doing.
  VL3Renderer3D::setStartFailureHandler([](const std::string& error) {
    // Without a QApplication there are no widgets to show a notice with. The instance may also be
    // a plain QCoreApplication, hence the cast.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    QTimer::singleShot(0, qApp, [error] {
      vl::showNotice(QApplication::activeWindow(), QStringLiteral("3D layers cannot be shown"),
                    QStringLiteral("The 3D engine did not start (%1). The 3D layers stay in the document as they "
                                   "are and show as placeholders; they draw again when the document is opened on "
                                   "a display with OpenGL.")
                        .arg(QString::fromStdString(error)));
    });
  });
  vl::InterfaceRegistry::registerInterface("Document", [](void*) {
    return std::any(std::shared_ptr<vl::WindowController>(std::make_shared<VLWindowController>()));
  });
}

QObject* VLWindowController::window() { return mainWindow(); }

std::shared_ptr<vl::Object> VLWindowController::bindingRoot() const { return d_->bindingRoot; }  // style inspector

QMainWindow* VLWindowController::mainWindow() {
  // loadWindow() sets window_ before it builds anything, so a call that comes back here during the
  // building returns the window under construction and does not start a second one.
  if (!window_) loadWindow();
  return window_.get();
}

const VLDocumentWindowUI& VLWindowController::ui() {
  mainWindow();
  return ui_;
}

// --- loading ---------------------------------------------------------------------------

void VLWindowController::loadWindow() {
  window_ = std::make_unique<VLDocumentWindow>(this);
  // window_ is a unique_ptr and stays the owner: were Qt to delete the window on close, the
  // pointer would dangle and the window would be deleted twice.
  window_->setAttribute(Qt::WA_DeleteOnClose, false);
  window_->setMinimumSize(800, 500);
  ui_ = buildDocumentWindow(window_.get());
  setZoomSliderOutlet(ui_.zoomSlider);
  setEditViewOutlet(ui_.editView);
  VLView* view = ui_.editView;
  view->setWindowController(this);
  // The hooks let the canvas ask for window state and commands without knowing this class. They
  // capture this and read the flags at each call, so a panel shown or hidden later is seen without
  // setting the hooks again.
  VLView::WindowHooks hooks;
  hooks.isTransformActive = [this] { return isTransformActive(); };
  hooks.deactivateColor = [this] { VLStyleController::deactivateColorOfWindow(this); };  // style inspector
  hooks.isLeftPanelVisible = [this] { return isLeftPanelVivisble_; };
  hooks.isRightPanelVisible = [this] { return isRightPanelVivisble_; };
  hooks.setWideViewMode = [this](bool wide) { setWideViewMode(wide, true); };
  hooks.performAction = [this](const std::string& action, int tag) { return performAction(action, tag); };
  hooks.showInspectorSection = [this](const std::string& section) {
    setInstantLayerInspectorViewIdentifier(QString::fromStdString(section), QString::fromLatin1(VLInspectorSections::MemoryKey2D));
  };
  hooks.fillPlaceholder = [this](const std::shared_ptr<VL3Layer>&, const std::string& path) {
    // The layer handed in is not used: the replacement works on the document, the selection
    // controller and the canvas of this window. The answer is true whatever the replacement did.
    VLArrangementCommands::replaceBackground({document(), selectedLayersController(), canvas()}, false, path);
    return true;
  };
  view->setWindowHooks(std::move(hooks));
  view->setLayersController(selectedLayersController());
  selectedLayersController()->setView(view);
  // The document may have been set before the window existed, when setDocument() found no canvas
  // to give it to. One set later reaches the canvas from setDocument().
  if (VL3Document* d = document()) view->setDocument(d);

  d_->filling.watch(ui_.rightSplitView);
  d_->filling.watch(ui_.rightPanelView);
  d_->filling.watch(ui_.rightPanel2DView);
  d_->filling.watch(ui_.rightPanel3DView);
  d_->filling.watch(ui_.leftPanelView);
  d_->filling.watch(ui_.inspectorHUDContainerView);
  ui_.contentView->installEventFilter(d_.get());
  ui_.inspectorHUDPanel->installEventFilter(d_.get());
  // Closed by the user, the floating inspector stays closed until asked for
  // again; closed with the window's deactivation, it comes back with it.
  QObject::connect(ui_.inspectorHUDPanel, &VLSharpPanel::closedByUser, ui_.inspectorHUDPanel,
                   [this] { inspectorHUDPanelVisible_ = false; });
  view->installEventFilter(d_.get());
  view->grabGesture(Qt::PinchGesture);

  // Toolbar and zoom controls.
  QObject::connect(ui_.zoomSlider, &QSlider::valueChanged, ui_.zoomSlider,
                   [this] { zoom(zoomSliderPosition(), true); });
  QObject::connect(ui_.zoomInButton, &QAbstractButton::clicked, ui_.zoomInButton, [this] { zoomIn(); });
  QObject::connect(ui_.zoomOutButton, &QAbstractButton::clicked, ui_.zoomOutButton, [this] { zoomOut(); });
  // The hook is looked up at the click, so it may be installed after the window was built. While
  // it is empty the button does nothing.
  QObject::connect(ui_.exportButton, &QAbstractButton::clicked, ui_.exportButton, [this] {
    if (exportHook) exportHook(*this);
  });
  QObject::connect(ui_.addLayerButton, &QAbstractButton::clicked, ui_.addLayerButton,
                   [this] { performAction("addTextObjectButton:", kToolbarAddLayerTag); });
  QObject::connect(ui_.documentSizeButton, &QAbstractButton::clicked, ui_.documentSizeButton,
                   [this] { performAction("documentSizeButton:", kToolbarDocumentSizeTag); });
  QObject::connect(ui_.shareServiceButton, &QAbstractButton::clicked, ui_.shareServiceButton,
                   [this] { performAction("shareServiceButton:", 0); });

  VLDocumentWindowFiles::buildMenus(*this);
  installWindowCommands();
  // The start-up frame suits the screen itself rather than leaving it to a
  // window manager: the default size, or the screen's whole area on a small one.
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Without a screen the start frame is computed from an area of the default window size at the
  // origin.
  const VLDocumentWindowStartFrame start = startupDocumentWindowFrame(
      screen ? screen->availableGeometry() : QRect(QPoint(0, 0), kDocumentWindowDefaultSize));
  window_->setFrame(start.frame);
  if (start.zoomed) window_->zoom();
  window_->observeDocument(vl::WindowController::document());
  // The order counts: awakeFromNib() makes the layers panel, and windowDidLoad() then calls
  // updateControls(), which leaves the Misc section out of the accordion while
  // layerPanelController_ is null.
  awakeFromNib();
  windowDidLoad();
  styleController_ = VLStyleController::loadForWindow(this);  // style inspector
  materialUnitController_ = VL3MaterialUnitController::loadForWindow(this);  // 3D material inspector
  // --- 3D map pop-overs and lighting inspector ---
  VL3TextureBrowserController::registerCommands();
  VL3LightingUnitController::loadForWindow(this);
  // --- end 3D map pop-overs and lighting inspector ---
  synchronizeWindowTitle();
}

void VLWindowController::awakeFromNib() {
  // The flag is set on the last line of this method. It makes the set-up run once, and until then
  // windowDidResize() returns early, so resizes during the building do not zoom a half-made
  // window.
  if (isLoaded()) return;
  // 1. Panel flags, the glass overlay, the gesture state.
  isLeftPanelVivisble_ = isRightPanelVivisble_ = true;
  addGlassOverlayView();
  gestureState_ = 0;
  // 2. Colours.
  for (VLBackgroundView* view : {ui_.leftPanel2DView, ui_.rightPanelView, ui_.leftPanelView, ui_.rightPanel3DView})
    view->setBackgroundColor(VLSkin::contentPanelBackgroundColor());
  ui_.rightPanelView->setRoundedEdge(12);
  ui_.layersControlsBottomContainerView->setBackgroundColor(VLSkin::sharpContentViewColor());
  ui_.layersView->setBackgroundColor(VLSkin::sharpBackgroundViewColor());
  ui_.rightPanel2DView->setBackgroundColor(VLSkin::contentPanelBackgroundColor());
  ui_.emptySelectionView->setBackgroundColor(VLSkin::contentPanelBackgroundColor());
  // 3. Nesting of the inspector hosts.
  fill(ui_.rightPanel3DView, ui_.inspectorRight3DContentView);
  fill(ui_.rightPanel2DView, ui_.inspector2DContentView);
  fill(ui_.rightPanelView, ui_.rightPanel2DView);
  // 4. The zoom group in the middle of the tool strip; separator lines.
  ui_.zoomView->setParent(ui_.toolbarView);
  ui_.zoomView->show();
  // The zoom group is centred in the toolbar's coordinates, so it must have the toolbar as its
  // parent before this call.
  layoutToolbar();
  ui_.toolbarView->setDrawBottomLine(true);
  ui_.strokeView->setDrawTopLine(true);
  ui_.materialCatalogBackgroundView->setDrawTopLine(true);
  ui_.strokeView->setSeparatorColor(VLSkin::sharpBackgroundViewColor());
  ui_.materialCatalogBackgroundView->setSeparatorColor(VLSkin::sharpBackgroundViewColor());
  // 5. The shadow position slider.
  ui_.shadowPositionSlider->setStereoSliderStyle(1);
  ui_.shadowPositionSlider->setMaxRadius(100);
  // The undo manager is looked up at each use, not kept: the window can get another document, and
  // without one the binding receives null.
  auto undo = [this]() -> vl::UndoManager* {
    VL3Document* d = document();
    return d ? &d->undoManager() : nullptr;
  };
  // The path starts at bindingRoot, which strips "self.selectedLayersController." and hands the
  // rest to the selection controller. The slider thus follows whatever is selected without being
  // bound again for each layer.
  d_->bindings.push_back(std::make_shared<vl::ValueBinding>(
      ui_.shadowPositionSlider, d_->bindingRoot, "self.selectedLayersController.selection.styleUnit3D.shadowUnit.lightPosition",
      undo, "CartesianInverseTransformer"));
  // 6. Observers.
  vl::NotificationCenter& center = vl::NotificationCenter::defaultCenter();
  observations_.push_back(center.addObserver(VLValidateViewFromPrefsNotification, nullptr,
                                             [this](const vl::Notification&) { updateView(); }));
  // The canvas is named as the sender, so a selection change in another document window does not
  // rebuild this window's inspector.
  observations_.push_back(center.addObserver(VLSelectionDidChangeNotification, ui_.editView,
                                             [this](const vl::Notification&) { selectionDidChange(); }));
  // textSourceController_ is still null at this point and is made at the end of windowDidLoad().
  // The lambda reads it when the notification arrives, so it compares with the finished
  // controller.
  observations_.push_back(center.addObserver(VLSourceElementDidChangedNotification, nullptr, [this](const vl::Notification& n) {
    // text inspector: another window's inspector edits that window's layers
    if (VLTextSourceController::isTextInspector(n.object) && n.object != textSourceController_.get()) return;
    sourceDidChange(n.userInfo);
  }));
  observations_.push_back(center.addObserver(
      VLComboViewItemSelectionDidChangeNotification, ui_.inspector2DContentView, [this](const vl::Notification& n) {
        const vl::Value identifier = entry(n.userInfo, VLComboView::Keys::identifier);
        if (identifier.isString()) inspectorComboViewDidChangeSelection(QString::fromStdString(identifier.stringValue()));
      }));
  QObject::connect(ui_.canvasScrollView->horizontalScrollBar(), &QScrollBar::valueChanged, ui_.editView,
                   [this] { canvas()->updateServiceLayer(); });
  QObject::connect(ui_.canvasScrollView->verticalScrollBar(), &QScrollBar::valueChanged, ui_.editView,
                   [this] { canvas()->updateServiceLayer(); });
  // setDocument() may have called this before the window existed, when observeDocument() returned
  // without subscribing, so it is repeated now that window_ is set.
  observeDocument();
  // The layers panel fills the "LAYERS" tab's host.
  if (VL3Document* d = document()) {
    // The panel is a child widget of layersView and is deleted with it; the member is a plain
    // pointer. Without a document no panel is made, and the Misc section then stays out of the
    // inspector.
    layerPanelController_ = new VLLayersPanelController(d, selectedLayersController(), this, ui_.layersView);
    VLLayersPanelController::Actions actions;
    // The panel's buttons run the window's commands.
    actions.add2DLayer = [this] { performAction(VLArrangement::Actions::add2DLayer, 0); };
    actions.deleteCurrentLayers = [this] { performAction(VLArrangement::Actions::deleteLayers, 0); };
    actions.combineLayers = [this](int tag) { performAction(VLArrangement::Actions::combineLayersAction, tag); };
    actions.hidePanel = [this] { setContentPanelVisible(false); };
    layerPanelController_->setActions(std::move(actions));
    if (auto* layout = qobject_cast<QVBoxLayout*>(ui_.layersView->layout())) {
      layout->insertWidget(0, layerPanelController_, 1);
      // The plain bottom bar gives way only once the panel is in the layout, so the host keeps its
      // own controls if it has no vertical layout.
      ui_.layersControlsBottomContainerView->hide();
    }
  }
  // 7. The selection controller gets the canvas and the layers; layer 0 is selected.
  if (VL3Document* d = document(); d && !d->layers().empty()) ui_.editView->selectLayerAtIndex(0);
  // 8. Tool tips.
  const std::pair<int, const char*> tips[] = {{kToolbarAddLayerTag, "Add Layer..."},
                                              {kToolbarDocumentSizeTag, "Document Size"},
                                              {kToolbarExportTag, "Export..."},
                                              {kToolbarZoomOutTag, "Zoom Out"},
                                              {kToolbarZoomInTag, "Zoom In"}};
  for (const auto& [tag, key] : tips)
    if (QWidget* view = ui_.toolbarViewWithTag(tag)) view->setToolTip(localized(key));
  // 9. The last text-layer size.
  validEditTextLayerSize_ = {1, 1};
  // 10. The share button (no live-link documents on this platform).
  ui_.shareServiceButton->setProperty("imageName", "VL_icon_share");
  ui_.shareServiceButton->setProperty("alternateImageName", "VL_icon_share_S");
  // 11. The floating inspector.
  ui_.inspectorHUDPanel->setWindowTitle(localized("Inspector"));
  ui_.inspectorHUDTitleTextField->setText(localized("Inspector"));
  QPalette palette = ui_.inspectorHUDTitleTextField->palette();
  palette.setColor(QPalette::WindowText, VLSkin::sharpTextColor());
  ui_.inspectorHUDTitleTextField->setPalette(palette);
  // 12. A second document's window takes the first one's frame.
  if (auto* controller = vl::DocumentController::sharedDocumentController(); controller && !controller->documents().empty()) {
    const auto& first = controller->documents().front();
    for (const auto& other : first->windowControllers()) {
      auto* window = dynamic_cast<VLWindowController*>(other.get());
      // isWindowLoaded() comes before window_ is read, since a controller whose window was not
      // asked for yet has none. The search ends at the first other loaded window of the first
      // document.
      if (window && window != this && window->isWindowLoaded()) {
        window_->setGeometry(window->window_->geometry());
        break;
      }
    }
  }
  setLoaded(true);
}

void VLWindowController::windowDidLoad() {
  // 1. The content-tab switcher.
  ui_.contentSwitcher = new SwitcherMatrix(4, ui_.contentToolboxContainerView);
  ui_.contentSwitcher->setObjectName(QStringLiteral("contentSwitcher"));
  ui_.contentSwitcher->move(6, 0);
  for (int i = 0; i < 4; ++i) {
    VLFlatButtonCell* cell = ui_.contentSwitcher->cellAt(i);
    if (!cell) continue;
    cell->setCheckable(true);
    cell->setImageName(QString::fromUtf8(kContentTabs[i].image));
    cell->setProperty("alternateImageName", QString::fromUtf8(kContentTabs[i].alternateImage));
    cell->setProperty("representedObject", QString::fromUtf8(kContentTabs[i].identifier));
    cell->setToolTip(localized(kContentTabs[i].toolTipKey));
    // The title shows while the picture is missing.
    cell->setText(localized(kContentTabs[i].toolTipKey));
    cell->setAccessibleName(localized(kContentTabs[i].toolTipKey));
  }
  // 2. The content tabs: hosts for the browsers, the layers panel in "LAYERS".
  for (const ContentTab& tab : kContentTabs) {
    // The "LAYERS" page is the view that awakeFromNib() has already filled with the layers panel.
    // The other three pages start as empty hosts, and their identifiers match the switcher's
    // cells.
    QWidget* page = QLatin1String(tab.identifier) == QLatin1String("LAYERS") ? ui_.layersView : new QWidget();
    page->setProperty("identifier", QString::fromUtf8(tab.identifier));
    ui_.contentTabView->addWidget(page);
  }
  ui_.contentSwitcher->setTabView(ui_.contentTabView);
  contentSourceController_ = new VLContentSourceController(this, ui_.contentTabView, ui_.layersView);
  // 3. The remembered tab (its controller is made and loads its content).
  const int64_t remembered = vl::UserDefaults::standardUserDefaults().integerForKey(kRecentContentSourceIndexKey);
  // A stored index outside 0 to 3 falls back to the first tab: 7 and -1 both give 0. The test is
  // made on the 64-bit value, so the conversion to int cannot turn a large number into a valid
  // tab.
  const int tab = remembered >= 0 && remembered < 4 ? int(remembered) : 0;
  switchContentPanel(tab);
  // Selecting the switcher's cell normally brings the tab up; if the shown index is still another
  // one, the tab is selected directly.
  if (contentSourceController_->shownIndex() != tab) contentSourceController_->selectTabAtIndex(tab);
  // 4. First layout and inspector.
  layoutViewContainersWithAnimation(false);
  updateControls();
  if (VL3Document* d = document()) d->validateLayers();
  // text inspector
  textSourceController_ = std::make_unique<VLTextSourceController>(this, ui_.textView);
  textSourceController_->updateControls();
}

void VLWindowController::addGlassOverlayView() {
  const bool glass = vl::UserDefaults::standardUserDefaults().boolForKey(VLView::kSharpViewGlassOverlayKey);
  auto* overlay = new VLBackgroundView(ui_.rightSplitView);
  overlay->setMouseDownCanMoveWindow(false);
  // Without a platform blur the glass stand-in is a dark translucent fill.
  overlay->setObjectName(glass ? QStringLiteral("glassVisualEffectView") : QStringLiteral("glassBackgroundView"));
  overlay->setBackgroundColor(glass ? VLSkin::white(0.12, 0.92) : VLSkin::white(0.4, 1));
  overlay->setGeometry(ui_.rightSplitView->rect());
  // The overlay is a backdrop: as the newest child it would lie on top of its siblings and cover
  // the canvas, so it is moved beneath the canvas's tab view.
  overlay->stackUnder(ui_.editViewTabView);
  overlay->show();
  ui_.glassOverlayView = overlay;
}

void VLWindowController::layoutToolbar() {
  QWidget* content = ui_.contentView;
  ui_.toolbarView->setGeometry(0, 0, content->width(), kDocumentToolbarHeight);
  const QSize zoom = ui_.zoomView->size();
  // Half of the free space goes to each side: a toolbar 1000 wide and a group 240 wide give x =
  // 380.
  ui_.zoomView->move(int((ui_.toolbarView->width() - zoom.width()) * 0.5),
                     int((ui_.toolbarView->height() - zoom.height()) * 0.5));
  // The button is 80 wide and starts 90 from the right end, which leaves a margin of 10. It has to
  // be placed again whenever the width changes.
  ui_.shareServiceButton->setGeometry(ui_.toolbarView->width() - 90, 10, 80, 24);
  ui_.rightPanelView->setGeometry(content->width() - kDocumentInspectorWidth, kDocumentToolbarHeight,
                                  kDocumentInspectorWidth, std::max(0, content->height() - kDocumentToolbarHeight));
}

void VLWindowController::applyColumnFrames(QRect container, QRect canvasColumn) {
  // While the columns slide, the animation writes these geometries itself. Setting them here as
  // well would make the views jump between the two positions.
  if (d_->columns && d_->columns->state() == QAbstractAnimation::Running) return;
  ui_.containerSplitView->setGeometry(container);
  ui_.leftPanelView->setGeometry(0, 0, kDocumentContentPanelWidth, container.height());
  ui_.rightSplitView->setGeometry(canvasColumn);
}

// --- document and notifications ---------------------------------------------------------

void VLWindowController::setDocument(vl::Document* document) {
  VLGeneralWindowController::setDocument(document);
  auto* d = dynamic_cast<VL3Document*>(document);
  std::shared_ptr<VL3Document> shared;
  // The selection controller takes a shared pointer while this method gets a raw one.
  // weak_from_this().lock() gives null for a document that no shared_ptr owns, where
  // shared_from_this() would throw. A null or foreign document leaves shared empty too.
  if (d) shared = std::dynamic_pointer_cast<VL3Document>(d->weak_from_this().lock());
  selectedLayersController()->bindContentToDocument(shared);
  if (canvas()) canvas()->setDocument(d);
  observeDocument();
  synchronizeWindowTitle();
}

void VLWindowController::observeDocument() {
  // The old document's observers are dropped before any early return, so a window whose document
  // was set to null no longer reacts to the former one.
  documentObservations_.clear();
  VL3Document* d = document();
  if (!d || !window_) return;
  vl::NotificationCenter& center = vl::NotificationCenter::defaultCenter();
  documentObservations_.push_back(
      center.addObserver(VLValidateViewNotification, d, [this](const vl::Notification&) { updateView(); }));
  documentObservations_.push_back(center.addObserver(VLValidateSelectionNotification, d,
                                                     [this](const vl::Notification&) { validateSelection(); }));
  documentObservations_.push_back(center.addObserver(VLDocumentChangedEditedStateNotification, d,
                                                     [this](const vl::Notification&) { synchronizeWindowTitle(); }));
}

void VLWindowController::updateView() {
  VLView* view = canvas();
  if (!view) return;
  // The canvas repaints what its render damages; redisplay redraws the page
  // and the glass only when what they show changed.
  const bool glass = vl::UserDefaults::standardUserDefaults().boolForKey(VLView::kSharpViewGlassOverlayKey);
  // addGlassOverlayView() chooses the overlay's colour and name only when it makes one, so a
  // changed preference needs a new overlay. With the same setting the existing one stays.
  if (view->isSharpViewGlassOverlay() != glass && ui_.glassOverlayView) {
    delete ui_.glassOverlayView;
    ui_.glassOverlayView = nullptr;
    addGlassOverlayView();
  }
  view->updateSharpViewGlassOverlayByCondition(true);
  view->redisplay();
}

void VLWindowController::validateSelection() {
  VLView* view = canvas();
  if (!view) return;
  // The indexes are taken as a copy before the selection is cleared. Going through an empty
  // selection makes the controller receive the same indexes as a fresh selection, so what depends
  // on them is read again.
  const VLIndexSet indexes = view->selectedLayerIndexes();
  selectedLayersController()->setSelectionIndexes(std::nullopt);
  selectedLayersController()->setSelectionIndexes(indexes);
}

void VLWindowController::selectionDidChange() {
  VLView* view = canvas();
  if (!view) return;
  updateControls();
  view->updateServiceLayer();
  view->setMode(VLView::ModeAutomatic);
}

void VLWindowController::synchronizeWindowTitle() {
  if (!window_) return;
  vl::Document* d = vl::WindowController::document();
  // "[*]" is Qt's marker for the modified sign: setWindowModified() shows or hides the sign at
  // that place, and without the marker the title could not show unsaved changes.
  window_->setWindowTitle(QString::fromStdString(d ? d->displayName() : std::string("Vellora 3")) +
                          QStringLiteral("[*]"));
  window_->setWindowModified(d && d->isDocumentEdited());
}

void VLWindowController::showWindow() {
  QMainWindow* w = mainWindow();
  // Read before show(), after which the window would already count as visible. shownOnce_ limits
  // the fit to the first showing, so a window hidden and shown again keeps its zoom.
  const bool first = !w->isVisible() && !shownOnce_;
  w->show();
  // The first time the page fits the window as shown.
  if (first) {
    shownOnce_ = true;
    layoutViewContainersWithAnimation(false);
  }
  if (VLView* view = canvas()) view->setFocus();
  w->raise();
  w->activateWindow();
  if (auto* controller = vl::DocumentController::sharedDocumentController()) controller->setCurrentDocument(document());
}

void VLWindowController::close() {
  if (closing_ || !window_) return;
  // Hiding the panel and the window sends events that may lead back here; the flag makes such a
  // nested call return at once. The window is only hidden and remains owned by window_, so
  // showWindow() can bring it back.
  closing_ = true;
  closeInspectorHUDPanel();
  window_->hide();
  closing_ = false;
}

// --- window events ----------------------------------------------------------------------

void VLWindowController::windowDidResize() {
  if (!isLoaded()) return;
  // The zoom factor stays the same; applying it again fits the canvas to the new window size.
  zoomToValue(currentZoom());
}

void VLWindowController::windowDidBecomeMain() {
  // The menus' commands go to the document of the window in front.
  if (auto* controller = vl::DocumentController::sharedDocumentController()) controller->setCurrentDocument(document());
  if (inspectorHUDPanelVisible_) setIspectorHUDPanelVisible(true);
}

void VLWindowController::windowDidResignKey() {
  // Decided once the activation has moved: the floating panel itself
  // becoming active, or the window again, keeps the panel.
  QTimer::singleShot(0, ui_.inspectorHUDPanel, [this] {
    QWidget* active = QApplication::activeWindow();
    if (active && (active == ui_.inspectorHUDPanel || active == window_.get())) return;
    // Closing it directly leaves inspectorHUDPanelVisible_ as it was, and windowDidBecomeMain()
    // uses that flag to bring the panel back. setIspectorHUDPanelVisible(false) would clear it.
    closeInspectorHUDPanel();
  });
}

// --- selection and text -----------------------------------------------------------------

int64_t VLWindowController::currentLayerIndex() const { return canvas() ? canvas()->currentLayerIndex() : -1; }

std::shared_ptr<VL3Layer> VLWindowController::currentLayer() const {
  return canvas() ? canvas()->currentLayer() : nullptr;
}

std::optional<QString> VLWindowController::instantLayerInspectorViewIdentifier(const QString& key) const {
  const auto found = sectionMemory_.find(key);
  if (found == sectionMemory_.end()) return std::nullopt;
  return found->second;
}

void VLWindowController::setInstantLayerInspectorViewIdentifier(const QString& identifier, const QString& key) {
  sectionMemory_[key] = identifier;
}

// Works in two steps: it rebuilds the accordion for the current layer, then puts either the
// accordion's column or the empty-selection view into the inspector. Without a current layer the
// first step is skipped and the accordion keeps its old items behind the other view.
void VLWindowController::updateControls() {
  VLView* view = canvas();
  if (!view || !window_) return;
  touchBar_.reset();
  VLComboView* accordion = ui_.inspector2DContentView;
  if (std::shared_ptr<VL3Layer> layer = view->currentLayer()) {
    accordion->clearCollection();
    // Hosts that clearing the accordion left without a parent go to the store, so they are owned
    // again and die with the window even if the new layer shows fewer sections.
    for (QWidget* host : ui_.sectionViews())
      if (host && !host->parentWidget()) host->setParent(ui_.sectionStore);
    for (const QString& identifier : inspectorComboViewIdentifiersForLayer(layer))
      accordion->addComboViewItem(inspectorComboViewItemWithIdentifier(identifier));
    QStringList shown;
    for (const VLComboView::Section& section : accordion->sections()) shown << section.identifier;
    const std::shared_ptr<VL3Layer> selected = view->selectedLayer();
    // 2D and 3D layers remember their expanded section separately, so going from one kind to the
    // other and back returns to the section last used for each.
    const QString key = selected && selected->is3D() ? VLInspectorSections::MemoryKey3D : VLInspectorSections::MemoryKey2D;
    if (const std::optional<int> index =
            VLInspectorSections::sectionToExpand(shown, instantLayerInspectorViewIdentifier(key), layer->tag()))
      accordion->setVisibleViewIndex(size_t(*index), false);
  }
  // The inspector column's content: immediate in the floating panel and
  // while the mouse drags, else a cross-fade.
  const bool selection = view->selectedLayersCount() > 0;
  // The floating panel shows a section by itself, so this method fills it only when nothing is
  // selected; with a selection the content goes to the column.
  const bool inPanel = !selection && ui_.inspectorHUDPanel->isVisible();
  QWidget* container = inPanel ? ui_.inspectorHUDContainerView : ui_.rightPanelView;
  QWidget* content = selection ? static_cast<QWidget*>(ui_.rightPanel2DView) : ui_.emptySelectionView;
  // A view already in place is left alone, so most selection changes cause no fade. While a fade
  // runs the same view may be on its way out, so it is put in place again.
  const bool shown = content->parentWidget() == container && !content->isHidden() && !isAnimating_;
  if (shown) return;
  if (inPanel || view->isMouseDragging())
    toggleViews(container, nullptr, content);
  else
    animateViews(container, nullptr, content);
}

namespace {

// The attributed text of a saved source element with the header "Text".
std::optional<vl::AttributedString> textOfSourceElement(const vl::Value& userInfo) {
  const vl::Value element = entry(userInfo, kSourceElementKey);
  const vl::Value header = entry(element, kSourceElementHeaderKey);
  if (!header.isString() || header.stringValue() != kTextHeader) return std::nullopt;
  const vl::Value object = entry(element, kSourceElementObjectKey);
  // The text can come in three forms: a boxed attributed string, an archive of one, or a plain
  // string without attributes. Another header is silently someone else's element, while a "Text"
  // element in none of these forms is logged.
  if (auto boxed = object.objectAs<vl::AttributedStringObject>()) return boxed->text().attributedString();
  if (object.isData()) return vl::KeyedArchive::unarchivedAttributedString(object.dataValue());
  if (object.isString()) return vl::AttributedString(object.stringValue());
  VLLog("The text inspector's source element carries no text");
  return std::nullopt;
}

}  // namespace

void VLWindowController::sourceDidChange(const vl::Value& userInfo) {
  const std::optional<vl::AttributedString> text = textOfSourceElement(userInfo);
  VLView* view = canvas();
  VL3Document* d = document();
  if (!text || !view || !d) return;
  for (const std::shared_ptr<VL3Layer>& layer : view->selectedLayers()) {
    if (layer->dataSource() && layer->dataSource()->sourceType() == VL3DataSource::Text) {
      // Each selected text layer receives the same text, and other layers are passed over.
      // setText() does the replacing and resizing with undo.
      setText(*text, layer);
      // Typed text is no longer the template's: undo brings the mark back with the text.
      if (layer->tag() != 0) d->setValue(vl::Value(int64_t(0)), VL3Layer::Keys::tag, layer);
    }
    d->validateControls();
  }
}

void VLWindowController::setText(const vl::AttributedString& text, const std::shared_ptr<VL3Layer>& layer) {
  VL3Document* d = document();
  if (!d || !layer || !std::dynamic_pointer_cast<VL3TextDataSource>(layer->dataSource())) return;
  // Undone last, once the old text shows again, the 3D object's own scale
  // gives the old size exactly; the size alone is undone while the new text
  // still shows, and comes back only to the last bit.
  if (layer->is3D())
    d->setUndoOneValueWithKeyPath(vl::Value(layer->size3DScale()), VL3Layer::Keys::size3DScale, layer);
  // The bounds and the old outline are measured before changeText(), since afterwards the data
  // source gives only the new text's outline.
  vl::Rect b = layer->bounds();
  const vl::Size o = layer->dataSource()->outlineBoundsSize();
  changeText(text, layer);
  const vl::Size n = layer->dataSource()->outlineBoundsSize();
  // A layer with no size at all has no height to keep, so it takes the last size used for a text
  // layer, which is 1 by 1 until a text was set.
  if (b.size.width == 0 && b.size.height == 0) b.size = validEditTextLayerSize_;
  const bool oEmpty = o.width == 0 && o.height == 0, nEmpty = n.width == 0 && n.height == 0;
  double rx = 1, ry = 1;
  if (!nEmpty && !oEmpty && o.width > 0 && o.height > 0) {
    rx = n.width / o.width;
    ry = n.height / o.height;
  }
  const double h = b.size.height;
  // The height is kept and the width follows the outline's proportions. A layer 200 by 50 whose
  // outline goes from 40 x 10 to 60 x 10 has rx = 1.5 and ry = 1 and becomes 300 wide; with an
  // outline of 40 x 20 it has ry = 2 and becomes 100 wide. If the new outline is empty both ratios
  // stay 1 and the size does not change.
  double w = b.size.width * rx / ry;
  // An empty old outline gives no ratio, so the width comes from the new outline alone: 60 x 20 in
  // a layer 50 high gives 150.
  if (oEmpty && !nEmpty && n.height > 0) w = (b.size.height / n.height) * n.width;
  // Size changes are made about the centre: a layer at x = 100 that grows from 200 to 300 wide
  // moves to x = 50, and its centre stays at 200. As the height is kept, y changes only when the
  // size was substituted above.
  const vl::Point origin{b.origin.x + b.size.width / 2 - w / 2, b.origin.y + b.size.height / 2 - h / 2};
  d->setValue(vl::Value(vl::Size{w, h}), VL3Layer::Keys::size, layer);
  d->setValue(vl::Value(origin), VL3Layer::Keys::originPoint, layer);
  d->undoValidateView();
  validEditTextLayerSize_ = {w, h};
}

void VLWindowController::changeText(const vl::AttributedString& text, const std::shared_ptr<VL3Layer>& layer) {
  VL3Document* d = document();
  auto source = layer ? std::dynamic_pointer_cast<VL3TextDataSource>(layer->dataSource()) : nullptr;
  if (!d || !source) return;
  const vl::AttributedString old = source->text();
  std::weak_ptr<VL3Layer> weak = layer;
  // The undo step calls changeText() again, which registers its own opposite, so redo needs no
  // extra code. The layer is held weakly so that the undo stack does not keep it alive; if it is
  // gone, the step does nothing.
  d->undoManager().registerUndo(d, [this, old, weak] {
    if (auto l = weak.lock()) changeText(old, l);
  });
  source->setText(text);
  d->validateText();
}

void VLWindowController::editText() {
  if (!isRightPanelVivisble_) toggleInspectorPanel();
  showInspectorViewWithIdentifier(VLInspectorSections::Text);
}

void VLWindowController::editIcons() { performAction("editIcons:", 0); }

void VLWindowController::selectAll() {
  // A registered "selectAll:" command goes first, so other code can take over the action. Only
  // when none handled it are all layers of the document selected by index.
  if (!performAction("selectAll:", 0) && canvas() && document()) {
    VLIndexSet all;
    for (size_t i = 0; i < document()->layers().size(); ++i) all.insert(i);
    canvas()->setSelectedLayerIndexes(all);
  }
}

// --- inspector sections -----------------------------------------------------------------

QStringList VLWindowController::inspectorComboViewIdentifiersForLayer(const std::shared_ptr<VL3Layer>& layer) const {
  return VLInspectorSections::identifiersForLayer(layer.get(), VLEnvironment::useKovashEdition());
}

QWidget* VLWindowController::sectionViewForIdentifier(const QString& identifier) const {
  using namespace VLInspectorSections;
  // The names must match the identifiers that inspectorComboViewIdentifiersForLayer() lists,
  // because a section without a host here gets no accordion item.
  const std::pair<const char*, QWidget*> hosts[] = {
      {Text, ui_.textView},          {Fill, ui_.fillView},
      {Stroke, ui_.strokeView},      {Effects, ui_.glowView},
      {Mask, ui_.maskView},          {Misc, ui_.miscView},
      {Materials, ui_.advancedMaterialSettingsView}, {Effects3D, ui_.shadowsView},
      {Mask3D, ui_.mask3DView},      {Geometry, ui_.geometryView},
      {SettingsPermit3D, ui_.settingsPermitView},    {SettingsPermit2D, ui_.settingsPermitView2D}};
  for (const auto& [name, host] : hosts)
    if (identifier == QLatin1String(name)) return host;
  return nullptr;
}

std::shared_ptr<VLComboViewItem> VLWindowController::inspectorComboViewItemWithIdentifier(const QString& identifier) {
  const VLInspectorSections::Description* description = VLInspectorSections::descriptionForIdentifier(identifier);
  QWidget* view = description ? sectionViewForIdentifier(identifier) : nullptr;
  // The geometry section comes with the layers panel.
  if (identifier == QLatin1String(VLInspectorSections::Misc) && !layerPanelController_) view = nullptr;
  // Callers have to expect null: an unknown identifier, a section without a view and the Misc
  // section without a layers panel all end here with a log entry.
  if (!view) {
    VLLog("combo view item \"%s\" not found", identifier.toUtf8().constData());
    return nullptr;
  }
  std::shared_ptr<VLComboViewItem::Target> target;
  if (description->target != VLInspectorSections::Target::None) {
    target = std::make_shared<VLComboViewItem::Target>();
    target->windowController = d_->bindingRoot;
    // Asked for at each edit, so an item made earlier uses the undo manager of the document the
    // window has then.
    target->undoManager = [this]() -> vl::UndoManager* {
      VL3Document* d = document();
      return d ? &d->undoManager() : nullptr;
    };
    // Tests the first character, so a section whose check box has no command gets a target without
    // an action.
    if (*description->checkAction) {
      const std::string action = description->checkAction;
      target->action = [this, action](QAbstractButton* sender) {
        // The tag is read from the button at the click. A call without a sender passes 0.
        performAction(action, sender ? sender->property("tag").toInt() : 0);
      };
    }
  }
  // --- 3D material presets: the MATERIALS preset button opens the preset pop-over ---
  if (target && identifier == QLatin1String(VLInspectorSections::Materials))
    target->setUpPresetButton = [this](QEFPopUpImageView* button) { VL3MaterialUnitController::setUpPresetButton(this, button); };
  // --- end 3D material presets ---
  return VLComboViewItem::comboViewItemWithIdentifier(identifier, view, localized(description->titleKey),
                                                      description->checkButton, description->effectPreview, target);
}

void VLWindowController::showInspectorViewWithIdentifier(const QString& identifier) {
  const int index = ui_.inspector2DContentView->indexOfViewItemWithIdentifier(identifier);
  // A section that the current layer does not offer has index -1, and the accordion stays as it
  // is.
  if (index < 0) return;
  ui_.inspector2DContentView->setVisibleViewIndex(size_t(index), false);
  // The text inspector's view takes the keyboard with its text selected.
  if (identifier == QLatin1String(VLInspectorSections::Text)) {
    // When the text view hands its focus to an inner editor, that editor is focused directly, so
    // typing replaces the text selected by the next line.
    if (QWidget* focus = ui_.textView->focusProxy() ? ui_.textView->focusProxy() : ui_.textView) focus->setFocus();
    performAction("selectAllText:", 0);
  }
}

void VLWindowController::switchInspectorViewWithIdentifier(const QString& identifier) {
  const int index = ui_.inspector2DContentView->indexOfViewItemWithIdentifier(identifier);
  if (index >= 0) ui_.inspector2DContentView->setVisibleViewIndex(size_t(index), false);
}

void VLWindowController::inspectorComboViewDidChangeSelection(const QString& identifier) {
  VLView* view = canvas();
  if (!view || !view->currentLayer()) return;
  const std::shared_ptr<VL3Layer> selected = view->selectedLayer();
  setInstantLayerInspectorViewIdentifier(
      identifier, selected && selected->is3D() ? VLInspectorSections::MemoryKey3D : VLInspectorSections::MemoryKey2D);
  // With the floating panel open, choosing a section in the accordion also moves that section's
  // view into the panel.
  if (ui_.inspectorHUDPanel->isVisible()) setIspectorHUDPanelDisplayViewWithIdentifier(identifier);
}

void VLWindowController::inspectorComboViewIndexMenuItem(int tag) {
  VLView* view = canvas();
  if (!view || tag < 0) return;
  // The tag is a position in the layer's section list, so the same tag can name another section
  // for a 3D layer than for a 2D one.
  const QStringList sections = inspectorComboViewIdentifiersForLayer(view->selectedLayer());
  if (tag >= sections.size()) return;
  const QString wanted = sections.at(tag);
  // The menu item works as a switch. Choosing the section that is already expanded hides the
  // inspector, unless this very call opened it: then the user asked to see the section and it
  // stays.
  bool openedNow = false;
  if (!isRightPanelVivisble_ && !ui_.inspectorHUDPanel->isVisible()) {
    setInspectorVisible(true);
    openedNow = true;
  }
  const std::optional<QStringList> visible = ui_.inspector2DContentView->visibleIdentifiers();
  const QString expanded = visible && !visible->isEmpty() ? visible->first() : QString();
  if (expanded != wanted)
    switchInspectorViewWithIdentifier(wanted);
  else if (!openedNow)
    setInspectorVisible(false);
}

void VLWindowController::toggleComboViewAdvancedView() {
  ui_.inspector2DContentView->toggleAdvancedViewForItemIdentifier(VLInspectorSections::Materials);
}

void VLWindowController::showAdvancedMaterialAction() {
  // The settings are the material section's content: out of the accordion first.
  QWidget* settings = ui_.advancedMaterialSettingsView;
  if (!settings) return;
  // takeWidget() releases the settings from the section's scroll area. Without it the area would
  // still count the widget as its own and could delete it when the accordion is rebuilt.
  for (const VLComboView::Section& section : ui_.inspector2DContentView->sections())
    if (section.collectionView && section.collectionView->widget() == settings) section.collectionView->takeWidget();
  // The view: Done (tag 0) and Save (tag 1) above the settings, which scroll.
  if (!d_->advancedMaterialView) {
    // Made on the first use and kept for later ones. It has no parent yet; animateViews() gives it
    // one by putting it into the inspector column.
    auto* view = new VLBackgroundView();
    view->setObjectName(QStringLiteral("advancedMaterialView"));
    view->setBackgroundColor(VLSkin::sharpContentViewColor());
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 6, 0, 0);
    column->setSpacing(6);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(10, 0, 10, 0);
    const struct {
      const char* title;
      const char* name;
      int tag;
    } buttons[] = {{"Done", "Done Editing Material", 0}, {"Save", "Save Material", 1}};
    for (const auto& b : buttons) {
      auto* button = new VLSharpButton(localized(b.title), view);
      button->setAccessibleName(localized(b.name));
      button->setToolTip(localized(b.name));
      // The tag is copied because b refers to a local array that no longer exists when the button
      // is clicked.
      const int tag = b.tag;
      QObject::connect(button, &QAbstractButton::clicked, view, [this, tag] { advancedMaterialSaveButton(tag); });
      bar->addWidget(button);
      if (tag == 0) bar->addStretch(1);
    }
    column->addLayout(bar);
    auto* scroll = new VLSharpScrollView(view);
    VLComboView::useOverlayScrollers(scroll);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The settings keep their own size and scroll inside the area; resizable, they would be fitted
    // to the viewport.
    scroll->setWidgetResizable(false);
    column->addWidget(scroll, 1);
    d_->advancedMaterialView = view;
    d_->advancedMaterialScroll = scroll;
  }
  d_->advancedMaterialScroll->setWidget(settings);
  settings->show();
  animateViews(ui_.rightPanelView, nullptr, d_->advancedMaterialView);
}

void VLWindowController::advancedMaterialSaveButton(int tag) {
  // Back at once, with the settings in their section again.
  if (QScrollArea* scroll = d_->advancedMaterialScroll; scroll && scroll->widget() == ui_.advancedMaterialSettingsView) {
    QWidget* settings = scroll->takeWidget();
    settings->hide();
    // In the store the settings are in nobody's scroll area, so updateControls() below can build
    // the material section around them again.
    settings->setParent(ui_.sectionStore);
  }
  toggleViews(ui_.rightPanelView, nullptr, ui_.rightPanel2DView);
  updateControls();
  // Saving comes last, when the column is back to normal. Done, with tag 0, only goes back.
  if (tag == 1) performAction("saveMaterialTemplate", tag);
}

// --- panels -------------------------------------------------------------------------------

void VLWindowController::setContentPanelVisible(bool visible) {
  isLeftPanelVivisble_ = visible;
  layoutViewContainersWithAnimation(true);
}

void VLWindowController::toggleContentPanel() { setContentPanelVisible(!isLeftPanelVivisble_); }

void VLWindowController::setInspectorPanelVisible(bool visible, bool animate) {
  isRightPanelVivisble_ = visible;
  // A section view can be in one place only, so the floating panel closes when the column opens,
  // and updateControls() puts the view that was in the panel back into the accordion.
  if (visible && ui_.inspectorHUDPanel->isVisible()) {
    ui_.inspectorHUDPanel->hide();
    updateControls();
  }
  layoutViewContainersWithAnimation(animate);
}

bool VLWindowController::isInspectorVisible() const {
  return inspectorFloatPanelMode_ ? ui_.inspectorHUDPanel->isVisible() : isRightPanelVivisble_;
}

void VLWindowController::setInspectorVisible(bool visible) {
  if (inspectorFloatPanelMode_)
    setIspectorHUDPanelVisible(visible);
  else
    setInspectorPanelVisible(visible);
}

void VLWindowController::toggleInspectorPanel() {
  if (inspectorFloatPanelMode_)
    setIspectorHUDPanelVisible(!ui_.inspectorHUDPanel->isVisible());
  else
    setInspectorPanelVisible(!isRightPanelVivisble_);
}

void VLWindowController::switchContentPanel(int tag) {
  if (tag < 0 || tag >= 4) return;
  // A tab chosen while the content panel is hidden opens the panel first, so the choice is seen.
  if (!isLeftPanelVivisble_) setContentPanelVisible(true);
  if (VLFlatButtonCell* cell = ui_.contentSwitcher ? ui_.contentSwitcher->cellAt(tag) : nullptr) {
    ui_.contentSwitcher->selectCell(cell);
    ui_.contentSwitcher->changeState(QString::fromUtf8(kContentTabs[tag].identifier));
  }
}

void VLWindowController::setWideViewMode(bool wide, bool animate, bool resetView) {
  if (resetView && canvas()) {
    const double zoom = canvas()->zoom();
    setZoomSlider(zoom);
    zoomToValue(zoom);
  }
  // Wide mode hides both side columns and leaving it shows both, whatever their state was before.
  isLeftPanelVivisble_ = isRightPanelVivisble_ = !wide;
  layoutViewContainersWithAnimation(animate);
  isWideViewMode_ = wide;
  // Leaving wide mode returns to the docked inspector: the floating panel is hidden, its mode is
  // off and the accordion gets its view back. Versioning mode keeps the floating panel.
  if (!wide && !VLEnvironment::isVersioningMode()) {
    ui_.inspectorHUDPanel->hide();
    inspectorFloatPanelMode_ = false;
    updateControls();
  }
}

void VLWindowController::layoutViewContainersWithAnimation(bool animate) {
  if (!window_) return;
  if (d_->columns) {
    d_->columns->stop();
    // stop() only schedules the deletion of an animation started with DeleteWhenStopped, so it is
    // deleted here to make room for the next group.
    delete d_->columns;
  }
  const QRect container = d_->containerFrame(), column = d_->canvasColumnFrame();
  // Content panel.
  if (isLeftPanelVivisble_) {
    fill(ui_.leftPanelView, ui_.leftPanel2DView);
    ui_.leftPanel2DView->show();
    ui_.leftPanelView->show();
  } else {
    ui_.leftPanel2DView->hide();
    // The hidden content panel leaves the widget tree and has no parent until it is shown again.
    // The destructor looks for it in this state and gives it to the store, so that it is not left
    // over.
    ui_.leftPanel2DView->setParent(nullptr);
    ui_.leftPanelView->hide();
  }
  ui_.rightPanelView->setVisible(isRightPanelVivisble_);
  ui_.leftPanelView->setGeometry(0, 0, kDocumentContentPanelWidth, container.height());
  if (!animate) {
    ui_.containerSplitView->setGeometry(container);
    ui_.rightSplitView->setGeometry(column);
    // Without animation the page is fitted to the new canvas at once. The animated way keeps the
    // zoom and applies the slider's value when the columns have arrived.
    zoomToFit();
    return;
  }
  auto* group = new QParallelAnimationGroup(ui_.contentView);
  auto animation = [group](QWidget* view, QRect to) {
    auto* a = new QPropertyAnimation(view, "geometry", group);
    a->setDuration(kColumnAnimationMs);
    // The start is where the view is now, so a slide that interrupts another goes on from the
    // position reached and does not jump.
    a->setStartValue(view->geometry());
    a->setEndValue(to);
    group->addAnimation(a);
  };
  animation(ui_.rightSplitView, column);
  animation(ui_.containerSplitView, container);
  QObject::connect(group, &QAbstractAnimation::finished, ui_.contentView, [this] { zoomToValue(zoomSlider()); });
  d_->columns = group;
  group->start(QAbstractAnimation::DeleteWhenStopped);
}

// --- floating inspector -------------------------------------------------------------------

void VLWindowController::toggleInspectorHUDPanel() {
  inspectorFloatPanelMode_ = !inspectorFloatPanelMode_;
  // The column changes before the panel. Going to floating, it hides first and the panel then
  // opens; going back, showing the column hides the panel already, and the next line clears the
  // wish to see it again.
  setInspectorPanelVisible(!inspectorFloatPanelMode_, false);
  setIspectorHUDPanelVisible(inspectorFloatPanelMode_);
  if (!inspectorFloatPanelMode_) updateControls();
  vl::UserDefaults::standardUserDefaults().setBool(inspectorFloatPanelMode_, kInspectorHUDPanelVisibleKey);
}

void VLWindowController::setIspectorHUDPanelVisible(bool visible) {
  inspectorHUDPanelVisible_ = visible;
  if (!visible) {
    closeInspectorHUDPanel();
    return;
  }
  if (ui_.inspectorHUDPanel->isVisible()) return;
  // The panel is placed only at its first opening, 30 to the left of the inspector column and 60
  // below the window's top. The property marks that, so it later opens where the user left it.
  if (!ui_.inspectorHUDPanel->property("placed").toBool() && window_) {
    const QPoint at = window_->mapToGlobal(QPoint(window_->width() - kDocumentInspectorWidth - 30, 60));
    ui_.inspectorHUDPanel->move(at);
    ui_.inspectorHUDPanel->setProperty("placed", true);
  }
  ui_.inspectorHUDPanel->show();
  ui_.inspectorHUDPanel->raise();
  // Stays empty when no layer is selected or no section is remembered for its kind; the panel then
  // shows the empty-selection view.
  std::optional<QString> identifier;
  if (VLView* view = canvas(); view && view->selectedLayer())
    identifier = instantLayerInspectorViewIdentifier(view->selectedLayer()->is3D() ? VLInspectorSections::MemoryKey3D
                                                                                   : VLInspectorSections::MemoryKey2D);
  setIspectorHUDPanelDisplayViewWithIdentifier(identifier);
}

void VLWindowController::setIspectorHUDPanelDisplayViewWithIdentifier(const std::optional<QString>& identifier) {
  QWidget* container = ui_.inspectorHUDContainerView;
  if (!identifier) {
    ui_.inspectorHUDTitleTextField->setText(localized("Inspector"));
    toggleViews(container, nullptr, ui_.emptySelectionView);
    return;
  }
  const std::shared_ptr<VLComboViewItem> item = inspectorComboViewItemWithIdentifier(*identifier);
  if (!item) return;
  // A QScrollArea keeps its widget inside a viewport, so the area to release the view from is the
  // view's grandparent.
  QWidget* view = item->collectionView();
  // Out of the accordion's scroll area.
  if (auto* area = view->parentWidget() ? qobject_cast<QScrollArea*>(view->parentWidget()->parentWidget()) : nullptr;
      area && area->widget() == view)
    area->takeWidget();
  // A view that expands vertically has no natural height and gets a fixed 625; the others get
  // their own height or their minimum, whichever is larger.
  const bool flexible = view->sizePolicy().verticalPolicy() == QSizePolicy::Expanding;
  const int height = flexible ? kFlexibleSectionHeight : std::max(view->height(), view->minimumHeight());
  // The panel grows or shrinks keeping its top edge.
  QRect frame = ui_.inspectorHUDPanel->geometry();
  const int chrome = frame.height() - container->height();
  // The part of the panel around the container is kept, but counts for at least 20. A panel 420
  // high with a container of 380 has 40 around it, so a section of 300 gives 300 + 20 + 20 = 340.
  frame.setHeight(height + kHUDPanelExtraHeight + std::max(0, chrome - kHUDPanelExtraHeight));
  ui_.inspectorHUDPanel->setGeometry(frame);
  ui_.inspectorHUDTitleTextField->setText(item->title());
  toggleViews(container, nullptr, view);
}

void VLWindowController::closeInspectorHUDPanel() {
  if (!window_ || !ui_.inspectorHUDPanel->isVisible()) return;
  const QList<QWidget*> children = ui_.inspectorHUDContainerView->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  if (!children.isEmpty()) {
    // The last child is the view on top, the one the panel shows. It goes to the store so that the
    // accordion can take it up again; hiding the panel then collapses the sections through the
    // event filter.
    QWidget* last = children.last();
    last->hide();
    last->setParent(ui_.sectionStore);
  }
  ui_.inspectorHUDPanel->hide();
}

void VLWindowController::inspectorHUDPanelWillClose() {
  // Collapse every section without a selection notification.
  ui_.inspector2DContentView->setVisibleIndex(size_t(-1));
  ui_.inspector2DContentView->layoutCollectionWithAnimation(false);
}

// --- view switching -------------------------------------------------------------------------

void VLWindowController::toggleViews(QWidget* container, QWidget* source, QWidget* destination, bool resizeSubviews) {
  if (!container || !destination) return;
  // A running cross-fade ends here, without its notification.
  if (isAnimating_) {
    // Cleared before the animation is stopped, so that the finished handler, should it still run,
    // returns without moving views or posting its notification.
    isAnimating_ = false;
    if (d_->fade) {
      d_->fade->stop();
      delete d_->fade;
    }
    delete d_->fadePicture;
    // The outgoing view of the interrupted fade is still in its container. It goes to the store,
    // unless it is the very view to be shown now.
    if (QWidget* running = d_->fadeSource; running && running != destination) {
      running->hide();
      running->setParent(ui_.sectionStore);
    }
    d_->fadeSource = nullptr;
  }
  if (!source) {
    const QList<QWidget*> children = container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // A null source stands for whatever the container shows now, taken as the last child, which is
    // on top in the stacking order.
    if (!children.isEmpty()) source = children.last();
  }
  if (source && source != destination && source->parentWidget()) {
    source->hide();
    // The old view is parked and not deleted, since it will be shown again.
    source->setParent(ui_.sectionStore);
  }
  if (destination->parentWidget() != container) destination->setParent(container);
  if (resizeSubviews) destination->setGeometry(container->rect());
  // Needed even for a view that was visible before, because setParent() hides it.
  destination->show();
}

// The destination shows at once under a picture of the source, which fades
// out; the source leaves the container when the fade ends.
void VLWindowController::animateViews(QWidget* container, QWidget* source, QWidget* destination) {
  if (!container) return;
  if (!source) {
    const QList<QWidget*> children = container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (auto it = children.rbegin(); it != children.rend(); ++it)
      if (*it != d_->fadePicture) {
        // The topmost child is the current view. The picture of a running fade is a child too and
        // lies above it, so it is passed over.
        source = *it;
        break;
      }
  }
  const bool nothingToDo = !source || !destination || source == destination;
  if (nothingToDo && !isAnimating_) {
    // Nothing to fade from: the destination simply appears.
    if (destination && !source) toggleViews(container, nullptr, destination);
    return;
  }
  auto retire = [this](QWidget* view) {
    if (!view) return;
    view->hide();
    view->setParent(ui_.sectionStore);
  };
  if (d_->fade) {
    d_->fade->stop();
    delete d_->fade;
  }
  delete d_->fadePicture;
  if (isAnimating_) {
    // Cut short: the running fade ends at once and posts nothing.
    isAnimating_ = false;
    // The view the interrupted fade was leaving is retired unless it is wanted again. In a quick
    // change from A to B and back to A, A stays and B is retired by the next line, without a
    // second fade.
    if (QWidget* running = d_->fadeSource; running && running != destination) retire(running);
    if (source && source != destination && source->parentWidget()) retire(source);
    d_->fadeSource = nullptr;
    if (destination) {
      if (destination->parentWidget() != container) fill(container, destination);
      destination->show();
    }
    return;
  }
  isAnimating_ = true;
  d_->fadeSource = source;
  auto* picture = new QLabel(container);
  picture->setObjectName(QStringLiteral("crossFadePicture"));
  // Only this picture is faded, not the view, so the source needs no graphics effect and can be
  // hidden at once. It is taken while the source still has its place and size.
  picture->setPixmap(source->grab());
  picture->setGeometry(source->geometry());
  d_->fadePicture = picture;
  if (destination->parentWidget() != container) fill(container, destination);
  destination->show();
  source->hide();
  picture->show();
  // Above the destination, which was just put into the same container and would otherwise cover
  // the picture.
  picture->raise();
  auto* fade = new QPropertyAnimation(opacityOf(picture), "opacity", container);
  fade->setDuration(int(VLEnvironment::defaultAnimationDuration() * 1000));
  fade->setStartValue(1.0);
  fade->setEndValue(0.0);
  // The view may be deleted while the fade runs. The QPointer is null then, and retire() does
  // nothing with null.
  QPointer<QWidget> from = source;
  QObject::connect(fade, &QAbstractAnimation::finished, container, [this, from, retire] {
    // A fade that was cut short has cleared the flag already, and its views have been put away by
    // whoever cut it.
    if (!isAnimating_) return;
    isAnimating_ = false;
    d_->fadeSource = nullptr;
    delete d_->fadePicture;
    retire(from);
    vl::NotificationCenter::defaultCenter().postNotification(VLAnimationDidFinishNotification, this);
  });
  d_->fade = fade;
  fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// --- pop-up fade ---------------------------------------------------------------------------

void VLWindowController::fadeOutAndCloseWindow(QWidget* popUp) {
  if (!popUp) return;
  // The timer is a child of the pop-up and goes with it, so no tick can reach a deleted widget.
  auto* timer = new QTimer(popUp);
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, popUp, [popUp, timer] {
    if (!fadeOut(popUp)) timer->deleteLater();
  });
  timer->start();
}

bool VLWindowController::fadeOut(QWidget* popUp) {
  // Each tick takes 0.15 off: from full opacity six ticks leave about 0.1, and the seventh would
  // fall below 0 and hides the pop-up, after roughly 70 ms. The false answer stops the timer.
  const float alpha = float(popUp->windowOpacity()) - 0.15f;
  if (alpha > 0) {
    popUp->setWindowOpacity(alpha);
    return true;
  }
  popUp->hide();
  return false;
}

// --- gestures -------------------------------------------------------------------------------

void VLWindowController::beginGesture() { gestureState_ = 0; }

void VLWindowController::endGesture() {
  gestureState_ = 0;
  if (VLView* view = canvas()) {
    view->clearSnapGuidelines();
    view->update();
  }
}

void VLWindowController::magnify(double magnification) {
  // State 0 means that the gesture is still undecided and 2 that it is a zoom. The state returns
  // to 0 when a gesture begins or ends.
  if (gestureState_ != 0 && gestureState_ != 2) return;
  gestureState_ = 2;
  const double delta = magnification * 500;
  // The change is half the magnification: 0.1 moves the slider's position by 50 / 1000 = 0.05.
  zoom(zoomSliderPosition() + delta / 1000, false);
}

void VLWindowController::swipe(double deltaX) {
  if (deltaX < 0)
    selectNextLayer();
  else
    selectPreviousLayer();
}

// --- actions --------------------------------------------------------------------------

VLWindowController::CommandTable& VLWindowController::commandTable() {
  // One table serves all windows and is filled on the first use. It is built as a local and handed
  // to registerWindowCommands(), since calling commandTable() from inside this initialiser would
  // enter it again before it is finished.
  static CommandTable table = [] {
    CommandTable commands;
    registerWindowCommands(commands);
    return commands;
  }();
  return table;
}

void VLWindowController::registerCommand(const std::string& action, Command command) {
  // Registering an action again replaces the earlier command, for the windows already open too,
  // because the table is read at each call.
  commandTable()[action] = std::move(command);
}

bool VLWindowController::performAction(const std::string& action, int tag) {
  const CommandTable& table = commandTable();
  const auto found = table.find(action);
  // find() is used, not operator[], so that asking for an unknown action does not add an empty
  // entry. The answer is false for an action without a command, which lets a caller such as
  // selectAll() fall back on its own way.
  if (found == table.end() || !found->second.perform) return false;
  return found->second.perform(*this, tag);
}

VLWindowController::MenuItemState VLWindowController::validateAction(const std::string& action, int tag) const {
  const CommandTable& table = commandTable();
  const auto found = table.find(action);
  if (found == table.end() || !found->second.perform) return {false, {}};
  // A command without a validate function is enabled whenever it can be performed; an unknown
  // action is disabled.
  if (!found->second.validate) return {true, {}};
  return found->second.validate(*this, tag);
}
