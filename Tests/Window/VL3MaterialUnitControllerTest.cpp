// The 3D material inspector: its rules without widgets (texture choices,
// preset categories, the category a layer's preset shows) and its controls
// driven on a real document window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <functional>
#include <numbers>
#include <set>

#include "Browsers/VL3SourceCell.h"
#include "Browsers/VL3SourceMatrix.h"
#include "Controls/VLBackgroundView.h"
#include "Controls/VLCheckBox.h"
#include "Controls/VLCircularSlider.h"
#include "Controls/VLColorWell.h"
#include "Controls/VLGradientControl.h"
#include "Controls/VLGradientPanelController.h"
#include "Controls/VLGradientWell.h"
#include "Controls/VLPopUpButton.h"
#include "Controls/VLSharpButton.h"
#include "Controls/VLSharpImageView.h"
#include "Controls/VLSkin.h"
#include "Controls/VLSlider.h"
#include "Controls/VLSwitchButton.h"
#include "Core3/VL3DataProvider3D.h"
#include "Core3/VL3FocusUnit3D.h"
#include "Core3/VL3GlowUnit3D.h"
#include "Core3/VL3GradientUnit3D.h"
#include "Core3/VL3LightingUnit3D.h"
#include "Core3/VL3MaskUnit.h"
#include "Core3/VL3MaterialUnit3D.h"
#include "Core3/VL3ShadowUnit3D.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VL3StyleUnit3D.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/ObjectKeys.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/ValueTransformer.h"
#include "Support/GoldenImage.h"
#include "VLNotifications.h"
#include "VLWorkspace.h"
#include "Window/DocumentWindowFixture.h"
#include "Window/ShownErrors.h"
#include "Window/StyleInspectorSession.h"
#include "Window/VL3MaterialUnitController.h"
#include "Window/VLInspectorSections.h"

namespace {

using vltest::DocumentWindow;
namespace R = VL3MaterialRules;
using Choice = R::TextureChoiceKeys;
using Rule = R::TextureChoiceRule;
using Write = R::SelectionWrite;

// The trailing dot lets a property name be appended directly, so kMaterial + "bumpPower" is the
// key path "styleUnit3D.materialUnit.bumpPower". The mask cases spell out their own paths because
// a mask unit lies beside the material unit, not inside it.
const std::string kMaterial = "styleUnit3D.materialUnit.";

// An angle difference brought into [-pi, pi).
double turn(double radians) {
  // std::remainder rounds the quotient to the nearest whole number, so 3/2 pi comes back as -1/2
  // pi, and two angles a full turn apart differ by 0. A plain subtraction would report that full
  // turn as an error.
  return std::remainder(radians, 2 * std::numbers::pi);
}

// A choice carries its colour as archived data, not as a colour value. The rules have to decode
// it, so the expected writes below hold the same colour in its ValueConvert form, and data that
// does not decode is a case of its own.
vl::Value colourData(const vl::Color& color) { return vl::Value(vl::KeyedArchive::archivedColor(color)); }

// The keys whose entries differ between two stored dictionaries, in order.
std::string differingKeys(const vl::Value& a, const vl::Value& b) {
  // The answer is text so that a failed comparison with "" names the keys that differ instead of
  // printing two whole dictionaries.
  std::string keys;
  std::set<std::string> all;
  // Keys of both sides go into one set: a key stored on one side alone is still compared, one
  // stored on both is compared once, and the names come out sorted.
  for (const auto& [key, value] : a.dictionaryValue()) all.insert(key);
  for (const auto& [key, value] : b.dictionaryValue()) all.insert(key);
  for (const std::string& key : all)
    if (!(a[key] == b[key])) keys += (keys.empty() ? "" : ", ") + key;
  return keys;
}

// Pins down which rule wins when a choice carries several flags, and the exact writes that follow.
// The flags are tested in the order environment, normal map, 2D mask, 3D mask; a colour, a
// reflection map and the plain texture come after those. Whether a name is present then decides
// between setting and clearing, except for the environment, where a missing name switches it off
// and leaves its file name alone.
TEST(VL3MaterialRules, TheFirstApplicableRuleOfAChoiceDecidesItsWrites) {
  const vl::Color red = vl::Color::rgb(1, 0, 0);
  const vl::Value name("Textures/Wood.jpg");
  struct Case {
    const char* what;
    vl::Dictionary choice;
    Rule rule;
    // Compared as a vector, so the order of the writes is part of the expectation:
    // "hasEnvironment", for example, has to come before the tint and the file name.
    std::vector<Write> writes;
  } cases[] = {
      {"environment with a name",
       {{Choice::selectedTextureName, name}, {Choice::isEnvTexture, vl::Value(true)}},
       Rule::Environment,
       {{kMaterial + "hasEnvironment", vl::Value(true)},
        {kMaterial + "environmentOffsetColor", vl::Value()},
        {kMaterial + "textureEnvFileName", name}}},
      {"environment without a name keeps the file name",
       {{Choice::isEnvTexture, vl::Value(true)}, {Choice::isNormalMap, vl::Value(true)}},
       Rule::EnvironmentOff,
       {{kMaterial + "hasEnvironment", vl::Value(false)}}},
      {"normal map and 3D mask: only the normal map",
       {{Choice::selectedTextureName, name}, {Choice::isNormalMap, vl::Value(true)}, {Choice::isMask3D, vl::Value(true)}},
       Rule::NormalMap,
       {{kMaterial + "normalMapFileName", name}}},
      {"normal map without a name clears it",
       {{Choice::isNormalMap, vl::Value(true)}},
       Rule::NormalMap,
       {{kMaterial + "normalMapFileName", vl::Value()}}},
      {"2D mask before 3D mask and colour",
       {{Choice::selectedTextureName, name}, {Choice::isMask, vl::Value(true)}, {Choice::isMask3D, vl::Value(true)},
        {Choice::textureSolidColor, colourData(red)}},
       Rule::Mask2D,
       {{"styleUnit2D.maskUnit.isMask", vl::Value(true)}, {"styleUnit2D.maskUnit.dataRef", name}}},
      {"3D mask",
       {{Choice::selectedTextureName, name}, {Choice::isMask3D, vl::Value(true)}, {Choice::isMask, vl::Value(false)}},
       Rule::Mask3D,
       {{"styleUnit3D.maskUnit.isMask", vl::Value(true)}, {"styleUnit3D.maskUnit.dataRef", name}}},
      {"colour only: the colour and the white texture",
       {{Choice::textureSolidColor, colourData(red)}},
       Rule::SolidColor,
       {{kMaterial + "textureFileName", vl::Value("WhiteTexture.jpg")},
        {kMaterial + "textureOffsetColor", vl::ValueConvert<vl::Color>::to(red)}}},
      {"an unreadable colour writes nothing",
       {{Choice::textureSolidColor, vl::Value(vl::Data{1, 2, 3})}},
       Rule::SolidColor,
       {}},
      {"reflection map, then on",
       {{Choice::selectedTextureName, name}, {Choice::isReflectionMap, vl::Value(true)}},
       Rule::ReflectionMap,
       {{kMaterial + "reflectionMapFileName", name}, {kMaterial + "hasReflectionMap", vl::Value(true)}}},
      {"flags that are no all count as no: the texture",
       {{Choice::selectedTextureName, name}, {Choice::isEnvTexture, vl::Value(false)}, {Choice::isMask, vl::Value(false)}},
       Rule::Texture,
       {{kMaterial + "textureFileName", name}}},
      {"nothing at all clears the texture", {}, Rule::Texture, {{kMaterial + "textureFileName", vl::Value()}}},
  };
  // The name of the case is streamed into both checks, since a failure inside the loop would
  // otherwise not tell which choice caused it.
  for (const Case& c : cases) {
    EXPECT_EQ(R::textureChoiceRule(vl::Value(c.choice)), c.rule) << c.what;
    // No current material is passed here, so the writes hold no strength; the next test passes one
    // and expects the extra write.
    EXPECT_EQ(R::textureChoiceWrites(vl::Value(c.choice)), c.writes) << c.what;
  }
  // A value that is no dictionary yields no writes at all. This differs from the empty dictionary
  // above, which counts as a choice of no texture and clears the file name.
  EXPECT_TRUE(R::textureChoiceWrites(vl::Value("Textures/Wood.jpg")).empty());
}

// With the current material passed in, choosing a map also raises a strength of 0 to
// kShownMapStrength, because a map of strength 0 would not show. A strength that is already above
// 0 stays as the user set it, and clearing the normal map adds nothing.
TEST(VL3MaterialRules, AMapChosenForAMaterialWithoutItsStrengthGetsOne) {
  const vl::Value name("Normals/normals_tiles.jpg");
  const vl::Value strength(double(R::kShownMapStrength));
  const vl::Dictionary environment{{Choice::selectedTextureName, name}, {Choice::isEnvTexture, vl::Value(true)}};
  const vl::Dictionary normals{{Choice::selectedTextureName, name}, {Choice::isNormalMap, vl::Value(true)}};
  const vl::Dictionary noNormals{{Choice::isNormalMap, vl::Value(true)}};
  // Two cases share these three writes. The first puts the strength in front of them, the second
  // expects them alone, so the difference between the two is just the added strength.
  const Write environmentOn[] = {{kMaterial + "hasEnvironment", vl::Value(true)},
                                 {kMaterial + "environmentOffsetColor", vl::Value()},
                                 {kMaterial + "textureEnvFileName", name}};
  struct Case {
    const char* what;
    // The strength that does not belong to the chosen map is varied too: an environment on a
    // material with bump power 0.5 still gets its own strength, because only the environment's is
    // looked at.
    float environmentPower, bumpPower;
    vl::Dictionary choice;
    std::vector<Write> writes;
  } cases[] = {
      {"environment on a material of no environment strength",
       0, 0.5f, environment,
       {{kMaterial + "evironmentPower", strength}, environmentOn[0], environmentOn[1], environmentOn[2]}},
      {"environment on a reflecting material", 0.3f, 0, environment, {environmentOn[0], environmentOn[1], environmentOn[2]}},
      {"normal map on a flat material", 0.4f, 0, normals,
       {{kMaterial + "normalMapFileName", name}, {kMaterial + "bumpPower", strength}}},
      {"normal map on a bumpy material", 0, 0.7f, normals, {{kMaterial + "normalMapFileName", name}}},
      {"no normal map: nothing to show", 0, 0, noNormals, {{kMaterial + "normalMapFileName", vl::Value()}}},
  };
  for (const Case& c : cases) {
    // A fresh material for each case, so that nothing but the two powers can influence the writes.
    VL3MaterialUnit3D current;
    current.setEvironmentPower(c.environmentPower);
    current.setBumpPower(c.bumpPower);
    EXPECT_EQ(R::textureChoiceWrites(vl::Value(c.choice), &current), c.writes) << c.what;
  }
}

// Creates an empty file; an existing one would be emptied. A failed ASSERT leaves this helper but
// not the test that called it, so the test goes on and the failure shows up in the report beside
// any later ones.
void touch(const QString& path) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

// Runs loadCategories on folders built for the test: subfolders of the bundle become categories in
// sorted order, "Custom" follows, and the files within become the presets. A list may be empty or
// absent, and the two mean different things: empty for a folder that was read, absent for one that
// could not be.
TEST(VL3MaterialRules, CategoriesAreTheBundleFoldersThenCustomWithoutDSStore) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  QDir dir(root.path());
  for (const char* folder : {"bundle/Simple", "bundle/Glass", "bundle/Metal"}) ASSERT_TRUE(dir.mkpath(folder));
  // "preview.png" lies beside the category folders and must not become a category. "Metal" gets no
  // file, to show that an empty folder is still one.
  for (const char* file : {"bundle/Simple/Simple_01", "bundle/Simple/.DS_Store", "bundle/Simple/Simple_02",
                           "bundle/Glass/Clear_Glass", "bundle/preview.png"})
    touch(dir.filePath(file));
  // The "user" folder is deliberately not created among the folders above, so that the first load
  // has to make it.
  const std::string bundle = dir.filePath("bundle").toStdString();

  // The user folder is made when missing, and listed.
  const std::string custom = dir.filePath("user").toStdString();
  R::Categories categories = R::loadCategories(bundle, custom);
  EXPECT_EQ(categories.names, (std::vector<std::string>{"Glass", "Metal", "Simple", "Custom"}));
  EXPECT_TRUE(QFileInfo(QString::fromStdString(custom)).isDir());
  EXPECT_EQ(categories.files["Simple"], (std::vector<std::string>{"Simple_01", "Simple_02"}));
  EXPECT_EQ(categories.files["Glass"], (std::vector<std::string>{"Clear_Glass"}));
  // This proves that the list is empty, not that it exists, because reading a map with [] adds an
  // empty entry for a missing key.
  EXPECT_TRUE(categories.files["Metal"].empty());
  // count() is used here since [] would create the very entry being looked for.
  EXPECT_TRUE(categories.files.count("Custom"));

  // A preset name with a space and a number must survive unchanged, while the .DS_Store beside it
  // is dropped. The categories are loaded again because the earlier result is a snapshot of the
  // folders.
  touch(dir.filePath("user/Simple_02 1"));
  touch(dir.filePath("user/.DS_Store"));
  categories = R::loadCategories(bundle, custom);
  EXPECT_EQ(categories.files["Custom"], (std::vector<std::string>{"Simple_02 1"}));

  // A user folder that cannot be made or listed (its parent is a file) gets no entry.
  touch(dir.filePath("plain"));
  categories = R::loadCategories(bundle, dir.filePath("plain/Materials3D").toStdString());
  // The name "Custom" stays in the menu even when its folder has no list, so code that looks up
  // the files of a category has to expect a missing entry.
  EXPECT_EQ(categories.names.back(), "Custom");
  EXPECT_EQ(categories.files.count("Custom"), 0u);
  // A failing user folder must not cost the bundle's categories their lists.
  EXPECT_EQ(categories.files.count("Simple"), 1u);

  // No bundle folder: "Custom" alone.
  categories = R::loadCategories(dir.filePath("missing").toStdString(), custom);
  EXPECT_EQ(categories.names, (std::vector<std::string>{"Custom"}));
}

// "Custom" is the one category fed from two folders. The bundle's own "Custom" folder must not
// appear as a second category of that name, and its presets are joined with the user's, a shared
// name being kept once.
TEST(VL3MaterialRules, CustomListsTheBundlesOwnPresetsThenTheUsersOnce) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  QDir dir(root.path());
  for (const char* folder : {"bundle/Simple", "bundle/Custom", "user"}) ASSERT_TRUE(dir.mkpath(folder));
  // "Pearl" exists in both Custom folders and has to be merged. "Simple_01" exists in the bundle
  // too, but in another category, so the user's file of that name is still listed under "Custom".
  for (const char* file : {"bundle/Simple/Simple_01", "bundle/Custom/Pearl", "bundle/Custom/Comic_Violet",
                           "user/Simple_01", "user/Pearl", "user/.DS_Store"})
    touch(dir.filePath(file));
  const std::string bundle = dir.filePath("bundle").toStdString();
  R::Categories categories = R::loadCategories(bundle, dir.filePath("user").toStdString());
  EXPECT_EQ(categories.names, (std::vector<std::string>{"Simple", "Custom"}));
  // A user file named as a bundled one is not reachable and shows once.
  EXPECT_EQ(categories.files["Custom"], (std::vector<std::string>{"Comic_Violet", "Pearl", "Simple_01"}));
  // A user folder that cannot be listed leaves the bundle's presets.
  touch(dir.filePath("plain"));
  categories = R::loadCategories(bundle, dir.filePath("plain/Materials3D").toStdString());
  EXPECT_EQ(categories.files["Custom"], (std::vector<std::string>{"Comic_Violet", "Pearl"}));
}

// Covers the two lookups that need no window: which category to show for a layer, and which
// material property the parameter slider edits. An empty result from wantedCategory leaves the
// choice of category to the caller.
TEST(VL3MaterialRules, TheCategoryShownFollowsTheLayersPresetWhenItsListHoldsIt) {
  // "Metal" has no entry here, so a preset of that category cannot be found even though its path
  // is well formed.
  const std::map<std::string, std::vector<std::string>> files{{"Simple", {"Simple_01", "Simple_02"}},
                                                              {"Custom", {"Mine"}}};
  struct Case {
    std::optional<std::string> templatePath;
    std::string displayName;
    std::optional<std::string> wanted;
  } cases[] = {
      {"Simple/Simple_02", "Simple", "Simple"},
      {"Custom/Mine", "Mine", "Custom"},
      {"Custom/Gone", "Gone", std::nullopt},      // not in the user folder: "Simple" is shown
      {"Metal/Gold", "Gold", std::nullopt},       // a category without a list
      {"Simple_01", "Simple", "Simple"},          // no folder part: the display name is the category
      {std::nullopt, "Default", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(R::wantedCategory(c.templatePath, c.displayName, files), c.wanted) << c.templatePath.value_or("none");
  EXPECT_EQ(R::materialParameterForName("Glass"), R::MaterialParameter::GlassTransparency);
  EXPECT_EQ(R::materialParameterForName("Toon"), R::MaterialParameter::ToonGradient);
  // A name that is neither glass nor toon has no parameter, and such a parameter has no key: the
  // key is then a null pointer, which must be checked before it is used as a string.
  EXPECT_EQ(R::materialParameterForName("Default"), R::MaterialParameter::None);
  EXPECT_EQ(R::materialParameterKey(R::MaterialParameter::None), nullptr);
  // The key is a C string, so its characters are compared; EXPECT_EQ would compare the two
  // pointers.
  EXPECT_STREQ(R::materialParameterKey(R::MaterialParameter::ToonGradient), "toonGradient");
  // A preset of the glass or toon category is one whatever its title.
  EXPECT_EQ(R::materialParameterFor("Clear Glass", std::string("Glass/Clear_Glass")), R::MaterialParameter::GlassTransparency);
  // The folder part of the template path decides, so "Toon Teal" is a toon material although its
  // title is not "Toon". Without a path, as in the last check, the title alone decides.
  EXPECT_EQ(R::materialParameterFor("Toon Teal", std::string("Toon/Toon_Teal")), R::MaterialParameter::ToonGradient);
  EXPECT_EQ(R::materialParameterFor("Gold", std::string("Metal/Gold")), R::MaterialParameter::None);
  EXPECT_EQ(R::materialParameterFor("Glass", std::nullopt), R::MaterialParameter::GlassTransparency);
}

// A window with a 3D text layer selected and the MATERIALS section shown.
class MaterialSession : public ::testing::Test {
 protected:
  // The order matters: the layer has to exist and be selected before the section is shown, and
  // queued events run before the inspector is asked for. A failed ASSERT here keeps the test body
  // from running, so the tests use the pointers without checking them again.
  void SetUp() override {
    ASSERT_TRUE(w.window);
    w.add(vltest::textLayer("Ab", {{150, 60}, {300, 200}}, true));
    layer = w.document->layers().front();
    select({0});
    w.window->showInspectorViewWithIdentifier(VLInspectorSections::Materials);
    QApplication::processEvents();
    inspector = w.window->materialUnitController();
    ASSERT_TRUE(inspector);
    ui = &inspector->materialUI();
    ASSERT_TRUE(ui->view);
    // Adding the layer may leave undo steps behind. They are dropped so that the tests can count
    // their own steps from 0.
    undo().removeAllActions();
  }
  // Runs the queued events after the selection changes, so that a test sees the inspector after it
  // has reacted and not before.
  void select(const VLIndexSet& indexes) {
    w.canvas()->setSelectedLayerIndexes(indexes);
    QApplication::processEvents();
  }
  // The undo manager belongs to this window's document; edits in a second window are counted by
  // that document's own.
  vl::UndoManager& undo() { return w.document->undoManager(); }
  // Fetched through the layer at each call, because applying a preset puts a different material
  // unit into the style. A reference kept across a preset change would go on showing the old unit.
  VL3MaterialUnit3D& material() { return *layer->styleUnit3D()->materialUnit(); }
  // Plays the part of the texture catalog: it announces a choice in the name of a window. The
  // sender is what tells the inspectors whose choice it is, so a test passes another window's
  // controller to check that this one stays out.
  void post(VLWindowController* from, vl::Dictionary choice) {
    vl::NotificationCenter::defaultCenter().postNotification(MaterialCatalogDidSelectedCellNotification, from,
                                                             vl::Value(std::move(choice)));
    QApplication::processEvents();
  }
  // Clicks the cell at the index of the grid.
  void clickCell(size_t index) {
    // The grid is fetched anew and the cell scrolled into view first, because a cell outside the
    // visible part of the scroll area has no place on screen to be clicked. The frame is in the
    // grid's coordinates, which are also those mouseClick expects.
    VL3SourceMatrix* grid = inspector->sourceMatrix();
    ASSERT_TRUE(grid);
    const QRectF frame = grid->cellFrameAtIndex(index);
    ui->materialsScrollView->ensureVisible(int(frame.center().x()), int(frame.center().y()));
    QApplication::processEvents();
    QTest::mouseClick(grid, Qt::LeftButton, {}, frame.center().toPoint());
    QApplication::processEvents();
  }
  QImage picture(QWidget* host) {
    // The window is made active and the focus moved to the canvas, so that neither an inactive
    // look nor a focus ring on some control changes the picture from run to run.
    QApplication::setActiveWindow(w.window->mainWindow());
    w.canvas()->setFocus();
    QApplication::processEvents();
    QImage image(host->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // DrawChildren without the window background leaves the host's own backdrop transparent, so
    // that the picture holds what the controls draw.
    host->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
  }

  DocumentWindow w;
  // Held as a shared pointer so that the layer stays valid for the test even if an undo were to
  // take it out of the document.
  std::shared_ptr<VL3Layer> layer;
  // Not owned: the inspector comes from the window and ui points into the inspector, so both hold
  // only as long as w does.
  VL3MaterialUnitController* inspector = nullptr;
  const VL3MaterialInspectorUI* ui = nullptr;
};

// An item's tag is its position in the whole filter list, not in the menu. Once the source-atop
// filter is skipped the two drift apart, so a menu position must not be used as a blend mode.
TEST_F(MaterialSession, TheLayerBlendMenuSkipsSourceAtopAndItsTagsArePositions) {
  const vl::Array& names = VLWorkspace::compositingFilters();
  int items = 0;
  for (QAction* item : ui->blendModePopUpButton->itemArray()) {
    // A separator carries no filter and no useful tag; empty names in the list account for them in
    // the count below.
    if (item->isSeparator()) continue;
    ++items;
    const int tag = vl::tagOf(item);
    ASSERT_GE(tag, 0);
    ASSERT_LT(size_t(tag), names.size());
    EXPECT_EQ(item->data().toString().toStdString(), names[size_t(tag)].stringValue());
    EXPECT_NE(item->data().toString(), "CISourceAtopCompositing");
  }
  // 0 doubles as "not found", which works because the check below also demands that the filter is
  // not the first in the list.
  size_t atop = 0;
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i].stringValue() == "CISourceAtopCompositing") atop = i;
  ASSERT_GT(atop, 0u) << "the list holds the source-atop filter";
  size_t emptyNames = 0;
  for (const vl::Value& name : names) emptyNames += name.stringValue().empty() ? 1 : 0;
  // With 10 names of which 2 are empty, 7 items remain: the empty ones and the source-atop filter
  // have none.
  EXPECT_EQ(size_t(items), names.size() - emptyNames - 1);
  // Choosing an item sets the layer's blend mode to its tag.
  ASSERT_TRUE(vltest::chooseFromPopUp(ui->blendModePopUpButton, ui->blendModePopUpButton->itemArray()[2]->text()));
  EXPECT_EQ(layer->compositeOperation(), vl::tagOf(ui->blendModePopUpButton->itemArray()[2]));
  // The gradient menu: one item per gradient mode, "Default" first.
  EXPECT_EQ(ui->gradientBlendModePopUpButton->itemArray().size(), VLWorkspace::gradientCompositingFilters().size());
  EXPECT_EQ(ui->gradientBlendModePopUpButton->itemArray().front()->data().toString(), "Default");
}

// Plants values that the inspector would not set by itself, calls updateControls and looks whether
// they are still there. Without a 3D layer the call has to return before it touches a control;
// with one it has to overwrite both marks.
TEST_F(MaterialSession, UpdateControlsLeavesTheControlsWithoutA3DLayerFirst) {
  w.add(vltest::shapeLayer({10, 10, 50, 50}));  // 2D, index 1
  // An 8 by 8 magenta picture and a slider at 37 are the marks: a refresh would replace the
  // picture with one of the view's own size and move the slider.
  const auto marked = [this] {
    QImage marker(8, 8, QImage::Format_ARGB32);
    marker.fill(Qt::magenta);
    ui->textureImageView->setImage(marker);
    ui->materialParameterSlider->setValue(37);
  };
  const auto unchanged = [this] {
    EXPECT_EQ(ui->materialParameterSlider->value(), 37);
    EXPECT_EQ(ui->textureImageView->image().size(), QSize(8, 8));
  };
  // Two ways to have no 3D layer: nothing selected, and a 2D layer alone. The marks are set after
  // the selection, since changing it may refresh the controls too.
  for (const VLIndexSet& selection : {VLIndexSet{}, VLIndexSet{1}}) {
    select(selection);
    marked();
    inspector->updateControls();
    unchanged();
  }
  // With the 3D layer the swatch is redrawn at its own size.
  select({0});
  marked();
  inspector->updateControls();
  EXPECT_EQ(ui->textureImageView->image().size(), ui->textureImageView->size());
  // The material of this new layer has no parameter for the slider, which therefore goes back to
  // 0.
  EXPECT_EQ(ui->materialParameterSlider->value(), 0);
}

// Both windows listen to the same notification centre, so the choice reaches both inspectors. Each
// has to compare the sender with its own window, or one click in a catalog would change the
// selected layers of all open documents.
TEST_F(MaterialSession, AChoiceFromAnotherWindowIsNotApplied) {
  DocumentWindow other;
  ASSERT_TRUE(other.window);
  other.add(vltest::textLayer("Cd", {{10, 10}, {200, 100}}, true));
  std::shared_ptr<VL3Layer> otherLayer = other.document->layers().front();
  other.canvas()->setSelectedLayerIndexes(VLIndexSet{0});
  QApplication::processEvents();
  // The name is kept instead of assuming that there is none, since a new material may already come
  // with an environment picture.
  const std::optional<std::string> before = material().textureEnvFileName();
  post(other.window, {{Choice::selectedTextureName, vl::Value("3DEnvironment/Sky.jpg")}, {Choice::isEnvTexture, vl::Value(true)}});
  EXPECT_EQ(material().textureEnvFileName(), before);
  EXPECT_EQ(otherLayer->styleUnit3D()->materialUnit()->textureEnvFileName(), "3DEnvironment/Sky.jpg");
  EXPECT_TRUE(otherLayer->styleUnit3D()->materialUnit()->hasEnvironment());
  // The edit is recorded in the other document; a step here would let the user undo something that
  // never happened in this window.
  EXPECT_EQ(undo().undoCount(), 0u);
}

// A new environment picture takes its own tint; undoing the choice brings
// back the picture and the tint that went with it.
TEST_F(MaterialSession, UndoingAnEnvironmentChoiceBringsBackItsTint) {
  const vl::Color tint = vl::Color::rgb(0.9, 0.1, 0.2);
  material().setEnvironmentOffsetColor(tint);
  const std::optional<std::string> before = material().textureEnvFileName();
  // The tint above was set straight on the model. Clearing the steps makes sure that the single
  // step counted later is the choice itself.
  undo().removeAllActions();
  post(w.window, {{Choice::selectedTextureName, vl::Value("3DEnvironment/Sky.jpg")}, {Choice::isEnvTexture, vl::Value(true)}});
  ASSERT_EQ(material().textureEnvFileName(), "3DEnvironment/Sky.jpg");
  // Checks only that the old tint is gone; the value that replaces it depends on the new picture
  // and is not fixed here.
  EXPECT_NE(material().environmentOffsetColor(), std::optional<vl::Color>(tint));
  EXPECT_EQ(undo().undoCount(), 1u);
  undo().undo();
  QApplication::processEvents();
  EXPECT_EQ(material().textureEnvFileName(), before);
  EXPECT_EQ(material().environmentOffsetColor(), std::optional<vl::Color>(tint));
  undo().redo();
  EXPECT_EQ(material().textureEnvFileName(), "3DEnvironment/Sky.jpg");
  EXPECT_NE(material().environmentOffsetColor(), std::optional<vl::Color>(tint));
}

// A choice's setters change more than the keys it writes (a texture resets
// its tint, the normal map scale and the reflection map and derives the
// normal map; a bump power turns the normal map on): undoing the choice
// gives back the whole material before it, redoing it the one after.
TEST_F(MaterialSession, UndoingAMapChoiceGivesBackTheWholeMaterial) {
  const vl::Color tint = vl::Color::rgb(0.3, 0.8, 0.3);
  // The order of the setters counts: the texture comes first because setting it resets the tint,
  // the scale and the reflection map, which would wipe out the values given after it here.
  const auto dressed = [&](VL3MaterialUnit3D& m) {
    m.setTextureFileName(std::string("Textures/Stone.jpg"));
    m.setTextureOffsetColor(tint);
    m.setNormalMapScale(2.5f);
    m.setReflectionMapFileName(std::string("Reflections/Shine.jpg"));
    m.setHasReflectionMap(true);
    m.setHasBumpMap(true);
    m.setNormalMapFileName(std::string("Normals/Bumps.png"));
  };
  // Starts from the dressed material, then takes the strength away. The map is switched off last,
  // because setting a bump power switches it on.
  const auto flat = [&](VL3MaterialUnit3D& m) {
    dressed(m);
    m.setBumpPower(0);
    m.setHasBumpMap(false);
  };
  struct Case {
    const char* what;
    std::function<void(VL3MaterialUnit3D&)> before;
    vl::Dictionary choice;
  } cases[] = {
      {"a texture over a tinted texture with both maps on", dressed,
       {{Choice::selectedTextureName, vl::Value("Textures/Wood.jpg")}}},
      {"a solid colour over a tinted texture", dressed,
       {{Choice::textureSolidColor, colourData(vl::Color::rgb(0, 0.5, 0.5))}}},
      {"a normal map on a flat material whose normal map is off", flat,
       {{Choice::selectedTextureName, vl::Value("Normals/normals_tiles.jpg")}, {Choice::isNormalMap, vl::Value(true)}}},
  };
  // The cases share one layer, so each prepares the material again before it starts and clears the
  // steps that the preparation may have left.
  for (const Case& c : cases) {
    c.before(material());
    undo().removeAllActions();
    const vl::Value start = material().serialize();
    post(w.window, c.choice);
    const vl::Value picked = material().serialize();
    // Guards the checks below: if the choice had changed nothing, undo and redo would pass without
    // proving anything.
    EXPECT_NE(picked, start) << c.what << ": the choice changed nothing";
    EXPECT_EQ(undo().undoCount(), 1u) << c.what;
    undo().undo();
    QApplication::processEvents();
    // Compares everything the material stores, not just the keys the choice wrote, since the side
    // effects of the setters are what an incomplete undo would miss.
    EXPECT_EQ(differingKeys(material().serialize(), start), "") << c.what << ": after the undo";
    undo().redo();
    QApplication::processEvents();
    EXPECT_EQ(differingKeys(material().serialize(), picked), "") << c.what << ": after the redo";
  }
}

// Applies four choices to one layer in a row and checks after each what it changed and what it
// left. Later checks build on earlier choices, so the order of the steps is part of the test.
TEST_F(MaterialSession, ChoicesEditTheSelectedLayersStepByStep) {
  // Environment on with its file, then off keeping the file.
  post(w.window, {{Choice::selectedTextureName, vl::Value("3DEnvironment/Sky.jpg")}, {Choice::isEnvTexture, vl::Value(true)}});
  EXPECT_TRUE(material().hasEnvironment());
  EXPECT_EQ(material().textureEnvFileName(), "3DEnvironment/Sky.jpg");
  post(w.window, {{Choice::isEnvTexture, vl::Value(true)}});
  EXPECT_FALSE(material().hasEnvironment());
  // Switching the environment off keeps its file name, so that the picture is not lost to the
  // user.
  EXPECT_EQ(material().textureEnvFileName(), "3DEnvironment/Sky.jpg");
  // A normal map and a 3D mask together: the normal map only.
  const bool maskBefore = layer->styleUnit3D()->maskUnit()->isMask();
  post(w.window, {{Choice::selectedTextureName, vl::Value("Normals/Bumps.png")},
                  {Choice::isNormalMap, vl::Value(true)},
                  {Choice::isMask3D, vl::Value(true)}});
  EXPECT_EQ(material().normalMapFileName(), "Normals/Bumps.png");
  EXPECT_EQ(layer->styleUnit3D()->maskUnit()->isMask(), maskBefore);
  // A colour: the swatch shows it plainly, not the white texture.
  const vl::Color teal = vl::Color::rgb(0, 0.5, 0.5);
  post(w.window, {{Choice::textureSolidColor, colourData(teal)}});
  EXPECT_EQ(material().textureFileName(), "WhiteTexture.jpg");
  ASSERT_TRUE(material().textureOffsetColor());
  const QImage swatch = ui->textureImageView->image();
  ASSERT_FALSE(swatch.isNull());
  // One point near the corner and one in the middle: together they would reveal a frame, a
  // gradient or a texture drawn over the colour. The colour is compared as 8-bit RGB through the
  // same conversion the program uses for drawing.
  for (const QPoint p : {QPoint(1, 1), QPoint(swatch.width() / 2, swatch.height() / 2)})
    EXPECT_EQ(swatch.pixelColor(p).rgb(), VLSkin::qColor(teal).rgb());
  // Each choice is one step: undo takes the colour and the texture back together.
  EXPECT_EQ(undo().undoCount(), 4u);
  undo().undo();
  QApplication::processEvents();
  EXPECT_NE(material().textureFileName(), std::optional<std::string>("WhiteTexture.jpg"));
  // The normal map came from the step before, so a single undo must leave it in place. It is also
  // a check on the texture setter, which touches the normal map as a side effect.
  EXPECT_EQ(material().normalMapFileName(), "Normals/Bumps.png");
  undo().redo();
  QApplication::processEvents();
  EXPECT_EQ(material().textureFileName(), "WhiteTexture.jpg");
  EXPECT_EQ(ui->textureImageView->image().pixelColor(1, 1).rgb(), VLSkin::qColor(teal).rgb());
}

// Follows one preset from the category menu through the click to the layer, then back and forth
// through undo. A preset replaces the whole material unit, unlike a texture choice, which edits
// the one in place.
TEST_F(MaterialSession, APresetIsAppliedAsOneNamedUndoStep) {
  ASSERT_TRUE(vltest::chooseFromPopUp(ui->materialCategoryPopupButton, "Metal"));
  EXPECT_EQ(inspector->selectedCategory(), "Metal");
  EXPECT_EQ(inspector->templates(), (std::vector<std::string>{"Brushed_Steel", "Chrome", "Copper", "Gold", "Hammered_Silver"}));
  // The grid is asked for after the category has been chosen, so that it is the one filled with
  // the presets of "Metal".
  VL3SourceMatrix* grid = inspector->sourceMatrix();
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->countTrueCell(), 5);
  // Titles from the presets themselves; every cell has a picture.
  for (size_t i = 0; i < 5; ++i) {
    ASSERT_TRUE(grid->cellAtIndex(i));
    EXPECT_FALSE(grid->cellAtIndex(i)->title().empty());
    EXPECT_FALSE(grid->cellAtIndex(i)->cellImage().isNull());
  }
  const vl::Value before = layer->styleUnit3D()->serialize();
  // Keeps the old unit alive. This lets the test recognise the same object after the undo, and it
  // rules out that the new unit is created at the address of the old one.
  const std::shared_ptr<VL3MaterialUnit3D> old = layer->styleUnit3D()->materialUnit();
  // Cells follow the order of the template list, counted from 0, so index 3 is "Gold".
  clickCell(3);
  EXPECT_EQ(material().materialTemplate(), "Metal/Gold");
  EXPECT_NE(layer->styleUnit3D()->materialUnit(), old);
  // The preset's path is also stored in the user defaults, outside the document.
  EXPECT_EQ(vl::UserDefaults::standardUserDefaults().stringForKey("RecentMaterialTemplate"), "Metal/Gold");
  vltest::expectOneUndoStep(undo(), "Change Material Preset");
  // The grid shows the layer's preset selected.
  ASSERT_TRUE(grid->selectedCell());
  EXPECT_EQ(grid->selectedCell()->path(), "Metal/Gold");
  undo().undo();
  QApplication::processEvents();
  // The undo puts back the very object that was replaced, not an equal copy; the next line shows
  // that the style as a whole is as it was.
  EXPECT_EQ(layer->styleUnit3D()->materialUnit(), old);
  EXPECT_EQ(layer->styleUnit3D()->serialize(), before);
  undo().redo();
  QApplication::processEvents();
  EXPECT_EQ(material().materialTemplate(), "Metal/Gold");
  EXPECT_EQ(inspector->selectedCategory(), "Metal");
}

// A file among the user's presets that is no preset is left out of the grid
// with one error, however often its category shows; a preset that turns bad
// before it is clicked leaves the layer's material as it was, with one error.
TEST_F(MaterialSession, BrokenUserPresetsShowTheirErrorOnceAndChangeNothing) {
  // Works in the program's real folder for user presets, so it is emptied first: files left there
  // would change the number of cells. It is removed again at the end for the tests that follow.
  const QDir folder(QString::fromStdString(VLWorkspace::getSandboxMaterials3DPath()));
  QDir(folder.path()).removeRecursively();
  ASSERT_TRUE(QDir().mkpath(folder.path()));
  // Writes a file that can be opened but not read as a preset. Used on an existing name, it
  // replaces the content.
  auto scribble = [&](const QString& name) {
    QFile file(folder.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("this is no property list");
  };
  scribble("Broken");
  VL3MaterialUnit3D good;
  good.setDisplayName("Good");
  ASSERT_TRUE(VL3MaterialUnit3D::saveToFile("Custom/Good", &good));
  // The files were written behind the inspector's back, so it has to read the folders again before
  // the category can list them.
  inspector->loadMaterials();
  QString custom;
  // The category's name is found in the item's data, while its visible title may be translated;
  // choosing from the pop-up needs the title.
  for (QAction* item : ui->materialCategoryPopupButton->itemArray())
    if (item->data().toString() == "Custom") custom = item->text();
  ASSERT_FALSE(custom.isEmpty());

  // Created before "Custom" is shown for the first time, because that is when the broken file is
  // reported.
  vltest::ShownErrors errors;
  ASSERT_TRUE(vltest::chooseFromPopUp(ui->materialCategoryPopupButton, custom));
  VL3SourceMatrix* grid = inspector->sourceMatrix();
  ASSERT_TRUE(grid);
  // The program's own custom presets come first, then the user's readable one.
  const int bundled = int(QDir(QString::fromStdString(VL3MaterialUnit3D::bundledCustomMaterialsFolder()))
                              .entryList(QDir::Files | QDir::NoDotAndDotDot)
                              .size());
  // With 2 bundled presets there would be 3 cells and "Good" at index 2. "Broken" gets no cell,
  // although its file is still in the folder.
  ASSERT_EQ(grid->countTrueCell(), int64_t(bundled) + 1);
  EXPECT_EQ(grid->cellAtIndex(size_t(bundled))->path(), "Custom/Good");
  // Leaving the category and coming back fills the grid a second time; the count of 1 below shows
  // that the broken file is not reported again.
  ASSERT_TRUE(vltest::chooseFromPopUp(ui->materialCategoryPopupButton, "Metal"));
  ASSERT_TRUE(vltest::chooseFromPopUp(ui->materialCategoryPopupButton, custom));
  ASSERT_EQ(errors.shown.size(), 1u);
  EXPECT_EQ(errors.shown[0].parent, w.window->mainWindow());
  EXPECT_TRUE(errors.shown[0].title.contains("Broken")) << errors.shown[0].title.toStdString();
  EXPECT_EQ(errors.logLines("cannot be used"), 1u);

  const vl::Value before = layer->styleUnit3D()->serialize();
  // The cell for "Good" already exists when its file is ruined, so the failure comes at the click,
  // when the preset is loaded to be applied.
  scribble("Good");
  clickCell(size_t(bundled));
  ASSERT_EQ(errors.shown.size(), 2u);
  EXPECT_TRUE(errors.shown[1].title.contains("Good")) << errors.shown[1].title.toStdString();
  EXPECT_EQ(errors.logLines("cannot be used"), 2u);
  // A preset that fails to load must leave the style untouched and record no step, or the user
  // could undo a change that was never made.
  EXPECT_EQ(layer->styleUnit3D()->serialize(), before);
  EXPECT_EQ(undo().undoCount(), 0u);
  QDir(folder.path()).removeRecursively();
}

// The layer names a preset that is in no list. The inspector falls back to the "Simple" category
// and highlights its first preset, though the layer does not use it.
TEST_F(MaterialSession, APresetMissingFromItsCategoryShowsSimpleWithItsFirstPreset) {
  // Sets the name without reading a file; there is none to read for this preset.
  material().setMaterialTemplateWithoutLoading(std::string("Custom/NotThere"));
  inspector->updateControls();
  EXPECT_EQ(inspector->selectedCategory(), "Simple");
  VL3SourceMatrix* grid = inspector->sourceMatrix();
  ASSERT_TRUE(grid && grid->selectedCell());
  EXPECT_EQ(grid->selectedCell()->path(), "Simple/Simple_01");
  // The preset highlighted as a fallback comes from the bundle, so there is nothing for the user
  // to delete.
  EXPECT_FALSE(ui->deleteTemplateButton->isVisible());
}

// Browsing the categories is separate from applying a preset. The highlight belongs to the layer's
// preset, so it has to vanish in other categories and return with its own.
TEST_F(MaterialSession, TheGridHighlightsTheAppliedPresetInItsCategoryAndNothingElsewhere) {
  material().setMaterialTemplate(std::string("Simple/Simple_02"));
  inspector->updateControls();
  // The same grid is used throughout: choosing another category fills it with new cells, so the
  // selected cell is asked for again after each change and not kept.
  VL3SourceMatrix* grid = inspector->sourceMatrix();
  ASSERT_TRUE(grid && grid->selectedCell());
  EXPECT_EQ(grid->selectedCell()->path(), "Simple/Simple_02");
  for (const char* other : {"Metal", "Glass", "Custom"}) {
    ASSERT_TRUE(vltest::chooseFromPopUp(ui->materialCategoryPopupButton, other)) << other;
    EXPECT_EQ(inspector->selectedCategory(), other);
    EXPECT_EQ(grid->selectedCell(), nullptr) << other << ": no preset there is applied";
  }
  ASSERT_TRUE(vltest::chooseFromPopUp(ui->materialCategoryPopupButton, "Simple"));
  ASSERT_TRUE(grid->selectedCell());
  EXPECT_EQ(grid->selectedCell()->path(), "Simple/Simple_02");
  EXPECT_EQ(material().materialTemplate(), "Simple/Simple_02") << "showing a category applies nothing";
  // The preset was set on the model directly, without a step, so any step found here would come
  // from browsing.
  EXPECT_FALSE(undo().canUndo());
}

// The mask is set through the texture catalog while the mask section is on screen, so the switch
// must follow a change that it did not cause itself, both forward and through undo.
TEST_F(MaterialSession, TheMaskSwitchFollowsA3DMaskChoiceAndItsUndo) {
  w.window->showInspectorViewWithIdentifier(QStringLiteral("MASK-3D"));
  QApplication::processEvents();
  VLSwitchButton* toggle = nullptr;
  // The switch has no pointer in the fixture and is searched for by its accessible name, whose
  // first word is localized. Requiring it to be visible leaves out a switch of that name in a
  // section not on show.
  for (VLSwitchButton* s : w.window->mainWindow()->findChildren<VLSwitchButton*>())
    if (s->accessibleName() == QString::fromStdString(vl::Bundle::mainBundle().localizedString("Mask")) + " on" &&
        s->isVisible())
      toggle = s;
  ASSERT_NE(toggle, nullptr) << "the 3D mask section has its switch";
  EXPECT_EQ(toggle->state(), 0);
  // All five keys are sent, with false for the flags that do not apply. A flag set to false has to
  // count as absent, or the environment rule would take this choice.
  post(w.window, {{Choice::selectedTextureName, vl::Value("Masks/Mask14.jpg")},
                  {Choice::isEnvTexture, vl::Value(false)},
                  {Choice::isNormalMap, vl::Value(false)},
                  {Choice::isMask, vl::Value(false)},
                  {Choice::isMask3D, vl::Value(true)}});
  // Ends the current event's undo group before the test goes on to undo, so that the choice stands
  // as a finished step.
  undo().endEventGroup();
  ASSERT_TRUE(layer->styleUnit3D()->maskUnit()->isMask());
  EXPECT_EQ(toggle->state(), 1) << "the switch shows the mask on";
  undo().undo();
  QApplication::processEvents();
  ASSERT_FALSE(layer->styleUnit3D()->maskUnit()->isMask());
  EXPECT_EQ(toggle->state(), 0) << "and off again after undo";
  // The switch itself turns the mask on and off.
  QTest::mouseClick(toggle, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(layer->styleUnit3D()->maskUnit()->isMask());
}

// The slider stands for a different property depending on the material: the transparency of glass
// or the gradient of toon. For other materials it has no target, and moving it must neither write
// a value nor record a step.
TEST_F(MaterialSession, TheParameterSliderEditsOnlyGlassAndToon) {
  material().setDisplayName("Default");
  QTest::keyClick(ui->materialParameterSlider, Qt::Key_PageUp);
  EXPECT_EQ(undo().undoCount(), 0u);
  inspector->setMaterialTemplate(std::string("Glass/Clear_Glass"));
  ASSERT_EQ(material().materialTemplate(), "Glass/Clear_Glass");
  undo().removeAllActions();
  inspector->updateControls();
  // The slider shows whole percent. Rounding matters because a fraction times 100 can land just
  // below a whole number, and cutting it off would show one percent less.
  EXPECT_EQ(ui->materialParameterSlider->value(), int(std::lround(material().glassTransparency() * 100)));
  const int before = ui->materialParameterSlider->value();
  // Moves away from the nearer end: at 100 a page up would not move the slider, and the check that
  // it moved would fail for no good reason.
  QTest::keyClick(ui->materialParameterSlider, before > 50 ? Qt::Key_PageDown : Qt::Key_PageUp);
  QApplication::processEvents();
  ASSERT_NE(ui->materialParameterSlider->value(), before);
  // Compared with where the slider actually stopped, so the test does not depend on the size of a
  // page step.
  EXPECT_FLOAT_EQ(material().glassTransparency(), float(ui->materialParameterSlider->value() / 100.0));
  EXPECT_EQ(undo().undoCount(), 1u);
  // The same on a material that is neither changes nothing.
  inspector->setMaterialTemplate(std::string("Metal/Gold"));
  undo().removeAllActions();
  // The gold material still has a glass transparency, which is why an unwanted write would show in
  // this value.
  const float glass = material().glassTransparency();
  QTest::keyClick(ui->materialParameterSlider, Qt::Key_PageUp);
  QApplication::processEvents();
  EXPECT_EQ(material().glassTransparency(), glass);
  EXPECT_EQ(undo().undoCount(), 0u);
}

// Three units meet here: the model keeps radians, the transformer takes degrees, and the dial has
// an angle of its own. Both directions are checked, since a mistake in one could be hidden by the
// same mistake in the other.
TEST_F(MaterialSession, TheTextureAngleShowsThroughTheDegreeTransformerAndStaysInRadians) {
  const auto degrees = vl::ValueTransformer::valueTransformerForName("DegreeValueTransformer");
  ASSERT_TRUE(degrees);
  material().setTextureAngle(float(std::numbers::pi / 2));
  inspector->updateControls();
  // 90 degrees shows where the 2D texture dial shows 90 degrees.
  EXPECT_NEAR(turn(ui->textureAngleCircularSlider->angle() - degrees->transformedValue(vl::Value(90.0)).doubleValue()), 0,
              1e-6);
  // Turning the dial writes radians back.
  ui->textureAngleCircularSlider->setFocus();
  QTest::keyClick(ui->textureAngleCircularSlider, Qt::Key_Right);
  const double shown = ui->textureAngleCircularSlider->angle();
  // The way back from dial to model: the transformer turns the dial's angle into degrees, and pi /
  // 180 turns those into radians, so 90 degrees become about 1.5708.
  const double expected = degrees->reverseTransformedValue(vl::Value(shown)).doubleValue() * std::numbers::pi / 180;
  EXPECT_NEAR(material().textureAngle(), expected, 1e-5);
  // Proves that the key press really moved the angle. The difference goes through turn because the
  // new angle may be stored a full turn away.
  EXPECT_GT(std::abs(turn(material().textureAngle() - std::numbers::pi / 2)), 1e-3);
  EXPECT_EQ(undo().undoCount(), 1u);
}

// A drag sends many moves, each of which changes the lights, yet the user expects one undo to take
// the whole gesture back.
TEST_F(MaterialSession, TheLightNodeDialTurnsTheLightsInOneStepPerDrag) {
  VLCircularSlider* dial = ui->lightNodeAngleCircularSlider;
  const QPoint centre = dial->rect().center();
  QTest::mousePress(dial, Qt::LeftButton, {}, centre + QPoint(15, 0));
  // Moves along a line from the right of the centre to above it: the points are (11, -3), (7, -6),
  // (3, -9) and (-1, -12), and the release is at (0, -15). That is about a quarter turn, with no
  // move passing through the centre itself.
  for (int i = 1; i <= 4; ++i) QTest::mouseMove(dial, centre + QPoint(15 - 4 * i, -3 * i));
  QTest::mouseRelease(dial, Qt::LeftButton, {}, centre + QPoint(0, -15));
  QApplication::processEvents();
  // The node angle is stored just as the dial gives it, without the conversion that the texture
  // angle goes through.
  EXPECT_NEAR(material().lightingUnit()->nodeAngle(), dial->angle(), 1e-5);
  EXPECT_NE(material().lightingUnit()->nodeAngle(), 0.0f);
  EXPECT_EQ(undo().undoCount(), 1u);
  undo().undo();
  EXPECT_EQ(material().lightingUnit()->nodeAngle(), 0.0f);
}

TEST_F(MaterialSession, TheSectionLooksAsReviewed) {
  inspector->setMaterialTemplate(std::string("Metal/Gold"));
  inspector->updateControls();
  // The material controls (the lights below them have a picture of their own).
  QWidget* host = w.window->ui().advancedMaterialSettingsView;
  // The host holds more than the material controls, so the picture is cut to the frame of their
  // view, which is given in the host's coordinates.
  const QImage image = picture(host).copy(inspector->materialUI().view->geometry());
  const vltest::GoldenComparison g =
      vltest::compareWithGolden(image, "inspectors/materials3d.png", "VELLORA_WRITE_INSPECTOR_MATERIALS3D");
  ASSERT_TRUE(g.loaded);
  // A blank picture must not pass as a match, so a minimum of drawn pixels is required as well.
  EXPECT_GT(g.inked, 20000);
  // Up to one pixel in a hundred may differ, which leaves room for small differences in drawing:
  // in a picture of 300 by 400 that is 1200 pixels.
  EXPECT_LE(g.differing, image.width() * image.height() / 100);
}

}  // namespace

namespace {

// Drags the slider's knob from its value to another in three moves.
void drag(VLSlider* slider, int to) {
  // Both ends come from the slider itself, so the drag works at any width and range. A pixel can
  // cover several values, so the slider may stop beside the wanted one; callers read its value
  // afterwards.
  const QPoint from = slider->handleCenterForValue(slider->value());
  const QPoint end = slider->handleCenterForValue(to);
  QTest::mousePress(slider, Qt::LeftButton, {}, from);
  // Multiplying before dividing spreads the moves evenly and makes the third one reach the end:
  // over 30 pixels they fall at 10, 20 and 30.
  for (int i = 1; i <= 3; ++i) QTest::mouseMove(slider, from + (end - from) * i / 3);
  QTest::mouseRelease(slider, Qt::LeftButton, {}, end);
  QApplication::processEvents();
}

// Uses a drag, a key press and a menu choice on the same geometry. The steps are cleared between
// them, so each count of 1 belongs to one way of editing.
TEST_F(MaterialSession, GeometryEditsAreOneStepEachAndShowTheModel) {
  w.window->showInspectorViewWithIdentifier(VLInspectorSections::Geometry);
  QApplication::processEvents();
  const VL3GeometryUI& g = inspector->geometryUI();
  ASSERT_TRUE(g.view && g.depthSlider && g.chamferSlider && g.bevelProfilePopUpButton);
  VL3DataProvider3D& geometry = *layer->dataProvider3D();
  const double depth = geometry.depth();
  // The slider counts tenths of the depth, so a depth of 12.5 shows as 125.
  EXPECT_EQ(g.depthSlider->value(), int(std::lround(depth * 10)));

  // A drag is one step, undone at once.
  drag(g.depthSlider, g.depthSlider->value() + 120);
  EXPECT_NEAR(geometry.depth(), g.depthSlider->value() / 10.0, 1e-9);
  // The drag aims at 120 tenths, or 12 more than before. Asking for more than 5 leaves room for
  // the rounding to pixels.
  EXPECT_GT(geometry.depth(), depth + 5);
  EXPECT_EQ(undo().undoCount(), 1u);
  undo().undo();
  QApplication::processEvents();
  EXPECT_DOUBLE_EQ(geometry.depth(), depth);
  EXPECT_EQ(g.depthSlider->value(), int(std::lround(depth * 10)));
  undo().redo();
  EXPECT_GT(geometry.depth(), depth + 5);

  // A key press on the bevel size is a step of its own.
  undo().removeAllActions();
  const double chamfer = geometry.chamfer();
  g.chamferSlider->setFocus();
  QTest::keyClick(g.chamferSlider, Qt::Key_Right);
  QApplication::processEvents();
  // One arrow key changes the bevel size by 0.01. The step is measured from the size before it,
  // not from a fixed starting value.
  EXPECT_NEAR(geometry.chamfer(), chamfer + 0.01, 1e-9);
  EXPECT_EQ(undo().undoCount(), 1u);

  // The profile pop-up: the item's position is the profile.
  undo().removeAllActions();
  ASSERT_TRUE(vltest::chooseFromPopUp(g.bevelProfilePopUpButton, "Half Round"));
  EXPECT_EQ(geometry.chamferShape(), 2);
  EXPECT_EQ(undo().undoCount(), 1u);
  undo().undo();
  QApplication::processEvents();
  EXPECT_EQ(geometry.chamferShape(), 0);
  // After the undo the menu must show the old profile as well; a menu that kept "Half Round" would
  // disagree with the model.
  EXPECT_EQ(g.bevelProfilePopUpButton->indexOfSelectedItem(), 0);

  // A change made elsewhere shows at the next refresh.
  geometry.setDepth(12.5);
  geometry.setChamferShape(4);
  // The model was changed directly and without an undo step, so the controls are told to read it
  // again.
  inspector->updateControls();
  EXPECT_EQ(g.depthSlider->value(), 125);
  EXPECT_EQ(g.bevelProfilePopUpButton->indexOfSelectedItem(), 4);
}

// Goes through shadow, glow and focus blur in turn: the switch turns an effect on, then a control
// changes its value. A switch and a later edit are two steps, so switching an effect on can be
// undone separately.
TEST_F(MaterialSession, TheShadowGlowAndFocusControlsEditThe3DStyle) {
  w.window->showInspectorViewWithIdentifier(VLInspectorSections::Effects3D);
  QApplication::processEvents();
  const VL3Effects3DUI& e = inspector->effects3DUI();
  ASSERT_TRUE(e.view && e.shadow3DColorWell);
  // The name given to accessibility and the object name differ, and both are looked up as strings
  // elsewhere in the tests' manner, so each is fixed here.
  EXPECT_EQ(e.shadow3DColorWell->accessibleName(), "3DShadowColorWell");
  EXPECT_EQ(e.shadow3DColorWell->objectName(), "shadow3DColorWell");
  VL3StyleUnit3D& style = *layer->styleUnit3D();
  ASSERT_FALSE(style.isShadow());
  EXPECT_FALSE(e.shadow3DBlurSlider->isEnabled());

  // The switch turns the shadow on in one step and enables its controls.
  QTest::mouseClick(e.shadow3DCheck, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(style.isShadow());
  EXPECT_TRUE(e.shadow3DBlurSlider->isEnabled());
  // The action's own name is handed in, so no particular wording is demanded here.
  vltest::expectOneUndoStep(undo(), undo().undoActionName());
  // The colour well's colour goes to the shadow.
  undo().removeAllActions();
  const vl::Color blue = vl::Color::rgb(0, 0, 1);
  // The well takes the colour as a wrapped value and passes it on as if the user had picked it.
  e.shadow3DColorWell->setObjectValue(vl::ValueConvert<vl::Color>::to(blue));
  QApplication::processEvents();
  EXPECT_EQ(VLSkin::qColor(style.shadowUnit()->color()).rgb(), VLSkin::qColor(blue).rgb());
  EXPECT_EQ(undo().undoCount(), 1u);
  // Blur by a drag.
  undo().removeAllActions();
  drag(e.shadow3DBlurSlider, 30);
  // The blur is stored in the slider's own unit, unlike the glow width and the focus depth, which
  // are stored as fractions and shown in percent.
  EXPECT_FLOAT_EQ(style.shadowUnit()->blur(), float(e.shadow3DBlurSlider->value()));
  EXPECT_EQ(undo().undoCount(), 1u);

  // Glow on, its width in percent.
  undo().removeAllActions();
  QTest::mouseClick(e.glow3DCheck, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(style.isGlow());
  drag(e.glow3DWidthSlider, 80);
  EXPECT_NEAR(style.glowUnit()->glowEffectWidth(), e.glow3DWidthSlider->value() / 100.0, 1e-6);
  EXPECT_EQ(undo().undoCount(), 2u);
  // Two undos: the first takes back the width, the second the switch. The width is then 0.37
  // again, the value it had before the drag.
  undo().undo();
  undo().undo();
  QApplication::processEvents();
  EXPECT_FALSE(style.isGlow());
  EXPECT_FLOAT_EQ(style.glowUnit()->glowEffectWidth(), 0.37f);

  // Focus blur on, its depth in percent by the keyboard.
  undo().removeAllActions();
  QTest::mouseClick(e.focusBlurCheck, Qt::LeftButton);
  e.focusDepthSlider->setFocus();
  QTest::keyClick(e.focusDepthSlider, Qt::Key_Right);
  QApplication::processEvents();
  EXPECT_TRUE(style.isFocusBlur());
  // One arrow key adds one percent to the starting depth of 0.5. The depth is a fraction, so this
  // makes 0.51.
  EXPECT_NEAR(style.focusUnit()->focusDepth(), 0.51, 1e-6);
  EXPECT_EQ(undo().undoCount(), 2u);
}

TEST_F(MaterialSession, TheEffectsAndGeometrySectionsLookAsReviewed) {
  // The effects are switched on in the model so that their controls are drawn enabled. That
  // records nothing the inspector would react to by itself, hence the refresh that follows.
  layer->styleUnit3D()->shadowUnit()->setShowShadow(true);
  layer->styleUnit3D()->setShowGlowEffect(true);
  inspector->updateControls();
  // The casts give both tuples the same type, which a braced list in a range-based for loop
  // requires.
  for (const auto& [host, name, variable] :
       {std::tuple{static_cast<QWidget*>(w.window->ui().shadowsView), "inspectors/effects3d.png", "VELLORA_WRITE_INSPECTOR_EFFECTS3D"},
        std::tuple{static_cast<QWidget*>(w.window->ui().geometryView), "inspectors/geometry3d.png",
                   "VELLORA_WRITE_INSPECTOR_GEOMETRY3D"}}) {
    const QImage image = picture(host);
    const vltest::GoldenComparison g = vltest::compareWithGolden(image, name, variable);
    ASSERT_TRUE(g.loaded) << name;
    EXPECT_GT(g.inked, 5000) << name;
    EXPECT_LE(g.differing, image.width() * image.height() / 100) << name;
  }
}

}  // namespace

namespace {

// One click on the well opens the pop-over, the next one closes it, and the well's selected state
// has to follow. The well can be used only while the layer's 3D gradient is shown.
TEST_F(MaterialSession, TheGradientWellOpensAndClosesTheSharedGradientPopover) {
  VLGradientPanelController& panel = VLGradientPanelController::sharedGradientPanelController();
  // The panel is shared by the whole program and may still be open from an earlier test; the first
  // click would then close it.
  panel.hidePanel();
  layer->styleUnit3D()->gradientUnit3D()->setShowGradient(true);
  inspector->updateControls();
  ASSERT_TRUE(ui->gradientWell->isEnabled());
  QTest::mouseClick(ui->gradientWell, Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_TRUE(panel.isVisible());
  EXPECT_TRUE(ui->gradientWell->isSelected());
  // The pop-over's editor edits the layer's 3D gradient.
  ASSERT_TRUE(panel.binding());
  // The pop-over is shared, so the key path of its binding is what shows that it now edits a
  // gradient of this kind.
  EXPECT_EQ(panel.binding()->keyPath(), VLGradientPanelController::kGradientKeyPath);
  QTest::mouseClick(ui->gradientWell, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_FALSE(panel.isVisible());
  EXPECT_FALSE(ui->gradientWell->isSelected());
  // Without the overlay the well is off.
  layer->styleUnit3D()->gradientUnit3D()->setShowGradient(false);
  inspector->updateControls();
  EXPECT_FALSE(ui->gradientWell->isEnabled());
}

// The shared pop-over outlives the window that opened it. The test closes that window with the
// pop-over still open and then uses undo in another one, which would fail if the pop-over still
// called the inspector that is gone.
TEST_F(MaterialSession, AClosedWindowsGradientPopoverLeavesUndoElsewhereWorking) {
  {
    DocumentWindow other;
    ASSERT_TRUE(other.window);
    other.add(vltest::textLayer("Cd", {{10, 10}, {200, 100}}, true));
    other.canvas()->setSelectedLayerIndexes(VLIndexSet{0});
    // The gradient is switched on and the inspector refreshed before the well is used, since the
    // well is disabled without it.
    other.document->layers().front()->styleUnit3D()->gradientUnit3D()->setShowGradient(true);
    VL3MaterialUnitController* otherInspector = other.window->materialUnitController();
    ASSERT_TRUE(otherInspector);
    otherInspector->updateControls();
    // Calls the well's action directly, so the second window need not be in front to receive a
    // click.
    otherInspector->gradientWell();
    QApplication::processEvents();
    ASSERT_TRUE(VLGradientPanelController::sharedGradientPanelController().isVisible());
  }
  QApplication::processEvents();
  // The second window was destroyed at the end of the block, and its pop-over must close with it.
  EXPECT_FALSE(VLGradientPanelController::sharedGradientPanelController().isVisible());
  // The pop-over's editor is still bound: undo here reaches it without the closed inspector.
  post(w.window, {{Choice::selectedTextureName, vl::Value("Wood.jpg")}});
  ASSERT_TRUE(undo().canUndo());
  undo().undo();
  undo().redo();
  EXPECT_EQ(material().textureFileName(), "Wood.jpg");
}

}  // namespace

namespace {

// A 2D mask choice is applied through the same notification as the 3D ones, although the selected
// layer has no 3D style to edit here. Switching the mask on and naming its picture are two writes
// that must form one step.
TEST_F(MaterialSession, AMaskChoiceOfThe2DInspectorIsAppliedByThisWindowAsOneStep) {
  w.add(vltest::shapeLayer({10, 10, 80, 80}));
  // The new layer is added last and so has index 1, behind the text layer of the fixture.
  std::shared_ptr<VL3Layer> flat = w.document->layers().back();
  select({1});
  undo().removeAllActions();
  post(w.window, {{Choice::selectedTextureName, vl::Value("Masks/Mask14.jpg")},
                  {Choice::isEnvTexture, vl::Value(false)},
                  {Choice::isNormalMap, vl::Value(false)},
                  {Choice::isMask, vl::Value(true)}});
  const VL3MaskUnit& mask = *flat->styleUnit2D()->maskUnit();
  EXPECT_TRUE(mask.isMask());
  EXPECT_EQ(mask.dataRef(), "Masks/Mask14.jpg");
  ASSERT_EQ(undo().undoCount(), 1u);
  undo().undo();
  QApplication::processEvents();
  EXPECT_FALSE(flat->styleUnit2D()->maskUnit()->isMask());
  // Nothing is left to undo, so the selection and the refresh of the inspector have recorded no
  // steps of their own.
  EXPECT_FALSE(undo().canUndo());
}

}  // namespace
