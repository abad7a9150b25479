// A person dresses a 3D title in a colour, a texture and a normal map from
// the Material section's pop-overs, and every pick undoes to the material
// before it: the tint the texture replaced, the normal map switched off again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QScrollArea>
#include <QWheelEvent>

#include "Controls/VLColorWell.h"
#include "Controls/VLSharpImageView.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3MaterialUnit3D.h"
#include "Core3/VL3StyleUnit3D.h"
#include "Stories/3D/MaterialSteps.h"
#include "Stories/Support/CommonSteps.h"
#include "Stories/Support/Story.h"
#include "Window/VLWindowController.h"

namespace {

using story::Check;
using story::Story;

// Turns the wheel over the inspector's scroll area until the whole control
// shows in it, as a person scrolls down to a control below the fold.
void wheelTo(QWidget* control) {
  ASSERT_NE(control, nullptr);
  QScrollArea* area = nullptr;
  for (QWidget* w = control->parentWidget(); w && !area; w = w->parentWidget()) area = qobject_cast<QScrollArea*>(w);
  ASSERT_NE(area, nullptr) << "the control lies in no scroll area";
  QWidget* port = area->viewport();
  const auto place = [&] { return QRect(control->mapTo(port, QPoint(0, 0)), control->size()); };
  for (int notch = 0; notch < 40 && !port->rect().contains(place()); ++notch) {
    const QPoint at = port->rect().center();
    QWheelEvent wheel(QPointF(at), QPointF(port->mapToGlobal(at)), QPoint(), QPoint(0, place().top() < 0 ? 120 : -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(port, &wheel);
    QApplication::processEvents();
  }
  ASSERT_TRUE(port->rect().contains(place())) << "the wheel does not bring the control into view";
}

// Escape closes the pop-over in front with the name.
void escapeFrom(story::Person& person, const QString& name) {
  QWidget* popover = story::shownWindow(name);
  ASSERT_NE(popover, nullptr) << name.toStdString() << " is not shown";
  person.press(QKeySequence(Qt::Key_Escape), popover);
  ASSERT_TRUE(story::waitFor([&] { return !popover->isVisible(); })) << name.toStdString() << " stays open";
}

TEST(MapUndoStory, EveryMapPickUndoesToTheMaterialBeforeIt) {
  VLWindowController* window = story::app::launch();
  ASSERT_NE(window, nullptr);
  QMainWindow* main = window->mainWindow();
  Story maps("map undo");
  story::Person& person = maps.person();

  story::closeWelcomeWindow(maps);
  maps.step("a 3D text layer is added from the tool strip", [&] {
    person.click(person.find("Add Layer...", main));
    person.choosePopUpItem("3D Text Layer");
  });
  ASSERT_TRUE(maps.document()->layers().back()->is3D());
  const auto material = [&] { return maps.document()->layers().back()->styleUnit3D()->materialUnit(); };

  // The Material section scrolls: the checks follow its controls there.
  story::StepOptions popover;
  popover.skip = {Check::Drawn, Check::Undoable, Check::Saved};
  maps.step("the material section opens", [&] { story::clickSectionHeader(person, main, "Material"); }, popover);
  // A preset without a normal map: the pick below switches one on.
  maps.step("the preset Red Plastic is picked", [&] { story::pickPreset(person, main, "Simple", "Red Plastic"); });
  ASSERT_FALSE(material()->hasBumpMap()) << "the preset has a normal map of its own";

  maps.step("the texture pop-over opens", [&] { person.click(person.find<VLSharpImageView>("Texture", main)); },
            popover);
  maps.step("a blue solid colour is chosen", [&] {
    person.click(person.find<VLColorWell>("Solid Color"));
    story::chooseInColourDialog(person, QStringLiteral("#2050e0"));
  });
  const std::optional<vl::Color> tint = material()->textureOffsetColor();
  ASSERT_TRUE(tint.has_value());
  // The texture takes the tint of its own picture; its undo gives the blue back.
  maps.step("a brushed metal texture is picked",
            [&] { story::pickThumbnail(person, "Texture Pictures", "metal_brushed.jpg"); });
  EXPECT_NE(material()->textureOffsetColor(), tint) << "the texture kept the solid colour's tint";
  maps.step("the texture pop-over closes", [&] { escapeFrom(person, "Texture"); }, popover);

  maps.step("the normal-map pop-over opens", [&] {
    QWidget* normalMap = person.find("Normal Map...", main);
    wheelTo(normalMap);
    person.click(normalMap);
  }, popover);
  maps.step("pebbles are picked as the normal map",
            [&] { story::pickThumbnail(person, "Normal Map Pictures", "pebbles.jpg"); });
  EXPECT_TRUE(material()->hasBumpMap()) << "the picked normal map is off";
  maps.step("the normal-map pop-over closes", [&] { escapeFrom(person, "Normal Map"); }, popover);
}

}  // namespace
