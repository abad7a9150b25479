/*
 * Builds the whole widget tree of a ball editor dialog and hands back a struct of pointers to the
 * widgets its caller will need. Small factories create each kind of control and give it a name and
 * fixed dimensions; the builder calls them column by column, from the ball list through the two
 * tab pages to the previews, and ends with the bottom button row. No signal is connected and no
 * range is set here. Ownership goes to Qt's parent chain under the dialog, so the returned
 * pointers are plain references that last only as long as the dialog does.
 */
#include "Window/VLCustomShaderDialog.h"

#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <string>

#include "Browsers/VLShaderMatrix.h"
#include "Controls/VLCheckBox.h"
#include "Controls/VLColorWell.h"
#include "Controls/VLSlider.h"
#include "Controls/VLStepper.h"
#include "Controls/VLTextField.h"
#include "Platform/Foundation/Bundle.h"
#include "Window/VLCustomShaderPreviews.h"

namespace {

// Looks the key up in the main bundle on each call, so a widget keeps the text it was built with.
QString localized(const std::string& key) {
  return QString::fromStdString(vl::Bundle::mainBundle().localizedString(key));
}

// The object name is the raw key, the same in every language, so findChild and style sheets can
// rely on it; only the accessible name is translated. Returning T* rather than QWidget* lets a
// widget be created, named and assigned in one expression.
template <class T>
T* named(T* widget, const std::string& name) {
  widget->setObjectName(QString::fromStdString(name));
  widget->setAccessibleName(localized(name));
  return widget;
}

// The title serves three times: as the key for the visible text, as the key for the accessible
// name and, untranslated, as the object name. It must not be null, since it is turned into a
// std::string.
QPushButton* button(const char* title, QWidget* parent) {
  auto* b = new QPushButton(localized(title), parent);
  b->setAccessibleName(localized(title));
  b->setObjectName(QString::fromLatin1(title));
  // Push buttons inside a QDialog are auto-default unless told otherwise, and the focused one
  // would then take over the Enter key. Turning this off leaves Enter with the one button marked
  // as default.
  b->setAutoDefault(false);
  return b;
}

// The fixed width makes fields in different rows line up, and right alignment keeps the digits of
// the numbers under each other.
VLTextField* numberField(const std::string& name, QWidget* parent) {
  auto* field = named(new VLTextField(parent), name);
  field->setFixedWidth(44);
  field->setAlignment(Qt::AlignRight);
  return field;
}

VLSlider* slider(const std::string& name, QWidget* parent) {
  auto* s = named(new VLSlider(parent), name);
  s->setOrientation(Qt::Horizontal);
  s->setMinimumWidth(120);
  return s;
}

VLStepper* stepper(const std::string& name, QWidget* parent) { return named(new VLStepper(parent), name); }

VLColorWell* well(const std::string& name, QWidget* parent) {
  auto* w = named(new VLColorWell(parent), name);
  w->setFixedSize(44, 22);
  return w;
}

// Carries one light's widgets from lightBox to the builder. It owns nothing: the widgets are
// children of the group box. Spot size has no stepper and border has no slider, hence no members
// for them.
struct LightControls {
  VLColorWell* well = nullptr;
  VLSlider* shineSlider = nullptr;
  VLTextField* shineField = nullptr;
  VLStepper* shineStepper = nullptr;
  VLSlider* spotSlider = nullptr;
  VLTextField* spotField = nullptr;
  VLTextField* borderField = nullptr;
  VLStepper* borderStepper = nullptr;
};

// One light's box: colour, shininess (slider, field, stepper), spot size
// (slider, field) and border (field, stepper).
QGroupBox* lightBox(const char* title, const char* prefix, LightControls& c, QWidget* parent) {
  auto* box = new QGroupBox(localized(title), parent);
  box->setAccessibleName(localized(title));
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(8, 6, 8, 6);
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(4);
  const std::string p(prefix);
  // The suffixes start with a space, so "Diffuse" and " Spot Size" give "Diffuse Spot Size". The
  // prefix keeps the object names of the two lights apart, though both boxes are built by the same
  // code.
  auto name = [&p](const char* what) { return p + what; };
  c.well = well(name(" Color"), box);
  c.shineSlider = slider(name(" Shininess"), box);
  c.shineField = numberField(name(" Shininess Value"), box);
  c.shineStepper = stepper(name(" Shininess Stepper"), box);
  c.spotSlider = slider(name(" Spot Size"), box);
  c.spotField = numberField(name(" Spot Size Value"), box);
  c.borderField = numberField(name(" Border Value"), box);
  c.borderStepper = stepper(name(" Border Stepper"), box);
  // Columns are label, slider, field, stepper. The spot row leaves column 3 empty and the border
  // row leaves column 1 empty, so the number fields of all three rows stay in column 2.
  grid->addWidget(new QLabel(localized("Color:"), box), 0, 0);
  grid->addWidget(c.well, 0, 1, Qt::AlignLeft);
  grid->addWidget(new QLabel(localized("Shininess:"), box), 1, 0);
  grid->addWidget(c.shineSlider, 1, 1);
  grid->addWidget(c.shineField, 1, 2);
  grid->addWidget(c.shineStepper, 1, 3);
  grid->addWidget(new QLabel(localized("Spot Size:"), box), 2, 0);
  grid->addWidget(c.spotSlider, 2, 1);
  grid->addWidget(c.spotField, 2, 2);
  grid->addWidget(new QLabel(localized("Border:"), box), 3, 0);
  grid->addWidget(c.borderField, 3, 2);
  grid->addWidget(c.borderStepper, 3, 3);
  return box;
}

}  // namespace

// Call this once per dialog, with a non-null dialog that has no layout yet: a widget accepts a
// single top-level layout, and a second one would not be installed.
VLCustomShaderDialogUI buildCustomShaderDialog(QDialog* dialog) {
  VLCustomShaderDialogUI ui;
  dialog->setWindowTitle(localized("Custom Shaders"));
  dialog->setAccessibleName(localized("Custom Shaders"));
  auto* column = new QVBoxLayout(dialog);
  column->setContentsMargins(12, 12, 12, 12);
  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  // The stretch of 1 gives spare height to this row, while the sheet's buttons added below it keep
  // their natural height.
  column->addLayout(row, 1);

  // The list of balls.
  auto* listColumn = new QVBoxLayout;
  ui.listScrollView = named(new QScrollArea(dialog), "Custom Balls");
  ui.listScrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The scroll area will not resize the matrix to fit, so the matrix needs a size of its own that
  // follows its content.
  ui.listScrollView->setWidgetResizable(false);
  // Room for two cells and three horizontal spacings. The fraction is cut off before the 16 is
  // added.
  ui.listScrollView->setFixedWidth(int(2 * VLShaderMatrix::kCellWidth + 3 * VLShaderMatrix::kSpacingX) + 16);
  // Created without a parent because setWidget makes the scroll area its owner.
  ui.shaderMatrix = named(new VLShaderMatrix, "Custom Ball List");
  ui.listScrollView->setWidget(ui.shaderMatrix);
  listColumn->addWidget(ui.listScrollView, 1);
  auto* listButtons = new QGridLayout;
  ui.newBallButton = button("New Ball", dialog);
  ui.newBallButton->setShortcut(QKeySequence::New);
  ui.copyBallButton = button("Duplicate", dialog);
  ui.deleteBallButton = button("Delete", dialog);
  ui.imageBallButton = button("From Image...", dialog);
  ui.openButton = button("Open...", dialog);
  ui.openButton->setShortcut(QKeySequence::Open);
  listButtons->addWidget(ui.newBallButton, 0, 0);
  listButtons->addWidget(ui.copyBallButton, 0, 1);
  listButtons->addWidget(ui.deleteBallButton, 1, 0);
  listButtons->addWidget(ui.imageBallButton, 1, 1);
  listButtons->addWidget(ui.openButton, 2, 0, 1, 2);
  listColumn->addLayout(listButtons);
  row->addLayout(listColumn);

  // The tabs.
  ui.tabView = named(new QTabWidget(dialog), "Ball Kind");
  ui.tabView->tabBar()->hide();  // the kind of the chosen ball decides the tab
  row->addWidget(ui.tabView);

  // The page has no parent until addTab takes it over; its controls are already its children and
  // move along with it.
  auto* litPage = new QWidget;
  litPage->setAccessibleName(localized("Lit Ball"));
  auto* litRow = new QHBoxLayout(litPage);
  auto* mainColumn = new QVBoxLayout;
  auto* top = new QGridLayout;
  ui.colorBallWell = well("Ball Color", litPage);
  ui.azimuthSlider = slider("Light Direction", litPage);
  ui.elevationSlider = slider("Light Elevation", litPage);
  ui.rotateSlider = slider("Turn All Lights", litPage);
  top->addWidget(new QLabel(localized("Ball color:"), litPage), 0, 0);
  top->addWidget(ui.colorBallWell, 0, 1, Qt::AlignLeft);
  top->addWidget(new QLabel(localized("Direction:"), litPage), 1, 0);
  top->addWidget(ui.azimuthSlider, 1, 1);
  top->addWidget(new QLabel(localized("Elevation:"), litPage), 2, 0);
  top->addWidget(ui.elevationSlider, 2, 1);
  top->addWidget(new QLabel(localized("Rotation:"), litPage), 3, 0);
  top->addWidget(ui.rotateSlider, 3, 1);
  mainColumn->addLayout(top);
  LightControls diffuse, specular;
  mainColumn->addWidget(lightBox("Diffuse Light", "Diffuse", diffuse, litPage));
  mainColumn->addWidget(lightBox("Specular Light", "Specular", specular, litPage));
  // The LightControls structs are locals and vanish on return, so their pointers are copied out.
  // The widgets live on in their group boxes.
  ui.colorDiffuseWell = diffuse.well;
  ui.diffiseShineSlider = diffuse.shineSlider;
  ui.diffiseShineTextField = diffuse.shineField;
  ui.diffuseShineStepper = diffuse.shineStepper;
  ui.diffuseSpotSlider = diffuse.spotSlider;
  ui.diffuseSpotTextField = diffuse.spotField;
  ui.diffuseBorderTextField = diffuse.borderField;
  ui.diffuseBorderStepper = diffuse.borderStepper;
  ui.colorSpecWell = specular.well;
  ui.specShineSlider = specular.shineSlider;
  ui.specShineTextField = specular.shineField;
  ui.specShineStepper = specular.shineStepper;
  ui.specSpotSlider = specular.spotSlider;
  ui.specSpotTextField = specular.spotField;
  ui.specBorderTextField = specular.borderField;
  ui.specBorderStepper = specular.borderStepper;
  ui.defaultButton = button("Default Values", litPage);
  mainColumn->addWidget(ui.defaultButton, 0, Qt::AlignLeft);
  mainColumn->addStretch(1);
  litRow->addLayout(mainColumn, 1);

  auto* lightsColumn = new QVBoxLayout;
  auto* lightsHead = new QHBoxLayout;
  ui.checkBoxMiniSpec = named(new VLCheckBox(localized("Extra lights"), litPage), "Extra lights");
  ui.addControls = button("Add Light", litPage);
  lightsHead->addWidget(ui.checkBoxMiniSpec);
  lightsHead->addStretch(1);
  lightsHead->addWidget(ui.addControls);
  lightsColumn->addLayout(lightsHead);
  ui.scrollView = named(new QScrollArea(litPage), "Extra Light Rows");
  ui.scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ui.scrollView->setWidgetResizable(false);
  // The rows view is 340 wide and the area 358. With the horizontal scroll bar off, anything
  // beyond the visible width can't be reached, so the frame and vertical scroll bar must fit
  // within the 18 left over.
  ui.scrollView->setFixedWidth(340 + 18);
  ui.controlsView = new QWidget;
  ui.controlsView->setObjectName(QStringLiteral("Extra Lights"));
  // The explicit resize comes before setWidget, which would otherwise apply the size hint. The
  // view starts with no height and the area does not resize it, so whoever adds rows must also set
  // its height.
  ui.controlsView->resize(340, 0);
  ui.scrollView->setWidget(ui.controlsView);
  lightsColumn->addWidget(ui.scrollView, 1);
  litRow->addLayout(lightsColumn);
  // The order of the addTab calls fixes the indexes: this page becomes 0 and, being first, the
  // current one; the image page becomes 1.
  ui.tabView->addTab(litPage, localized("Lit Ball"));

  auto* imagePage = new QWidget;
  imagePage->setAccessibleName(localized("Image"));
  auto* imageColumn = new QVBoxLayout(imagePage);
  ui.imageView = named(new VLImageDropView(imagePage), "Ball Image");
  ui.imageView->setFixedSize(300, 300);
  ui.loadImageButton = button("Choose Image...", imagePage);
  ui.rotateSlider2 = slider("Turn Image", imagePage);
  imageColumn->addWidget(ui.imageView, 0, Qt::AlignHCenter);
  imageColumn->addWidget(ui.loadImageButton, 0, Qt::AlignHCenter);
  auto* turnRow = new QHBoxLayout;
  turnRow->addWidget(new QLabel(localized("Rotation:"), imagePage));
  turnRow->addWidget(ui.rotateSlider2, 1);
  imageColumn->addLayout(turnRow);
  imageColumn->addStretch(1);
  ui.tabView->addTab(imagePage, localized("Image"));
  // Starts at the lit-ball width of 700, matching the current page. The image page's width, 700 -
  // 326 = 374, is not applied here, so switching pages has to set it.
  ui.tabView->setFixedWidth(kCustomShaderLitTabWidth);

  // The previews.
  auto* previews = new QVBoxLayout;
  ui.imView = named(new VLShaderView(dialog), "Ball Preview");
  ui.imView->setFixedSize(kCustomShaderBallViewSide, kCustomShaderBallViewSide);
  previews->addWidget(ui.imView, 0, Qt::AlignHCenter);
  ui.draggedModeButton = named(new VLCheckBox(localized("Show light handles"), dialog), "Show light handles");
  previews->addWidget(ui.draggedModeButton);
  auto* letters = new QHBoxLayout;
  ui.letterView = named(new VLLetterView(dialog), "Letter Preview");
  ui.letterView2 = named(new VLLetterView(dialog), "Small Letter Preview");
  ui.letterView->setFixedSize(kCustomShaderLetterViewSide, kCustomShaderLetterViewSide);
  // Half of 128, so this view is 64 on a side.
  ui.letterView2->setFixedSize(kCustomShaderLetterViewSide / 2, kCustomShaderLetterViewSide / 2);
  letters->addWidget(ui.letterView);
  // Bottom alignment puts both letters on the same lower edge; without it the smaller view would
  // sit centred beside the larger one.
  letters->addWidget(ui.letterView2, 0, Qt::AlignBottom);
  letters->addStretch(1);
  previews->addLayout(letters);
  auto* previewButtons = new QGridLayout;
  ui.openTextureButton = button("Texture...", dialog);
  ui.closeTextureButton = button("No Texture", dialog);
  ui.openShapeButton = button("Shape...", dialog);
  ui.closeShapeButton = button("Sample Letter", dialog);
  previewButtons->addWidget(ui.openTextureButton, 0, 0);
  previewButtons->addWidget(ui.closeTextureButton, 0, 1);
  previewButtons->addWidget(ui.openShapeButton, 1, 0);
  previewButtons->addWidget(ui.closeShapeButton, 1, 1);
  previews->addLayout(previewButtons);
  auto* previewSliders = new QGridLayout;
  ui.scaleShadingSlider = slider("Relief Height", dialog);
  ui.radiusHFFMSlider = slider("Relief Radius", dialog);
  previewSliders->addWidget(new QLabel(localized("Height:"), dialog), 0, 0);
  previewSliders->addWidget(ui.scaleShadingSlider, 0, 1);
  previewSliders->addWidget(new QLabel(localized("Radius:"), dialog), 1, 0);
  previewSliders->addWidget(ui.radiusHFFMSlider, 1, 1);
  previews->addLayout(previewSliders);
  // Takes up the spare height so the previews stay packed at the top of their column.
  previews->addStretch(1);
  row->addLayout(previews);

  // The sheet's buttons.
  auto* buttons = new QHBoxLayout;
  ui.helpButton = button("Help", dialog);
  ui.helpButton->setShortcut(QKeySequence::HelpContents);
  ui.revertButton = button("Revert", dialog);
  // QDialog itself answers Escape with reject() and does not click this button, so work tied only
  // to the click would not run on Escape.
  ui.cancelButton = button("Cancel", dialog);
  ui.applyButton = button("Apply", dialog);
  // Enter presses Apply even when another button made here has the focus, because button() turns
  // auto-default off.
  ui.applyButton->setDefault(true);
  buttons->addWidget(ui.helpButton);
  buttons->addWidget(ui.revertButton);
  buttons->addStretch(1);
  buttons->addWidget(ui.cancelButton);
  buttons->addWidget(ui.applyButton);
  column->addLayout(buttons);
  return ui;
}
