/*
 * Builds the fixed-geometry controls of the style inspector's fill section and the gradient
 * presets pop-over, and holds the rules that map stored fill, gradient and placement numbers to
 * tags, pages and enabled states. The two builders only create and place widgets and hand them
 * back in plain structs of pointers; apart from the pop-over's Escape shortcut they connect no
 * signals and load no style values. Pages of the tab views are found by their "identifier"
 * property and pop-up items by their tag, never by index or localized title. The rules work on
 * numbers and strings alone, while the view helpers at the end serve the builders and whoever
 * drives the finished views.
 */
#include "Window/VLStyleInspectorFill.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "Browsers/VLImageBrowserView.h"
#include "Controls/QEFBorderlessWindow.h"
#include "Controls/VLBackgroundView.h"
#include "Controls/VLCircularSlider.h"
#include "Controls/VLColorWell.h"
#include "Controls/VLFillRadioMode.h"
#include "Controls/VLGradientControl.h"
#include "Controls/VLPopUpButton.h"
#include "Controls/VLRadioMatrix.h"
#include "Controls/VLSharpButton.h"
#include "Controls/VLSharpRadioButtonCell.h"
#include "Controls/VLSkin.h"
#include "Controls/VLSlider.h"
#include "Controls/VLStereoSlider.h"
#include "Platform/Foundation/Bundle.h"

namespace {

using VLStyleInspectorViews::caption;
using VLStyleInspectorViews::localized;
using VLStyleInspectorViews::named;

// The pages start without a parent; addWidget hands them to the stack, which then deletes them.
// The identifier is stored as a property because pageWithIdentifier compares exactly that, so the
// order of the list only decides the index, and the first page is the one shown at the start.
QStackedWidget* tabView(QWidget* parent, const char* name, QRect frame, std::initializer_list<const char*> pages) {
  auto* tabs = named(new QStackedWidget(parent), name, QString::fromLatin1(name), frame);
  for (const char* identifier : pages) {
    auto* page = new QWidget();
    page->setObjectName(QString::fromLatin1(identifier));
    page->setProperty("identifier", QString::fromLatin1(identifier));
    tabs->addWidget(page);
  }
  return tabs;
}

// Holds whole numbers only, since no decimals are allowed. With keyboard tracking off,
// valueChanged comes when the entry is finished (Enter or loss of focus), not for each typed
// digit: typing 150 reports 150 once, without passing through 15.
QDoubleSpinBox* numberField(QWidget* parent, const char* name, const QString& accessible, QRect frame, double minimum,
                            double maximum, const QString& suffix) {
  auto* field = named(new QDoubleSpinBox(parent), name, accessible, frame);
  field->setRange(minimum, maximum);
  field->setDecimals(0);
  field->setSuffix(suffix);
  field->setButtonSymbols(QAbstractSpinBox::NoButtons);
  field->setKeyboardTracking(false);
  return field;
}

}  // namespace

// The host must not be null, as it is resized at the end. Every widget made here hangs below it
// through its Qt parent, so the returned pointers are good only as long as the host lives. Frames
// are relative to the direct parent, which for most controls is a tab page and not the host.
VLStyleInspectorFillUI buildStyleInspectorFill(QWidget* host) {
  using namespace VLStyleFillRules;
  VLStyleInspectorFillUI ui;
  ui.host = host;
  constexpr int kWidth = 260;

  ui.fillTypeButtonsMatrix = new VLFillRadioMode(host);
  named(ui.fillTypeButtonsMatrix, "fillTypeButtonsMatrix", localized("Fill Type"), QRect(31, 8, 198, 25));

  // The list must hold each identifier looked up below. A missing one would make
  // pageWithIdentifier return null, and the controls meant for that page would then be created
  // without a parent.
  ui.fillTabView = tabView(host, "fillTabView", QRect(0, 40, kWidth, 400), {PageGradient, PageTexture, PageShading});

  // "Gradient".
  QWidget* gradient = VLStyleInspectorViews::pageWithIdentifier(ui.fillTabView, PageGradient);
  // Two cells of 90 by 20 fill the 180 by 20 frame set below; a change to the cell size or the
  // number of cells needs a matching frame.
  ui.plainOrGradientFillMatrix = new VLRadioMatrix({{"Color", 0, {}, {}}, {"Gradient", 1, {}, {}}}, QSize(90, 20),
                                                   [] { return new VLSharpRadioButtonCell; }, true, gradient);
  named(ui.plainOrGradientFillMatrix, "plainOrGradientFillMatrix", localized("Color or Gradient"),
        QRect(40, 0, 180, 20));
  ui.fillColorWell = named(new VLColorWell(gradient), "fillColorWell", localized("Fill Color"), QRect(12, 30, 44, 25));
  ui.fillColorWell->awakeFromInterface();
  ui.gradientPopUp = named(new VLPopUpButton(gradient), "gradientPopUp", localized("Gradient Type"),
                           QRect(66, 62, 186, VLPopUpButton::kHeight));
  ui.gradientPresetsButton =
      named(new VLSharpButton(localized("Presets"), gradient), "gradientPresetsButton", localized("Gradient Presets"),
            QRect(172, 30, 80, VLPopUpButton::kHeight));
  ui.gradientPresetsButton->setToolTip(localized("Gradient Presets"));
  ui.gradientControl =
      named(new VLGradientControl(gradient), "gradientControl", localized("Gradient"), QRect(10, 62, 48, 200));
  // The three pages share one spot beside the gradient control, and gradientPageForType names the
  // page that fits a gradient type. The stack ends at 94 + 160 = 254, which leaves 8 pixels above
  // the blend mode pop-up at 262.
  ui.gradientTabView = tabView(gradient, "gradientTabView", QRect(66, 94, 186, 160), {PageEmpty, PageAngle, PagePosition});
  QWidget* anglePage = VLStyleInspectorViews::pageWithIdentifier(ui.gradientTabView, PageAngle);
  ui.gradientAngleSlider = named(new VLCircularSlider(anglePage), "gradientAngleSlider", localized("Gradient Angle"),
                                 QRect(53, 20, 80, 80));
  ui.gradientAngleLabel = caption(anglePage, "Angle", QRect(0, 106, 186, 16));
  ui.gradientAngleLabel->setObjectName(QStringLiteral("gradientAngleLabel"));
  ui.gradientAngleLabel->setAlignment(Qt::AlignHCenter);
  QWidget* positionPage = VLStyleInspectorViews::pageWithIdentifier(ui.gradientTabView, PagePosition);
  ui.gradientCenterSlider = named(new VLStereoSlider(positionPage), "gradientCenterSlider",
                                  localized("Gradient Center"), QRect(43, 10, 100, 100));
  caption(positionPage, "Center", QRect(0, 116, 186, 16))->setAlignment(Qt::AlignHCenter);
  ui.gradientCompositeMode = named(new VLPopUpButton(gradient), "gradientCompositeMode",
                                   localized("Gradient Blend Mode"), QRect(66, 262, 186, VLPopUpButton::kHeight));

  // "Texture": the browser's place, then the placement controls.
  QWidget* texture = VLStyleInspectorViews::pageWithIdentifier(ui.fillTabView, PageTexture);
  ui.textureBrowserContainerView =
      named(new QWidget(texture), "textureBrowserContainerView", localized("Textures"), QRect(0, 0, kWidth, 240));
  // The container stays empty here. Its layout has no margins, so a view added to it later fills
  // the whole 260 by 240 area and follows its size.
  ui.textureBrowserContainerView->setLayout(new QVBoxLayout);
  ui.textureBrowserContainerView->layout()->setContentsMargins(0, 0, 0, 0);
  ui.textureControlsTabView =
      tabView(texture, "textureControlsTabView", QRect(0, 244, kWidth, 156), {PageTextureControls, PageSmartTexture});
  QWidget* controls = VLStyleInspectorViews::pageWithIdentifier(ui.textureControlsTabView, PageTextureControls);
  ui.textureFitPositionPopUpButton = named(new VLPopUpButton(controls), "textureFitPositionPopUpButton",
                                           localized("Texture Placement"), QRect(12, 0, 130, VLPopUpButton::kHeight));
  const std::pair<const char*, int> placements[] = {{"Fit", 1}, {"Fill", 2}, {"Stretch", 3}, {"Tile", 4}};
  // The tags are the stored placement types themselves, the same 1 to 4 that
  // texturePlacementForTag lets through and placementControls tells apart. Renumbering them here
  // would break both.
  for (const auto& [title, tag] : placements) vl::setTag(ui.textureFitPositionPopUpButton->addItemWithTitle(localized(title)), tag);
  ui.textureKeyColorWell =
      named(new VLColorWell(controls), "textureKeyColorWell", localized("Texture Color"), QRect(152, 0, 44, 25));
  ui.textureKeyColorWell->awakeFromInterface();
  ui.textureKeyColorResetButton = named(new VLSharpButton(localized("Reset"), controls), "textureKeyColorResetButton",
                                        localized("Reset Texture Color"), QRect(200, 0, 52, VLPopUpButton::kHeight));
  ui.textureKeyColorResetButton->setToolTip(localized("Reset Texture Color"));
  caption(controls, "Scale", QRect(12, 34, 60, 16));
  ui.scaleTextureSlider =
      named(new VLSlider(controls), "scaleTextureSlider", localized("Texture Scale"), QRect(12, 52, 170, 21));
  // Same range as the text field beside it. Nothing here ties the two together, so both ranges
  // have to be changed together or one control could show a value the other clamps.
  ui.scaleTextureSlider->setRange(10, 400);
  ui.scaleTextureTextField =
      numberField(controls, "scaleTextureTextField", localized("Texture Scale"), QRect(190, 52, 62, 21), 10, 400, "%");
  ui.textureAngleSlider =
      named(new VLCircularSlider(controls), "textureAngleSlider", localized("Texture Angle"), QRect(12, 82, 64, 64));
  // Accepts two full turns in either direction, so an angle such as 450 can be typed without being
  // cut to 360.
  ui.textureAngleTextField = numberField(controls, "textureAngleTextField", localized("Texture Angle"),
                                         QRect(84, 104, 56, 21), -720, 720, QString::fromUtf8("\u00B0"));
  ui.textureSlider =
      named(new VLStereoSlider(controls), "textureSlider", localized("Texture Offset"), QRect(188, 82, 64, 64));
  QWidget* smart = VLStyleInspectorViews::pageWithIdentifier(ui.textureControlsTabView, PageSmartTexture);
  caption(smart, "Smart Texture", QRect(12, 0, 240, 16));

  // "Shading": the picker's place and its two modes.
  QWidget* shading = VLStyleInspectorViews::pageWithIdentifier(ui.fillTabView, PageShading);
  ui.shaderContainerView =
      named(new QWidget(shading), "shaderContainerView", localized("Shading"), QRect(0, 0, kWidth, 360));
  ui.shaderContainerView->setLayout(new QVBoxLayout);
  ui.shaderContainerView->layout()->setContentsMargins(0, 0, 0, 0);
  ui.pModeButton = named(new VLSharpButton(localized("Colors"), shading), "pModeButton", localized("Shading Colors"),
                         QRect(12, 368, 112, VLPopUpButton::kHeight));
  ui.textureModeButton = named(new VLSharpButton(localized("Texture"), shading), "textureModeButton",
                               localized("Shading Texture"), QRect(136, 368, 112, VLPopUpButton::kHeight));

  // The tab view starts at 40 and is 400 high, so 444 leaves 4 pixels below it. The minimum height
  // keeps a surrounding layout from squeezing the fixed frames out of view.
  host->setMinimumHeight(444);
  host->resize(kWidth, 444);
  return ui;
}

// The window is made without a parent, so no other widget deletes it; its owner is whoever
// receives the struct. Everything inside it is its child and goes with it.
VLGradientPresetsUI buildGradientPresetsPopover() {
  VLGradientPresetsUI ui;
  ui.gradientBrowserPopover = new QEFBorderlessWindow();
  ui.gradientBrowserPopover->setObjectName(QStringLiteral("gradientBrowserPopover"));
  ui.gradientBrowserPopover->setAccessibleName(localized("Gradient Presets"));
  // Closing only hides the window, so the pointers in the struct stay valid and the same pop-over
  // can be shown again.
  ui.gradientBrowserPopover->setAttribute(Qt::WA_DeleteOnClose, false);
  ui.gradientBrowserPopover->setClosesWhenInactive(true);
  auto* frame = new QVBoxLayout(ui.gradientBrowserPopover);
  frame->setContentsMargins(0, 0, 0, 0);
  ui.gradientBrowserContainerView = new VLBackgroundView(ui.gradientBrowserPopover);
  ui.gradientBrowserContainerView->setObjectName(QStringLiteral("gradientBrowserContainerView"));
  ui.gradientBrowserContainerView->setBackgroundColor(VLSkin::sharpContentViewColor());
  frame->addWidget(ui.gradientBrowserContainerView);
  auto* column = new QVBoxLayout(ui.gradientBrowserContainerView);
  column->setContentsMargins(6, 6, 6, 6);
  ui.gradientImageBrowserRepresentationButton = new VLSharpButton(localized("Large"), ui.gradientBrowserContainerView);
  ui.gradientImageBrowserRepresentationButton->setObjectName(QStringLiteral("gradientImageBrowserRepresentationButton"));
  ui.gradientImageBrowserRepresentationButton->setAccessibleName(localized("Large Thumbnails"));
  ui.gradientImageBrowserRepresentationButton->setCheckable(true);
  ui.gradientImageBrowserRepresentationButton->setProperty("tag", 0);
  column->addWidget(ui.gradientImageBrowserRepresentationButton, 0, Qt::AlignRight);
  ui.gradientBrowserContentView = new VLBackgroundView(ui.gradientBrowserContainerView);
  ui.gradientBrowserContentView->setObjectName(QStringLiteral("gradientBrowserContentView"));
  ui.gradientBrowserContentView->setBackgroundColor(VLSkin::sharpBackgroundViewColor());
  // The stretch factor of 1 gives the browser area all the height the button row leaves over.
  column->addWidget(ui.gradientBrowserContentView, 1);
  auto* content = new QVBoxLayout(ui.gradientBrowserContentView);
  content->setContentsMargins(0, 0, 0, 0);
  ui.gradientImageBrowser = new VLImageBrowserView(ui.gradientBrowserContentView);
  ui.gradientImageBrowser->setObjectName(QStringLiteral("gradientImageBrowser"));
  ui.gradientImageBrowser->setAccessibleName(localized("Gradient Presets"));
  ui.gradientImageBrowser->setIdentifier(QStringLiteral("GradientBrowser"));
  content->addWidget(ui.gradientImageBrowser);
  ui.gradientBrowserPopover->resize(300, 420);
  // Escape closes the pop-over.
  QEFBorderlessWindow* popover = ui.gradientBrowserPopover;
  // The shortcut belongs to the pop-over and, with the window context, fires only while that
  // window is active, so Escape elsewhere is untouched.
  auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), popover);
  close->setContext(Qt::WindowShortcut);
  QObject::connect(close, &QShortcut::activated, popover, [popover] { popover->close(); });
  return ui;
}

// ---- rules ---------------------------------------------------------------------------------

namespace VLStyleFillRules {

// Types 0 and 3 share one radio button, so the tag alone cannot be turned back into the type. An
// unknown type gives no tag, which leaves the choice of what to show to the caller.
std::optional<int> fillTypeRadioTag(int32_t fillType) {
  switch (fillType) {
    case 1: return kTextureTag;
    case 2: return kShadingTag;
    case 0:
    case 3: return kColorOrGradientTag;
    default: return std::nullopt;
  }
}

// Several stored types fall together on one pop-up item: 2 and 3 both give 7, and 9 gives 1, while
// 1, 7 and 8 are their own tags. Type 0 and unknown numbers have no item.
std::optional<int> gradientPopUpTag(int32_t gradientType) {
  switch (gradientType) {
    case 2:
    case 3: return 7;
    case 9: return 1;
    case 1:
    case 7:
    case 8: return gradientType;
    default: return std::nullopt;
  }
}

// Takes the stored gradient type, not the pop-up tag. Anything but 0 and 1, unknown numbers
// included, gets the position page.
const char* gradientPageForType(int32_t gradientType) {
  if (gradientType == 0) return PageEmpty;
  if (gradientType == 1) return PageAngle;
  return PagePosition;
}

// Anything outside 1 to 4 becomes 4 (Tile). That covers the -1 selectedItemTag answers when
// nothing is selected.
int32_t texturePlacementForTag(int tag) { return tag >= 1 && tag <= 4 ? tag : 4; }

// Fields not set in a branch keep the struct's defaults. For a texture fill, type 4 turns on all
// four fields, and type 1 does the same except for the angle. Without a texture fill, types 1 and
// 4 set only change.
PlacementControls placementControls(int32_t placementType, bool textureFill) {
  PlacementControls c;
  if (placementType == 2 || placementType == 3) {
    c.change = true;
  } else if (placementType == 1 || placementType == 4) {
    c.change = true;
    c.enabled = textureFill;
    c.angleEnabled = textureFill && placementType == 4;
    c.showsPhase = textureFill;
  } else {
    // Reached only for a type outside 1 to 4.
    c.change = !textureFill;
  }
  return c;
}

// A plain comparison of characters, so the folder must come without a trailing slash: with "/t",
// "/t/Wood/a.jpg" gives "Wood/a.jpg", while "/t2/a.jpg" gives nothing because the character after
// the prefix is no slash.
std::optional<std::string> textureReferenceInFolder(const std::string& path, const std::string& texturesFolder) {
  // Demands at least one character after the separator, so "/t/" in "/t" gives nothing rather than
  // an empty reference. It also keeps the index used in the next test inside the path.
  if (texturesFolder.empty() || path.size() <= texturesFolder.size() + 1) return std::nullopt;
  if (path.compare(0, texturesFolder.size(), texturesFolder) != 0 || path[texturesFolder.size()] != '/')
    return std::nullopt;
  return path.substr(texturesFolder.size() + 1);
}

}  // namespace VLStyleFillRules

// ---- view helpers --------------------------------------------------------------------------

namespace VLStyleInspectorViews {

// The text is looked up at the time of the call and read as UTF-8; a widget keeps the string it
// was built with.
QString localized(const char* key) { return QString::fromStdString(vl::Bundle::mainBundle().localizedString(key)); }

// The title serves as the accessible name; no label is drawn for it here.
VLBackgroundView* panelGroup(QWidget* parent, const char* name, const char* titleKey, QRect frame) {
  auto* view = named(new VLBackgroundView(parent), name, localized(titleKey), frame);
  view->setBackgroundColor(VLSkin::contentPanelBackgroundColor());
  return view;
}

QLabel* caption(QWidget* parent, const char* key, QRect frame) {
  auto* label = new QLabel(localized(key), parent);
  label->setGeometry(frame);
  label->setFont(VLSkin::font(10));
  // Works on a copy of the palette and sets it back, so only the text colour changes and the other
  // roles stay as they were.
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, VLSkin::sharpTextColor());
  label->setPalette(palette);
  return label;
}

// The first match wins, so identifiers should be unique within one stack. A page without the
// property reads as an empty string and would match an empty identifier.
QWidget* pageWithIdentifier(QStackedWidget* tabs, const QString& identifier) {
  if (!tabs) return nullptr;
  for (int i = 0; i < tabs->count(); ++i)
    if (tabs->widget(i)->property("identifier").toString() == identifier) return tabs->widget(i);
  return nullptr;
}

// When the page is missing, the current one stays shown and the caller learns of it through false.
bool selectPageWithIdentifier(QStackedWidget* tabs, const QString& identifier) {
  QWidget* page = pageWithIdentifier(tabs, identifier);
  if (!page) return false;
  tabs->setCurrentWidget(page);
  return true;
}

// Empty for a null stack, a stack without pages, or a page that carries no identifier.
QString currentPageIdentifier(const QStackedWidget* tabs) {
  const QWidget* page = tabs ? tabs->currentWidget() : nullptr;
  return page ? page->property("identifier").toString() : QString();
}

// Separators are passed over so that one can never become the selection, whatever its tag. With
// duplicate tags the first item wins, and without a match the selection stays as it was.
bool selectItemWithTag(vl::PopUpButton* popUp, int tag) {
  if (!popUp) return false;
  for (QAction* item : popUp->itemArray())
    if (!item->isSeparator() && vl::tagOf(item) == tag) {
      popUp->selectItem(item);
      return true;
    }
  return false;
}

// Answers -1 both for a null pop-up and for no selection, so -1 should not be used as an item's
// own tag.
int selectedItemTag(const vl::PopUpButton* popUp) {
  const QAction* item = popUp ? popUp->selectedItem() : nullptr;
  return item ? vl::tagOf(item) : -1;
}

}  // namespace VLStyleInspectorViews
