/*
 * Gives each test a new document, a controller bound to it and a window; bind() ties a control to
 * the controller and to the document's undo manager.
 */
#pragma once
// A document of three shape layers, two of them selected, and a shown window
// to put bound controls in.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QWidget>
#include <memory>
#include <vector>

#include "Core3/ShapeLayers.h"
#include "Core3/VL3Document.h"
#include "Core3/VL3Layer.h"
#include "Core3/VLLayersController.h"
#include "Platform/AppKit/ValueBinding.h"
#include "Platform/Foundation/UndoManager.h"

namespace vltest {

class ControlBindingFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    document = std::make_shared<VL3Document>();
    layers = addShapeLayers(*document, 3);
    controller = std::make_shared<VLLayersController>();
    controller->bindContentToDocument(document);
    controller->setSelectionIndexes(VLIndexSet{0, 2});
    // Drops what the set-up may have recorded, so a test counts only its own undo steps.
    document->undoManager().removeAllActions();
    window = std::make_unique<QWidget>();
    window->resize(360, 200);
  }
  void TearDown() override {
    // The window goes first and takes its child controls with it, while the controller still has
    // its document.
    window.reset();
    controller->bindContentToDocument(nullptr);
  }
  void showWindow() {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  std::unique_ptr<vl::ValueBinding> bind(QWidget* control, const std::string& keyPath) {
    return std::make_unique<vl::ValueBinding>(control, controller, keyPath,
                                              [d = document.get()] { return &d->undoManager(); });
  }
  vl::UndoManager& undo() { return document->undoManager(); }

  std::shared_ptr<VL3Document> document;
  std::vector<std::shared_ptr<VL3Layer>> layers;
  std::shared_ptr<VLLayersController> controller;
  std::unique_ptr<QWidget> window;
};

}  // namespace vltest
