#pragma once
// VLSharpWindow: the document window of the dark look (a main window, so
// it carries the menu bar): the content grey behind everything, a zoom that toggles between a remembered
// frame and the screen's available area, a frame kept below the top of the
// primary screen's available area, and optional self-drawn chrome (a frame
// view, head buttons, a full-screen button, the edited-state accessory and a
// view docked at the top right).
#include <QAbstractButton>
#include <QFlags>
#include <QMargins>
#include <QMainWindow>
#include <QPointer>
#include <QRect>

#include "Platform/Foundation/NotificationCenter.h"

class VLSharpHeadButton;
class VLSharpView;
namespace vl {
class Document;
}

class VLSharpWindow : public QMainWindow {
  Q_OBJECT

 public:
  enum StyleMaskBit { Titled = 1, Closable = 2, Miniaturizable = 4, Resizable = 8 };
  Q_DECLARE_FLAGS(StyleMask, StyleMaskBit)

  // What the edited-state accessory shows of a document.
  struct DocumentState {
    bool hasFileLocation = false;
    bool isViewingMode = false;
    QString editingState;  // e.g. "Edited"
  };

  explicit VLSharpWindow(StyleMask mask = StyleMask(Titled | Closable | Miniaturizable | Resizable),
                         QWidget* parent = nullptr);
  ~VLSharpWindow() override;

  // Positions (x from the left, y down from the top).
  static QPointF headButtonCenterByIndex(int index) { return {15.0 + 20 * index, 12.0}; }
  static QPointF fullScreenButtonCenterWithContentRect(const QRectF& content);
  // Frame of a docked view of the size in a window rectangle: at the top right, 1 point from the right edge.
  static QRectF tabbedViewFrame(QSizeF view, const QRectF& window);

  StyleMask styleMask() const { return myStyleMask_; }
  bool canMiniaturize() const { return myStyleMask_.testFlag(Miniaturizable); }
  bool canZoom() const { return myStyleMask_.testFlag(Resizable); }

  // Makes the self-drawn chrome: the frame view as content, the close,
  // minimize and zoom buttons and the full-screen button; the window then
  // draws its own frame.
  void installChrome();
  VLSharpView* lightContentView() const { return lightContentView_; }
  VLSharpHeadButton* headCloseButton() const { return headCloseButton_; }
  VLSharpHeadButton* headMinimizeButton() const { return headMinimizeButton_; }
  VLSharpHeadButton* headResizeButton() const { return headResizeButton_; }
  VLSharpHeadButton* headFullScreenButton() const { return headFullScreenButton_; }
  // With the frame view as content, the view's children move into the frame
  // view and the chrome is added back; otherwise the view becomes the
  // central widget (below the menu bar).
  void setContentView(QWidget* view);

  // Sets the frame (outer geometry without the window manager's decoration),
  // lowered when its top would lie above the primary screen's available top.
  void setFrame(const QRect& frame);
  QRect originalFrame() const { return originalFrame_; }
  bool isZoomed() const { return zoom_; }
  // Toggles between the last frame and the screen's available area, which
  // the zoomed window fills with its decoration (the window manager's frame
  // around the geometry) inside it.
  void zoom();
  void performMiniaturize();
  void performZoom() { zoom(); }

  void mouseOnHeadButtons(bool over);
  void setResizeble(bool resizable);
  void setFullScreenMode(bool fullScreen);

  void setStyleToTransformTabbedView(QWidget* view);
  // The docked view while it is shown, else none.
  QWidget* styleToTransformTabbedView() const;
  void setContainTabbedView(bool contain);
  bool containTabbedView() const { return bContainTabbedView_; }

  QAbstractButton* autosaveView() const { return autosaveView_; }
  void setAutosaveView(QAbstractButton* view);
  QSizeF autosaveViewPreferredSize() const;
  // The rectangle of the window title in the frame view (the title is not
  // painted; it places the accessory).
  QRectF titleRect() const;
  void placeAutosaveView();
  // The document's edited state changed.
  void documentChanged(const DocumentState& state);
  // Follows "VLDocumentChangedEditedState" of the document (none: stops):
  // a file location shows the accessory with "Edited" while the document
  // has unsaved changes.
  void observeDocument(const vl::Document* document);
  static DocumentState stateOfDocument(const vl::Document& document);

 protected:
  void changeEvent(QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void enableHeadButtons(bool active);
  // The decoration's width on each side, as far as it is known yet.
  QMargins decorationMargins() const;
  // Sets the frame that fills the screen's available area with the decoration.
  void fillAvailableArea();
  // Fills the available area anew when the decoration changed since the
  // zoomed frame was set (it is known only once the window is shown) and
  // the window kept the zoomed size.
  void refitZoomedFrame();

  StyleMask myStyleMask_;
  VLSharpView* lightContentView_ = nullptr;
  VLSharpHeadButton* headCloseButton_ = nullptr;
  VLSharpHeadButton* headMinimizeButton_ = nullptr;
  VLSharpHeadButton* headResizeButton_ = nullptr;
  VLSharpHeadButton* headFullScreenButton_ = nullptr;
  QPointer<QWidget> tabbedView_;
  QPointer<QAbstractButton> autosaveView_;
  QRect originalFrame_;
  bool zoom_ = false;
  QMargins zoomedMargins_;
  QSize zoomedSize_;
  bool bContainTabbedView_ = false;
  vl::NotificationObservation editedState_;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(VLSharpWindow::StyleMask)
