// A 3D title given a metal and a glass look as a person gives it: presets
// from the material grid, an environment map from its pop-over, the texture
// offset dragged. A reflection shows the environment and stays where it is
// when the texture moves; a texture-bound pattern would move with it.
#include <gtest/gtest.h>

#include <QImage>
#include <QMainWindow>
#include <algorithm>
#include <cmath>

#include "Core3/VL3Document.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3MaterialUnit3D.h"
#include "Core3/VL3StyleUnit3D.h"
#include "Stories/3D/MaterialSteps.h"
#include "Stories/Support/CommonSteps.h"
#include "Stories/Support/Story.h"
#include "Window/VLWindowController.h"

namespace {

using story::Story;

// Off until the Material section fits its window: on both screens the
// window is 1100 x 720 and the section's environment picture, map buttons
// and lights lie below it with no scroll area to reach them, so a person
// cannot pick the environment map (the category pop-up's menu never opens).
TEST(MaterialsStory, DISABLED_MetalAndGlassReflectTheirEnvironment) {
  VLWindowController* window = story::app::launch();
  ASSERT_NE(window, nullptr);
  QMainWindow* main = window->mainWindow();
  Story materials("materials");
  story::Person& person = materials.person();
  materials.expectFault(story::Check::Saved, "the camera's aspect ratio is stored from the last render, not from the layer");
  materials.expectFault(story::Check::Undoable, "the camera's aspect ratio is stored from the last render, not from the layer");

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

  materials.look("the environment pop-over opens", [&] { person.click(person.find("Environment", main)); });
  materials.step("a sky is picked as the environment",
                 [&] { story::pickThumbnail(person, "Environment Map Pictures", "env_sky.jpg"); });
  ASSERT_EQ(material()->textureEnvFileName(), std::optional<std::string>("3DEnvironment/env_sky.jpg"));
  const QImage sky = materials.canvasPage();
  materials.savePicture(sky, "chrome-sky");
  EXPECT_GT(story::changedShare(chrome, sky), 0.002) << "the metal reflects the new environment";
  materials.look("the environment pop-over closes", [&] { person.click(person.find("Environment", main)); });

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
}

}  // namespace
