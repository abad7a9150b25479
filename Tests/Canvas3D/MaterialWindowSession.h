#pragma once
// A document window (Xvfb, with the 3D engine) whose 3D inspectors a test
// drives: the top layer's material, the material inspector, the undo
// manager, the 3D map pop-overs by the window's commands, and a settle step
// that closes the undo step of the events so far.
#include <gtest/gtest.h>

#include <QApplication>

#include "Core3/VL3Layer.h"
#include "Core3/VL3MaterialUnit3D.h"
#include "Core3/VL3StyleUnit3D.h"
#include "Platform/Foundation/UndoManager.h"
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

  DocumentWindow w{{600, 400}, QSize(1200, 800)};
};

}  // namespace vltest
