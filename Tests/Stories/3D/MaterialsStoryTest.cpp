// A 3D title given a metal and a glass look as a person gives it: presets
// from the material grid, an environment map from its pop-over, the texture
// offset dragged. A reflection shows the environment and stays where it is
// when the texture moves; a texture-bound pattern would move with it.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QMainWindow>
#include <algorithm>
#include <cmath>

#include "Browsers/VL3SourceCell.h"
#include "Browsers/VL3SourceMatrix.h"
#include "Browsers/VLImageBrowserItem.h"
#include "Browsers/VLImageBrowserView.h"
#include "Controls/VLComboControlView.h"
#include "Controls/VLSharpImageView.h"
#include "Controls/VLSwitchButton.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3MaskUnit.h"
#include "Core3/VL3MaterialUnit3D.h"
#include "Core3/VL3StyleUnit3D.h"
#include "Stories/3D/MaterialSteps.h"
#include "Stories/Support/CommonSteps.h"
#include "Stories/Support/Story.h"
#include "Window/VLWindowController.h"

namespace {

using story::Story;

// Clicks the first thumbnail of the browser that lies in view and answers its file's name.
std::string pickFirstShownThumbnail(story::Person& person, const QString& browserName, QWidget* window) {
  auto* browser = person.find<VLImageBrowserView>(browserName, window);
  if (!browser) return {};
  const auto& items = browser->items();
  for (size_t i = 0; i < items.size(); ++i) {
    const QRect frame = browser->itemFrameAtIndex(int(i));
    if (!items[i]->path() || !browser->viewport()->rect().contains(frame.center())) continue;
    person.click(browser->viewport(), frame.center());
    return QFileInfo(QString::fromStdString(*items[i]->path())).fileName().toStdString();
  }
  ADD_FAILURE() << "no thumbnail of " << browserName.toStdString() << " is in view";
  return {};
}

TEST(MaterialsStory, MetalAndGlassReflectTheirEnvironment) {
  VLWindowController* window = story::app::launch();
  ASSERT_NE(window, nullptr);
  QMainWindow* main = window->mainWindow();
  Story materials("materials");
  story::Person& person = materials.person();
  // The Material section is taller than the column and scrolls; the check
  // clips what lies below its viewport at the scroll area's own frame.

  story::closeWelcomeWindow(materials);
  materials.step("a 3D text layer is added from the tool strip", [&] {
    person.click(person.find("Add Layer...", main));
    person.choosePopUpItem("3D Text Layer");
  });
  ASSERT_TRUE(materials.document()->layers().back()->is3D());
  const auto material = [&] { return materials.document()->layers().back()->styleUnit3D()->materialUnit(); };

  materials.look("the materials section opens", [&] {
    QWidget* header = person.find("Material", main);
    ASSERT_NE(header, nullptr);
    person.click(header, QPoint(30, header->height() / 2));
  });

  materials.step("the metal preset Chrome is picked in the grid",
                 [&] { story::pickPreset(person, main, "Metal", "Chrome"); });
  ASSERT_EQ(material()->materialTemplate(), std::optional<std::string>("Metal/Chrome"));
  const QImage chrome = materials.canvasPage();

  materials.look("the environment pop-over opens", [&] {
    person.click(person.find<VLSharpImageView>("Environment", main));
    EXPECT_TRUE(story::waitFor([&] { return person.sees("Environment Map Pictures"); })) << "the pop-over never showed";
  });
  materials.step("a sky is picked as the environment",
                 [&] { story::pickThumbnail(person, "Environment Map Pictures", "env_sky.jpg"); });
  ASSERT_EQ(material()->textureEnvFileName(), std::optional<std::string>("3DEnvironment/env_sky.jpg"));
  const QImage sky = materials.canvasPage();
  materials.savePicture(sky, "chrome-sky");
  EXPECT_GT(story::changedShare(chrome, sky), 0.002) << "the metal reflects the new environment";
  materials.look("the environment pop-over closes", [&] { person.click(person.find<VLSharpImageView>("Environment", main)); });

  // The reflection follows the view, not the surface: moving the texture
  // leaves the untextured metal as it was.
  const vl::Point pan = material()->texturePan();
  materials.step("the texture offset is dragged", [&] {
    QWidget* offset = person.find("Texture Offset", main);
    ASSERT_NE(offset, nullptr);
    const QPoint centre = offset->rect().center();
    person.drag(offset, centre, centre + QPoint(offset->width() / 3, -offset->height() / 3));
  });
  ASSERT_NE(material()->texturePan().x, pan.x) << "the drag moved the texture";
  const QImage moved = materials.canvasPage();
  materials.savePicture(moved, "chrome-texture-moved");
  EXPECT_LT(story::changedShare(sky, moved), 0.0005) << "the reflection moved with the texture";

  // Showing another category applies nothing and marks nothing there.
  materials.look("the Glass category is shown", [&] {
    person.clickAndChoose(person.find("Material Category", main), QStringLiteral("Glass"));
  });
  auto* grid = person.find<VL3SourceMatrix>("Material Presets", main);
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->selectedCell(), nullptr) << "a Glass preset looks applied";
  ASSERT_EQ(material()->materialTemplate(), std::optional<std::string>("Metal/Chrome"));

  materials.step("the glass preset Clear Glass is picked in the grid",
                 [&] { story::pickPreset(person, main, "Glass", "Clear Glass"); });
  ASSERT_EQ(material()->materialTemplate(), std::optional<std::string>("Glass/Clear_Glass"));
  const QImage glass = materials.canvasPage();
  materials.savePicture(glass, "glass");
  EXPECT_GT(story::changedShare(moved, glass), 0.002) << "glass looks unlike chrome";
  materials.step("the texture offset of the glass is dragged", [&] {
    QWidget* offset = person.find("Texture Offset", main);
    ASSERT_NE(offset, nullptr);
    const QPoint centre = offset->rect().center();
    person.drag(offset, centre, centre + QPoint(-offset->width() / 3, offset->height() / 3));
  });
  EXPECT_LT(story::changedShare(glass, materials.canvasPage()), 0.0005) << "the glass's reflection moved with the texture";

  // A 3D mask picked in its section turns the section's switch on.
  materials.look("the 3D mask section opens", [&] {
    auto* header = person.find<VLComboControlView>("Mask", main);
    ASSERT_NE(header, nullptr);
    person.click(header, QPoint(30, header->height() / 2));
  });
  auto* maskSwitch = person.find<VLSwitchButton>("Mask on", main);
  ASSERT_NE(maskSwitch, nullptr);
  EXPECT_EQ(maskSwitch->state(), 0);
  std::string picked;
  materials.step("a mask is picked in the 3D mask section",
                 [&] { picked = pickFirstShownThumbnail(person, "Masks", main); });
  const auto mask = [&] { return materials.document()->layers().back()->styleUnit3D()->maskUnit(); };
  ASSERT_TRUE(mask()->isMask());
  EXPECT_EQ(mask()->dataRef(), "Masks/" + picked);
  EXPECT_EQ(maskSwitch->state(), 1) << "the Mask switch shows the 3D mask applied";
}

}  // namespace
