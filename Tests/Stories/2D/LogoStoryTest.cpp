// A 2D logo made start to end as a person makes it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>

#include "Core3/VL3Document.h"
#include "Core3/VL3Layer.h"
#include "Stories/Support/CommonSteps.h"
#include "Stories/Support/ExportReader.h"
#include "Stories/Support/Story.h"
#include "Window/VLWindowController.h"

namespace {

using story::Check;
using story::Story;

// Opens an inspector section by its header (nothing when it is open).
void openSection(story::Person& person, QWidget* window, const char* title) {
  QWidget* header = person.find(QString::fromLatin1(title), window);
  ASSERT_NE(header, nullptr);
  person.click(header, QPoint(30, header->height() / 2));
}

// Chooses a colour in the desktop's colour dialog the well opens.
void chooseColour(story::Person& person, QWidget* well, const QString& name) {
  person.click(well);
  QColorDialog* dialog = nullptr;
  ASSERT_TRUE(story::waitFor([&] {
    for (QWidget* window : QApplication::topLevelWidgets())
      if (auto* colours = qobject_cast<QColorDialog*>(window); colours && colours->isVisible()) dialog = colours;
    return dialog != nullptr;
  })) << "no colour dialog opened";
  // The dialog's "HTML:" field takes the colour as a person types it.
  QLineEdit* html = nullptr;
  for (QLineEdit* field : dialog->findChildren<QLineEdit*>())
    if (field->isVisible() && field->text().startsWith(QLatin1Char('#'))) html = field;
  ASSERT_NE(html, nullptr);
  // The panel has no buttons: the colour applies as it is entered.
  person.enterText(html, name);
}

TEST(LogoStory, ALogoFromStartToExport) {
  VLWindowController* window = story::app::launch();
  ASSERT_NE(window, nullptr);
  QMainWindow* main = window->mainWindow();
  Story logo("logo");
  story::Person& person = logo.person();

  story::closeWelcomeWindow(logo);
  logo.step("the title is typed into the text inspector",
            [&] { story::typeIntoTextInspector(person, main, QStringLiteral("VELLORA")); });
  ASSERT_EQ(logo.document()->layers().size(), 1u);

  logo.look("the fill section opens", [&] { openSection(person, main, "Fill"); });
  logo.step("a red fill is chosen in the colour dialog",
            [&] { chooseColour(person, person.find("Fill Color", main), QStringLiteral("#d02020")); });
  logo.step("the fill becomes a gradient", [&] { person.click(person.find("Gradient", person.find("Color or Gradient", main))); });

  logo.look("the stroke section opens", [&] { openSection(person, main, "Stroke"); });
  logo.step("strokes are switched on", [&] { person.click(person.find("Stroke on", main)); });
  logo.step("a second stroke is added", [&] { person.click(person.find("Add Stroke", main)); });

  logo.look("the effects section opens", [&] { openSection(person, main, "Effects"); });
  logo.step("a drop shadow is switched on", [&] { person.click(person.find("Drop Shadow", main)); });
  logo.step("the shadow's blur is dragged wider", [&] {
    QWidget* blur = person.find<QSlider>("Blur", main);
    ASSERT_NE(blur, nullptr);
    person.dragSliderTo(blur, qobject_cast<QSlider*>(blur)->maximum() / 3);
  });

  logo.look("the layers panel opens", [&] { person.click(person.find("Layers", main)); });
  logo.step("a layer is added with the panel's plus button", [&] { person.click(person.find("Add Layer", main)); });
  EXPECT_EQ(logo.document()->layers().size(), 2u) << "the panel's plus button added no layer";
  logo.step("it is deleted with the panel's minus button", [&] { person.click(person.find("Delete Layer", main)); });
  EXPECT_EQ(logo.document()->layers().size(), 1u) << "the panel's minus button deleted no layer";

  const std::string png = logo.folder() + "/logo.png";
  logo.look("the page is exported as PNG from the File menu", [&] {
    person.whenDialogShows([&](QWidget* dialog) {
      person.chooseInComboBox(person.find<QComboBox>("Format", dialog), "PNG");
      person.answerFileDialog(dialog, QString::fromStdString(png));
    });
    person.chooseMenu({"File", "Export..."});
    ASSERT_TRUE(story::waitFor([&] { return QFileInfo::exists(QString::fromStdString(png)); }));
  });
  const QImage read = story::readExport(png, 72);
  ASSERT_FALSE(read.isNull()) << "an outside reader cannot read " << png;
  const QImage page = logo.pageAt(72);
  EXPECT_EQ(read.size(), page.size());
  const story::PictureDifference d = story::comparePicturesNear(read, page, 48);
  EXPECT_LT(d.shareAbove, 0.001) << "the PNG an outside reader reads is not the page (largest difference " << d.largest
                                 << ")";
}

}  // namespace
