// The effects of a 3D title as a person gives them in the inspector's 3D
// Effects and Mask sections: a shadow moved and softened, a glow widened, a
// focus blur switched on and changed, a mask applied and taken off; then the
// page exported as PNG and PDF and read back by outside readers.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QImage>
#include <QMainWindow>
#include <QSlider>

#include "Browsers/VLImageBrowserItem.h"
#include "Browsers/VLImageBrowserView.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3FocusUnit3D.h"
#include "Core3/VL3GlowUnit3D.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3MaskUnit.h"
#include "Core3/VL3ShadowUnit3D.h"
#include "Core3/VL3StyleUnit3D.h"
#include "Stories/3D/MaterialSteps.h"
#include "Stories/Support/CommonSteps.h"
#include "Stories/Support/Story.h"
#include "Window/VLWindowController.h"

namespace {

using story::Check;
using story::Story;

// The group of the 3D Effects section with that name (shadow, glow, focus):
// the three groups name their sliders alike ("Blur").
QWidget* effectsGroup(QWidget* window, const char* objectName) {
  // Searches by object name through all descendants, unlike the finds by visible name elsewhere. A
  // function that returns a value cannot use ASSERT, so a missing group is reported here and comes
  // back as null for the caller to stop on.
  QWidget* group = window->findChild<QWidget*>(QString::fromLatin1(objectName));
  EXPECT_NE(group, nullptr) << objectName;
  return group;
}

// Maps a share from 0 to 1 onto the slider's own range: 0.6 on a range of 0 to 100 aims at 60, and
// 0.1 on -50 to 50 aims at -40. The search stays inside the given group because several groups
// have a slider called "Blur".
void dragSlider(story::Person& person, QWidget* within, const char* name, double share) {
  auto* slider = person.find<QSlider>(QString::fromLatin1(name), within);
  ASSERT_NE(slider, nullptr) << name;
  person.dragSliderTo(slider, slider->minimum() + (slider->maximum() - slider->minimum()) * share);
}

// Each part reads a value from the layer's style, acts through the inspector and compares the
// value again. The parts build on one another: effects stay on once they are switched on, and the
// mask must be applied before its switch can take it off. EXPECT lets the story go on past an
// effect that failed, while ASSERT stops it where later lines would use a null pointer.
TEST(ThreeDEffectsStory, ShadowGlowFocusBlurAndMaskOnA3DTitle) {
  VLWindowController* window = story::app::launch();
  ASSERT_NE(window, nullptr);
  QMainWindow* main = window->mainWindow();
  Story effects("3D effects");
  story::Person& person = effects.person();

  story::closeWelcomeWindow(effects);
  effects.step("a 3D text layer is added from the tool strip", [&] {
    person.click(person.find("Add Layer...", main));
    person.choosePopUpItem("3D Text Layer");
  });
  ASSERT_TRUE(effects.document()->layers().back()->is3D());
  const std::shared_ptr<VL3Layer> title = effects.document()->layers().back();
  // Asks the layer for its style unit on every call, so a check sees the unit the layer holds at
  // that moment and not one kept from before a step.
  const auto style = [&] { return title->styleUnit3D(); };
  effects.step("the title is typed into the text inspector",
               [&] { story::typeIntoTextInspector(person, main, QStringLiteral("SALE")); });

  effects.look("the 3D effects section opens", [&] {
    QWidget* header = person.find("Effects", main);
    ASSERT_NE(header, nullptr);
    // The press lands 30 pixels from the header's left edge at half its height, however wide the
    // header is.
    person.click(header, QPoint(30, header->height() / 2));
  });
  QWidget* shadow = effectsGroup(main, "shadow3DContainerView");
  QWidget* glow = effectsGroup(main, "glow3DContainerView");
  QWidget* focus = effectsGroup(main, "focusContainerView");
  // Stops here if a group is missing, before a null widget is passed on as the place to search in.
  ASSERT_TRUE(shadow && glow && focus);

  effects.step("the 3D shadow is switched on", [&] { person.click(person.find<QCheckBox>("3D Shadow", shadow)); });
  EXPECT_TRUE(style()->isShadow());
  // Both values are taken after the shadow is switched on, so a difference found below comes from
  // the drags and not from the switch.
  const vl::Point light = style()->shadowUnit()->lightPosition();
  const float shadowBlur = style()->shadowUnit()->blur();
  effects.step("the shadow's light is dragged to move it and its blur dragged softer", [&] {
    QWidget* pad = person.find("Shadow light position", shadow);
    ASSERT_NE(pad, nullptr);
    const QPoint centre = pad->rect().center();
    // Moves a quarter of the width left and a fifth of the height down: on a pad of 100 by 100,
    // from (49, 49) to (24, 69). The sideways part matters, as the check below compares only x.
    person.drag(pad, centre, centre + QPoint(-pad->width() / 4, pad->height() / 5));
    dragSlider(person, shadow, "Blur", 0.6);
  });
  EXPECT_NE(style()->shadowUnit()->lightPosition().x, light.x) << "the drag moved the shadow's light";
  EXPECT_NE(style()->shadowUnit()->blur(), shadowBlur);

  const float glowWidth = style()->glowUnit()->glowEffectWidth();
  effects.step("the glow is switched on and its width dragged wider", [&] {
    person.click(person.find<QCheckBox>("Glow", glow));
    dragSlider(person, glow, "Width", 0.8);
  });
  EXPECT_TRUE(style()->isGlow());
  EXPECT_NE(style()->glowUnit()->glowEffectWidth(), glowWidth);

  const float depth = style()->focusUnit()->focusDepth();
  effects.step("the focus blur is switched on", [&] { person.click(person.find<QCheckBox>("Focus Blur", focus)); });
  EXPECT_TRUE(style()->isFocusBlur());
  effects.step("the focus depth is dragged to the front and the blur stronger", [&] {
    dragSlider(person, focus, "Focus Depth", 0.1);
    dragSlider(person, focus, "Blur", 0.5);
  });
  EXPECT_NE(style()->focusUnit()->focusDepth(), depth);

  effects.look("the 3D mask section opens", [&] {
    QWidget* header = person.find("Mask", main);
    ASSERT_NE(header, nullptr);
    person.click(header, QPoint(30, header->height() / 2));
  });
  effects.step("a mask is picked in the mask browser", [&] {
    auto* browser = person.find<VLImageBrowserView>("Masks", main);
    ASSERT_NE(browser, nullptr);
    // Must come before the frame of item 0 is asked for, as an empty browser has no such item.
    ASSERT_FALSE(browser->items().empty()) << "the mask browser shows no masks";
    const QRect frame = browser->itemFrameAtIndex(0);
    ASSERT_TRUE(browser->viewport()->rect().contains(frame.center())) << "the first mask is in view";
    // The frame is in viewport coordinates, so the click goes to the viewport and not to the
    // browser around it.
    person.click(browser->viewport(), frame.center());
  });
  EXPECT_TRUE(style()->maskUnit()->isMask()) << "the picked mask is not applied";
  effects.step("the mask is switched off in the section's header", [&] { person.click(person.find("Mask on", main)); });
  // With the mask off again, the page exported below has the title unmasked, with its shadow, glow
  // and focus blur still on.
  EXPECT_FALSE(style()->maskUnit()->isMask()) << "the mask stays applied";

  // Exported and read back by outside readers: the page as the program renders it.
  story::exportAndReadBack(effects, "title");
}

}  // namespace
