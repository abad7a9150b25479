#pragma once
// A document window (Xvfb, with the 3D engine) whose 3D inspectors a test
// drives: the top layer's material, the material inspector, the undo
// manager, the 3D map pop-overs by the window's commands, and a settle step
// that closes the undo step of the events so far.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTest>

#include <cstdlib>
#include <string>

#include "Browsers/VLImageBrowserItem.h"
#include "Browsers/VLImageBrowserView.h"

#include "Core3/VL3Layer.h"
#include "Core3/VL3MaterialUnit3D.h"
#include "Core3/VL3StyleUnit3D.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Support/TestEnvironment.h"
#include "Window/DocumentWindowFixture.h"
#include "Window/VL3MapPopoverController.h"
#include "Window/VL3MaterialUnitController.h"
#include "Window/VLWindowController.h"

namespace vltest {

class MaterialWindowSession : public ::testing::Test {
 protected:
  using Kind = VL3MapPopoverRules::Kind;

  // Closes every map pop-over still shown.
  void TearDown() override {
    if (auto* maps = VL3TextureBrowserController::existing())
      for (Kind kind : VL3MapPopoverRules::kKinds)
        if (maps->isShown(kind)) toggle(kind);
  }

  std::shared_ptr<VL3Layer> layer() const { return w.document->layers().back(); }
  VL3MaterialUnit3D& material() const { return *layer()->styleUnit3D()->materialUnit(); }
  VL3MaterialUnitController& inspector() const { return *w.window->materialUnitController(); }
  vl::UndoManager& undo() const { return w.document->undoManager(); }
  void settle() {
    QApplication::processEvents();
    undo().endEventGroup();
    QApplication::processEvents();
  }
  // Shows or closes a map pop-over through the window's command.
  void toggle(Kind kind) {
    using A = VL3TextureBrowserController::Actions;
    const char* actions[] = {A::toggleTextureBrowserPanel, A::toggleEnvTextureBrowserPanel,
                             A::toggleNormalMapBrowserPanel, A::toggleReflectionMapBrowserPanel};
    ASSERT_TRUE(w.window->performAction(actions[static_cast<int>(kind)], 0));
    QApplication::processEvents();
  }

  // A new 3D text layer made by the window's command with the default
  // preset (no remembered one), in the test font; `shots` becomes the folder
  // named by VELLORA_LOOK_SHOTS.
  void addNew3DLayer(std::string& shots) {
    VL3Layer::setDefaultTextFontFile(dejaVuSansPath());
    vl::UserDefaults::standardUserDefaults().removeObjectForKey("RecentMaterialTemplate");
    ASSERT_NE(w.window, nullptr);
    if (const char* folder = std::getenv("VELLORA_LOOK_SHOTS")) shots = folder;
    ASSERT_TRUE(w.window->performAction("add3DLayer:", 0)) << "the window's command adds the layer";
    settle();
    ASSERT_EQ(w.document->layers().size(), 1u);
    ASSERT_TRUE(layer()->is3D());
  }

  // Clicks the thumbnail of a shown map pop-over whose file ends in the name.
  void clickThumbnail(Kind kind, const std::string& file) {
    VLImageBrowserView* browser = VL3TextureBrowserController::existing()->ui(kind).browser;
    const auto& items = browser->items();
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i]->path() && QString::fromStdString(*items[i]->path()).endsWith(QString::fromStdString(file))) {
        browser->scrollTo(browser->model()->index(int(i), 0));
        QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, browser->itemFrameAtIndex(int(i)).center());
        return;
      }
    ADD_FAILURE() << "no thumbnail " << file;
  }
  // The canvas as drawn after the events so far; saved as `name` in the
  // folder `shots` unless that is empty.
  QImage canvasPicture(const std::string& shots, const std::string& name) {
    settle();
    w.canvas()->renderNow();
    const QImage image = w.canvas()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    if (!shots.empty()) {
      QDir().mkpath(QString::fromStdString(shots));
      image.save(QString::fromStdString(shots + "/" + name + ".png"));
    }
    return image;
  }

  DocumentWindow w{{600, 400}, QSize(1200, 800)};
};

}  // namespace vltest
