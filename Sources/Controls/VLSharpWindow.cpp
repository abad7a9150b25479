/*
 * A main window that can trade the platform's frame for a self-drawn one. installChrome() makes
 * that switch by adding a VLSharpView with the head buttons; before it, content goes to
 * QMainWindow and the button methods find null pointers and do nothing. The window also zooms to
 * the screen's available area, docks a tabbed view at the top right, and keeps a label beside the
 * title that follows the observed document's edited state. Geometry is refreshed from the resize,
 * move and show events.
 */
#include "Controls/VLSharpWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include "Controls/VLSharpHeadButton.h"
#include "Controls/VLSharpView.h"
#include "Controls/VLSkin.h"
#include "Platform/AppKit/Core/Document.h"
#include "Platform/Foundation/Bundle.h"
#include "VLNotifications.h"

namespace {
const QString kDash = QStringLiteral(" \u2014 ");
}

VLSharpWindow::VLSharpWindow(StyleMask mask, QWidget* parent) : QMainWindow(parent, Qt::Window), myStyleMask_(mask) {
  // Painted, not set in the palette: the menu bar and the views keep theirs.
  setAttribute(Qt::WA_OpaquePaintEvent);
  originalFrame_ = geometry();
}

VLSharpWindow::~VLSharpWindow() = default;

QPointF VLSharpWindow::fullScreenButtonCenterWithContentRect(const QRectF& content) {
  const QSizeF l = VLSharpHeadButtonCell::largeButtonSize();
  // The centre is counted from the right edge: for content 800 wide and a button of 20 x 16 it is
  // (769, 11).
  return {content.width() - 18 - l.width() / 2 - 3, l.height() / 2 + 3};
}

QRectF VLSharpWindow::tabbedViewFrame(QSizeF view, const QRectF& window) {
  // One point stays free at the right: a view 200 wide in a window of 800 starts at x 599.
  return {window.width() - view.width() - 1, 0, view.width(), view.height()};
}

void VLSharpWindow::installChrome() {
  // The view doubles as the mark that the frame is installed, so a second call adds no second set
  // of buttons.
  if (lightContentView_) return;
  // Changing a window flag hides a window that is already shown, so this belongs before show().
  setWindowFlag(Qt::FramelessWindowHint);
  // The constructor promised opaque painting; that no longer holds once the view leaves corners
  // transparent.
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  setAttribute(Qt::WA_TranslucentBackground);
  lightContentView_ = new VLSharpView(this);
  lightContentView_->setGeometry(rect());
  lightContentView_->show();
  const int types[] = {VLSharpHeadButtonCell::Close, VLSharpHeadButtonCell::Minimize, VLSharpHeadButtonCell::Zoom};
  VLSharpHeadButton** buttons[] = {&headCloseButton_, &headMinimizeButton_, &headResizeButton_};
  for (int i = 0; i < 3; ++i) {
    *buttons[i] = VLSharpHeadButton::withCentralPoint(headButtonCenterByIndex(i), lightContentView_);
    (*buttons[i])->setButtonType(types[i]);
  }
  connect(headCloseButton_, &QAbstractButton::clicked, this, &QWidget::close);
  connect(headMinimizeButton_, &QAbstractButton::clicked, this, &VLSharpWindow::performMiniaturize);
  connect(headResizeButton_, &QAbstractButton::clicked, this, &VLSharpWindow::performZoom);
  headFullScreenButton_ = VLSharpHeadButton::largeButtonWithCentralPoint(
      fullScreenButtonCenterWithContentRect(QRectF(rect())), lightContentView_);
  headFullScreenButton_->setButtonType(VLSharpHeadButtonCell::FullScreen);
  connect(headFullScreenButton_, &QAbstractButton::clicked, this,
          [this] { isFullScreen() ? showNormal() : showFullScreen(); });
  // Sets the starting state; changeEvent() follows later activation changes.
  enableHeadButtons(isActiveWindow());
  lightContentView_->changeTrackingRect();
}

void VLSharpWindow::setContentView(QWidget* view) {
  if (!lightContentView_) {
    if (view != centralWidget()) setCentralWidget(view);
    return;
  }
  // The view's children move over and the view itself is deleted, so the caller must not use it
  // afterwards. The buttons and the two extra views are kept and raised.
  lightContentView_->takeSubviewsOf(view, {headCloseButton_, headMinimizeButton_, headResizeButton_,
                                           headFullScreenButton_, autosaveView_.data(), tabbedView_.data()});
}

void VLSharpWindow::setFrame(const QRect& frame) {
  setGeometry(VLSharpView::frameBelowScreenTop(frame));
  if (lightContentView_) lightContentView_->changeTrackingRect();
}

void VLSharpWindow::zoom() {
  // The second call restores the frame saved by the first. The saved frame is taken only when
  // zooming in, so refitting a zoomed window does not overwrite it.
  if (zoom_) {
    setFrame(originalFrame_);
    zoom_ = false;
    return;
  }
  originalFrame_ = geometry();
  zoom_ = true;
  fillAvailableArea();
}

void VLSharpWindow::fillAvailableArea() {
  // Recorded before setFrame(), because the move event it causes calls refitZoomedFrame(), which
  // would otherwise see changed margins and start again.
  zoomedMargins_ = decorationMargins();
  if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
    setFrame(s->availableGeometry() - zoomedMargins_);
  // Read back rather than computed, since the window's size limits may have changed what was asked
  // for.
  zoomedSize_ = size();
}

QMargins VLSharpWindow::decorationMargins() const {
  const QWindow* handle = windowHandle();
  // Before the native window exists, or without a platform frame, there is nothing to subtract.
  return handle && !windowFlags().testFlag(Qt::FramelessWindowHint) ? handle->frameMargins() : QMargins();
}

void VLSharpWindow::refitZoomedFrame() {
  // A window given another size since it zoomed keeps it.
  if (zoom_ && size() == zoomedSize_ && decorationMargins() != zoomedMargins_) fillAvailableArea();
}

void VLSharpWindow::performMiniaturize() {
  if (canMiniaturize()) showMinimized();
}

void VLSharpWindow::mouseOnHeadButtons(bool over) {
  for (VLSharpHeadButton* b : {headCloseButton_, headMinimizeButton_, headResizeButton_})
    if (b) b->setMOver(over);
}

void VLSharpWindow::setResizeble(bool resizable) {
  if (lightContentView_) lightContentView_->setResizeble(resizable);
}

void VLSharpWindow::setFullScreenMode(bool fullScreen) {
  // Changes only the chrome, not the window's state: the buttons are hidden and the resize corner
  // is turned off.
  for (VLSharpHeadButton* b : {headCloseButton_, headMinimizeButton_, headResizeButton_, headFullScreenButton_})
    if (b) b->setVisible(!fullScreen);
  setResizeble(!fullScreen);
}

void VLSharpWindow::setStyleToTransformTabbedView(QWidget* view) {
  tabbedView_ = view;
  // The view is only remembered here; setContainTabbedView() puts it into the window.
  if (view && !bContainTabbedView_) view->hide();
}

QWidget* VLSharpWindow::styleToTransformTabbedView() const { return bContainTabbedView_ ? tabbedView_.data() : nullptr; }

void VLSharpWindow::setContainTabbedView(bool contain) {
  if (contain == bContainTabbedView_) return;
  bContainTabbedView_ = contain;
  if (!tabbedView_) return;
  if (contain) {
    QWidget* host = lightContentView_ ? static_cast<QWidget*>(lightContentView_) : this;
    tabbedView_->setParent(host);
    tabbedView_->setGeometry(tabbedViewFrame(QSizeF(tabbedView_->size()), QRectF(rect())).toRect());
    tabbedView_->show();
    tabbedView_->raise();
  } else {
    tabbedView_->hide();
    // Without a parent the view is no longer deleted along with the window.
    tabbedView_->setParent(nullptr);
  }
}

void VLSharpWindow::setAutosaveView(QAbstractButton* view) {
  autosaveView_ = view;
  if (view && lightContentView_) view->setParent(lightContentView_);
  placeAutosaveView();
}

QSizeF VLSharpWindow::autosaveViewPreferredSize() const {
  // isHidden() rather than isVisible(), which is also false for a label whose window is not shown
  // yet. A hidden label takes no room beside the title.
  if (!autosaveView_ || autosaveView_->isHidden()) return {0, 0};
  const QFontMetricsF fm(VLSkin::font(13));
  const QString title = autosaveView_->text();
  double w = fm.horizontalAdvance(title);
  if (!title.isEmpty()) w += fm.horizontalAdvance(kDash);
  return {w + 12, fm.height()};
}

QRectF VLSharpWindow::titleRect() const {
  const QFontMetricsF fm(VLSkin::font(13));
  const double available = width() - 72;
  // A title too long for the space is held to it. In a window 672 wide, 600 are available: a title
  // of 200 starts at 236, and with a label of 100 at 186, so the pair is centred together.
  const double tw = std::min(available, fm.horizontalAdvance(windowTitle()));
  double x = 36 + (available - tw) / 2;  // the title is centred in (width - 72, 16)
  if (autosaveView_) x -= autosaveViewPreferredSize().width() / 2;
  return {x, 3, tw + 1, 16};
}

void VLSharpWindow::placeAutosaveView() {
  if (!autosaveView_) return;
  const QRectF title = titleRect();
  const QSizeF size = autosaveViewPreferredSize();
  autosaveView_->setGeometry(QRectF(title.right(), title.top() + 1, size.width(), title.height()).toRect());
}

void VLSharpWindow::documentChanged(const DocumentState& state) {
  if (headCloseButton_) headCloseButton_->update();
  if (!autosaveView_) return;
  if (!state.hasFileLocation) {
    autosaveView_->hide();
  } else {
    autosaveView_->show();
    const QString title = state.isViewingMode
                              ? QString::fromStdString(vl::Bundle::mainBundle().localizedString("Locked"))
                              : state.editingState;
    autosaveView_->setText(title.isEmpty() ? QString() : kDash + title);
  }
  // Must follow the changes above, as the label's size and the title's position depend on its text
  // and on whether it is hidden.
  placeAutosaveView();
  update();
}

VLSharpWindow::DocumentState VLSharpWindow::stateOfDocument(const vl::Document& document) {
  DocumentState state;
  state.hasFileLocation = !document.filePath().empty();
  if (document.isDocumentEdited())
    state.editingState = QString::fromStdString(vl::Bundle::mainBundle().localizedString("Edited"));
  return state;
}

void VLSharpWindow::observeDocument(const vl::Document* document) {
  // The earlier observation ends first, even for a null document; in that case the label keeps its
  // last state.
  editedState_.reset();
  if (!document) return;
  editedState_ = vl::NotificationCenter::defaultCenter().addObserver(
      VLDocumentChangedEditedStateNotification, document,
      [this, document](const vl::Notification&) { documentChanged(stateOfDocument(*document)); });
  // Notifications tell only of later changes, so the present state is shown at once.
  documentChanged(stateOfDocument(*document));
}

void VLSharpWindow::enableHeadButtons(bool active) {
  // These three need both an active window and their bit in the style mask; the full-screen button
  // needs only the active window.
  if (headMinimizeButton_) headMinimizeButton_->setEnabled(active && myStyleMask_.testFlag(Miniaturizable));
  if (headResizeButton_) headResizeButton_->setEnabled(active && myStyleMask_.testFlag(Resizable));
  if (headCloseButton_) headCloseButton_->setEnabled(active && myStyleMask_.testFlag(Closable));
  if (headFullScreenButton_) headFullScreenButton_->setEnabled(active);
}

void VLSharpWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::ActivationChange) enableHeadButtons(isActiveWindow());
}

void VLSharpWindow::paintEvent(QPaintEvent* event) {
  // With the chrome installed the view paints everything; a fill here would show through its
  // transparent corners.
  if (lightContentView_) return;
  QPainter painter(this);
  painter.fillRect(event->rect(), VLSkin::sharpContentViewColor());
}

void VLSharpWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  refitZoomedFrame();
}

void VLSharpWindow::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  // A window manager decorates the window after it showed, moving it.
  refitZoomedFrame();
}

void VLSharpWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // A changed size reaches the view's own resizeEvent(), which rebuilds the hover rectangles and
  // places the label again.
  if (lightContentView_) lightContentView_->setGeometry(rect());
  if (headFullScreenButton_) {
    const QSizeF l = VLSharpHeadButtonCell::largeButtonSize();
    // move() takes the top left corner, so half the button's size is taken off its centre. Only
    // this button hangs on the right edge; the other three keep their places.
    headFullScreenButton_->move(
        (fullScreenButtonCenterWithContentRect(QRectF(rect())) - QPointF(l.width() / 2, l.height() / 2)).toPoint());
  }
  if (tabbedView_ && bContainTabbedView_)
    tabbedView_->setGeometry(tabbedViewFrame(QSizeF(tabbedView_->size()), QRectF(rect())).toRect());
}
