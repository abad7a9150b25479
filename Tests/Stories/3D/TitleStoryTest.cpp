// A 3D title made as a person makes it, on a display where the engine draws:
// the layer added and typed, its depth and bevels, three material presets,
// the material's colour and tint, its texture and maps, and the lights; then
// the page exported as PNG and PDF and read back by outside readers.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QScrollBar>
#include <QSlider>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <functional>

#include "Controls/VLColorWell.h"
#include "Controls/VLSharpImageView.h"
#include "Controls/VLSphericalLocatorControl.h"
#include "Core3/VL3DataProvider3D.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3LightingUnit3D.h"
#include "Core3/VL3MaterialUnit3D.h"
#include "Core3/VL3StyleUnit3D.h"
#include "Stories/3D/MaterialSteps.h"
#include "Stories/Support/CommonSteps.h"
#include "Stories/Support/Story.h"
#include "Window/VLWindowController.h"

namespace {

using story::Check;
using story::Story;

// The title's ink: every pixel off the white page but the page's violet 2D text.
std::vector<QRgb> titleInk(const QImage& page) {
  std::vector<QRgb> ink;
  for (int y = 0; y < page.height(); y += 2)
    for (int x = 0; x < page.width(); x += 2) {
      const QRgb p = page.pixel(x, y);
      const bool off = std::abs(qRed(p) - 255) + std::abs(qGreen(p) - 255) + std::abs(qBlue(p) - 255) > 60;
      const bool violet = qBlue(p) > qRed(p) + 40 && qRed(p) > qGreen(p) + 20;
      if (off && !violet) ink.push_back(p);
    }
  return ink;
}

// How far the brightness spreads over the 3D title's ink: a lit, bevelled
// title shades from light to dark, a flat silhouette does not.
int shadingSpread(const QImage& page) {
  std::vector<int> levels;
  for (QRgb p : titleInk(page)) levels.push_back(std::max({qRed(p), qGreen(p), qBlue(p)}));
  if (levels.size() < 50) return 0;
  std::sort(levels.begin(), levels.end());
  return levels[levels.size() * 95 / 100] - levels[levels.size() * 5 / 100];
}

// The mean colour of the title's ink.
QColor meanInk(const QImage& page) {
  const std::vector<QRgb> ink = titleInk(page);
  if (ink.empty()) return {};
  double r = 0, g = 0, b = 0;
  for (QRgb p : ink) {
    r += qRed(p);
    g += qGreen(p);
    b += qBlue(p);
  }
  const double n = double(ink.size());
  return QColor(int(r / n), int(g / n), int(b / n));
}

// Opens an inspector section by its header.
void openSection(story::Person& person, QWidget* window, const char* title) {
  QWidget* header = person.find(QString::fromLatin1(title), window);
  ASSERT_NE(header, nullptr);
  person.click(header, QPoint(30, header->height() / 2));
}

// Turns the wheel over the inspector section holding the widget until the
// widget lies inside the section's visible part.
void scrollIntoView(QWidget* widget) {
  ASSERT_NE(widget, nullptr);
  QAbstractScrollArea* section = nullptr;
  for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget())
    if (auto* area = qobject_cast<QAbstractScrollArea*>(w); area && area->viewport()->isAncestorOf(widget)) section = area;
  ASSERT_NE(section, nullptr) << "the widget lies in no scroll area";
  QWidget* port = section->viewport();
  const auto inView = [&] {
    const QRect place(widget->mapTo(port, QPoint(0, 0)), widget->size());
    return port->rect().contains(place);
  };
  for (int notch = 0; notch < 40 && !inView(); ++notch) {
    const QRect place(widget->mapTo(port, QPoint(0, 0)), widget->size());
    const QPoint at = port->rect().center();
    QWheelEvent wheel(QPointF(at), QPointF(port->mapToGlobal(at)), QPoint(), QPoint(0, place.top() < 0 ? 120 : -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(port, &wheel);
    QApplication::processEvents();
  }
  ASSERT_TRUE(inView()) << "the wheel does not bring " << widget->accessibleName().toStdString() << " into view";
}

// Closes the pop-over window with the name by Escape, as a person does.
void closePopover(story::Person& person, const QString& name) {
  QWidget* popover = nullptr;
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->isVisible() && window->accessibleName() == name) popover = window;
  ASSERT_NE(popover, nullptr) << "the pop-over " << name.toStdString() << " is not shown";
  person.press(QKeySequence(Qt::Key_Escape), popover);
  ASSERT_TRUE(story::waitFor([&] { return !popover->isVisible(); })) << "Escape left " << name.toStdString() << " open";
}

// The spot of the light ball with the state, null when none.
VLSphericalLocatorControl::Item spotLit(VLSphericalLocatorControl* ball, bool lit) {
  for (const auto& item : ball->locatorItems())
    if (item->dictionary() && item->isLit() == lit) return item;
  return nullptr;
}

// Where a press lands on the spot's dot and on no dot drawn over it (dots
// may overlap: the one drawn last takes the press).
QPoint onSpot(VLSphericalLocatorControl* ball, const VLSphericalLocatorControl::Item& spot) {
  const QPoint centre = ball->pointForItem(*spot).toPoint();
  for (int r = 0; r <= 6; ++r)
    for (int dy = -r; dy <= r; ++dy)
      for (int dx = -r; dx <= r; ++dx)
        if (ball->locatorItemAtPoint(QPointF(centre + QPoint(dx, dy))) == spot) return centre + QPoint(dx, dy);
  return centre;
}

TEST(TitleStory, A3DTitle) {
  VLWindowController* window = story::app::launch();
  ASSERT_NE(window, nullptr);
  QMainWindow* main = window->mainWindow();
  Story title("title");
  story::Person& person = title.person();

  story::closeWelcomeWindow(title);

  title.step("a 3D text layer is added from the tool strip", [&] {
    person.click(person.find("Add Layer...", main));
    person.choosePopUpItem("3D Text Layer");
  });
  ASSERT_EQ(title.document()->layers().size(), 2u);
  ASSERT_TRUE(title.document()->layers().back()->is3D());
  const std::shared_ptr<VL3Layer> layer = title.document()->layers().back();
  const auto material = [&] { return layer->styleUnit3D()->materialUnit(); };

  title.step("the title is typed into the text inspector",
             [&] { story::typeIntoTextInspector(person, main, QStringLiteral("SALE")); });
  // Lit by its default material from the first frame: shaded, not flat.
  const QImage lit = title.canvasPage();
  title.savePicture(lit, "lit");
  EXPECT_GT(shadingSpread(lit), 40) << "the new 3D title draws as a flat silhouette";

  // Depth and bevels.
  title.look("the geometry section opens", [&] { openSection(person, main, "Geometry"); });
  const double depthBefore = layer->dataProvider3D()->depth();
  title.step("the depth is dragged deeper with its slider", [&] {
    auto* depth = person.find<QSlider>("Depth", main);
    ASSERT_NE(depth, nullptr);
    person.dragSliderTo(depth, depth->value() + (depth->maximum() - depth->value()) / 2);
  });
  EXPECT_GT(layer->dataProvider3D()->depth(), depthBefore) << "the slider left the depth as it was";
  if (layer->dataProvider3D()->chamfer() <= 0)
    title.step("the bevel is widened with its slider", [&] {
      auto* size = person.find<QSlider>("Bevel Size", main);
      ASSERT_NE(size, nullptr);
      person.dragSliderTo(size, size->maximum() / 4);
    });
  ASSERT_GT(layer->dataProvider3D()->chamfer(), 0) << "no bevel to shape";
  // Every profile in turn, ending back on the first; each draws its own edge.
  struct Profile {
    const char* title;
    int64_t shape;
  };
  const Profile profiles[] = {{"Straight", 1}, {"Half Round", 2}, {"Round with Cove", 3}, {"Double Step", 4},
                              {"Quarter Round", 0}};
  QImage edge = title.canvasPage();
  for (const Profile& profile : profiles) {
    title.step(std::string("the bevel profile ") + profile.title + " is chosen", [&] {
      person.clickAndChoose(person.find("Bevel Profile", main), QString::fromLatin1(profile.title));
    });
    EXPECT_EQ(layer->dataProvider3D()->chamferShape(), profile.shape) << profile.title;
    const QImage shaped = title.canvasPage();
    EXPECT_GT(story::changedShare(edge, shaped), 0.0005) << "the profile " << profile.title << " changed no pixel";
    edge = shaped;
  }

  // The open Material section is taller than the inspector column and
  // scrolls; the visible check finds its controls where the scroll bar takes them.
  story::StepOptions scrolled;
  story::StepOptions scrolledLook = scrolled;
  scrolledLook.skip = {Check::Drawn, Check::Undoable, Check::Saved};
  const auto lookScrolled = [&](const std::string& what, const std::function<void()>& action) {
    title.step(what, action, scrolledLook);
  };
  lookScrolled("the material section opens", [&] { openSection(person, main, "Material"); });
  // Three presets of three categories.
  struct Preset {
    const char* category;
    const char* title;
    const char* path;
  };
  const Preset presets[] = {{"Metal", "Gold", "Metal/Gold"},
                            {"Toon", "Toon Teal", "Toon/Toon_Teal"},
                            {"Simple", "Red Plastic", "Simple/Simple_02"}};
  QImage before = title.canvasPage();
  for (const Preset& preset : presets) {
    title.step(std::string("the preset ") + preset.title + " is picked in the material grid", [&] {
      story::pickPreset(person, main, QString::fromLatin1(preset.category), QString::fromLatin1(preset.title));
    }, scrolled);
    EXPECT_EQ(material()->materialTemplate(), std::optional<std::string>(preset.path));
    const QImage picked = title.canvasPage();
    title.savePicture(picked, preset.title);
    EXPECT_GT(story::changedShare(before, picked), 0.002) << preset.title << " looks like the preset before it";
    before = picked;
  }

  // The red plastic's colour and tint from the texture pop-over's wells.
  lookScrolled("the texture pop-over opens", [&] { person.click(person.find<VLSharpImageView>("Texture", main)); });
  // A solid colour is the tint of the plain white texture: the text takes
  // it, and the tint well shows it; a new tint recolours the text again.
  const auto tintWell = [&] { return person.find<VLColorWell>("Texture Color"); };
  const auto near = [](const vl::Color& c, const QColor& q) {
    return std::abs(c.component(0) - q.redF()) < 0.02 && std::abs(c.component(1) - q.greenF()) < 0.02 &&
           std::abs(c.component(2) - q.blueF()) < 0.02;
  };
  title.step("a blue solid colour is chosen in the colour dialog", [&] {
    person.click(person.find<VLColorWell>("Solid Color"));
    story::chooseInColourDialog(person, QStringLiteral("#2050e0"));
  }, scrolled);
  const QColor blue = meanInk(title.canvasPage());
  EXPECT_GT(blue.blue(), blue.red() + 30) << "the solid blue draws as " << blue.name().toStdString();
  EXPECT_GT(blue.blue(), 90) << "the solid blue draws near black: " << blue.name().toStdString();
  ASSERT_NE(tintWell(), nullptr);
  EXPECT_TRUE(near(tintWell()->color(), QColor("#2050e0"))) << "the tint well does not show the solid blue";
  title.step("a light green tint is chosen in the colour dialog", [&] {
    person.click(tintWell());
    story::chooseInColourDialog(person, QStringLiteral("#60e060"));
  }, scrolled);
  const QColor green = meanInk(title.canvasPage());
  EXPECT_GT(green.green(), std::max(green.red(), green.blue()) + 30)
      << "after the green tint the title draws as " << green.name().toStdString();
  ASSERT_TRUE(material()->textureOffsetColor().has_value());
  EXPECT_TRUE(near(*material()->textureOffsetColor(), QColor("#60e060")));
  // The pop-over shows the category of the preset picked before.
  title.step("a brushed metal texture is picked in the pop-over",
             [&] { story::pickThumbnail(person, "Texture Pictures", "metal_brushed.jpg"); }, scrolled);
  ASSERT_TRUE(material()->textureFileName().has_value());
  EXPECT_TRUE(QString::fromStdString(*material()->textureFileName()).endsWith("metal_brushed.jpg"));
  lookScrolled("the texture pop-over closes", [&] { closePopover(person, "Texture"); });

  const QImage textured = title.canvasPage();
  lookScrolled("the environment pop-over opens", [&] {
    QWidget* environment = person.find<VLSharpImageView>("Environment", main);
    scrollIntoView(environment);
    person.click(environment);
  });
  title.step("a sky is picked as the environment",
             [&] { story::pickThumbnail(person, "Environment Map Pictures", "env_sky.jpg"); }, scrolled);
  ASSERT_EQ(material()->textureEnvFileName(), std::optional<std::string>("3DEnvironment/env_sky.jpg"));
  const QImage reflecting = title.canvasPage();
  EXPECT_GT(story::changedShare(textured, reflecting), 0.0005) << "the environment changed no pixel";
  lookScrolled("the environment pop-over closes", [&] { closePopover(person, "Environment Map"); });

  lookScrolled("the normal-map pop-over opens", [&] {
    QWidget* normalMap = person.find("Normal Map...", main);
    scrollIntoView(normalMap);
    person.click(normalMap);
  });
  title.step("pebbles are picked as the normal map",
             [&] { story::pickThumbnail(person, "Normal Map Pictures", "pebbles.jpg"); }, scrolled);
  ASSERT_TRUE(material()->normalMapFileName().has_value());
  EXPECT_GT(story::changedShare(reflecting, title.canvasPage()), 0.0005) << "the normal map changed no pixel";
  lookScrolled("the normal-map pop-over closes", [&] { closePopover(person, "Normal Map"); });

  // The lights.
  auto* ball = person.find<VLSphericalLocatorControl>("Light position", main);
  ASSERT_NE(ball, nullptr);
  lookScrolled("the section scrolls down to the lights", [&] {
    scrollIntoView(ball);
    scrollIntoView(person.find("Cast Shadow", main));
  });
  const auto lights = [&] { return material()->lightingUnit()->lightDictionary(); };
  const vl::Value lightsBefore = lights();
  title.step("a light is dragged across the light ball", [&] {
    const auto spot = spotLit(ball, true);
    ASSERT_NE(spot, nullptr) << "no light is on";
    const QPoint from = onSpot(ball, spot);
    const QPoint centre = ball->centerPoint().toPoint();
    person.drag(ball, from, centre + (centre - from) / 2);
  }, scrolled);
  EXPECT_NE(lights(), lightsBefore) << "the drag moved no light";

  // Every light of the default set is on: one is picked, switched off and on again.
  const auto spot = ball->locatorItems().empty() ? nullptr : ball->locatorItems().front();
  ASSERT_NE(spot, nullptr);
  title.step("a light is picked on the ball and switched off", [&] {
    person.click(ball, onSpot(ball, spot));
    ASSERT_EQ(ball->selectedLocatorItem(), spot) << "the click picked another light";
    person.click(person.find("Light On", main));
  }, scrolled);
  EXPECT_FALSE(spot->isLit());
  title.step("the light is switched on again", [&] { person.click(person.find("Light On", main)); }, scrolled);
  EXPECT_TRUE(spot->isLit());
  const QImage twoLights = title.canvasPage();
  title.step("the light is ticked to cast a shadow", [&] { person.click(person.find("Cast Shadow", main)); }, scrolled);
  const QImage shadowed = title.canvasPage();
  title.savePicture(shadowed, "cast-shadow");
  EXPECT_GT(shadingSpread(shadowed), 40) << "the title turned flat when its light cast a shadow";
  title.step("the light's shadow is unticked", [&] { person.click(person.find("Cast Shadow", main)); }, scrolled);
  EXPECT_GT(shadingSpread(title.canvasPage()), 40) << "the title stays flat after the shadow is unticked";
  EXPECT_LT(story::changedShare(twoLights, title.canvasPage()), 0.0005) << "unticking the shadow did not bring the look back";

  // The finished title leaves through the File menu as PNG and PDF, read back by outside readers.
  story::exportAndReadBack(title, "title");
}

}  // namespace
