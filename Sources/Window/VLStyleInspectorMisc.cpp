/*
 * Lays out the controls for blend modes, rotation, flips, opacity, warp and smart-shape parameters
 * at fixed positions, and turns lists of filter names into pop-up menus. The builder creates and
 * names the views and hands back pointers to them; it connects no signals. Menus take a separate
 * path: a rule function turns the names into BlendModeItem records without touching a widget, and
 * fillBlendModeMenu then makes pop-up items from the records. The tag carried through both steps
 * is the index in the names array, so an item still leads to its filter where a name was skipped.
 */
#include "Window/VLStyleInspectorMisc.h"

#include <QDoubleSpinBox>
#include <QAction>
#include <QLabel>

#include "Controls/VLBackgroundView.h"
#include "Controls/VLCircularSlider.h"
#include "Controls/VLPopUpButton.h"
#include "Controls/VLSharpButton.h"
#include "Controls/VLSharpImageView.h"
#include "Controls/VLSkin.h"
#include "Controls/VLTextField.h"
#include "Platform/AppKit/PopUpButton.h"
#include "Window/VLStyleInspectorFill.h"

namespace {

using VLStyleInspectorViews::caption;
using VLStyleInspectorViews::localized;
using VLStyleInspectorViews::named;

// The name serves as object name and as accessible name, so the accessible name of these groups is
// not localized.
VLBackgroundView* container(QWidget* parent, const char* name, QRect frame) {
  auto* view = named(new VLBackgroundView(parent), name, QString::fromLatin1(name), frame);
  view->setBackgroundColor(VLSkin::contentPanelBackgroundColor());
  return view;
}

QDoubleSpinBox* parameterField(QWidget* parent, const char* name, const QString& accessible, QRect frame) {
  auto* field = named(new QDoubleSpinBox(parent), name, accessible, frame);
  field->setRange(-1000, 1000);
  field->setDecimals(2);
  field->setSingleStep(0.05);
  // With tracking off, typing 0.75 reports one value when the entry is finished instead of one for
  // each digit; the step arrows still report at once.
  field->setKeyboardTracking(false);
  return field;
}

}  // namespace

VLStyleInspectorMiscUI buildStyleInspectorMisc(QWidget* host) {
  VLStyleInspectorMiscUI ui;
  ui.host = host;
  constexpr int kWidth = 260;
  constexpr int kPopUpX = 110, kPopUpWidth = 140;

  ui.miscEffectsContainerView = container(host, "miscEffectsContainerView", QRect(0, 0, kWidth, 112));
  caption(ui.miscEffectsContainerView, "Blend Mode", QRect(12, 12, 96, 16));
  ui.blendModePopUpButton = named(new VLPopUpButton(ui.miscEffectsContainerView), "blendModePopUpButton",
                                  localized("Blend Mode"), QRect(kPopUpX, 8, kPopUpWidth, VLPopUpButton::kHeight));
  ui.angleCircularSlider = named(new VLCircularSlider(ui.miscEffectsContainerView), "angleCircularSlider",
                                 localized("Rotation"), QRect(12, 44, 56, 56));
  ui.flipXButton = named(new VLSharpButton(localized("Flip H"), ui.miscEffectsContainerView), "flipXButton",
                         localized("Flip Horizontally"), QRect(80, 50, 52, VLPopUpButton::kHeight));
  ui.flipYButton = named(new VLSharpButton(localized("Flip V"), ui.miscEffectsContainerView), "flipYButton",
                         localized("Flip Vertically"), QRect(136, 50, 52, VLPopUpButton::kHeight));
  caption(ui.miscEffectsContainerView, "Opacity", QRect(196, 36, 56, 14));
  ui.opacityTextField = named(new VLTextField(ui.miscEffectsContainerView), "opacityTextField", localized("Opacity"),
                              QRect(196, 52, 54, 21));

  // The groups are stacked by hand: the first ends at 112, this one at 112 + 36 = 148 and the
  // shadow group at 184. Changing one height means moving all that follows.
  ui.glowEffectContainerView = container(host, "glowEffectContainerView", QRect(0, 112, kWidth, 36));
  caption(ui.glowEffectContainerView, "Glow", QRect(12, 10, 96, 16));
  ui.glowBlendModePopUpButton = named(new VLPopUpButton(ui.glowEffectContainerView), "glowBlendModePopUpButton",
                                      localized("Glow Blend Mode"), QRect(kPopUpX, 5, kPopUpWidth, VLPopUpButton::kHeight));
  ui.shadowEffectContainerView = container(host, "shadowEffectContainerView", QRect(0, 148, kWidth, 36));
  caption(ui.shadowEffectContainerView, "Inner Shadow", QRect(12, 10, 96, 16));
  ui.innerShadowBlendModePopUpButton =
      named(new VLPopUpButton(ui.shadowEffectContainerView), "innerShadowBlendModePopUpButton",
            localized("Inner Shadow Blend Mode"), QRect(kPopUpX, 5, kPopUpWidth, VLPopUpButton::kHeight));

  caption(host, "Warp", QRect(12, 196, 96, 16));
  ui.transformImageView = named(new VLSharpImageView(host), "transformImageView", localized("Warp"),
                                QRect(kPopUpX, 192, int(VLSharpImageView::kItemWidth), int(VLSharpImageView::kItemHeight)));

  ui.smartShapeControlsContainerView = container(host, "smartShapeControlsContainerView", QRect(0, 262, kWidth, 64));
  ui.smartShapeTitleTextField = named(new VLTextField(ui.smartShapeControlsContainerView), "smartShapeTitleTextField",
                                      localized("Smart Shapes"), QRect(12, 8, 236, 18));
  ui.smartShapeTitleTextField->setSelectable(false);
  ui.shapeParam1Field = parameterField(ui.smartShapeControlsContainerView, "shapeParam1Field",
                                       localized("Shape Parameter 1"), QRect(12, 32, 110, 22));
  ui.shapeParam2Field = parameterField(ui.smartShapeControlsContainerView, "shapeParam2Field",
                                       localized("Shape Parameter 2"), QRect(138, 32, 110, 22));

  // No layout manages the children, so the host gets no size from them. The last group ends at 262
  // + 64 = 326, which leaves 4 pixels below it.
  host->setMinimumHeight(330);
  host->resize(kWidth, 330);
  return ui;
}

namespace VLStyleMiscRules {

namespace {

// Falls back both when no title function was given and when the function answers an empty title,
// so callers may pass an empty FilterTitle.
QString engineOr(const FilterTitle& filterTitle, const std::string& name, const QString& otherwise) {
  const QString title = filterTitle ? filterTitle(name) : QString();
  return title.isEmpty() ? otherwise : title;
}

}  // namespace

std::vector<BlendModeItem> layerBlendModeItems(const vl::Array& names, const Localize& localize,
                                               const FilterTitle& filterTitle) {
  std::vector<BlendModeItem> items;
  for (size_t i = 0; i < names.size(); ++i) {
    // An entry that is no string is treated like an empty name and so becomes a separator here.
    const std::string name = names[i].isString() ? names[i].stringValue() : std::string();
    // The index still advances past the skipped name: with it at position 1 of three names, the
    // items carry the tags 0 and 2.
    if (name == "CISourceAtopCompositing") continue;
    BlendModeItem item;
    item.tag = int(i);
    item.filterName = name;
    // The empty name is tested before index 0, so a list that starts with an empty name starts
    // with a separator and has no "Default" item.
    if (name.empty()) {
      item.separator = true;
    } else if (i == 0) {
      item.title = localize("Default");
    } else {
      item.title = engineOr(filterTitle, name, QString::fromStdString(name));
      if (name == "CIMultiplyCompositing" && item.title == QLatin1String("Multiply"))
        item.title = QStringLiteral("Multiply Compositing");
    }
    items.push_back(std::move(item));
  }
  return items;
}

// No name is skipped here, so tag and position in the result agree. Separators are recognised by
// the name "Separator", not by an empty name as in the layer's list.
std::vector<BlendModeItem> effectBlendModeItems(const vl::Array& names, const char* defaultTitleKey,
                                                const Localize& localize, const FilterTitle& filterTitle) {
  std::vector<BlendModeItem> items;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string name = names[i].isString() ? names[i].stringValue() : std::string();
    BlendModeItem item;
    item.tag = int(i);
    item.filterName = name;
    if (name == "Separator")
      item.separator = true;
    else if (name == "Default")
      item.title = localize(defaultTitleKey);
    else
      item.title = engineOr(filterTitle, name, localize(name));
    items.push_back(std::move(item));
  }
  return items;
}

// The suffix is tried first: "Overlay Blend Mode" gives "Overlay". The leading word is for
// languages that put it in front; an empty word switches that case off.
QString shortenedTitle(const QString& title, const QString& blendModeWord) {
  static const QString suffix = QStringLiteral(" Blend Mode");
  if (title.endsWith(suffix)) return title.left(title.size() - suffix.size());
  if (blendModeWord.isEmpty() || !title.startsWith(blendModeWord)) return title;
  // With the word "Mode de fusion" (14 characters), "Mode de fusion (Screen)" is cut at 15 to
  // "(Screen)" and then trimmed to "Screen". A title equal to the word is cut past its end, which
  // gives an empty string.
  QString rest = title.mid(blendModeWord.size() + 1);
  auto punctuation = [](QChar c) { return c.isPunct() || c.isSpace(); };
  while (!rest.isEmpty() && punctuation(rest.front())) rest.remove(0, 1);
  while (!rest.isEmpty() && punctuation(rest.back())) rest.chop(1);
  return rest;
}

}  // namespace VLStyleMiscRules

void fillBlendModeMenu(VLPopUpButton* popUp, const std::vector<VLStyleMiscRules::BlendModeItem>& items) {
  // Old items go first, so filling the same pop-up again replaces the menu instead of extending
  // it.
  popUp->removeAllItems();
  const QString word = localized("Blend Mode");
  for (const VLStyleMiscRules::BlendModeItem& entry : items) {
    // A separator uses up an index in the names but gets neither tag nor filter name, so the tags
    // of the items around it have a gap.
    if (entry.separator) {
      popUp->addSeparator();
      continue;
    }
    QAction* item = popUp->addItemWithTitle(VLStyleMiscRules::shortenedTitle(entry.title, word));
    vl::setTag(item, entry.tag);
    item->setData(QString::fromStdString(entry.filterName));
  }
}
