// Every inspector section a person opens, for a text layer and for an image
// layer, on the screen the story runs on: each control of the open section
// lies inside the docked column or is reached by scrolling it (the visible
// check after every step), also with a gradient fill and with the effects
// switched on.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QMainWindow>
#include <QSlider>

#include "Controls/VLComboView.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3Layer.h"
#include "Stories/Support/CommonSteps.h"
#include "Stories/Support/Story.h"
#include "Window/VLDocumentWindow.h"
#include "Window/VLWindowController.h"

namespace {

using story::Story;

// Opens an inspector section by its header (nothing when it is open) and
// waits, as a person does, until it has slid open.
void openSection(story::Person& person, QWidget* window, const QString& title) {
  QWidget* header = person.find(title, window);
  ASSERT_NE(header, nullptr) << title.toStdString();
  person.click(header, QPoint(30, header->height() / 2));
  const VLComboView* accordion = story::app::frontWindow()->ui().inspector2DContentView;
  ASSERT_TRUE(story::waitFor([&] { return !accordion->isAnimating(); })) << "the section never came to rest";
}

// Each section of the selected layer, one after the other.
void openEverySection(Story& layout, QWidget* window, const QStringList& titles, const std::string& layer) {
  for (const QString& title : titles)
    layout.look("the " + title.toStdString() + " section of the " + layer + " opens",
                [&] { openSection(layout.person(), window, title); });
}

TEST(InspectorLayoutStory, EverySectionOfATextAndAnImageLayerFitsTheColumn) {
  VLWindowController* window = story::app::launch();
  ASSERT_NE(window, nullptr);
  QMainWindow* main = window->mainWindow();
  Story layout("inspector-layout");
  story::Person& person = layout.person();

  story::closeWelcomeWindow(layout);
  layout.step("a title is typed into the text inspector",
              [&] { story::typeIntoTextInspector(person, main, QStringLiteral("LAYOUT")); });
  openEverySection(layout, main, {"Fill", "Stroke", "Effects", "Mask", "Geometry", "Text"}, "text layer");

  layout.look("the fill section opens again", [&] { openSection(person, main, QStringLiteral("Fill")); });
  layout.step("the fill becomes a gradient, its editor and angle dial shown",
              [&] { person.click(person.find("Gradient", person.find("Color or Gradient", main))); });
  layout.look("the effects section opens again", [&] { openSection(person, main, QStringLiteral("Effects")); });
  layout.step("a drop shadow is switched on", [&] { person.click(person.find("Drop Shadow", main)); });
  layout.step("the shadow's blur is dragged wider", [&] {
    QWidget* blur = person.find<QSlider>("Blur", main);
    ASSERT_NE(blur, nullptr);
    person.dragSliderTo(blur, qobject_cast<QSlider*>(blur)->maximum() / 2);
  });

  const QString picture = QString::fromStdString(layout.folder()) + QStringLiteral("/picture.png");
  QImage image(120, 80, QImage::Format_ARGB32);
  image.fill(QColor(40, 120, 200));
  ASSERT_TRUE(image.save(picture));
  const size_t before = layout.document()->layers().size();
  layout.step(
      "an image layer is added from the Arrange menu",
      [&] {
        person.whenDialogShows([&](QWidget* dialog) { person.answerFileDialog(dialog, picture); });
        person.chooseMenu({"Arrange", "Add Image..."});
        ASSERT_TRUE(story::waitFor([&] { return layout.document()->layers().size() == before + 1; }))
            << "no image layer was added";
      });
  openEverySection(layout, main, {"Stroke", "Effects", "Mask", "Geometry"}, "image layer");
}

}  // namespace
