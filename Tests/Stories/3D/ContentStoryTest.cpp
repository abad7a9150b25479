// The content library as a newcomer walks through it: the welcome window's
// sample browser, a sample opened, the welcome window asked for again; every
// tab of the content panel and every category of each, each showing cells or
// the line that says how to fill it; a folder of pictures chosen for the
// photo browser and a photo put on the page; a shader ball made in the
// custom shader editor and used, opened again for editing, a broken ball
// refused; every material category and a custom material edited.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMainWindow>
#include <QMessageBox>
#include <QPainter>
#include <QTableView>
#include <QTreeView>
#include <functional>

#include "Browsers/VL3SourceCell.h"
#include "Browsers/VL3SourceMatrix.h"
#include "Browsers/VLAssistantTabButtonsView.h"
#include "Browsers/VLEmptyStateLine.h"
#include "Browsers/VLImageBrowserView.h"
#include "Browsers/VLPictCatalog.h"
#include "Browsers/VLShaderCell.h"
#include "Browsers/VLShaderMatrix.h"
#include "Browsers/VLSourceMatrix.h"
#include "Browsers/VLStyleTemplateMatrix.h"
#include "Controls/VLBackgroundView.h"
#include "Controls/VLFlatButtonCell.h"
#include "Core3/VL3DataSource.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3Layer.h"
#include "Core3/VL3ShaderUnit.h"
#include "Core3/VL3StyleUnit2D.h"
#include "Core3/VL3StyleUnit3D.h"
#include "Core3/VL3TextureUnit.h"
#include "Core3/VL3MaterialUnit3D.h"
#include "Platform/AppKit/Core/DocumentController.h"
#include "Platform/AppKit/PopUpButton.h"
#include "Stories/Support/CommonSteps.h"
#include "Stories/Support/Story.h"
#include "VLPreferencesController.h"
#include "Window/VLCustomShaderController.h"
#include "Window/VLDocumentWindow.h"
#include "Window/VLWindowController.h"

namespace {

using story::Check;
using story::Person;
using story::Story;

// The widgets of the class inside `area` (found by their C++ class: not
// every one of ours declares a meta-object).
template <class W>
std::vector<W*> widgetsIn(QWidget* area) {
  // The search covers widgets at any depth below `area` but not `area` itself, which must not be
  // null. The cast keeps subclasses of W too, and the result is empty when nothing matches.
  std::vector<W*> found;
  for (QWidget* widget : area->findChildren<QWidget*>())
    if (auto* one = dynamic_cast<W*>(widget)) found.push_back(one);
  return found;
}

// The welcome window, when shown.
QWidget* welcomeWindow() {
  // A window that was closed can live on as a hidden top-level widget, so its name alone does not
  // prove it is open. The tests read a null result as "the welcome window is gone".
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->isVisible() && window->objectName() == QLatin1String("Assistant")) return window;
  return nullptr;
}

// The empty-state line shown over one of the widgets inside `area`, or null.
VLEmptyStateLine* shownEmptyLine(QWidget* area) {
  // Qt counts a widget as visible only when its ancestors are visible as well, so a line on a tab
  // that is not open is passed over. A visible line without text tells the person nothing and is
  // passed over too.
  for (VLEmptyStateLine* line : widgetsIn<VLEmptyStateLine>(area))
    if (line->isVisible() && !line->text().isEmpty()) return line;
  return nullptr;
}

// The titles of a pop-up's categories, in menu order: its enabled items but
// those that open a dialog ("Custom Folder...").
QStringList choosableItems(vl::PopUpButton* popUp, const QStringList& leaveOut = {}) {
  QStringList titles;
  for (QAction* item : popUp->itemArray()) {
    // The mnemonic mark is taken out before any comparison: "&Photos" becomes "Photos", which
    // `leaveOut` can match and which a person reads in the menu. Separators and untitled items
    // drop out below, as does "Custom Folder..." for its three dots.
    const QString title = QString(item->text()).remove(QLatin1Char('&'));
    if (!item->isSeparator() && item->isEnabled() && !title.isEmpty() && !title.endsWith(QLatin1String("...")) &&
        !leaveOut.contains(title))
      titles << title;
  }
  return titles;
}

// Brings the window to the front, as a click on its title does.
void bringToFront(QWidget* window) {
  window->raise();
  window->activateWindow();
  // Activation is a request that the window system may answer later, hence the wait. Its result is
  // dropped, so a caller that depends on the window being in front has to check `frontWindow()`
  // itself.
  story::waitFor([window] { return window->isActiveWindow(); }, 2000);
}

// Waits until the grid shows cells or its empty line; says what it shows.
void expectCellsOrEmptyLine(const std::string& what, QWidget* area, const std::function<size_t()>& cells) {
  // Both conditions are tried again on each pass, because a grid may fill some time after its
  // category is chosen. Cells are asked for first; the empty line is looked for when the count is
  // 0.
  const bool shown = story::waitFor([&] { return cells() > 0 || shownEmptyLine(area); }, 8000);
  // An expectation rather than an assertion: one bare category is reported by name and the
  // caller's loop still visits the rest.
  EXPECT_TRUE(shown) << what << " shows neither cells nor a line saying how to fill it";
}

// A folder of a few pictures, as a person keeps photos.
QString makePhotoFolder(const std::string& base) {
  const QString folder = QString::fromStdString(base) + QStringLiteral("/Holiday Photos");
  QDir().mkpath(folder);
  // One picture is made per colour, named photo-1.png to photo-3.png. The photo browser test waits
  // for exactly 3 pictures and expects "photo-1" in the first cell, so a colour added or removed
  // here changes that test as well.
  const QColor colours[] = {QColor(0xd0, 0x60, 0x30), QColor(0x30, 0x80, 0xc0), QColor(0x40, 0xa0, 0x50)};
  int n = 0;
  for (const QColor& colour : colours) {
    QImage photo(240, 160, QImage::Format_RGB32);
    photo.fill(colour);
    QPainter painter(&photo);
    painter.setBrush(Qt::white);
    // The circle spans 80 to 160 across and 40 to 120 down, which centres it at (120, 80) in the
    // 240 by 160 picture.
    painter.drawEllipse(QRect(80, 40, 80, 80));
    // Painting is ended before the save, so the file holds the finished drawing and no painter is
    // active on the image while it is written.
    painter.end();
    photo.save(folder + QStringLiteral("/photo-%1.png").arg(++n));
  }
  return folder;
}

// Opens an inspector section by its header.
void openSection(Person& person, QWidget* window, const char* title) {
  QWidget* header = person.find(QString::fromLatin1(title), window);
  // A failed assertion leaves this helper but not the test that called it. The test goes on with
  // the section closed and fails again at the first control it cannot find there.
  ASSERT_NE(header, nullptr);
  person.click(header, QPoint(30, header->height() / 2));
}

// The path runs from the welcome window to an opened sample, then through the content panel of
// that sample's window. An assertion inside a step's lambda ends just that lambda, so whatever
// later code dereferences is asserted once more in the test body. The order matters: the panel is
// searched in the sample's window, and the blank document must be gone before documents are
// counted.
TEST(ContentStory, TheWelcomeWindowItsSamplesAndEveryContentTab) {
  VLWindowController* first = story::app::launch();
  ASSERT_NE(first, nullptr);
  Story content("content");
  Person& person = content.person();

  // --- the welcome window and its sample browser.
  content.look("the sample browser opens from the welcome window", [&] {
    ASSERT_TRUE(story::waitFor([&] { return person.sees("Sample Browser"); })) << "no welcome window at the start";
    person.click("Sample Browser");
    ASSERT_TRUE(story::waitFor([&] { return person.sees("Samples"); }));
  });
  QWidget* welcome = welcomeWindow();
  ASSERT_NE(welcome, nullptr);
  const std::vector<VLAssistantTabButtonsView*> strips = widgetsIn<VLAssistantTabButtonsView>(welcome);
  // Exactly one strip is required, so `front()` below is valid and cannot pick a strip that
  // belongs to something else in the window.
  ASSERT_EQ(strips.size(), 1u);
  VLAssistantTabButtonsView* strip = strips.front();
  auto* samples = person.find<VLImageBrowserView>("Samples", welcome);
  ASSERT_NE(strip, nullptr);
  ASSERT_NE(samples, nullptr);
  const QStringList captions = strip->tabCaptions();
  ASSERT_GE(captions.size(), 2) << "the sample browser offers no category beside the recent documents";
  // Captions and tab rectangles run in parallel: caption i is clicked at the centre of rectangle
  // i. The rectangles are read again for each click, so a layout that shifts between categories
  // does not send the click to an old place.
  for (int i = 0; i < int(captions.size()); ++i) {
    content.look("the sample category \"" + captions[i].toStdString() + "\" is shown", [&] {
      person.click(strip, strip->tabRects()[size_t(i)].center().toPoint());
    });
    expectCellsOrEmptyLine("the sample category \"" + captions[i].toStdString() + "\"", samples,
                           [&] { return samples->items().size(); });
  }
  // The loop above ends on the last category. Going back to the first gives the next step a known
  // list, whose item 0 is then opened.
  content.look("the first sample category is shown again",
               [&] { person.click(strip, strip->tabRects().front().center().toPoint()); });
  ASSERT_FALSE(samples->items().empty()) << "the first sample category is empty";
  content.look("a sample is opened with Choose", [&] {
    // The first click selects the sample and the second confirms it with the button. The step is
    // over when a front window exists that differs from `first`; the wait tests for null first,
    // since there may be no front window for a moment.
    person.click(samples->viewport(), samples->itemFrameAtIndex(0).center());
    person.click(person.find("Choose", welcome));
    ASSERT_TRUE(story::waitFor([&] { return story::app::frontWindow() && story::app::frontWindow() != first; }))
        << "choosing a sample opened no document window";
  });
  EXPECT_EQ(welcomeWindow(), nullptr) << "the welcome window stayed after a sample was opened";
  VLWindowController* window = story::app::frontWindow();
  ASSERT_NE(window, nullptr);
  QMainWindow* main = window->mainWindow();
  ASSERT_FALSE(content.document()->layers().empty()) << "the sample opened as an empty page";
  EXPECT_TRUE(content.document()->isDocumentEdited()) << "an opened sample counts as edited";
  content.look("the blank document of the start is closed", [&] {
    // The shortcut is sent to the blank document's window, which is brought forward first so that
    // the sample is not the one closed. The step ends when one document is left.
    bringToFront(first->mainWindow());
    person.press(QKeySequence::Close, first->mainWindow());
    ASSERT_TRUE(story::waitFor([&] { return vl::DocumentController::sharedDocumentController()->documents().size() == 1; }))
        << "the blank document stayed open";
  });
  // Closing a window lets the system choose which one is active next, so the sample's window is
  // brought forward explicitly and the result is asserted before the story goes on.
  bringToFront(main);
  ASSERT_EQ(story::app::frontWindow(), window);
  content.restart();

  content.look("the welcome window is shown again from the Help menu", [&] {
    person.chooseMenu({"Help", "Welcome to Vellora 3"});
    ASSERT_TRUE(story::waitFor([&] { return welcomeWindow() != nullptr; })) << "the menu item showed no welcome window";
    ASSERT_TRUE(story::waitFor([&] { return person.sees("Get Started"); }));
  });
  // The count is taken while the welcome window is open and compared after it closes: with a
  // document already open, Get Started must leave the number as it was.
  const size_t documents = vl::DocumentController::sharedDocumentController()->documents().size();
  content.look("and closed with Get Started", [&] {
    person.click("Get Started");
    ASSERT_TRUE(story::waitFor([&] { return welcomeWindow() == nullptr; }));
  });
  EXPECT_EQ(vl::DocumentController::sharedDocumentController()->documents().size(), documents)
      << "Get Started with a document open made another document";
  content.look("the sample's window is brought to the front", [&] { bringToFront(main); });
  ASSERT_EQ(story::app::frontWindow(), window);

  // --- the content panel: every tab, every category.
  auto openTab = [&](const char* name) {
    content.look(std::string("the ") + name + " tab opens", [&] {
      // The type is part of the search because names are shared: "Images" is both a tab button and
      // an image browser, "Shapes" a button and a grid, "Layers" a button and a table. A search by
      // name alone could click the content instead of the tab.
      auto* tab = person.find<VLFlatButtonCell>(QString::fromLatin1(name), main);
      ASSERT_NE(tab, nullptr);
      person.click(tab);
    });
  };
  // The titles are collected once, then each is chosen in turn and checked. `area` and `cells` are
  // functions so that they are evaluated after the choice and describe the category now showing,
  // not the one before it.
  auto everyCategory = [&](const char* tab, const char* popUpName, const QStringList& leaveOut,
                           const std::function<QWidget*()>& area, const std::function<size_t()>& cells) {
    auto* popUp = person.find<vl::PopUpButton>(QString::fromLatin1(popUpName), main);
    ASSERT_NE(popUp, nullptr);
    const QStringList categories = choosableItems(popUp, leaveOut);
    EXPECT_FALSE(categories.isEmpty()) << "the " << tab << " tab has no category";
    for (const QString& category : categories) {
      const std::string what = std::string("the ") + tab + " category \"" + category.toStdString() + "\"";
      content.look(what + " is chosen", [&] { person.clickAndChoose(popUp, category); });
      expectCellsOrEmptyLine(what, area(), cells);
    }
  };

  // The view of the tab (by its interface name) that holds the grid.
  auto tabHolding = [](QWidget* grid, const char* view) {
    // The climb starts at the grid itself and gives null when no ancestor has the name. The whole
    // tab is wanted rather than the grid, because an empty line may lie beside the grid and would
    // be missed by a search of the grid's own children.
    QWidget* tab = grid;
    while (tab && tab->objectName() != QLatin1String(view)) tab = tab->parentWidget();
    return tab;
  };

  openTab("Templates");
  auto* styles = person.find<VLStyleTemplateMatrix>("Styles", main);
  ASSERT_NE(styles, nullptr);
  // The tab is checked here because the search for an empty line dereferences it; a null area
  // would crash the test instead of failing it.
  ASSERT_NE(tabHolding(styles, "TemplatesView"), nullptr);
  everyCategory("Styles", "Style Category", {}, [&] { return tabHolding(styles, "TemplatesView"); },
                [&] { return styles->countImages(); });

  openTab("Images");
  auto* images = person.find<VLImageBrowserView>("Images", main);
  ASSERT_NE(images, nullptr);
  ASSERT_NE(tabHolding(images, "FinderView"), nullptr);
  // "Photos" shows the photo browser, visited below.
  everyCategory("Images", "Image Category", {QStringLiteral("Photos")}, [&] { return tabHolding(images, "FinderView"); },
                [&] { return images->items().size(); });

  openTab("Shapes");
  auto* shapes = person.find<VLSourceMatrix>("Shapes", main);
  ASSERT_NE(shapes, nullptr);
  ASSERT_NE(tabHolding(shapes, "IconView"), nullptr);
  everyCategory("Shapes", "Shape Category", {}, [&] { return tabHolding(shapes, "IconView"); },
                [&] { return shapes->numberOfCells(); });

  openTab("Layers");
  {
    auto* layers = person.find<QTableView>("Layers", main);
    ASSERT_NE(layers, nullptr);
    EXPECT_EQ(size_t(layers->model()->rowCount()), content.document()->layers().size())
        << "the layers panel does not list the sample's layers";
  }

  // --- the photo browser: a folder of pictures chosen, a photo used.
  openTab("Images");
  content.look("the Photos category is chosen", [&] {
    person.clickAndChoose(person.find<vl::PopUpButton>("Image Category", main), QStringLiteral("Photos"));
  });
  auto* groups = person.find<QTreeView>("Photo Groups", main);
  auto* photos = person.find<VLPictCatalog>("Photos", main);
  ASSERT_NE(groups, nullptr);
  ASSERT_NE(photos, nullptr);
  QModelIndex customRow;
  ASSERT_TRUE(story::waitFor([&] {
    // The search starts at the first row, goes through top-level rows only and stops at one exact
    // match. It is repeated inside the wait because the groups may be listed after the browser
    // appears; `customRow` stays invalid until the row is found.
    const QModelIndexList found = groups->model()->match(groups->model()->index(0, 0), Qt::DisplayRole,
                                                         QStringLiteral("Custom Folder"), 1, Qt::MatchExactly);
    if (!found.isEmpty()) customRow = found.front();
    return customRow.isValid();
  })) << "the photo groups show no custom folder row";
  content.look("the photo browser's empty groups say how to fill them", [&] {
    person.click(groups->viewport(), groups->visualRect(customRow).center());
  });
  // The empty line is looked for from two levels above the catalogue, which also finds a line
  // placed next to it. Without a parent the catalogue itself is searched.
  QWidget* photoArea = photos->parentWidget() ? photos->parentWidget()->parentWidget() : photos;
  expectCellsOrEmptyLine("the custom folder row without a folder", photoArea,
                         [&] { return size_t(photos->imagesCount()); });
  const QString folder = makePhotoFolder(content.folder());
  content.look("a folder of photos is chosen with the custom folder row's mark", [&] {
    // The answer is prepared before the click, since a modal dialog can keep the click from
    // returning until it is closed. The mark sits in column 1 of the row; the earlier click on
    // column 0 merely selected the row.
    person.whenDialogShows([&](QWidget* dialog) { person.answerFileDialog(dialog, folder); });
    const QModelIndex mark = customRow.sibling(customRow.row(), 1);
    person.click(groups->viewport(), groups->visualRect(mark).center());
    ASSERT_TRUE(story::waitFor([&] { return photos->imagesCount() == 3; }, 10000))
        << "the photo browser shows " << photos->imagesCount() << " pictures of the chosen folder";
  });
  EXPECT_EQ(shownEmptyLine(photoArea), nullptr) << "the empty line stays over the photos";
  const size_t layersBefore = content.document()->layers().size();
  content.step("a photo is put on the page with a click", [&] {
    person.click(photos, VLPictCatalog::cellFrame(0, 0).center().toPoint());
    ASSERT_TRUE(story::waitFor([&] { return content.document()->layers().size() == layersBefore + 1; }))
        << "a click on the photo put nothing on the page";
  });
  const std::shared_ptr<VL3Layer> photo = content.document()->layers().back();
  ASSERT_TRUE(photo->styleUnit2D() && photo->styleUnit2D()->textureUnit());
  const std::optional<std::string> picture = photo->styleUnit2D()->textureUnit()->dataRef();
  // The reference is tested for a value before it is searched. Finding "photo-1" ties the new
  // layer to cell (0, 0), the one clicked; the layer count alone would accept any of the three
  // photos.
  EXPECT_TRUE(picture && picture->find("photo-1") != std::string::npos)
      << "the new layer does not show the clicked photo: " << picture.value_or("(none)");
}

// The visible shader grid of the document window's shader picker (the
// editor's own list lies in the editor's window).
VLShaderMatrix* pickerGrid(QWidget* main) {
  // Child widgets can include separate windows with widgets of their own, so being found below
  // `main` is not enough. Comparing `window()` keeps the grids that really lie in the document
  // window.
  for (VLShaderMatrix* grid : widgetsIn<VLShaderMatrix>(main))
    if (grid->isVisible() && grid->window() == main) return grid;
  return nullptr;
}

// Where the grid shows the ball of the file name; null point when it shows none.
QPoint ballOnGrid(VLShaderMatrix* grid, const std::string& file) {
  int row = -1, column = -1;
  // Folder and last extension are cut off to get the title the grid knows: "Broken Ball.xml" and
  // "Broken Ball" both give "Broken Ball". A title with a dot would lose its end, as "Ball 1.5"
  // gives "Ball 1".
  const std::string title = QFileInfo(QString::fromStdString(file)).completeBaseName().toStdString();
  if (!grid || !grid->fromTitle(title, &row, &column)) return {};
  return VLShaderMatrix::cellFrame(row, column).center().toPoint();
}

// The custom shader editor, when shown.
VLCustomShaderController* shownEditor() {
  // The controller is shared and may exist while hidden, so existence and visibility are both
  // tested. The ball test keeps the pointer from the first opening and uses it again after
  // reopening, which relies on this being the same object.
  VLCustomShaderController* editor = VLCustomShaderController::sharedCustomShaderController();
  return editor && editor->isVisible() ? editor : nullptr;
}

// The message box shown in front; null when none is shown.
QMessageBox* shownMessage() {
  for (QWidget* window : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible()) return box;
  return nullptr;
}

// One ball is followed by its title through the whole test: made and coloured in the editor,
// applied to the layer, found in the picker and opened again. The broken file is in place before
// the first list is shown, so each list on the way has to cope with it.
TEST(ContentStory, ACustomShaderBallMadeUsedAndEditedAgain) {
  VLWindowController* window = story::app::launch();
  ASSERT_NE(window, nullptr);
  QMainWindow* main = window->mainWindow();
  Story balls("balls");
  Person& person = balls.person();
  // A ball file that was damaged on its way into the person's shader folder.
  const std::string folder = VLPreferencesController::folderCustomShaders();
  {
    // The text stops in the middle of a tag, so no XML reader can accept it. The inner block
    // closes the file at its end, which puts the bytes on disk before any list reads the folder.
    QFile broken(QDir(QString::fromStdString(folder)).filePath(QStringLiteral("Broken Ball.xml")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("<?xml version=\"1.0\"?><plist><dict><key>ball color</key><arr");
  }

  // Every list that shows the broken ball's miniature says the file cannot be read.
  story::StepOptions listing;
  listing.expectedLog = {"cannot read property list", "Error in open file", "error reading file"};
  story::StepOptions listingLook = listing;
  // This is copied after the log lines are filled in, so it tolerates the same messages and also
  // skips three checks. Steps that work in the editor or the picker use it; Apply uses `listing`,
  // because it changes the document and must pass those checks.
  listingLook.skip = {Check::Drawn, Check::Undoable, Check::Saved};
  story::closeWelcomeWindow(balls);
  balls.step("the title is typed", [&] { story::typeIntoTextInspector(person, main, QStringLiteral("SHADE")); });
  const std::shared_ptr<VL3Layer> title = balls.document()->layers().back();
  balls.look("the fill section opens", [&] { openSection(person, main, "Fill"); });
  // The shading page shows; the fill becomes a shading with the first ball
  // used (undo walks before then would show the layer's own page again).
  balls.look("the shading page of the fill is shown", [&] {
    person.click(person.find("Shading", person.find("Fill Type", main)));
  });

  balls.step("the custom shader editor opens from the shader category", [&] {
    person.clickAndChoose(person.find<vl::PopUpButton>("Shader category", main), QStringLiteral("Custom Shaders Dialog..."));
    ASSERT_TRUE(story::waitFor([] { return shownEditor() != nullptr; })) << "no custom shader editor opened";
  }, listingLook);
  VLCustomShaderController* editor = shownEditor();
  ASSERT_NE(editor, nullptr);
  balls.step("a new ball is made", [&] { person.click(person.find("New Ball", editor)); }, listingLook);
  ASSERT_NE(editor->shaderMatrix()->selectedCell(), nullptr);
  // The title and the untouched colour are noted while the ball is new. The title later identifies
  // the ball in the file path, the picker and the reopened editor; the colour shows that the edit
  // took effect and was kept.
  const std::string ball = editor->shaderMatrix()->selectedCell()->title();
  const vl::Color before = editor->colorBallValue();
  balls.step("the Ball Color well opens the colour dialog, and a blue is chosen", [&] {
    person.click(person.find("Ball Color", editor));
    story::chooseInColourDialog(person, QStringLiteral("#3060c0"));
  }, listingLook);
  EXPECT_NE(editor->colorBallValue(), before) << "the colour dialog did not colour the ball";
  balls.step("the ball is used with Apply", [&] {
    person.click(person.find("Apply", editor));
    ASSERT_TRUE(story::waitFor([] { return shownEditor() == nullptr; })) << "Apply left the editor open";
  }, listing);
  ASSERT_TRUE(title->styleUnit2D() && title->styleUnit2D()->shaderUnit());
  const std::optional<std::string> used = title->styleUnit2D()->shaderUnit()->pathToShaderFile();
  ASSERT_TRUE(used.has_value());
  // The file path must contain the ball's title, so this holds as long as saved balls are named
  // after their titles.
  EXPECT_NE(used->find(ball), std::string::npos) << "the title is shaded with " << *used << ", not with " << ball;

  balls.step("the Custom shader category is chosen", [&] {
    person.clickAndChoose(person.find<vl::PopUpButton>("Shader category", main), QStringLiteral("Custom"));
  }, listingLook);
  VLShaderMatrix* grid = pickerGrid(main);
  ASSERT_NE(grid, nullptr);
  story::StepOptions refused;
  refused.expectedLog = {"cannot be used", "cannot read property list", "Error in open file", "error reading file"};
  // The text lives outside the step because the dialog handler fills it and the checks after the
  // step read it. While it is empty, no message box has been answered.
  std::string message;
  balls.step("the broken ball is refused with a message in front", [&] {
    const QPoint at = ballOnGrid(grid, "Broken Ball");
    ASSERT_FALSE(at.isNull()) << "the picker does not list the broken ball";
    person.whenDialogShows([&](QWidget* dialog) {
      if (auto* box = qobject_cast<QMessageBox*>(dialog))
        message = QStringList{box->windowTitle(), box->text(), box->informativeText()}.join(QLatin1Char(' ')).toStdString();
      person.pressDialogButton(dialog, "OK");
    });
    person.click(grid, at);
    ASSERT_TRUE(story::waitFor([&] { return !message.empty(); })) << "the broken ball showed no message";
  }, refused);
  EXPECT_NE(message.find("Broken Ball"), std::string::npos) << message;
  EXPECT_EQ(shownMessage(), nullptr);
  // Both sides are optionals, so a path that was lost counts as a change just as a different path
  // does.
  EXPECT_EQ(title->styleUnit2D()->shaderUnit()->pathToShaderFile(), used) << "the broken ball changed the title's look";

  balls.step("a double-click on the saved ball opens it in the editor again", [&] {
    const QPoint at = ballOnGrid(grid, ball);
    // The titles are gathered for the failure text alone. Places in the grid without a cell give
    // null and are left out.
    std::string listed;
    for (int row = 0; row < grid->numberOfRows(); ++row)
      for (int column = 0; column < grid->numberOfColumns(); ++column)
        if (const VLShaderCell* cell = grid->cellAtRow(row, column)) listed += " \"" + cell->title() + "\"";
    ASSERT_FALSE(at.isNull()) << "the picker does not list the saved ball \"" << ball << "\"; it lists" << listed;
    person.doubleClick(grid, at);
    ASSERT_TRUE(story::waitFor([] { return shownEditor() != nullptr; })) << "the double-click opened no editor";
  }, listingLook);
  ASSERT_NE(shownEditor(), nullptr);
  ASSERT_NE(editor->shaderMatrix()->selectedCell(), nullptr);
  EXPECT_EQ(editor->shaderMatrix()->selectedCell()->title(), ball) << "the editor opened another ball";
  // The colour is compared with the one from before the edit, not with the chosen blue, so this
  // proves that the edit survived saving and reopening but not its exact shade.
  EXPECT_NE(editor->colorBallValue(), before) << "the editor lost the ball's colour";
  balls.step("the editor closes with Cancel", [&] {
    person.click(person.find("Cancel", editor));
    ASSERT_TRUE(story::waitFor([] { return shownEditor() == nullptr; }));
  }, listingLook);
}

// The categories are visited first without changing the title, then one custom material is made,
// edited and saved. The count of the Custom category is the thread: it rises by one with + and
// stays there after the save.
TEST(ContentStory, EveryMaterialCategoryAndACustomMaterialEdited) {
  VLWindowController* window = story::app::launch();
  ASSERT_NE(window, nullptr);
  QMainWindow* main = window->mainWindow();
  Story materials("materials");
  Person& person = materials.person();

  story::closeWelcomeWindow(materials);
  materials.step("a 3D text layer is added from the tool strip", [&] {
    person.click(person.find("Add Layer...", main));
    person.choosePopUpItem("3D Text Layer");
  });
  const std::shared_ptr<VL3Layer> title = materials.document()->layers().back();
  ASSERT_TRUE(title->is3D());
  materials.look("the material section opens", [&] { openSection(person, main, "Material"); });
  auto* grid = person.find<VL3SourceMatrix>("Material Presets", main);
  auto* category = person.find<vl::PopUpButton>("Material Category", main);
  ASSERT_NE(grid, nullptr);
  ASSERT_NE(category, nullptr);
  // The search climbs from the grid to the container around it. The container serves twice: as the
  // area where an empty line may show, and as the limit for finding the Edit button.
  QWidget* presets = grid->parentWidget();
  while (presets && presets->objectName() != QLatin1String("materialsTableContainerView")) presets = presets->parentWidget();
  ASSERT_NE(presets, nullptr);
  const QStringList categories = choosableItems(category);
  EXPECT_GE(categories.size(), 6) << categories.join(QStringLiteral(", ")).toStdString();
  for (const QString& name : categories) {
    const std::string what = "the material category \"" + name.toStdString() + "\"";
    materials.look(what + " is chosen", [&] { person.clickAndChoose(category, name); });
    // The count is signed, so it is held at 0 before the cast. A count of -1 would otherwise turn
    // into a huge unsigned number and pass as a filled grid.
    expectCellsOrEmptyLine(what, presets, [&] { return size_t(std::max<int64_t>(0, grid->countTrueCell())); });
  }

  materials.look("the Custom material category is chosen",
                 [&] { person.clickAndChoose(category, QStringLiteral("Custom")); });
  // This is read after Custom is chosen, because the grid counts the category on show. The tests
  // below compare against it, so custom materials that already exist do no harm.
  const int64_t customBefore = grid->countTrueCell();
  materials.step("the title's material is saved as a custom material with +",
                 [&] { person.click(person.find("Add Custom Material", main)); });
  EXPECT_EQ(grid->countTrueCell(), customBefore + 1) << "the Custom category does not list the saved material";
  const std::shared_ptr<VL3MaterialUnit3D> unit = title->styleUnit3D()->materialUnit();
  ASSERT_TRUE(unit && unit->materialTemplate());
  // With start position 0, `rfind` can match at the beginning only, which makes this a prefix
  // test: "Custom/Gold" gives 0, while "Metal/Custom/Gold" gives npos.
  EXPECT_EQ(unit->materialTemplate()->rfind("Custom/", 0), 0u) << *unit->materialTemplate();

  materials.step("Edit opens the saved material's settings", [&] { person.click(person.find("Edit", presets)); });
  // The wait stands outside the step so that its failure ends the test; inside the lambda, the
  // next step would still try to click a button that is not there.
  ASSERT_TRUE(story::waitFor([&] { return person.sees("Save Material", main); }))
      << "Edit showed no settings of the saved material to save";
  materials.step("the settings are saved over the custom material", [&] {
    person.click(person.find("Save Material", main));
    ASSERT_TRUE(story::waitFor([&] { return !person.sees("Save Material", main); }));
  });
  EXPECT_TRUE(window->ui().rightPanel2DView->isVisible()) << "Save did not bring the inspector's sections back";
  // The total is still one above the start: a save that added a second material instead of
  // replacing the first would give `customBefore + 2`.
  EXPECT_EQ(grid->countTrueCell(), customBefore + 1) << "saving made another custom material";
}

}  // namespace
