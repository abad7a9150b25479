#pragma once
// The interface "Document" built in code: buildDocumentWindow makes every
// view of the document window inside the main window and answers them as
// typed pointers (the outlets). The builder only makes and nests the views;
// VLWindowController places the columns, fills the inspector and connects
// the controls.
//
// Geometry (points): the tool strip runs along the top; below it the
// container (content panel kDocumentContentPanelWidth wide, then the canvas
// column) and, at the right, the inspector column kDocumentInspectorWidth
// wide. Toolbar buttons carry their tags in the property "tag".
#include <QRect>
#include <QSize>
#include <QString>
#include <vector>

class QLabel;
class QMainWindow;
class QScrollArea;
class QStackedWidget;
class QWidget;
class SwitcherMatrix;
class VLBackgroundView;
class VLComboView;
class VLSharpButton;
class VLSharpPanel;
class VLSlider;
class VLStereoSlider;
class VLView;

inline constexpr int kDocumentContentPanelWidth = 222;
inline constexpr int kDocumentInspectorWidth = 260;
inline constexpr int kDocumentToolbarHeight = 44;
inline constexpr QSize kDocumentWindowDefaultSize(1100, 720);
// Height kept free around the default size for a title bar and a desktop panel.
inline constexpr int kDocumentWindowDecorationRoom = 64;
// Toolbar tags.
inline constexpr int kToolbarAddLayerTag = 101;
inline constexpr int kToolbarDocumentSizeTag = 102;
inline constexpr int kToolbarExportTag = 103;
inline constexpr int kToolbarZoomOutTag = 121;
inline constexpr int kToolbarZoomInTag = 122;

struct VLDocumentWindowUI {
  QMainWindow* window = nullptr;
  QWidget* contentView = nullptr;  // the main window's central widget

  VLBackgroundView* toolbarView = nullptr;
  VLSharpButton* addLayerButton = nullptr;      // tag 101
  VLSharpButton* documentSizeButton = nullptr;  // tag 102
  VLSharpButton* exportButton = nullptr;        // tag 103
  QWidget* zoomView = nullptr;
  VLSharpButton* zoomOutButton = nullptr;  // tag 121
  VLSharpButton* zoomInButton = nullptr;   // tag 122
  VLSlider* zoomSlider = nullptr;
  VLSharpButton* shareServiceButton = nullptr;

  QWidget* containerSplitView = nullptr;
  QWidget* rightSplitView = nullptr;
  QWidget* glassOverlayView = nullptr;  // below editViewTabView in rightSplitView
  QStackedWidget* editViewTabView = nullptr;
  QScrollArea* canvasScrollView = nullptr;
  VLView* editView = nullptr;

  VLBackgroundView* leftPanelView = nullptr;
  VLBackgroundView* leftPanel2DView = nullptr;
  QWidget* contentToolboxContainerView = nullptr;
  SwitcherMatrix* contentSwitcher = nullptr;
  QStackedWidget* contentTabView = nullptr;  // pages named by the property "identifier"
  VLBackgroundView* layersView = nullptr;
  VLBackgroundView* layersControlsBottomContainerView = nullptr;

  VLBackgroundView* rightPanelView = nullptr;
  VLBackgroundView* rightPanel2DView = nullptr;
  VLBackgroundView* rightPanel3DView = nullptr;
  QWidget* inspectorRight3DContentView = nullptr;
  VLComboView* inspector2DContentView = nullptr;
  VLBackgroundView* emptySelectionView = nullptr;
  VLBackgroundView* materialCatalogBackgroundView = nullptr;

  // Section content hosts (filled by the inspectors).
  VLBackgroundView* textView = nullptr;
  VLBackgroundView* fillView = nullptr;
  VLBackgroundView* strokeView = nullptr;
  VLBackgroundView* glowView = nullptr;
  VLBackgroundView* maskView = nullptr;
  VLBackgroundView* miscView = nullptr;
  VLBackgroundView* advancedMaterialSettingsView = nullptr;
  VLBackgroundView* shadowsView = nullptr;
  VLBackgroundView* mask3DView = nullptr;
  VLBackgroundView* geometryView = nullptr;
  VLBackgroundView* settingsPermitView = nullptr;
  VLBackgroundView* settingsPermitView2D = nullptr;
  VLStereoSlider* shadowPositionSlider = nullptr;
  // Hidden holder of the section hosts while the accordion does not show them.
  QWidget* sectionStore = nullptr;

  VLSharpPanel* inspectorHUDPanel = nullptr;
  QWidget* inspectorHUDBody = nullptr;  // fills the panel: title over container
  QWidget* inspectorHUDContainerView = nullptr;
  QLabel* inspectorHUDTitleTextField = nullptr;

  // The toolbar's and zoom group's first subview with the tag, or null.
  QWidget* toolbarViewWithTag(int tag) const;
  // Every section host.
  std::vector<QWidget*> sectionViews() const;
};

// The window's frame at start-up on a screen with the available area: the
// default size centred in it, and whether the window starts zoomed to the
// whole area (the default size and the decoration room do not fit; zooming
// back gives the default frame).
struct VLDocumentWindowStartFrame {
  QRect frame;
  bool zoomed = false;
};
VLDocumentWindowStartFrame startupDocumentWindowFrame(const QRect& available);

// Builds the interface into the window (which must have no central widget yet).
VLDocumentWindowUI buildDocumentWindow(QMainWindow* window);
